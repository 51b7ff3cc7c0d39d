#include "host/gtk/page_channel.h"

#include <memory>

#include "host/responder.h"

namespace kavrin {

PageChannel::PageChannel(const AppContext& context, MainQueue& main, ListenerRegistry& listeners,
                         WebWindows& windows)
    : context_(context), main_(main), listeners_(listeners), windows_(windows) {}

namespace {

// The repeated keys inside the message's arguments, from the arguments' own root.
std::vector<Json::json_pointer> repeated_in_args(const std::vector<Json::json_pointer>& all) {
  std::vector<Json::json_pointer> inside;
  for (const auto& pointer : all) {
    std::string text = pointer.to_string();
    if (text.starts_with("/args/")) inside.emplace_back(text.substr(5));
  }
  return inside;
}

}  // namespace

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
  std::vector<Json::json_pointer> repeated;
  Json message = text ? parse_page_json(text, &repeated) : Json();
  g_free(text);
  if (!message.is_object() || !message["cmd"].is_string()) {
    responder->reject("invalid message: expected {cmd, args} as JSON nested at most " +
                      std::to_string(kJsonDepthLimit) + " levels deep");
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
  const char* uri = webkit_web_view_get_uri(view);
  bool trusted = trusted_caller(context_, label, uri ? uri : "");
  router.route(Invocation{message["cmd"].get<std::string>(), std::move(payload), label, responder,
                          repeated_in_args(repeated)},
               trusted);
}

void PageChannel::run_in_page(WebKitWebView* view, const std::string& body,
                              std::function<void(Result<Json>)> done) {
  auto* held = new std::function<void(Result<Json>)>(std::move(done));
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(Result<Json>)>> done(
            static_cast<std::function<void(Result<Json>)>*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) {
          (*done)(fail(error ? error->message : "evaluation failed"));
          if (error) g_error_free(error);
          return;
        }
        char* text = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
        Json answer = text ? parse_page_json(text) : Json();
        g_free(text);
        g_object_unref(value);
        (*done)(std::move(answer));
      },
      held);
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
