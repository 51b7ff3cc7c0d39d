/*
 * Answers requests for the page's files from data embedded in the program. A URI passes the origin
 * check, loses its query and fragment, is percent-decoded and is then looked up in the context. A
 * file that is found is decompressed whole into memory and gets its content type from its
 * extension. A failure on the way becomes a 404 or 500 response, so the caller has no separate
 * error to handle.
 */
#include "host/assets.h"

#include <brotli/decode.h>

#include <array>
#include <optional>

namespace kavrin {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decodes a path; a malformed escape gives nothing.
std::optional<std::string> decode_path(std::string_view path) {
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '%') {
      out += path[i];
      continue;
    }
    // An escape needs two characters after the '%': for "%4" i + 2 equals the size and the whole
    // path is refused.
    if (i + 2 >= path.size() || hex_digit(path[i + 1]) < 0 || hex_digit(path[i + 2]) < 0) {
      return std::nullopt;
    }
    out += static_cast<char>(hex_digit(path[i + 1]) * 16 + hex_digit(path[i + 2]));
    // Skips the two digits, so decoding happens once: "%2541" becomes "%41", not "A".
    i += 2;
  }
  return out;
}

AssetResponse not_found() {
  AssetResponse response;
  response.status = 404;
  response.content_type = "text/plain; charset=utf-8";
  response.body = "not found";
  return response;
}

}  // namespace

bool is_embedded_origin(std::string_view uri) {
  if (uri.substr(0, kOrigin.size()) != kOrigin) return false;
  std::string_view rest = uri.substr(kOrigin.size());
  return rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#';
}

std::string content_type_for(std::string_view path) {
  struct Type {
    std::string_view extension, type;
  };
  static constexpr std::array<Type, 17> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".jpg", "image/jpeg"},
      {".webp", "image/webp"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".wasm", "application/wasm"},
      {".gz", "application/gzip"},
      {".txt", "text/plain; charset=utf-8"},
      {".map", "application/json"},
  }};
  // Cut to the last segment first, so that a dot in a folder name is not taken for an extension.
  // The match is case-sensitive, and "app.js.map" counts as ".map".
  auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    std::string_view extension = name.substr(dot);
    for (const auto& type : kTypes) {
      if (type.extension == extension) return std::string(type.type);
    }
  }
  return "application/octet-stream";
}

bool decompress(const EmbeddedFile& file, std::string& out) {
  out.clear();
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return false;
  const std::uint8_t* next_in = file.data;
  std::size_t available_in = file.size;
  std::array<std::uint8_t, 65536> buffer;
  BrotliDecoderResult result;
  // All the input is offered from the start, so a decoder that asks for more has met truncated
  // data; the loop ends and the result is false.
  do {
    std::uint8_t* next_out = buffer.data();
    std::size_t available_out = buffer.size();
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    // The difference is the number of bytes this round produced.
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(state);
  return result == BROTLI_DECODER_RESULT_SUCCESS;
}

AssetResponse serve_asset(const AppContext& context, std::string_view uri) {
  if (!is_embedded_origin(uri)) return not_found();
  std::string_view rest = uri.substr(kOrigin.size());
  // Cut before decoding, so an escaped "%3F" stays part of the path.
  rest = rest.substr(0, rest.find_first_of("?#"));
  auto decoded = decode_path(rest);
  if (!decoded) return not_found();
  std::string path = *decoded;
  // The content type is also derived from this path, so "/" gets the HTML type and the policy.
  if (path.empty() || path == "/") path = "/index.html";
  const EmbeddedFile* file = context.find_file(path);
  if (!file) return not_found();
  AssetResponse response;
  if (!decompress(*file, response.body)) {
    // A failed decompression can leave partial output in the body, so the response starts afresh.
    response = AssetResponse{};
    response.status = 500;
    response.content_type = "text/plain; charset=utf-8";
    response.body = "corrupt embedded file";
    return response;
  }
  response.content_type = content_type_for(path);
  if (response.content_type.rfind("text/html", 0) == 0) response.policy = context.csp_with_hashes;
  return response;
}

}  // namespace kavrin
