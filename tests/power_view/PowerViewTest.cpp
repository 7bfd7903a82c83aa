// The power layers on a headless director: processing and persistence through the layer, the
// cursor samples, the markers, the read-out panel, and every gesture with injected touches.
#include <cmath>
#include <string>
#include <vector>

#include "PowerViewFixture.h"
#include "core/LockOrder.h"
#include "display/MainScene.h"
#include "display/ScalingPopoverLayer.h"
#include "engine/services/Clock.h"
#include "power/view/PowerLayers.h"

using namespace tarvo;
using namespace powertest;

namespace {

std::vector<float> ramp(size_t n, float from = -40, float to = 0) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = from + (to - from) * float(i) / float(n - 1);
  return v;
}

// --- PowerLayer ------------------------------------------------------------------------------------

class PowerLayerTest : public PowerViewTest {
 protected:
  void SetUp() override {
    PowerViewTest::SetUp();
    layer = place(PowerLayer::create(model));
    frames(1);
  }
  PowerLayer* layer = nullptr;
};

TEST_F(PowerLayerTest, ANewCaptureIsProcessedOnceAndThenOnlyDrawn) {
  const uint64_t before = layer->vertexListsBuilt();
  capture(ramp(1000));
  frames(1);
  EXPECT_EQ(layer->vertexListsBuilt(), before + 1);
  {
    ModelLock lock(model, LOCK_POWER);
    ASSERT_EQ(model.live.processedHistory.size(), 1u);
    EXPECT_EQ(model.live.processedHistory[0].size(), 1000u);
    EXPECT_FALSE(model.powerDataChanged);
  }
  frames(30);
  EXPECT_EQ(layer->vertexListsBuilt(), before + 1);
  ASSERT_EQ(layer->livePass().alphas.size(), 1u);
  EXPECT_FLOAT_EQ(layer->livePass().alphas[0], 1);
  EXPECT_TRUE(layer->livePass().shown);
  // Samples map onto the plot: -40 dBm at the bottom-left, 0 dBm at the top-right.
  const Vertex2 first{0, -40}, last{W(), 0};
  EXPECT_NEAR(layer->toLayer(layer->livePass(), first).y, 0, 1e-3);
  EXPECT_NEAR(layer->toLayer(layer->livePass(), last).y, H(), 1e-3);
  EXPECT_NEAR(layer->toLayer(layer->livePass(), last).x, W(), 1e-3);
}

TEST_F(PowerLayerTest, OlderCapturesFadeOverThePersistenceAndLeaveTheStore) {
  model.power.persistSeconds = 2.0f;
  capture(ramp(300));
  frames(1);
  capture(ramp(300, 0, -40));
  frames(61);
  {
    ModelLock lock(model, LOCK_POWER);
    ASSERT_EQ(model.live.alpha.size(), 2u);
    EXPECT_NEAR(model.live.alpha[0], 0.5f, 0.02f);
    EXPECT_FLOAT_EQ(model.live.alpha[1], 1);
  }
  frames(70);
  ModelLock lock(model, LOCK_POWER);
  EXPECT_EQ(model.powerTraces().size(), 1u);
  EXPECT_EQ(model.live.processedHistory.size(), 1u);
  EXPECT_EQ(model.live.alpha.size(), 1u);
  EXPECT_FLOAT_EQ(model.powerTraces()[0].front(), 0);
}

// The layer draws with its own commands, so it announces its changes: a new capture renders the
// next frame, a fade renders at the fade rate (FADE_FRAME_INTERVAL); once the older capture is
// gone and nothing moves, frames are skipped.
TEST_F(PowerLayerTest, NewCapturesAndFadesRenderFramesAndAStillTraceDoesNot) {
  eng::Director* d = eng::Director::getInstance();
  model.power.persistSeconds = 0.5f;
  capture(ramp(300));
  frames(1);
  EXPECT_TRUE(d->wasLastFrameRendered()) << "a new capture waits for a later frame";
  frames(3);
  EXPECT_FALSE(d->wasLastFrameRendered()) << "one capture, nothing fading: nothing to draw again";
  capture(ramp(300, 0, -40));
  frames(1);
  EXPECT_TRUE(d->wasLastFrameRendered());
  // The older capture fades over half a second: 20 frames of 1/60 s render its fade 8 times a
  // second, so 2 or 3 of them, never none and never all.
  const uint64_t before = d->getRenderedFrames();
  frames(20);
  const uint64_t fadeFrames = d->getRenderedFrames() - before;
  EXPECT_GE(fadeFrames, 2u);
  EXPECT_LE(fadeFrames, 3u);
  // A new capture during the fade is drawn in the very next frame.
  capture(ramp(300, 0, -20));
  frames(1);
  EXPECT_TRUE(d->wasLastFrameRendered()) << "a new capture waits for the fade rate";
  frames(40);  // faded out and gone
  frames(2);
  EXPECT_FALSE(d->wasLastFrameRendered());
}

