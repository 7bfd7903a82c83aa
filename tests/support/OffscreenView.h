// What the pixel tests share: the offscreen GL view, and comparing two captures.
//
// A display server on a loaded machine now and then refuses one connection or one context while
// other test programs start and stop beside it; one such refusal must not fail a test, so the
// view is asked for again a few times, with a short pause, before the test gives up. The reason
// of the last refusal stays in `eng::GLView::lastError()` for the test's assertion message.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/Engine.h"

namespace tarvo::testing {

inline eng::GLView* offscreenView(eng::Size size, int attempts = 5) {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const bool haveDisplay = (x && *x) || (wayland && *wayland);
  for (int attempt = 1;; ++attempt) {
    if (eng::GLView* view = eng::GLView::createOffscreen(size)) return view;
    // Without a display there is nothing to wait for.
    if (!haveDisplay || attempt >= attempts) return nullptr;
    std::fprintf(stderr, "offscreen view refused (%s); asking again\n", eng::GLView::lastError().c_str());
    ::usleep(useconds_t(200000) * useconds_t(attempt));
  }
}

// The assertion message of a fixture whose view could not be made.
inline std::string noViewMessage() {
  return "no GL context (is an X display reachable?): " + eng::GLView::lastError();
}

// The largest difference of one colour channel (red, green, blue) between two captures of the
// same size: two ways of drawing a picture agree within it.
inline int largestDifference(const eng::Image& a, const eng::Image& b) {
  int worst = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const uint8_t *p = a.pixel(x, y), *q = b.pixel(x, y);
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(p[c] - q[c]));
    }
  return worst;
}

}  // namespace tarvo::testing
