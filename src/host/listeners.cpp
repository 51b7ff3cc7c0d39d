/*
 * Records which windows listen on which channels and builds the scripts that deliver events to
 * their pages. listen and unlisten keep a set of handler numbers per window and channel; has and
 * windows_for look only at whether the channel is present.
 */
#include "host/listeners.h"

#include "host/json.h"

namespace kavrin {

void ListenerRegistry::listen(std::string_view window, std::string_view channel,
                              std::int64_t handler) {
  auto it = windows_.find(window);
  if (it == windows_.end())
    it = windows_.emplace(std::string(window), decltype(it->second){}).first;
  auto channel_it = it->second.find(channel);
  if (channel_it == it->second.end()) {
    channel_it = it->second.emplace(std::string(channel), std::set<std::int64_t>{}).first;
  }
  // In a set, the same handler registered twice counts once, and one unlisten removes it.
  channel_it->second.insert(handler);
}

void ListenerRegistry::unlisten(std::string_view window, std::string_view channel,
                                std::int64_t handler) {
  auto it = windows_.find(window);
  if (it == windows_.end()) return;
  auto channel_it = it->second.find(channel);
  if (channel_it == it->second.end()) return;
  channel_it->second.erase(handler);
  // An empty set must go, since has and windows_for take a channel's presence to mean that someone
  // listens.
  if (channel_it->second.empty()) it->second.erase(channel_it);
}

void ListenerRegistry::clear(std::string_view window) {
  auto it = windows_.find(window);
  if (it != windows_.end()) windows_.erase(it);
}

bool ListenerRegistry::has(std::string_view window, std::string_view channel) const {
  auto it = windows_.find(window);
  return it != windows_.end() && it->second.find(channel) != it->second.end();
}

std::vector<std::string> ListenerRegistry::windows_for(std::string_view target,
                                                       std::string_view channel) const {
  std::vector<std::string> result;
  for (const auto& [window, channels] : windows_) {
    // An empty target selects every window.
    if (!target.empty() && window != target) continue;
    if (channels.find(channel) != channels.end()) result.push_back(window);
  }
  return result;
}

std::string event_script(std::string_view channel, std::string_view payload_json) {
  // The payload goes in as it is, so it must already be JSON text. A page without __kavrinEvent
  // ignores the event.
  return "window.__kavrinEvent&&window.__kavrinEvent(" + dump_json(Json(std::string(channel))) +
         "," + std::string(payload_json) + ");";
}

std::string event_batch_script(std::string_view channel,
                               const std::vector<std::string>& payloads_json) {
  size_t size = channel.size() + 32;
  for (const auto& payload : payloads_json) size += payload.size() + 1;
  std::string script;
  script.reserve(size);
  // Unguarded, unlike event_script: the page must have run event_batch_entry first. Channel x with
  // payloads 1 and 2 gives __kavrinEvents(["x",[1,2]]);
  script += "__kavrinEvents([";
  script += dump_json(Json(std::string(channel)));
  script += ",[";
  for (size_t i = 0; i < payloads_json.size(); ++i) {
    if (i > 0) script += ',';
    script += payloads_json[i];
  }
  script += "]]);";
  return script;
}

std::string_view event_batch_entry() {
  // __kavrinEvent is looked up for each batch, so batches that come before the page defines it are
  // dropped and later ones are delivered.
  return "window.__kavrinEvents=function(batch){"
         "const deliver=window.__kavrinEvent;"
         "if(deliver)for(const payload of batch[1])deliver(batch[0],payload);};";
}

}  // namespace kavrin
