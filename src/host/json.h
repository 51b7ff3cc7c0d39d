#pragma once

#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

namespace kavrin {

// Ordered, so store files and replies keep the key order they were given.
using Json = nlohmann::ordered_json;

// Parses JSON text from the page. Lone UTF-16 surrogate escapes are replaced by U+FFFD
// first, so a malformed string never makes a call fail. Returns a discarded value on
// a syntax error. A key given twice in one object keeps its last value, as JSON readers do;
// repeated, when given, receives the place of each such key, so that a record that must not
// have one can be refused.
Json parse_page_json(std::string_view text, std::vector<Json::json_pointer>* repeated = nullptr);

// Compact JSON text; invalid UTF-8 in strings is replaced, never thrown on.
std::string dump_json(const Json& value, int indent = -1);

}  // namespace kavrin
