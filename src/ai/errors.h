#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dispatch/command_error.h"
#include "host/http/loop.h"
#include "host/json.h"
#include "host/result.h"

namespace kavrin::ai {

using kavrin::CommandError;

namespace kind {
inline constexpr const char* kUnreachable = "unreachable";
inline constexpr const char* kUnauthorized = "unauthorized";
inline constexpr const char* kModelMissing = "model_missing";
inline constexpr const char* kRateLimit = "rate_limit";
inline constexpr const char* kServer = "server";
inline constexpr const char* kTimeout = "timeout";
inline constexpr const char* kBadUrl = "bad_url";
inline constexpr const char* kBadResponse = "bad_response";
inline constexpr const char* kBilling = "billing";
inline constexpr const char* kOverloaded = "overloaded";
inline constexpr const char* kRefused = "refused";
inline constexpr const char* kTruncated = "truncated";
}  // namespace kind

inline constexpr const char* kBadAddress = "ungültige Adresse";
inline constexpr const char* kUnreadableModelList = "unlesbare Modellliste";
inline constexpr const char* kModelListTooLarge = "Modellliste zu groß (über 16 MiB)";
inline constexpr const char* kUnreadablePiece = "unlesbares Stück der Antwort";

// Outside text made safe to show: control characters dropped, at most 200 characters kept,
// white space trimmed at both ends.
std::string sanitize_message(std::string_view text);

bool mentions_billing(std::string_view text);
bool mentions_missing_model(std::string_view text);

// Why a request could not be sent or its answer not be read: unreachable (with the client's
// text) for a connection that could not be made, timeout (empty) for a time limit, else
// bad_response (with the client's text).
CommandError classify_transport_error(const http::Outcome& outcome);

// A response with a status outside 200 to 299, by status and body text.
CommandError classify_http_error(std::uint16_t status, std::string_view body);

}  // namespace kavrin::ai
