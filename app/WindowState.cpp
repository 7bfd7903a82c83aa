/*
 * Reads and writes the window's state under fixed store keys, checking what is loaded, and maps
 * zoom percentages onto the fixed step table.
 */
#include "app/WindowState.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/services/UserDefault.h"

namespace tarvo {

namespace {

constexpr const char* KEY_WIDTH = "desktop_window_width";
constexpr const char* KEY_HEIGHT = "desktop_window_height";
constexpr const char* KEY_X = "desktop_window_x";
constexpr const char* KEY_Y = "desktop_window_y";
constexpr const char* KEY_POSITIONED = "desktop_window_positioned";
constexpr const char* KEY_FULL_SCREEN = "desktop_window_full_screen";
constexpr const char* KEY_ZOOM = "desktop_zoom_percent";

// The length of the intersection of [a0,a1] and [b0,b1], negative when they are apart: 0..100 and
// 150..300 give -50.
float overlap(float a0, float a1, float b0, float b1) { return std::min(a1, b1) - std::max(a0, b0); }

}  // namespace

WindowState loadWindowState(eng::UserDefault& store, const std::vector<eng::Rect>& displays) {
  WindowState s;
  // Missing keys read as 0 and fail the size check, so the placement keeps its defaults and no
  // stored position is used.
  const int w = store.getIntegerForKey(KEY_WIDTH, 0), h = store.getIntegerForKey(KEY_HEIGHT, 0);
  if (w >= WINDOW_MIN_WIDTH && h >= WINDOW_MIN_HEIGHT && w <= WINDOW_MAX_SIDE && h <= WINDOW_MAX_SIDE) {
    s.placement.width = w;
    s.placement.height = h;
    if (store.getBoolForKey(KEY_POSITIONED, false)) {
      const int x = store.getIntegerForKey(KEY_X, 0), y = store.getIntegerForKey(KEY_Y, 0);
      // The first display overlapped by VISIBLE_MARGIN on both axes keeps the position: x = 1900,
      // w = 800 on a display spanning 0..1920 overlaps only 20 points and is dropped.
      for (const eng::Rect& d : displays) {
        if (overlap(float(x), float(x) + float(w), d.getMinX(), d.getMaxX()) >= VISIBLE_MARGIN &&
            overlap(float(y), float(y) + float(h), d.getMinY(), d.getMaxY()) >= VISIBLE_MARGIN) {
          s.placement.positioned = true;
          s.placement.x = x;
          s.placement.y = y;
          break;
        }
      }
    }
  }
  // Full screen is read even when the stored size was rejected.
  s.placement.fullScreen = store.getBoolForKey(KEY_FULL_SCREEN, false);
  const int zoom = store.getIntegerForKey(KEY_ZOOM, 0);
  s.zoomPercent = zoom >= ZOOM_MIN && zoom <= ZOOM_MAX ? zoom : 0;
  return s;
}

void saveWindowState(eng::UserDefault& store, const WindowState& s) {
  store.setIntegerForKey(KEY_WIDTH, s.placement.width);
  store.setIntegerForKey(KEY_HEIGHT, s.placement.height);
  store.setBoolForKey(KEY_POSITIONED, s.placement.positioned);
  store.setIntegerForKey(KEY_X, s.placement.x);
  store.setIntegerForKey(KEY_Y, s.placement.y);
  store.setBoolForKey(KEY_FULL_SCREEN, s.placement.fullScreen);
  store.setIntegerForKey(KEY_ZOOM, s.zoomPercent);
}

int nextZoomPercent(int percent, int direction) {
  if (direction > 0) {
    // Past the last step, up gives ZOOM_MAX; 105 goes up to 110 and down to 100.
    for (int step : ZOOM_STEPS)
      if (step > percent) return step;
    return ZOOM_MAX;
  }
  if (direction < 0) {
    for (auto it = std::rbegin(ZOOM_STEPS); it != std::rend(ZOOM_STEPS); ++it)
      if (*it < percent) return *it;
    return ZOOM_MIN;
  }
  // Direction 0 only clamps into 75 ... 200.
  return std::clamp(percent, ZOOM_MIN, ZOOM_MAX);
}

int zoomPercentForScale(float scale) {
  // Zero, negative and NaN scales give 100; otherwise the nearest step wins, so 1.3 gives 125.
  if (!(scale > 0)) return 100;
  const float wanted = scale * 100;
  int best = 100;
  for (int step : ZOOM_STEPS)
    if (std::abs(float(step) - wanted) < std::abs(float(best) - wanted)) best = step;
  return best;
}

}  // namespace tarvo
