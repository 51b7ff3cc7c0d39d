/*
 * Keeps a map from label to window, each with one WebKit view, and turns GTK and WebKit signals
 * into calls of the host's hooks. Creation wires the signals to a heap-allocated Entry and then
 * stores it under its label; queries and commands look it up again by label and do nothing, or
 * return a neutral value, when it is absent. Closing passes through on_delete, which can keep the
 * window, and ends in on_destroy, where the entry leaves the map. Later views share the process of
 * an existing one, and navigation away from the embedded origin is refused and recorded.
 */
#include "host/gtk/web_windows.h"

#include <cstdio>

#include "host/assets.h"

namespace kavrin {

namespace {

// The images of the PNG files that load; a file that does not is left out.
GList* load_icons(const std::vector<std::string_view>& files) {
  // Appending keeps the order of files. The list holds one reference to each image, which the
  // destructor of WebWindows gives back.
  GList* icons = nullptr;
  for (auto file : files) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    // The image is complete only after a successful close, so the close is part of the test and
    // not mere cleanup.
    bool loaded = loader &&
                  gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(file.data()),
                                          file.size(), nullptr) &&
                  gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* image = loaded ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    // The loader owns the image it returns; without a reference of our own it would go with the
    // loader below.
    if (image) icons = g_list_append(icons, g_object_ref(image));
    if (loader) {
      // GdkPixbuf warns when a loader is released unclosed, so one whose write failed is closed
      // here, its result ignored.
      if (!loaded) gdk_pixbuf_loader_close(loader, nullptr);
      g_object_unref(loader);
    }
  }
  return icons;
}

}  // namespace

// The user data of a window's signal handlers. It lives on the heap so that its address stays the
// same when the owning pointer moves into the map and when other windows come and go.
struct WebWindows::Entry {
  WebWindows* owner;
  std::string label;
  GtkWidget* window;
  WebKitWebView* view;
};

WebWindows::WebWindows(WebContext web, std::vector<std::string> page_scripts,
                       const std::vector<std::string_view>& icons, std::string automated_label,
                       WindowHooks hooks)
    : web_(web),
      page_scripts_(std::move(page_scripts)),
      automated_label_(std::move(automated_label)),
      hooks_(std::move(hooks)),
      icons_(load_icons(icons)) {
  // Dialogs and message boxes carry it too.
  gtk_window_set_default_icon_list(icons_);
}

WebWindows::~WebWindows() {
  g_list_free_full(icons_, g_object_unref);
}