// Captures arriving ten times a second, each fading out over most of a second: every capture
// is drawn in its own frame, and a capture that faded out and leaves the store is part of the
// fade, drawn with the next capture rather than in a frame of its own.
TEST_F(PowerLayerTest, CapturesLeavingTheStoreAfterTheirFadeRenderNoFramesOfTheirOwn) {
  eng::Director* d = eng::Director::getInstance();
  model.power.persistSeconds = 0.95f;
  auto step = [&](int f) {
    if (f % 6 == 0) capture(ramp(300, -40, float(-(f / 6 % 5))));
    frames(1);
  };
  int f = 0;
  for (; f < 120; ++f) step(f);  // the store is full: one capture in, one out, every 6 frames
  size_t pruned = 0;
  int rendered = 0, renderedWithoutCapture = 0;
  for (int end = f + 120; f < end; ++f) {
    const size_t before = model.live.processedHistory.size();
    const bool arriving = f % 6 == 0;
    step(f);
    if (model.live.processedHistory.size() < before + (arriving ? 1 : 0)) ++pruned;
    if (d->wasLastFrameRendered()) {
      ++rendered;
      if (!arriving) ++renderedWithoutCapture;
    } else {
      EXPECT_FALSE(arriving) << "a new capture is drawn in its own frame, frame " << f;
    }
  }
  EXPECT_GE(pruned, 15u) << "captures did leave the store";
  EXPECT_EQ(rendered, 20) << "one frame per capture";
  EXPECT_EQ(renderedWithoutCapture, 0);
}

// A device without a usable power range (not-a-number ends) draws nothing, and keeps drawing
// nothing without a frame: a NaN range is the same range next frame.
TEST_F(PowerLayerTest, AnUnusableRangeRendersNoFrames) {
  DeviceInfo info = *model.deviceInfo();
  info.powerMinDbm = info.powerMaxDbm = notAvailable();
  model.setDeviceInfo(info);
  frames(3);
  EXPECT_FALSE(eng::Director::getInstance()->wasLastFrameRendered());
}

TEST_F(PowerLayerTest, RollWithTenSamplesOccupiesTheRightEdge) {
  DeviceInfo info = *model.deviceInfo();
  info.powerSamplesPerTrace = 240;
  model.setDeviceInfo(info);
  model.power.timebaseIndex = 1;  // roll
  roll(ramp(10));
  frames(1);
  EXPECT_TRUE(layer->livePass().roll);
  ModelLock lock(model, LOCK_POWER);
  const auto& v = model.live.processedRollingHistory;
  ASSERT_EQ(v.size(), 10u);
  EXPECT_NEAR(v.front().x, W() - 9 * W() / 239, 1e-3);
  EXPECT_NEAR(v.back().x, W(), 1e-3);
}

TEST_F(PowerLayerTest, CursorSamplesAtBothEdgesOfTheNewestCapture) {
  model.cursors.cursorsShown = 1;
  model.cursors.cursorSelect = 1;
  model.cursors.cursorPositions[0] = 0;
  model.cursors.cursorPositions[1] = W() + 20;
  capture(ramp(300, -30, -10));
  capture(ramp(1000, -35, -5));
  frames(1);
  const CursorSamples& s = model.cursorSamples;
  EXPECT_EQ(s.sampleCount, 1000);
  EXPECT_EQ(s.cursors[0].index, 0);
  EXPECT_NEAR(s.cursors[0].values[0], -35, 1e-4);
  EXPECT_NEAR(s.cursors[0].heights[0], yOf(-35), 1e-3);
  EXPECT_EQ(s.cursors[1].index, 999);
  EXPECT_NEAR(s.cursors[1].values[0], -5, 1e-4);
  // The reference is not the active channel: its samples are not taken.
  model.cursors.cursorsShown = 0;
  model.cursorSamples = CursorSamples{};
  frames(1);
  EXPECT_EQ(model.cursorSamples.sampleCount, 0);
}

