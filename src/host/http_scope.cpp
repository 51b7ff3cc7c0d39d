/*
 * Decides whether a URL may be requested under an allow-list. libcurl splits the URL, and each
 * entry is compared with its lower-cased scheme and authority and, where the entry names one, with
 * its path. A URL that does not parse or has no host is refused.
 */
#include "host/http_scope.h"

#include <curl/curl.h>

#include <cctype>

namespace kavrin {
namespace {

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string url_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* value = nullptr;
  // An absent part and a failed read both come back empty, so the caller cannot tell them apart.
  if (curl_url_get(url, part, &value, flags) != CURLUE_OK || !value) return "";
  std::string text = value;
  curl_free(value);
  return text;
}

}  // namespace

bool http_scope_allows(const std::vector<HttpScopeEntry>& allow, std::string_view url) {
  CURLU* parsed = curl_url();
  if (!parsed) return false;
  std::string text(url);
  bool ok = curl_url_set(parsed, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK;
  std::string scheme, authority, path, query;
  if (ok) {
    scheme = lower(url_part(parsed, CURLUPART_SCHEME));
    authority = lower(url_part(parsed, CURLUPART_HOST));
    std::string port = url_part(parsed, CURLUPART_PORT, CURLU_NO_DEFAULT_PORT);
    if (!port.empty()) authority += ":" + port;
    // Credentials in the address would reach the host unasked; no entry admits them.
    if (!url_part(parsed, CURLUPART_USER).empty() || !url_part(parsed, CURLUPART_PASSWORD).empty())
      ok = false;
    path = url_part(parsed, CURLUPART_PATH);
    query = url_part(parsed, CURLUPART_QUERY);
  }
  curl_url_cleanup(parsed);
  if (!ok || authority.empty()) return false;
  for (const auto& entry : allow) {
    if (lower(entry.scheme) != scheme || lower(entry.host) != authority) continue;
    if (entry.path.empty() || (entry.path == path && query.empty())) return true;
  }
  return false;
}

}  // namespace kavrin
