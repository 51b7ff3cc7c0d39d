#pragma once

#include <string>
#include <string_view>

#include "host/context.h"
#include "host/result.h"

namespace kavrin {

// What application code may do with the windows "main" and "quick". Main thread only; the
// GTK backend lives in the host, tests use their own.
class WindowControl {
 public:
  virtual ~WindowControl() = default;
  virtual bool exists(std::string_view label) const = 0;
  virtual bool visible(std::string_view label) const = 0;
  virtual void show(std::string_view label) = 0;  // un-minimises, shows
  virtual void hide(std::string_view label) = 0;
  virtual void focus(std::string_view label) = 0;
  // Centres the window on its monitor; a backend that cannot place windows leaves it.
  virtual void centre(std::string_view label) {}
  virtual void destroy(std::string_view label) = 0;
  // Creates a window with its web view on the embedded page definition.url; a label that is
  // already taken fails.
  virtual Status create(const WindowDefinition& definition) {
    return fail(std::string("windows cannot be created here"));
  }
};

// A window event as the window-event handler sees it.
struct WindowEvent {
  enum class Kind { Focused, CloseRequested, Destroyed };
  Kind kind;
  bool focused = false;        // for Focused
  bool prevent_close = false;  // set by a handler of CloseRequested to keep the window
};

}  // namespace kavrin