TEST_F(PowerLayerTest, AReferenceIsDrawnTrueToTimeAndOnlyWhileEnabled) {
  {
    ModelLock lock(model, LOCK_POWER);
    model.reference.history.push_back(ramp(200));
    model.reference.timeScaleIndex = 12;  // grabbed at 1 ms/div
    model.reference.maxRollPointsNeeded = 1000;
    model.reference.isValid = true;
  }
  model.referenceChannel.enabled = 1;
  model.power.timebaseIndex = 13;  // 0.5 ms/div
  frames(1);
  ASSERT_TRUE(layer->referencePass().shown);
  EXPECT_FLOAT_EQ(layer->referencePass().frame.zoom, 2);
  EXPECT_NEAR(layer->toLayer(layer->referencePass(), Vertex2{W() / 4, -20}).x, 0, 1e-3);
  ASSERT_EQ(layer->referencePass().alphas.size(), 1u);
  EXPECT_FLOAT_EQ(layer->referencePass().alphas[0], 1);
  // Not faded, not pruned.
  frames(300);
  {
    ModelLock lock(model, LOCK_POWER);
    EXPECT_EQ(model.reference.history.size(), 1u);
    EXPECT_FLOAT_EQ(model.reference.alpha[0], 1);
  }
  model.referenceChannel.enabled = 0;
  frames(1);
  EXPECT_FALSE(layer->referencePass().shown);
  // The live channel draws whether or not it is enabled.
  model.powerChannel.enabled = 0;
  capture(ramp(50));
  frames(1);
  EXPECT_TRUE(layer->livePass().shown);
}

TEST_F(PowerLayerTest, BadTablesRangesAndReferencesDrawNothingWrong) {
  {
    ModelLock lock(model, LOCK_POWER);
    model.reference.history.push_back(ramp(200));
    model.reference.rollingHistory = ramp(30);
    model.reference.timeScaleIndex = 77;  // from another accessory
    model.reference.maxRollPointsNeeded = 0;
    model.reference.isValid = true;
  }
  model.referenceChannel.enabled = 1;
  capture({std::nanf(""), -10, INFINITY, -20});
  capture({});
  capture({-3});
  model.power.timebaseIndex = 99;
  frames(2);
  EXPECT_FLOAT_EQ(layer->referencePass().frame.zoom, 1);
  EXPECT_FALSE(layer->referencePass().roll);
  // An empty time table and a power range that is no range.
  DeviceInfo info = *model.deviceInfo();
  info.timebaseTable.clear();
  info.powerMinDbm = info.powerMaxDbm = -20;
  model.setDeviceInfo(info);
  capture(ramp(20));
  frames(2);
  EXPECT_FALSE(layer->livePass().shown);
  info.powerMinDbm = std::nanf("");
  model.setDeviceInfo(info);
  frames(2);
  EXPECT_FALSE(layer->livePass().shown);
  EXPECT_FALSE(layer->referencePass().shown);
}

// --- PowerUIAndTouchLayer ----------------------------------------------------------------------------

class PowerUITest : public PowerViewTest {
 protected:
  void SetUp() override {
    PowerViewTest::SetUp();
    layer = place(PowerUIAndTouchLayer::create(model));
    frames(1);
  }
  eng::Vec2 levelPoint() const { return win(W() - 4, yOf(model.power.triggerLevelDbm)); }
  float span() const { return model.secondsPerDivision() * 10; }
  PowerUIAndTouchLayer* layer = nullptr;
};

