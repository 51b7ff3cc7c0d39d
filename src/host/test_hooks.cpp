#include "host/test_hooks.h"

namespace kavrin {
namespace {

std::string string_arg(const Invocation& call, const char* key) {
  const Json* args = std::get_if<Json>(&call.payload);
  if (!args || !args->is_object() || !args->contains(key) || !(*args)[key].is_string()) return "";
  return (*args)[key].get<std::string>();
}

}  // namespace

bool handle_test_call(App& app, Invocation& call, const TestHooks& hooks) {
  const std::string& op = call.name;
  if (op == "test:emit_numbered") {
    std::string event = string_arg(call, "event");
    const Json* args = std::get_if<Json>(&call.payload);
    int count = args && args->contains("count") && (*args)["count"].is_number_integer()
                    ? (*args)["count"].get<int>()
                    : 0;
    app.runtime().spawn([&app, event, count, reply = call.reply](const CancelFlag&) {
      for (int n = 0; n < count; ++n) {
        auto status = app.events().emit(event, Json{{"n", n}});
        if (!status) return reply->reject(status.error());
      }
      reply->resolve(nullptr);
    });
    return true;
  }
  if (op == "test:eval") {
    hooks.eval_in(string_arg(call, "window"), string_arg(call, "script"), call.reply);
    return true;
  }
  if (op == "test:refused_navigations") {
    Json list = Json::array();
    for (const auto& uri : hooks.refused_navigations()) list.push_back(uri);
    call.reply->resolve(list);
    return true;
  }
  if (op == "test:window_info") {
    call.reply->resolve(hooks.window_info(string_arg(call, "window")));
    return true;
  }
  if (op == "test:close") {
    call.reply->resolve(nullptr);
    // After the reply, outside the message handler of the window's own view.
    app.main().post(
        [close = hooks.close, window = string_arg(call, "window")]() { close(window); });
    return true;
  }
  return false;
}

}  // namespace kavrin
