#include "lib/commands.h"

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

const Json* find_key(const CommandCall& call, std::string_view key, Failure* bytes_error) {
  if (std::holds_alternative<Bytes>(call.payload)) {
    *bytes_error = argument_error(call, key,
                                  "command " + call.name + " expected a value for key " +
                                      std::string(key) + " but the IPC call used a bytes payload");
    return nullptr;
  }
  const Json& args = std::get<Json>(call.payload);
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

Failure missing_key(const CommandCall& call, std::string_view key) {
  return argument_error(call, key,
                        "command " + call.name + " missing required key " + std::string(key));
}

}  // namespace

CommandTable::CommandTable() {
  for (const auto& command : kCommands) placements_.emplace(command.name, command.placement);
}

void CommandTable::add(const std::string& name, CommandHandler handler) {
  if (!placements_.count(name)) fatal("unknown command registered: " + name);
  handlers_[name] = std::move(handler);
}

std::optional<Placement> CommandTable::placement(std::string_view name) const {
  auto it = placements_.find(name);
  if (it == placements_.end()) return std::nullopt;
  return it->second;
}

bool CommandTable::dispatch(App& app, Invocation&& call) const {
  auto placement = this->placement(call.name);
  auto handler = handlers_.find(call.name);
  if (!placement || handler == handlers_.end()) return false;
  auto reply = call.reply;
  auto command = std::make_shared<CommandCall>(
      CommandCall{app, std::move(call.name), std::move(call.payload), std::move(call.window)});
  if (*placement == Placement::Main) {
    reply->answer(handler->second(*command));
  } else {
    CommandHandler run = handler->second;
    app.runtime().spawn([run, command, reply](const CancelFlag&) { reply->answer(run(*command)); });
  }
  return true;
}

std::string command_not_found(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

Failure argument_error(const CommandCall& call, std::string_view key, const std::string& reason) {
  return fail("invalid args `" + std::string(key) + "` for command `" + call.name + "`: " + reason);
}

std::string invalid_type(const Json& value, std::string_view expected) {
  std::string found;
  switch (value.type()) {
    case Json::value_t::null:
      found = "null";
      break;
    case Json::value_t::boolean:
      found = std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
      break;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      found = "integer `" + value.dump() + "`";
      break;
    case Json::value_t::number_float:
      found = "floating point `" + value.dump() + "`";
      break;
    case Json::value_t::string:
      found = "string " + dump_json(value);
      break;
    case Json::value_t::array:
      found = "sequence";
      break;
    case Json::value_t::object:
      found = "map";
      break;
    default:
      found = "value";
  }
  return "invalid type: " + found + ", expected " + std::string(expected);
}

Result<std::string> read_string(const CommandCall& call, std::string_view key) {
  Failure bytes{nullptr};
  const Json* value = find_key(call, key, &bytes);
  if (!bytes.error.is_null()) return bytes;
  if (!value) return missing_key(call, key);
  if (!value->is_string()) return argument_error(call, key, invalid_type(*value, "a string"));
  return value->get<std::string>();
}

Result<std::optional<std::string>> read_optional_string(const CommandCall& call,
                                                        std::string_view key) {
  Failure bytes{nullptr};
  const Json* value = find_key(call, key, &bytes);
  if (!bytes.error.is_null()) return bytes;
  if (!value || value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) return argument_error(call, key, invalid_type(*value, "a string"));
  return std::optional<std::string>(value->get<std::string>());
}

Result<bool> read_bool(const CommandCall& call, std::string_view key) {
  Failure bytes{nullptr};
  const Json* value = find_key(call, key, &bytes);
  if (!bytes.error.is_null()) return bytes;
  if (!value) return missing_key(call, key);
  if (!value->is_boolean()) return argument_error(call, key, invalid_type(*value, "a boolean"));
  return value->get<bool>();
}

Result<const Json*> read_value(const CommandCall& call, std::string_view key) {
  Failure bytes{nullptr};
  const Json* value = find_key(call, key, &bytes);
  if (!bytes.error.is_null()) return bytes;
  if (!value) return missing_key(call, key);
  return value;
}

Result<const Json*> read_optional_value(const CommandCall& call, std::string_view key) {
  static const Json kNull = nullptr;
  Failure bytes{nullptr};
  const Json* value = find_key(call, key, &bytes);
  if (!bytes.error.is_null()) return bytes;
  return value ? value : &kNull;
}

bool valid_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace kavrin
