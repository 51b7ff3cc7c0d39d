#pragma once

#include <memory>
#include <mutex>

#include "google/loopback.h"

namespace kavrin::google {

// The pending sign-in listener, at most one, behind one lock. The lock is held only while a
// listener is swapped in or taken out, never during a wait.
struct GoogleAuth {
  std::mutex mutex;
  std::unique_ptr<LoopbackListener> listener;
};

inline constexpr const char* kGoogleAuthType = "kavrin_lib::google::GoogleAuth";

}  // namespace kavrin::google
