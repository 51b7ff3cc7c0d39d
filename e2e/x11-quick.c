/* A small X client for the quick-access end-to-end tests.
 *   x11-quick wm                      waits until a window manager runs (EWMH check window)
 *   x11-quick receiver <title>        maps a window and prints each key it gets ("down v",
 *                                     "up Control_L"); on Ctrl+V it prints "paste <text>" with
 *                                     the clipboard's text (newlines as \n); "ready" once shown
 *   x11-quick keys <combo>            presses a combo like ctrl+alt+shift+p through XTest and
 *                                     prints when its last key went down (epoch ms)
 *   x11-quick type <text>             types ASCII letters, digits and blanks through XTest
 *   x11-quick grab <combo>            holds a passive grab of the combo until stdin closes;
 *                                     "grabbed" once it holds
 *   x11-quick activate <title>        asks the window manager to bring the window forward and
 *                                     waits until it is in front
 *                                     (activate and close act on the window the manager shows
 *                                     with that title, once it shows one)
 *   x11-quick active                  prints the title of the window in front (or nothing)
 *   x11-quick click <x> <y> <button>  moves the pointer and clicks through XTest
 *   x11-quick close <title>           asks the window to close as a window manager does
 *   x11-quick centre <class>          prints "x y" of the middle of the viewable window whose
 *                                     WM_CLASS class is <class>, exit code 1 when there is none */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <ctype.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

static Display* display;

static KeySym keysym_of(const char* name) {
  if (!strcasecmp(name, "ctrl")) return XK_Control_L;
  if (!strcasecmp(name, "alt")) return XK_Alt_L;
  if (!strcasecmp(name, "shift")) return XK_Shift_L;
  if (!strcasecmp(name, "super")) return XK_Super_L;
  if (!strcasecmp(name, "enter")) return XK_Return;
  if (!strcasecmp(name, "escape")) return XK_Escape;
  if (!strcasecmp(name, "down")) return XK_Down;
  if (!strcasecmp(name, "up")) return XK_Up;
  if (!strcasecmp(name, "tab")) return XK_Tab;
  if (strlen(name) == 1) return XStringToKeysym((char[]){(char)tolower(name[0]), 0});
  return XStringToKeysym(name);
}

static int split(char* combo, KeySym* keys) {
  int count = 0;
  for (char* token = strtok(combo, "+"); token && count < 8; token = strtok(NULL, "+"))
    keys[count++] = keysym_of(token);
  return count;
}

static double pressed_at;

static double now_ms(void) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

static void press(const KeySym* keys, int count) {
  for (int i = 0; i < count; i++)
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, keys[i]), True, CurrentTime);
  XSync(display, False);
  pressed_at = now_ms();
  for (int i = count - 1; i >= 0; i--)
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, keys[i]), False, CurrentTime);
  XSync(display, False);
}

static Window active_window(void) {
  Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False), type;
  int format;
  unsigned long count, rest;
  unsigned char* data = NULL;
  Window window = 0;
  if (XGetWindowProperty(display, DefaultRootWindow(display), active, 0, 1, False, XA_WINDOW,
                         &type, &format, &count, &rest, &data) == Success &&
      data && count == 1)
    window = *(Window*)data;
  if (data) XFree(data);
  return window;
}

// The viewable window with that title that the window manager manages (it carries WM_STATE in
// the normal state). Windows the manager does not manage are never what a user closes or brings
// forward: the tray's icon bears the application's name too, and a window being shown again is
// viewable only once the manager has taken it back.
static int managed(Window window) {
  Atom wm_state = XInternAtom(display, "WM_STATE", False), type;
  int format;
  unsigned long count, rest;
  unsigned char* data = NULL;
  int normal = XGetWindowProperty(display, window, wm_state, 0, 2, False, wm_state, &type,
                                  &format, &count, &rest, &data) == Success &&
               data && count >= 1 && ((long*)data)[0] == NormalState;
  if (data) XFree(data);
  return normal;
}

static Window find_managed(Window parent, const char* title) {
  Window root, up, *children = NULL, found = 0;
  unsigned int count = 0;
  char* name = NULL;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, parent, &attributes) && attributes.map_state == IsViewable &&
      XFetchName(display, parent, &name) && name) {
    int match = strcmp(name, title) == 0;
    XFree(name);
    if (match && managed(parent)) return parent;
  }
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
  for (unsigned int i = 0; i < count && !found; i++) found = find_managed(children[i], title);
  if (children) XFree(children);
  return found;
}

// Waits a while for such a window: the manager takes a shown window on its own time.
static Window wait_managed(const char* title) {
  for (int i = 0; i < 100; i++) {
    Window window = find_managed(DefaultRootWindow(display), title);
    if (window) return window;
    usleep(50000);
  }
  return 0;
}

static int find_class(Window parent, const char* class_name, int* x, int* y) {
  XWindowAttributes attributes;
  XClassHint hint = {0};
  if (XGetWindowAttributes(display, parent, &attributes) && attributes.map_state == IsViewable &&
      XGetClassHint(display, parent, &hint)) {
    int match = hint.res_class && strcmp(hint.res_class, class_name) == 0;
    XFree(hint.res_name);
    XFree(hint.res_class);
    if (match) {
      Window child;
      XTranslateCoordinates(display, parent, DefaultRootWindow(display), attributes.width / 2,
                            attributes.height / 2, x, y, &child);
      return 1;
    }
  }
  Window root, up, *children = NULL;
  unsigned int count = 0;
  int found = 0;
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
  for (unsigned int i = 0; i < count && !found; i++)
    found = find_class(children[i], class_name, x, y);
  if (children) XFree(children);
  return found;
}

