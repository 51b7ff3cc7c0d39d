#pragma once

#include <optional>
#include <string>

#include "host/invocation.h"
#include "host/plugin.h"

namespace kavrin::plugins {

// The argument object of a plugin call, or null for a byte body.
inline const Json* args_of(const Invocation& call) {
  const Json* args = std::get_if<Json>(&call.payload);
  return args && args->is_object() ? args : nullptr;
}

// The argument object of a plugin call; an empty object for a byte body or any other value.
inline const Json& object_args(const Invocation& call) {
  static const Json empty = Json::object();
  const Json* args = args_of(call);
  return args ? *args : empty;
}

inline std::optional<std::string> string_arg(const Invocation& call, const char* key) {
  const Json* args = args_of(call);
  if (!args) return std::nullopt;
  auto it = args->find(key);
  if (it == args->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// "invalid args `<key>` for command `<operation>`: <reason>"
inline std::string plugin_arg_error(const Invocation& call, const char* key,
                                    const std::string& reason) {
  return "invalid args `" + std::string(key) + "` for command `" + call.name + "`: " + reason;
}

// A handler that answers at once with what operation(app, the argument object) returns.
template <class Operation>
OperationHandler answered(Operation operation) {
  return [operation](App& app, Invocation& call) {
    call.reply->answer(operation(app, object_args(call)));
  };
}

}  // namespace kavrin::plugins
