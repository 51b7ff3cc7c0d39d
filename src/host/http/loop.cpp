/*
 * Carries out HTTP transfers with one libcurl multi handle driven by a single thread. Loop::start
 * queues a job and wakes that thread; run turns each job into a Transfer, lets curl move data, and
 * ends the transfers that finish, fail, time out or are cancelled. A Transfer follows redirects
 * itself, with a fresh easy handle for each hop, and curl's callbacks pass the final response to
 * the Receiver. A callback that wants the transfer to end sets a flag and returns a short count;
 * hop_done later turns the flag into the Outcome. The Cancellation's mutex is what keeps a cancel
 * and the receiver's data callbacks apart.
 */
#include "host/http/loop.h"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>

#include "host/curl_setup.h"
#include "host/text.h"

namespace kavrin::http {

using Clock = std::chrono::steady_clock;

void Cancellation::cancel() {
  std::lock_guard lock(mutex_);
  cancelled_ = true;
  // The wake-up runs under the lock, so once detach() has returned no cancel can still be using
  // the multi handle through it.
  if (wake_) wake_();
}

bool Cancellation::cancelled() {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

bool Cancellation::attach(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  if (cancelled_) return false;
  wake_ = std::move(wake);
  return true;
}

void Cancellation::detach() {
  std::lock_guard lock(mutex_);
  wake_ = nullptr;
}

std::optional<std::string_view> Head::header(std::string_view name) const {
  for (const auto& header : headers) {
    // The sizes are compared first because strncasecmp looks at name.size() characters only:
    // "Content" would otherwise match "Content-Type".
    if (header.name.size() == name.size() &&
        strncasecmp(header.name.data(), name.data(), name.size()) == 0) {
      return std::string_view(header.value);
    }
  }
  return std::nullopt;
}

std::string failure_text(const Outcome& outcome) {
  switch (outcome.end) {
    case End::Complete:
      return "";
    case End::Stopped:
      return "stopped";
    case End::Cancelled:
      return "cancelled";
    case End::Failed:
      break;
  }
  if (outcome.cause == Cause::Connect || outcome.cause == Cause::Other) {
    return "request failed: " + outcome.text;
  }
  return outcome.text;
}

namespace {

bool is_redirect(long status) {
  // Other 3xx codes, such as 304, reach the receiver as final responses.
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string seconds_text(std::chrono::milliseconds duration) {
  auto ms = duration.count();
  // 30000 ms gives "30 s", while 1500 ms stays "1500 ms", so no fraction is lost.
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

std::string bytes_text(std::uint64_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// Scheme, host and port of a URL, for telling whether a redirect leaves the origin.
std::string origin_of(const std::string& url) {
  CURLU* parsed = curl_url();
  if (!parsed) return "";
  std::string origin;
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
      char* value = nullptr;
      if (curl_url_get(parsed, part, &value, part == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0) ==
              CURLUE_OK &&
          value) {
        for (char* c = value; *c; ++c) *c = static_cast<char>(std::tolower(*c));
        origin += value;
        curl_free(value);
      }
      origin += '|';
    }
  }
  curl_url_cleanup(parsed);
  return origin;
}

bool is_credential(const std::string& name) {
  return strcasecmp(name.c_str(), "Authorization") == 0 ||
         strcasecmp(name.c_str(), "Cookie") == 0 ||
         strcasecmp(name.c_str(), "Proxy-Authorization") == 0;
}

}  // namespace

// What start() hands from the calling thread to the loop's thread; cancellation is never null
// here, because start() makes one when the caller gave none.
struct Loop::Job {
  Request request;
  std::shared_ptr<Receiver> receiver;
  std::shared_ptr<Cancellation> cancellation;
};

// One transfer on the loop: its hops one after another, each on a curl handle of its own.
class Loop::Transfer {
 public:
  // started_ is set once per transfer, so total_timeout covers all hops together; time spent
  // waiting in the inbox is not counted. idle_ reads request_, which is declared before it and so
  // is already moved in.
  Transfer(Job job, CURLM* multi)
      : request_(std::move(job.request)),
        receiver_(std::move(job.receiver)),
        cancellation_(std::move(job.cancellation)),
        multi_(multi),
        started_(Clock::now()),
        idle_(request_.idle_timeout) {}

  ~Transfer() { close_hop(); }

  // Starts the first hop; the outcome when the transfer ends before it.
  std::optional<Outcome> begin() {
    // A cancel that came while the job was still queued is caught here, before any handle exists.
    if (!cancellation_->attach([multi = multi_] { curl_multi_wakeup(multi); })) {
      return ended(End::Cancelled);
    }
    if (std::string problem = request_problem(request_); !problem.empty()) {
      return failed(Cause::Invalid, problem);
    }
    if (!curl_ready()) return failed(Cause::Other, "HTTP is not available");
    return open_hop();
  }

  // A hop's handle has finished: the next hop of a redirect, or the end.
  std::optional<Outcome> hop_done(CURLcode code) {
    // Cancelled, too large and stopped all reach this point as the same curl write error, since
    // each makes a callback return 0. The flags must therefore be looked at before the code is
    // taken for a real failure.
    if (cancellation_->cancelled()) return ended(End::Cancelled);
    if (too_large_) return too_large();
    if (code != CURLE_OK) {
      if (stopped_) return ended(End::Stopped);
      return curl_failure(code);
    }
    if (!redirect_) return ended(End::Complete);
    char* location = nullptr;
    curl_easy_getinfo(easy_, CURLINFO_REDIRECT_URL, &location);
    if (!location) return failed(Cause::Redirect, "redirect to an unusable location");
    // The location string belongs to the easy handle and open_hop() clears head_, so both are
    // copied before the hop is closed.
    std::string next = location;
    long status = head_.status;
    close_hop();
    // With max_redirects 5 the fifth redirect is followed and the sixth fails. With 0 this is not
    // reached, as head_complete() hands the redirect response to the receiver.
    if (++hops_ > request_.max_redirects) return failed(Cause::Redirect, "too many redirects");
    // 303, and 301/302 after a POST, go on as GET without the body, as browsers do.
    if (status == 303 || ((status == 301 || status == 302) && request_.method == "POST")) {
      // HEAD stays HEAD, so that a redirect does not start a body download.
      if (request_.method != "HEAD") request_.method = "GET";
      request_.body.reset();
    }
    if (origin_of(next) != origin_of(request_.url)) {
      // The headers are erased from the request itself, so a later hop back to the first origin
      // goes without them too.
      std::erase_if(request_.headers, [](const Header& h) { return is_credential(h.name); });
    }
    request_.url = std::move(next);
    return open_hop();
  }

  // Cancelled, out of time or idle for too long: the end, without waiting for curl.
  std::optional<Outcome> check(Clock::time_point now) {
    if (cancellation_->cancelled()) return ended(End::Cancelled);
    if (request_.total_timeout.count() > 0 && now >= started_ + request_.total_timeout) {
      return failed(connected() ? Cause::Timeout : Cause::Connect,
                    "timed out after " + seconds_text(request_.total_timeout));
    }
    if (idle_.count() > 0 && now >= last_activity_ + idle_) {
      return failed(Cause::Idle, "timed out: no data for " + seconds_text(idle_));
    }
    return std::nullopt;
  }

  // How long the loop may wait before check() must run again.
  int wait_budget_ms(Clock::time_point now) const {
    // Takes the nearest of the long wait, the total deadline and the idle deadline. With 500 ms
    // left the result is 501: the cast drops fractions of a millisecond, and without the extra one
    // the loop would spin on zero waits just before a deadline. A deadline already past gives 0.
    auto until = now + std::chrono::milliseconds(kLongWaitMs);
    if (request_.total_timeout.count() > 0)
      until = std::min(until, started_ + request_.total_timeout);
    if (idle_.count() > 0) until = std::min(until, last_activity_ + idle_);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1;
    return static_cast<int>(std::clamp<long long>(ms, 0, kLongWaitMs));
  }

  // Ends the transfer: its connection closed, then the receiver's on_end.
  void finish(const Outcome& outcome) {
    // on_end runs last and without the cancellation's lock, so the receiver may call cancel() or
    // start another transfer from it.
    close_hop();
    cancellation_->detach();
    receiver_->on_end(outcome);
  }

  static constexpr int kLongWaitMs = 30000;

  // The receiver's on_read_end, when body pieces came since the last one.
  void read_end() {
    // run() asks every active transfer after each pass; the flag keeps those that received no body
    // quiet.
    if (!body_since_read_end_) return;
    body_since_read_end_ = false;
    cancellation_->while_live([&] { receiver_->on_read_end(); });
  }

 private:
  Outcome ended(End end) const { return {end, Cause::None, "", head_done_}; }
  Outcome failed(Cause cause, std::string text) const {
    return {End::Failed, cause, std::move(text), head_done_};
  }
  Outcome too_large() const {
    // body_limit is set whenever this is called: too_large_ is raised only after a comparison with
    // it.
    return failed(Cause::TooLarge,
                  "the response is larger than " + bytes_text(*request_.body_limit));
  }

  bool connected() const {
    if (head_done_) return true;
    if (!easy_) return false;
    // The pre-transfer time stays 0 until connecting and the TLS handshake are done. Each hop has
    // a new handle, so a stalled connect after a redirect still counts as a connection failure.
    curl_off_t pretransfer = 0;
    curl_easy_getinfo(easy_, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    return pretransfer > 0;
  }

  Outcome curl_failure(CURLcode code) const {
    // curl does not fill the buffer for every error; open_hop() empties it so that an old text is
    // not reported.
    std::string text = error_text_[0] ? error_text_ : curl_easy_strerror(code);
    switch (code) {
      // This is how curl reports a plain http URL when configure() allowed https alone.
      case CURLE_UNSUPPORTED_PROTOCOL:
        return failed(Cause::Refused, text);
      case CURLE_COULDNT_RESOLVE_PROXY:
      case CURLE_COULDNT_RESOLVE_HOST:
      case CURLE_COULDNT_CONNECT:
      case CURLE_SSL_CONNECT_ERROR:
      case CURLE_PEER_FAILED_VERIFICATION:
      case CURLE_SSL_CACERT_BADFILE:
      case CURLE_SSL_CERTPROBLEM:
        return failed(Cause::Connect, text);
      case CURLE_OPERATION_TIMEDOUT:
        // A stalled connect ends with 28 too; only a made connection tells it apart.
        return failed(connected() ? Cause::Timeout : Cause::Connect, text);
      default:
        return failed(Cause::Other, text);
    }
  }

  std::optional<Outcome> open_hop() {
    // Asked for every hop, so a redirect cannot lead to a URL that the caller would have refused
    // at the start.
    if (request_.allow_url) {
      auto allowed = request_.allow_url(request_.url);
      if (!allowed.ok()) {
        const Json& error = allowed.error();
        return failed(Cause::Refused, error.is_string() ? error.get<std::string>() : error.dump());
      }
    }
    easy_ = curl_easy_init();
    if (!easy_) return failed(Cause::Other, "HTTP is not available");
    // State of a single hop starts afresh; hops_ and started_ carry on, since their limits span
    // the whole chain.
    head_ = Head{};
    head_done_ = redirect_ = stopped_ = too_large_ = false;
    received_ = 0;
    seen_ = 0;
    error_text_[0] = 0;
    // The idle time starts with the hop, so it also limits connecting and waiting for the head.
    last_activity_ = Clock::now();
    configure();
    curl_multi_add_handle(multi_, easy_);
    return std::nullopt;
  }

  // Can be called repeatedly, as finish() and the destructor both do. The handle must leave the
  // multi handle before its cleanup, and the lists go after it because curl uses them without
  // copying.
  void close_hop() {
    if (easy_) {
      curl_multi_remove_handle(multi_, easy_);
      curl_easy_cleanup(easy_);
      easy_ = nullptr;
    }
    if (header_list_) {
      curl_slist_free_all(header_list_);
      header_list_ = nullptr;
    }
    if (connect_to_list_) {
      curl_slist_free_all(connect_to_list_);
      connect_to_list_ = nullptr;
    }
  }

  void configure() {
    CURL* easy = easy_;
    // Lets run() find the transfer that a finished handle belongs to.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_URL, request_.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR,
                     request_.allow_plain_http ? "http,https" : "https");
    // Keeps curl from using signals for time-outs, which would not suit a process with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // hop_done() follows redirects instead, so that allow_url, the hop limit and the credential
    // rule apply each time.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // A connection serves one hop and is closed at its end, never kept for another request.
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text_);
    // Reads of up to 256 KiB: a fast body reaches its receiver in fewer, larger pieces (each
    // piece of a stream is one hand-over to the page); a slow one still comes as it arrives.
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024);
    if (request_.connect_timeout.count() > 0) {
      curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                       static_cast<long>(request_.connect_timeout.count()));
    }
    if (!request_.ca_file.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, request_.ca_file.c_str());
    for (const auto& entry : test_connect_to())
      connect_to_list_ = curl_slist_append(connect_to_list_, entry.c_str());
    if (connect_to_list_) curl_easy_setopt(easy, CURLOPT_CONNECT_TO, connect_to_list_);
    bool has_content_type = false;
    for (const auto& header : request_.headers) {
      header_list_ = curl_slist_append(header_list_, (header.name + ": " + header.value).c_str());
      if (strcasecmp(header.name.c_str(), "Content-Type") == 0) has_content_type = true;
    }
    // Each request carries exactly its own headers: no Accept, no Expect, no form type.
    header_list_ = curl_slist_append(header_list_, "Accept:");
    // A name with nothing after its colon tells curl to leave out the header it would add by
    // itself.
    header_list_ = curl_slist_append(header_list_, "Expect:");
    if (!has_content_type) header_list_ = curl_slist_append(header_list_, "Content-Type:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, header_list_);

    const std::string& method = request_.method;
    // A POST without a body still sends one of length 0; a DELETE sends one only if the request
    // has it; GET and HEAD never do.
    bool sends_body = method != "GET" && method != "HEAD" && (request_.body || method == "POST");
    if (method == "GET") {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (method == "POST") {
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
    } else {
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    if (sends_body) {
      const std::string& body = request_.body ? *request_.body : kNoBody;
      // The explicit size lets a body contain zero bytes. curl keeps the pointer without copying
      // the data, so the body must stay in place until close_hop(); hop_done() resets it only
      // after that.
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
    }
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::header_callback);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::write_callback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    if (idle_.count() > 0) {
      // Sent bytes count as activity too, so a long upload is not taken for a silent peer.
      curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
      curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::progress_callback);
      curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    }
  }

  static size_t header_callback(char* data, size_t size, size_t count, void* self_ptr) {
    auto* self = static_cast<Transfer*>(self_ptr);
    size_t length = size * count;
    self->last_activity_ = Clock::now();
    std::string_view line(data, length);
    if (line.starts_with("HTTP/")) {
      // A new response (after an interim 1xx one): its head starts afresh.
      self->head_ = Head{};
      // In "HTTP/1.1 404 Not Found" the spaces are at 8 and 12, and the text after the second is
      // "Not Found". The code itself is taken from curl at the end of the head.
      size_t first = line.find(' ');
      size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
      if (second != std::string_view::npos) {
        self->head_.status_text = trim_ascii_space(line.substr(second + 1));
      }
      return length;
    }
    std::string text = trim_ascii_space(line);
    if (!text.empty()) {
      size_t colon = text.find(':');
      if (colon != std::string::npos) {
        self->head_.headers.push_back(
            {trim_ascii_space(text.substr(0, colon)), trim_ascii_space(text.substr(colon + 1))});
      }
      return length;
    }
    // The blank line that ends a head.
    long status = 0;
    curl_easy_getinfo(self->easy_, CURLINFO_RESPONSE_CODE, &status);
    // An interim response such as 100 is passed over; the next status line clears what it left in
    // head_.
    if (status < 200 && status != 0) return length;
    return self->head_complete(status) ? length : 0;
  }

  // False ends the hop.
  bool head_complete(long status) {
    if (head_done_ || redirect_) return true;
    head_.status = status;
    head_.url = request_.url;
    // A redirect status without a Location header is treated as a final response.
    if (request_.max_redirects > 0 && is_redirect(status) && head_.header("Location")) {
      redirect_ = true;  // its body is dropped; the next hop follows
      return true;
    }
    head_done_ = true;
    // The length stays -1 when the server does not declare one; write_callback() then enforces the
    // limit while the body arrives.
    curl_off_t length = -1;
    curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length >= 0) head_.content_length = static_cast<std::uint64_t>(length);
    // The answer to a HEAD may declare a large length although no body follows.
    bool has_body = request_.method != "HEAD";
    if (has_body && request_.body_limit && head_.content_length &&
        *head_.content_length > *request_.body_limit) {
      too_large_ = true;
      return false;
    }
    BodyReading reading{true, idle_};
    bool live = cancellation_->while_live([&] { receiver_->on_head(head_, reading); });
    if (!live) return false;
    idle_ = reading.idle_timeout;
    // The idle time restarts here, so time the receiver spent in on_head is not counted as
    // silence.
    last_activity_ = Clock::now();
    if (!reading.read) stopped_ = true;
    return reading.read;
  }

