/*
 * Runs a table of URLs against a small allow list to pin down how scheme, host, port and path are
 * compared.
 */
#include "host/http_scope.h"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

TEST(HttpScope, MatchesSchemeHostAndExactPath) {
  // An empty path admits any path on that host, and a port other than the default belongs to the
  // host text.
  std::vector<HttpScopeEntry> allow = {{"https", "kavrin.app", "/kv/version.json"},
                                       {"https", "www.googleapis.com", ""},
                                       {"https", "127.0.0.1:8443", ""}};
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://kavrin.app/kv/version.json", true},
      {"https://KAVRIN.app:443/kv/version.json", true},
      {"https://kavrin.app/kv/latest.json", false},
      {"https://kavrin.app/kv/version.json?x=1", false},
      {"https://kavrin.app/kv/../kv/version.json", true},
      {"http://kavrin.app/kv/version.json", false},
      {"https://www.googleapis.com/drive/v3/files?q=1", true},
      {"http://www.googleapis.com/drive/v3/files", false},
      {"https://www.googleapis.com:8443/drive", false},
      {"https://evil.example/?www.googleapis.com", false},
      {"https://www.googleapis.com.evil.example/", false},
      {"https://user@evil.example/", false},
      {"https://127.0.0.1:8443/x", true},
      {"https://127.0.0.1/x", false},
      {"not a url", false},
  };
  for (const auto& c : cases) EXPECT_EQ(http_scope_allows(allow, c.url), c.allowed) << c.url;
}

}  // namespace
}  // namespace kavrin