static int receiver(const char* title) {
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 100, 100, 300, 200, 0,
                                      0, WhitePixel(display, DefaultScreen(display)));
  XStoreName(display, window, title);
  XSelectInput(display, window, KeyPressMask | KeyReleaseMask | ExposureMask);
  XMapRaised(display, window);
  Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom into = XInternAtom(display, "KAVRIN_PASTE", False);
  int shown = 0;
  setvbuf(stdout, NULL, _IOLBF, 0);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == Expose && !shown) {
      shown = 1;
      printf("ready %lu\n", (unsigned long)window);
    } else if (event.type == KeyPress || event.type == KeyRelease) {
      KeySym sym = XLookupKeysym(&event.xkey, 0);
      printf("%s %s\n", event.type == KeyPress ? "down" : "up", XKeysymToString(sym));
      if (event.type == KeyPress && sym == XK_v && (event.xkey.state & ControlMask))
        XConvertSelection(display, clipboard, utf8, into, window, event.xkey.time);
    } else if (event.type == SelectionNotify) {
      Atom type;
      int format;
      unsigned long count, rest;
      unsigned char* data = NULL;
      if (event.xselection.property == None) {
        printf("paste-failed\n");
        continue;
      }
      XGetWindowProperty(display, window, into, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                         &count, &rest, &data);
      printf("paste ");
      for (unsigned long i = 0; data && i < count; i++) {
        if (data[i] == '\n') printf("\\n");
        else putchar(data[i]);
      }
      printf("\n");
      if (data) XFree(data);
    }
  }
  return 0;
}

static int grab(char* combo) {
  KeySym keys[8];
  int count = split(combo, keys);
  unsigned int mods = 0;
  for (int i = 0; i < count - 1; i++) {
    if (keys[i] == XK_Control_L) mods |= ControlMask;
    if (keys[i] == XK_Alt_L) mods |= Mod1Mask;
    if (keys[i] == XK_Shift_L) mods |= ShiftMask;
    if (keys[i] == XK_Super_L) mods |= Mod4Mask;
  }
  XGrabKey(display, XKeysymToKeycode(display, keys[count - 1]), mods, DefaultRootWindow(display),
           False, GrabModeAsync, GrabModeAsync);
  XSync(display, False);
  printf("grabbed\n");
  fflush(stdout);
  char buffer[64];
  while (read(0, buffer, sizeof buffer) > 0) {
  }
  return 0;
}

// Windows come and go while the tree is walked (menus, tooltips, the tray's icons): a request
// about one that is already gone fails, and that window simply does not match.
static int ignore_error(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e;
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  XSetErrorHandler(ignore_error);
  display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "no display\n");
    return 2;
  }
  const char* what = argv[1];
  if (!strcmp(what, "wm")) {
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), type;
    for (int i = 0; i < 200; i++) {
      int format;
      unsigned long count, rest;
      unsigned char* data = NULL;
      XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                         &format, &count, &rest, &data);
      if (data) {
        XFree(data);
        return 0;
      }
      usleep(50000);
    }
    return 1;
  }
  if (!strcmp(what, "receiver") && argc == 3) return receiver(argv[2]);
  if (!strcmp(what, "keys") && argc == 3) {
    KeySym keys[8];
    press(keys, split(argv[2], keys));
    printf("%.3f\n", pressed_at);
    return 0;
  }
  if (!strcmp(what, "type") && argc == 3) {
    for (const char* c = argv[2]; *c; c++) {
      KeySym keys[2];
      int count = 0;
      if (*c >= 'A' && *c <= 'Z') keys[count++] = XK_Shift_L;
      keys[count++] = *c == ' ' ? XK_space : XStringToKeysym((char[]){(char)tolower(*c), 0});
      press(keys, count);
      usleep(10000);
    }
    return 0;
  }
  if (!strcmp(what, "grab") && argc == 3) return grab(argv[2]);
  if (!strcmp(what, "activate") && argc == 3) {
    Window window = wait_managed(argv[2]);
    if (!window) return 1;
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
    for (int i = 0; i < 100; i++) {
      if (active_window() == window) return 0;
      usleep(20000);
    }
    return 1;
  }
  if (!strcmp(what, "active")) {
    Window window = active_window();
    char* name = NULL;
    if (window && XFetchName(display, window, &name) && name) {
      printf("%s\n", name);
      XFree(name);
    }
    return 0;
  }
  if (!strcmp(what, "click") && argc == 5) {
    XTestFakeMotionEvent(display, -1, atoi(argv[2]), atoi(argv[3]), CurrentTime);
    XTestFakeButtonEvent(display, atoi(argv[4]), True, CurrentTime);
    XTestFakeButtonEvent(display, atoi(argv[4]), False, CurrentTime);
    XSync(display, False);
    return 0;
  }
  if (!strcmp(what, "close") && argc == 3) {
    Window window = wait_managed(argv[2]);
    if (!window) return 1;
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    return 0;
  }
  if (!strcmp(what, "centre") && argc == 3) {
    int x = 0, y = 0;
    if (!find_class(DefaultRootWindow(display), argv[2], &x, &y)) return 1;
    printf("%d %d\n", x, y);
    return 0;
  }
  return 2;
}
