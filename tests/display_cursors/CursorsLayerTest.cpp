// The cursor layer on a headless director: touches with a set DPI, tracking drags at the edges,
// the arrow keys, the drawn lines, refusals, and damaged stored positions.
#include <gtest/gtest.h>

#include <cmath>

#include "core/AnalyzerModel.h"
#include "display/cursors/CursorHitTest.h"
#include "display/cursors/CursorsLayer.h"
#include "engine/Engine.h"

using namespace tarvo;

namespace {

// The inner plot area of a 960 × 640 window above a 75-point menu bar.
const eng::Rect AREA(1, 76, 958, 563);

class CursorsLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::FileUtils::getInstance().setResourceRoot(TARVO_BINARY_DIR);
    eng::Director::getInstance()->initHeadless(eng::Size(960, 640));
    eng::Device::setDPIForTesting(100);  // grab radius 12.3 points
    scene = eng::Scene::create();
    eng::Director::getInstance()->runWithScene(scene);
    model.runtime.displaySizeClass = 3;
    model.common.spectrumMode = 1;
    model.spectrum.displayMode = 0;
    model.cursors.cursorsShown = 1;
    model.cursors.cursorSelect = 1;
    model.cursors.cursorFlag = 0;
    setPositions(100, 200, 100, 200);
  }
  void TearDown() override {
    eng::Director::getInstance()->reset();
    eng::Device::setDPIForTesting(0);
  }
  CursorsLayer* addLayer() {
    CursorsLayer* layer = CursorsLayer::create(model);
    layer->setPosition(AREA.origin);
    layer->setContentSize(AREA.size);
    scene->addChild(layer);
    return layer;
  }
  void setPositions(float x1, float x2, float y1, float y2) {
    model.cursors.cursorPositions[0] = x1;
    model.cursors.cursorPositions[1] = x2;
    model.cursors.cursorPositions[2] = y1;
    model.cursors.cursorPositions[3] = y2;
  }
  float pos(int i) const { return model.cursors.cursorPositions[i]; }
  void frames(int n = 1) {
    for (int i = 0; i < n; ++i) eng::Director::getInstance()->stepFrame(1.f / 60);
  }
  eng::EventDispatcher& touches() { return *eng::Director::getInstance()->getEventDispatcher(); }
  static eng::Vec2 world(float x, float y) { return eng::Vec2(AREA.origin.x + x, AREA.origin.y + y); }

  AnalyzerModel model;
  eng::Scene* scene = nullptr;
};

TEST_F(CursorsLayerTest, GrabRadiusWithASetDpi) {
  CursorsLayer* layer = addLayer();
  EXPECT_FLOAT_EQ(layer->grabRadius(), 12.3f);
  // 12 points from the inactive cursor: grabbed, made active, dragged by the touch's movement.
  touches().touchesBegan(0, world(212, 300));
  EXPECT_TRUE(layer->isDraggingX());
  EXPECT_EQ(model.cursors.activeCursor, 1);
  touches().touchesMoved(0, world(242, 310));
  EXPECT_FLOAT_EQ(pos(1), 230);
  EXPECT_FLOAT_EQ(pos(0), 100);
  touches().touchesEnded(0, world(242, 310));
  EXPECT_FALSE(layer->isDraggingX());
  // 13 points away: not taken.
  touches().touchesBegan(1, world(243, 300));
  EXPECT_FALSE(layer->isDraggingX());
  touches().touchesEnded(1, world(243, 300));
  // A larger DPI grabs from farther away.
  eng::Device::setDPIForTesting(200);
  touches().touchesBegan(2, world(254, 300));
  EXPECT_TRUE(layer->isDraggingX());
  touches().touchesEnded(2, world(254, 300));
}

