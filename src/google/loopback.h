#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/result.h"

namespace kavrin::google {

// The limits of one wait; tests shorten them.
struct WaitTimes {
  std::chrono::milliseconds total{180'000};
  std::chrono::milliseconds receive{5'000};
  std::chrono::milliseconds poll{100};
};

// A TCP listener on 127.0.0.1 at a port the system chose, waiting for the browser's redirect
// after the sign-in. Closed when destroyed.
class LoopbackListener {
 public:
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  // Opens the listener (backlog 128); fails with a description of what went wrong.
  static Result<std::unique_ptr<LoopbackListener>> open();

  unsigned short port() const { return port_; }

  // The socket machinery, known only to the implementation.
  struct Parts;
  Parts& parts() { return *parts_; }

 private:
  LoopbackListener(std::unique_ptr<Parts> parts, unsigned short port);
  std::unique_ptr<Parts> parts_;
  unsigned short port_;
};

// The result codes of a wait that brought no authorization code.
inline constexpr const char* kTimeout = "timeout";
inline constexpr const char* kDenied = "denied";
inline constexpr const char* kState = "state";
inline constexpr const char* kIo = "io";

// Serves connections one after another until a request carries `error` or `code`, answering
// each with the result page or a not-found reply. The authorization code, or a failure whose
// error is one of the codes above. The listener is closed when it returns. Blocks: run it on
// the blocking pool.
Result<std::string> loopback_wait(std::unique_ptr<LoopbackListener> listener,
                                  std::string_view expected_state,
                                  const WaitTimes& times = WaitTimes{});

// One parameter of a query ("a=1&b=2"), decoded ("+" a space, "%XX" a byte); nothing when no
// pair has exactly that name.
std::optional<std::string> query_param(std::string_view query, std::string_view name);

// The whole HTTP reply that carries the result page with the given message.
std::string page_reply(std::string_view message);

inline constexpr std::string_view kSuccessMessage =
    "Angemeldet. Du kannst dieses Fenster schließen und zu Kavrin zurückkehren.<br>Signed in. "
    "You can close this window and return to Kavrin.";
inline constexpr std::string_view kFailureMessage =
    "Die Anmeldung wurde nicht abgeschlossen. Bitte versuche es in Kavrin erneut.<br>Sign-in "
    "was not completed. Please try again in Kavrin.";
inline constexpr std::string_view kNotFoundReply =
    "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

}  // namespace kavrin::google
