/*
 * Finds a window by exact title with a depth-first walk of the X window tree from the root, then
 * either copies its pixels into an eng::Image as opaque RGBA or sends it a WM_DELETE_WINDOW client
 * message. Each public call opens its own display connection and closes it before returning. For
 * the length of the call it installs an error handler that sets a shared flag, and puts the
 * previous handler back at the end.
 */
#include "tests/support/XCapture.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

namespace apptest {

namespace {
// A window is tested before its children, so a titled parent wins over a titled child; children
// are searched in the order XQueryTree lists them, and the walk stops at the first match, giving 0
// when none matches.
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
// A failed request (a window partly off the screen cannot be read) is reported as false
// instead of ending the process.
bool g_xError = false;
// Returning instead of exiting lets Xlib carry on; the caller reads the flag once the requests are
// synced.
int onXError(Display*, XErrorEvent*) {
  g_xError = true;
  return 0;
}
}  // namespace

bool captureWindow(const char* title, eng::Image& out) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  g_xError = false;
  XErrorHandler previous = XSetErrorHandler(onXError);
  const Window w = findWindow(d, DefaultRootWindow(d), title);
  bool ok = false;
  XWindowAttributes attrs;
  if (w && XGetWindowAttributes(d, w, &attrs)) {
    if (XImage* img = XGetImage(d, w, 0, 0, unsigned(attrs.width), unsigned(attrs.height), AllPlanes, ZPixmap)) {
      out.width = attrs.width;
      out.height = attrs.height;
      out.rgba.resize(size_t(out.width) * out.height * 4);
      for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
          const unsigned long p = XGetPixel(img, x, y);
          uint8_t* q = &out.rgba[(size_t(y) * out.width + x) * 4];
          // Red is taken from bits 16 to 23, green from 8 to 15 and blue from 0 to 7; for example
          // 0x00FF8000 becomes 255, 128, 0, with alpha always 255.
          q[0] = uint8_t((p >> 16) & 0xFF);
          q[1] = uint8_t((p >> 8) & 0xFF);
          q[2] = uint8_t(p & 0xFF);
          q[3] = 255;
        }
      XDestroyImage(img);
      ok = true;
    }
  }
  // Waits for the server to handle every request above, so an error from them reaches onXError
  // before the handler is swapped back and the flag is read.
  XSync(d, False);
  XSetErrorHandler(previous);
  XCloseDisplay(d);
  return ok && !g_xError;
}

bool requestWindowClose(const char* title) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  XErrorHandler previous = XSetErrorHandler(onXError);
  bool sent = false;
  if (const Window w = findWindow(d, DefaultRootWindow(d), title)) {
    const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    const Atom del = XInternAtom(d, "WM_DELETE_WINDOW", False);
    Atom* list = nullptr;
    int n = 0;
    bool takesPart = false;
    if (XGetWMProtocols(d, w, &list, &n)) {
      for (int i = 0; i < n; ++i) takesPart |= list[i] == del;
      XFree(list);
    }
    // The message is sent only when the window lists WM_DELETE_WINDOW among its WM_PROTOCOLS.
    if (takesPart) {
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = w;
      e.xclient.message_type = protocols;
      e.xclient.format = 32;
      e.xclient.data.l[0] = long(del);
      e.xclient.data.l[1] = CurrentTime;
      // True means the event was sent, not that the window has closed.
      sent = XSendEvent(d, w, False, NoEventMask, &e) != 0;
      XSync(d, False);
    }
  }
  XSetErrorHandler(previous);
  XCloseDisplay(d);
  return sent;
}

}  // namespace apptest
