// The host on GTK 3 and WebKitGTK: builds the host's parts (windows and views, the page
// channel, the router, automation in test builds) and runs the event loop. Main thread only.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "build_config.h"
#include "host/core_plugins/core_plugins.h"
#include "host/data_dir.h"
#include "host/gtk/automation.h"
#include "host/gtk/page_channel.h"
#include "host/gtk/web_context.h"
#include "host/gtk/web_windows.h"
#include "host/host.h"
#include "host/listeners.h"
#include "host/main_queue_glib.h"
#include "host/router.h"
#include "host/single_instance.h"
#include "host/test_hooks.h"
#include "platform/termination.h"

namespace kavrin {
namespace {

constexpr const char* kCloseRequested = "kavrin://close-requested";
constexpr const char* kQuitRequested = "kavrin://quit-requested";
// How long the main page may take to flush its saves before the application ends without it.
constexpr guint kQuitWaitMs = 5000;

// The running host: its parts wired together, and the event loop. Main thread only.
class GtkHost {
 public:
  GtkHost(AppContext context, HostOptions options, std::vector<std::unique_ptr<Plugin>> plugins,
          std::unique_ptr<StateRegistry> states, std::filesystem::path data_dir,
          WindowEventHandler window_event, InvokeHandler invoke)
      : context_(std::move(context)),
        options_(options),
        plugins_(std::move(plugins)),
        states_(std::move(states)),
        data_dir_(std::move(data_dir)),
        window_event_(std::move(window_event)),
        invoke_(std::move(invoke)),
        runtime_(std::clamp(std::thread::hardware_concurrency(), 2u, 8u), 16),
        file_scope_(data_dir_ / ".persisted-scope", data_dir_) {}

  Result<int> run(const SetupHook& setup) {
    file_scope_.load();
    bool automation = build::kTestBuild && options_.automation;
    web_ = create_web_context(
        context_, data_dir_, automation,
        [this](WebKitURISchemeRequest* request) { return channel_ && channel_->serve(request); });
    windows_ = std::make_unique<WebWindows>(web_, page_scripts(), context_.window_icons,
                                            automation ? "main" : "", window_hooks());
    channel_ = std::make_unique<PageChannel>(context_, main_, listeners_, *windows_);
    events_ = std::make_unique<EventBus>(
        main_, std::shared_ptr<EventSink>(std::shared_ptr<EventSink>(), channel_.get()));
    app_ = std::make_unique<App>(App::Parts{
        &context_, &main_, &runtime_, events_.get(), states_.get(), &file_scope_, windows_.get(),
        data_dir_, [this](int code) { exit(code); }, [this]() { quit(); }});
    router_ = std::make_unique<Router>(*app_, plugins_, invoke_, test_calls(*windows_));
    if (automation) accept_automation(web_.context, *windows_);

    plugins_.push_back(plugins::make_event_plugin(listeners_));
    plugins_.push_back(plugins::make_app_plugin());
    plugins_.push_back(plugins::make_window_plugin(*windows_));
    // Every operation the page may call has a handler, or the build is wrong.
    auto missing = granted_without_handler(context_, plugins_);
    if (!missing.empty()) {
      std::string names;
      for (const auto& name : missing) names += (names.empty() ? "" : ", ") + name;
      return fail("the capability grants operations that no plugin has: " + names);
    }
    for (auto& plugin : plugins_) plugin->init(*app_);

    for (const auto& definition : context_.windows) {
      auto created = windows_->create(definition);
      if (!created)
        return fail("creating the window " + definition.label +
                    " failed: " + created.error().dump());
    }
    if (setup) {
      auto status = setup(*app_);
      if (!status) {
        const Json& error = status.error();
        fatal("Failed to setup app: " +
              (error.is_string() ? error.get<std::string>() : error.dump()));
      }
    }
    platform::on_termination_request([this]() { quit(); });
    gtk_main();
    return exit_code_;
  }

  void exit(int code) {
    exit_code_ = code;
    if (gtk_main_level() > 0) gtk_main_quit();
  }

  // The main page's listeners of the quit request run (they flush the saves) and the host
  // waits for them, a bounded time, before it exits 0. A second request changes nothing.
  void quit() {
    if (quitting_) return;
    quitting_ = true;
    WebKitWebView* view = windows_->view("main");
    if (!view || !listeners_.has("main", kQuitRequested)) return exit(0);
    g_timeout_add(
        kQuitWaitMs,
        [](gpointer self) -> gboolean {
          std::fprintf(stderr, "kavrin: the page did not finish saving in time\n");
          static_cast<GtkHost*>(self)->exit(0);
          return G_SOURCE_REMOVE;
        },
        this);
    std::string body =
        "await window.__kavrinEvent?.(\"" + std::string(kQuitRequested) + "\", null); return null;";
    PageChannel::run_in_page(view, body, [this](Result<Json> done) {
      if (!done)
        std::fprintf(stderr, "kavrin: saving before the exit failed: %s\n",
                     done.error().dump().c_str());
      exit(0);
    });
  }

