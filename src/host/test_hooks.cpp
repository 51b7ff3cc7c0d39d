/*
 * Answers the "test:" calls of a page and supplies the script that reports the first painted
 * content. Work on windows goes through the hooks, while events, background tasks and the main
 * queue come from the app. Arguments are read leniently, so a missing one becomes a default
 * instead of an error. The script closes the circle: it posts a call that the dispatcher here
 * prints.
 */
#include "host/test_hooks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kavrin {
namespace {

// Gives "" when the payload is not JSON, is not an object, or holds no string under key, so
// callers cannot tell a missing argument from an empty one.
std::string string_arg(const Invocation& call, const char* key) {
  const Json* args = std::get_if<Json>(&call.payload);
  if (!args || !args->is_object() || !args->contains(key) || !(*args)[key].is_string()) return "";
  return (*args)[key].get<std::string>();
}

long long integer_arg(const Invocation& call, const char* key, long long fallback) {
  const Json* args = std::get_if<Json>(&call.payload);
  if (!args || !args->is_object() || !args->contains(key) || !(*args)[key].is_number_integer())
    return fallback;
  return (*args)[key].get<long long>();
}

}  // namespace

bool render_report_requested() {
  const char* value = std::getenv("KAVRIN_TEST_REPORT_RENDER");
  return value && std::strcmp(value, "1") == 0;
}

// Frame callbacks run before the frame is painted, so the zero timeout inside one moves the report
// behind the paint. While the document is loading, #root may not exist yet, hence the wait for
// DOMContentLoaded.
const char* render_report_script() {
  return R"js((() => {
  const report = () =>
    window.webkit.messageHandlers.kavrin.postMessage({
      cmd: "test:rendered",
      args: { elements: document.getElementById("root").querySelectorAll("*").length },
    });
  const painted = () => requestAnimationFrame(() => setTimeout(report, 0));
  // The view itself, not its loading placeholder.
  const shown = (root) => root.querySelector("[data-view]:not(.loading)");
  const watch = () => {
    const root = document.getElementById("root");
    if (!root) return;
    if (shown(root)) return painted();
    new MutationObserver((_, observer) => {
      if (!shown(root)) return;
      observer.disconnect();
      painted();
    }).observe(root, { childList: true, subtree: true });
  };
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", watch);
  else watch();
})();)js";
}

// True means the operation is known, not that it is finished: the answer may follow later from
// another thread.
bool handle_test_call(App& app, Invocation& call, const TestHooks& hooks) {
  const std::string& op = call.name;
  if (op == "test:emit_numbered") {
    std::string event = string_arg(call, "event");
    const Json* args = std::get_if<Json>(&call.payload);
    // A missing or non-integer count becomes 0: nothing is emitted and the call still resolves
    // with null.
    int count = args && args->contains("count") && (*args)["count"].is_number_integer()
                    ? (*args)["count"].get<int>()
                    : 0;
    app.runtime().spawn([&app, event, count, reply = call.reply](const CancelFlag&) {
      for (int n = 0; n < count; ++n) {
        auto status = app.events().emit(event, Json{{"n", n}});
        // The first failed emit ends the run, and the return skips the resolve below.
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
  if (op == "test:rendered") {
    // -1 marks a missing count, so it can be told from a page with 0 elements.
    long long elements = integer_arg(call, "elements", -1);
    std::printf("kavrin-test: rendered %s %lld\n", call.window.c_str(), elements);
    // Stdout into a pipe is buffered in blocks; without the flush a waiting reader would see the
    // line late.
    std::fflush(stdout);
    call.reply->resolve(nullptr);
    return true;
  }
  if (op == "test:close") {
    // The task below holds its own copies of the hook and the window name, since hooks and call
    // may be gone when it runs.
    call.reply->resolve(nullptr);
    // After the reply, outside the message handler of the window's own view.
    app.main().post(
        [close = hooks.close, window = string_arg(call, "window")]() { close(window); });
    return true;
  }
  return false;
}

}  // namespace kavrin
