// The scaling popover on a headless director: steps, marks, texts, fades and the box pool.
#include <gtest/gtest.h>

#include "DisplayFixture.h"

#include "core/AnalyzerModel.h"
#include "display/MainScene.h"
#include "display/ScalingPopoverLayer.h"
#include "engine/Engine.h"

using namespace tarvo;
using Q = ScalingPopoverLayer::Quadrant;

namespace {

// Each test gets a headless 960x640 director running one scene, a model with a ten-entry timebase
// table and a three-entry amplitude table, and a popover added at z 100. TearDown resets the
// director, so no layer or scene carries over between tests.
class PopoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::FileUtils::getInstance().setResourceRoot(TARVO_BINARY_DIR);
    eng::Director::getInstance()->initHeadless(eng::Size(960, 640));
    scene = eng::Scene::create();
    eng::Director::getInstance()->runWithScene(scene);
    DeviceInfo info;
    // The time label reads from this table, in seconds. Index 8 is 0.002, shown as "T: 2 ms".
    // Index 40 is clamped to the last entry, 0.001, shown as "T: 1 ms".
    info.timebaseTable = {1, 0.5f, 0.2f, 0.1f, 0.05f, 0.02f, 0.01f, 0.005f, 0.002f, 0.001f};
    info.amplitudeScaleTable = {10, 5, 2};
    info.band1PacketsPerSweep = 1;
    // The waterfall text derives from these sweep figures. For band 1 with the default option: 500
    // rows x 1 packet x 0.25 s gives "A: 125 s". For 5G with option 2: 100 rows x 2 packets x 0.1
    // s gives "A: 20 s".
    info.band1SweepPeriod = 0.25f;
    info.band2PacketsPerSweep = 2;
    info.band2SweepPeriod = 0.1f;
    model.setDeviceInfo(info);
    model.common.spectrumMode = 0;
    // A non-zero size class leaves a 2-point gap between neighbouring boxes. Class 0 makes the gap
    // 0.
    model.runtime.displaySizeClass = 3;
    popover = ScalingPopoverLayer::create(model);
    ASSERT_NE(popover, nullptr);
    // Starting fully transparent lets the fade tests count exact per-frame steps from zero.
    popover->setOpacity(0);
    scene->addChild(popover, 100);
  }
  void TearDown() override { eng::Director::getInstance()->reset(); }
  // Each frame advances the director by 1/60 s. The fade rates asserted below are per frame, so
  // tests count frames rather than time.
  void frames(int n) {
    for (int i = 0; i < n; ++i) eng::Director::getInstance()->stepFrame(1.f / 60);
  }
  // The counts match the table sizes: 10 time steps run horizontally and 3 amplitude steps run
  // vertically. Index and previous are the current and the pre-gesture position on each axis.
  ScalingPopoverStep powerStep(int time, int timeBefore, int scale = 0, int scaleBefore = 0) {
    ScalingPopoverStep s;
    s.horizontalCount = 10;
    s.horizontalIndex = time;
    s.horizontalPrevious = timeBefore;
    s.verticalCount = 3;
    s.verticalIndex = scale;
    s.verticalPrevious = scaleBefore;
    return s;
  }
  // The row boxes come first in boxes(), at indices 0 to 9, before the column boxes at 10 to 12.
  // Reading the first horizontalCount quadrants therefore yields the time row only.
  std::vector<Q> row() const {
    std::vector<Q> out;
    for (size_t k = 0; k < popover->horizontalCount(); ++k) out.push_back(popover->boxQuadrant(k));
    return out;
  }

  AnalyzerModel model;
  eng::Scene* scene = nullptr;
  ScalingPopoverLayer* popover = nullptr;
};

