// Heap allocations of the SSID markers' per-frame rebuild (replaces the global operator new,
// so a program of its own).
#include "ApViewFixture.h"
#include "accesspoints/view/SSIDLayer.h"
#include "display/DisplayConventions.h"
#include "tests/support/AllocationCounter.h"

using namespace tarvo;
using aptest::ApViewTest;
using aptest::record;
using testalloc::allocations;
using testalloc::counting;

namespace {

TEST_F(ApViewTest, SettledMarkersRebuildNothingAndAllocateNothing) {
  eng::Scene* root = eng::Scene::create();
  eng::Director::getInstance()->runWithScene(root);
  SSIDLayer* layer = SSIDLayer::create(model);
  placeOn(layer, eng::Rect(1, 76, 958, 563));
  layer->setBandFlags(true, false);
  root->addChild(layer);
  std::vector<std::unique_ptr<AccessPoint>> batch;
  for (int i = 0; i < 40; ++i) {
    auto ap = record(uint16_t(i), BAND_2G4, 1 + i % 13, -40.0f - float(i), "Network " + std::to_string(i));
    if (i % 3 == 0) ap->phyModes = PHY_B;
    batch.push_back(std::move(ap));
  }
  merge(std::move(batch));
  frames(200);  // every marker has risen
  const uint64_t rebuilds = layer->geometryRebuilds();
  allocations = 0;
  counting = true;
  for (int i = 0; i < 10; ++i) layer->rebuildMarkers();
  counting = false;
  EXPECT_EQ(allocations.load(), 0);
  EXPECT_EQ(layer->geometryRebuilds(), rebuilds);
  // A new level moves that one marker only.
  {
    ModelLock lock(model, LOCK_AP_LIST);
    model.accessPoints[5]->rssi = -20;
  }
  // (Its first whole-pixel step comes within a few frames.)
  for (int f = 0; f < 10 && layer->geometryRebuilds() == rebuilds; ++f) frames(1);
  EXPECT_EQ(layer->geometryRebuilds(), rebuilds + 1);
}

}  // namespace
