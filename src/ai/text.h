#pragma once

#include <string>
#include <string_view>

#include "host/text.h"

namespace kavrin::ai {

// Body bytes decoded by the charset named in a Content-Type value (UTF-8 when none is named or
// the name is not known).
std::string decode_body(std::string_view bytes, std::string_view content_type);

// Lower case for substring tests: ASCII letters, plus the few characters whose lower case is
// an ASCII letter (KELVIN SIGN, LATIN CAPITAL LETTER I WITH DOT ABOVE).
std::string lower_for_search(std::string_view text);

}  // namespace kavrin::ai