TEST_F(CursorsLayerTest, TrackingStopsAtTheEdgesKeepingTheDistance) {
  CursorsLayer* layer = addLayer();
  model.cursors.cursorTracking = 1;
  touches().touchesBegan(0, world(200, 300));  // cursor 2 becomes active
  touches().touchesMoved(0, world(1000, 300));
  touches().touchesEnded(0, world(1000, 300));
  EXPECT_FLOAT_EQ(pos(1), AREA.size.width);
  EXPECT_FLOAT_EQ(pos(0), AREA.size.width - 100);
  EXPECT_EQ(model.cursors.activeCursor, 1);
  // And back to the left edge: the other one stops at 0.
  touches().touchesBegan(0, world(AREA.size.width - 3, 300));
  touches().touchesMoved(0, world(-500, 300));
  touches().touchesEnded(0, world(-500, 300));
  EXPECT_FLOAT_EQ(pos(0), 0);
  EXPECT_FLOAT_EQ(pos(1), 100);
  (void)layer;
}

TEST_F(CursorsLayerTest, WaterfallDragsBothPairsWithThePickRules) {
  model.spectrum.displayMode = 1;  // both pairs, although only X is selected
  CursorsLayer* layer = addLayer();
  // Near X2 and Y1: the X pick is the other cursor, so the Y drag of the active one wins.
  touches().touchesBegan(0, world(198, 102));
  EXPECT_FALSE(layer->isDraggingX());
  EXPECT_TRUE(layer->isDraggingY());
  EXPECT_EQ(model.cursors.activeCursor, 0);
  touches().touchesMoved(0, world(230, 150));
  touches().touchesEnded(0, world(230, 150));
  EXPECT_FLOAT_EQ(pos(2), 148);
  EXPECT_FLOAT_EQ(pos(0), 100);
  // Near X2 and Y2: both drags, cursor 2 active.
  touches().touchesBegan(0, world(198, 198));
  EXPECT_TRUE(layer->isDraggingX());
  EXPECT_TRUE(layer->isDraggingY());
  EXPECT_EQ(model.cursors.activeCursor, 1);
  touches().touchesEnded(0, world(198, 198));
}

TEST_F(CursorsLayerTest, TouchesAreRefusedWhenTheyBelongElsewhere) {
  CursorsLayer* layer = addLayer();
  model.runtime.touchCaptured = true;
  touches().touchesBegan(0, world(100, 300));
  EXPECT_FALSE(layer->isDraggingX());
  touches().touchesEnded(0, world(100, 300));
  model.runtime.touchCaptured = false;
  model.cursors.cursorsShown = 0;
  touches().touchesBegan(0, world(100, 300));
  EXPECT_FALSE(layer->isDraggingX());
  touches().touchesEnded(0, world(100, 300));
  // A capture taken during a drag freezes the cursors.
  model.cursors.cursorsShown = 1;
  touches().touchesBegan(0, world(100, 300));
  model.runtime.touchCaptured = true;
  touches().touchesMoved(0, world(150, 300));
  EXPECT_FLOAT_EQ(pos(0), 100);
  touches().touchesEnded(0, world(150, 300));
  model.runtime.touchCaptured = false;
}

TEST_F(CursorsLayerTest, ArrowKeysMoveTheActiveCursorByOneBinOrStep) {
  addLayer();
  // Eleven bins across: one bin is a tenth of the width.
  model.cursorSamples.sampleCount = 11;
  const float bin = AREA.size.width / 10;
  touches().keyPressed(eng::KeyCode::RIGHT);
  EXPECT_FLOAT_EQ(pos(0), bin * 2);  // 100 lies in bin 1: to the start of bin 2
  touches().keyPressed(eng::KeyCode::RIGHT);
  EXPECT_FLOAT_EQ(pos(0), bin * 3);
  touches().keyPressed(eng::KeyCode::LEFT);
  EXPECT_FLOAT_EQ(pos(0), bin * 2);
  EXPECT_FLOAT_EQ(pos(1), 200);
  // A held key repeats the step.
  eng::KeyEvent held(eng::KeyCode::RIGHT);
  held.repeat = true;
  touches().keyPressed(held);
  EXPECT_FLOAT_EQ(pos(0), bin * 3);
  touches().keyPressed(eng::KeyCode::LEFT);
  EXPECT_FLOAT_EQ(pos(0), bin * 2);
  // Tracking moves the other one along.
  model.cursors.cursorTracking = 1;
  touches().keyPressed(eng::KeyCode::LEFT);
  EXPECT_FLOAT_EQ(pos(0), bin);
  EXPECT_FLOAT_EQ(pos(1), 200 - bin);
  // Up and down need the Y pair.
  touches().keyPressed(eng::KeyCode::UP);
  EXPECT_FLOAT_EQ(pos(2), 100);
  model.cursors.cursorSelect = 0;
  model.cursors.cursorFlag = 1;
  model.cursors.cursorTracking = 0;
  const float step = AREA.size.height / 800;
  touches().keyPressed(eng::KeyCode::UP);
  EXPECT_NEAR(pos(2), (std::floor(100 / step + 1e-3f) + 1) * step, 1e-3);
  // The waterfall steps one row: 500 rows over the height.
  model.spectrum.displayMode = 1;
  model.cursors.cursorPositions[2] = 0;
  touches().keyPressed(eng::KeyCode::UP);
  EXPECT_NEAR(pos(2), AREA.size.height / 500, 1e-4);
  // Hidden cursors ignore the keys.
  model.cursors.cursorsShown = 0;
  touches().keyPressed(eng::KeyCode::DOWN);
  EXPECT_NEAR(pos(2), AREA.size.height / 500, 1e-4);
}