  static size_t write_callback(char* data, size_t size, size_t count, void* self_ptr) {
    auto* self = static_cast<Transfer*>(self_ptr);
    size_t length = size * count;
    self->last_activity_ = Clock::now();
    // Claiming the bytes as used lets the hop end normally, which hop_done() needs to go on to the
    // next one.
    if (self->redirect_) return length;
    if (!self->head_done_ && !self->head_complete(0)) return 0;
    self->received_ += length;
    // With a limit of 1000, 900 bytes and then 200 make 1100, and the second piece is not
    // delivered; exactly 1000 bytes pass.
    if (self->request_.body_limit && self->received_ > *self->request_.body_limit) {
      self->too_large_ = true;
      return 0;
    }
    bool more = true;
    bool live = self->cancellation_->while_live(
        [&] { more = self->receiver_->on_body(std::string_view(data, length)); });
    if (!live) return 0;
    self->body_since_read_end_ = true;
    if (!more) {
      self->stopped_ = true;
      return 0;
    }
    return length;
  }

  static int progress_callback(void* self_ptr, curl_off_t, curl_off_t down, curl_off_t,
                               curl_off_t up) {
    auto* self = static_cast<Transfer*>(self_ptr);
    // curl calls this even when nothing moves, so only a changed total counts as activity.
    if (down + up != self->seen_) {
      self->seen_ = down + up;
      self->last_activity_ = Clock::now();
    }
    return 0;
  }

