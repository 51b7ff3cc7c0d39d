/*
 * Decides who answers a page's call. The trust check comes first; then the name's prefix leads to
 * the plugins, the test handler or the command handler. A handler that returns false leaves the
 * reply open, and the router rejects it as not found.
 */
#include "host/router.h"

#include "host/assets.h"

namespace kavrin {
namespace {

std::string not_found(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

}  // namespace

bool trusted_caller(const AppContext& context, std::string_view window, std::string_view uri) {
  return context.capability_windows.count(std::string(window)) > 0 && is_embedded_origin(uri);
}

std::string not_allowed(std::string_view name) {
  return std::string(name) + " not allowed";
}

Router::Router(App& app, const std::vector<std::unique_ptr<Plugin>>& plugins,
               CommandHandler commands, TestHandler test)
    : app_(app), plugins_(plugins), commands_(std::move(commands)), test_(std::move(test)) {}

void Router::route(Invocation&& call, bool trusted) {
  auto reply = call.reply;
  if (!trusted) {
    reply->reject(not_allowed(call.name));
    return;
  }
  constexpr std::string_view kPlugin = "plugin:";
  std::string_view name = call.name;
  if (name.substr(0, kPlugin.size()) == kPlugin) {
    // Checked before the plugins are searched, so a refused name gets the same answer whether or
    // not such an operation exists.
    if (!app_.context().operation_allowed(name)) {
      reply->reject(not_allowed(name));
      return;
    }
    if (run_operation(app_, plugins_, call)) return;
    reply->reject(not_found(name));
    return;
  }
  constexpr std::string_view kTest = "test:";
  // Without a test handler, a "test:" name falls through to the command handler.
  if (test_ && name.substr(0, kTest.size()) == kTest) {
    if (!test_(app_, call)) reply->reject(not_found(name));
    return;
  }
  // A copy, because name views call.name, which the handler may have moved from by then.
  std::string command = call.name;
  if (!commands_ || !commands_(app_, std::move(call))) reply->reject(not_found(command));
}

bool Router::takes_text(std::string_view name) const {
  return operation_takes_text(plugins_, name);
}

}  // namespace kavrin