TEST_F(CursorsLayerTest, LinesAndTicksAreDrawnOnlyWhenSomethingChanged) {
  model.spectrum.traceTypes[0] = TRACE_RAW;
  model.spectrum.traceTypes[1] = TRACE_AVERAGE;
  model.spectrum.traceTypes[2] = TRACE_HEAT_MAP;
  model.cursorSamples.sampleCount = 100;
  CursorsLayer* layer = addLayer();
  frames();
  // Solid line (2 vertices), 40 dashes, and two ticks on each line.
  EXPECT_EQ(layer->lines()->lineVertexCount(), size_t(2 + 40 * 2 + 2 * 2 * 2));
  const uint64_t rebuilds = layer->rebuildCount();
  frames(5);
  EXPECT_EQ(layer->rebuildCount(), rebuilds);
  model.cursors.cursorPositions[0] = 120;
  frames();
  EXPECT_EQ(layer->rebuildCount(), rebuilds + 1);
  // A sample height that is not a number loses its tick only, and does not redraw every frame.
  model.cursorSamples.cursors[0].heights[2] = NAN;
  frames(3);
  EXPECT_EQ(layer->rebuildCount(), rebuilds + 2);
  EXPECT_EQ(layer->lines()->lineVertexCount(), size_t(2 + 80 + 3 * 2));
  // The waterfall draws both pairs and no ticks: 2 + 40 dashes, 2 + 50 dashes.
  model.spectrum.displayMode = 1;
  frames();
  EXPECT_EQ(layer->lines()->lineVertexCount(), size_t(2 + 80 + 2 + 100));
  // Hidden: nothing.
  model.cursors.cursorsShown = 0;
  frames();
  EXPECT_EQ(layer->lines()->lineVertexCount(), 0u);
}

TEST_F(CursorsLayerTest, StoredPositionsOutsideThePlotAreRepairedOnEntry) {
  setPositions(NAN, 5000, -30, INFINITY);
  model.cursors.cursorPositions[6] = -1e9f;
  CursorsLayer* layer = addLayer();
  frames();
  EXPECT_FLOAT_EQ(pos(0), AREA.size.width * 0.25f);
  EXPECT_FLOAT_EQ(pos(1), AREA.size.width);
  EXPECT_FLOAT_EQ(pos(2), 0);
  EXPECT_FLOAT_EQ(pos(3), AREA.size.height);
  EXPECT_FLOAT_EQ(pos(6), 0);
  EXPECT_GT(layer->lines()->lineVertexCount(), 0u);
}

TEST_F(CursorsLayerTest, HitTestForLayersInFront) {
  addLayer();
  EXPECT_TRUE(cursorHitTest(model, AREA, world(205, 10)));
  EXPECT_FALSE(cursorHitTest(model, AREA, world(150, 10)));
  model.cursors.cursorsShown = 0;
  EXPECT_FALSE(cursorHitTest(model, AREA, world(205, 10)));
}

}  // namespace
