#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kavrin {

// The value of one hexadecimal digit, or -1 for any other character.
int hex_value(char c);

// Decodes %XX escapes; a malformed escape gives nothing rather than a guess.
std::optional<std::string> percent_decode(std::string_view text);

// text without the blanks, tabs, CRs and LFs at either end.
std::string trim_ascii_space(std::string_view text);

}  // namespace kavrin
