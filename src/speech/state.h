#pragma once

#include <mutex>
#include <string>
#include <unordered_map>

#include "host/runtime.h"

namespace kavrin::speech {

// The loaded engine, the active recorder and the running downloads, each behind its own lock.
struct SpeechState {
  std::mutex engine_mutex;
  std::mutex recorder_mutex;
  std::mutex downloads_mutex;
  std::unordered_map<std::string, CancelFlagPtr> downloads;
};

inline constexpr const char* kSpeechStateType = "kavrin_lib::speech::SpeechState";

}  // namespace kavrin::speech
