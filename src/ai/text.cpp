/*
 * Decodes received bytes by their declared charset and folds text to lower case for searching;
 * neither function keeps state.
 */
#include "ai/text.h"

#include <algorithm>
#include <cctype>

#include "host/text.h"

namespace kavrin::ai {

std::string decode_body(std::string_view bytes, std::string_view content_type) {
  std::string type(content_type);
  std::transform(type.begin(), type.end(), type.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  auto pos = type.find("charset=");
  if (pos != std::string::npos) {
    // The 8 skips `charset=` itself, and quotes go after the cut: `text/html; charset="Latin1";
    // x=1` gives `latin1`.
    std::string charset = type.substr(pos + 8);
    charset = charset.substr(0, charset.find_first_of("; \t"));
    charset.erase(std::remove(charset.begin(), charset.end(), '"'), charset.end());
    if (charset == "iso-8859-1" || charset == "latin1" || charset == "us-ascii" ||
        charset == "windows-1252") {
      return decode_latin1(bytes);
    }
  }
  return decode_utf8_lossy(bytes);
}

std::string lower_for_search(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // substr clamps at the end of the text, so a sequence cut short fails to match and its bytes are
  // copied. The output can be shorter or longer than the input, so offsets in it do not fit the
  // original.
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if (text.substr(i, 3) == "\xE2\x84\xAA") {  // KELVIN SIGN
      out += 'k';
      i += 2;
    } else if (text.substr(i, 2) == "\xC4\xB0") {  // I WITH DOT ABOVE -> i + combining dot
      out += "i\xCC\x87";
      i += 1;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace kavrin::ai
