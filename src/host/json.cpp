#include "host/json.h"

#include <string>

#include "host/text.h"

namespace kavrin {
namespace {

// Reads the four hex digits of a \uXXXX escape at text[pos] (pos points at the backslash).
int escape_at(std::string_view text, size_t pos) {
  if (pos + 6 > text.size() || text[pos] != '\\' || text[pos + 1] != 'u') return -1;
  int value = 0;
  for (size_t i = pos + 2; i < pos + 6; ++i) {
    int digit = hex_value(text[i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

std::string replace_lone_surrogates(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] != 'u') {
      out += text[i];
      out += text[i + 1];
      ++i;
      continue;
    }
    int unit = escape_at(text, i);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      int next = escape_at(text, i + 6);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        out.append(text.substr(i, 12));
        i += 11;
      } else {
        out += "\\ufffd";
        i += 5;
      }
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      out += "\\ufffd";
      i += 5;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

Json parse_page_json(std::string_view text) {
  return Json::parse(replace_lone_surrogates(text), nullptr, /*allow_exceptions=*/false);
}

std::string dump_json(const Json& value, int indent) {
  return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace kavrin
