/*
 * Runs HTTP exchanges on libcurl in two ways: perform_exchange blocks its caller on a multi handle
 * of its own, StreamLoop drives many transfers on one thread with a shared one. Both wrap a
 * request in a Transfer, which sets up the easy handle, feeds the ResponseReader from curl's
 * callbacks and turns curl's code into an ExchangeResult. An Interrupt lets other threads end an
 * exchange: abort() sets a flag and wakes the poll, after which check() sees the flag.
 */
#include "ai/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "host/curl_setup.h"

namespace kavrin::ai {

// The wake-up runs with the mutex held, so once detach() has returned no abort can still touch the
// multi handle. The mutex is not recursive: neither a wake-up nor a while_live() body may call
// back into the same Interrupt.
void Interrupt::abort() {
  std::lock_guard lock(mutex_);
  aborted_ = true;
  if (wake_) wake_();
}

bool Interrupt::aborted() {
  std::lock_guard lock(mutex_);
  return aborted_;
}

// Flag and wake-up share one lock, so an abort either comes first and makes this return false, or
// comes later and finds the wake-up to call.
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

CURLM* new_multi() {
  (void)curl_ready();
  return curl_multi_init();
}

}  // namespace

// One request and its response on a curl handle; a multi handle drives it (its own in
// perform_exchange, the shared one of a StreamLoop).
class Transfer {
 public:
  // Keeps references, so request and reader must outlive the Transfer; interrupt may be null.
  // After prepare() the object must stay at its address, because curl holds pointers to it and to
  // its error buffer.
  Transfer(const HttpRequest& request, ResponseReader& reader, Interrupt* interrupt)
      : request_(request), reader_(reader), interrupt_(interrupt) {}

  ~Transfer() {
    if (easy_) curl_easy_cleanup(easy_);
    if (headers_) curl_slist_free_all(headers_);
  }

  // The handle ready to be added, or the early end of the exchange.
  CURL* prepare(ExchangeResult& early) {
    if (!request_.invalid.empty()) {
      early = failed(TransportError::Cause::Other, request_.invalid);
      return nullptr;
    }
    (void)curl_ready();
    easy_ = curl_easy_init();
    if (!easy_) {
      early = failed(TransportError::Cause::Other, "client could not be built");
      return nullptr;
    }
    configure();
    return easy_;
  }

  // Aborted or idle too long: the exchange ends here without waiting for curl.
  std::optional<ExchangeResult> check(Clock::time_point now) {
    if (aborted()) return ended(ExchangeEnd::Aborted);
    // The idle limit applies only once the head is in, with the value on_head returned; before
    // that curl's own time-outs rule. Zero turns it off.
    if (head_done_ && idle_.count() > 0 && now >= last_activity_ + idle_) {
      return ended(ExchangeEnd::Idle);
    }
    return std::nullopt;
  }

  // How long a wait may last before check() must run again.
  int wait_budget_ms(Clock::time_point now) const {
    if (!head_done_ || idle_.count() <= 0) return kLongWaitMs;
    auto remaining =
        std::chrono::duration_cast<std::chrono::milliseconds>(last_activity_ + idle_ - now);
    // The cast cuts off fractions, so 1 ms is added: with 12.4 ms left the wait is 13 ms and the
    // next check() finds the limit passed, while 12 ms would wake it too early.
    return static_cast<int>(std::clamp<long long>(remaining.count() + 1, 0, kLongWaitMs));
  }

  // A write callback that returns 0 makes curl report a write error, so stopped_ and the interrupt
  // are asked before the code is interpreted; otherwise a reader's own stop would come out as
  // Failed. A body read to its end stays Complete even if an abort arrived meanwhile.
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

  static constexpr int kLongWaitMs = 30000;

 private:
  bool aborted() { return interrupt_ && interrupt_->aborted(); }

  ExchangeResult ended(ExchangeEnd end) { return {end, head_done_, TransportError{}}; }

  ExchangeResult failed(TransportError::Cause cause, std::string text) {
    return {ExchangeEnd::Failed, head_done_, TransportError{cause, std::move(text)}};
  }

