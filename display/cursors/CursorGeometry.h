// The measurement cursors' geometry without the engine: which cursors a view shows, the grab
// radius, which cursor a touch picks, how a drag or an arrow key moves them, and whether a point
// lies on a shown cursor line. The cursor layer and the power view's touch handling call these;
// the tests check them without a display.
//
// Positions are the model's cursorPositions, in points of the plot's inner area:
// X1, X2, Y1, Y2, Y reference 1, Y reference 2, X reference 1, X reference 2.
#pragma once

namespace tarvo {

class AnalyzerModel;

enum class CursorView { TRACE, WATERFALL, POWER };
// The view the main scene builds for the model's mode settings (a display mode other than the
// waterfall counts as the trace view).
CursorView cursorViewOf(const AnalyzerModel& model);

// X cursors (the vertical pair of lines): selected, or the waterfall view. Y cursors (the
// horizontal pair): flagged, or the waterfall view.
bool xCursorsInEffect(const AnalyzerModel& model);
bool yCursorsInEffect(const AnalyzerModel& model);
// The active cursor, 0 or 1 (values above 1 count as 1).
int activeCursorOf(const AnalyzerModel& model);

// Grab radius in layer points: DPI × 0.123 × (design width ÷ frame width); a frame width of
// 0 or a value that is not a number gives the radius of a 1:1 view.
float grabRadius(float dpi, float designWidth, float frameWidth);

// Which drags a touch at (x, y) starts on a W × H layer, and the cursor that becomes active.
struct CursorPick {
  bool xDrag = false;
  bool yDrag = false;
  int active = 0;
  bool claimed() const { return xDrag || yDrag; }
};
// xs and ys are the two X and the two Y positions; `active` the current active cursor.
CursorPick pickCursors(float x, float y, const float xs[2], const float ys[2], bool xCursors, bool yCursors,
                       int active, float radius, float width, float height);

// Moves one axis of the pair by `delta` within [0, limit]. Independent: only the active cursor
// moves (clamped). Tracking: both move and keep their distance; whichever would leave the range
// stops at its edge and the other follows.
void moveCursorPair(float positions[2], int active, float delta, float limit, bool tracking);

// The next point of a grid of `step` from `position` in direction `direction` (+1 or −1),
// within [0, limit]: the arrow keys move a cursor to the neighbouring bin or sample.
float nextGridPosition(float position, float step, int direction, float limit);

// Whether a point (layer space) is within the grab radius of a cursor line that the model shows
// on a W × H layer.
bool pointOnCursor(const AnalyzerModel& model, float x, float y, float radius, float width, float height);

// Puts a stored position that is not a number or lies outside [0, limit] back into the plot
// (not a number goes to `fallback`). Returns whether it changed anything.
bool sanitizeCursorPosition(float& position, float limit, float fallback);

}  // namespace tarvo
