/*
 * Checks JSON text and writes it out again in normal form without building the value. Rewriter
 * holds a read position in the input and an output buffer; run drives it as a state machine, and
 * the scalar readers each consume one token and append its normal form. rewrite_json returns that
 * buffer, while json_object_members has the same pass note where the root's members lie in it and
 * then cuts them out. An error ends the pass, and the partial output is dropped.
 */
#include "host/json_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "host/json.h"
#include "host/text.h"

namespace kavrin {
namespace {

// Offsets of one member of the root object in the rewritten output, not in the input. They stay
// right when the output string reallocates as it grows, which pointers would not. The key's range
// includes its quotes.
struct Span {
  size_t key_begin, key_end, value_begin, value_end;
};

// One pass over the text: checks it and writes the form dump_json gives. Containers are kept
// on an explicit stack, so nesting costs memory, never the call stack.
class Rewriter {
 public:
  Rewriter(std::string_view in, int indent, int base_depth, std::vector<Span>* members)
      : in_(in), indent_(indent), base_depth_(base_depth), members_(members) {
    reserve_text(out_, in.size() + in.size() / 8);
  }

  // Works once per object, as the position, stack and output are not reset. kAfter stands for
  // whatever may follow a finished value: a comma, a closing bracket or, with no container open,
  // the end of the input.
  Status run() {
    if (in_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;  // as the parser skips it
    enum class State { kValue, kKey, kAfter } state = State::kValue;
    for (;;) {
      if (state == State::kValue) {
        skip_space();
        if (pos_ >= in_.size()) return error("unexpected end of input");
        char c = in_[pos_];
        if (c == '{' || c == '[') {
          ++pos_;
          out_ += c;
          skip_space();
          char close = c == '{' ? '}' : ']';
          // An empty container is finished here, with no stack entry and no line break, because
          // dump_json also writes {} and [] unbroken when indenting.
          if (pos_ < in_.size() && in_[pos_] == close) {
            ++pos_;
            out_ += close;
            state = State::kAfter;
            continue;
          }
          if (stack_.size() >= kJsonDepthLimit) return error("nested too deeply");
          stack_.push_back(c);
          if (c == '{') {
            state = State::kKey;
          } else {
            newline();
          }
          continue;
        }
        Status scalar = c == '"'                             ? string()
                        : c == '-' || (c >= '0' && c <= '9') ? number()
                                                             : literal();
        if (!scalar.ok()) return scalar;
        state = State::kAfter;
      } else if (state == State::kKey) {
        newline();
        skip_space();
        if (pos_ >= in_.size() || in_[pos_] != '"') return error("expected a key");
        size_t key_begin = out_.size();
        if (auto key = string(); !key.ok()) return key;
        size_t key_end = out_.size();
        skip_space();
        if (pos_ >= in_.size() || in_[pos_] != ':') return error("expected ':'");
        ++pos_;
        out_ += indent_ >= 0 ? ": " : ":";
        // With one container open, a key can only belong to the root object. value_end stays 0
        // until the value has been written.
        if (members_ && stack_.size() == 1) {
          members_->push_back({key_begin, key_end, out_.size(), 0});
        }
        state = State::kValue;
      } else {
        if (stack_.empty()) {
          skip_space();
          if (pos_ != in_.size()) return error("text after the value");
          return ok_status();
        }
        // A nested container that closes also leads back here, so the end is taken after its last
        // bracket and before the comma or the root's brace is written. {"a":[1]} gives the key 1
        // to 4 and the value 5 to 8.
        if (members_ && stack_.size() == 1 && stack_.back() == '{') {
          members_->back().value_end = out_.size();
        }
        skip_space();
        if (pos_ >= in_.size()) return error("unexpected end of input");
        char c = in_[pos_++];
        if (c == ',') {
          out_ += ',';
          if (stack_.back() == '{') {
            state = State::kKey;
          } else {
            newline();
            state = State::kValue;
          }
        } else if (c == (stack_.back() == '{' ? '}' : ']')) {
          stack_.pop_back();
          newline();
          out_ += c;
        } else {
          return error("expected ',' or the end of the container");
        }
      }
    }
  }

  std::string& out() { return out_; }

 private:
  Failure error(const char* what) const {
    return fail("invalid JSON at byte " + std::to_string(pos_) + ": " + what);
  }

  void skip_space() {
    while (pos_ < in_.size()) {
      char c = in_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      ++pos_;
    }
  }

  // With indent 2 and base_depth 1, a member of the root object gets 2 * (1 + 1) = 4 spaces and
  // the root's closing brace, written after the pop, 2 * (1 + 0) = 2. The first line gets no
  // indentation.
  void newline() {
    if (indent_ < 0) return;
    out_ += '\n';
    out_.append(static_cast<size_t>(indent_) * (base_depth_ + stack_.size()), ' ');
  }

  Status literal() {
    for (std::string_view word : {"true", "false", "null"}) {
      if (in_.substr(pos_, word.size()) == word) {
        pos_ += word.size();
        out_ += word;
        return ok_status();
      }
    }
    return error("unexpected character");
  }

  Status number() {
    size_t begin = pos_;
    bool plain = true;  // an integer the parser keeps as it is
    auto digits = [&] {
      size_t first = pos_;
      while (pos_ < in_.size() && in_[pos_] >= '0' && in_[pos_] <= '9') ++pos_;
      return pos_ > first;
    };
    if (in_[pos_] == '-') ++pos_;
    // A leading zero ends the integer part, so "01" leaves the 1 unread and run refuses it as text
    // after a value.
    if (pos_ < in_.size() && in_[pos_] == '0') {
      ++pos_;
    } else if (!digits()) {
      return error("invalid number");
    }
    if (pos_ < in_.size() && in_[pos_] == '.') {
      ++pos_;
      plain = false;
      if (!digits()) return error("invalid number");
    }
    if (pos_ < in_.size() && (in_[pos_] == 'e' || in_[pos_] == 'E')) {
      ++pos_;
      plain = false;
      if (pos_ < in_.size() && (in_[pos_] == '+' || in_[pos_] == '-')) ++pos_;
      if (!digits()) return error("invalid number");
    }
    std::string_view token = in_.substr(begin, pos_ - begin);
    // An integer of up to 18 characters fits in 64 bits, and its text is already what dump_json
    // would give. Longer integers, fractions, exponents and "-0" take the form the library prints:
    // 1.50 becomes 1.5 and 1E2 becomes 100.0.
    if (plain && token != "-0" && token.size() <= 18) {
      out_ += token;
    } else {
      out_ += dump_json(Json::parse(token));
    }
    return ok_status();
  }

  // Reads four hex digits at pos_; -1 when they are not.
  int hex4() {
    if (pos_ + 4 > in_.size()) return -1;
    int value = 0;
    for (int i = 0; i < 4; ++i) {
      int digit = hex_value(in_[pos_ + i]);
      if (digit < 0) return -1;
      value = value * 16 + digit;
    }
    pos_ += 4;
    return value;
  }

  void put_code_point(std::uint32_t cp) {
    static const char* const kHex = "0123456789abcdef";
    switch (cp) {
      case 0x08:
        out_ += "\\b";
        return;
      case 0x09:
        out_ += "\\t";
        return;
      case 0x0A:
        out_ += "\\n";
        return;
      case 0x0C:
        out_ += "\\f";
        return;
      case 0x0D:
        out_ += "\\r";
        return;
      case 0x22:
        out_ += "\\\"";
        return;
      case 0x5C:
        out_ += "\\\\";
        return;
      default:
        break;
    }
    if (cp < 0x20) {
      out_ += "\\u00";
      out_ += kHex[cp >> 4];
      out_ += kHex[cp & 15];
    } else {
      append_utf8(out_, cp);
    }
  }

  Status escape() {
    ++pos_;  // the backslash
    if (pos_ >= in_.size()) return error("unexpected end of input");
    char c = in_[pos_++];
    switch (c) {
      case '"':
        put_code_point('"');
        return ok_status();
      case '\\':
        put_code_point('\\');
        return ok_status();
      case '/':
        put_code_point('/');
        return ok_status();
      case 'b':
        put_code_point(0x08);
        return ok_status();
      case 'f':
        put_code_point(0x0C);
        return ok_status();
      case 'n':
        put_code_point(0x0A);
        return ok_status();
      case 'r':
        put_code_point(0x0D);
        return ok_status();
      case 't':
        put_code_point(0x09);
        return ok_status();
      case 'u':
        break;
      default:
        return error("invalid escape");
    }
    int unit = hex4();
    if (unit < 0) return error("invalid \\u escape");
    std::uint32_t cp = static_cast<std::uint32_t>(unit);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      size_t mark = pos_;
      int low = -1;
      if (in_.substr(pos_, 2) == "\\u") {
        pos_ += 2;
        low = hex4();
      }
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<std::uint32_t>(low) - 0xDC00);
      } else {
        pos_ = mark;  // what follows is read on its own
        cp = 0xFFFD;
      }
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      cp = 0xFFFD;
    }
    put_code_point(cp);
    return ok_status();
  }

