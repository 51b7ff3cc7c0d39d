#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/app.h"
#include "host/context.h"
#include "host/invocation.h"
#include "host/plugin.h"
#include "host/result.h"
#include "host/states.h"
#include "host/windows.h"

namespace kavrin {

// Runs once on the main thread when the event loop is ready, after the declared windows exist;
// a failure stops the start-up.
using SetupHook = std::function<Status(App&)>;
// Called on the main thread for every event of every window.
using WindowEventHandler = std::function<void(App&, std::string_view label, WindowEvent&)>;
// The application's own commands; returns false for a name that is not one of them.
using InvokeHandler = std::function<bool(App&, Invocation&&)>;

struct HostOptions {
  // Started by the end-to-end driver (honoured in test builds only).
  bool automation = false;
};

// Collects what the application registers, then builds the host from the application context
// and runs its event loop on the calling (main) thread.
class HostBuilder {
 public:
  HostBuilder();
  ~HostBuilder();

  HostBuilder& plugin(std::unique_ptr<Plugin> plugin);
  template <class T>
  HostBuilder& manage(std::shared_ptr<T> state, const std::string& type_name) {
    states_->manage(std::move(state), type_name);
    return *this;
  }
  HostBuilder& setup(SetupHook hook);
  HostBuilder& on_window_event(WindowEventHandler handler);
  HostBuilder& invoke_handler(InvokeHandler handler);

  // Builds the host and runs the event loop until the application exits. Returns the exit
  // code, or the error that kept the host from being built. A second instance for the same
  // user and data folder asks the first to show itself and returns 0 at once.
  Result<int> run(AppContext context, HostOptions options);

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
  std::unique_ptr<StateRegistry> states_;
  SetupHook setup_;
  WindowEventHandler window_event_;
  InvokeHandler invoke_;
};

}  // namespace kavrin
