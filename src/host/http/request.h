#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/result.h"

namespace kavrin::http {

struct Header {
  std::string name;
  std::string value;
};
using Headers = std::vector<Header>;

// One outbound HTTP request together with its caller's policy. Plain data: build it on any
// thread and hand it to Loop::start (host/http/loop.h), which owns it from then on.
struct Request {
  std::string method = "GET";  // any token; GET, HEAD and POST as libcurl knows them
  std::string url;
  // Sent exactly as given, in this order: nothing is added (no Accept, no Expect, no form
  // Content-Type) beyond Host, Content-Length and Transfer-Encoding.
  Headers headers;
  std::optional<std::string> body;  // sent with any method but GET and HEAD

  // --- Policy ---
  // https only, unless plain http is allowed too (a local model server).
  bool allow_plain_http = false;
  // Asked before every hop, the first one included; a failure ends the transfer with its text
  // (Cause::Refused) before anything of that hop goes on the wire.
  std::function<Status(const std::string& url)> allow_url;
  // Redirects (301, 302, 303, 307, 308 with a Location) followed, each hop passing allow_url.
  // 0: a redirect is the final response, like any other status. 303, and 301 or 302 after a
  // POST, go on as GET without the body; a hop to another scheme, host or port drops the
  // credentials (Authorization, Cookie, Proxy-Authorization).
  int max_redirects = 0;
  std::chrono::milliseconds connect_timeout{0};  // per hop; 0: libcurl's default (300 s)
  // The whole transfer, from start to the last byte of the body, redirects included; 0: none.
  std::chrono::milliseconds total_timeout{0};
  // The longest time without a byte in either direction, waiting for the head included; 0:
  // none. A receiver may set another value for the body once it has seen the head.
  std::chrono::milliseconds idle_timeout{0};
  // The most body bytes read. A head that announces more ends the transfer before the
  // receiver hears of it; a body that grows beyond it ends the transfer (Cause::TooLarge).
  std::optional<std::uint64_t> body_limit;
  // The certificate authorities trusted for https, as a PEM file; empty: the system's.
  std::string ca_file;

  // Replaces the value of the header of that name (exact letter case), or appends it.
  void set_header(std::string name, std::string value);
};

// An HTTP token: the rule for methods and header names.
bool valid_token(std::string_view text);

// The one rule for header values: every byte a tab, or at least 32 and not 127 (so CR, LF,
// NUL and the other control bytes are refused); bytes from 128 to 255 pass.
bool valid_header_value(std::string_view value);

// Why the request may not be sent (its method, a header name or a header value breaks the
// rules above), or empty. The text names the header, never its value, which may be a key.
std::string request_problem(const Request& request);

// The CA file that test builds trust for their 127.0.0.1 servers (KAVRIN_TEST_CA_BUNDLE);
// empty in release builds.
std::string test_ca_file();

// Test builds only (KAVRIN_TEST_CONNECT_TO, comma-separated "host:port:127.0.0.1:port"): the
// transfers to those origins connect to a server of the test's own on the loopback address,
// while the address, the certificate check and the allow-list stay those of the real host.
// Empty in release builds; entries that lead anywhere but 127.0.0.1 are ignored.
std::vector<std::string> test_connect_to();

}  // namespace kavrin::http
