/*
 * Performs a request as a chain of hops, each with fresh libcurl handles and a Hop record of its
 * own. The callbacks fill that record: they collect the head, tell redirects from final responses,
 * pass the final body on and note when bytes last moved. run() drives the handles until the hop
 * ends, then uses the record to return, fail or continue at the next URL. cancel() reaches it from
 * another thread through an atomic flag and a wakeup of the multi handle, which is published under
 * a mutex.
 */
#include "host/plugins/http_client.h"

#include <curl/curl.h>
#include <strings.h>

#include <cstdlib>

#include "build_config.h"
#include "host/curl_setup.h"
#include "host/text.h"

namespace kavrin::plugins {
namespace {

using Clock = std::chrono::steady_clock;

// Takes an unsigned char because std::isalnum is undefined for negative values, which bytes from
// 0x80 up would be as a signed char.
bool token_char(unsigned char c) {
  if (std::isalnum(c)) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// Other 3xx codes, such as 304, are handed to the caller as final responses.
bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The state of one hop, shared with libcurl's callbacks.
struct Hop {
  // Handlers and flag are borrowed from run(), which keeps the Hop on its stack until the easy
  // handle is gone. Callbacks run inside libcurl calls on that same thread, so the fields need no
  // lock.
  const HttpHandlers* handlers = nullptr;
  const std::atomic<bool>* cancelled = nullptr;
  CURL* easy = nullptr;
  std::string url;
  HttpHead head;
  bool head_complete = false;
  bool redirect = false;
  bool stopped_by_body = false;
  // Starts at creation, so time spent connecting without any traffic counts as idle too.
  Clock::time_point last_activity = Clock::now();
  curl_off_t seen = 0;
};

// libcurl passes one header line per call, without a closing NUL, and aborts the transfer if the
// returned count differs from the length.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* hop = static_cast<Hop*>(user);
  size_t length = size * count;
  hop->last_activity = Clock::now();
  std::string line(data, length);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new response (after an interim 1xx one): start its head afresh.
    hop->head = HttpHead{};
    hop->head_complete = false;
    // For "HTTP/1.1 404 Not Found" the blanks are at 8 and 12, so the text from 13 on, "Not
    // Found", is kept. Without a second blank the text stays empty.
    size_t first = line.find(' ');
    size_t second = first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
    if (second != std::string::npos)
      hop->head.status_text = trim_ascii_space(line.substr(second + 1));
    return length;
  }
  std::string text = trim_ascii_space(line);
  if (!text.empty()) {
    size_t colon = text.find(':');
    if (colon != std::string::npos) {
      hop->head.headers.emplace_back(trim_ascii_space(text.substr(0, colon)),
                                     trim_ascii_space(text.substr(colon + 1)));
    }
    return length;
  }
  // The blank line that ends a head.
  long status = 0;
  curl_easy_getinfo(hop->easy, CURLINFO_RESPONSE_CODE, &status);
  // An interim head ends here without being reported; the next status line starts over.
  if (status < 200) return length;
  hop->head.status = status;
  hop->head.url = hop->url;
  hop->head_complete = true;
  bool has_location = false;
  for (const auto& [name, value] : hop->head.headers) {
    // Header names ignore case. A redirect status without this header is delivered as a final
    // response.
    has_location = has_location || strcasecmp(name.c_str(), "location") == 0;
  }
  hop->redirect = is_redirect(status) && has_location;
  if (hop->redirect) return length;
  curl_off_t content_length = -1;
  curl_easy_getinfo(hop->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &content_length);
  // libcurl gives -1 when the length is unknown, as with a chunked body; the optional then stays
  // empty.
  if (content_length >= 0) hop->head.content_length = static_cast<std::uint64_t>(content_length);
  if (hop->handlers->on_head) hop->handlers->on_head(hop->head);
  return length;
}

size_t on_write(char* data, size_t size, size_t count, void* user) {
  auto* hop = static_cast<Hop*>(user);
  size_t length = size * count;
  hop->last_activity = Clock::now();
  if (hop->redirect || !hop->head_complete) return length;  // a redirect's body is dropped
  if (hop->cancelled->load() || (hop->handlers->on_body && !hop->handlers->on_body(data, length))) {
    // Lets run() report "cancelled" instead of libcurl's write error.
    hop->stopped_by_body = true;
    return CURL_WRITEFUNC_ERROR;
  }
  return length;
}

int on_progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  auto* hop = static_cast<Hop*>(user);
  // The counts are running totals: going from 1000 to 1500 renews the idle clock, a second 1500
  // does not. Uploaded bytes count as well, so a long upload is not taken for a stall.
  if (down + up != hop->seen) {
    hop->seen = down + up;
    hop->last_activity = Clock::now();
  }
  return hop->cancelled->load() ? 1 : 0;
}

}  // namespace

bool valid_header(const std::string& name, const std::string& value) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (!token_char(c)) return false;
  }
  // The length 3 is needed: without it the literal would end at its NUL and that byte would go
  // unchecked. An empty value passes.
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

