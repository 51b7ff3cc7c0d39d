#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ai/errors.h"
#include "host/http/request.h"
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

// The provider request for a method and URL, with the policy of every AI request: plain http
// allowed (local model servers), a connect time-out of 5 s, no redirect followed (a key must
// never go to another host) and the system's certificates. A header value the rule refuses
// makes the send fail without network traffic.
http::Request open_ai_request(std::string method, std::string url);

// The key headers of the style; an absent or empty key sends none.
void apply_auth_headers(http::Request& request, ApiStyle style,
                        const std::optional<std::string>& key);

}  // namespace kavrin::ai