  inline static const std::string kNoBody;

  Request request_;
  std::shared_ptr<Receiver> receiver_;
  std::shared_ptr<Cancellation> cancellation_;
  // Borrowed from the Loop, which joins its thread, and so ends every transfer, before it frees
  // the handle.
  CURLM* multi_;
  Clock::time_point started_;
  std::chrono::milliseconds idle_;
  CURL* easy_ = nullptr;
  curl_slist* header_list_ = nullptr;
  curl_slist* connect_to_list_ = nullptr;
  char error_text_[CURL_ERROR_SIZE] = {0};
  int hops_ = 0;
  Head head_;
  bool head_done_ = false;
  bool redirect_ = false;
  bool stopped_ = false;
  bool too_large_ = false;
  bool body_since_read_end_ = false;
  std::uint64_t received_ = 0;
  curl_off_t seen_ = 0;
  Clock::time_point last_activity_;
};

Loop::Loop() {
  (void)curl_ready();
  multi_ = curl_multi_init();
  // Each transfer keeps a connection of its own.
  curl_multi_setopt(multi_, CURLMOPT_PIPELINING, CURLPIPE_NOTHING);
}

Loop::~Loop() {
  stop();
  curl_multi_cleanup(multi_);
}

std::shared_ptr<Cancellation> Loop::start(Request request, std::shared_ptr<Receiver> receiver,
                                          std::shared_ptr<Cancellation> cancellation) {
  if (!cancellation) cancellation = std::make_shared<Cancellation>();
  {
    std::unique_lock lock(mutex_);
    if (!stopped_ && !stopping_) {
      inbox_.push_back({std::move(request), std::move(receiver), cancellation});
      // Created under the lock, so that two callers at once cannot start two threads.
      if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
      lock.unlock();
      // A wake-up sent while the loop is not waiting is remembered by curl and ends its next wait
      // at once, so the job is not left lying.
      curl_multi_wakeup(multi_);
      return cancellation;
    }
  }
  // Called after the lock is released, because the receiver may call start() again and the mutex
  // is not recursive.
  receiver->on_end({End::Cancelled, Cause::None, "", false});
  return cancellation;
}

