#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin {

// Which page listens to which event channel, by window label. Main thread only. A page that
// navigates or goes away loses its listeners (clear).
class ListenerRegistry {
 public:
  void listen(std::string_view window, std::string_view channel, std::int64_t handler);
  void unlisten(std::string_view window, std::string_view channel, std::int64_t handler);
  void clear(std::string_view window);
  bool has(std::string_view window, std::string_view channel) const;
  // The windows to deliver an event on channel to; target empty means every window.
  std::vector<std::string> windows_for(std::string_view target, std::string_view channel) const;

 private:
  std::map<std::string, std::map<std::string, std::set<std::int64_t>, std::less<>>, std::less<>>
      windows_;
};

// The script that hands one event to a page; payload_json is compact JSON text.
std::string event_script(std::string_view channel, std::string_view payload_json);

// The script that hands several events of one channel to a page in their order. It is one
// call with one JSON argument, which the page's engine reads as JSON, not as a program: a
// stream's many small events cost no compiling. The entry it calls is event_batch_entry().
std::string event_batch_script(std::string_view channel,
                               const std::vector<std::string>& payloads_json);

// Run at the start of every page: the entry of event_batch_script, which gives each event to
// window.__kavrinEvent as event_script would.
std::string_view event_batch_entry();

}  // namespace kavrin
