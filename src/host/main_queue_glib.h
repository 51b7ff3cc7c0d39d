#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "host/main_queue.h"

namespace kavrin {

// The main FIFO on the GLib default main context: one mutex-protected queue drained by one
// idle source, so posted functions run on the main loop in posting order. Construct on the
// main thread.
class GlibMainQueue : public MainQueue {
 public:
  GlibMainQueue();
  ~GlibMainQueue() override;
  void post(std::function<void()> fn) override;
  bool on_main_thread() const override;

 private:
  static int drain(void* self);

  std::thread::id main_thread_;
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  unsigned source_ = 0;  // the pending idle source, 0 when none
};

}  // namespace kavrin
