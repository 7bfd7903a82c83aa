// Reads a top-level window's pixels from the X server (kept apart from the tests: the X11
// headers define macros that collide with GoogleTest's).
#pragma once

#include "engine/Image.h"

namespace apptest {

// The pixels of the first window titled `title` as RGBA, top row first; false when there is no
// display or no such window.
bool captureWindow(const char* title, eng::Image& out);

// Asks the first top-level window titled `title` to close the way a window manager's close
// button does (a WM_DELETE_WINDOW client message). False when there is no display, no such
// window, or it does not take part in that protocol.
bool requestWindowClose(const char* title);

}  // namespace apptest
