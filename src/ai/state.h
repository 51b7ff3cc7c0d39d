#pragma once

#include <mutex>
#include <string>
#include <unordered_map>

#include "host/runtime.h"

namespace kavrin::ai {

// Running chats by request id, behind one lock.
struct AiState {
  std::mutex mutex;
  std::unordered_map<std::string, TaskHandle> chats;
};

inline constexpr const char* kAiStateType = "kavrin_lib::ai::AiState";

}  // namespace kavrin::ai