void Loop::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    stopping_ = true;
  }
  curl_multi_wakeup(multi_);
  // Joined without the lock, which run() needs in order to see stopping_. For the same reason of
  // waiting, stop() must not be called from a receiver's callback on the loop's thread.
  if (thread_.joinable()) thread_.join();
  std::vector<Job> left;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    left.swap(inbox_);
  }
  for (auto& job : left) job.receiver->on_end({End::Cancelled, Cause::None, "", false});
}

void Loop::run() {
  std::vector<std::unique_ptr<Transfer>> active;
  // Takes the transfer out of the list before on_end runs and destroys it afterwards. Later
  // entries move down by one, so callers must not advance their index.
  auto end = [&](size_t index, const Outcome& outcome) {
    std::unique_ptr<Transfer> transfer = std::move(active[index]);
    active.erase(active.begin() + static_cast<std::ptrdiff_t>(index));
    transfer->finish(outcome);
  };
  for (;;) {
    std::vector<Job> arrived;
    bool stopping;
    {
      std::lock_guard lock(mutex_);
      // Taken together with stopping_ under one lock: start() adds nothing once that is set, so
      // this is then the last batch, and it is cancelled below before curl moves any data for it.
      arrived.swap(inbox_);
      stopping = stopping_;
    }
    for (auto& job : arrived) {
      auto transfer = std::make_unique<Transfer>(std::move(job), multi_);
      if (auto early = transfer->begin()) {
        transfer->finish(*early);
        continue;
      }
      active.push_back(std::move(transfer));
    }
    if (stopping) {
      while (!active.empty()) end(0, {End::Cancelled, Cause::None, "", false});
      return;
    }
    int running = 0;
    curl_multi_perform(multi_, &running);
    // Done before the finished handles are collected, so on_read_end for the last pieces comes
    // before on_end.
    for (auto& transfer : active) transfer->read_end();
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      Transfer* done = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &done);
      // Copied first, because the message is no longer valid once hop_done() removes its handle.
      CURLcode code = message->data.result;
      for (size_t i = 0; i < active.size(); ++i) {
        if (active[i].get() != done) continue;
        // No outcome means that a redirect opened its next hop, and the transfer stays in the
        // list.
        if (auto outcome = done->hop_done(code)) end(i, *outcome);
        break;
      }
    }
    auto now = Clock::now();
    int wait_ms = Transfer::kLongWaitMs;
    for (size_t i = 0; i < active.size();) {
      if (auto outcome = active[i]->check(now)) {
        end(i, *outcome);
        continue;
      }
      wait_ms = std::min(wait_ms, active[i]->wait_budget_ms(now));
      ++i;
    }
    // The wait ends early on socket activity, on curl's own timers and on a wake-up.
    curl_multi_poll(multi_, nullptr, 0, wait_ms, nullptr);
  }
}

}  // namespace kavrin::http
