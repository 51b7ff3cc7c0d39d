#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/result.h"

namespace kavrin::plugins {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One outbound HTTPS request as the HTTP plugin and the updater send it.
struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HeaderList headers;
  std::optional<std::string> body;
  std::chrono::milliseconds connect_timeout{0};  // 0: libcurl's default
  std::chrono::milliseconds total_timeout{0};    // 0: none
  // No byte in either direction for this long ends the request, so a stalled peer cannot
  // hold a caller forever.
  std::chrono::milliseconds idle_timeout{30000};
  int max_redirects = 10;
  std::string ca_bundle;  // empty: the system's trust store
};

struct HttpHead {
  long status = 0;
  std::string status_text;
  std::string url;  // after redirects
  HeaderList headers;
  std::optional<std::uint64_t> content_length;
};

struct HttpHandlers {
  // Asked before every hop, the first included; a failure ends the request with it.
  std::function<Status(const std::string& url)> allow;
  // The final response's head, once, before any of its body.
  std::function<void(const HttpHead& head)> on_head;
  // A piece of the final response's body; false stops the transfer.
  std::function<bool(const char* data, size_t size)> on_body;
};

// A request in flight. run() blocks its (worker) thread until the response has been read;
// cancel() may be called from any thread and wakes it at once. Redirects are followed here,
// never by libcurl, so that each hop passes handlers.allow; https only.
class HttpTransfer {
 public:
  explicit HttpTransfer(HttpRequest request) : request_(std::move(request)) {}
  Status run(const HttpHandlers& handlers);
  void cancel();
  bool cancelled() const { return cancelled_.load(); }

 private:
  HttpRequest request_;
  std::atomic<bool> cancelled_{false};
  std::mutex mutex_;
  void* multi_ = nullptr;  // the CURLM while run() is in libcurl
};

// True when a header name is an HTTP token and the value has no CR, LF or NUL.
bool valid_header(const std::string& name, const std::string& value);

// The CA file that test builds trust for 127.0.0.1 servers (KAVRIN_TEST_CA_BUNDLE); empty
// in release builds.
std::string test_ca_bundle();

}  // namespace kavrin::plugins
