/*
 * Lets pages subscribe to events and send them. The operations fall into two pairs that share a
 * template each: listen and unlisten go through subscription to the ListenerRegistry, emit and
 * emit_to go through emission to the application's EventBus. The templates read and check the
 * arguments and reject bad ones, so the lambdas passed to them see only parsed values. Those
 * lambdas capture by reference, which holds because the templates run them before returning.
 */
#include "host/app.h"
#include "host/core_plugins/core_plugins.h"
#include "host/plugin_args.h"

namespace kavrin::plugins {
namespace {

// The same text as the failure of EventBus, so a page gets one message for a bad name whether it
// listens or emits.
constexpr const char* kBadName =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

class EventPlugin : public Plugin {
 public:
  explicit EventPlugin(ListenerRegistry& listeners) : listeners_(listeners) {
    operations_
        .add("listen",
             [this](App&, Invocation& call) {
               subscription(call, [&](const std::string& event, std::int64_t handler) {
                 // Registered before the reply, so once the page has its answer the listener is
                 // already in place.
                 listeners_.listen(call.window, event, handler);
                 // The page chose this id itself; it gets it back and passes it to unlisten.
                 call.reply->resolve(handler);
               });
             })
        .add("unlisten",
             [this](App&, Invocation& call) {
               subscription(call, [&](const std::string& event, std::int64_t handler) {
                 listeners_.unlisten(call.window, event, handler);
                 call.reply->resolve(nullptr);
               });
             })
        .add("emit",
             [](App& app, Invocation& call) {
               emission(call, [&](const std::string& event, const Json& payload) {
                 return app.events().emit(event, payload);
               });
             })
        .add("emit_to", [](App& app, Invocation& call) {
          emission(call, [&](const std::string& event, const Json& payload) -> Status {
            const Json& args = object_args(call);
            // A missing target becomes null, which fails both tests below and ends in the
            // rejection. The conditional yields a temporary, kept alive by the const reference.
            const Json& value = args.contains("target") ? args["target"] : Json();
            if (value.is_string())
              return app.events().emit_to(value.get<std::string>(), event, payload);
            // A target is either a plain label, "main", or an object that carries one, {"label":
            // "main"}.
            if (value.is_object() && value.contains("label") && value["label"].is_string())
              return app.events().emit_to(value["label"].get<std::string>(), event, payload);
            return fail(plugin_arg_error(call, "target", "expected a window label"));
          });
        });
  }
  std::string_view name() const override { return "event"; }
  const OperationTable& operations() const override { return operations_; }

 private:
  // Reads the event name and handler id of listen and unlisten, then runs apply.
  template <class Apply>
  static void subscription(Invocation& call, Apply apply) {
    auto event = string_arg(call, "event");
    if (!event) return call.reply->reject(plugin_arg_error(call, "event", "expected a string"));
    if (!valid_channel_name(*event)) return call.reply->reject(kBadName);
    const Json& args = object_args(call);
    // A handler of 7 passes; "7" and 7.5 are rejected.
    if (!args.contains("handler") || !args["handler"].is_number_integer()) {
      return call.reply->reject(plugin_arg_error(call, "handler", "expected an integer"));
    }
    apply(*event, args["handler"].get<std::int64_t>());
  }

  // Reads the event name and payload of emit and emit_to, sends them and answers.
  template <class Send>
  static void emission(Invocation& call, Send send) {
    // Only the type is checked here. The characters of the name are checked by EventBus, whose
    // failure comes back through sent.
    auto event = string_arg(call, "event");
    if (!event) return call.reply->reject(plugin_arg_error(call, "event", "expected a string"));
    const Json& args = object_args(call);
    // An event without a payload is sent with null.
    Status sent = send(*event, args.contains("payload") ? args["payload"] : Json());
    if (!sent) return call.reply->reject(sent.error());
    // Success means the event was queued for the main thread, not that a page has received it.
    call.reply->resolve(nullptr);
  }

  ListenerRegistry& listeners_;
  OperationTable operations_;
};

}  // namespace

std::unique_ptr<Plugin> make_event_plugin(ListenerRegistry& listeners) {
  return std::make_unique<EventPlugin>(listeners);
}

}  // namespace kavrin::plugins
