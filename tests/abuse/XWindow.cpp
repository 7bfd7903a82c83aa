/*
 * Finds X windows by exact title with a depth-first walk of the window tree from the root, then
 * either reports whether one exists or sends it a WM_DELETE_WINDOW client message. Each call opens
 * its own display connection. For the call's duration, it installs a handler that ignores X
 * errors, because the default Xlib handler ends the process, for example when a window goes away
 * mid-walk. The previous handler is restored before the connection closes.
 */
#include "XWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

namespace tarvo::abuse {

namespace {
// A window's own name is checked before its children, and the walk stops at the first match. A
// window whose name cannot be fetched is still searched below.
Window findWindow(Display* d, Window w, const char* title) {
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name) {
    const bool match = std::strcmp(name, title) == 0;
    XFree(name);
    if (match) return w;
  }
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (XQueryTree(d, w, &root, &parent, &children, &n)) {
    for (unsigned i = 0; i < n && !found; ++i) found = findWindow(d, children[i], title);
    if (children) XFree(children);
  }
  return found;
}
int ignoreErrors(Display*, XErrorEvent*) { return 0; }
}  // namespace

bool requestWindowClose(const char* title) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  XErrorHandler previous = XSetErrorHandler(ignoreErrors);
  bool sent = false;
  if (const Window w = findWindow(d, DefaultRootWindow(d), title)) {
    const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    const Atom del = XInternAtom(d, "WM_DELETE_WINDOW", False);
    Atom* list = nullptr;
    int n = 0;
    bool takesPart = false;
    if (XGetWMProtocols(d, w, &list, &n)) {
      // The message is only sent when the window lists WM_DELETE_WINDOW among its WM_PROTOCOLS;
      // otherwise sent stays false.
      for (int i = 0; i < n; ++i) takesPart |= list[i] == del;
      XFree(list);
    }
    if (takesPart) {
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = w;
      e.xclient.message_type = protocols;
      e.xclient.format = 32;
      // By the ICCCM convention, the first data word names the protocol and the second carries a
      // timestamp.
      e.xclient.data.l[0] = long(del);
      e.xclient.data.l[1] = CurrentTime;
      sent = XSendEvent(d, w, False, NoEventMask, &e) != 0;
      // XSync delivers the event and processes any resulting error while the ignoring handler is
      // still installed.
      XSync(d, False);
    }
  }
  XSetErrorHandler(previous);
  XCloseDisplay(d);
  return sent;
}

bool windowExists(const char* title) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  XErrorHandler previous = XSetErrorHandler(ignoreErrors);
  const bool found = findWindow(d, DefaultRootWindow(d), title) != 0;
  XSetErrorHandler(previous);
  XCloseDisplay(d);
  return found;
}

}  // namespace tarvo::abuse
