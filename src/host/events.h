#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/json.h"
#include "host/main_queue.h"
#include "host/result.h"

namespace kavrin {

// Receives serialised events on the main thread and hands them to the listening pages.
class EventSink {
 public:
  virtual ~EventSink() = default;
  // Main thread only. target: a window label, or empty for every window.
  virtual void deliver(std::string_view target, std::string_view channel,
                       std::string_view payload_json) = 0;
  // Several events of one channel in their order; a sink may hand them over in one go.
  virtual void deliver_all(std::string_view target, std::string_view channel,
                           const std::vector<std::string>& payloads_json) {
    for (const auto& payload : payloads_json) deliver(target, channel, payload);
  }
};

// True for a channel name of letters, digits, '-', '/', ':' and '_' (at least one).
bool valid_channel_name(std::string_view channel);

// Events from the host to the pages. emit() may be called from any thread and never waits
// for the main loop: the payload is serialised at once and queued on the main FIFO, so events
// arrive in the order of the emit calls.
class EventBus {
 public:
  EventBus(MainQueue& main, std::shared_ptr<EventSink> sink);

  // To the listeners of channel in every window.
  Status emit(std::string_view channel, const Json& payload);
  // To the listeners of channel in one window.
  Status emit_to(std::string_view window, std::string_view channel, const Json& payload);
  // Several events on one channel, in their order, given as JSON text, handed to the main
  // thread at once: a stream that reads many events from one network read wakes the main loop
  // only once.
  Status emit_all(std::string_view channel, std::vector<std::string> payloads_json);

 private:
  MainQueue& main_;
  std::shared_ptr<EventSink> sink_;
};

}  // namespace kavrin
