#include "ai/stream_line.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "ai/text.h"

namespace kavrin::ai {
namespace {

const Json* member(const Json& value, const char* name) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(name);
  return it == value.end() ? nullptr : &*it;
}

std::string_view member_string(const Json& value, const char* name) {
  const Json* m = member(value, name);
  if (!m || !m->is_string()) return {};
  return m->get_ref<const std::string&>();
}

// The few strings a stream line is judged by, read while the line is parsed, without
// building the document. A value counts only when it is a string; for a key given twice the
// last value counts, as in a parsed document.
enum class Field { Type, DeltaType, DeltaText, StopReason, Explanation, FinishReason, Content };

// The steps of those fields' paths; every other member name or element index is Other. An
// element's step is its index in decimal, so element 0 and a member named "0" are one step.
enum class Step : std::uint8_t {
  Other,
  Type,
  Delta,
  Text,
  StopReason,
  StopDetails,
  Explanation,
  Choices,
  First,
  FinishReason,
  Content,
};

Step step_of(std::string_view name) {
  static constexpr std::pair<std::string_view, Step> kNames[] = {
      {"type", Step::Type},
      {"delta", Step::Delta},
      {"text", Step::Text},
      {"stop_reason", Step::StopReason},
      {"stop_details", Step::StopDetails},
      {"explanation", Step::Explanation},
      {"choices", Step::Choices},
      {"0", Step::First},
      {"finish_reason", Step::FinishReason},
      {"content", Step::Content},
  };
  for (const auto& [text, step] : kNames) {
    if (name == text) return step;
  }
  return Step::Other;
}

// No path is deeper than this; deeper levels are only counted.
constexpr size_t kPathDepth = 4;

struct FieldPath {
  Field field;
  size_t depth;
  Step steps[kPathDepth];
};

constexpr FieldPath kFieldPaths[] = {
    {Field::Type, 1, {Step::Type}},
    {Field::DeltaType, 2, {Step::Delta, Step::Type}},
    {Field::DeltaText, 2, {Step::Delta, Step::Text}},
    {Field::StopReason, 2, {Step::Delta, Step::StopReason}},
    {Field::Explanation, 3, {Step::Delta, Step::StopDetails, Step::Explanation}},
    {Field::FinishReason, 3, {Step::Choices, Step::First, Step::FinishReason}},
    {Field::Content, 4, {Step::Choices, Step::First, Step::Delta, Step::Content}},
};

class StreamFields : public nlohmann::json_sax<Json> {
 public:
  bool has_error = false;

  std::string_view get(Field field) const {
    const auto& value = values_[static_cast<size_t>(field)];
    return value ? std::string_view(*value) : std::string_view();
  }

  // The events of a document, as both readers give them.
  bool on_scalar() {
    enter_value();
    return true;
  }
  bool on_string(std::string_view value) {
    enter_value();
    for (const auto& path : kFieldPaths) {
      if (at(path)) values_[static_cast<size_t>(path.field)] = value;
    }
    return true;
  }
  // A line nested beyond the host's limit is unreadable, as it is for the full parser.
  bool on_open(bool array) {
    if (depth_ >= kJsonDepthLimit) return false;
    enter_value();
    if (depth_ < kPathDepth) levels_[depth_] = {array, Step::Other, 0};
    ++depth_;
    return true;
  }
  bool on_close() {
    --depth_;
    return true;
  }
  bool on_key(std::string_view name) {
    if (depth_ == 1 && name == "error") has_error = true;
    if (depth_ > kPathDepth) return true;
    levels_[depth_ - 1].step = step_of(name);
    // A value given again replaces whatever was read below the earlier one.
    for (const auto& path : kFieldPaths) {
      if (below(path)) values_[static_cast<size_t>(path.field)].reset();
    }
    return true;
  }