  // Length of the valid UTF-8 sequence starting at pos_ with a byte >= 0x80, or 0.
  size_t utf8_length() const {
    // Past the end this reads as 0, which lies in no continuation range, so a sequence cut short
    // by the end of the input counts as invalid.
    auto at = [&](size_t i) -> unsigned {
      return pos_ + i < in_.size() ? static_cast<unsigned char>(in_[pos_ + i]) : 0;
    };
    auto cont = [&](size_t i, unsigned low = 0x80, unsigned high = 0xBF) {
      unsigned b = at(i);
      return b >= low && b <= high;
    };
    unsigned lead = at(0);
    if (lead >= 0xC2 && lead <= 0xDF) return cont(1) ? 2 : 0;
    // The narrowed second byte shuts out overlong forms (after E0 and F0), surrogates (after ED)
    // and values above U+10FFFF (after F4). C0, C1, F5 to FF and stray continuation bytes fall
    // through to 0.
    if (lead == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
    if (lead == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
    if (lead >= 0xE1 && lead <= 0xEF) return cont(1) && cont(2) ? 3 : 0;
    if (lead == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
    if (lead >= 0xF1 && lead <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
    if (lead == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
    return 0;
  }

  // The first position from pos on that holds a quote, a backslash, a control character or a
  // byte of a multi-byte sequence, eight bytes at a time.
  size_t skip_plain(size_t pos) const {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
    while (pos + 8 <= in_.size()) {
      std::uint64_t word;
      std::memcpy(&word, in_.data() + pos, 8);
      std::uint64_t quote = word ^ (kOnes * '"'), slash = word ^ (kOnes * '\\');
      // Marks a special byte by its high bit. Subtracting 0x20 borrows for control characters, the
      // xor makes a quote or backslash 0 so that subtracting 1 borrows, and word itself marks
      // bytes from 0x80. A borrow may mark a plain neighbour too; that only stops the loop early,
      // and string then looks at the bytes singly, as it does for a tail under eight bytes.
      std::uint64_t special = ((word - kOnes * 0x20) & ~word) | ((quote - kOnes) & ~quote) |
                              ((slash - kOnes) & ~slash) | word;
      if (special & kHigh) break;
      pos += 8;
    }
    return pos;
  }

  Status string() {
    ++pos_;  // the opening quote
    out_ += '"';
    size_t run = pos_;  // the start of bytes that are written as they are
    for (;;) {
      pos_ = skip_plain(pos_);
      if (pos_ >= in_.size()) return error("unterminated string");
      unsigned char c = static_cast<unsigned char>(in_[pos_]);
      if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
        ++pos_;
        continue;
      }
      if (c >= 0x80) {
        size_t length = utf8_length();
        if (length == 0) return error("invalid UTF-8");
        pos_ += length;
        continue;
      }
      out_.append(in_.data() + run, pos_ - run);
      if (c == '"') {
        ++pos_;
        out_ += '"';
        return ok_status();
      }
      if (c != '\\') return error("control character in string");
      if (auto escaped = escape(); !escaped.ok()) return escaped;
      run = pos_;
    }
  }

  std::string_view in_;
  size_t pos_ = 0;
  int indent_;
  int base_depth_;
  std::vector<Span>* members_;
  std::string out_;
  std::vector<char> stack_;
};

}  // namespace

Result<std::string> rewrite_json(std::string_view text, int indent, int base_depth) {
  Rewriter rewriter(text, indent, base_depth, nullptr);
  if (auto done = rewriter.run(); !done.ok()) return done.failure();
  return std::move(rewriter.out());
}

Result<JsonMembers> json_object_members(std::string_view text) {
  std::vector<Span> spans;
  Rewriter rewriter(text, -1, 0, &spans);
  if (auto done = rewriter.run(); !done.ok()) return done.failure();
  const std::string& out = rewriter.out();
  // Tested after the pass, so malformed text reports its syntax error first. Leading space and a
  // byte order mark are not written out, so the first character shows what the root is.
  if (out.empty() || out.front() != '{') return fail("not a JSON object");
  JsonMembers members;
  for (const Span& span : spans) {
    std::string key =
        Json::parse(std::string_view(out).substr(span.key_begin, span.key_end - span.key_begin))
            .get<std::string>();
    std::string value;
    reserve_text(value, span.value_end - span.value_begin);
    value.append(out, span.value_begin, span.value_end - span.value_begin);
    // {"a":1,"b":2,"a":3} gives a with 3, then b with 2. The search is linear, so the cost grows
    // with the square of the member count.
    auto same = std::find_if(members.begin(), members.end(),
                             [&](const auto& member) { return member.first == key; });
    if (same != members.end()) {
      same->second = std::move(value);
    } else {
      members.emplace_back(std::move(key), std::move(value));
    }
  }
  return members;
}

}  // namespace kavrin