TEST_F(PowerUITest, LevelMarkerQuadrantsInsideAboveAndBelow) {
  const eng::Texture2D* atlas = layer->levelMarker()->getTexture();
  const float hw = float(atlas->getPixelsWide()) / 2, hh = float(atlas->getPixelsHigh()) / 2;
  struct Case {
    float level;
    eng::Vec2 position, anchor, quadrant;
  } cases[] = {
      {-20, {W(), yOf(-20)}, {1, 0.5f}, {hw, hh}},
      {10, {W(), H()}, {1, 1}, {0, 0}},
      {-55, {W(), 0}, {1, 0}, {hw, 0}},
  };
  for (const Case& c : cases) {
    model.power.triggerLevelDbm = c.level;
    frames(1);
    const eng::Sprite* m = layer->levelMarker();
    EXPECT_EQ(m->getOpacity(), 255);
    EXPECT_NEAR(m->getPositionX(), c.position.x, 1e-3) << c.level;
    EXPECT_NEAR(m->getPositionY(), c.position.y, 1e-3) << c.level;
    EXPECT_EQ(m->getAnchorPoint(), c.anchor) << c.level;
    EXPECT_EQ(m->getTextureRect().origin, c.quadrant) << c.level;
    EXPECT_EQ(m->getColor(), layer->channelColor(0));
  }
  // In roll mode there is no level marker.
  model.power.timebaseIndex = 2;
  frames(1);
  EXPECT_EQ(layer->levelMarker()->getOpacity(), 0);
}

TEST_F(PowerUITest, TheLevelMarkerOfAttenuatedInputSitsWhereTheSampleIsDrawn) {
  model.common.externalAttenuationDb = 10;
  model.power.triggerLevelDbm = -20;
  frames(1);
  EXPECT_NEAR(layer->levelMarker()->getPositionY(), yOf(-30), 1e-3);
  // Without an accessory the offset is 0 and the bubble is white.
  model.setConnected(false);
  frames(1);
  EXPECT_NEAR(layer->levelMarker()->getPositionY(), yOf(-20), 1e-3);
  EXPECT_EQ(layer->levelMarker()->getColor(), eng::Color3B(255, 255, 255));
}

TEST_F(PowerUITest, DelayDragDecreasesToTheRightAndStopsAtTheRightEdge) {
  auto& d = touches();
  const eng::Vec2 start = win(W() / 2, H() / 2);
  d.touchesBegan(0, start);
  EXPECT_EQ(layer->touchMode(), PowerUIAndTouchLayer::TOUCH_DELAY);
  EXPECT_TRUE(model.runtime.touchCaptured);
  d.touchesMoved(0, start + eng::Vec2(W() / 4, 0));
  EXPECT_NEAR(layer->pendingDelay(), -span() / 4, 1e-6);
  frames(1);
  EXPECT_EQ(layer->pendingDelayMarker()->getOpacity(), 255);
  EXPECT_NEAR(layer->pendingDelayMarker()->getPositionX(), W() * 3 / 4, 1e-2);
  d.touchesMoved(0, start + eng::Vec2(W() * 0.6f, 0));
  EXPECT_NEAR(layer->pendingDelay(), -span() / 2, 1e-6);  // the trigger point at the right edge
  EXPECT_FLOAT_EQ(model.power.triggerDelay, 0);            // nothing applied before the lift
  d.touchesEnded(0, start + eng::Vec2(W() * 0.6f, 0));
  EXPECT_NEAR(model.power.triggerDelay, -span() / 2, 1e-6);
  EXPECT_EQ(requests, std::vector<bool>{false});
  EXPECT_EQ(layer->touchMode(), 0);
  EXPECT_FALSE(model.runtime.touchCaptured);
  // The pending marker fades out over half a second.
  frames(15);
  EXPECT_GT(layer->pendingDelayMarker()->getOpacity(), 0);
  frames(20);
  EXPECT_EQ(layer->pendingDelayMarker()->getOpacity(), 0);
}

TEST_F(PowerUITest, ADelayBeyondHalfTheScreenShowsTheSidewaysMarkerAtTheLeftEdge) {
  model.power.triggerDelay = 0.6f * span();
  frames(1);
  const eng::Sprite* m = layer->delayMarker();
  EXPECT_NE(m->getTexture(), layer->positionMarker()->getTexture());
  EXPECT_FLOAT_EQ(m->getPositionX(), 0);
  EXPECT_EQ(m->getAnchorPoint(), eng::Vec2(0, 0.5f));
  model.power.triggerDelay = 0.1f * span();
  frames(1);
  EXPECT_EQ(m->getTexture(), layer->positionMarker()->getTexture());
  EXPECT_NEAR(m->getPositionX(), W() / 2 - W() / 10, 1e-2);
  EXPECT_NEAR(m->getPositionY(), H() - layer->positionMarker()->getBoundingBox().size.height, 1e-3);
}

