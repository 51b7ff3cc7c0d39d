#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "platform/hotkey.h"
#include "platform/tray.h"
#include "platform/window_input.h"

namespace kavrin::quick {

// Quick access: the registered shortcut, the window that was in front when "quick" was last
// shown, the tray icon, background mode and automatic pasting. Each field has its own lock and
// no lock guards two fields; where two are held, autopaste is taken before target.
struct QuickState {
  std::mutex hotkey_mutex;
  std::optional<platform::HotKey> hotkey;
  std::mutex target_mutex;
  platform::NativeWindow target = 0;
  std::mutex tray_mutex;
  std::unique_ptr<platform::TrayIcon> tray;  // only while background mode is on
  std::mutex background_mutex;
  bool background = false;
  std::mutex autopaste_mutex;
  bool autopaste = false;

  bool background_on() {
    std::lock_guard lock(background_mutex);
    return background;
  }
};

inline constexpr const char* kQuickStateType = "kavrin_lib::quick::QuickState";

}  // namespace kavrin::quick
