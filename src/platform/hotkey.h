#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "host/result.h"

namespace kavrin::platform {

// Modifier flags of a hot key.
inline constexpr std::uint32_t kModCtrl = 1;
inline constexpr std::uint32_t kModAlt = 2;
inline constexpr std::uint32_t kModShift = 4;
inline constexpr std::uint32_t kModSuper = 8;

// A global shortcut: the modifier set, the key as an X keysym, and an id that tells hot keys
// apart (equal for equal hot keys).
struct HotKey {
  std::uint32_t modifiers = 0;
  std::uint32_t key = 0;
  std::uint32_t id = 0;
  bool operator==(const HotKey&) const = default;
};

// Parses "Ctrl+Alt+Shift+P": modifiers "Ctrl" (or "Control"), "Alt", "Shift", "Super" (or
// "Meta", "Win"), each at most once, then one key token: a letter, a digit, "F1" to "F24",
// "Space", "Up", "Down", "Left" or "Right". Tokens match without regard to case; blanks
// around a token are allowed. Fails with a description.
Result<HotKey> parse_hotkey(std::string_view text);

// Global shortcuts of the desktop session. Main thread only (the event-loop thread); the
// handlers are called there too, with true for a press and false for a release. A key held
// down reports one press, not one per repetition.
class GlobalHotKeys {
 public:
  using Handler = std::function<void(bool pressed)>;
  virtual ~GlobalHotKeys() = default;
  // Fails when the session refuses the hot key (another program holds it, no keyboard key
  // gives its key, no display to grab on); then nothing of it stays registered.
  virtual Status register_hotkey(const HotKey& hotkey, Handler handler) = 0;
  // Releases the hot key and drops its handler; an unknown hot key is a failure.
  virtual Status unregister_hotkey(const HotKey& hotkey) = 0;
};

// Grabs the keys on the root window of the X display the windows are on (XGrabKey). Can be
// built before the display is open; every call needs it open.
std::unique_ptr<GlobalHotKeys> make_x11_hotkeys();

}  // namespace kavrin::platform
