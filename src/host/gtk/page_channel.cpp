#include "host/gtk/page_channel.h"

#include <optional>

#include "host/responder.h"

namespace kavrin {
namespace {

struct TextMessage {
  std::string_view cmd, args;
};

// The parts of a message as the page's JSON.stringify writes it, {"cmd":"<name>","args":...},
// found without reading the arguments; nothing for any other form. The arguments are checked
// by the operation that reads them.
std::optional<TextMessage> split_text_message(std::string_view text) {
  constexpr std::string_view kHead = "{\"cmd\":\"", kArgs = "\",\"args\":";
  if (text.substr(0, kHead.size()) != kHead || text.size() < kHead.size() + kArgs.size() + 1 ||
      text.back() != '}') {
    return std::nullopt;
  }
  size_t end = text.find_first_of("\"\\", kHead.size());
  if (end == std::string_view::npos || text.substr(end, kArgs.size()) != kArgs) return std::nullopt;
  size_t args = end + kArgs.size();
  return TextMessage{text.substr(kHead.size(), end - kHead.size()),
                     text.substr(args, text.size() - 1 - args)};
}

}  // namespace

PageChannel::PageChannel(const AppContext& context, MainQueue& main, ListenerRegistry& listeners,
                         WebWindows& windows)
    : context_(context), main_(main), listeners_(listeners), windows_(windows) {}

void PageChannel::receive(Router& router, const std::string& label, WebKitWebView* view,
                          JSCValue* value, WebKitScriptMessageReply* reply) {
  JSCContext* js = jsc_value_get_context(value);
  g_object_ref(js);
  webkit_script_message_reply_ref(reply);
  // Objects lose their key order on the way between the page's process and ours, so the
  // page sends its message as JSON text and gets its reply the same way; an object message
  // gets an object reply.
  bool as_text = jsc_value_is_string(value);
  auto responder = std::make_shared<QueuedResponder>(
      main_,
      [reply, js, as_text](const std::string& text) {
        JSCValue* answer = as_text ? jsc_value_new_string(js, text.c_str())
                                   : jsc_value_new_from_json(js, text.c_str());
        webkit_script_message_reply_return_value(reply, answer);
        g_object_unref(answer);
      },
      [reply, js]() {
        webkit_script_message_reply_unref(reply);
        g_object_unref(js);
      });

  char* text = as_text ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
  const char* uri = webkit_web_view_get_uri(view);
  bool trusted = trusted_caller(context_, label, uri ? uri : "");
  if (auto split = as_text && text ? split_text_message(text) : std::nullopt;
      split && router.takes_text(split->cmd)) {
    Invocation call{std::string(split->cmd), JsonText{std::string(split->args)}, label, responder};
    g_free(text);
    router.route(std::move(call), trusted);
    return;
  }
  Json message = text ? parse_page_json(text) : Json();
  g_free(text);
  if (!message.is_object() || !message["cmd"].is_string()) {
    responder->reject("invalid message: expected {cmd, args}");
    return;
  }
  Payload payload = Json::object();
  if (message.contains("args")) {
    Json& args = message["args"];
    if (args.is_object() && args.size() == 1 && args.contains("$bytes") &&
        args["$bytes"].is_string()) {
      gsize size = 0;
      guchar* bytes = g_base64_decode(args["$bytes"].get_ref<const std::string&>().c_str(), &size);
      payload = Bytes(bytes, bytes + size);
      g_free(bytes);
    } else if (!args.is_null()) {
      payload = std::move(args);
    }
  }
  router.route(Invocation{message["cmd"].get<std::string>(), std::move(payload), label, responder},
               trusted);
}

void PageChannel::deliver(std::string_view target, std::string_view channel,
                          std::string_view payload_json) {
  evaluate_for_listeners(target, channel, [&] { return event_script(channel, payload_json); });
}

void PageChannel::deliver_all(std::string_view target, std::string_view channel,
                              const std::vector<std::string>& payloads_json) {
  // One evaluation for the lot: each event's listeners still run in their own call.
  evaluate_for_listeners(target, channel, [&] {
    std::string script;
    for (const auto& payload : payloads_json) script += event_script(channel, payload);
    return script;
  });
}

template <class BuildScript>
void PageChannel::evaluate_for_listeners(std::string_view target, std::string_view channel,
                                         BuildScript build) {
  std::string script;
  for (const auto& label : listeners_.windows_for(target, channel)) {
    WebKitWebView* view = windows_.view(label);
    if (!view) continue;
    if (script.empty()) script = build();
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }
}

}  // namespace kavrin
