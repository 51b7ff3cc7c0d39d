#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kavrin::platform {

// A native top-level window of the desktop session; 0 stands for none.
using NativeWindow = std::uintptr_t;

// The desktop's window in front, bringing a window forward, and synthetic key input. One
// instance belongs to one thread: each has its own connection to the display.
class WindowInput {
 public:
  virtual ~WindowInput() = default;
  // The window that has the focus as the window manager reports it, or 0.
  virtual NativeWindow foreground_window() = 0;
  // Asks the window manager to bring the window to the front and focus it; its answer is not
  // awaited.
  virtual void activate_window(NativeWindow window) = 0;
  // Sends Ctrl down, V down, V up, Ctrl up to whatever has the keyboard focus.
  virtual void send_paste_keys() = 0;
};

// The name of the display the windows are on when it is an X11 display with the synthetic
// input extension; nothing otherwise (then nothing can be pasted). Main thread only.
std::optional<std::string> x11_input_display();

// Opens a connection of its own to the X display (EWMH for the window in front, XTest for the
// keys); null when it cannot be opened. Any thread.
std::unique_ptr<WindowInput> open_x11_window_input(const std::string& display);

}  // namespace kavrin::platform
