#pragma once

// The host's one HTTP transfer core: every request of the process (page fetches, the
// updater, AI chats and model lists, downloads, the cloud drive) runs on one libcurl multi
// loop with a thread of its own, so that waiting on the network never holds a thread of the
// runtime's pools. Callers differ only in the policy their Request carries.
//
// Threading contract:
// - Loop::start and Cancellation::cancel may be called from any thread, also from inside a
//   receiver's on_end; neither waits for the network.
// - A receiver's callbacks run on the loop's thread, one at a time and in order: on_head at
//   most once, then on_body for each piece, then on_end exactly once, last (also when the
//   transfer never reached the network). Keep them short: the loop serves every other
//   transfer between them. Hand work that grows with the data to the runtime.
// - Once cancel() has returned, on_head and on_body of that transfer are never called again
//   (one that was running has finished); on_end follows with End::Cancelled. cancel() must not
//   be called from inside on_head or on_body: return false there instead.
//
// A streamed download to a file that resumes, reports progress and can be cancelled:
//
//   http::Request request;
//   request.url = model_url;
//   request.set_header("Range", "bytes=" + std::to_string(have) + "-");
//   request.idle_timeout = std::chrono::seconds(30);
//   request.ca_file = http::test_ca_file();  // or the caller's own CA file
//   auto cancel = app.runtime().http().start(std::move(request), receiver);
//   // receiver: on_head checks for 206 (or 200: start over), on_body writes the piece to
//   // the file and emits progress, on_end closes the file and reports; cancel->cancel()
//   // from the cancel command ends it at once.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/http/request.h"

namespace kavrin::http {

// Stops one transfer from any thread and wakes the loop at once. It also serves as the
// caller's own "has it been cancelled" flag, and while_live() runs work that must never
// happen after a cancel (a chat's events) under the same lock as the callbacks.
class Cancellation {
 public:
  void cancel();
  bool cancelled();
  // Runs fn unless cancelled, under the lock that cancel() takes; false when cancelled.
  template <class F>
  bool while_live(F&& fn) {
    std::lock_guard lock(mutex_);
    if (cancelled_) return false;
    fn();
    return true;
  }

  // For the loop: the wake-up of its wait while the transfer runs. False when cancelled.
  bool attach(std::function<void()> wake);
  void detach();

 private:
  std::mutex mutex_;
  bool cancelled_ = false;
  std::function<void()> wake_;
};

// The head of the final response (after the redirects the request follows).
struct Head {
  long status = 0;
  std::string status_text;  // the reason phrase of HTTP/1.x; empty for HTTP/2
  std::string url;          // the URL of the final hop
  Headers headers;          // in the order received
  std::optional<std::uint64_t> content_length;

  // The value of the first header of that name (any letter case).
  std::optional<std::string_view> header(std::string_view name) const;
};

// What a receiver decides once it has seen the head.
struct BodyReading {
  bool read = true;  // false: the transfer ends here (End::Stopped)
  // The longest wait for each piece of the body from now on: the request's idle time-out
  // unless changed here; 0: none.
  std::chrono::milliseconds idle_timeout{0};
};

enum class End {
  Complete,   // the whole body was read
  Stopped,    // the receiver stopped it
  Cancelled,  // Cancellation::cancel, or the loop's end
  Failed,     // see Outcome::cause and Outcome::text
};

enum class Cause {
  None,
  Invalid,   // the request may not be sent (request_problem); nothing went on the wire
  Refused,   // allow_url or the scheme rule refused a hop
  Redirect,  // too many redirects, or one to an unusable location
  Connect,   // no connection (DNS, refused, TLS, certificate, connect time-out)
  Timeout,   // total_timeout, after the connection was made
  Idle,      // nothing received for longer than the idle time-out
  TooLarge,  // the body exceeds body_limit
  Other,     // sending or reading failed otherwise
};

struct Outcome {
  End end = End::Complete;
  Cause cause = Cause::None;
  std::string text;  // for End::Failed: a display text; never holds a header value
  bool head_received = false;

  bool complete() const { return end == End::Complete; }
};

// The display text of a transfer that did not complete: "request failed: " with libcurl's
// text for a connection or transfer error, the core's own text for the other causes,
// "cancelled" for a cancelled transfer and "stopped" for a stopped one.
std::string failure_text(const Outcome& outcome);

class Receiver {
 public:
  virtual ~Receiver() = default;
  // The final response's head, before any of its body.
  virtual void on_head(const Head& head, BodyReading& reading) {}
  // One piece of the body, in order; false stops the transfer (End::Stopped).
  virtual bool on_body(std::string_view piece) = 0;
  // After the pieces that one pass over the connection gave (one read of the network may hold
  // many), so that a receiver can hand them on together.
  virtual void on_read_end() {}
  // The end, exactly once and last; the connection is closed by then.
  virtual void on_end(const Outcome& outcome) = 0;
};

// The loop. Made by the runtime (Runtime::http()); its thread starts with the first transfer.
// Its end (Runtime::shutdown) cancels whatever still runs.
class Loop {
 public:
  Loop();
  ~Loop();
  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;

  // Starts a transfer on a connection of its own (closed at its end, never reused). Returns
  // its cancellation: the given one, or a new one. After stop(), on_end(End::Cancelled)
  // comes at once, on the calling thread.
  std::shared_ptr<Cancellation> start(Request request, std::shared_ptr<Receiver> receiver,
                                      std::shared_ptr<Cancellation> cancellation = nullptr);

  // Cancels every transfer, waits for their on_end and ends the thread.
  void stop();

 private:
  struct Job;
  class Transfer;
  void run();

  void* multi_;  // CURLM
  std::mutex mutex_;
  std::vector<Job> inbox_;
  bool stopping_ = false;
  bool stopped_ = false;
  std::thread thread_;
};

}  // namespace kavrin::http
