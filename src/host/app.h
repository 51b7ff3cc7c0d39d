#pragma once

#include <filesystem>
#include <memory>

#include "host/context.h"
#include "host/events.h"
#include "host/file_scope.h"
#include "host/main_queue.h"
#include "host/runtime.h"
#include "host/states.h"
#include "host/windows.h"

namespace kavrin {

// The running application as commands, tasks and plugins see it. Lives for the whole
// process; handing out a reference is the "app handle". Every member is thread-safe except
// windows(), which is main-thread only.
class App {
 public:
  struct Parts {
    const AppContext* context;
    MainQueue* main;
    Runtime* runtime;
    EventBus* events;
    StateRegistry* states;
    FileScope* file_scope;
    WindowControl* windows;
    std::filesystem::path data_dir;
    std::function<void(int)> exit;    // ends the event loop with an exit code
    std::function<void()> quit = {};  // see quit()
  };
  explicit App(Parts parts) : parts_(std::move(parts)) {}

  const AppContext& context() const { return *parts_.context; }
  MainQueue& main() { return *parts_.main; }
  Runtime& runtime() { return *parts_.runtime; }
  EventBus& events() { return *parts_.events; }
  StateRegistry& states() { return *parts_.states; }
  FileScope& file_scope() { return *parts_.file_scope; }
  WindowControl& windows() { return *parts_.windows; }  // main thread only
  const std::filesystem::path& data_dir() const { return parts_.data_dir; }
  void exit(int code) { parts_.exit(code); }
  // Ends the application the way the tray's Quit does: the main page flushes its saves (the
  // host waits a bounded time), then the process exits 0. Main thread only.
  void quit() { parts_.quit ? parts_.quit() : parts_.exit(0); }

  template <class T>
  std::shared_ptr<T> state() {
    return parts_.states->find<T>();
  }

 private:
  Parts parts_;
};

}  // namespace kavrin
