#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "dispatch/arguments.h"
#include "dispatch/command_table.h"
#include "host/app.h"
#include "host/result.h"
#include "host/windows.h"
#include "platform/hotkey.h"
#include "platform/tray.h"
#include "platform/window_input.h"

namespace kavrin::quick {

// The platform services quick access uses.
struct Desktop {
  std::shared_ptr<platform::GlobalHotKeys> hotkeys;  // main thread
  std::shared_ptr<platform::TrayFactory> trays;      // main thread
  // Opens window input for the calling thread: its own connection to the display. Asked on
  // the main thread; the opener it returns may run on any thread. Nothing when this display
  // offers no window input (then nothing is pasted).
  std::function<std::optional<std::function<std::unique_ptr<platform::WindowInput>()>>()>
      input_opener;
};

// The waits of a paste: before the first look at the window in front, and after asking the
// remembered window to come forward.
struct PasteTiming {
  std::chrono::milliseconds settle{150};
  std::chrono::milliseconds raise{350};
};

// The tray menu's three texts.
struct Labels {
  std::string open, quick, quit;
};

// Reads the labels argument: an object with the keys open, quick and quit, or an array of
// exactly three texts in that order.
Result<Labels> read_labels(const CommandCall& call);

// Quick access on the host: the commands, the hot-key and tray handlers, and the window
// events. Everything here runs on the main thread, except the paste thread that hide starts.
class QuickAccess {
 public:
  explicit QuickAccess(Desktop desktop, PasteTiming timing = {});

  // quick_configure: stores the flags, rebuilds or removes the tray, then replaces the
  // shortcut. Replies {active}; rejects "invalid", "taken" or the tray's failure.
  Result<Json> configure(App& app, const std::optional<std::string>& shortcut, bool background,
                         bool autopaste, const Labels& labels);
  // quick_hide: hides "quick" and, when asked and allowed, pastes into the remembered window
  // on a thread of its own.
  void hide(App& app, bool paste);
  // quick_open_main: hides "quick" and brings "main" forward.
  void open_main_from_quick(App& app);
  // quick_paste_supported.
  bool paste_supported();

  // The hot key's handler: a press shows a hidden quick window and hides a visible one.
  void toggle_quick(App& app, bool pressed);
  // Remembers the window in front, then centres, shows and focuses "quick" and tells every
  // window "quick-show"; nothing when it is absent or visible already.
  void show_quick(App& app);
  void open_main(App& app);
  void tray_click(App& app, const platform::TrayClick& click);
  void tray_menu(App& app, const std::string& id);
  void on_window_event(App& app, std::string_view label, WindowEvent& event);

  // Brings target forward and sends Ctrl+V once it is in front; nothing when another window
  // stays in front. Blocks for the paste's waits; any thread.
  static void paste_into(platform::WindowInput& input, platform::NativeWindow target,
                         const PasteTiming& timing);

 private:
  platform::NativeWindow foreground_now();

  Desktop desktop_;
  PasteTiming timing_;
  // The main thread's own window input, opened on first use.
  std::unique_ptr<platform::WindowInput> main_input_;
  bool main_input_tried_ = false;
  // When "quick" last hid because it lost the focus. Pressing the shortcut activates its key
  // grab, which takes the focus from "quick" just before the press arrives: a press this soon
  // after such a hide meant to hide the window, not to show it again.
  std::chrono::steady_clock::time_point hidden_by_focus_loss_{};
};

// How soon after a focus-loss hide a shortcut press still counts as the press that caused it.
inline constexpr std::chrono::milliseconds kGrabFocusWindow{500};

inline constexpr const char* kTrayId = "kv-tray";

}  // namespace kavrin::quick
