#include "host/context.h"

#include <algorithm>

namespace kavrin {
namespace {

// Splits an absolute URL into scheme, host and path. Userinfo, a port or a missing "//"
// give an empty host, which no allow-list entry matches.
struct UrlParts {
  std::string scheme, host, path;
};

UrlParts split_url(std::string_view url) {
  UrlParts parts;
  auto colon = url.find("://");
  if (colon == std::string_view::npos) return parts;
  parts.scheme = std::string(url.substr(0, colon));
  std::transform(parts.scheme.begin(), parts.scheme.end(), parts.scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::string_view rest = url.substr(colon + 3);
  auto end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  if (authority.find_first_of("@:\\") != std::string_view::npos) return {};
  parts.host = std::string(authority);
  std::transform(parts.host.begin(), parts.host.end(), parts.host.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (end == std::string_view::npos) {
    parts.path = "/";
    return parts;
  }
  std::string_view tail = rest.substr(end);
  auto path_end = tail.find_first_of("?#");
  parts.path = std::string(tail.substr(0, path_end));
  if (parts.path.empty()) parts.path = "/";
  return parts;
}

}  // namespace

const EmbeddedFile* AppContext::find_file(std::string_view path) const {
  for (std::size_t i = 0; i < file_count; ++i) {
    if (files[i].path == path) return &files[i];
  }
  return nullptr;
}

bool AppContext::operation_allowed(std::string_view operation) const {
  return allowed_operations.find(std::string(operation)) != allowed_operations.end();
}

bool AppContext::http_allowed(std::string_view url) const {
  UrlParts parts = split_url(url);
  if (parts.host.empty()) return false;
  for (const auto& entry : http_allow) {
    if (parts.scheme != entry.scheme || parts.host != entry.host) continue;
    if (entry.path.empty() || parts.path == entry.path) return true;
  }
  return false;
}

std::string policy_with_hashes(std::string_view policy, const std::vector<std::string>& hashes) {
  std::string result(policy);
  if (hashes.empty()) return result;
  auto start = result.find("script-src");
  if (start == std::string::npos) return result;
  auto end = result.find(';', start);
  if (end == std::string::npos) end = result.size();
  std::string extra;
  for (const auto& hash : hashes) extra += " " + hash;
  result.insert(end, extra);
  return result;
}

}  // namespace kavrin