// quadrantOf marks box index as CURRENT and box previous as START, unless previous equals index,
// in which case CURRENT wins ({3,3,3}). Boxes strictly between them are CURRENT in either
// direction, so {2,1,4} is CURRENT. Everything else is IDLE.
TEST(PopoverQuadrants, CurrentStartAndTheStepsBetween) {
  struct Case {
    uint32_t i, index, previous;
    Q expected;
  } cases[] = {
      {4, 4, 1, Q::CURRENT}, {1, 4, 1, Q::START}, {2, 4, 1, Q::CURRENT}, {3, 4, 1, Q::CURRENT},
      {0, 4, 1, Q::IDLE},    {5, 4, 1, Q::IDLE},  {2, 1, 4, Q::CURRENT}, {4, 1, 4, Q::START},
      {3, 3, 3, Q::CURRENT}, {2, 3, 3, Q::IDLE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ScalingPopoverLayer::quadrantOf(c.i, c.index, c.previous), c.expected)
        << c.i << " " << c.index << " " << c.previous;
}

TEST_F(PopoverTest, APowerPinchShowsTheRowAndTheColumnWithTheStartKept) {
  frames(1);  // the first layout, never shown
  EXPECT_EQ(popover->getOpacity(), 0);
  popover->showStep(powerStep(6, 5, 1, 0));
  frames(1);
  EXPECT_EQ(popover->boxes().size(), 13u);  // 10 time steps + 3 amplitude steps
  EXPECT_EQ(popover->boxQuadrant(5), Q::START);
  EXPECT_EQ(popover->boxQuadrant(6), Q::CURRENT);
  EXPECT_EQ(popover->boxQuadrant(10), Q::START);    // column step 0
  EXPECT_EQ(popover->boxQuadrant(11), Q::CURRENT);  // column step 1
  // Two more steps while shown: the start stays at 5, everything up to 8 is marked.
  popover->showStep(powerStep(7, 6, 1, 1));
  popover->showStep(powerStep(8, 7, 1, 1));
  frames(1);
  EXPECT_EQ(row(), (std::vector<Q>{Q::IDLE, Q::IDLE, Q::IDLE, Q::IDLE, Q::IDLE, Q::START, Q::CURRENT, Q::CURRENT,
                                   Q::CURRENT, Q::IDLE}));
  // The label follows the model's timebaseIndex, not the step's index. In power mode (spectrumMode
  // 0) the amplitude text stays empty.
  model.power.timebaseIndex = 8;
  popover->showStep(powerStep(8, 8, 1, 1));
  frames(1);
  EXPECT_EQ(popover->timeLabel()->getString(), "T: 2 ms");
  EXPECT_EQ(popover->timeLabel()->getOpacity(), 255);
  EXPECT_EQ(popover->amplitudeLabel()->getString(), "");
  // Row below the magnifier, centred on it; column left of it, step 0 at the bottom.
  const eng::Rect m = popover->magnifier()->getBoundingBox();
  const eng::Rect first = popover->boxes()[0]->getBoundingBox(), last = popover->boxes()[9]->getBoundingBox();
  EXPECT_NEAR(first.getMaxY(), m.getMinY(), 1e-3);
  EXPECT_NEAR((first.getMinX() + last.getMaxX()) / 2, m.getMidX(), 1e-3);
  EXPECT_NEAR(popover->boxes()[10]->getBoundingBox().getMaxX(), m.getMinX(), 1e-3);
  EXPECT_LT(popover->boxes()[10]->getPositionY(), popover->boxes()[12]->getPositionY());
  EXPECT_NEAR(last.getMinX() - popover->boxes()[8]->getBoundingBox().getMaxX(), 2, 1e-3);  // gap
}

// Fading in adds 40 per frame and clamps at 255: the sixth frame gives 240, the seventh 255.
// Fading out subtracts 6: 255 gives 249, then 41 more frames give 3, and the next frame clamps to
// 0.
TEST_F(PopoverTest, FadesInByFortyAndOutBySixAFrame) {
  popover->showStep(powerStep(3, 2));
  std::vector<int> in;
  for (int i = 0; i < 8; ++i) {
    frames(1);
    in.push_back(popover->getOpacity());
  }
  EXPECT_EQ(in, (std::vector<int>{40, 80, 120, 160, 200, 240, 255, 255}));
  popover->stopShowing();
  frames(1);
  EXPECT_EQ(popover->getOpacity(), 249);
  frames(41);
  EXPECT_EQ(popover->getOpacity(), 3);
  frames(1);
  EXPECT_EQ(popover->getOpacity(), 0);
  // A step during the fade-out brings it back without resetting the start mark.
  popover->showStep(powerStep(4, 3));
  frames(1);
  popover->stopShowing();
  frames(3);
  // The start mark from step (4, 3), box 3, survives the fade-out. It is not replaced by this
  // step's previous value of 4.
  popover->showStep(powerStep(5, 4));
  frames(1);
  EXPECT_EQ(popover->boxQuadrant(3), Q::START);
  EXPECT_EQ(popover->boxQuadrant(4), Q::CURRENT);
}

// Each cycle's 50 frames outlast the longest fade-out (43 frames from 255), so every gesture
// starts hidden. The same sprite pointers and child count afterwards show the pool is reused, not
// rebuilt.
TEST_F(PopoverTest, BoxesAreReusedAcrossGesturesWithoutGrowth) {
  popover->showStep(powerStep(3, 2));
  frames(1);
  std::vector<const eng::Sprite*> first;
  for (const auto& b : popover->boxes()) first.push_back(b.get());
  const size_t children = popover->getChildren().size();
  for (int g = 0; g < 20; ++g) {
    popover->showStep(powerStep(g % 10, (g + 3) % 10, g % 3, 0));
    frames(1);
    popover->stopShowing();
    frames(50);
  }
  ASSERT_EQ(popover->boxes().size(), first.size());
  for (size_t k = 0; k < first.size(); ++k) EXPECT_EQ(popover->boxes()[k].get(), first[k]);
  EXPECT_EQ(popover->getChildren().size(), children);
  // Lower counts release the surplus, higher ones create the missing boxes.
  ScalingPopoverStep waterfall;
  // horizontalCount keeps its default here. The ten row sprites are therefore released and removed
  // as children, and showing a power step again recreates them.
  waterfall.verticalCount = 3;
  waterfall.verticalIndex = 1;
  popover->showStep(waterfall);
  frames(1);
  EXPECT_EQ(popover->boxes().size(), 3u);
  EXPECT_EQ(popover->getChildren().size(), children - 10);
  popover->showStep(powerStep(3, 2));
  frames(1);
  EXPECT_EQ(popover->boxes().size(), 13u);
}

TEST_F(PopoverTest, TheWaterfallZoomShowsOnlyTheColumnWithTheTimeItCovers) {
  model.common.spectrumMode = 1;
  ScalingPopoverStep s;
  s.verticalCount = 3;
  s.verticalIndex = 0;
  s.verticalPrevious = 1;
  popover->showStep(s);
  frames(1);
  EXPECT_EQ(popover->boxes().size(), 3u);
  EXPECT_EQ(popover->timeLabel()->getOpacity(), 0);
  EXPECT_EQ(popover->amplitudeLabel()->getOpacity(), 255);
  EXPECT_EQ(popover->amplitudeLabel()->getString(), "A: 125 s");  // 500 rows at 0.25 s
  EXPECT_EQ(popover->timeLabel()->getString(), "");
  model.spectrum.waterfallOption = 2;
  // Option 2 on 5G switches the covered-time text to 100 rows and the band-2 packet count and
  // sweep period.
  model.spectrum.band = BAND_5G;
  popover->showStep(s);
  frames(1);
  EXPECT_EQ(popover->amplitudeLabel()->getString(), "A: 20 s");  // 100 rows x 2 packets x 0.1 s
}

TEST_F(PopoverTest, SingleEntryTablesEmptyTablesAndIndicesOutsideThem) {
  ScalingPopoverStep s;  // both counts 0: nothing but the magnifier
  popover->showStep(s);
  frames(1);
  EXPECT_TRUE(popover->boxes().empty());
  EXPECT_EQ(popover->timeLabel()->getOpacity(), 0);
  EXPECT_EQ(popover->amplitudeLabel()->getOpacity(), 0);
  model.power.timebaseIndex = 40;
  popover->showStep(powerStep(40, 2));
  frames(1);
  EXPECT_EQ(popover->timeLabel()->getString(), "T: 1 ms");  // clamped to the last entry
  // Box 9 is CURRENT because the index, 40, lies past the row and box 9 falls between the start at
  // 2 and that index.
  EXPECT_EQ(row()[9], Q::CURRENT);  // between the start and an index past the row
  DeviceInfo info = *model.deviceInfo();
  info.timebaseTable.clear();
  model.setDeviceInfo(info);
  popover->showStep(powerStep(3, 2));
  frames(1);
  // With an empty timebase table there is no entry to clamp to, so the label shows dashes.
  EXPECT_EQ(popover->timeLabel()->getString(), "T: --");
}

TEST_F(PopoverTest, SizeClassZeroPutsTheBoxesSideBySide) {
  model.runtime.displaySizeClass = 0;
  ScalingPopoverLayer* small = ScalingPopoverLayer::create(model);
  scene->addChild(small, 100);
  EXPECT_FLOAT_EQ(small->gap(), 0);
  small->showStep(powerStep(3, 2));
  frames(1);
  EXPECT_NEAR(small->boxes()[1]->getBoundingBox().getMinX(), small->boxes()[0]->getBoundingBox().getMaxX(), 1e-3);
}

}  // namespace

