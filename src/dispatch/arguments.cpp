/*
 * Reads typed arguments out of a command call's payload and turns each mismatch into a Failure
 * naming the key and the command. The readers share one path: find_key looks the key up, a bytes
 * payload is reported first, then absence, then a wrong type. Readers of whole values also refuse
 * repeated keys inside them, and hand back pointers instead of copies.
 */
#include "dispatch/arguments.h"

namespace kavrin {
namespace {

// A null return has two meanings: with bytes_error set, the payload was raw bytes; with it
// untouched, the key is absent. Callers must therefore test bytes_error before the pointer. A JSON
// payload that is not an object counts as having no keys.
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

// A record read from the argument refuses a key given twice anywhere inside it, as the
// decoders of structured values do; the first one found is named.
std::optional<Failure> repeated_inside(const CommandCall& call, std::string_view key) {
  // The closing slash limits the match to paths below the key: for `item`, `/item/a/b` matches and
  // reports `b`, while `/item` and `/items/a` do not.
  std::string prefix = "/" + std::string(key) + "/";
  for (const auto& pointer : call.repeated_keys) {
    if (pointer.to_string().starts_with(prefix)) {
      return argument_error(call, key, "duplicate field `" + pointer.back() + "`");
    }
  }
  return std::nullopt;
}

Failure missing_key(const CommandCall& call, std::string_view key) {
  return argument_error(call, key,
                        "command " + call.name + " missing required key " + std::string(key));
}

}  // namespace

Failure argument_error(const CommandCall& call, std::string_view key, const std::string& reason) {
  return fail("invalid args `" + std::string(key) + "` for command `" + call.name + "`: " + reason);
}

// Strings, numbers and booleans are quoted in the message, containers only named: 5 where a string
// is due gives "invalid type: integer `5`, expected a string".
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
  // A null error marks "no failure yet"; find_key replaces it only for a bytes payload.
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
  // An absent key and an explicit null both give an empty optional, whereas "" comes back as a
  // present, empty string.
  if (!value || value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) return argument_error(call, key, invalid_type(*value, "a string"));
  return std::optional<std::string>(value->get<std::string>());
}

Result<bool> read_bool(const CommandCall& call, std::string_view key) {
  Failure bytes{nullptr};
  const Json* value = find_key(call, key, &bytes);
  if (!bytes.error.is_null()) return bytes;
  if (!value) return missing_key(call, key);
  // No conversion takes place: 0, 1 and "true" are refused.
  if (!value->is_boolean()) return argument_error(call, key, invalid_type(*value, "a boolean"));
  return value->get<bool>();
}

// The pointer leads into the call's own payload, so the call must outlive its use. An explicit
// null is a present value here and succeeds.
Result<const Json*> read_value(const CommandCall& call, std::string_view key) {
  Failure bytes{nullptr};
  const Json* value = find_key(call, key, &bytes);
  if (!bytes.error.is_null()) return bytes;
  if (!value) return missing_key(call, key);
  if (auto repeated = repeated_inside(call, key)) return *repeated;
  return value;
}

Result<const Json*> read_optional_value(const CommandCall& call, std::string_view key) {
  // Static, so the pointer returned for an absent key outlives this function. On success the
  // result is never a null pointer, and callers see absence and an explicit null alike as JSON
  // null.
  static const Json kNull = nullptr;
  Failure bytes{nullptr};
  const Json* value = find_key(call, key, &bytes);
  if (!bytes.error.is_null()) return bytes;
  if (auto repeated = repeated_inside(call, key)) return *repeated;
  return value ? value : &kNull;
}

// Accepts 1 to 64 bytes of ASCII letters, digits, `-` and `_`. Dots, slashes, spaces and every
// byte of a non-ASCII character are refused.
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
