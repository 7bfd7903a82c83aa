// The cursors' and the channel guide's per-frame work allocates nothing once warmed up: the
// cursor layer's draw (steady, and after the cursors moved), the read-out labels (steady), and
// the guide's update pass (steady). Counted with a replaced global operator new.
#include <gtest/gtest.h>

#include "core/AnalyzerModel.h"
#include "display/DisplayLayerFactory.h"
#include "display/cursors/CursorLayers.h"
#include "display/cursors/CursorsLayer.h"
#include "display/guides/ChannelGuideLayer.h"
#include "engine/Engine.h"
#include "tests/support/AllocationCounter.h"

using namespace tarvo;
using testalloc::allocations;
using testalloc::counting;

namespace {

// The plot rectangle inside the 960 × 640 headless window, origin (1, 76) and size 958 × 563.
// Every layer the tests place takes it as its position and content size.
const eng::Rect AREA(1, 76, 958, 563);

// Each test gets a fresh headless director, scene and model. SetUp shows cursor pair 1 with one
// RAW trace and 100 samples, so the cursor layer has lines and ticks to build.
class CursorAllocations : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::FileUtils::getInstance().setResourceRoot(TARVO_BINARY_DIR);
    // The headless size matches the 960 × 640 window that AREA is laid out in.
    eng::Director::getInstance()->initHeadless(eng::Size(960, 640));
    scene = eng::Scene::create();
    eng::Director::getInstance()->runWithScene(scene);
    model.runtime.displaySizeClass = 3;
    model.cursors.cursorsShown = 1;
    model.cursors.cursorSelect = 1;
    model.spectrum.traceTypes[0] = TRACE_RAW;
    model.cursorSamples.sampleCount = 100;
  }
  // Resetting the director after each test means the next SetUp never finds the previous test's
  // scene still running.
  void TearDown() override { eng::Director::getInstance()->reset(); }
  template <class L>
  L* place(L* layer) {
    // Sets position and size, adds the layer to the running scene and returns the same pointer, so
    // a create call can be wrapped directly.
    layer->setPosition(AREA.origin);
    layer->setContentSize(AREA.size);
    scene->addChild(layer);
    return layer;
  }
  template <class F>
  long counted(F&& f) {
    allocations = 0;
    counting = true;
    f();
    counting = false;
    return allocations.load();
  }
  void frames(int n) {
    // Each step advances one frame of 1/60 s. The tests run three steps as warm-up before anything
    // is counted.
    for (int i = 0; i < n; ++i) eng::Director::getInstance()->stepFrame(1.f / 60);
  }

  AnalyzerModel model;
  eng::Scene* scene = nullptr;
};

TEST_F(CursorAllocations, CursorLayerAndLabelsAllocateNothingOnceWarm) {
  CursorsLayer* layer = place(CursorsLayer::create(model));
  // The warm-up frames let the layer build the buffers it reuses, so the counted draws measure
  // only the steady state.
  frames(3);
  eng::Renderer& r = *eng::Director::getInstance()->getRenderer();
  // Drawing the node directly with its own world transform keeps the rest of the scene out of the
  // count.
  const eng::Mat4 t = layer->getNodeToWorldTransform();
  EXPECT_EQ(counted([&] { layer->draw(r, t, 0); }), 0);
  // The cursors move: the lines are rebuilt into the buffers they already have.
  for (float x : {150.0f, 160.0f, 170.0f}) {
    // Position and sampled height change together, to 150, 160 and 170, and each draw is counted
    // on its own.
    model.cursors.cursorPositions[0] = x;
    model.cursorSamples.cursors[0].heights[0] = x;
    EXPECT_EQ(counted([&] { layer->draw(r, t, 0); }), 0) << x;
  }
  // Drops whatever the direct draws left in the renderer's queue.
  r.clearQueue();

  eng::Label* labels[8];
  for (eng::Label*& l : labels) {
    l = eng::Label::createWithTTF("@Hz: 2500 MHz", "fonts/roboto/Roboto-Regular.ttf", 15);
    scene->addChild(l);
  }
  // Two single labels, then two groups of three, using up the eight labels created above.
  const CursorLabels set{labels[0], labels[1], {labels[2], labels[3], labels[4]}, {labels[5], labels[6], labels[7]}};
  // The first update runs outside the count and gives the labels their text. Only the repeat
  // update is measured.
  updateCursorLabels(model, set);
  EXPECT_EQ(counted([&] { updateCursorLabels(model, set); }), 0);
}

TEST_F(CursorAllocations, SteadyGuideAllocatesNothing) {
  // The 802.11b plan with the guide option on is the setting that yields the 14 bars asserted
  // below.
  model.spectrum.channelGuideBand1 = STANDARD_80211B;
  model.spectrum.guideOption = 1;
  ChannelGuideLayer* guide = place(ChannelGuideLayer::create(model));
  frames(3);
  // A hard stop here keeps an empty guide, which would trivially allocate nothing, from passing
  // the count.
  ASSERT_EQ(guide->barCount(), 14u);
  EXPECT_EQ(counted([&] { guide->updatePass(); }), 0);
}

}  // namespace
