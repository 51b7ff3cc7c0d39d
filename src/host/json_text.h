#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/json.h"
#include "host/result.h"

namespace kavrin {

// JSON text checked and written out the way dump_json writes the value it parses to (compact
// for indent < 0; otherwise indented, starting at base_depth levels), without building the
// value: big texts pass in one loop that never recurses. Lone UTF-16 surrogate escapes become
// U+FFFD, as in parse_page_json. Fails on a syntax error, invalid UTF-8 or nesting deeper than
// kJsonDepthLimit.
Result<std::string> rewrite_json(std::string_view text, int indent = -1, int base_depth = 0);

// The members of a JSON object text: each key with its value rewritten compact, in order. A
// key given twice keeps its first place and its last value.
using JsonMembers = std::vector<std::pair<std::string, std::string>>;
Result<JsonMembers> json_object_members(std::string_view text);

}  // namespace kavrin
