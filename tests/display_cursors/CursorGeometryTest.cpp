// Cursor geometry without a display: grab radius, pick rules, drags at the edges, key steps,
// the hit test and the repair of stored positions.
#include <gtest/gtest.h>

#include <cmath>

#include "core/AnalyzerModel.h"
#include "display/cursors/CursorGeometry.h"

using namespace tarvo;

namespace {

// Worked values: at 96 dpi with equal design and frame widths the radius is 96 × 0.123 ≈ 11.8, and
// at 200 dpi it is 24.6. A frame twice the design width halves it. A zero frame width counts as no
// scaling, and a NaN dpi gives 0.
TEST(CursorGeometry, GrabRadiusFollowsDpiAndTheViewScale) {
  EXPECT_FLOAT_EQ(grabRadius(96, 960, 960), 96 * 0.123f);
  EXPECT_FLOAT_EQ(grabRadius(200, 960, 960), 24.6f);
  EXPECT_FLOAT_EQ(grabRadius(96, 960, 1920), 96 * 0.123f / 2);  // a frame twice the design size
  EXPECT_FLOAT_EQ(grabRadius(96, 960, 0), 96 * 0.123f);         // no frame: taken as 1:1
  EXPECT_FLOAT_EQ(grabRadius(NAN, 960, 960), 0);
}

TEST(CursorGeometry, PickRules) {
  // Cursor 1's lines sit at 100 and cursor 2's at 200 on both axes, in a 1000 × 800 layer.
  const float xs[2] = {100, 200}, ys[2] = {100, 200};
  const float r = 10, W = 1000, H = 800;
  struct Row {
    const char* name;
    float x, y;
    // xOn and yOn say which pair of lines is shown, and active is the cursor that is active before
    // the pick.
    bool xOn, yOn;
    int active;
    float radius;
    bool xDrag, yDrag;
    // The expected outcome: whether each axis is grabbed, and which cursor is active afterwards.
    int picked;
  } rows[] = {
      {"on the active X line", 105, 500, true, false, 0, r, true, false, 0},
      {"near the inactive X line: it becomes active", 195, 500, true, false, 0, r, true, false, 1},
      {"at the radius exactly", 210, 500, true, false, 0, r, true, false, 1},
      {"just beyond the radius", 210.5f, 500, true, false, 0, r, false, false, 0},
      {"between, equally near: the active one", 150, 500, true, false, 0, 50, true, false, 0},
      {"between, equally near, other active", 150, 500, true, false, 1, 50, true, false, 1},
      {"strictly nearer the other", 151, 500, true, false, 0, 50, true, false, 1},
      {"Y lines only", 105, 195, false, true, 0, r, false, true, 1},
      {"X lines are not shown", 105, 500, false, true, 0, r, false, false, 0},
      {"both picks agree", 195, 195, true, true, 0, r, true, true, 1},
      {"X pick is the active one: the Y drag is dropped", 105, 195, true, true, 0, r, true, false, 0},
      {"X pick is the other one: the X drag is dropped", 195, 105, true, true, 0, r, false, true, 0},
      {"the same with cursor 2 active", 105, 195, true, true, 1, r, false, true, 1},
      {"outside the layer but within the radius", 105, -9, true, false, 0, r, true, false, 0},
      {"outside the layer beyond the radius", 105, -11, true, false, 0, r, false, false, 0},
  };
  // Worked edges: x 210 is exactly 10 from the line at 200 and is picked, while 210.5 is not. At x
  // 150, equally far from 100 and 200, the cursor already active keeps the pick. When the X and Y
  // picks disagree, the drag of the axis that did not pick the active cursor is dropped.
  for (const Row& row : rows) {
    const CursorPick p = pickCursors(row.x, row.y, xs, ys, row.xOn, row.yOn, row.active, row.radius, W, H);
    EXPECT_EQ(p.xDrag, row.xDrag) << row.name;
    EXPECT_EQ(p.yDrag, row.yDrag) << row.name;
    EXPECT_EQ(p.active, row.picked) << row.name;
  }
  // Lines that are not numbers are never picked.
  const float nan2[2] = {NAN, NAN};
  EXPECT_FALSE(pickCursors(100, 100, nan2, nan2, true, true, 0, r, W, H).claimed());
}

TEST(CursorGeometry, DragsStopAtTheEdges) {
  struct Row {
    const char* name;
    float a0, a1;
    int active;
    float delta;
    bool tracking;
    float e0, e1;
  } rows[] = {
      {"independent moves the active one", 100, 200, 0, 50, false, 150, 200},
      {"independent clamps at the right", 100, 200, 0, 950, false, 1000, 200},
      {"independent clamps at the left", 100, 200, 1, -500, false, 100, 0},
      {"tracking moves both", 100, 200, 0, 50, true, 150, 250},
      {"tracking: active at the right edge, distance kept", 900, 950, 1, 100, true, 950, 1000},
      {"tracking: the other reaches the right edge first", 100, 200, 0, 850, true, 900, 1000},
      {"tracking: left edge", 100, 200, 1, -150, true, 0, 100},
      {"tracking: the active one at the left edge", 300, 100, 1, -300, true, 200, 0},
  };
  // Positions run from 0 to 1000. In tracking mode both cursors move by the same delta, and the
  // move is shortened so neither leaves the range. For example, 100 and 200 moved by 850 would
  // reach 950 and 1050, so both stop at 900 and 1000, still 100 apart.
  for (const Row& r : rows) {
    float p[2] = {r.a0, r.a1};
    moveCursorPair(p, r.active, r.delta, 1000, r.tracking);
    EXPECT_FLOAT_EQ(p[0], r.e0) << r.name;
    EXPECT_FLOAT_EQ(p[1], r.e1) << r.name;
  }
  float p[2] = {100, 200};
  // A NaN delta leaves both positions exactly as they were, which is why this is checked with
  // exact equality.
  moveCursorPair(p, 0, NAN, 1000, true);
  EXPECT_EQ(p[0], 100);
  EXPECT_EQ(p[1], 200);
}

TEST(CursorGeometry, KeysStepToTheNeighbouringGridPoint) {
  // A step goes to the next multiple of the spacing in the given direction, clamped to 0..1000.
  // From 25 it goes up to 30 or down to 20, and from 30 it goes up to 40 or down to 20. Zero
  // spacing leaves the position unchanged, and a NaN start gives 0.
  EXPECT_FLOAT_EQ(nextGridPosition(25, 10, +1, 1000), 30);
  EXPECT_FLOAT_EQ(nextGridPosition(30, 10, +1, 1000), 40);
  EXPECT_FLOAT_EQ(nextGridPosition(29.9999f, 10, +1, 1000), 40);  // on the grid point already
  EXPECT_FLOAT_EQ(nextGridPosition(25, 10, -1, 1000), 20);
  EXPECT_FLOAT_EQ(nextGridPosition(30, 10, -1, 1000), 20);
  EXPECT_FLOAT_EQ(nextGridPosition(0, 10, -1, 1000), 0);
  EXPECT_FLOAT_EQ(nextGridPosition(995, 10, +1, 1000), 1000);
  EXPECT_FLOAT_EQ(nextGridPosition(50, 0, +1, 1000), 50);   // no grid: stays
  EXPECT_FLOAT_EQ(nextGridPosition(NAN, 10, +1, 1000), 0);
}

TEST(CursorGeometry, HitTestFollowsTheShownLines) {
  AnalyzerModel m;
  m.cursors.cursorsShown = 1;
  m.cursors.cursorSelect = 1;
  m.cursors.cursorFlag = 0;
  m.common.spectrumMode = 0;  // power mode
  // Indices 0 and 1 hold the X pair and indices 2 and 3 hold the Y pair. With selection 1 only the
  // X lines count: x 195 is 5 from the line at 200, while x 150 is 50 from both lines.
  m.cursors.cursorPositions[0] = 100;
  m.cursors.cursorPositions[1] = 200;
  m.cursors.cursorPositions[2] = 300;
  m.cursors.cursorPositions[3] = 400;
  EXPECT_TRUE(pointOnCursor(m, 195, 50, 10, 1000, 800));
  EXPECT_FALSE(pointOnCursor(m, 150, 50, 10, 1000, 800));
  EXPECT_FALSE(pointOnCursor(m, 150, 300, 10, 1000, 800));  // the Y lines are not shown
  m.cursors.cursorSelect = 0;
  // Selection 0 with flag 1 switches to the Y pair: y 305 is 5 from the line at 300, and the X
  // line at 200 no longer hits.
  m.cursors.cursorFlag = 1;
  EXPECT_TRUE(pointOnCursor(m, 150, 305, 10, 1000, 800));
  EXPECT_FALSE(pointOnCursor(m, 195, 50, 10, 1000, 800));
  m.cursors.cursorsShown = 0;
  EXPECT_FALSE(pointOnCursor(m, 150, 305, 10, 1000, 800));
  // The waterfall shows both pairs whatever is selected.
  m.cursors.cursorsShown = 1;
  m.common.spectrumMode = 1;
  m.spectrum.displayMode = 1;
  EXPECT_TRUE(pointOnCursor(m, 195, 50, 10, 1000, 800));
  // In the waterfall both pairs hit: x 195 falls on an X line and y 395 falls on the Y line at
  // 400.
  EXPECT_TRUE(pointOnCursor(m, 500, 395, 10, 1000, 800));
}

TEST(CursorGeometry, StoredPositionsAreBroughtBackIntoThePlot) {
  struct Row {
    float in;
    bool changed;
    float out;
  } rows[] = {{500, false, 500}, {0, false, 0},       {1000, false, 1000}, {1000.5f, true, 1000},
              {1e9f, true, 1000}, {-5, true, 0},      {NAN, true, 250},    {INFINITY, true, 1000},
              {-INFINITY, true, 0}};
  // Values inside 0..1000 stay put and report no change. Out-of-range and infinite values clamp to
  // the nearer edge, and NaN takes the fallback of 250. The return value says whether p was
  // rewritten.
  for (const Row& r : rows) {
    float p = r.in;
    EXPECT_EQ(sanitizeCursorPosition(p, 1000, 250), r.changed) << r.in;
    EXPECT_EQ(p, r.out) << r.in;
  }
}

}  // namespace