// The map's std::less<> comparator lets a string_view be looked up without building a string. The
// pointer is borrowed and valid until the window's destroy signal, so it must not be kept across a
// call that may destroy the window.
WebWindows::Entry* WebWindows::find(std::string_view label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

GtkWindow* WebWindows::window(std::string_view label) const {
  Entry* entry = find(label);
  return entry ? GTK_WINDOW(entry->window) : nullptr;
}

WebKitWebView* WebWindows::view(std::string_view label) const {
  Entry* entry = find(label);
  return entry ? entry->view : nullptr;
}

bool WebWindows::exists(std::string_view label) const {
  return find(label) != nullptr;
}

// This reads the widget's own visible flag, so a minimised window still counts as visible.
bool WebWindows::visible(std::string_view label) const {
  const Entry* entry = find(label);
  return entry && gtk_widget_get_visible(entry->window);
}

void WebWindows::show(std::string_view label) {
  if (Entry* entry = find(label)) {
    // Showing alone would leave a minimised window minimised, hence the deiconify.
    gtk_window_deiconify(GTK_WINDOW(entry->window));
    gtk_widget_show(entry->window);
  }
}

void WebWindows::hide(std::string_view label) {
  if (Entry* entry = find(label)) gtk_widget_hide(entry->window);
}

void WebWindows::focus(std::string_view label) {
  if (Entry* entry = find(label)) gtk_window_present(GTK_WINDOW(entry->window));
}

void WebWindows::centre(std::string_view label) {
  Entry* entry = find(label);
  if (!entry) return;
  GtkWindow* window = GTK_WINDOW(entry->window);
  GdkDisplay* display = gtk_widget_get_display(entry->window);
  // A window that has not been realized has no GdkWindow, so no monitor can be derived from it;
  // the primary one stands in, then the first, and with no monitor the window stays where it is.
  GdkWindow* native = gtk_widget_get_window(entry->window);
  GdkMonitor* monitor = native ? gdk_display_get_monitor_at_window(display, native)
                               : gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  // With a work area at (0, 30) of 1920x1050 and a window of 800x600, the corner lands at x = 0 +
  // 1120 / 2 = 560 and y = 30 + 450 / 2 = 255. Adding the area's origin keeps the result on the
  // chosen monitor.
  gtk_window_move(window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
}

void WebWindows::destroy(std::string_view label) {
  // The destroy signal fires inside this call, so on_destroy has already removed and freed the
  // entry when it returns.
  if (Entry* entry = find(label)) gtk_widget_destroy(entry->window);
}

Status WebWindows::create(const WindowDefinition& definition) {
  // The label is tested before anything is built, so a duplicate leaves the existing window
  // untouched and nothing to undo.
  if (exists(definition.label)) return fail("a window labelled " + definition.label + " exists");
  auto entry = std::make_unique<Entry>();
  entry->owner = this;
  entry->label = definition.label;

  // The content manager belongs to this window alone, which is how on_message knows the sender:
  // its user data is this window's entry.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "kavrin",
                                                                         nullptr);
  g_signal_connect(content, "script-message-with-reply-received::kavrin",
                   G_CALLBACK(&WebWindows::on_message), entry.get());
  for (const auto& script : page_scripts_) {
    // The script runs in the top frame, not in embedded frames, and before the page's own scripts,
    // so those can rely on what it sets up.
    WebKitUserScript* user_script =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);
  }

  // The test for an empty label keeps a window whose own label is empty from matching when no
  // window is to be automated.
  bool automated = !automated_label_.empty() && definition.label == automated_label_;
  // A later window shares an existing one's web process (and so its web context): the
  // hidden quick window would otherwise keep a whole second process resident.
  WebKitWebView* related = windows_.empty() ? nullptr : windows_.begin()->second->view;
  // Carets in the pages do not blink: each blink repaints the whole window, so an idle window
  // would never be idle. The editor draws its own caret, which blinks only for a while after
  // input; the web views take these settings from the host's. Blinking stays on with the
  // longest period instead of being turned off: with it off, the web process's caret asks for
  // a rendering update on every display frame for as long as a field has the focus.
  if (!related)
    g_object_set(gtk_settings_get_default(), "gtk-cursor-blink", TRUE, "gtk-cursor-blink-time",
                 G_MAXINT, nullptr);
  // These properties are given at construction because the related view, content manager and
  // automation flag cannot be changed on a finished view. A related view brings its web context
  // along, so the context is named for the first view only.
  entry->view =
      related
          ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                         "user-content-manager", content, "settings", web_.settings,
                                         "is-controlled-by-automation", automated, nullptr))
          : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_.context,
                                         "user-content-manager", content, "settings", web_.settings,
                                         "is-controlled-by-automation", automated, nullptr));
  // The view keeps its own reference to the content manager.
  g_object_unref(content);
  g_signal_connect(entry->view, "decide-policy", G_CALLBACK(&WebWindows::on_decide_policy),
                   entry.get());
  g_signal_connect(entry->view, "load-changed", G_CALLBACK(&WebWindows::on_load_changed),
                   entry.get());
  // New windows are never opened.
  g_signal_connect(entry->view, "create",
                   G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                     return nullptr;
                   }),
                   nullptr);
  g_signal_connect(entry->view, "web-process-terminated",
                   G_CALLBACK(&WebWindows::on_process_terminated), nullptr);

  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  entry->window = GTK_WIDGET(window);
  gtk_window_set_title(window, definition.title.c_str());
  gtk_window_set_icon_list(window, icons_);
  gtk_window_set_decorated(window, definition.decorations);
  gtk_window_set_keep_above(window, definition.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, definition.skip_taskbar);
  if (definition.centred) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (definition.resizable) {
    gtk_window_set_default_size(window, definition.width, definition.height);
    // One positive minimum is enough to set the hint: a minimum of 400 by 0 limits the width and
    // leaves the height to the content.
    if (definition.min_width > 0 || definition.min_height > 0) {
      GdkGeometry hints{};
      hints.min_width = definition.min_width;
      hints.min_height = definition.min_height;
      gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
  } else {
    // GTK gives a window that cannot be resized the size its content asks for and ignores a
    // default size, so the fixed size is requested on the view.
    gtk_widget_set_size_request(GTK_WIDGET(entry->view), definition.width, definition.height);
    gtk_window_set_resizable(window, FALSE);
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(entry->view));
  // Showing the window does not show its child, so the view is made visible here even when the
  // window starts hidden.
  gtk_widget_show(GTK_WIDGET(entry->view));
  g_signal_connect(window, "delete-event", G_CALLBACK(&WebWindows::on_delete), entry.get());
  g_signal_connect(window, "focus-in-event", G_CALLBACK(&WebWindows::on_focus_in), entry.get());
  g_signal_connect(window, "focus-out-event", G_CALLBACK(&WebWindows::on_focus_out), entry.get());
  g_signal_connect(window, "destroy", G_CALLBACK(&WebWindows::on_destroy), entry.get());

  // The slash is added here, so definition.url is a path without a leading one.
  std::string uri = std::string(kOrigin) + "/" + definition.url;
  webkit_web_view_load_uri(entry->view, uri.c_str());
  if (definition.visible) gtk_widget_show(entry->window);
  // The move empties entry, so this comes after its last use. The handlers connected above hold
  // the Entry's address, which the move does not change.
  windows_.emplace(definition.label, std::move(entry));
  return ok_status();
}

