#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dispatch/command_table.h"
#include "host/json.h"
#include "host/result.h"

namespace kavrin {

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
