#include "google/commands.h"

#include "dispatch/arguments.h"
#include "google/loopback.h"
#include "google/state.h"

namespace kavrin::google {
namespace {

Result<Json> auth_start(CommandCall& call) {
  auto state = call.app.state<GoogleAuth>();
  if (!state) return fail(kIo);
  auto listener = LoopbackListener::open();
  if (!listener) return fail(kIo);
  const unsigned short port = (*listener)->port();
  // The listener held before (an abandoned sign-in) is closed as it is replaced.
  std::unique_ptr<LoopbackListener> replaced;
  {
    std::lock_guard lock(state->mutex);
    replaced = std::exchange(state->listener, std::move(*listener));
  }
  return Json(port);
}

// The wait blocks for up to three minutes on the blocking pool and answers when it ends; it
// holds no worker meanwhile.
void auth_wait(CommandCall& call, ResponderPtr reply) {
  auto state = call.app.state<GoogleAuth>();
  if (!state) return reply->reject(kIo);
  auto expected = read_string(call, "expectedState");
  if (!expected) return reply->reject(expected.error());
  std::unique_ptr<LoopbackListener> listener;
  {
    std::lock_guard lock(state->mutex);
    listener = std::move(state->listener);
  }
  if (!listener) return reply->reject(kIo);
  // Shared only to move it into the job: std::function needs a copyable callable.
  auto held = std::make_shared<std::unique_ptr<LoopbackListener>>(std::move(listener));
  call.app.runtime().spawn_blocking(
      [held, expected = std::move(*expected), reply](const CancelFlag&) {
        Result<std::string> result = fail(kIo);
        try {
          result = loopback_wait(std::move(*held), expected);
        } catch (...) {
          // A wait that did not run to its end.
        }
        if (!result) return reply->reject(result.error());
        reply->resolve(Json(std::move(result).value()));
      });
}

}  // namespace

void register_commands(CommandTable& table) {
  table.add("google_auth_start", auth_start);
  table.add_deferred("google_auth_wait", auth_wait);
}

}  // namespace kavrin::google
