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

Result<Json> auth_wait(CommandCall& call) {
  auto state = call.app.state<GoogleAuth>();
  if (!state) return fail(kIo);
  auto expected = read_string(call, "expectedState");
  if (!expected) return expected.failure();
  std::unique_ptr<LoopbackListener> listener;
  {
    std::lock_guard lock(state->mutex);
    listener = std::move(state->listener);
  }
  if (!listener) return fail(kIo);
  // The wait blocks for up to three minutes, so it runs on the blocking pool. The listener is
  // shared with the job only to move it in: std::function needs a copyable callable.
  auto held = std::make_shared<std::unique_ptr<LoopbackListener>>(std::move(listener));
  auto outcome = call.app.runtime()
                     .run_blocking([held, expected = std::move(*expected)]() {
                       return loopback_wait(std::move(*held), expected);
                     })
                     .get();
  // A job that did not run to its end.
  if (!outcome) return fail(kIo);
  Result<std::string> result = std::move(outcome).value();
  if (!result) return result.failure();
  return Json(std::move(result).value());
}

}  // namespace

void register_commands(CommandTable& table) {
  table.add("google_auth_start", auth_start);
  table.add("google_auth_wait", auth_wait);
}

}  // namespace kavrin::google
