#include "ai/stream_line.h"

#include <optional>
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

struct FieldPath {
  Field field;
  std::vector<std::string_view> steps;
};

const std::vector<FieldPath>& field_paths() {
  static const std::vector<FieldPath> paths = {
      {Field::Type, {"type"}},
      {Field::DeltaType, {"delta", "type"}},
      {Field::DeltaText, {"delta", "text"}},
      {Field::StopReason, {"delta", "stop_reason"}},
      {Field::Explanation, {"delta", "stop_details", "explanation"}},
      {Field::FinishReason, {"choices", "0", "finish_reason"}},
      {Field::Content, {"choices", "0", "delta", "content"}},
  };
  return paths;
}

class StreamFields : public nlohmann::json_sax<Json> {
 public:
  StreamFields() { levels_.reserve(8); }

  bool has_error = false;

  std::string_view get(Field field) const {
    const auto& value = values_[static_cast<size_t>(field)];
    return value ? std::string_view(*value) : std::string_view();
  }

  bool null() override { return scalar(); }
  bool boolean(bool) override { return scalar(); }
  bool number_integer(number_integer_t) override { return scalar(); }
  bool number_unsigned(number_unsigned_t) override { return scalar(); }
  bool number_float(number_float_t, const string_t&) override { return scalar(); }
  bool binary(binary_t&) override { return scalar(); }
  bool string(string_t& value) override {
    enter_value();
    for (const auto& path : field_paths()) {
      if (at(path.steps)) values_[static_cast<size_t>(path.field)] = std::move(value);
    }
    return true;
  }
  bool start_object(std::size_t) override { return open(false); }
  bool key(string_t& name) override {
    levels_.back().step = name;
    if (levels_.size() == 1 && name == "error") has_error = true;
    // A value given again replaces whatever was read below the earlier one.
    for (const auto& path : field_paths()) {
      if (below(path.steps)) values_[static_cast<size_t>(path.field)].reset();
    }
    return true;
  }
  bool end_object() override {
    levels_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override { return open(true); }
  bool end_array() override {
    levels_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  struct Level {
    bool array;
    std::string step;  // the member's name, or the element's index in decimal
    size_t next;
  };

  bool scalar() {
    enter_value();
    return true;
  }
  // A line nested beyond the host's limit is unreadable, as it is for the full parser.
  bool open(bool array) {
    if (levels_.size() >= kJsonDepthLimit) return false;
    enter_value();
    levels_.push_back({array, {}, 0});
    return true;
  }
  void enter_value() {
    if (!levels_.empty() && levels_.back().array)
      levels_.back().step = std::to_string(levels_.back().next++);
  }
  bool at(const std::vector<std::string_view>& steps) const {
    if (steps.size() != levels_.size()) return false;
    for (size_t i = 0; i < steps.size(); ++i) {
      if (levels_[i].step != steps[i]) return false;
    }
    return true;
  }
  bool below(const std::vector<std::string_view>& steps) const {
    if (steps.size() < levels_.size()) return false;
    for (size_t i = 0; i < levels_.size(); ++i) {
      if (levels_[i].step != steps[i]) return false;
    }
    return true;
  }

  std::vector<Level> levels_;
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
    std::vector<char> open;  // '{' or '['
    skip_space();
    for (;;) {
      // A value.
      if (p_ == end_) return false;
      char c = *p_;
      if (c == '{' || c == '[') {
        ++p_;
        if (c == '{' ? !out_.start_object(0) : !out_.start_array(0)) return false;
        open.push_back(c);
        skip_space();
        if (p_ != end_ && *p_ == (c == '{' ? '}' : ']')) {
          ++p_;
          open.pop_back();
          if (c == '{' ? !out_.end_object() : !out_.end_array()) return false;
        } else {
          if (c == '{' && !read_key()) return false;
          continue;
        }
      } else if (c == '"') {
        std::string value;
        if (!read_string(value) || !out_.string(value)) return false;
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
        if (open.back() == '{' ? !out_.end_object() : !out_.end_array()) return false;
        open.pop_back();
      }
    }
  }

 private:
  void skip_space() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }

  bool read_key() {
    std::string key;
    if (p_ == end_ || *p_ != '"' || !read_string(key)) return false;
    skip_space();
    if (p_ == end_ || *p_ != ':') return false;
    ++p_;
    skip_space();
    return out_.key(key);
  }

  bool read_string(std::string& value) {
    ++p_;  // opening quote
    const char* start = p_;
    for (;;) {
      if (p_ == end_) return false;
      unsigned char c = static_cast<unsigned char>(*p_);
      if (c == '"') break;
      if (c < 0x20) return false;
      if (c == '\\') {
        value.append(start, p_);
        if (++p_ == end_) return false;
        switch (*p_) {
          case '"':
            value += '"';
            break;
          case '\\':
            value += '\\';
            break;
          case '/':
            value += '/';
            break;
          case 'b':
            value += '\b';
            break;
          case 'f':
            value += '\f';
            break;
          case 'n':
            value += '\n';
            break;
          case 'r':
            value += '\r';
            break;
          case 't':
            value += '\t';
            break;
          default:
            return false;  // \u and anything else: the full parser's business
        }
        start = ++p_;
        continue;
      }
      ++p_;
    }
    value.append(start, p_);
    ++p_;  // closing quote
    return true;
  }

  bool read_word() {
    for (std::string_view word : {"true", "false", "null"}) {
      if (static_cast<size_t>(end_ - p_) >= word.size() &&
          std::string_view(p_, word.size()) == word) {
        p_ += word.size();
        return word == "null" ? out_.null() : out_.boolean(word == "true");
      }
    }
    return false;
  }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)? with at most 15 digits; the value itself is not needed.
  bool read_number() {
    const char* start = p_;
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
    (void)start;
    return out_.number_unsigned(0);
  }

  const char* p_;
  const char* end_;
  StreamFields& out_;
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

bool LineBuffer::next_line(std::string& line) {
  auto end = buffer_.find('\n', start_);
  if (end == std::string::npos) {
    // Keep the unfinished tail at the front so the buffer does not grow without end.
    if (start_ > 0) {
      buffer_.erase(0, start_);
      start_ = 0;
    }
    return false;
  }
  line = decode_utf8_lossy(std::string_view(buffer_).substr(start_, end + 1 - start_));
  start_ = end + 1;
  return true;
}

std::string LineBuffer::take_rest() {
  std::string rest = decode_utf8_lossy(std::string_view(buffer_).substr(start_));
  buffer_.clear();
  start_ = 0;
  return rest;
}

}  // namespace kavrin::ai
