/* Asks a window to close the way a window manager does (WM_DELETE_WINDOW), so the end-to-end
 * tests can exercise the application's close request under a bare X server.
 * Usage: x11-close <title>; closes every viewable top-level window with that title. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <string.h>

// A window may go away between listing and asking about it (a menu, a tooltip): the request
// fails and that window is skipped.
static int ignore_error(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e;
  return 0;
}

int main(int argc, char** argv) {
  XSetErrorHandler(ignore_error);
  if (argc != 2) {
    fprintf(stderr, "usage: x11-close <title>\n");
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "no display\n");
    return 2;
  }
  Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  Atom del = XInternAtom(display, "WM_DELETE_WINDOW", False);
  Window root = DefaultRootWindow(display), parent, *children = NULL;
  unsigned int count = 0;
  int closed = 0;
  XQueryTree(display, root, &root, &parent, &children, &count);
  for (unsigned int i = 0; i < count; i++) {
    XWindowAttributes attrs;
    char* name = NULL;
    if (!XGetWindowAttributes(display, children[i], &attrs) || attrs.map_state != IsViewable)
      continue;
    if (!XFetchName(display, children[i], &name) || !name) continue;
    int match = strcmp(name, argv[1]) == 0;
    XFree(name);
    if (!match) continue;
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = children[i];
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)del;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, children[i], False, NoEventMask, &event);
    closed++;
  }
  if (children) XFree(children);
  XFlush(display);
  XCloseDisplay(display);
  return closed > 0 ? 0 : 1;
}