TEST_F(PowerUITest, AHorizontalPinchOfOneHundredPointsStepsTheTimeBaseOnce) {
  auto& d = touches();
  const eng::Vec2 a = win(W() / 2 - 40, H() / 2), b = win(W() / 2 + 40, H() / 2);
  d.touchesBegan(1, a);
  d.touchesBegan(2, b);
  EXPECT_EQ(layer->touchMode(), PowerUIAndTouchLayer::TOUCH_PINCH);
  d.touchesMoved({{1, a - eng::Vec2(50, 0)}, {2, b + eng::Vec2(50, 0)}});  // spreading, 100 points
  EXPECT_EQ(model.power.timebaseIndex, 13);
  EXPECT_EQ(model.power.powerScaleIndex, 0);
  ASSERT_EQ(popover.steps.size(), 1u);
  EXPECT_EQ(popover.steps[0].horizontalCount, int(TIMEBASES.size()));
  EXPECT_EQ(popover.steps[0].horizontalIndex, 13);
  EXPECT_EQ(popover.steps[0].horizontalPrevious, 12);
  EXPECT_EQ(popover.steps[0].verticalCount, 2);
  // Pinching back in over 100 points steps back.
  d.touchesMoved({{1, a}, {2, b}});
  EXPECT_EQ(model.power.timebaseIndex, 12);
  d.touchesEnded(1, a);
  EXPECT_EQ(popover.stops, 1);
  EXPECT_TRUE(requests.empty());
  d.touchesEnded(2, b);
  EXPECT_EQ(requests, std::vector<bool>{false});
  EXPECT_EQ(layer->touchMode(), 0);
  // 60 points of travel is not a step.
  d.touchesBegan(1, a);
  d.touchesBegan(2, b);
  d.touchesMoved({{1, a - eng::Vec2(30, 0)}, {2, b + eng::Vec2(30, 0)}});
  EXPECT_EQ(model.power.timebaseIndex, 12);
  d.touchesCancelled(1, a);
  d.touchesCancelled(2, b);
}

TEST_F(PowerUITest, WheelStepsPinchTheAmplitudeScaleAndWithShiftTheTimeBase) {
  // A wheel step is the pinch the platform emulates: two touches 40 -> 160 points apart.
  eng::TouchScript script(touches());
  const eng::Vec2 c = win(W() / 2, H() / 2);
  script.pinch(100, 101, c, eng::Vec2(0, 1), 40, 160);  // wheel up
  EXPECT_EQ(model.power.powerScaleIndex, 1);
  EXPECT_EQ(model.power.timebaseIndex, 12);
  script.pinch(100, 101, c, eng::Vec2(1, 0), 40, 160);  // Shift + wheel up
  EXPECT_EQ(model.power.timebaseIndex, 13);
  script.pinch(100, 101, c, eng::Vec2(1, 0), 160, 40);  // Shift + wheel down
  EXPECT_EQ(model.power.timebaseIndex, 12);
  script.pinch(100, 101, c, eng::Vec2(0, 1), 160, 40);
  EXPECT_EQ(model.power.powerScaleIndex, 0);
  EXPECT_EQ(popover.steps.size(), 4u);
  EXPECT_EQ(requests, std::vector<bool>(4, false));
  EXPECT_EQ(layer->touchMode(), 0);
}

