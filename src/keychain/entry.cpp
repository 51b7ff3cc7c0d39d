#include "keychain/entry.h"

#include <mutex>
#include <shared_mutex>

#include "dispatch/arguments.h"

namespace kavrin::keychain {
namespace {

// The process-wide connection to the credential store: made once, reused until exit.
struct DefaultStore {
  std::shared_mutex mutex;
  std::shared_ptr<platform::CredentialStore> store;
};

DefaultStore& default_store() {
  static DefaultStore instance;
  return instance;
}

Result<std::shared_ptr<platform::CredentialStore>> store() {
  auto& shared = default_store();
  {
    std::shared_lock lock(shared.mutex);
    if (shared.store) return shared.store;
  }
  std::unique_lock lock(shared.mutex);
  if (!shared.store) {
    // A failed connection is not kept: a store that appears later is found by the next call.
    auto connected = platform::connect_secret_service();
    if (!connected) return connected.failure();
    shared.store = *connected;
  }
  return shared.store;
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

}  // namespace kavrin::keychain
