// The host on GTK 3 and WebKitGTK: windows with their web views, the asset protocol, the
// command channel and event delivery. Everything here runs on the main thread.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <thread>

#include "build_config.h"
#include "host/assets.h"
#include "host/core_plugins/core_plugins.h"
#include "host/data_dir.h"
#include "host/host.h"
#include "host/host_windows.h"
#include "host/listeners.h"
#include "host/main_queue_glib.h"
#include "host/responder.h"
#include "host/router.h"
#include "host/single_instance.h"
#include "host/test_hooks.h"

namespace kavrin {
namespace {

// The event sent to a page that listens for it when its window is asked to close; on_delete then
// leaves the closing to the page.
constexpr const char* kCloseRequested = "kavrin://close-requested";

// What the signal handlers of one window receive as user data. The map owns it through a
// unique_ptr, so its address holds from creation until on_destroy.
struct WindowEntry {
  // Writing class here also declares GtkHost, which is defined only below.
  class GtkHost* host;
  std::string label;
  GtkWidget* window;
  WebKitWebView* view;
};

// Ties windows, pages and plugins together. A page's message enters through on_message, is parsed
// in receive and goes to the router with a responder for the answer; events travel the other way,
// through deliver, as scripts evaluated in the windows that listen. windows_ and listeners_ are
// the shared state: create and on_destroy fill and empty the first, while a new document or a
// destroyed window clears its label in the second. Signals carry raw pointers to entries or to the
// host, so the host must outlive its windows.
class GtkHost : public HostWindows, public EventSink {
 public:
  // Members are initialised in the order of their declaration at the end of the class, not in the
  // order of this list. The worker count follows the processor but stays within 2 to 8: an unknown
  // count, reported as 0, gives 2, while 4 stays 4 and 16 gives 8. The App borrows pointers to
  // members, so the host must stay at one address.
  GtkHost(AppContext context, HostOptions options, std::vector<std::unique_ptr<Plugin>> plugins,
          std::unique_ptr<StateRegistry> states, std::filesystem::path data_dir,
          WindowEventHandler window_event, InvokeHandler invoke)
      : context_(std::move(context)),
        options_(options),
        plugins_(std::move(plugins)),
        states_(std::move(states)),
        data_dir_(std::move(data_dir)),
        window_event_(std::move(window_event)),
        runtime_(std::clamp(std::thread::hardware_concurrency(), 2u, 8u), 16),
        file_scope_(data_dir_ / ".persisted-scope"),
        app_(App::Parts{&context_, &main_, &runtime_, &events_, states_.get(), &file_scope_, this,
                        data_dir_, [this](int code) { exit(code); }}),
        router_(app_, plugins_, std::move(invoke), test_handler()) {}

  ~GtkHost() override = default;

  // Brings the parts up in a fixed order: plugins, their check and init, the web context, the
  // windows, the setup hook, the loop. Returns the exit code once the loop has ended, or an error
  // if the check or a window fails before it starts.
  Result<int> run(const SetupHook& setup) {
    file_scope_.load();
    // The built-in plugins join before the check and the init loop, so both cover them too. The
    // event plugin works on the same listeners_ that delivery reads.
    plugins_.push_back(plugins::make_event_plugin(listeners_));
    plugins_.push_back(plugins::make_app_plugin());
    plugins_.push_back(plugins::make_window_plugin(*this));
    // Every operation the page may call has a handler, or the build is wrong.
    auto missing = granted_without_handler(context_, plugins_);
    if (!missing.empty()) {
      std::string names;
      // Names are joined with a comma between them, so two missing ones read as "a, b" with none
      // in front.
      for (const auto& name : missing) names += (names.empty() ? "" : ", ") + name;
      return fail("the capability grants operations that no plugin has: " + names);
    }
    // Each plugin is initialised before the first window exists, since create asks it for its page
    // script.
    for (auto& plugin : plugins_) plugin->init(app_);

    // The windows below need web_context_ and settings_, so this must come before the first
    // create.
    create_web_context();
    for (const auto& definition : context_.windows) {
      auto created = create(definition);
      if (!created)
        return fail("creating the window " + definition.label +
                    " failed: " + created.error().dump());
    }
    // The hook is optional. It runs when the defined windows exist but before the loop, so page
    // messages have not been handled yet.
    if (setup) {
      auto status = setup(app_);
      if (!status) {
        const Json& error = status.error();
        // A plain string is printed as it is; dump would put JSON quotes around it.
        fatal("Failed to setup app: " +
              (error.is_string() ? error.get<std::string>() : error.dump()));
      }
    }
    // Blocks until exit quits the loop; the signal handlers run from within it.
    gtk_main();
    return exit_code_;
  }

