#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ai/endpoint.h"
#include "ai/errors.h"

namespace kavrin::ai {

// Lets another thread stop a running exchange at once: abort() wakes the exchange's wait.
// Work done through while_live() never runs after abort() has returned, which is how a
// cancelled chat is kept from emitting anything more.
class Interrupt {
 public:
  void abort();
  bool aborted();
  template <class F>
  bool while_live(F&& fn) {
    std::lock_guard lock(mutex_);
    if (aborted_) return false;
    fn();
    return true;
  }

  // For the exchange: the wake-up of its wait, set while it runs. False when already aborted.
  bool attach(std::function<void()> wake);
  void detach();

 private:
  std::mutex mutex_;
  bool aborted_ = false;
  std::function<void()> wake_;
};

// Why a request could not be sent or its answer not be read.
struct TransportError {
  enum class Cause { Connect, Timeout, Other } cause = Cause::Other;
  std::string text;  // the client's display text; never holds a header value
};

// unreachable (with the text), timeout (empty) or bad_response (with the text).
CommandError classify_transport_error(const TransportError& error);

struct ResponseHead {
  long status = 0;
  std::string content_type;
};

class ResponseReader {
 public:
  virtual ~ResponseReader() = default;
  // The final response head. Returns the longest wait allowed for each piece of the body
  // from now on, or zero for no limit.
  virtual std::chrono::milliseconds on_head(const ResponseHead& head) = 0;
  // One piece of the body; false stops reading and drops the rest.
  virtual bool on_body(std::string_view piece) = 0;
};

enum class ExchangeEnd {
  Complete,  // the whole body was read
  Stopped,   // the reader stopped it
  Aborted,   // the interrupt stopped it
  Idle,      // a piece of the body took longer than the reader allowed
  Failed,    // sending or reading failed: see error
};

struct ExchangeResult {
  ExchangeEnd end;
  bool head_received = false;
  TransportError error;

  static ExchangeResult of(ExchangeEnd end) { return {end, false, TransportError{}}; }
};

// Sends the request on a connection of its own (closed when this returns) and feeds the
// response to reader. Follows no redirect: a provider key must never go to another host.
ExchangeResult perform_exchange(const HttpRequest& request, ResponseReader& reader,
                                Interrupt* interrupt);

// An exchange run by a StreamLoop: what to send, where the response goes, and what to do at
// its end. Its interrupt aborts it at once.
class StreamJob {
 public:
  virtual ~StreamJob() = default;
  virtual ResponseReader& reader() = 0;
  // Called once on the loop's thread when the exchange has ended; its connection is closed.
  virtual void finished(const ExchangeResult& result) = 0;

  HttpRequest request;
  std::shared_ptr<Interrupt> interrupt = std::make_shared<Interrupt>();
};

// Runs any number of streamed exchanges side by side on one thread of its own, each on its
// own connection, so that a long stream or a silent server holds no worker of the runtime.
// Its end aborts whatever still runs.
class StreamLoop {
 public:
  StreamLoop();
  ~StreamLoop();
  StreamLoop(const StreamLoop&) = delete;
  StreamLoop& operator=(const StreamLoop&) = delete;

  void start(std::shared_ptr<StreamJob> job);

 private:
  struct Active;
  void run();

  void* multi_;  // CURLM
  std::mutex mutex_;
  std::vector<std::shared_ptr<StreamJob>> inbox_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace kavrin::ai
