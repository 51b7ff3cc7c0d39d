#pragma once

#include <string>
#include <string_view>

#include "host/context.h"

namespace kavrin {

// The page's origin. Every page the host trusts is served from here.
inline constexpr std::string_view kOrigin = "kavrin://localhost";

// True when uri lies on the embedded origin (scheme, host and no port, exactly).
bool is_embedded_origin(std::string_view uri);

// Content type by file extension; unknown extensions are served as bytes.
std::string content_type_for(std::string_view path);

// Undoes the embedding's brotli compression. False when the data is corrupt.
bool decompress(const EmbeddedFile& file, std::string& out);

struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  std::string policy;  // Content-Security-Policy header; empty when none is sent
};

// Answers a request of the asset protocol: looks the path up in the embedded files and returns
// the decompressed bytes with their content type; HTML carries the page's policy. "/" is the
// page itself; the query and fragment are ignored. Anything else gives 404.
AssetResponse serve_asset(const AppContext& context, std::string_view uri);

}  // namespace kavrin
