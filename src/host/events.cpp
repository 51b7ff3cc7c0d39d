/*
 * Checks channel names and queues events for the sink on the main thread. A bad name fails in the
 * caller, before anything is queued; after that the caller learns nothing about delivery.
 */
#include "host/events.h"

namespace kavrin {
namespace {

Status check_channel(std::string_view channel) {
  if (valid_channel_name(channel)) return ok_status();
  return fail("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
}

}  // namespace

bool valid_channel_name(std::string_view channel) {
  if (channel.empty()) return false;
  // Explicit ASCII ranges keep the result independent of the locale: "sync:done" passes,
  // "sync.done" and "é" do not.
  for (char c : channel) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

EventBus::EventBus(MainQueue& main, std::shared_ptr<EventSink> sink)
    : main_(main), sink_(std::move(sink)) {}

Status EventBus::emit(std::string_view channel, const Json& payload) {
  // The empty target stands for every window.
  return emit_to("", channel, payload);
}

Status EventBus::emit_to(std::string_view window, std::string_view channel, const Json& payload) {
  if (auto checked = check_channel(channel); !checked) return checked;
  // The task owns all it uses: the views may dangle once the caller returns, and the shared
  // pointer keeps the sink alive until the task has run.
  main_.post([sink = sink_, target = std::string(window), name = std::string(channel),
              text = dump_json(payload)]() { sink->deliver(target, name, text); });
  return ok_status();
}

Status EventBus::emit_all(std::string_view channel, std::vector<std::string> payloads_json) {
  if (auto checked = check_channel(channel); !checked) return checked;
  // Nothing to deliver, so the main loop is not woken.
  if (payloads_json.empty()) return ok_status();
  main_.post([sink = sink_, name = std::string(channel), texts = std::move(payloads_json)]() {
    sink->deliver_all("", name, texts);
  });
  return ok_status();
}

}  // namespace kavrin
