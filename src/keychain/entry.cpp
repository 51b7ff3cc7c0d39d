#include "keychain/entry.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include "dispatch/arguments.h"

namespace kavrin::keychain {
namespace {

// The process-wide connection to the credential store: made once, reused until exit. One
// attempt to connect runs at a time; calls that arrive meanwhile take its result, so a store
// that never answers costs each of them one time limit, not one after another.
struct DefaultStore {
  std::shared_mutex mutex;
  std::shared_ptr<platform::CredentialStore> store;

  std::mutex attempt_mutex;
  std::condition_variable attempt_ended;
  bool connecting = false;
  std::uint64_t attempts = 0;
  std::optional<Failure> last_failure;
  std::chrono::milliseconds limit = kStoreTimeLimit;
};

DefaultStore& default_store() {
  static DefaultStore instance;
  return instance;
}

std::shared_ptr<platform::CredentialStore> connected_store(DefaultStore& shared) {
  std::shared_lock lock(shared.mutex);
  return shared.store;
}

Result<std::shared_ptr<platform::CredentialStore>> store() {
  auto& shared = default_store();
  if (auto store = connected_store(shared)) return store;
  std::unique_lock lock(shared.attempt_mutex);
  if (shared.connecting) {
    std::uint64_t running = shared.attempts;
    shared.attempt_ended.wait(lock, [&] { return shared.attempts != running; });
    if (auto store = connected_store(shared)) return store;
    return *shared.last_failure;
  }
  shared.connecting = true;
  auto limit = shared.limit;
  lock.unlock();
  auto connected = platform::connect_secret_service(limit);
  lock.lock();
  shared.connecting = false;
  ++shared.attempts;
  if (connected) {
    std::unique_lock write(shared.mutex);
    shared.store = *connected;
  } else {
    // A failed connection is not kept: a store that appears later is found by the next call.
    shared.last_failure = connected.failure();
  }
  shared.attempt_ended.notify_all();
  return connected;
}

}  // namespace

Result<CredentialEntry> credential_entry(const std::string& id) {
  if (!valid_id(id)) return fail(kInvalidId);
  auto opened = store();
  if (!opened) return opened.failure();
  return CredentialEntry(*opened, id);
}

void use_store(std::shared_ptr<platform::CredentialStore> store) {
  auto& shared = default_store();
  std::unique_lock lock(shared.mutex);
  shared.store = std::move(store);
}

void use_time_limit(std::chrono::milliseconds limit) {
  auto& shared = default_store();
  std::lock_guard lock(shared.attempt_mutex);
  shared.limit = limit;
}

}  // namespace kavrin::keychain
