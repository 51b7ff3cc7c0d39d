#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/app.h"
#include "host/invocation.h"
#include "host/json.h"
#include "host/result.h"

namespace kavrin {

// One call of an application command as its handler sees it.
struct CommandCall {
  App& app;
  std::string name;
  Payload payload;
  std::string window;
  std::vector<Json::json_pointer> repeated_keys = {};  // see Invocation
};

// A command's operation: returns its reply value or its error (a plain string, or a
// {kind, message} object). Main-thread commands run it on the main thread, task commands on a
// worker; either way the dispatcher sends what it returns.
using CommandHandler = std::function<Result<Json>(CommandCall&)>;

// A task command that waits on something outside the process (the network, the credential
// store) without holding a worker: it starts that work and returns at once; the work answers
// through reply when it ends. The call is valid only while the handler runs.
using DeferredHandler = std::function<void(CommandCall&, ResponderPtr reply)>;

enum class Placement { Main, Task };

// The application's own commands: the fixed names with where each runs, and the handlers that
// the areas register when they are built.
class CommandTable {
 public:
  CommandTable();

  // Registers the handler of one of the fixed names; an unknown name is a programming error
  // and ends the process.
  void add(const std::string& name, CommandHandler handler);
  // The same for a task command that answers later.
  void add_deferred(const std::string& name, DeferredHandler handler);

  // The fixed names, registered or not.
  std::vector<std::string> names() const;

  // The placement of a fixed name, or nothing for any other name.
  std::optional<Placement> placement(std::string_view name) const;

  // Routes one call. Returns false when the name is not one of the application's commands: the
  // call is then left unanswered for the host to answer "Command <name> not found". Otherwise
  // the reply is sent (main) or will be (task); a command whose area has not registered it
  // answers that it is not available.
  bool dispatch(App& app, Invocation&& call) const;

 private:
  std::map<std::string, Placement, std::less<>> placements_;
  std::map<std::string, CommandHandler, std::less<>> handlers_;
  std::map<std::string, DeferredHandler, std::less<>> deferred_;
};

// The reply of a fixed command that no area registered.
std::string command_not_available(std::string_view name);

}  // namespace kavrin
