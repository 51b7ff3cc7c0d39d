/*
 * Prepares what AI requests have in common: the provider style read from JSON, a base address that
 * paths can be appended to, the connection policy and the key headers. The JSON reader fails with
 * a plain reason text, which the caller wraps into its own error.
 */
#include "ai/endpoint.h"

#include "ai/text.h"
#include "dispatch/arguments.h"

namespace kavrin::ai {
namespace {

std::optional<ApiStyle> style_named(std::string_view name) {
  if (name == "openai") return ApiStyle::OpenAi;
  if (name == "anthropic") return ApiStyle::Anthropic;
  return std::nullopt;
}

std::string unknown_variant(std::string_view name) {
  return "unknown variant `" + std::string(name) + "`, expected `openai` or `anthropic`";
}

}  // namespace

Result<ApiStyle> decode_api_style(const Json& value) {
  if (value.is_string()) {
    const auto& name = value.get_ref<const std::string&>();
    if (auto style = style_named(name)) return *style;
    return fail(unknown_variant(name));
  }
  // The object form carries no data: {"openai": null} is accepted, {"openai": 1} fails as an
  // invalid type.
  if (value.is_object() && value.size() == 1) {
    const auto& name = value.begin().key();
    auto style = style_named(name);
    if (!style) return fail(unknown_variant(name));
    if (!value.begin().value().is_null()) {
      return fail(invalid_type(value.begin().value(), "unit variant"));
    }
    return *style;
  }
  if (value.is_object()) return fail(std::string("expected an enum with a single key"));
  return fail(invalid_type(value, "enum ApiStyle"));
}

Result<std::string> normalize_base_url(std::string_view base) {
  std::string_view text = trim_unicode_space(base);
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  bool scheme = text.starts_with("http://") || text.starts_with("https://");
  if (!scheme || text.size() < 9 || contains_unicode_space(text)) {
    return CommandError{kind::kBadUrl, kBadAddress}.failure();
  }
  return std::string(text);
}

http::Request open_ai_request(std::string method, std::string url) {
  http::Request request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.allow_plain_http = true;
  request.connect_timeout = std::chrono::seconds(5);
  return request;
}

void apply_auth_headers(http::Request& request, ApiStyle style,
                        const std::optional<std::string>& key) {
  // An empty key counts as none, or a bare "Bearer " would be sent. The version header of the
  // Anthropic style goes out even without a key.
  bool has_key = key && !key->empty();
  if (style == ApiStyle::Anthropic) {
    request.set_header("anthropic-version", "2023-06-01");
    if (has_key) request.set_header("x-api-key", *key);
  } else if (has_key) {
    request.set_header("Authorization", "Bearer " + *key);
  }
}

}  // namespace kavrin::ai
