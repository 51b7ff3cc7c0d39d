#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/context.h"
#include "host/events.h"
#include "host/gtk/web_windows.h"
#include "host/listeners.h"
#include "host/main_queue.h"
#include "host/router.h"

namespace kavrin {

// The way between the pages and the host: each script message becomes one call for the router,
// answered through its reply; events reach the pages that listen to their channel. Main thread
// only (the event bus hands deliveries over to it).
class PageChannel : public EventSink {
 public:
  PageChannel(const AppContext& context, MainQueue& main, ListenerRegistry& listeners,
              WebWindows& windows);

  // One message {cmd, args} from the page of the window label.
  void receive(Router& router, const std::string& label, WebKitWebView* view, JSCValue* message,
               WebKitScriptMessageReply* reply);

  // Runs body (an async function's body) in view's page; done gets its result (JSON, null for
  // undefined) or the error text, later, on the main thread.
  static void run_in_page(WebKitWebView* view, const std::string& body,
                          std::function<void(Result<Json>)> done);

  void deliver(std::string_view target, std::string_view channel,
               std::string_view payload_json) override;
  void deliver_all(std::string_view target, std::string_view channel,
                   const std::vector<std::string>& payloads_json) override;

 private:
  // Runs the script in every window listening to channel (or in target only); the script is
  // built once, and only when some window listens.
  template <class BuildScript>
  void evaluate_for_listeners(std::string_view target, std::string_view channel, BuildScript build);

  // One piece of a long message or a request for a piece of a long reply, answered at once;
  // gives the whole message when this was its last piece, and any other text unchanged.
  std::optional<std::string> piece(const std::string& label, std::string text, JSCContext* js,
                                   WebKitScriptMessageReply* reply);

  struct Outgoing {
    std::string text;
    size_t at;
  };
  // The pieces of long messages received so far, and the long replies not yet fetched, by
  // window label and the message's id ("main/3").
  std::map<std::string, std::string> incoming_;
  std::map<std::string, Outgoing> outgoing_;
  std::uint64_t next_reply_ = 1;

  const AppContext& context_;
  MainQueue& main_;
  ListenerRegistry& listeners_;
  WebWindows& windows_;
};

}  // namespace kavrin
