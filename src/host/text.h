#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin {

// Reserves room for a text of size bytes. A large one is asked for on huge pages where the
// system offers them, so that filling it does not take a page fault every 4 KiB.
void reserve_text(std::string& text, size_t size);

// The value of one hexadecimal digit, or -1 for any other character.
int hex_value(char c);

// Decodes %XX escapes; a malformed escape gives nothing rather than a guess.
std::optional<std::string> percent_decode(std::string_view text);

// text without the blanks, tabs, CRs and LFs at either end.
std::string trim_ascii_space(std::string_view text);

// Appends the UTF-8 form of the code point c.
void append_utf8(std::string& out, char32_t c);

// UTF-8 text as received from a server: invalid sequences become U+FFFD, one per maximal
// invalid subpart, so what follows a bad byte is read normally.
std::string decode_utf8_lossy(std::string_view bytes);

// True when the bytes are well-formed UTF-8 (decode_utf8_lossy would leave them as they are).
bool is_valid_utf8(std::string_view bytes);

// Latin-1 bytes as UTF-8 text.
std::string decode_latin1(std::string_view bytes);

// True for the characters with the Unicode White_Space property.
bool is_unicode_space(char32_t c);

// Unicode white space removed at both ends. The input must be valid UTF-8.
std::string_view trim_unicode_space(std::string_view text);

// True when the text contains a Unicode white space character.
bool contains_unicode_space(std::string_view text);

// The pieces of the text between runs of Unicode white space (none at either end).
std::vector<std::string_view> split_unicode_space(std::string_view text);

}  // namespace kavrin
