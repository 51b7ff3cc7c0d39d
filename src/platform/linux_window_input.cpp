// The window in front through EWMH (_NET_ACTIVE_WINDOW) and synthetic keys through XTest, on a
// connection of each instance's own, so that any thread can use one.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

// Xlib names its return type Status, as the host does its own.
#undef Status

#include "platform/window_input.h"

namespace kavrin::platform {
namespace {

// Takes over the connection it is given and closes it in the destructor; the caller must not close
// it as well.
class X11WindowInput : public WindowInput {
 public:
  explicit X11WindowInput(Display* display) : display_(display) {
    active_ = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
  }
  ~X11WindowInput() override { XCloseDisplay(display_); }

  // Gives 0 when the property is missing, malformed or unreadable.
  NativeWindow foreground_window() override {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, rest = 0;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(display_, DefaultRootWindow(display_), active_, 0, 1, False,
                                    XA_WINDOW, &type, &format, &count, &rest, &data);
    NativeWindow window = 0;
    // Xlib hands out 32-bit property items as longs, 8 bytes each on 64-bit systems, which is why
    // the data is read as a Window and not as a 32-bit integer.
    if (status == Success && type == XA_WINDOW && format == 32 && count == 1 && data)
      window = static_cast<NativeWindow>(*reinterpret_cast<Window*>(data));
    if (data) XFree(data);
    return window;
  }

  void activate_window(NativeWindow window) override {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(window);
    event.xclient.message_type = active_;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // from a pager: window managers honour it without a user time
    event.xclient.data.l[1] = CurrentTime;
    // Sent to the root window with these masks so that the window manager receives it. This is a
    // request: no answer is awaited, and the flush merely gets it on its way.
    XSendEvent(display_, DefaultRootWindow(display_), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display_);
  }

  void send_paste_keys() override {
    KeyCode control = XKeysymToKeycode(display_, XK_Control_L);
    KeyCode v = XKeysymToKeycode(display_, XK_v);
    // A keycode of 0 means that the keyboard layout has no such key. Checking both first avoids
    // pressing Control without a V to follow.
    if (!control || !v) return;
    XTestFakeKeyEvent(display_, control, True, CurrentTime);
    XTestFakeKeyEvent(display_, v, True, CurrentTime);
    XTestFakeKeyEvent(display_, v, False, CurrentTime);
    XTestFakeKeyEvent(display_, control, False, CurrentTime);
    // Waits until the server has processed the four events; the target application may still
    // handle them later.
    XSync(display_, False);
  }

 private:
  Display* display_;
  Atom active_;
};

}  // namespace

// Gives nothing without a display, on another GDK backend such as Wayland, or without the XTest
// extension. Otherwise the name is what open_x11_window_input() needs to open a second connection
// to the same server.
std::optional<std::string> x11_input_display() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return std::nullopt;
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(GDK_DISPLAY_XDISPLAY(display), &event, &error, &major, &minor))
    return std::nullopt;
  return std::string(DisplayString(GDK_DISPLAY_XDISPLAY(display)));
}

std::unique_ptr<WindowInput> open_x11_window_input(const std::string& display) {
  Display* connection = XOpenDisplay(display.c_str());
  if (!connection) return nullptr;
  return std::make_unique<X11WindowInput>(connection);
}

}  // namespace kavrin::platform