namespace {

class ScenePopoverTest : public displaytest::SceneTest {};

// Without a running scene, scalingPopover() returns an object that is not a ScalingPopoverLayer.
// Once registered and a MainScene runs, it returns that scene's popover through the seam. The same
// fade rates apply: two frames give 80, then one frame of fade-out gives 74.
TEST_F(ScenePopoverTest, PinchHandlersFindThePopoverOfTheRunningScene) {
  EXPECT_FALSE(dynamic_cast<ScalingPopoverLayer*>(&scalingPopover()));  // no scene: does nothing
  registerScalingPopover(factory);
  MainScene* scene = runScene();
  frames(1);
  auto* popover = dynamic_cast<ScalingPopoverLayer*>(scene->scalingPopover());
  ASSERT_NE(popover, nullptr);
  EXPECT_EQ(popover->getLocalZOrder(), MainScene::Z_POPOVER);
  EXPECT_EQ(&scalingPopover(), static_cast<ScalingPopoverSeam*>(popover));
  ScalingPopoverStep s;
  s.verticalCount = 3;
  s.verticalIndex = 2;
  scalingPopover().showStep(s);
  frames(2);
  EXPECT_EQ(popover->getOpacity(), 80);
  scalingPopover().stopShowing();
  frames(1);
  EXPECT_EQ(popover->getOpacity(), 74);
}

}  // namespace
