#pragma once

#include <nlohmann/json.hpp>

namespace kavrin {

// Ordered, so store files and replies keep the key order they were given.
using Json = nlohmann::ordered_json;

// Parses JSON text from the page. Lone UTF-16 surrogate escapes are replaced by U+FFFD
// first, so a malformed string never makes a call fail. Returns a discarded value on
// a syntax error.
Json parse_page_json(std::string_view text);

// Compact JSON text; invalid UTF-8 in strings is replaced, never thrown on.
std::string dump_json(const Json& value, int indent = -1);

}  // namespace kavrin
