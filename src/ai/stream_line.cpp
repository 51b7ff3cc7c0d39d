#include "ai/stream_line.h"

#include "ai/text.h"

namespace kavrin::ai {
namespace {

// The string at a JSON pointer, or empty when a step is missing or the value is no string.
std::string_view string_at(const Json& value, const char* pointer) {
  // A step into an array takes the element at that index.
  const Json* node = &value;
  std::string_view rest(pointer);
  while (!rest.empty()) {
    rest.remove_prefix(1);  // '/'
    auto slash = rest.find('/');
    std::string step(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    if (node->is_object()) {
      auto it = node->find(step);
      if (it == node->end()) return {};
      node = &*it;
    } else if (node->is_array()) {
      if (step.empty() || step.find_first_not_of("0123456789") != std::string::npos) return {};
      size_t index = std::stoul(step);
      if (index >= node->size()) return {};
      node = &(*node)[index];
    } else {
      return {};
    }
  }
  if (!node->is_string()) return {};
  return node->get_ref<const std::string&>();
}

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
  Json value = Json::parse(payload, nullptr, false);
  if (payload.empty() || value.is_discarded()) {
    return CommandError{kind::kBadResponse, kUnreadablePiece};
  }
  if (const Json* error = member(value, "error")) return classify_stream_error(*error);

  if (style == ApiStyle::Anthropic) {
    std::string_view type = member_string(value, "type");
    if (type == "content_block_delta") {
      const Json* delta = member(value, "delta");
      if (delta && member_string(*delta, "type") == "text_delta") {
        std::string_view text = member_string(*delta, "text");
        if (!text.empty()) return LineChunk{std::string(text)};
      }
      return LineNothing{};
    }
    if (type == "message_delta") {
      std::string_view reason = string_at(value, "/delta/stop_reason");
      if (reason == "refusal") {
        return CommandError{kind::kRefused,
                            sanitize_message(string_at(value, "/delta/stop_details/explanation"))};
      }
      if (reason == "max_tokens") return CommandError{kind::kTruncated, ""};
      return LineNothing{};
    }
    if (type == "message_stop") return LineDone{};
    return LineNothing{};
  }

  if (string_at(value, "/choices/0/finish_reason") == "length") {
    return CommandError{kind::kTruncated, ""};
  }
  std::string_view text = string_at(value, "/choices/0/delta/content");
  if (!text.empty()) return LineChunk{std::string(text)};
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
