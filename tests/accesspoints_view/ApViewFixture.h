// A headless director (no window, no GL) with the build tree's resources, a model of its own
// with a scanning dual-band accessory described, a manual clock, and a main scene whose only
// plugged-in layers are the access-point ones.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "accesspoints/model/AccessPointList.h"
#include "accesspoints/view/AccessPointAlerts.h"
#include "accesspoints/view/AccessPointLayers.h"
#include "core/AnalyzerModel.h"
#include "core/LockOrder.h"
#include "display/MainScene.h"
#include "display/MenuAttachment.h"
#include "engine/Engine.h"
#include "engine/services/Clock.h"

namespace aptest {

// Records the alerts the tables ask for; a test answers them.
struct RecordingAlerts : tarvo::AccessPointAlertPresenter {
  std::vector<tarvo::AlertRequest> requests;
  void present(tarvo::AlertRequest request) override { requests.push_back(std::move(request)); }
};

// One scan record as a decoder produces it.
inline std::unique_ptr<tarvo::AccessPoint> record(uint16_t id, int band, int channel, float rssi,
                                                  const std::string& ssid = "", int bandwidth = 20) {
  auto ap = std::make_unique<tarvo::AccessPoint>();
  ap->bssid = {0x02, 0x11, 0x22, 0x33, uint8_t(id >> 8), uint8_t(id & 0xFF)};
  ap->band = band;
  ap->channel = static_cast<uint16_t>(channel);
  ap->rssi = rssi;
  ap->bandwidthMHz = bandwidth;
  ap->phyModes = band == tarvo::BAND_5G ? (tarvo::PHY_A | tarvo::PHY_N) : (tarvo::PHY_B | tarvo::PHY_G | tarvo::PHY_N);
  ap->security = tarvo::SECURITY_WPA2;
  ap->cipher = 4;
  const size_t n = std::min(ssid.size(), ap->ssid.size());
  std::copy(ssid.begin(), ssid.begin() + long(n), ap->ssid.begin());
  ap->ssidLength = static_cast<uint8_t>(n);
  return ap;
}

class ApViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::FileUtils::getInstance().setResourceRoot(TARVO_BINARY_DIR);
    if (!eng::Director::getInstance()->getOpenGLView()) eng::Director::getInstance()->initHeadless(eng::Size(960, 640));
    tarvo::DeviceInfo info;
    info.generationCode = tarvo::GENERATION_TARVO25;
    info.band1SpectrumCapable = info.band2SpectrumCapable = true;
    info.band1ScanCapable = info.band2ScanCapable = true;
    info.band1MinDbm = info.band2MinDbm = -100;
    info.band1MaxDbm = info.band2MaxDbm = 0;
    info.band1BinsPerSweep = 256;
    model.setDeviceInfo(info);
    model.runtime.displaySizeClass = 3;
    model.spectrum.ssidEnabled = 1;
    tarvo::setAccessPointAlerts(&alerts);
    tarvo::registerAccessPointLayers(factory);
  }
  void TearDown() override {
    tarvo::setAccessPointAlerts(nullptr);
    eng::Director::getInstance()->reset(eng::Director::getInstance()->getOpenGLView() != nullptr);
  }

  tarvo::MainScene* runScene() {
    scene = tarvo::MainScene::create(model, clock);
    scene->setLayerFactory(factory);
    scene->setMenuAttachment(menus);
    eng::Director::getInstance()->runWithScene(scene);
    frames(1);
    return scene;
  }
  // Merges a batch as the packet handler does (counted, both tables flagged).
  void merge(std::vector<std::unique_ptr<tarvo::AccessPoint>> batch) {
    tarvo::AccessPointBatch b;
    for (auto& ap : batch) b.push_back(std::move(ap));
    tarvo::mergeScan(model, std::move(b), clock.nowMs());
    model.runtime.scanCount = model.runtime.scanCount + 1;
    model.runtime.apListChanged = true;
    model.runtime.apTableChanged = true;
  }
  void merge1(std::unique_ptr<tarvo::AccessPoint> ap) {
    std::vector<std::unique_ptr<tarvo::AccessPoint>> v;
    v.push_back(std::move(ap));
    merge(std::move(v));
  }
  void frames(int n, float dt = 1.f / 60) {
    for (int i = 0; i < n; ++i) eng::Director::getInstance()->stepFrame(dt);
  }
  // A tap (touch down and up in one place, a frame between) at a window point.
  void tap(eng::Vec2 p) {
    auto& d = *eng::Director::getInstance()->getEventDispatcher();
    d.touchesBegan(7, p);
    frames(1);
    d.touchesEnded(7, p);
    frames(1);
  }
  // The window point at the centre of a node.
  static eng::Vec2 centreOf(eng::Node* n) {
    const eng::Size s = n->getContentSize();
    return n->convertToWorldSpace({s.width / 2, s.height / 2});
  }

  tarvo::AnalyzerModel model;
  eng::ManualClock clock;
  struct Menus : tarvo::NoMenuAttachment {
    std::vector<std::string> alerts;
    void showAlert(const std::string& t, const std::string& m, const std::string& b) override {
      alerts.push_back(t + "|" + m + "|" + b);
    }
  } menus;
  RecordingAlerts alerts;
  tarvo::DisplayLayerFactory factory;
  tarvo::MainScene* scene = nullptr;
};

}  // namespace aptest