  bool null() override { return on_scalar(); }
  bool boolean(bool) override { return on_scalar(); }
  bool number_integer(number_integer_t) override { return on_scalar(); }
  bool number_unsigned(number_unsigned_t) override { return on_scalar(); }
  bool number_float(number_float_t, const string_t&) override { return on_scalar(); }
  bool binary(binary_t&) override { return on_scalar(); }
  bool string(string_t& value) override { return on_string(value); }
  bool start_object(std::size_t) override { return on_open(false); }
  bool key(string_t& name) override { return on_key(name); }
  bool end_object() override { return on_close(); }
  bool start_array(std::size_t) override { return on_open(true); }
  bool end_array() override { return on_close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  struct Level {
    bool array;
    Step step;  // the member's name, or the element's index
    size_t next;
  };

  void enter_value() {
    if (depth_ == 0 || depth_ > kPathDepth) return;
    Level& level = levels_[depth_ - 1];
    if (level.array) level.step = level.next++ == 0 ? Step::First : Step::Other;
  }
  bool at(const FieldPath& path) const {
    if (path.depth != depth_) return false;
    for (size_t i = 0; i < depth_; ++i) {
      if (levels_[i].step != path.steps[i]) return false;
    }
    return true;
  }
  bool below(const FieldPath& path) const {
    if (path.depth < depth_) return false;
    for (size_t i = 0; i < depth_; ++i) {
      if (levels_[i].step != path.steps[i]) return false;
    }
    return true;
  }

  size_t depth_ = 0;
  Level levels_[kPathDepth] = {};
  std::optional<std::string> values_[7];
};

// A quick reader for the JSON that providers stream, feeding the same handler as the full
// parser. It reads only a plain subset (no \u escapes, no exponents, short numbers) and gives
// up on anything else, valid or not, so that the full parser decides every unusual line.
class QuickJson {
 public:
  QuickJson(std::string_view text, StreamFields& out)
      : p_(text.data()), end_(p_ + text.size()), out_(out) {}

  // True when the text was read whole; false: not decided here.
  bool read() {
    std::string open;  // '{' or '[' for each open container
    skip_space();
    for (;;) {
      // A value.
      if (p_ == end_) return false;
      char c = *p_;
      if (c == '{' || c == '[') {
        ++p_;
        if (!out_.on_open(c == '[')) return false;
        open.push_back(c);
        skip_space();
        if (p_ != end_ && *p_ == (c == '{' ? '}' : ']')) {
          ++p_;
          open.pop_back();
          if (!out_.on_close()) return false;
        } else {
          if (c == '{' && !read_key()) return false;
          continue;
        }
      } else if (c == '"') {
        std::string_view value;
        if (!read_string(value) || !out_.on_string(value)) return false;
      } else if (c == 't' || c == 'f' || c == 'n') {
        if (!read_word()) return false;
      } else if (!read_number()) {
        return false;
      }
      // After a value: a separator, the end of containers, or the end of the text.
      for (;;) {
        skip_space();
        if (open.empty()) return p_ == end_;
        if (p_ == end_) return false;
        char next = *p_++;
        if (next == ',') {
          skip_space();
          if (open.back() == '{' && !read_key()) return false;
          break;
        }
        if (next != (open.back() == '{' ? '}' : ']')) return false;
        if (!out_.on_close()) return false;
        open.pop_back();
      }
    }
  }

 private:
  void skip_space() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }

  bool read_key() {
    std::string_view key;
    if (p_ == end_ || *p_ != '"' || !read_string(key)) return false;
    skip_space();
    if (p_ == end_ || *p_ != ':') return false;
    ++p_;
    skip_space();
    return out_.on_key(key);
  }

  // The string's text: a view of the line when it has no escapes, else of unescaped_, valid
  // until the next string is read.
  bool read_string(std::string_view& value) {
    ++p_;  // opening quote
    const char* start = p_;
    bool escaped = false;
    for (;;) {
      if (p_ == end_) return false;
      unsigned char c = static_cast<unsigned char>(*p_);
      if (c == '"') break;
      if (c < 0x20) return false;
      if (c == '\\') {
        if (!escaped) unescaped_.clear();
        escaped = true;
        unescaped_.append(start, p_);
        if (++p_ == end_) return false;
        switch (*p_) {
          case '"':
            unescaped_ += '"';
            break;
          case '\\':
            unescaped_ += '\\';
            break;
          case '/':
            unescaped_ += '/';
            break;
          case 'b':
            unescaped_ += '\b';
            break;
          case 'f':
            unescaped_ += '\f';
            break;
          case 'n':
            unescaped_ += '\n';
            break;
          case 'r':
            unescaped_ += '\r';
            break;
          case 't':
            unescaped_ += '\t';
            break;
          default:
            return false;  // \u and anything else: the full parser's business
        }
        start = ++p_;
        continue;
      }
      ++p_;
    }
    if (escaped) {
      unescaped_.append(start, p_);
      value = unescaped_;
    } else {
      value = std::string_view(start, static_cast<size_t>(p_ - start));
    }
    ++p_;  // closing quote
    return true;
  }

