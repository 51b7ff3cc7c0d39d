#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "host/result.h"
#include "platform/credential_store.h"

namespace kavrin::keychain {

inline constexpr const char* kService = "kavrin-team";

// The longest wait for the credential store in one call: as long as D-Bus itself waits for a
// reply, which leaves a person time to answer an unlock prompt.
inline constexpr std::chrono::milliseconds kStoreTimeLimit{25000};

// One credential entry: the application's service and the caller's id as account.
class CredentialEntry {
 public:
  CredentialEntry(std::shared_ptr<platform::CredentialStore> store, std::string account)
      : store_(std::move(store)), account_(std::move(account)) {}
  Status set(const std::string& secret) { return store_->set(kService, account_, secret); }
  Result<std::optional<std::string>> get() { return store_->get(kService, account_); }
  Result<bool> remove() { return store_->remove(kService, account_); }

 private:
  std::shared_ptr<platform::CredentialStore> store_;
  std::string account_;
};

// Applies the id rule ("ungültige Kennung"), then opens the entry on the process-wide store,
// which the first call connects.
Result<CredentialEntry> credential_entry(const std::string& id);

// Makes store the process-wide store (tests use a store of their own).
void use_store(std::shared_ptr<platform::CredentialStore> store);

// The time limit of the connection made next and of its calls (tests use a short one).
void use_time_limit(std::chrono::milliseconds limit);

}  // namespace kavrin::keychain
