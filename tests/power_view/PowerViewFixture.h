// A headless director (or, for pixel tests, an offscreen GL view) with the build tree's
// resources, a scene, a model of its own with a second-generation-like accessory, and
// recorders for the reconfigure requests, the cursor hit test and the scaling popover.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "core/AnalyzerModel.h"
#include "display/ScalingPopoverSeam.h"
#include "engine/Engine.h"
#include "power/view/PowerLayer.h"
#include "power/view/PowerUIAndTouchLayer.h"
#include "power/view/PowerViewSeams.h"

namespace powertest {

// The layers' rectangle: the inner plot area of a 960 x 640 window with a 75-point menu bar.
inline const eng::Rect PLOT(1, 76, 958, 563);
// Seconds per division, slowest first; the first four are roll time bases.
inline const std::vector<float> TIMEBASES = {10, 5, 2, 1, 0.5f, 0.2f, 0.1f, 0.05f, 0.02f, 0.01f, 0.005f, 0.002f, 0.001f,
                                             0.0005f};

struct RecordingPopover : tarvo::ScalingPopoverSeam {
  void showStep(const tarvo::ScalingPopoverStep& s) override { steps.push_back(s); }
  void stopShowing() override { ++stops; }
  std::vector<tarvo::ScalingPopoverStep> steps;
  int stops = 0;
};

class PowerViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::FileUtils::getInstance().setResourceRoot(TARVO_BINARY_DIR);
    if (!eng::Director::getInstance()->getOpenGLView()) eng::Director::getInstance()->initHeadless(eng::Size(960, 640));
    scene = eng::Scene::create();
    eng::Director::getInstance()->runWithScene(scene);
    tarvo::DeviceInfo info;
    info.generationCode = tarvo::GENERATION_TARVO2;
    info.powerCapable = true;
    info.powerMinDbm = -40;
    info.powerMaxDbm = 0;
    info.timebaseTable = TIMEBASES;
    info.rollTimebaseCount = 4;
    info.amplitudeScaleTable = {10, 5};
    info.powerSamplesPerTrace = 1000;
    info.powerPacketsPerTrace = 1;
    info.powerPeriod = 0.1f;
    model.setDeviceInfo(info);
    model.common.spectrumMode = 0;
    model.power.timebaseIndex = 12;  // 1 ms/div, triggered
    model.runtime.displaySizeClass = 3;
    model.setConnected(true);
    tarvo::setScalingPopover(&popover);
    tarvo::setPowerReconfigureRequest([this](bool reset) { requests.push_back(reset); });
    tarvo::setPowerCursorHitTest([this](const tarvo::AnalyzerModel&, eng::Vec2, eng::Size) { return onCursor; });
  }
  void TearDown() override {
    tarvo::setScalingPopover(nullptr);
    tarvo::setPowerReconfigureRequest(nullptr);
    tarvo::setPowerCursorHitTest(nullptr);
    eng::Director::getInstance()->reset(eng::Director::getInstance()->getOpenGLView() != nullptr);
  }

  template <class L>
  L* place(L* layer) {
    layer->setPosition(PLOT.origin);
    layer->setContentSize(PLOT.size);
    scene->addChild(layer);
    return layer;
  }
  // A capture as the packet handler stores it.
  void capture(const std::vector<float>& samples) {
    tarvo::ModelLock lock(model, tarvo::LOCK_POWER);
    model.powerTraces().push_back(samples);
    model.powerDataChanged = true;
  }
  void roll(const std::vector<float>& samples) {
    tarvo::ModelLock lock(model, tarvo::LOCK_POWER);
    auto& r = model.rollSamples();
    r.insert(r.end(), samples.begin(), samples.end());
    model.powerDataChanged = true;
  }
  void frames(int n, float dt = 1.f / 60) {
    for (int i = 0; i < n; ++i) eng::Director::getInstance()->stepFrame(dt);
  }
  eng::EventDispatcher& touches() { return *eng::Director::getInstance()->getEventDispatcher(); }
  // Window point of a layer point.
  static eng::Vec2 win(float x, float y) { return PLOT.origin + eng::Vec2(x, y); }
  static float W() { return PLOT.size.width; }
  static float H() { return PLOT.size.height; }
  // Layer height of a level in dBm (range -40 ... 0).
  static float yOf(float dbm) { return (dbm + 40) / 40 * H(); }

  tarvo::AnalyzerModel model;
  eng::Scene* scene = nullptr;
  RecordingPopover popover;
  std::vector<bool> requests;
  bool onCursor = false;
};

}  // namespace powertest