  void exit(int code) {
    exit_code_ = code;
    // gtk_main_quit needs a running loop, so the level is tested first. The code is stored before
    // that, because run reads it as soon as the loop returns.
    if (gtk_main_level() > 0) gtk_main_quit();
  }

  // Showing comes first so that a hidden or minimised window is back before it is asked to the
  // front. Without a main window both calls do nothing.
  void show_main_from_other_instance() {
    show("main");
    focus("main");
  }

  // --- WindowControl -------------------------------------------------------------------------

  bool exists(std::string_view label) const override { return find(label) != nullptr; }

  bool visible(std::string_view label) const override {
    const WindowEntry* entry = find(label);
    // An unknown label counts as not visible. The flag says nothing about minimising, so a
    // minimised window gives true.
    return entry && gtk_widget_get_visible(entry->window);
  }

  void show(std::string_view label) override {
    if (WindowEntry* entry = find(label)) {
      // A minimised window is restored as well as shown.
      gtk_window_deiconify(GTK_WINDOW(entry->window));
      gtk_widget_show(entry->window);
    }
  }

  void hide(std::string_view label) override {
    if (WindowEntry* entry = find(label)) gtk_widget_hide(entry->window);
  }

  void focus(std::string_view label) override {
    // Presenting raises the window and asks for the focus; the window manager may decline.
    if (WindowEntry* entry = find(label)) gtk_window_present(GTK_WINDOW(entry->window));
  }

  void centre(std::string_view label) override {
    WindowEntry* entry = find(label);
    if (!entry) return;
    GtkWindow* window = GTK_WINDOW(entry->window);
    GdkDisplay* display = gtk_widget_get_display(entry->window);
    // Null until the window is realized, as with one that was never shown; the primary monitor is
    // used then.
    GdkWindow* native = gtk_widget_get_window(entry->window);
    GdkMonitor* monitor = native ? gdk_display_get_monitor_at_window(display, native)
                                 : gdk_display_get_primary_monitor(display);
    // A display may name no primary monitor, so the first one is the next choice, and without any
    // the position is left alone.
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    // The work area's origin matters on a second monitor: with an area at (1920, 0) of 1280x1024
    // and a window of 1300x600, x is 1920 - 20 / 2 = 1910 and y is 424 / 2 = 212. A window wider
    // than the area thus sticks out equally on both sides.
    gtk_window_move(window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
  }

  void destroy(std::string_view label) override {
    // on_destroy runs within this call and frees the entry, so the pointer is dead afterwards.
    if (WindowEntry* entry = find(label)) gtk_widget_destroy(entry->window);
  }

  Status create(const WindowDefinition& definition) override {
    // Refused before any widget exists, because the label is the key by which messages, events and
    // commands find their window.
    if (exists(definition.label)) return fail("a window labelled " + definition.label + " exists");
    auto entry = std::make_unique<WindowEntry>();
    entry->host = this;
    entry->label = definition.label;

    // One content manager per window lets on_message tell the windows apart by its user data.
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "kavrin",
                                                                           nullptr);
    g_signal_connect(content, "script-message-with-reply-received::kavrin",
                     G_CALLBACK(&GtkHost::on_message), entry.get());
    // Adds a script for the top frame that runs before the page's own. The manager holds its own
    // reference, so ours is dropped at once.
    auto add_script = [content](const char* script) {
      WebKitUserScript* user_script =
          webkit_user_script_new(script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(content, user_script);
      webkit_user_script_unref(user_script);
    };
    // Scripts are added in plugin order, the built-in plugins last because run appended them. A
    // plugin without a script returns an empty text.
    for (const auto& plugin : plugins_) {
      std::string script = plugin->page_script();
      if (!script.empty()) add_script(script.c_str());
    }
    if (build::kTestBuild && render_report_requested()) add_script(render_report_script());

    // The driver gets the main window alone; on_automation_view later hands out this same view.
    bool automated = automation_enabled() && definition.label == "main";
    // A later window shares an existing one's web process (and so its web context): the
    // hidden quick window would otherwise keep a whole second process resident.
    WebKitWebView* related = windows_.empty() ? nullptr : windows_.begin()->second->view;
    // The related view decides both process and web context, so web_context_ is passed for the
    // first view only. The automation flag can be set only at construction.
    entry->view =
        related
            ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                           "user-content-manager", content, "settings", settings_,
                                           "is-controlled-by-automation", automated, nullptr))
            : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_,
                                           "user-content-manager", content, "settings", settings_,
                                           "is-controlled-by-automation", automated, nullptr));
    // The view holds the content manager from here on.
    g_object_unref(content);
    g_signal_connect(entry->view, "decide-policy", G_CALLBACK(&GtkHost::on_decide_policy),
                     entry.get());
    g_signal_connect(entry->view, "load-changed", G_CALLBACK(&GtkHost::on_load_changed),
                     entry.get());
    g_signal_connect(entry->view, "create", G_CALLBACK(&GtkHost::on_create), nullptr);
    // The handler works from the view it is given, so it needs no user data.
    g_signal_connect(entry->view, "web-process-terminated",
                     G_CALLBACK(&GtkHost::on_process_terminated), nullptr);

    GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    entry->window = GTK_WIDGET(window);
    gtk_window_set_title(window, definition.title.c_str());
    gtk_window_set_decorated(window, definition.decorations);
    gtk_window_set_keep_above(window, definition.always_on_top);
    gtk_window_set_skip_taskbar_hint(window, definition.skip_taskbar);
    if (definition.centred) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    if (definition.resizable) {
      gtk_window_set_default_size(window, definition.width, definition.height);
      // If either minimum is positive both are handed over, and one left at 0 does not limit its
      // side.
      if (definition.min_width > 0 || definition.min_height > 0) {
        GdkGeometry hints{};
        hints.min_width = definition.min_width;
        hints.min_height = definition.min_height;
        gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
      }
    } else {
      // A fixed window takes its size from its content, so the view requests the size; the default
      // size would have no effect.
      gtk_widget_set_size_request(GTK_WIDGET(entry->view), definition.width, definition.height);
      gtk_window_set_resizable(window, FALSE);
    }
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(entry->view));
    // A shown window does not show its children, so the view needs its own call.
    gtk_widget_show(GTK_WIDGET(entry->view));
    g_signal_connect(window, "delete-event", G_CALLBACK(&GtkHost::on_delete), entry.get());
    g_signal_connect(window, "focus-in-event", G_CALLBACK(&GtkHost::on_focus_in), entry.get());
    g_signal_connect(window, "focus-out-event", G_CALLBACK(&GtkHost::on_focus_out), entry.get());
    g_signal_connect(window, "destroy", G_CALLBACK(&GtkHost::on_destroy), entry.get());

    // The definition holds a path without a leading slash.
    std::string uri = std::string(kOrigin) + "/" + definition.url;
    webkit_web_view_load_uri(entry->view, uri.c_str());
    // Loading has begun before this, so a window that starts hidden has its page loaded when it is
    // shown later.
    if (definition.visible) gtk_widget_show(entry->window);
    // The last step, since the move leaves entry empty. The connected signals keep the Entry's own
    // address, which stays valid.
    windows_.emplace(definition.label, std::move(entry));
    return ok_status();
  }

  // --- HostWindows ---------------------------------------------------------------------------

  void set_theme(std::optional<std::string> theme) override {
    GtkSettings* settings = gtk_settings_get_default();
    // Without GTK settings the stored theme stays unchanged too, so theme() does not report
    // something that was not applied.
    if (!settings) return;
    // Remembers the desktop's preference before the first change overwrites it in the same
    // property.
    if (!system_dark_) {
      gboolean dark = FALSE;
      g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
      system_dark_ = dark;
    }
    // After "dark" on a light desktop, a call without a theme goes back to FALSE from
    // system_dark_. A text other than "dark" selects light.
    bool dark = theme ? *theme == "dark" : *system_dark_;
    g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
    theme_ = std::move(theme);
  }

  // Empty means that the desktop's preference applies.
  std::optional<std::string> theme() const override { return theme_; }

  std::optional<WindowSize> inner_size(std::string_view label) const override {
    const WindowEntry* entry = find(label);
    if (!entry) return std::nullopt;
    // The view's allocation is the page's area, in logical pixels; scale_factor converts to device
    // pixels.
    return WindowSize{gtk_widget_get_allocated_width(GTK_WIDGET(entry->view)),
                      gtk_widget_get_allocated_height(GTK_WIDGET(entry->view))};
  }

  std::optional<WindowSize> outer_size(std::string_view label) const override {
    const WindowEntry* entry = find(label);
    if (!entry) return std::nullopt;
    int width = 0, height = 0;
    // GTK's window size leaves out the frame that a window manager draws around it.
    gtk_window_get_size(GTK_WINDOW(entry->window), &width, &height);
    return WindowSize{width, height};
  }

  std::string title(std::string_view label) const override {
    const WindowEntry* entry = find(label);
    const char* text = entry ? gtk_window_get_title(GTK_WINDOW(entry->window)) : nullptr;
    // Both an unknown label and a window without a title give an empty text.
    return text ? text : "";
  }

  bool focused(std::string_view label) const override {
    const WindowEntry* entry = find(label);
    return entry && gtk_window_is_active(GTK_WINDOW(entry->window));
  }

  double scale_factor(std::string_view label) const override {
    const WindowEntry* entry = find(label);
    // An unknown label gives 1.0, which leaves sizes unscaled.
    return entry ? gtk_widget_get_scale_factor(entry->window) : 1.0;
  }

  std::vector<std::string> labels() const override {
    std::vector<std::string> result;
    // Copies in sorted order, so the caller may close windows while walking through the result.
    for (const auto& [label, entry] : windows_) result.push_back(label);
    return result;
  }

  // --- EventSink -----------------------------------------------------------------------------

  void deliver(std::string_view target, std::string_view channel,
               std::string_view payload_json) override {
    // The script is passed as a function, so an event that no window listens for costs no script
    // building.
    evaluate_for_listeners(target, channel, [&] { return event_script(channel, payload_json); });
  }

  void deliver_all(std::string_view target, std::string_view channel,
                   const std::vector<std::string>& payloads_json) override {
    // One evaluation for the lot: each event's listeners still run in their own call.
    evaluate_for_listeners(target, channel, [&] {
      // Three payloads become three event scripts in one text, sent to each listening window in a
      // single call, in the order given.
      std::string script;
      for (const auto& payload : payloads_json) script += event_script(channel, payload);
      return script;
    });
  }

  // Shared with the event bus; lives as long as the host.
  std::shared_ptr<EventSink> sink() {
    // The aliasing constructor with an empty owner yields a pointer that never deletes the host.
    // It is called while events_ is being initialised, so it may use nothing but the address.
    return std::shared_ptr<EventSink>(std::shared_ptr<EventSink>(), this);
  }

 private:
  // In an ordinary build the constant makes this false whatever the options say.
  bool automation_enabled() const { return build::kTestBuild && options_.automation; }

  // Runs the script in every window listening to channel (or in target only); the script is
  // built once, and only when some window listens.
  template <class BuildScript>
  void evaluate_for_listeners(std::string_view target, std::string_view channel,
                              BuildScript build) {
    std::string script;
    for (const auto& label : listeners_.windows_for(target, channel)) {
      WindowEntry* entry = find(label);
      // A listener's label may have no window in the map; it is skipped.
      if (!entry) continue;
      if (script.empty()) script = build();
      // A length of -1 means that the script ends at its null character. There is no callback, so
      // delivery does not wait for the page and an error in the script is not reported back here.
      webkit_web_view_evaluate_javascript(entry->view, script.c_str(), -1, nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
    }
  }

  WindowEntry* find(std::string_view label) const {
    // The std::less<> comparator accepts the string_view directly.
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
  }

  // Run once, before the first window. Website data and cache get separate folders inside the data
  // folder.
  void create_web_context() {
    std::string data = (data_dir_ / "webview").string();
    std::string cache = (data_dir_ / "webview-cache").string();
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    web_context_ = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    // The host itself is the user data and nothing is freed with the handler, so the host must
    // outlive the web context.
    webkit_web_context_register_uri_scheme(web_context_, "kavrin", &GtkHost::on_scheme, this,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
    // Secure gives the pages the web APIs reserved for secure contexts; CORS-enabled lets requests
    // to the scheme take part in cross-origin checks.
    webkit_security_manager_register_uri_scheme_as_secure(security, "kavrin");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "kavrin");

    // One settings object serves the views of all windows, so a change to it reaches each of them.
    settings_ = webkit_settings_new();
    webkit_settings_set_javascript_can_access_clipboard(settings_, TRUE);
    if (build::kTestBuild) webkit_settings_set_enable_developer_extras(settings_, TRUE);

    if (automation_enabled()) {
      webkit_web_context_set_automation_allowed(web_context_, TRUE);
      g_signal_connect(web_context_, "automation-started",
                       G_CALLBACK(&GtkHost::on_automation_started), this);
    }
  }

  // --- Asset protocol ------------------------------------------------------------------------

  static void on_scheme(WebKitURISchemeRequest* request, gpointer self) {
    auto* host = static_cast<GtkHost*>(self);
    AssetResponse asset = serve_asset(host->context_, webkit_uri_scheme_request_get_uri(request));
    // The body is copied, since the stream may be read after asset is gone.
    GBytes* bytes = g_bytes_new(asset.body.data(), asset.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset.body.size()));
    webkit_uri_scheme_response_set_status(response, asset.status, nullptr);
    webkit_uri_scheme_response_set_content_type(response, asset.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", asset.content_type.c_str());
    // The policy header is sent only when the asset brings one; an empty header would carry no
    // rule.
    if (!asset.policy.empty()) {
      soup_message_headers_append(headers, "Content-Security-Policy", asset.policy.c_str());
    }
    // Ownership of headers passes to the response, unlike the three objects released below.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  // --- Command channel -----------------------------------------------------------------------

  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer data) {
    auto* entry = static_cast<WindowEntry*>(data);
    // TRUE tells WebKit that the reply will come, even if only after this handler has returned.
    entry->host->receive(*entry, value, reply);
    return TRUE;
  }

  // Turns one page message into an Invocation and routes it. The answer may come much later, so
  // whatever is needed to send it is held by the responder and not by this call.
  void receive(WindowEntry& entry, JSCValue* value, WebKitScriptMessageReply* reply) {
    JSCContext* js = jsc_value_get_context(value);
    // Both references are taken for the responder, because value and reply are only lent for the
    // length of the signal. The second function given to the responder releases them.
    g_object_ref(js);
    webkit_script_message_reply_ref(reply);
    // Objects lose their key order on the way between the page's process and ours, so the
    // page sends its message as JSON text and gets its reply the same way; an object message
    // gets an object reply.
    bool as_text = jsc_value_is_string(value);
    auto responder = std::make_shared<QueuedResponder>(
        main_,
        [reply, js, as_text](const std::string& text) {
          // The answer takes the form of the question: a message sent as text gets the JSON back
          // as a string, an object message gets a parsed value.
          JSCValue* answer = as_text ? jsc_value_new_string(js, text.c_str())
                                     : jsc_value_new_from_json(js, text.c_str());
          webkit_script_message_reply_return_value(reply, answer);
          g_object_unref(answer);
        },
        [reply, js]() {
          webkit_script_message_reply_unref(reply);
          g_object_unref(js);
        });

    char* text = as_text ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
    // A value without a JSON form, such as undefined, yields null text and so a null message,
    // which is rejected below.
    Json message = text ? parse_page_json(text) : Json();
    g_free(text);
    // The object test comes first because a lookup by key is an error on other kinds of JSON. A
    // missing cmd reads as null and fails the string test.
    if (!message.is_object() || !message["cmd"].is_string()) {
      responder->reject("invalid message: expected {cmd, args}");
      return;
    }
    // Missing or null args leave this empty object, so a handler sees no difference between the
    // two.
    Payload payload = Json::object();
    if (message.contains("args")) {
      Json& args = message["args"];
      // Binary data comes as an object with the single key $bytes holding base64:
      // {"$bytes":"AQID"} becomes the three bytes 1, 2, 3. An object with a second key stays
      // ordinary JSON.
      if (args.is_object() && args.size() == 1 && args.contains("$bytes") &&
          args["$bytes"].is_string()) {
        gsize size = 0;
        guchar* bytes =
            g_base64_decode(args["$bytes"].get_ref<const std::string&>().c_str(), &size);
        // The bytes are copied into the payload, so GLib's buffer is freed at once.
        payload = Bytes(bytes, bytes + size);
        g_free(bytes);
      } else if (!args.is_null()) {
        payload = std::move(args);
      }
    }
    // The address is taken from the view, not from the message, so the page's text has no say in
    // it. Together with the window's label it decides the flag that goes to the router.
    const char* uri = webkit_web_view_get_uri(entry.view);
    bool trusted = trusted_caller(context_, entry.label, uri ? uri : "");
    router_.route(
        Invocation{message["cmd"].get<std::string>(), std::move(payload), entry.label, responder},
        trusted);
  }

  // --- Navigation ----------------------------------------------------------------------------

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data) {
    auto* entry = static_cast<WindowEntry*>(data);
    // Response decisions are of another type than the cast below expects, so they leave here for
    // the default handling.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string target = uri ? uri : "";
    // New windows are never opened; leaving the embedded origin is refused (links to the
    // outside go to the opener through the page).
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || !is_embedded_origin(target)) {
      // Kept so that the test hooks can report which addresses were refused.
      entry->host->refused_.push_back(target);
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // Cleared at the commit and not when the load starts, since the old document still listens
    // until then. If the label stayed registered after a reload, on_delete could leave the close
    // to a page that no longer handles it.
    auto* entry = static_cast<WindowEntry*>(data);
    // A new document starts without listeners.
    if (event == WEBKIT_LOAD_COMMITTED) entry->host->listeners_.clear(entry->label);
  }

  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  // A crashed web process would leave the window blank: the page starts again from the
  // embedded files and its saved documents, once the dead process has been cleaned up.
  static void on_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                    gpointer) {
    // An end requested through the API is intended, so the page is not loaded again.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    std::fprintf(stderr, "the page's process ended unexpectedly; loading the page again\n");
    // The reference keeps the view valid if its window closes during the 200 ms. The source runs
    // once and then drops it.
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, 200,
        [](gpointer data) -> gboolean {
          webkit_web_view_reload(WEBKIT_WEB_VIEW(data));
          return G_SOURCE_REMOVE;
        },
        g_object_ref(view), g_object_unref);
  }

  // --- Window life ---------------------------------------------------------------------------

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    // Decides a close in two steps: the application's handler may prevent it, then a listening
    // page may take it over. TRUE keeps the window open; FALSE lets GTK destroy it.
    auto* entry = static_cast<WindowEntry*>(data);
    GtkHost* host = entry->host;
    WindowEvent event{WindowEvent::Kind::CloseRequested};
    if (host->window_event_) host->window_event_(host->app_, entry->label, event);
    if (event.prevent_close) return TRUE;
    // The page finishes its work (pending saves) and then destroys its window itself.
    if (host->listeners_.has(entry->label, kCloseRequested)) {
      // The event carries a JSON null. The window stays until the page asks for its destruction.
      host->deliver(entry->label, kCloseRequested, "null");
      return TRUE;
    }
    return FALSE;
  }

  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<WindowEntry*>(data)->host->focus_changed(*static_cast<WindowEntry*>(data), true);
    // The event is passed on, so GTK still does its own focus work.
    return FALSE;
  }

  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<WindowEntry*>(data)->host->focus_changed(*static_cast<WindowEntry*>(data), false);
    return FALSE;
  }

  void focus_changed(WindowEntry& entry, bool focused) {
    WindowEvent event{WindowEvent::Kind::Focused};
    event.focused = focused;
    // The handler may destroy the window and with it the entry, so it is given a copy of the
    // label.
    std::string label = entry.label;
    if (window_event_) window_event_(app_, label, event);
  }

  // The end of each window's life, whether closed by the user, by its page or by the host.
  static void on_destroy(GtkWidget*, gpointer data) {
    auto* entry = static_cast<WindowEntry*>(data);
    GtkHost* host = entry->host;
    std::string label = entry->label;
    // Listeners go first, so an event delivered from the handler below no longer looks for this
    // window.
    host->listeners_.clear(label);
    auto it = host->windows_.find(label);
    std::unique_ptr<WindowEntry> owned;
    if (it != host->windows_.end()) {
      // The entry leaves the map but lives until this function returns.
      owned = std::move(it->second);
      host->windows_.erase(it);
    }
    // The application hears of it after the removal, so the label is free again. The test for the
    // last window follows the handler, so one that opens a new window here keeps the loop running.
    WindowEvent event{WindowEvent::Kind::Destroyed};
    if (host->window_event_) host->window_event_(host->app_, label, event);
    // The last window gone ends the loop, as a desktop application does.
    if (host->windows_.empty()) host->exit(0);
  }

  // --- Automation (test builds) --------------------------------------------------------------

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "kavrin");
    webkit_application_info_set_version(info, 1, 5, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // The session asks for a view only through this signal; the answer comes from
    // on_automation_view.
    g_signal_connect(session, "create-web-view", G_CALLBACK(&GtkHost::on_automation_view), self);
  }

  static WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer self) {
    auto* host = static_cast<GtkHost*>(self);
    WindowEntry* entry = host->find("main");
    // The main view is handed out once. A second request, or one without a main window, gets null.
    if (!entry || host->automation_view_given_) return nullptr;
    host->automation_view_given_ = true;
    return entry->view;
  }

  Router::TestHandler test_handler() {
    // An empty handler in ordinary builds. The constructor calls this function while members are
    // still being set up, so it only captures this and reads no member.
    if (!build::kTestBuild) return {};
    return [this](App& app, Invocation& call) {
      TestHooks hooks;
      hooks.eval_in = [this](const std::string& label, const std::string& body,
                             ResponderPtr reply) {
        WindowEntry* entry = find(label);
        if (!entry) return reply->reject("no window " + label);
        // The C callback takes a plain pointer, so the responder travels in a heap object. It is
        // freed by the unique_ptr in the callback, on the failing path as well.
        auto* held = new ResponderPtr(std::move(reply));
        // The body is run as an async function, so it may await; the callback comes once its
        // result has settled.
        webkit_web_view_call_async_javascript_function(
            entry->view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
              std::unique_ptr<ResponderPtr> reply(static_cast<ResponderPtr*>(data));
              GError* error = nullptr;
              JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                  WEBKIT_WEB_VIEW(source), result, &error);
              // A null value means that the script failed or threw; the error is ours to free.
              if (!value) {
                (*reply)->reject(error ? error->message : "evaluation failed");
                if (error) g_error_free(error);
                return;
              }
              // undefined has no JSON form, so it is answered as null. g_free accepts the null
              // text.
              char* text = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
              (*reply)->resolve(text ? parse_page_json(text) : Json());
              g_free(text);
              g_object_unref(value);
            },
            held);
      };
      hooks.refused_navigations = [this]() { return refused_; };
      hooks.window_info = [this](const std::string& label) -> Json {
        WindowEntry* entry = find(label);
        if (!entry) return Json{{"exists", false}};
        // The entry was found just above, so size holds a value and is read without a test.
        auto size = outer_size(label);
        return Json{{"exists", true},
                    {"visible", gtk_widget_get_visible(entry->window) != FALSE},
                    {"width", size->width},
                    {"height", size->height},
                    {"decorated", gtk_window_get_decorated(GTK_WINDOW(entry->window)) != FALSE},
                    {"resizable", gtk_window_get_resizable(GTK_WINDOW(entry->window)) != FALSE},
                    {"title", title(label)}};
      };
      hooks.close = [this](const std::string& label) {
        // Closing asks through the delete event, as a title bar button does, so on_delete decides;
        // destroy would bypass it.
        if (WindowEntry* entry = find(label)) gtk_window_close(GTK_WINDOW(entry->window));
      };
      return handle_test_call(app, call, hooks);
    };
  }

  // The order of the members matters: app_ receives pointers to several of them and router_
  // receives app_, so both come after what they use. Destruction runs the other way round.
  AppContext context_;
  HostOptions options_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  std::unique_ptr<StateRegistry> states_;
  std::filesystem::path data_dir_;
  WindowEventHandler window_event_;
  GlibMainQueue main_;
  Runtime runtime_;
  // Initialised here from main_, which must therefore be declared earlier.
  EventBus events_{main_, sink()};
  FileScope file_scope_;
  ListenerRegistry listeners_;
  App app_;
  Router router_;
  // Owns the entries by label. An empty map after a window's destruction ends the loop.
  std::map<std::string, std::unique_ptr<WindowEntry>, std::less<>> windows_;
  WebKitWebContext* web_context_ = nullptr;
  WebKitSettings* settings_ = nullptr;
  std::optional<std::string> theme_;
  // The desktop's dark preference, empty until set_theme is first called.
  std::optional<bool> system_dark_;
  std::vector<std::string> refused_;
  bool automation_view_given_ = false;
  int exit_code_ = 0;
};

}  // namespace

