#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "host/result.h"

namespace kavrin::platform {

// Short secrets in the operating system's credential store, one entry per (service, account).
// Every failure is a plain text describing it; a missing entry is not a failure.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // Creates the entry or replaces its secret.
  virtual Status set(const std::string& service, const std::string& account,
                     const std::string& secret) = 0;
  // The secret, or nothing when there is no entry. A locked store is a failure.
  virtual Result<std::optional<std::string>> get(const std::string& service,
                                                 const std::string& account) = 0;
  // True when an entry was deleted, false when there was none.
  virtual Result<bool> remove(const std::string& service, const std::string& account) = 0;
};

// The failure of a call the credential store has not answered within its time limit.
inline constexpr const char* kStoreTimedOut = "Schlüsselspeicher antwortet nicht";

// Connects the Secret Service of the session (libsecret); fails with its description when
// no service can be reached. The connection and every call of the store end within limit: a
// service that has not answered by then (a silent bus, a prompt nobody answers) is left
// behind and the call fails with kStoreTimedOut.
Result<std::shared_ptr<CredentialStore>> connect_secret_service(std::chrono::milliseconds limit);

}  // namespace kavrin::platform
