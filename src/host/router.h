#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/app.h"
#include "host/invocation.h"
#include "host/plugin.h"

namespace kavrin {

// True for the web view of a window that holds the capability ("main", "quick") while its
// main frame shows the embedded origin. Only such callers are answered.
bool trusted_caller(const AppContext& context, std::string_view window, std::string_view uri);

// The refusal of a call the capability does not allow.
std::string not_allowed(std::string_view name);

// Routes every call of a page: "plugin:<name>|<op>" to its plugin after the capability check,
// every other name to the command handler. Main thread only.
class Router {
 public:
  // Returns false when the name is not one of the application's commands.
  using CommandHandler = std::function<bool(App&, Invocation&&)>;
  // Test builds only: calls named "test:<op>"; returns false for an unknown operation.
  using TestHandler = std::function<bool(App&, Invocation&)>;

  Router(App& app, const std::vector<std::unique_ptr<Plugin>>& plugins, CommandHandler commands,
         TestHandler test = {});

  // trusted: see trusted_caller. Every call is answered exactly once, now or later.
  void route(Invocation&& call, bool trusted);

  // True for a plugin operation that takes its arguments as JSON text (see JsonText).
  bool takes_text(std::string_view name) const;

 private:
  App& app_;
  const std::vector<std::unique_ptr<Plugin>>& plugins_;
  CommandHandler commands_;
  TestHandler test_;
};

}  // namespace kavrin
