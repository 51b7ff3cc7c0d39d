#pragma once

#include <functional>

namespace kavrin {

// The one FIFO onto the main thread (the GLib main loop in the application). Every GTK and
// WebKit call, every reply and every event delivery goes through it. post() never blocks on
// the main loop and may be called from any thread; posted functions run in posting order.
class MainQueue {
 public:
  virtual ~MainQueue() = default;
  virtual void post(std::function<void()> fn) = 0;
  virtual bool on_main_thread() const = 0;
};

}  // namespace kavrin
