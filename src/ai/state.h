#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "ai/http.h"
#include "host/runtime.h"

namespace kavrin::ai {

// A running chat as its cancel reaches it: the task, and the interrupt that wakes its
// network wait and silences its events.
struct ChatEntry {
  TaskHandle task;
  std::shared_ptr<Interrupt> interrupt;

  void abort() const {
    interrupt->abort();
    task.abort();
  }
};

// Running chats by request id, behind one lock.
struct AiState {
  std::mutex mutex;
  std::unordered_map<std::string, ChatEntry> chats;
  // Carries every chat's network exchange; made by the first chat.
  std::shared_ptr<StreamLoop> loop;
};

inline constexpr const char* kAiStateType = "kavrin_lib::ai::AiState";

}  // namespace kavrin::ai
