#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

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
};

// A command's operation: returns its reply value or its error (a plain string, or a
// {kind, message} object). Main-thread commands run it on the main thread, task commands on a
// worker; either way the dispatcher sends what it returns.
using CommandHandler = std::function<Result<Json>(CommandCall&)>;

enum class Placement { Main, Task };

// The application's own commands: the fixed names with where each runs, and the handlers that
// the areas register when they are built.
class CommandTable {
 public:
  CommandTable();

  // Registers the handler of one of the fixed names; an unknown name is a programming error
  // and ends the process.
  void add(const std::string& name, CommandHandler handler);

  // The placement of a fixed name, or nothing for any other name.
  std::optional<Placement> placement(std::string_view name) const;

  // Routes one call. Returns false when the name is not one of the application's commands with
  // a registered handler: the call is then left unanswered for the host to answer
  // "Command <name> not found". Otherwise the reply is sent (main) or will be (task).
  bool dispatch(App& app, Invocation&& call) const;

 private:
  std::map<std::string, Placement, std::less<>> placements_;
  std::map<std::string, CommandHandler, std::less<>> handlers_;
};

// The reply the host sends for a name nobody handles.
std::string command_not_found(std::string_view name);

// --- Argument readers ----------------------------------------------------------------------
// Each reads one argument by its camelCase key; the first one that fails ends the command with
// its error (always a plain string).

Result<std::string> read_string(const CommandCall& call, std::string_view key);
// Missing key or null: no value.
Result<std::optional<std::string>> read_optional_string(const CommandCall& call,
                                                        std::string_view key);
Result<bool> read_bool(const CommandCall& call, std::string_view key);
// The raw value under key for a structured argument; missing key fails. A present null is
// returned as null for the caller's reader to judge.
Result<const Json*> read_value(const CommandCall& call, std::string_view key);
// Like read_value, but a missing key gives a null value.
Result<const Json*> read_optional_value(const CommandCall& call, std::string_view key);

// "invalid args `<key>` for command `<command>`: <reason>"
Failure argument_error(const CommandCall& call, std::string_view key, const std::string& reason);

// The JSON reader's message for a value of the wrong type, e.g.
// "invalid type: integer `5`, expected a string".
std::string invalid_type(const Json& value, std::string_view expected);

// --- Ids ------------------------------------------------------------------------------------

inline constexpr const char* kInvalidId = "ungültige Kennung";

// Request and credential ids: 1 to 64 ASCII letters, digits, '-' and '_'.
bool valid_id(std::string_view id);

}  // namespace kavrin
