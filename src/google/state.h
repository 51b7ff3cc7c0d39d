#pragma once

#include <mutex>

namespace kavrin::google {

// The pending sign-in listener (a listening socket), at most one, behind one lock.
struct GoogleAuth {
  std::mutex mutex;
  int listener = -1;
};

inline constexpr const char* kGoogleAuthType = "kavrin_lib::google::GoogleAuth";

}  // namespace kavrin::google
