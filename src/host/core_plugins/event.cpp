#include "host/app.h"
#include "host/core_plugins/core_plugins.h"
#include "host/plugin_args.h"

namespace kavrin::plugins {
namespace {

class EventPlugin : public Plugin {
 public:
  explicit EventPlugin(ListenerRegistry& listeners) : listeners_(listeners) {}
  std::string_view name() const override { return "event"; }

  bool handle(App& app, const std::string& operation, Invocation& call) override {
    if (operation == "listen" || operation == "unlisten") {
      auto event = string_arg(call, "event");
      const Json* args = args_of(call);
      if (!event) return reject(call, plugin_arg_error(call, "event", "expected a string"));
      if (!valid_channel_name(*event)) return reject(call, kBadName);
      if (!args->contains("handler") || !(*args)["handler"].is_number_integer()) {
        return reject(call, plugin_arg_error(call, "handler", "expected an integer"));
      }
      auto handler = (*args)["handler"].get<std::int64_t>();
      if (operation == "listen") {
        listeners_.listen(call.window, *event, handler);
        call.reply->resolve(handler);
      } else {
        listeners_.unlisten(call.window, *event, handler);
        call.reply->resolve(nullptr);
      }
      return true;
    }
    if (operation == "emit" || operation == "emit_to") {
      auto event = string_arg(call, "event");
      if (!event) return reject(call, plugin_arg_error(call, "event", "expected a string"));
      const Json* args = args_of(call);
      Json payload = args->contains("payload") ? (*args)["payload"] : Json();
      Status sent = ok_status();
      if (operation == "emit") {
        sent = app.events().emit(*event, payload);
      } else {
        std::string target;
        const Json& value = args->contains("target") ? (*args)["target"] : Json();
        if (value.is_string()) {
          target = value.get<std::string>();
        } else if (value.is_object() && value.contains("label") && value["label"].is_string()) {
          target = value["label"].get<std::string>();
        } else {
          return reject(call, plugin_arg_error(call, "target", "expected a window label"));
        }
        sent = app.events().emit_to(target, *event, payload);
      }
      if (!sent) return reject(call, sent.error());
      call.reply->resolve(nullptr);
      return true;
    }
    return false;
  }

 private:
  static constexpr const char* kBadName =
      "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

  static bool reject(Invocation& call, Json error) {
    call.reply->reject(std::move(error));
    return true;
  }

  ListenerRegistry& listeners_;
};

}  // namespace

std::unique_ptr<Plugin> make_event_plugin(ListenerRegistry& listeners) {
  return std::make_unique<EventPlugin>(listeners);
}

}  // namespace kavrin::plugins
