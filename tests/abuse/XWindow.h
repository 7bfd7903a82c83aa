// The window system's side of the whole-application tests (kept apart from the tests: the X11
// headers define macros that collide with GoogleTest's).
#pragma once

namespace tarvo::abuse {

// Asks the first top-level window titled `title` to close the way a window manager's close
// button does (a WM_DELETE_WINDOW client message). False when there is no display, no such
// window, or it does not take part in that protocol.
bool requestWindowClose(const char* title);

// Whether a window titled `title` exists.
bool windowExists(const char* title);

}  // namespace tarvo::abuse
