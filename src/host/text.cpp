/*
 * Handles text as UTF-8 bytes: checking, repairing, trimming, splitting and percent decoding. One
 * strict forward decoder sets the rules for the Unicode functions, which step through the bytes by
 * the length it reports, for malformed parts too. Backward trimming finds a sequence's start and
 * then uses the same decoder. Functions that return views point into the caller's buffer, which
 * must outlive them.
 */
#include "host/text.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace kavrin {

void reserve_text(std::string& text, size_t size) {
  text.reserve(size);
  constexpr size_t kHugePage = 2u << 20;
  // From 4 MiB on, a buffer holds at least one whole aligned 2 MiB range wherever it starts; a
  // smaller one may hold none.
  if (text.capacity() < 2 * kHugePage) return;
  // Only the part from the first whole page on, which nothing has touched yet.
  auto start = reinterpret_cast<std::uintptr_t>(text.data()) + text.size();
  auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  // madvise needs a page-aligned start, so the start is rounded up and the end down. With
  // 4096-byte pages, 0x12345 becomes 0x13000.
  std::uintptr_t from = (start + page - 1) & ~(page - 1);
  std::uintptr_t to =
      (reinterpret_cast<std::uintptr_t>(text.data()) + text.capacity()) & ~(page - 1);
  // Advice only: without huge pages the text fills as it would anyway.
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// Decodes one well-formed sequence at i, or returns 0 with `length` set to the maximal
// invalid subpart (at least 1).
char32_t next_char(std::string_view s, size_t i, size_t& length, bool& valid) {
  // i must be below s.size(). A NUL byte also decodes to 0, so callers must judge failure by
  // valid, not by the result.
  auto b = [&](size_t k) { return static_cast<std::uint8_t>(s[k]); };
  std::uint8_t lead = b(i);
  valid = true;
  length = 1;
  if (lead < 0x80) return lead;
  size_t need;
  char32_t c;
  // Bounds for the second byte, narrowed for four leads: E0 and F0 would otherwise admit overlong
  // forms, ED surrogates, and F4 values above U+10FFFF.
  std::uint8_t lo = 0x80, hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    c = lead & 0x0F;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    c = lead & 0x07;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    // Stray continuation bytes, C0 and C1 (overlong by nature) and F5 upwards cannot start a
    // sequence.
    valid = false;
    return 0;
  }
  for (size_t k = 1; k <= need; ++k) {
    // Text cut off mid-sequence: a final E2 82 fails at k = 2, so both bytes count as one invalid
    // part.
    if (i + k >= s.size()) {
      valid = false;
      length = k;
      return 0;
    }
    std::uint8_t cont = b(i + k);
    std::uint8_t min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
    if (cont < min || cont > max) {
      valid = false;
      // The offending byte is left for the next call: in E2 41 the length is 1, and 41 is then
      // read as "A".
      length = k;
      return 0;
    }
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    c = (c << 6) | (cont & 0x3F);
  }
  length = need + 1;
  return c;
}

// Decodes valid UTF-8 (as produced by decode_utf8_lossy) backwards from the end.
char32_t prev_char(std::string_view s, size_t end, size_t& start) {
  // end must be above 0. The loop steps back over continuation bytes (10xxxxxx) to the lead.
  start = end - 1;
  while (start > 0 && (static_cast<std::uint8_t>(s[start]) & 0xC0) == 0x80) --start;
  size_t length;
  bool valid;
  char32_t c = next_char(s, start, length, valid);
  // A sequence that does not end exactly at end is malformed; reporting U+FFFD, which is no space,
  // makes trimming stop there.
  if (!valid || start + length != end) {
    start = end - 1;
    return 0xFFFD;
  }
  return c;
}

}  // namespace

// Expects a code point up to U+10FFFF that is no surrogate. For example, U+00E9 gives C3 A9: 0xE9
// >> 6 is 3, and the low six bits are 0x29.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string decode_utf8_lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  // A starting size, not a limit: one invalid byte grows into a three-byte U+FFFD.
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    size_t length;
    bool valid;
    next_char(bytes, i, length, valid);
    if (valid) {
      out.append(bytes.substr(i, length));
    } else {
      out += kReplacement;
    }
    i += length;
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    // ASCII bytes skip the decoder, which keeps the check quick for mostly plain text.
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t length;
    bool valid;
    next_char(bytes, i, length, valid);
    if (!valid) return false;
    i += length;
  }
  return true;
}

std::string decode_latin1(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  // Latin-1 bytes equal their code points. The unsigned type matters: a negative char would turn
  // into a huge char32_t.
  for (unsigned char c : bytes) append_utf8(out, c);
  return out;
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_unicode_space(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    size_t length;
    bool valid;
    char32_t c = next_char(text, begin, length, valid);
    // Malformed bytes count as content, so trimming stops at them.
    if (!valid || !is_unicode_space(c)) break;
    begin += length;
  }
  size_t end = text.size();
  // Stopping at begin keeps the backward scan out of the part already trimmed.
  while (end > begin) {
    size_t start;
    char32_t c = prev_char(text, end, start);
    if (!is_unicode_space(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool contains_unicode_space(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    size_t length;
    bool valid;
    char32_t c = next_char(text, i, length, valid);
    if (valid && is_unicode_space(c)) return true;
    i += length;
  }
  return false;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::vector<std::string_view> split_unicode_space(std::string_view text) {
  std::vector<std::string_view> pieces;
  size_t i = 0;
  size_t start = std::string_view::npos;
  while (i < text.size()) {
    size_t length;
    bool valid;
    char32_t c = next_char(text, i, length, valid);
    bool space = valid && is_unicode_space(c);
    // start is npos between pieces, so runs of spaces yield no empty ones: " a  b " gives "a" and
    // "b".
    if (!space && start == std::string_view::npos) start = i;
    if (space && start != std::string_view::npos) {
      pieces.push_back(text.substr(start, i - start));
      start = std::string_view::npos;
    }
    i += length;
  }
  if (start != std::string_view::npos) pieces.push_back(text.substr(start));
  return pieces;
}

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must exist: "%4" fails, while "%41" gives 4 * 16 + 1 = 65, "A". One bad escape
    // rejects the whole text. The decoded bytes need not be valid UTF-8, and "+" stays as it is.
    if (i + 2 >= text.size() || hex_value(text[i + 1]) < 0 || hex_value(text[i + 2]) < 0) {
      return std::nullopt;
    }
    out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
    i += 2;
  }
  return out;
}

std::string trim_ascii_space(std::string_view text) {
  size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return "";
  // Cannot be npos here, since a non-space character was found above.
  size_t end = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(start, end - start + 1));
}

}  // namespace kavrin