TEST_F(PowerUITest, ReleasingALevelDragDuringAHeldSingleCaptureReArmsIt) {
  model.runtime.acquisitionPause = ACQ_SINGLE_CAPTURED;
  frames(1);
  auto& d = touches();
  const eng::Vec2 p = levelPoint();
  d.touchesBegan(0, p);
  ASSERT_EQ(layer->touchMode(), PowerUIAndTouchLayer::TOUCH_LEVEL);
  const float dy = yOf(-20) - yOf(model.power.triggerLevelDbm);
  d.touchesMoved(0, p + eng::Vec2(0, dy));
  EXPECT_NEAR(layer->pendingLevelDbm(), -20, 1e-3);
  frames(1);
  EXPECT_EQ(layer->pendingLevelMarker()->getOpacity(), 255);
  EXPECT_EQ(layer->levelLabel()->getString(), "-20.00dBm");
  EXPECT_NEAR(model.power.triggerLevelDbm, -30.56, 1e-3);
  d.touchesEnded(0, p + eng::Vec2(0, dy));
  EXPECT_NEAR(model.power.triggerLevelDbm, -20, 1e-3);
  EXPECT_EQ(model.runtime.acquisitionPause, ACQ_SINGLE_ARMED);
  EXPECT_EQ(requests, std::vector<bool>{true});
  // The pending marker and its read-out fade out over one second.
  frames(70);
  EXPECT_EQ(layer->pendingLevelMarker()->getOpacity(), 0);
  EXPECT_EQ(layer->levelLabel()->getOpacity(), 0);
}

TEST_F(PowerUITest, ATouchOnACursorLeavesTheTouchModeAtZero) {
  onCursor = true;
  touches().touchesBegan(0, win(W() / 2, H() / 2));
  EXPECT_EQ(layer->touchMode(), 0);
  EXPECT_FALSE(model.runtime.touchCaptured);
  touches().touchesEnded(0, win(W() / 2, H() / 2));
  EXPECT_TRUE(requests.empty());
}

TEST_F(PowerUITest, GroundMarkersDragTheirChannelAndPickTheActiveOne) {
  model.referenceChannel.enabled = 1;
  model.referenceChannel.verticalOffset = 200;
  frames(1);
  EXPECT_EQ(layer->groundMarker(1)->getOpacity(), 255);
  EXPECT_EQ(layer->groundLabel(1)->getString(), "REF: RF");
  EXPECT_EQ(layer->groundMarker(0)->getLocalZOrder(), 3);  // active
  EXPECT_EQ(layer->groundLabel(1)->getColor(), eng::Color3B(192, 192, 192));
  auto& d = touches();
  const eng::Vec2 p = win(4, 205);
  d.touchesBegan(0, p);
  EXPECT_EQ(layer->touchMode(), PowerUIAndTouchLayer::TOUCH_GROUND);
  EXPECT_EQ(model.power.activeChannel, 1);
  d.touchesMoved(0, p + eng::Vec2(0, 50));
  EXPECT_NEAR(model.referenceChannel.verticalOffset, 250, 1e-3);
  d.touchesMoved(0, p + eng::Vec2(0, 5000));
  const float half = layer->groundMarker(1)->getBoundingBox().size.height / 2;
  EXPECT_NEAR(model.referenceChannel.verticalOffset, H() - half, 1e-3);
  d.touchesEnded(0, p);
  EXPECT_TRUE(requests.empty());  // nothing for the accessory
  frames(1);
  EXPECT_EQ(layer->groundMarker(1)->getLocalZOrder(), 3);
  EXPECT_EQ(layer->groundLabel(1)->getColor(), eng::Color3B(255, 255, 255));
}

TEST_F(PowerUITest, WithoutAnAccessoryOnlyGroundMarkersMove) {
  model.setConnected(false);
  frames(1);
  auto& d = touches();
  d.touchesBegan(0, levelPoint());
  EXPECT_EQ(layer->touchMode(), 0);
  d.touchesBegan(1, win(W() / 2, H() / 2));
  EXPECT_EQ(layer->touchMode(), 0);
  d.touchesEnded(0, levelPoint());
  d.touchesEnded(1, win(W() / 2, H() / 2));
  d.touchesBegan(0, win(4, 4));
  EXPECT_EQ(layer->touchMode(), PowerUIAndTouchLayer::TOUCH_GROUND);
  d.touchesEnded(0, win(4, 4));
  EXPECT_TRUE(requests.empty());
}