void WebWindows::set_theme(std::optional<std::string> theme) {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  // The desktop's preference is read once, before the first override is written; read later, it
  // would return our own value.
  if (!system_dark_) {
    gboolean dark = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
    system_dark_ = dark;
  }
  // With a dark desktop, "light" writes FALSE and a later call without a theme writes TRUE again
  // from the remembered value. A given text other than "dark" means light.
  bool dark = theme ? *theme == "dark" : *system_dark_;
  g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
  // The request is kept, not its outcome, so theme() stays empty while the desktop decides.
  theme_ = std::move(theme);
}

std::optional<std::string> WebWindows::theme() const {
  return theme_;
}

std::optional<WindowSize> WebWindows::inner_size(std::string_view label) const {
  const Entry* entry = find(label);
  if (!entry) return std::nullopt;
  // The size is that of the view's allocation, in GTK's logical pixels, not device pixels.
  return WindowSize{gtk_widget_get_allocated_width(GTK_WIDGET(entry->view)),
                    gtk_widget_get_allocated_height(GTK_WIDGET(entry->view))};
}

std::optional<WindowSize> WebWindows::outer_size(std::string_view label) const {
  const Entry* entry = find(label);
  if (!entry) return std::nullopt;
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(entry->window), &width, &height);
  return WindowSize{width, height};
}

std::string WebWindows::title(std::string_view label) const {
  const Entry* entry = find(label);
  // GTK returns null for a window without a title, and a string cannot be built from null.
  const char* text = entry ? gtk_window_get_title(GTK_WINDOW(entry->window)) : nullptr;
  return text ? text : "";
}

bool WebWindows::focused(std::string_view label) const {
  const Entry* entry = find(label);
  return entry && gtk_window_is_active(GTK_WINDOW(entry->window));
}

double WebWindows::scale_factor(std::string_view label) const {
  const Entry* entry = find(label);
  return entry ? gtk_widget_get_scale_factor(entry->window) : 1.0;
}

std::vector<std::string> WebWindows::labels() const {
  std::vector<std::string> result;
  // Labels come in the map's sorted order, not in order of creation, and are copies that stay
  // valid when windows close.
  for (const auto& [label, entry] : windows_) result.push_back(label);
  return result;
}

