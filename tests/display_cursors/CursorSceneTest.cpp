// The cursors and the channel guide plugged into the real main scene (headless): the layers
// land in their slots on the inner plot area, the read-out labels show the cursor texts in
// every view, and a drag in the scene moves a cursor.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/AnalyzerModel.h"
#include "display/DisplayConventions.h"
#include "display/MainScene.h"
#include "display/cursors/CursorLayers.h"
#include "display/cursors/CursorsLayer.h"
#include "display/guides/ChannelGuideLayer.h"
#include "display/guides/GuideLayers.h"
#include "engine/Engine.h"
#include "engine/services/Clock.h"

using namespace tarvo;

namespace {

// Each test builds the real main scene headless at 960 × 640 with the DPI pinned to 96 and size
// class 3. Band 1 spans -100 to 0 dBm, and the X cursor pair is shown with cursor 1 selected. The
// layer factory gets both registrations before it is handed to the scene, and the scene runs only
// after that.
class CursorSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::FileUtils::getInstance().setResourceRoot(TARVO_BINARY_DIR);
    eng::Director::getInstance()->initHeadless(eng::Size(960, 640));
    eng::Device::setDPIForTesting(96);
    model.runtime.displaySizeClass = 3;
    DeviceInfo info;
    info.band1MinDbm = -100;
    info.band1MaxDbm = 0;
    model.setDeviceInfo(info);
    model.cursors.cursorsShown = 1;
    model.cursors.cursorSelect = 1;
    model.cursors.cursorFlag = 0;
    model.cursors.cursorPositions[0] = 479;  // the middle of a 958-point plot: 2450 MHz
    model.cursors.cursorPositions[1] = 100;
    registerCursorLayers(factory);
    registerChannelGuideLayers(factory);
    scene = MainScene::create(model, clock);
    scene->setLayerFactory(factory);
    eng::Director::getInstance()->runWithScene(scene);
  }
  void TearDown() override {
    // Resets the director and clears the DPI override, so the next test's SetUp starts from a
    // fresh headless director.
    eng::Director::getInstance()->reset();
    eng::Device::setDPIForTesting(0);
  }
  // Each step advances a fixed 1/60 s, so the results never depend on wall-clock time. The tests
  // step two frames after setup or after a mode change before reading layers or labels.
  void frames(int n = 1) {
    for (int i = 0; i < n; ++i) eng::Director::getInstance()->stepFrame(1.f / 60);
  }
  std::string text(MainScene::Readout r) const { return scene->readoutLabel(r)->getString(); }

  AnalyzerModel model;
  eng::ManualClock clock;
  DisplayLayerFactory factory;
  MainScene* scene = nullptr;
};

TEST_F(CursorSceneTest, LayersAndLabelsInEveryView) {
  frames(2);
  auto* cursors = dynamic_cast<CursorsLayer*>(scene->cursorsLayer());
  ASSERT_NE(cursors, nullptr);
  ASSERT_NE(dynamic_cast<ChannelGuideLayer*>(scene->channelGuideLayer()), nullptr);
  // The expected rect comes from the same layout helpers. It uses the menu bar height for size
  // class 3, the value set on model.runtime.displaySizeClass in SetUp.
  const eng::Rect inner = innerPlotArea(visibleRect(), menuBarHeight(3));
  EXPECT_EQ(cursors->getPosition(), inner.origin);
  EXPECT_EQ(cursors->getContentSize(), inner.size);
  EXPECT_EQ(text(MainScene::CURSOR_X_POSITION), "@Hz: 2450 MHz");

  // Waterfall: both pairs, time on the Y labels.
  model.spectrum.displayMode = 1;
  frames(2);
  EXPECT_NE(scene->channelGuideLayer(), nullptr);
  EXPECT_EQ(text(MainScene::CURSOR_X_POSITION), "@Hz: 2450 MHz");
  // rfind(prefix, 0) == 0 is a starts-with check. The streamed text prints the actual label when
  // it fails.
  EXPECT_EQ(text(MainScene::CURSOR_Y_POSITION_1).rfind("@t: ", 0), 0u) << text(MainScene::CURSOR_Y_POSITION_1);

  // Power mode: the cursor layer stays, the guide goes.
  model.common.spectrumMode = 0;
  frames(2);
  EXPECT_NE(dynamic_cast<CursorsLayer*>(scene->cursorsLayer()), nullptr);
  EXPECT_EQ(scene->channelGuideLayer(), nullptr);
  // In power mode the X read-out switches from frequency to time.
  EXPECT_EQ(text(MainScene::CURSOR_X_POSITION).rfind("@t: ", 0), 0u) << text(MainScene::CURSOR_X_POSITION);
  EXPECT_EQ(text(MainScene::CURSOR_Y_POSITION_1), "@dBm:--dBm");  // no power samples yet
}