  void show_main_from_other_instance() {
    windows_->show("main");
    windows_->focus("main");
  }

 private:
  // The event channel's entry for batches, then the plugins' scripts (page scripts are
  // collected before any window exists).
  std::vector<std::string> page_scripts() const {
    std::vector<std::string> scripts{std::string(event_batch_entry())};
    for (const auto& plugin : plugins_) {
      std::string script = plugin->page_script();
      if (!script.empty()) scripts.push_back(std::move(script));
    }
    if (build::kTestBuild && render_report_requested()) scripts.push_back(render_report_script());
    return scripts;
  }

  WindowHooks window_hooks() {
    WindowHooks hooks;
    hooks.message = [this](const std::string& label, WebKitWebView* view, JSCValue* message,
                           WebKitScriptMessageReply* reply) {
      channel_->receive(*router_, label, view, message, reply);
    };
    hooks.window_event = [this](const std::string& label, WindowEvent& event) {
      if (window_event_) window_event_(*app_, label, event);
    };
    // The page finishes its work (pending saves) and then destroys its window itself.
    hooks.page_handles_close = [this](const std::string& label) {
      if (!listeners_.has(label, kCloseRequested)) return false;
      channel_->deliver(label, kCloseRequested, "null");
      return true;
    };
    // A new document starts without listeners.
    hooks.page_started = [this](const std::string& label) {
      listeners_.clear(label);
      channel_->page_started(label);
    };
    hooks.destroyed = [this](const std::string& label) {
      listeners_.clear(label);
      WindowEvent event{WindowEvent::Kind::Destroyed};
      if (window_event_) window_event_(*app_, label, event);
      // The last window gone ends the loop, as a desktop application does.
      if (windows_->labels().empty()) exit(0);
    };
    return hooks;
  }

  AppContext context_;
  HostOptions options_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  std::unique_ptr<StateRegistry> states_;
  std::filesystem::path data_dir_;
  WindowEventHandler window_event_;
  InvokeHandler invoke_;
  GlibMainQueue main_;
  Runtime runtime_;
  FileScope file_scope_;
  ListenerRegistry listeners_;
  WebContext web_;
  std::unique_ptr<WebWindows> windows_;
  std::unique_ptr<PageChannel> channel_;
  std::unique_ptr<EventBus> events_;
  std::unique_ptr<App> app_;
  std::unique_ptr<Router> router_;
  int exit_code_ = 0;
  bool quitting_ = false;
};

}  // namespace

HostBuilder::HostBuilder() : states_(std::make_unique<StateRegistry>()) {}
HostBuilder::~HostBuilder() = default;

HostBuilder& HostBuilder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

HostBuilder& HostBuilder::setup(SetupHook hook) {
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

Result<int> HostBuilder::run(AppContext context, HostOptions options) {
  std::filesystem::path data_dir = resolve_data_dir(context.identifier);
  if (data_dir.empty()) return fail(std::string("the data folder cannot be resolved"));
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  if (ec)
    return fail("the data folder " + data_dir.string() + " cannot be created: " + ec.message());

  std::unique_ptr<SingleInstance> instance;
  switch (SingleInstance::acquire(std::filesystem::absolute(data_dir).string(), instance)) {
    case SingleInstance::Outcome::OtherNotified:
      return 0;
    case SingleInstance::Outcome::Failed:
      std::fprintf(stderr, "kavrin: the single-instance socket is unavailable\n");
      break;
    case SingleInstance::Outcome::First:
      break;
  }

  // Desktops match the windows to the desktop entry named by the identifier.
  g_set_prgname(context.identifier.c_str());
  g_set_application_name(context.product_name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) return fail(std::string("cannot open the display"));
  auto host = std::make_unique<GtkHost>(std::move(context), options, std::move(plugins_),
                                        std::move(states_), data_dir, std::move(window_event_),
                                        std::move(invoke_));
  if (instance) instance->watch([&host]() { host->show_main_from_other_instance(); });
  auto code = host->run(setup_);
  instance.reset();
  // The page's storage lives in WebKit's own processes, which end with us; nothing of ours
  // is pending once the loop has ended, so the host is not torn down widget by widget.
  host.release();
  return code;
}

}  // namespace kavrin
