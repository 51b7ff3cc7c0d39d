#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "host/http/loop.h"
#include "host/runtime.h"

namespace kavrin::ai {

// A running chat as its cancel reaches it: the task, and the cancellation that ends its
// transfer at once and silences its events.
struct ChatEntry {
  TaskHandle task;
  std::shared_ptr<http::Cancellation> cancellation;

  void abort() const {
    cancellation->cancel();
    task.abort();
  }
};

// Running chats by request id, behind one lock.
struct AiState {
  std::mutex mutex;
  std::unordered_map<std::string, ChatEntry> chats;
};

inline constexpr const char* kAiStateType = "kavrin_lib::ai::AiState";

}  // namespace kavrin::ai