  void configure() {
    curl_easy_setopt(easy_, CURLOPT_URL, request_.url.c_str());
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
    // A connection serves one exchange and is closed at its end, never kept for the next.
    curl_easy_setopt(easy_, CURLOPT_FORBID_REUSE, 1L);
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
    // A name with a colon and no value makes curl leave out the header it would add by itself.
    headers_ = curl_slist_append(headers_, "Expect:");
    if (!has_content_type) headers_ = curl_slist_append(headers_, "Content-Type:");
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    if (request_.method == "POST") {
      const std::string& body = request_.body ? *request_.body : empty_;
      curl_easy_setopt(easy_, CURLOPT_POST, 1L);
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      // curl keeps this pointer without copying, so the body must live as long as the transfer.
      // That is why a missing body is replaced by the member empty_ and not by a temporary.
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, body.data());
    } else {
      curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::header_callback);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::write_callback);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  }

  static size_t header_callback(char* data, size_t size, size_t count, void* self_ptr) {
    auto* self = static_cast<Transfer*>(self_ptr);
    std::string_view line(data, size * count);
    // The bare line break ends a header block. Interim blocks are passed over: a 103 followed by a
    // 200 reaches the reader once, with 200.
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
    auto* self = static_cast<Transfer*>(self_ptr);
    size_t length = size * count;
    if (!self->head_done_) self->head_complete(0);
    if (self->aborted()) return 0;
    if (!self->reader_.on_body(std::string_view(data, length))) {
      self->stopped_ = true;
      return 0;
    }
    // Taken after the reader has returned, so the time it spends on a piece does not count as
    // waiting for the server.
    self->last_activity_ = Clock::now();
    return length;
  }

  const HttpRequest& request_;
  ResponseReader& reader_;
  Interrupt* interrupt_;
  CURL* easy_ = nullptr;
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
  Transfer transfer(request, reader, interrupt);
  ExchangeResult early = ExchangeResult::of(ExchangeEnd::Failed);
  CURL* easy = transfer.prepare(early);
  if (!easy) return early;
  CURLM* multi = curl_multi_init();
  curl_multi_add_handle(multi, easy);
  std::optional<ExchangeResult> result;
  if (interrupt && !interrupt->attach([multi] { curl_multi_wakeup(multi); })) {
    result = ExchangeResult::of(ExchangeEnd::Aborted);
  }
  while (!result) {
    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg == CURLMSG_DONE) result = transfer.finished(message->data.result);
    }
    if (result) break;
    auto now = Clock::now();
    // Asked after curl's messages, so a response that completed in this round is not reported as
    // idle.
    result = transfer.check(now);
    if (result) break;
    // The wait ends early on socket activity, on curl's own timers and on an abort.
    curl_multi_poll(multi, nullptr, 0, transfer.wait_budget_ms(now), nullptr);
  }
  if (interrupt) interrupt->detach();
  // The easy handle has to leave the multi handle before either is freed; the Transfer frees it on
  // leaving scope.
  curl_multi_remove_handle(multi, easy);
  curl_multi_cleanup(multi);
  return *result;
}

StreamLoop::StreamLoop() : multi_(new_multi()) {
  // Each exchange keeps a connection of its own.
  curl_multi_setopt(multi_, CURLMOPT_PIPELINING, CURLPIPE_NOTHING);
  thread_ = std::thread([this] { run(); });
}

StreamLoop::~StreamLoop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  curl_multi_wakeup(multi_);
  thread_.join();
  curl_multi_cleanup(multi_);
}

void StreamLoop::start(std::shared_ptr<StreamJob> job) {
  {
    std::lock_guard lock(mutex_);
    inbox_.push_back(std::move(job));
  }
  // curl remembers a wake-up sent between two polls, so a job queued just before the wait is still
  // picked up at once.
  curl_multi_wakeup(multi_);
}

// The transfer sits behind a pointer so that the address curl's callbacks hold stays the same when
// the vector moves its entries.
struct StreamLoop::Active {
  std::shared_ptr<StreamJob> job;
  std::unique_ptr<Transfer> transfer;
  CURL* easy;
};

void StreamLoop::run() {
  std::vector<Active> active;
  // The order matters: the interrupt is detached and the connection closed before finished() runs,
  // as StreamJob promises. The loop's mutex is not held then, so finished() may call start().
  auto end = [&](size_t index, const ExchangeResult& result) {
    Active entry = std::move(active[index]);
    active.erase(active.begin() + static_cast<std::ptrdiff_t>(index));
    entry.job->interrupt->detach();
    curl_multi_remove_handle(multi_, entry.easy);
    entry.transfer.reset();  // closes the connection
    entry.job->finished(result);
  };
  for (;;) {
    std::vector<std::shared_ptr<StreamJob>> arrived;
    bool stopping;
    {
      std::lock_guard lock(mutex_);
      arrived.swap(inbox_);
      stopping = stopping_;
    }
    for (auto& job : arrived) {
      auto transfer = std::make_unique<Transfer>(job->request, job->reader(), job->interrupt.get());
      ExchangeResult early = ExchangeResult::of(ExchangeEnd::Failed);
      CURL* easy = transfer->prepare(early);
      if (!easy) {
        job->finished(early);
        continue;
      }
      curl_multi_add_handle(multi_, easy);
      active.push_back({job, std::move(transfer), easy});
      if (!job->interrupt->attach([multi = multi_] { curl_multi_wakeup(multi); })) {
        end(active.size() - 1, ExchangeResult::of(ExchangeEnd::Aborted));
      }
    }
    // Tested after the arrivals are taken in, so a job that came together with the stop also gets
    // its finished().
    if (stopping) {
      while (!active.empty()) end(0, ExchangeResult::of(ExchangeEnd::Aborted));
      return;
    }
    int running = 0;
    curl_multi_perform(multi_, &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      for (size_t i = 0; i < active.size(); ++i) {
        if (active[i].easy == message->easy_handle) {
          end(i, active[i].transfer->finished(message->data.result));
          break;
        }
      }
    }
    auto now = Clock::now();
    int wait_ms = Transfer::kLongWaitMs;
    for (size_t i = 0; i < active.size();) {
      if (auto result = active[i].transfer->check(now)) {
        // Entry i is erased and the next one moves into its place, so i stays as it is.
        end(i, *result);
        continue;
      }
      // The nearest deadline sets the wait: budgets of 30000 and 4001 ms give 4001.
      wait_ms = std::min(wait_ms, active[i].transfer->wait_budget_ms(now));
      ++i;
    }
    curl_multi_poll(multi_, nullptr, 0, wait_ms, nullptr);
  }
}

}  // namespace kavrin::ai
