#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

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

 private:
  friend class Exchange;
  // False when already aborted.
  bool attach(std::function<void()> wake);
  void detach();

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
};

// Sends the request on a connection of its own (closed when this returns) and feeds the
// response to reader. Follows no redirect: a provider key must never go to another host.
ExchangeResult perform_exchange(const HttpRequest& request, ResponseReader& reader,
                                Interrupt* interrupt);

}  // namespace kavrin::ai
