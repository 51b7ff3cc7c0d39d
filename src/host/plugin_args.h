#pragma once

#include <optional>
#include <string>

#include "host/invocation.h"

namespace kavrin::plugins {

// The argument object of a plugin call, or null for a byte body.
inline const Json* args_of(const Invocation& call) {
  const Json* args = std::get_if<Json>(&call.payload);
  return args && args->is_object() ? args : nullptr;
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

}  // namespace kavrin::plugins
