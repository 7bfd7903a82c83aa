/*
 * Cursor geometry on plain floats and the model's cursor settings. The view and the in-effect
 * flags decide which lines exist, and grabRadius sizes the touch zone. pickCursors turns a touch
 * into drag flags and an active cursor, and pointOnCursor reuses it as a hit test on the model's
 * positions. moveCursorPair, nextGridPosition and sanitizeCursorPosition keep positions within [0,
 * limit].
 */
#include "display/cursors/CursorGeometry.h"

#include <algorithm>
#include <cmath>

#include "core/AnalyzerModel.h"

namespace tarvo {

namespace {
constexpr float GRAB_INCHES = 0.123f;
}

CursorView cursorViewOf(const AnalyzerModel& model) {
  if (!model.isSpectrumMode()) return CursorView::POWER;
  return model.spectrum.displayMode == 1 ? CursorView::WATERFALL : CursorView::TRACE;
}

bool xCursorsInEffect(const AnalyzerModel& model) {
  return model.cursors.cursorSelect != 0 || cursorViewOf(model) == CursorView::WATERFALL;
}

bool yCursorsInEffect(const AnalyzerModel& model) {
  return model.cursors.cursorFlag != 0 || cursorViewOf(model) == CursorView::WATERFALL;
}

int activeCursorOf(const AnalyzerModel& model) { return model.cursors.activeCursor > 1 ? 1 : int(model.cursors.activeCursor); }

float grabRadius(float dpi, float designWidth, float frameWidth) {
  float ratio = designWidth / frameWidth;
  // A zero frame width gives an infinite ratio and falls back to 1, while a negative or NaN DPI
  // gives radius 0. Example: DPI 326, design 480 and frame 960 give 326 × 0.123 × 0.5 ≈ 20.
  if (!std::isfinite(ratio) || ratio <= 0.0f) ratio = 1.0f;
  if (!std::isfinite(dpi) || dpi < 0.0f) dpi = 0.0f;
  return dpi * GRAB_INCHES * ratio;
}

CursorPick pickCursors(float x, float y, const float xs[2], const float ys[2], bool xCursors, bool yCursors,
                       int active, float radius, float width, float height) {
  CursorPick pick;
  // Active values outside 0..1 are clamped; b is always the other cursor.
  const int a = active > 1 ? 1 : (active < 0 ? 0 : active);
  const int b = 1 - a;
  pick.active = a;
  // Only touches on the layer or within the radius around it.
  if (!(x >= -radius && x <= width + radius && y >= -radius && y <= height + radius)) return pick;

  int pickX = a, pickY = a;
  if (xCursors) {
    const float da = std::fabs(x - xs[a]), db = std::fabs(x - xs[b]);
    if (da <= radius || db <= radius) {
      pick.xDrag = true;
      // Ties go to the active cursor, because db < da fails when the distances are equal.
      pickX = db < da ? b : a;
    }
  }
  if (yCursors) {
    const float da = std::fabs(y - ys[a]), db = std::fabs(y - ys[b]);
    if (da <= radius || db <= radius) {
      pick.yDrag = true;
      pickY = db < da ? b : a;
    }
  }
  // Example: with active 0, a touch near X cursor 1 and Y cursor 0 gives pickX 1 and pickY 0. The
  // last branch then drops the X drag and keeps cursor 0 active.
  if (pick.xDrag && pick.yDrag) {
    if (pickX == pickY) {
      pick.active = pickX;
    } else if (pickX == a) {
      pick.yDrag = false;  // the active cursor's vertical line wins
    } else {
      pick.xDrag = false;  // the active cursor's horizontal line wins
      pick.active = pickY;
    }
  } else if (pick.xDrag) {
    pick.active = pickX;
  } else if (pick.yDrag) {
    pick.active = pickY;
  }
  return pick;
}

void moveCursorPair(float positions[2], int active, float delta, float limit, bool tracking) {
  if (!std::isfinite(delta)) return;
  const int a = active > 1 ? 1 : (active < 0 ? 0 : active);
  const int b = 1 - a;
  if (!tracking) {
    positions[a] = std::clamp(positions[a] + delta, 0.0f, std::max(limit, 0.0f));
    return;
  }
  // Example: positions 10 and 90, limit 100, delta 20 give 30 and 110. The first loop pulls both
  // back by 10 to 20 and 100, so the 80-point distance is kept.
  positions[a] += delta;
  positions[b] += delta;
  // Whichever leaves the range stops at its edge; the other keeps the distance.
  for (int k : {a, b}) {
    if (positions[k] > limit) {
      const float back = positions[k] - limit;
      positions[a] -= back;
      positions[b] -= back;
    }
  }
  for (int k : {a, b}) {
    if (positions[k] < 0.0f) {
      const float up = -positions[k];
      positions[a] += up;
      positions[b] += up;
    }
  }
}

float nextGridPosition(float position, float step, int direction, float limit) {
  const float top = std::max(limit, 0.0f);
  if (!std::isfinite(position)) return 0.0f;
  if (!(step > 0.0f) || !std::isfinite(step)) return std::clamp(position, 0.0f, top);
  // A position within a thousandth of a step of a grid point counts as on it.
  const float k = position / step;
  // Example: step 10 and position 29.995 give k = 2.9995. Moving up gives floor(3.0005) + 1 = 4,
  // so 40; moving down gives ceil(2.9985) − 1 = 2, so 20.
  const float next = direction >= 0 ? std::floor(k + 1e-3f) + 1.0f : std::ceil(k - 1e-3f) - 1.0f;
  return std::clamp(next * step, 0.0f, top);
}

bool pointOnCursor(const AnalyzerModel& model, float x, float y, float radius, float width, float height) {
  if (!model.cursors.cursorsShown) return false;
  // cursorPositions 0 and 1 are the X pair, and 2 and 3 are the Y pair.
  const float xs[2] = {model.cursors.cursorPositions[0], model.cursors.cursorPositions[1]};
  const float ys[2] = {model.cursors.cursorPositions[2], model.cursors.cursorPositions[3]};
  return pickCursors(x, y, xs, ys, xCursorsInEffect(model), yCursorsInEffect(model), activeCursorOf(model), radius,
                     width, height)
      .claimed();
}

bool sanitizeCursorPosition(float& position, float limit, float fallback) {
  const float top = std::max(limit, 0.0f);
  float p = position;
  // NaN becomes the fallback, +infinity the top and −infinity 0; the clamp below then bounds the
  // fallback too.
  if (!std::isfinite(p)) p = std::isnan(p) ? fallback : (p > 0 ? top : 0.0f);
  p = std::clamp(p, 0.0f, top);
  // A NaN input always reports a change, since NaN never equals the finite result.
  if (p == position) return false;
  position = p;
  return true;
}

}  // namespace tarvo
