#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ai/errors.h"
#include "host/json.h"
#include "host/result.h"

namespace kavrin::ai {

// Wire style of a provider: OpenAI-style chat completions or the Anthropic Messages API.
enum class ApiStyle { OpenAi, Anthropic };

// "openai" or "anthropic" (exact, lower case), or an object whose single member is named so.
// On failure: the reader's reason, e.g. "unknown variant `OpenAI`, expected `openai` or
// `anthropic`".
Result<ApiStyle> decode_api_style(const Json& value);

// The base address trimmed and without trailing slashes, or bad_url.
Result<std::string> normalize_base_url(std::string_view base);

struct Header {
  std::string name;
  std::string value;
};

// A request as it goes on the wire, built by open_ai_request and apply_auth_headers. A value
// that may not be sent leaves `invalid` set: the send then fails without network traffic.
struct HttpRequest {
  std::string method;
  std::string url;
  std::vector<Header> headers;
  std::optional<std::string> body;
  std::string invalid;
  long connect_timeout_ms = 5000;
  long total_timeout_ms = 0;  // 0: none

  void set_header(std::string name, std::string value);
};

HttpRequest open_ai_request(std::string method, std::string url);

// The key headers of the style; an absent or empty key sends none.
void apply_auth_headers(HttpRequest& request, ApiStyle style,
                        const std::optional<std::string>& key);

// Every byte a tab, or at least 32 and not 127.
bool valid_header_value(std::string_view value);

}  // namespace kavrin::ai