HostBuilder::HostBuilder() : states_(std::make_unique<StateRegistry>()) {}
HostBuilder::~HostBuilder() = default;

// Plugins keep the order in which they are added; their init calls and page scripts follow it.
HostBuilder& HostBuilder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

HostBuilder& HostBuilder::setup(SetupHook hook) {
  // A later call replaces the hook, as with the two handlers below.
  setup_ = std::move(hook);
  return *this;
}

HostBuilder& HostBuilder::on_window_event(WindowEventHandler handler) {
  window_event_ = std::move(handler);
  return *this;
}

HostBuilder& HostBuilder::invoke_handler(InvokeHandler handler) {
  invoke_ = std::move(handler);
  return *this;
}

// Moves the builder's plugins, states and handlers into the host, so a builder serves for one run.
// A failure before the window loop comes back as an error, and a start that hands over to a
// running instance returns 0.
Result<int> HostBuilder::run(AppContext context, HostOptions options) {
  std::filesystem::path data_dir = resolve_data_dir(context.identifier);
  if (data_dir.empty()) return fail(std::string("the data folder cannot be resolved"));
  std::error_code ec;
  // A folder that already exists is no error here; ec is set only when the folder cannot be made.
  std::filesystem::create_directories(data_dir, ec);
  if (ec)
    return fail("the data folder " + data_dir.string() + " cannot be created: " + ec.message());

  std::unique_ptr<SingleInstance> instance;
  // The absolute path identifies the instance, so the same folder gives the same name from
  // different working directories: "data" seen from /a becomes /a/data. Starts with different data
  // folders do not meet.
  switch (SingleInstance::acquire(std::filesystem::absolute(data_dir).string(), instance)) {
    case SingleInstance::Outcome::OtherNotified:
      return 0;
    case SingleInstance::Outcome::Failed:
      // Without the socket the program goes on as if it were the first; instance may then be
      // empty, hence the test before watch.
      std::fprintf(stderr, "kavrin: the single-instance socket is unavailable\n");
      break;
    case SingleInstance::Outcome::First:
      break;
  }

  // This follows the instance check, so a second start can notify the first without opening the
  // display itself.
  if (!gtk_init_check(nullptr, nullptr)) return fail(std::string("cannot open the display"));
  auto host = std::make_unique<GtkHost>(std::move(context), options, std::move(plugins_),
                                        std::move(states_), data_dir, std::move(window_event_),
                                        std::move(invoke_));
  // The callback refers to the local host variable, so it must not run after host has been
  // released.
  if (instance) instance->watch([&host]() { host->show_main_from_other_instance(); });
  auto code = host->run(setup_);
  // The watcher ends before the release below empties host, which its callback would otherwise
  // dereference.
  instance.reset();
  // The page's storage lives in WebKit's own processes, which end with us; nothing of ours
  // is pending once the loop has ended, so the host is not torn down widget by widget.
  host.release();
  return code;
}

}  // namespace kavrin
