#include "lib/run.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "ai/state.h"
#include "app_context/app_context.h"
#include "google/state.h"
#include "host/fatal.h"
#include "host/file_io.h"
#include "host/host.h"
#include "host/plugins/plugins.h"
#include "lib/commands.h"
#include "platform/hotkey.h"
#include "platform/tray.h"
#include "platform/window_input.h"
#include "quick/access.h"
#include "quick/state.h"
#include "quick/window.h"
#include "speech/state.h"

namespace kavrin {
namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

struct ContextJob {
  std::optional<AppContext> context;
  std::string error;
};

void* context_thunk(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  try {
    job->context = build_app_context();
  } catch (const std::exception& e) {
    job->error = e.what();
  } catch (...) {
    job->error = "unknown failure";
  }
  return nullptr;
}

// Built on a thread of its own with a large stack; the caller waits for it.
AppContext build_context_on_thread() {
  ContextJob job;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextStack);
  pthread_t thread;
  int code = pthread_create(&thread, &attributes, &context_thunk, &job);
  pthread_attr_destroy(&attributes);
  if (code != 0) {
    fatal("unable to create thread with 8MiB stack: " + os_error_text(code));
  }
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::fprintf(stderr, "creating the application context failed: %s\n", job.error.c_str());
    std::fflush(stderr);
    std::_Exit(101);
  }
  return std::move(*job.context);
}

// Quick access on the X11 desktop: key grabs, GTK's status icon, EWMH and XTest.
std::shared_ptr<quick::QuickAccess> make_quick_access() {
  quick::Desktop desktop;
  desktop.hotkeys = platform::make_x11_hotkeys();
  desktop.trays = platform::make_gtk_tray_factory();
  desktop.input_opener =
      []() -> std::optional<std::function<std::unique_ptr<platform::WindowInput>()>> {
    auto display = platform::x11_input_display();
    if (!display) return std::nullopt;
    return [name = *display]() { return platform::open_x11_window_input(name); };
  };
  return std::make_shared<quick::QuickAccess>(std::move(desktop));
}

}  // namespace

void run(const std::vector<std::string>& args) {
  HostBuilder builder;
  for (auto& plugin : plugins::make_application_plugins()) builder.plugin(std::move(plugin));

  builder.manage(std::make_shared<google::GoogleAuth>(), google::kGoogleAuthType)
      .manage(std::make_shared<ai::AiState>(), ai::kAiStateType)
      .manage(std::make_shared<speech::SpeechState>(), speech::kSpeechStateType)
      .manage(std::make_shared<quick::QuickState>(), quick::kQuickStateType);

  auto quick_access = make_quick_access();
  builder.setup(&quick::build_quick_window);
  builder.on_window_event([quick_access](App& app, std::string_view label, WindowEvent& event) {
    quick_access->on_window_event(app, label, event);
    // Without background mode the application ends with its main window.
    if (label == "main" && event.kind == WindowEvent::Kind::Destroyed) {
      auto state = app.state<quick::QuickState>();
      if (!state || !state->background_on()) app.exit(0);
    }
  });

  auto table = std::make_shared<CommandTable>();
  register_application_commands(*table, quick_access);
  builder.invoke_handler(
      [table](App& app, Invocation&& call) { return table->dispatch(app, std::move(call)); });

  AppContext context = build_context_on_thread();

  HostOptions options;
  options.automation = std::find(args.begin(), args.end(), "--automation") != args.end();
  auto code = builder.run(std::move(context), options);
  if (!code) {
    const Json& error = code.error();
    fatal("error while running the application: " +
          (error.is_string() ? error.get<std::string>() : error.dump()));
  }
  std::fflush(nullptr);
  std::_Exit(*code);
}

}  // namespace kavrin