std::string test_ca_bundle() {
  if constexpr (build::kTestBuild) {
    if (const char* path = std::getenv("KAVRIN_TEST_CA_BUNDLE"); path && *path) return path;
  }
  return "";
}

void HttpTransfer::cancel() {
  // The flag is set before the lock: if run() has not published its handle yet, it sees the flag
  // before it polls. The mutex keeps the handle from being freed during the wakeup. The flag is
  // not reset, so a cancelled transfer stays cancelled.
  cancelled_.store(true);
  std::lock_guard lock(mutex_);
  if (multi_) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

Status HttpTransfer::run(const HttpHandlers& handlers) {
  if (!curl_ready()) return fail("HTTP is not available");
  const auto started = Clock::now();
  std::string url = request_.url;
  std::string method = request_.method;
  std::optional<std::string> body = request_.body;

  for (int hop_number = 0;; ++hop_number) {
    if (cancelled_.load()) return fail("cancelled");
    // Hop 0 is the original request, so a limit of 10 permits 11 requests in all.
    if (hop_number > request_.max_redirects) return fail("too many redirects");
    if (handlers.allow) {
      auto allowed = handlers.allow(url);
      if (!allowed.ok()) return allowed;
    }
    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    if (!easy || !multi) {
      if (easy) curl_easy_cleanup(easy);
      if (multi) curl_multi_cleanup(multi);
      return fail("HTTP is not available");
    }
    Hop hop;
    hop.handlers = &handlers;
    hop.cancelled = &cancelled_;
    hop.easy = easy;
    hop.url = url;
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request_.headers) {
      headers = curl_slist_append(headers, (name + ": " + value).c_str());
    }
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for timeouts, which is unsuitable on a worker thread.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_write);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &hop);
    // The progress callback is called only when this is off.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &hop);
    if (!request_.ca_bundle.empty())
      curl_easy_setopt(easy, CURLOPT_CAINFO, request_.ca_bundle.c_str());
    if (request_.connect_timeout.count() > 0) {
      curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                       static_cast<long>(request_.connect_timeout.count()));
    }
    if (request_.total_timeout.count() > 0) {
      auto left = request_.total_timeout -
                  std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
      // The total limit spans all hops: with 10000 ms and 4000 used, this hop gets 6000. It is
      // never set to 0, which libcurl reads as no limit.
      if (left.count() <= 0) left = std::chrono::milliseconds(1);
      curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    }
    if (method == "GET") {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
      // Naming HEAD through CUSTOMREQUEST would change just the word sent, and libcurl would still
      // wait for a body.
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    if (body && method != "GET" && method != "HEAD") {
      // The explicit size lets the body contain NUL bytes. libcurl does not copy the data, so body
      // must stay unchanged until the easy handle is cleaned up.
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body->data());
    }
    curl_multi_add_handle(multi, easy);
    {
      std::lock_guard lock(mutex_);
      multi_ = multi;
    }

    CURLcode result = CURLE_OK;
    bool finished = false, idle = false;
    while (!finished) {
      int running = 0;
      if (curl_multi_perform(multi, &running) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE) {
          result = message->data.result;
          finished = true;
        }
      }
      if (finished || cancelled_.load()) break;
      if (Clock::now() - hop.last_activity > request_.idle_timeout) {
        idle = true;
        break;
      }
      // Waits at most 200 ms, so the idle limit is checked regularly; traffic or cancel() ends the
      // wait sooner.
      curl_multi_poll(multi, nullptr, 0, 200, nullptr);
    }
    {
      // Withdrawn before the cleanup, so cancel() cannot wake a freed handle.
      std::lock_guard lock(mutex_);
      multi_ = nullptr;
    }
    curl_multi_remove_handle(multi, easy);
    long status = hop.head.status;
    std::string next;
    bool bad_location = false;
    if (finished && result == CURLE_OK && hop.redirect) {
      char* location = nullptr;
      // libcurl resolves a relative Location against the current URL. The string belongs to the
      // easy handle and must be copied before the cleanup.
      curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
      if (!location) bad_location = true;
      if (location) next = location;
    }
    curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
    curl_slist_free_all(headers);

    // Checked first, so a cancel is reported as such whatever else ended the hop.
    if (cancelled_.load()) return fail("cancelled");
    if (idle) {
      return fail("timed out: no data for " + std::to_string(request_.idle_timeout.count() / 1000) +
                  " s");
    }
    if (!finished) return fail("HTTP transfer failed");
    if (result != CURLE_OK) {
      if (hop.stopped_by_body) return fail("cancelled");
      return fail(std::string("request failed: ") + curl_easy_strerror(result));
    }
    if (bad_location) return fail("redirect to an unusable location");
    if (next.empty()) return ok_status();
    // 303, and 301/302 after a POST, continue as GET without the body, as browsers do.
    if (status == 303 || ((status == 301 || status == 302) && method == "POST")) {
      // A POST answered with 302 goes on as GET, while a PUT with 302, or any method with 307,
      // keeps its method and body. HEAD stays HEAD even after 303.
      if (method != "HEAD") method = "GET";
      body.reset();
    }
    url = next;
  }
}

}  // namespace kavrin::plugins
