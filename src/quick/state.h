#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

namespace kavrin::quick {

// Quick access: the registered shortcut, the window that was in front when "quick" was shown,
// the tray icon, background mode and automatic pasting, each behind its own lock.
struct QuickState {
  std::mutex shortcut_mutex;
  std::optional<std::string> shortcut;
  std::mutex foreground_mutex;
  std::optional<unsigned long> foreground;
  std::mutex tray_mutex;
  bool tray = false;
  std::atomic<bool> background{false};
  std::atomic<bool> autopaste{false};
};

inline constexpr const char* kQuickStateType = "kavrin_lib::quick::QuickState";

}  // namespace kavrin::quick
