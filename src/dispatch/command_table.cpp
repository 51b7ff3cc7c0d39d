/*
 * Holds the fixed list of application commands and routes each call to the handler registered for
 * it. The constructor fills the placement map from the list, registration accepts a handler just
 * for a name in that map, and dispatch looks the call up in the same maps. A call runs at once on
 * the calling thread or as a task spawned on the runtime, and its answer goes out through the
 * responder taken from the call. Dispatch reads the maps without a lock, so registration must not
 * run at the same time.
 */
#include "dispatch/command_table.h"

#include "host/fatal.h"

namespace kavrin {
namespace {

struct FixedCommand {
  const char* name;
  Placement placement;
};

// Where each command runs: at once on the main thread, or as a task on the runtime.
constexpr FixedCommand kCommands[] = {
    {"ai_models", Placement::Task},
    {"ai_chat_start", Placement::Main},
    {"ai_chat_cancel", Placement::Main},
    {"speech_status", Placement::Main},
    {"speech_devices", Placement::Main},
    {"speech_model_download", Placement::Main},
    {"speech_model_cancel", Placement::Main},
    {"speech_model_remove", Placement::Main},
    {"speech_record_start", Placement::Task},
    {"speech_record_stop", Placement::Task},
    {"speech_record_cancel", Placement::Main},
    {"keychain_available", Placement::Task},
    {"keychain_get", Placement::Task},
    {"keychain_set", Placement::Task},
    {"keychain_delete", Placement::Task},
    {"quick_configure", Placement::Main},
    {"quick_hide", Placement::Main},
    {"quick_open_main", Placement::Main},
    {"quick_paste_supported", Placement::Main},
    {"team_dir_list", Placement::Main},
    {"team_file_read", Placement::Main},
    {"team_file_create", Placement::Main},
    {"google_auth_start", Placement::Main},
    {"google_auth_wait", Placement::Task},
};

}  // namespace

CommandTable::CommandTable() {
  for (const auto& command : kCommands) placements_.emplace(command.name, command.placement);
}

void CommandTable::add(const std::string& name, CommandHandler handler) {
  // Checked before the store, so handlers_ never holds a name without a placement. Adding a name
  // again replaces its earlier handler.
  if (!placements_.count(name)) fatal("unknown command registered: " + name);
  handlers_[name] = std::move(handler);
}

void CommandTable::add_deferred(const std::string& name, DeferredHandler handler) {
  // An unknown name gives an empty optional, which also differs from Task, so this one test
  // refuses both unknown and main-thread names.
  if (placement(name) != Placement::Task) fatal("not a task command: " + name);
  deferred_[name] = std::move(handler);
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> result;
  for (const auto& [name, placement] : placements_) result.push_back(name);
  return result;
}

std::optional<Placement> CommandTable::placement(std::string_view name) const {
  auto it = placements_.find(name);
  if (it == placements_.end()) return std::nullopt;
  return it->second;
}

bool CommandTable::dispatch(App& app, Invocation&& call) const {
  auto placement = this->placement(call.name);
  if (!placement) return false;
  auto reply = call.reply;
  // Both lookups have to come before call.name is moved into the CommandCall below.
  auto handler = handlers_.find(call.name);
  auto deferred = deferred_.find(call.name);
  if (handler == handlers_.end() && deferred == deferred_.end()) {
    reply->reject(command_not_available(call.name));
    return true;
  }
  // A spawned task can outlast this function, so the call lives on the heap and the task's lambda
  // shares it.
  auto command = std::make_shared<CommandCall>(
      CommandCall{app, std::move(call.name), std::move(call.payload), std::move(call.window),
                  std::move(call.repeated_keys)});
  // A deferred handler wins when a name has both kinds.
  if (deferred != deferred_.end()) {
    DeferredHandler start = deferred->second;
    app.runtime().spawn([start, command, reply](const CancelFlag&) { start(*command, reply); });
  } else if (*placement == Placement::Main) {
    // With no deferred handler, the check above guarantees that this iterator points at a handler.
    reply->answer(handler->second(*command));
  } else {
    CommandHandler run = handler->second;
    app.runtime().spawn([run, command, reply](const CancelFlag&) { reply->answer(run(*command)); });
  }
  return true;
}

std::string command_not_available(std::string_view name) {
  return "Command " + std::string(name) + " is not available in this build";
}

}  // namespace kavrin
