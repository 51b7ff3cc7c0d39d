/*
 * Turns a failed provider exchange into a CommandError with a kind and a message. Outside text
 * passes through sanitize_message before it is shown, while the searches that choose a kind read
 * the whole body, so a hint beyond the 200th character still counts. An exchange that broke off
 * goes to classify_transport_error, an answer with an error status to classify_http_error.
 */
#include "ai/errors.h"

#include "ai/text.h"

namespace kavrin::ai {
namespace {

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace

std::string sanitize_message(std::string_view text) {
  // The text is decoded first, so a stray byte cannot swallow what follows it.
  std::string valid = decode_utf8_lossy(text);
  std::string kept;
  size_t count = 0;
  for (size_t i = 0; i < valid.size() && count < 200;) {
    unsigned char lead = static_cast<unsigned char>(valid[i]);
    size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // UTF-8 writes U+0080 to U+009F as C2 80 to C2 9F, so after C2 the second byte decides; C2 A0,
    // the no-break space, is no control character. Reading that byte relies on the decoding above.
    // Dropped characters do not count towards the 200.
    bool control = lead < 0x20 || lead == 0x7F ||
                   (lead == 0xC2 && static_cast<unsigned char>(valid[i + 1]) <= 0x9F);
    if (!control) {
      kept.append(valid, i, length);
      ++count;
    }
    i += length;
  }
  return std::string(trim_unicode_space(kept));
}

bool mentions_billing(std::string_view text) {
  std::string lower = lower_for_search(text);
  for (std::string_view word : {"insufficient_quota", "billing_error", "credit balance is too low",
                                "exceeded your current quota", "spend limit"}) {
    if (contains(lower, word)) return true;
  }
  return false;
}

bool mentions_missing_model(std::string_view text) {
  std::string lower = lower_for_search(text);
  // Both parts are needed: "The model x does not exist" matches, "file not found" does not.
  if (!contains(lower, "model")) return false;
  for (std::string_view word : {"not found", "not exist", "unknown", "not loaded"}) {
    if (contains(lower, word)) return true;
  }
  return false;
}

CommandError classify_transport_error(const http::Outcome& outcome) {
  switch (outcome.cause) {
    case http::Cause::Connect:
      return {kind::kUnreachable, sanitize_message(outcome.text)};
    case http::Cause::Timeout:
    case http::Cause::Idle:
      return {kind::kTimeout, ""};
    default:
      return {kind::kBadResponse, sanitize_message(outcome.text)};
  }
}

CommandError classify_http_error(std::uint16_t status, std::string_view body) {
  std::string message = sanitize_message(body);
  Json parsed = parse_json(decode_utf8_lossy(body));
  if (!parsed.is_discarded() && parsed.is_object()) {
    auto error = parsed.find("error");
    if (error != parsed.end() && error->is_object()) {
      auto text = error->find("message");
      if (text != error->end() && text->is_string()) {
        // The provider's own message replaces the raw body only if cleaning leaves something of
        // it.
        std::string cleaned = sanitize_message(text->get<std::string>());
        if (!cleaned.empty()) message = std::move(cleaned);
      }
    }
  }
  // Stands before the switch so that a 429 whose body names insufficient_quota becomes billing and
  // not rate_limit.
  if (status == 402 || mentions_billing(body)) return {kind::kBilling, message};
  auto bad_status = [&] {
    return CommandError{kind::kBadResponse, "HTTP " + std::to_string(status) + " " + message};
  };
  switch (status) {
    case 400:
      if (mentions_missing_model(body)) return {kind::kModelMissing, message};
      return bad_status();
    case 401:
    case 403:
      return {kind::kUnauthorized, message};
    case 404:
      return {kind::kModelMissing, message};
    case 429:
      return {kind::kRateLimit, message};
    // Needs its own case, as the 5xx range below would report it as server.
    case 529:
      return {kind::kOverloaded, message};
    default:
      if (status >= 500 && status <= 599) return {kind::kServer, message};
      return bad_status();
  }
}

}  // namespace kavrin::ai
