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

  // Answers the requests of the channel's paths of the "kavrin" scheme: a long reply, once,
  // to the page it is for, and the pieces of a long message's text; false for any other
  // request.
  bool serve(WebKitURISchemeRequest* request);

  // The window's page started a new document: what was kept for the old one is dropped.
  void page_started(const std::string& label);

  void deliver(std::string_view target, std::string_view channel,
               std::string_view payload_json) override;
  void deliver_all(std::string_view target, std::string_view channel,
                   const std::vector<std::string>& payloads_json) override;

 private:
  // Runs the script in every window listening to channel (or in target only); the script is
  // built once, and only when some window listens.
  template <class BuildScript>
  void evaluate_for_listeners(std::string_view target, std::string_view channel, BuildScript build);

  // The label of the window whose page asks, while it shows the embedded origin, by a request
  // of a document of that origin; empty for any other.
  std::string asking_window(WebKitURISchemeRequest* request) const;

  // Reads the request's body onto the text of the long message key ("main/3") and then
  // answers the request.
  void receive_body(WebKitURISchemeRequest* request, std::string key);

  // The last piece of a long message ("=id:text"): gives the whole message, or answers at
  // once when there is none; any other text unchanged.
  std::optional<std::string> complete(const std::string& label, std::string text, JSCContext* js,
                                      WebKitScriptMessageReply* reply);

  // The text of long messages received so far, by window label and the message's id
  // ("main/3").
  std::map<std::string, std::string> incoming_;
  struct HeldReply {
    std::string label;
    std::string text;
  };
  // Long replies not yet fetched, by their token.
  std::map<std::string, HeldReply> held_;

  const AppContext& context_;
  MainQueue& main_;
  ListenerRegistry& listeners_;
  WebWindows& windows_;
};

}  // namespace kavrin