  bool read_word() {
    for (std::string_view word : {"true", "false", "null"}) {
      if (static_cast<size_t>(end_ - p_) >= word.size() &&
          std::string_view(p_, word.size()) == word) {
        p_ += word.size();
        return out_.on_scalar();
      }
    }
    return false;
  }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)? with at most 15 digits; the value itself is not needed.
  bool read_number() {
    if (p_ != end_ && *p_ == '-') ++p_;
    const char* digits = p_;
    if (p_ == end_ || *p_ < '0' || *p_ > '9') return false;
    if (*p_ == '0') {
      ++p_;
    } else {
      while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    if (p_ != end_ && *p_ == '.') {
      ++p_;
      const char* fraction = p_;
      while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
      if (p_ == fraction) return false;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E' || (*p_ >= '0' && *p_ <= '9'))) return false;
    if (p_ - digits > 15) return false;
    return out_.on_scalar();
  }

  const char* p_;
  const char* end_;
  StreamFields& out_;
  std::string unescaped_;
};

CommandError classify_stream_error(const Json& error) {
  std::string_view type = member_string(error, "type");
  std::string_view raw;
  if (error.is_object()) {
    raw = member_string(error, "message");
  } else if (error.is_string()) {
    raw = error.get_ref<const std::string&>();
  }
  std::string message = sanitize_message(raw);
  if (mentions_billing(raw) || type == "billing_error") return {kind::kBilling, message};
  if (type == "timeout_error") return {kind::kTimeout, message};
  if (type == "not_found_error") return {kind::kModelMissing, message};
  if (type == "permission_error" || type == "authentication_error") {
    return {kind::kUnauthorized, message};
  }
  if (type == "rate_limit_error") return {kind::kRateLimit, message};
  if (type == "overloaded_error") return {kind::kOverloaded, message};
  if (mentions_missing_model(raw)) return {kind::kModelMissing, message};
  return {kind::kServer, message};
}

}  // namespace

LineOutcome parse_stream_line(ApiStyle style, std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (line.size() < 5 || !line.starts_with("data:")) return LineNothing{};
  std::string_view payload = trim_unicode_space(line.substr(5));
  if (payload == "[DONE]") return LineDone{};
  StreamFields fields;
  if (!QuickJson(payload, fields).read()) {
    fields = StreamFields();
    if (payload.empty() || !Json::sax_parse(payload, &fields)) {
      return CommandError{kind::kBadResponse, kUnreadablePiece};
    }
  }
  if (fields.has_error) {
    Json value = parse_json(payload);
    if (!value.is_object()) return CommandError{kind::kBadResponse, kUnreadablePiece};
    return classify_stream_error(value["error"]);
  }
  auto text = [&](Field field) -> std::string_view { return fields.get(field); };

  if (style == ApiStyle::Anthropic) {
    std::string_view type = text(Field::Type);
    if (type == "content_block_delta") {
      if (text(Field::DeltaType) == "text_delta" && !text(Field::DeltaText).empty()) {
        return LineChunk{std::string(text(Field::DeltaText))};
      }
      return LineNothing{};
    }
    if (type == "message_delta") {
      std::string_view reason = text(Field::StopReason);
      if (reason == "refusal") {
        return CommandError{kind::kRefused, sanitize_message(text(Field::Explanation))};
      }
      if (reason == "max_tokens") return CommandError{kind::kTruncated, ""};
      return LineNothing{};
    }
    if (type == "message_stop") return LineDone{};
    return LineNothing{};
  }

  if (text(Field::FinishReason) == "length") return CommandError{kind::kTruncated, ""};
  if (!text(Field::Content).empty()) return LineChunk{std::string(text(Field::Content))};
  return LineNothing{};
}

bool LineBuffer::next_line(std::string_view& line) {
  auto end = buffer_.find('\n', start_);
  if (end == std::string::npos) {
    // Keep the unfinished tail at the front so the buffer does not grow without end.
    if (start_ > 0) {
      buffer_.erase(0, start_);
      start_ = 0;
    }
    return false;
  }
  line = std::string_view(buffer_).substr(start_, end + 1 - start_);
  start_ = end + 1;
  if (!is_valid_utf8(line)) {
    decoded_ = decode_utf8_lossy(line);
    line = decoded_;
  }
  return true;
}

std::string LineBuffer::take_rest() {
  std::string rest = decode_utf8_lossy(std::string_view(buffer_).substr(start_));
  buffer_.clear();
  start_ = 0;
  return rest;
}

}  // namespace kavrin::ai
