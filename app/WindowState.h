// WindowState: the desktop window's size, position, full-screen state and zoom, kept in the
// settings store under keys of their own beside the configuration records (which keep their
// byte layout):
//   desktop_window_width, desktop_window_height   the window's size as a window (points)
//   desktop_window_x, desktop_window_y            its top-left corner on the desktop
//   desktop_window_positioned                     whether x and y were known
//   desktop_window_full_screen                    full screen when it closed
//   desktop_zoom_percent                          the zoom the user chose (absent or 0: the
//                                                 display's own scale)
//
// What comes back is checked: a size outside MIN ... MAX gives the default window, a position
// whose window would not overlap a display by at least VISIBLE_MARGIN points on both axes
// (the display was unplugged) is dropped, so the window opens where the system puts it, and a
// zoom outside 75 ... 200 % means the display's scale.
#pragma once

#include <vector>

#include "engine/GLView.h"
#include "engine/Types.h"

namespace eng {
class UserDefault;
}

namespace tarvo {

struct WindowState {
  eng::GLView::Placement placement;
  int zoomPercent = 0;  // 0: the display's scale
};

// The zoom steps Ctrl + "+" and Ctrl + "-" go through.
inline constexpr int ZOOM_STEPS[] = {75, 80, 90, 100, 110, 125, 150, 175, 200};
inline constexpr int ZOOM_MIN = 75, ZOOM_MAX = 200;

constexpr int WINDOW_MIN_WIDTH = 480, WINDOW_MIN_HEIGHT = 320, WINDOW_MAX_SIDE = 16384;
constexpr int VISIBLE_MARGIN = 64;

// The stored state, checked against the displays' desktop rectangles.
WindowState loadWindowState(eng::UserDefault& store, const std::vector<eng::Rect>& displays);
// Writes the state (not flushed: the settings save that follows flushes).
void saveWindowState(eng::UserDefault& store, const WindowState& state);

// The next step up (direction > 0) or down from `percent`, within 75 ... 200.
int nextZoomPercent(int percent, int direction);
// A display scale (1, 1.25, 2, ...) as the nearest zoom step.
int zoomPercentForScale(float scale);

}  // namespace tarvo
