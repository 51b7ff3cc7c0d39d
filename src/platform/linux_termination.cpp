/*
 * Turns SIGTERM, SIGINT and SIGHUP into main-loop callbacks through GLib signal sources that share
 * one heap-allocated handler.
 */
#include <glib-unix.h>

#include <csignal>

#include "platform/termination.h"

namespace kavrin::platform {

void on_termination_request(std::function<void()> on_request) {
  // Lives as long as the process.
  auto* handler = new std::function<void()>(std::move(on_request));
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction current {};
    // A null new action only queries the current one. If the query fails, the signal is still
    // taken over.
    if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    g_unix_signal_add(
        signal,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          // Keeps the source installed, so a second signal calls the handler again.
          return G_SOURCE_CONTINUE;
        },
        handler);
  }
}

}  // namespace kavrin::platform