// --- Signals -----------------------------------------------------------------------------------

gboolean WebWindows::on_message(WebKitUserContentManager*, JSCValue* value,
                                WebKitScriptMessageReply* reply, gpointer data) {
  auto* entry = static_cast<Entry*>(data);
  // The hook may answer after this returns if it takes its own reference to reply. TRUE tells
  // WebKit that the message is being handled.
  entry->owner->hooks_.message(entry->label, entry->view, value, reply);
  return TRUE;
}

gboolean WebWindows::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer data) {
  auto* entry = static_cast<Entry*>(data);
  // Response decisions are left to WebKit; they are not navigation decisions, so the cast below
  // would not fit them.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string target = uri ? uri : "";
  // New windows are never opened; leaving the embedded origin is refused (links to the
  // outside go to the opener through the page).
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || !is_embedded_origin(target)) {
    entry->owner->refused_.push_back(target);
    // TRUE marks the decision as made here; with FALSE WebKit goes on to its default handling.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

void WebWindows::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* entry = static_cast<Entry*>(data);
  // Until the commit the old document is still the current one, so earlier load events do not
  // count as a page start.
  if (event == WEBKIT_LOAD_COMMITTED) entry->owner->hooks_.page_started(entry->label);
}

// A crashed web process would leave the window blank: the page starts again from the
// embedded files and its saved documents, once the dead process has been cleaned up.
void WebWindows::on_process_terminated(WebKitWebView* view,
                                       WebKitWebProcessTerminationReason reason, gpointer) {
  // An end that the host itself asked for is no crash and needs no reload.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  std::fprintf(stderr, "the page's process ended unexpectedly; loading the page again\n");
  // The timer holds a reference to the view, so the window may close within the 200 ms; the
  // reference is dropped once the source is removed after its single run.
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 200,
      [](gpointer data) -> gboolean {
        webkit_web_view_reload(WEBKIT_WEB_VIEW(data));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(view), g_object_unref);
}

gboolean WebWindows::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* entry = static_cast<Entry*>(data);
  WindowHooks& hooks = entry->owner->hooks_;
  WindowEvent event{WindowEvent::Kind::CloseRequested};
  // The application is asked first and the page second, so a close the application prevents never
  // reaches the page. TRUE keeps the window; FALSE lets GTK destroy it, which leads to on_destroy.
  hooks.window_event(entry->label, event);
  if (event.prevent_close) return TRUE;
  return hooks.page_handles_close(entry->label) ? TRUE : FALSE;
}

gboolean WebWindows::on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  auto* entry = static_cast<Entry*>(data);
  entry->owner->focus_changed(entry->label, true);
  // FALSE lets GTK's own focus handling run as well.
  return FALSE;
}

gboolean WebWindows::on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  auto* entry = static_cast<Entry*>(data);
  entry->owner->focus_changed(entry->label, false);
  return FALSE;
}

void WebWindows::focus_changed(const std::string& label, bool focused) {
  WindowEvent event{WindowEvent::Kind::Focused};
  event.focused = focused;
  // The label passed in belongs to the entry. A handler that destroys the window frees that entry,
  // so the hook gets a copy.
  std::string own_label = label;
  hooks_.window_event(own_label, event);
}

void WebWindows::on_destroy(GtkWidget*, gpointer data) {
  auto* entry = static_cast<Entry*>(data);
  WebWindows* owner = entry->owner;
  // Owner and label are copied out first, because the hook below needs them after the entry has
  // left the map.
  std::string label = entry->label;
  std::unique_ptr<Entry> owned;
  auto it = owner->windows_.find(label);
  if (it != owner->windows_.end()) {
    // Taking ownership before the erase keeps the entry alive until this function ends, while the
    // hook already sees the label as unused and could create a window with it.
    owned = std::move(it->second);
    owner->windows_.erase(it);
  }
  owner->hooks_.destroyed(label);
}

}  // namespace kavrin
