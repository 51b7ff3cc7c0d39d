/*
 * Answers questions about the fixed configuration (embedded files, operations, URLs) and splices
 * script hashes into a policy text.
 */
#include "host/context.h"

#include <algorithm>

#include "host/http_scope.h"

namespace kavrin {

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
  return http_scope_allows(http_allow, url);
}

// Inserts the hashes before the ';' that ends script-src, or at the end of the text if none
// follows: "script-src 'self'; img-src *" becomes "script-src 'self' 'sha256-x'; img-src *". A
// policy without script-src comes back unchanged.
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