TEST_F(PowerUITest, WhileStoppedDelayAndPinchReframeTheFrozenPicture) {
  model.runtime.acquisitionPause = ACQ_STOPPED;
  model.power.triggerDelay = 0.001f;
  frames(1);
  auto& d = touches();
  const eng::Vec2 start = win(W() / 2, H() / 2);
  d.touchesBegan(0, start);
  const FrozenPowerView& f = model.runtime.frozenPowerView;
  EXPECT_TRUE(f.active);
  EXPECT_FLOAT_EQ(f.frozenDelay, 0.001f);
  EXPECT_EQ(f.frozenTimeScaleIndex, 12);
  d.touchesMoved(0, start + eng::Vec2(W() / 10, 0));
  EXPECT_NEAR(f.viewDelay, 0.001f - span() / 10, 1e-6);
  EXPECT_FLOAT_EQ(f.frozenDelay, 0.001f);
  d.touchesEnded(0, start);
  // A pinch keeps the frozen values and moves the view's time base.
  d.touchesBegan(1, start - eng::Vec2(40, 0));
  d.touchesBegan(2, start + eng::Vec2(40, 0));
  d.touchesMoved({{1, start - eng::Vec2(90, 0)}, {2, start + eng::Vec2(90, 0)}});
  EXPECT_EQ(f.viewTimeScaleIndex, 13);
  EXPECT_EQ(f.frozenTimeScaleIndex, 12);
  d.touchesEnded(1, start);
  d.touchesEnded(2, start);
}

TEST_F(PowerUITest, TheReadoutPanelHoldsOneLinePerChosenMeasurement) {
  frames(1);
  EXPECT_EQ(layer->readoutPanel(), nullptr);
  EXPECT_EQ(layer->readoutLineCount(), 0u);
  model.power.measurementSlots[0] = 17;  // Max
  model.power.measurementSlots[2] = 0;   // Period
  model.power.measurementSlots[5] = 19;  // Mean
  model.powerMeasurements[17] = -3.5f;
  model.powerMeasurements[19] = -12.25f;
  frames(1);
  ASSERT_NE(layer->readoutPanel(), nullptr);
  ASSERT_EQ(layer->readoutLineCount(), 3u);
  EXPECT_EQ(layer->readoutLabel(0)->getString(), "Max:");
  EXPECT_EQ(layer->readoutValue(0)->getString(), "-3.50dBm");
  EXPECT_EQ(layer->readoutLabel(1)->getString(), "Period:");
  EXPECT_EQ(layer->readoutValue(1)->getString(), "Low Freq");
  EXPECT_EQ(layer->readoutValue(2)->getString(), "-12.25dBm");
  // Lines step down from the top; the panel covers them.
  EXPECT_GT(layer->readoutLabel(0)->getPositionY(), layer->readoutLabel(1)->getPositionY());
  const eng::Rect panel = layer->readoutPanel()->getBoundingBox();
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_TRUE(panel.containsPoint(layer->readoutLabel(k)->getBoundingBox().origin)) << k;
    EXPECT_LE(layer->readoutValue(k)->getBoundingBox().getMaxX(), panel.getMaxX() + 1e-3) << k;
  }
  EXPECT_EQ(layer->readoutLabel(0)->getTextColor(), eng::Color4B(0, 255, 0, 255));
  // Fewer lines release the surplus; none removes the panel.
  model.power.measurementSlots[2] = 255;
  frames(1);
  EXPECT_EQ(layer->readoutLineCount(), 2u);
  for (auto& s : model.power.measurementSlots) s = 255;
  frames(1);
  EXPECT_EQ(layer->readoutPanel(), nullptr);
  EXPECT_EQ(layer->readoutLineCount(), 0u);
}