TEST_F(CursorSceneTest, SwitchingTheBandClearsTheGuideSelection) {
  // Copies the stored info so the band 1 limits from SetUp are kept, then enables band 2 spectrum
  // before storing it again.
  DeviceInfo info = *model.deviceInfo();
  info.band2SpectrumCapable = true;
  model.setDeviceInfo(info);
  model.spectrum.channelGuideBand1 = STANDARD_80211G;
  model.spectrum.channelGuideBand2 = STANDARD_80211AN_20;
  model.spectrum.guideOption = 1;
  frames(2);
  auto* guide = dynamic_cast<ChannelGuideLayer*>(scene->channelGuideLayer());
  ASSERT_NE(guide, nullptr);
  // Selects channel 6 directly. One more frame is needed before the card exists.
  guide->setSelectedChannel(6);
  frames();
  ASSERT_NE(guide->popover(), nullptr);
  model.spectrum.band = BAND_5G;
  frames(2);
  // The guide is fetched again rather than reusing the earlier pointer, so the checks do not rely
  // on that layer surviving the band switch.
  guide = dynamic_cast<ChannelGuideLayer*>(scene->channelGuideLayer());
  ASSERT_NE(guide, nullptr);
  EXPECT_EQ(guide->selectedChannel(), -1);
  EXPECT_EQ(guide->popover(), nullptr);
  EXPECT_EQ(guide->barCount(), 25u);  // the 5 GHz plan's bars
  EXPECT_EQ(text(MainScene::CURSOR_X_POSITION).rfind("@Hz: 5", 0), 0u) << text(MainScene::CURSOR_X_POSITION);
}

TEST_F(CursorSceneTest, NewSamplesReachTheLabels) {
  // With a raw trace and 100 samples, cursor 1's first value feeds the Y read-out. A NaN value
  // prints as "--", and switching to milliwatt units changes both unit strings to W.
  model.spectrum.traceTypes[0] = TRACE_RAW;
  model.cursorSamples.sampleCount = 100;
  model.cursorSamples.cursors[0].values[0] = -42.0f;
  frames(2);
  EXPECT_EQ(text(MainScene::CURSOR_Y_POSITION_1), "@dBm:-42.00dBm");
  model.cursorSamples.cursors[0].values[0] = -43.5f;
  frames();
  EXPECT_EQ(text(MainScene::CURSOR_Y_POSITION_1), "@dBm:-43.50dBm");
  model.cursorSamples.cursors[0].values[0] = NAN;
  frames();
  EXPECT_EQ(text(MainScene::CURSOR_Y_POSITION_1), "@dBm:--dBm");
  model.common.unitsMilliwatt = 1;
  frames();
  EXPECT_EQ(text(MainScene::CURSOR_Y_POSITION_1), "@W:--W");
}

TEST_F(CursorSceneTest, DraggingInTheSceneMovesTheCursorAndItsLabel) {
  frames(2);
  const eng::Rect inner = innerPlotArea(visibleRect(), menuBarHeight(3));
  // The touch starts at x = 100, exactly on cursor 2's stored position, so that cursor is grabbed
  // and made active. It follows the drag to 339.5 while cursor 1 stays at 479.
  eng::TouchScript(*eng::Director::getInstance()->getEventDispatcher())
      .drag(0, inner.origin + eng::Vec2(100, 100), inner.origin + eng::Vec2(339.5f, 100));
  frames();
  EXPECT_EQ(model.cursors.activeCursor, 1);
  EXPECT_FLOAT_EQ(model.cursors.cursorPositions[1], 339.5f);
  // Steps of 958 / 1000 points: 339.5 reads as step 354 (35.4 MHz above 2400), the distance of
  // 139.5 points as 145 steps (14.5 MHz).
  EXPECT_EQ(text(MainScene::CURSOR_X_POSITION), "@Hz: 2435 MHz");
  EXPECT_EQ(text(MainScene::CURSOR_X_DIFFERENCE), "\xCE\x94Hz: 14.5 MHz");
}

}  // namespace
