#pragma once

#include <string>
#include <string_view>

namespace kavrin::ai {

// UTF-8 text as received from a server: invalid sequences become U+FFFD, one per maximal
// invalid subpart, so what follows a bad byte is read normally.
std::string decode_utf8_lossy(std::string_view bytes);

// Latin-1 bytes as UTF-8 text.
std::string decode_latin1(std::string_view bytes);

// Body bytes decoded by the charset named in a Content-Type value (UTF-8 when none is named or
// the name is not known).
std::string decode_body(std::string_view bytes, std::string_view content_type);

// True for the characters with the Unicode White_Space property.
bool is_unicode_space(char32_t c);

// Unicode white space removed at both ends. The input must be valid UTF-8.
std::string_view trim_unicode_space(std::string_view text);

// True when the text contains a Unicode white space character.
bool contains_unicode_space(std::string_view text);

// Lower case for substring tests: ASCII letters, plus the few characters whose lower case is
// an ASCII letter (KELVIN SIGN, LATIN CAPITAL LETTER I WITH DOT ABOVE).
std::string lower_for_search(std::string_view text);

}  // namespace kavrin::ai
