#include "ai/http.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace kavrin::ai {

void Interrupt::abort() {
  std::lock_guard lock(mutex_);
  aborted_ = true;
  if (wake_) wake_();
}

bool Interrupt::aborted() {
  std::lock_guard lock(mutex_);
  return aborted_;
}

bool Interrupt::attach(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  if (aborted_) return false;
  wake_ = std::move(wake);
  return true;
}

void Interrupt::detach() {
  std::lock_guard lock(mutex_);
  wake_ = nullptr;
}

CommandError classify_transport_error(const TransportError& error) {
  switch (error.cause) {
    case TransportError::Cause::Connect:
      return {kind::kUnreachable, sanitize_message(error.text)};
    case TransportError::Cause::Timeout:
      return {kind::kTimeout, ""};
    default:
      return {kind::kBadResponse, sanitize_message(error.text)};
  }
}

namespace {

using Clock = std::chrono::steady_clock;

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// One request and its response, driven through a multi handle so that an abort can wake the
// wait at once.
class Exchange {
 public:
  Exchange(const HttpRequest& request, ResponseReader& reader, Interrupt* interrupt)
      : request_(request), reader_(reader), interrupt_(interrupt) {}

  ~Exchange() {
    if (interrupt_) interrupt_->detach();
    if (multi_ && easy_) curl_multi_remove_handle(multi_, easy_);
    if (easy_) curl_easy_cleanup(easy_);
    if (multi_) curl_multi_cleanup(multi_);
    if (headers_) curl_slist_free_all(headers_);
  }

  ExchangeResult run() {
    if (!request_.invalid.empty()) return failed(TransportError::Cause::Other, request_.invalid);
    init_curl_once();
    easy_ = curl_easy_init();
    multi_ = curl_multi_init();
    if (!easy_ || !multi_) return failed(TransportError::Cause::Other, "client could not be built");
    configure();
    curl_multi_add_handle(multi_, easy_);
    if (interrupt_ && !interrupt_->attach([multi = multi_] { curl_multi_wakeup(multi); })) {
      return ended(ExchangeEnd::Aborted);
    }

    for (;;) {
      int running = 0;
      curl_multi_perform(multi_, &running);
      if (aborted()) return ended(ExchangeEnd::Aborted);
      if (stopped_) return ended(ExchangeEnd::Stopped);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg == CURLMSG_DONE) return finished(message->data.result);
      }
      // The wait ends early on socket activity, on curl's own timers and on an abort.
      int wait_ms = 30000;
      if (head_done_ && idle_.count() > 0) {
        auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
            last_activity_ + idle_ - Clock::now());
        if (remaining.count() <= 0) return ended(ExchangeEnd::Idle);
        wait_ms = static_cast<int>(std::min<long long>(remaining.count() + 1, wait_ms));
      }
      curl_multi_poll(multi_, nullptr, 0, wait_ms, nullptr);
    }
  }

 private:
  bool aborted() { return interrupt_ && interrupt_->aborted(); }

  ExchangeResult ended(ExchangeEnd end) { return {end, head_done_, TransportError{}}; }

  ExchangeResult failed(TransportError::Cause cause, std::string text) {
    return {ExchangeEnd::Failed, head_done_, TransportError{cause, std::move(text)}};
  }

  ExchangeResult finished(CURLcode code) {
    if (code == CURLE_OK) return ended(ExchangeEnd::Complete);
    if (stopped_) return ended(ExchangeEnd::Stopped);
    if (aborted()) return ended(ExchangeEnd::Aborted);
    std::string text = error_text_[0] ? error_text_ : curl_easy_strerror(code);
    curl_off_t pretransfer = 0;
    curl_easy_getinfo(easy_, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    // A stalled connect and a silent server both end with 28; only whether the connection
    // (with TLS) was made tells them apart.
    bool connected = pretransfer > 0 || head_done_;
    switch (code) {
      case CURLE_COULDNT_RESOLVE_PROXY:
      case CURLE_COULDNT_RESOLVE_HOST:
      case CURLE_COULDNT_CONNECT:
      case CURLE_SSL_CONNECT_ERROR:
      case CURLE_PEER_FAILED_VERIFICATION:
      case CURLE_SSL_CACERT_BADFILE:
      case CURLE_SSL_CERTPROBLEM:
        return failed(TransportError::Cause::Connect, text);
      case CURLE_OPERATION_TIMEDOUT:
        return failed(connected ? TransportError::Cause::Timeout : TransportError::Cause::Connect,
                      text);
      default:
        return failed(TransportError::Cause::Other, text);
    }
  }

  void configure() {
    curl_easy_setopt(easy_, CURLOPT_URL, request_.url.c_str());
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_text_);
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, request_.connect_timeout_ms);
    if (request_.total_timeout_ms > 0) {
      curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, request_.total_timeout_ms);
    }
    bool has_content_type = false;
    for (const auto& header : request_.headers) {
      std::string line = header.name + ": " + header.value;
      headers_ = curl_slist_append(headers_, line.c_str());
      if (curl_strequal(header.name.c_str(), "Content-Type")) has_content_type = true;
    }
    // Each request carries exactly its own headers: no Accept, no Expect, no form type.
    headers_ = curl_slist_append(headers_, "Accept:");
    headers_ = curl_slist_append(headers_, "Expect:");
    if (!has_content_type) headers_ = curl_slist_append(headers_, "Content-Type:");
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    if (request_.method == "POST") {
      const std::string& body = request_.body ? *request_.body : empty_;
      curl_easy_setopt(easy_, CURLOPT_POST, 1L);
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, body.data());
    } else {
      curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Exchange::header_callback);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Exchange::write_callback);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  }

  static size_t header_callback(char* data, size_t size, size_t count, void* self_ptr) {
    auto* self = static_cast<Exchange*>(self_ptr);
    std::string_view line(data, size * count);
    if (line == "\r\n" || line == "\n") {
      long status = 0;
      curl_easy_getinfo(self->easy_, CURLINFO_RESPONSE_CODE, &status);
      if (status >= 200 || status == 0) self->head_complete(status);
    }
    return size * count;
  }

  void head_complete(long status) {
    if (head_done_) return;
    head_done_ = true;
    ResponseHead head;
    head.status = status;
    char* type = nullptr;
    curl_easy_getinfo(easy_, CURLINFO_CONTENT_TYPE, &type);
    if (type) head.content_type = type;
    idle_ = reader_.on_head(head);
    last_activity_ = Clock::now();
  }

  static size_t write_callback(char* data, size_t size, size_t count, void* self_ptr) {
    auto* self = static_cast<Exchange*>(self_ptr);
    size_t length = size * count;
    if (!self->head_done_) self->head_complete(0);
    if (self->aborted()) return 0;
    if (!self->reader_.on_body(std::string_view(data, length))) {
      self->stopped_ = true;
      return 0;
    }
    self->last_activity_ = Clock::now();
    return length;
  }

  const HttpRequest& request_;
  ResponseReader& reader_;
  Interrupt* interrupt_;
  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  curl_slist* headers_ = nullptr;
  char error_text_[CURL_ERROR_SIZE] = {0};
  const std::string empty_;
  bool head_done_ = false;
  bool stopped_ = false;
  std::chrono::milliseconds idle_{0};
  Clock::time_point last_activity_;
};

ExchangeResult perform_exchange(const HttpRequest& request, ResponseReader& reader,
                                Interrupt* interrupt) {
  Exchange exchange(request, reader, interrupt);
  return exchange.run();
}

}  // namespace kavrin::ai
