#pragma once

#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

namespace kavrin {

// Ordered, so store files and replies keep the key order they were given.
using Json = nlohmann::ordered_json;

// The deepest nesting of arrays and objects the host reads. What the application writes
// stays far below it; deeper text is refused as unreadable, so that no copy, comparison or
// serialisation of a value the host holds (the library recurses for these) can exhaust a
// thread's stack.
inline constexpr std::size_t kJsonDepthLimit = 1000;

// Parses JSON text from a file or the network. Returns a discarded value on a syntax error
// or on nesting deeper than kJsonDepthLimit. A key given twice in one object keeps its last
// value, in the place of the first.
Json parse_json(std::string_view text);

// Parses JSON text from the page, as parse_json does. Lone UTF-16 surrogate escapes are
// replaced by U+FFFD first, so a malformed string never makes a call fail. A key given twice in one
// object keeps its last value, as JSON readers do; repeated, when given, receives the place of each
// such key, so that a record that must not have one can be refused.
Json parse_page_json(std::string_view text, std::vector<Json::json_pointer>* repeated = nullptr);

// Compact JSON text; invalid UTF-8 in strings is replaced, never thrown on.
std::string dump_json(const Json& value, int indent = -1);

// Appends the text dump_json gives for the string value text, without building the value.
void append_json_string(std::string& out, std::string_view text);

}  // namespace kavrin