TEST_F(PowerUITest, BadRangesAndTablesNeverBreakTheGestures) {
  DeviceInfo info = *model.deviceInfo();
  info.powerMinDbm = std::nanf("");
  model.setDeviceInfo(info);
  frames(2);
  auto& d = touches();
  const eng::Vec2 p = layer->levelMarker()->getBoundingBox().origin + eng::Vec2(2, 2) + PLOT.origin;
  d.touchesBegan(0, p);
  ASSERT_EQ(layer->touchMode(), PowerUIAndTouchLayer::TOUCH_LEVEL);
  const float before = layer->pendingLevelDbm();
  d.touchesMoved(0, p + eng::Vec2(0, 30));
  EXPECT_FLOAT_EQ(layer->pendingLevelDbm(), before);
  d.touchesEnded(0, p);
  // An empty time table: T = 1 s for the delay.
  info.powerMinDbm = -40;
  info.timebaseTable.clear();
  model.setDeviceInfo(info);
  frames(1);
  const eng::Vec2 c = win(W() / 2, H() / 2);
  d.touchesBegan(0, c);
  d.touchesMoved(0, c + eng::Vec2(W() / 10, 0));
  EXPECT_NEAR(layer->pendingDelay(), -0.1f, 1e-5);
  d.touchesEnded(0, c);
  // A time-base index far outside the table: pinching in brings it back into the table.
  info.timebaseTable = TIMEBASES;
  model.setDeviceInfo(info);
  model.power.timebaseIndex = 99;
  frames(2);
  d.touchesBegan(1, c - eng::Vec2(90, 0));
  d.touchesBegan(2, c + eng::Vec2(90, 0));
  d.touchesMoved({{1, c - eng::Vec2(40, 0)}, {2, c + eng::Vec2(40, 0)}});
  EXPECT_EQ(model.power.timebaseIndex, int(TIMEBASES.size()) - 1);
  d.touchesEnded(1, c);
  d.touchesEnded(2, c);
  frames(2);
}

TEST_F(PowerUITest, LeavingTheSceneMidGestureReleasesTheCapture) {
  touches().touchesBegan(0, win(W() / 2, H() / 2));
  EXPECT_TRUE(model.runtime.touchCaptured);
  layer->removeFromParentAndCleanup(true);
  EXPECT_FALSE(model.runtime.touchCaptured);
  touches().touchesEnded(0, win(W() / 2, H() / 2));
}

}  // namespace

// --- in the main scene -------------------------------------------------------------------------------

namespace {

TEST_F(PowerViewTest, TheSceneBuildsThePowerLayersOnTheInnerPlotAreaInPowerMode) {
  DisplayLayerFactory factory;
  registerPowerLayers(factory);
  registerScalingPopover(factory);
  eng::ManualClock clock;
  MainScene* main = MainScene::create(model, clock);
  main->setLayerFactory(factory);
  eng::Director::getInstance()->runWithScene(main);
  capture(ramp(1000));
  frames(2);
  auto* trace = dynamic_cast<PowerLayer*>(main->powerTraceLayer());
  auto* ui = dynamic_cast<PowerUIAndTouchLayer*>(main->powerUILayer());
  ASSERT_NE(trace, nullptr);
  ASSERT_NE(ui, nullptr);
  EXPECT_EQ(trace->getContentSize(), ui->getContentSize());
  EXPECT_EQ(trace->getPosition(), ui->getPosition());
  EXPECT_GT(trace->getContentSize().width, 900);
  // Drawn in the order trace, read-outs; touches reach the read-out layer, which pinches the
  // time base and shows the scene's popover.
  int traceAt = -1, uiAt = -1, i = 0;
  for (eng::Node* n : main->sortedChildren()) {
    if (n == trace) traceAt = i;
    if (n == ui) uiAt = i;
    ++i;
  }
  EXPECT_LT(traceAt, uiAt);
  tarvo::setScalingPopover(nullptr);  // the scene's own popover from here on
  eng::TouchScript(touches()).pinch(1, 2, eng::Vec2(480, 350), eng::Vec2(1, 0), 40, 160);
  EXPECT_EQ(model.power.timebaseIndex, 13);
  auto* popover = dynamic_cast<ScalingPopoverLayer*>(main->scalingPopover());
  ASSERT_NE(popover, nullptr);
  frames(1);
  EXPECT_EQ(popover->horizontalIndex(), 13u);
  // The whole pinch happened between two frames (as a wheel step does): it still shows.
  EXPECT_EQ(popover->getOpacity(), 40);
  frames(6);
  EXPECT_EQ(popover->getOpacity(), 255);
  frames(1);
  EXPECT_EQ(popover->getOpacity(), 249);
  // Back to spectrum mode: the power layers leave.
  model.common.spectrumMode = 1;
  frames(1);
  EXPECT_EQ(main->powerTraceLayer(), nullptr);
  EXPECT_EQ(main->powerUILayer(), nullptr);
}

}  // namespace
