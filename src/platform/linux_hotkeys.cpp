// Global hot keys as passive key grabs on the X root window, seen through a GDK event filter on
// the same connection as the windows.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

// Xlib names its return type Status, as the host does its own.
#undef Status

#include <vector>

#include "platform/hotkey.h"

namespace kavrin::platform {
namespace {

// Caps Lock and Num Lock must not keep a hot key from firing, so each one is grabbed with
// every combination of them.
constexpr unsigned kLockMasks[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
constexpr unsigned kMatchedMasks = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

unsigned x_modifiers(std::uint32_t modifiers) {
  unsigned mask = 0;
  if (modifiers & kModCtrl) mask |= ControlMask;
  if (modifiers & kModAlt) mask |= Mod1Mask;
  if (modifiers & kModShift) mask |= ShiftMask;
  if (modifiers & kModSuper) mask |= Mod4Mask;
  return mask;
}

class X11HotKeys : public GlobalHotKeys {
 public:
  ~X11HotKeys() override {
    if (filtering_) gdk_window_remove_filter(nullptr, &X11HotKeys::filter, this);
  }

  Status register_hotkey(const HotKey& hotkey, Handler handler) override {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display))
      return fail(std::string("global shortcuts need an X11 display"));
    for (const auto& grab : grabs_)
      if (grab.hotkey == hotkey) return fail(std::string("the hot key is registered already"));
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    KeyCode code = XKeysymToKeycode(x, hotkey.key);
    if (code == 0) return fail(std::string("no key of the keyboard gives this key"));
    unsigned mask = x_modifiers(hotkey.modifiers);

    // A key that another client grabbed already answers BadAccess, which arrives later as an
    // error event: the trap collects it (and syncs) instead of letting Xlib end the process.
    gdk_x11_display_error_trap_push(display);
    for (unsigned lock : kLockMasks)
      XGrabKey(x, code, mask | lock, DefaultRootWindow(x), False, GrabModeAsync, GrabModeAsync);
    int error = gdk_x11_display_error_trap_pop(display);
    if (error != 0) {
      ungrab(display, code, mask);
      return fail(error == BadAccess
                      ? std::string("the hot key is taken by another program")
                      : "the hot key cannot be grabbed (X error " + std::to_string(error) + ")");
    }
    if (!filtering_) {
      gdk_window_add_filter(nullptr, &X11HotKeys::filter, this);
      filtering_ = true;
    }
    grabs_.push_back(Grab{hotkey, code, mask, std::move(handler), false});
    return ok_status();
  }

  Status unregister_hotkey(const HotKey& hotkey) override {
    for (auto it = grabs_.begin(); it != grabs_.end(); ++it) {
      if (!(it->hotkey == hotkey)) continue;
      GdkDisplay* display = gdk_display_get_default();
      if (display && GDK_IS_X11_DISPLAY(display)) ungrab(display, it->code, it->mask);
      grabs_.erase(it);
      return ok_status();
    }
    return fail(std::string("the hot key is not registered"));
  }

 private:
  struct Grab {
    HotKey hotkey;
    KeyCode code;
    unsigned mask;
    Handler handler;
    bool down;
  };

  static void ungrab(GdkDisplay* display, KeyCode code, unsigned mask) {
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    gdk_x11_display_error_trap_push(display);
    for (unsigned lock : kLockMasks) XUngrabKey(x, code, mask | lock, DefaultRootWindow(x));
    gdk_x11_display_error_trap_pop_ignored(display);
  }

  static GdkFilterReturn filter(GdkXEvent* native, GdkEvent*, gpointer data) {
    auto* self = static_cast<X11HotKeys*>(data);
    auto* event = static_cast<XEvent*>(native);
    if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
    const XKeyEvent& key = event->xkey;
    if (key.window != key.root) return GDK_FILTER_CONTINUE;
    bool pressed = event->type == KeyPress;
    for (auto& grab : self->grabs_) {
      // A release reports the modifiers still held, and the grabbed key may have been let go
      // after them: only the key code tells a release apart.
      if (grab.code != key.keycode) continue;
      if (pressed) {
        if ((key.state & kMatchedMasks) != grab.mask) continue;
        if (grab.down) return GDK_FILTER_REMOVE;  // the key repeating while held
      } else if (!grab.down) {
        continue;
      }
      grab.down = pressed;
      Handler handler = grab.handler;  // the handler may unregister its own hot key
      handler(pressed);
      return GDK_FILTER_REMOVE;
    }
    return GDK_FILTER_CONTINUE;
  }

  std::vector<Grab> grabs_;
  bool filtering_ = false;
};

}  // namespace

std::unique_ptr<GlobalHotKeys> make_x11_hotkeys() {
  return std::make_unique<X11HotKeys>();
}

}  // namespace kavrin::platform
