// The SSID marker layer on a headless director: pools, animation through the list entries,
// labels, and what is not drawn.
#include <algorithm>
#include <cmath>

#include "ApViewFixture.h"
#include "accesspoints/view/SSIDLayer.h"
#include "display/DisplayConventions.h"

using namespace tarvo;
using aptest::ApViewTest;
using aptest::record;

namespace {

const eng::Rect AREA(1, 76, 958, 563);

class SSIDLayerTest : public ApViewTest {
 protected:
  SSIDLayer* layerFor(int band) {
    if (!root) {
      root = eng::Scene::create();
      eng::Director::getInstance()->runWithScene(root);
    }
    SSIDLayer* layer = SSIDLayer::create(model);
    placeOn(layer, AREA);
    layer->setBandFlags(band == BAND_2G4, band == BAND_5G);
    root->addChild(layer);
    return layer;
  }
  AccessPoint& entry(size_t i) { return *model.accessPoints.at(i); }
  eng::Scene* root = nullptr;
};

TEST_F(SSIDLayerTest, ANewMarkerRisesFromTheBottomToItsLevelWithinThreeSeconds) {
  SSIDLayer* layer = layerFor(BAND_2G4);
  merge1(record(1, BAND_2G4, 6, -40, "Rising"));
  EXPECT_FLOAT_EQ(entry(0).markerDbm, -100) << "starts at the bottom of the plot";
  frames(1);
  ASSERT_EQ(layer->markerCount(), 1u);
  ASSERT_EQ(layer->labelCount(), 1u);
  eng::Label* label = layer->labels()[0].get();
  const float lowLabel = label->getPosition().y;
  frames(89);  // 1.5 s
  EXPECT_NEAR(entry(0).markerDbm, -70, 0.5f);
  EXPECT_GT(label->getPosition().y, lowLabel) << "the label rides on the marker";
  frames(95);
  EXPECT_FLOAT_EQ(entry(0).markerDbm, -40) << "at its level after 3 s";
  frames(int(SSIDLayer::GLIDE_FRAME_INTERVAL * 60) + 1);  // the landing is drawn on the next glide frame
  // Just above the marker: 60 % of the height.
  EXPECT_NEAR(label->getPosition().y, 0.6f * AREA.size.height + label->getContentSize().height / 2, 0.5f);
  EXPECT_EQ(label->getString(), "Rising");
  EXPECT_EQ(label->getPosition().x, float(37.0 * AREA.size.width / 100)) << "over channel 6";
}

// Six markers falling slowly (a few pixels a second each, on their own phases) would change the
// picture nearly every frame; their glides are drawn together at most eight times a second.
TEST_F(SSIDLayerTest, SlowGlidesOfManyMarkersAreDrawnTogetherAFewTimesASecond) {
  SSIDLayer* layer = layerFor(BAND_2G4);
  for (int i = 0; i < 6; ++i) merge1(record(uint64_t(i + 1), BAND_2G4, 1 + 2 * i, -40.0f - float(i), "AP"));
  frames(200);  // risen and landed
  for (int i = 0; i < 6; ++i) entry(size_t(i)).rssi -= 4.0f + 0.7f * float(i);
  int framesWithChanges = 0;
  for (int f = 0; f < 60; ++f) {
    const uint64_t before = layer->geometryRebuilds();
    frames(1);
    if (layer->geometryRebuilds() != before) ++framesWithChanges;
  }
  EXPECT_GE(framesWithChanges, 4) << "the markers do glide";
  EXPECT_LE(framesWithChanges, 9) << "one second of slow glides";
}

// A rendered frame is a change of the drawn picture: the level glides every frame, but the
// outline and its label move on whole pixels on glide frames. Frames that only bring a
// sub-pixel step render nothing; the landing is drawn within a glide interval, and then the
// layer is still.
TEST_F(SSIDLayerTest, SubPixelGlideStepsRenderNoFrameAndTheLandingIsDrawn) {
  eng::Director* d = eng::Director::getInstance();
  SSIDLayer* layer = layerFor(BAND_2G4);
  merge1(record(1, BAND_2G4, 6, -40, "Falling"));
  frames(200);  // risen and landed
  frames(2);
  ASSERT_FALSE(d->wasLastFrameRendered()) << "a landed marker is still";
  eng::Label* label = layer->labels().at(0).get();
  const float labelHalf = label->getContentSize().height / 2;
  const float H = AREA.size.height;
  auto drawnHeight = [&] { return label->getPosition().y - labelHalf; };
  EXPECT_FLOAT_EQ(drawnHeight(), std::round(0.6f * H));

  struct Case {
    const char* what;
    float rssi;
    int maxFramesPerSecond;  // rendered, in the first second of the glide
    int minFramesPerSecond;
  };
  const Case cases[] = {
      // 2 dB = 11 pixels: the first frames move it by less than a tenth of a pixel each.
      {"a slow fall", -42, 8, 2},
      // 30 dB up: some 56 pixels a second, drawn on glide frames only.
      {"a rise", -10, 9, 6},
  };
  int stepsBelowAPixel = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    entry(0).rssi = c.rssi;
    int rendered = 0, levelMoves = 0;
    float lastDrawn = drawnHeight();
    for (int f = 0; f < 60; ++f) {
      const float level = entry(0).markerDbm;
      frames(1);
      if (entry(0).markerDbm != level) ++levelMoves;
      const float h = drawnHeight();
      if (d->wasLastFrameRendered()) {
        ++rendered;
        EXPECT_NE(h, lastDrawn) << "a frame is rendered for a pixel's move, frame " << f;
      } else {
        EXPECT_EQ(h, lastDrawn) << "nothing moves without a frame, frame " << f;
      }
      const float exact = (std::clamp(entry(0).markerDbm, -100.0f, 0.0f) + 100) / 100 * H;
      if (!d->wasLastFrameRendered() && std::abs(exact - std::round(lastDrawn)) < 1) ++stepsBelowAPixel;
      lastDrawn = h;
    }
    EXPECT_EQ(levelMoves, 60) << "the level itself glides every frame";
    EXPECT_LE(rendered, c.maxFramesPerSecond);
    EXPECT_GE(rendered, c.minFramesPerSecond);
    // Until it lands: the landing is drawn within a glide interval, then nothing renders.
    int f = 0;
    while (entry(0).markerDbm != c.rssi && f++ < 60 * 30) frames(1);
    ASSERT_EQ(entry(0).markerDbm, c.rssi) << "landed";
    frames(int(SSIDLayer::GLIDE_FRAME_INTERVAL * 60) + 1);
    EXPECT_FLOAT_EQ(drawnHeight(), std::round((c.rssi + 100) / 100 * H)) << "the landing is on screen";
    const uint64_t before = d->getRenderedFrames();
    frames(60);
    EXPECT_EQ(d->getRenderedFrames(), before) << "a landed marker renders nothing";
  }
  EXPECT_GT(stepsBelowAPixel, 10) << "the slow fall had frames of sub-pixel steps";
}

// The pools are reused in list order: when the list is reordered, a slot shows another
// marker, at that marker's own height in the same frame (never the height of the marker it
// showed before, waiting for a glide frame).
TEST_F(SSIDLayerTest, AReorderedListShowsEachMarkerAtItsOwnHeightAtOnce) {
  SSIDLayer* layer = layerFor(BAND_2G4);
  merge1(record(1, BAND_2G4, 1, -30, "High"));
  merge1(record(2, BAND_2G4, 11, -70, "Low"));
  merge1(record(3, BAND_2G4, 6, -50, "Glider"));
  frames(200);
  // A glide: its first pixel's step is a glide frame, and the next one is a while off.
  entry(2).rssi = -20;
  const uint64_t rebuilds = layer->geometryRebuilds();
  for (int f = 0; f < 10 && layer->geometryRebuilds() == rebuilds; ++f) frames(1);
  ASSERT_NE(layer->geometryRebuilds(), rebuilds);
  std::swap(model.accessPoints[0], model.accessPoints[1]);
  frames(1);
  const float H = AREA.size.height;
  ASSERT_EQ(layer->labelCount(), 3u);
  for (const auto& label : layer->labels()) {
    if (label->getString() == "Glider") continue;
    const float expected = std::round((label->getString() == "High" ? 0.7f : 0.3f) * H);
    EXPECT_FLOAT_EQ(label->getPosition().y - label->getContentSize().height / 2, expected) << label->getString();
  }
  EXPECT_EQ(layer->labels()[0]->getString(), "Low");
}

TEST_F(SSIDLayerTest, LevelsLiveInTheListSoARebuiltLayerCarriesOn) {
  SSIDLayer* first = layerFor(BAND_2G4);
  merge1(record(1, BAND_2G4, 6, -40, "A"));
  frames(60);
  const float halfWay = entry(0).markerDbm;
  EXPECT_NEAR(halfWay, -80, 0.5f);
  first->removeFromParentAndCleanup(true);
  layerFor(BAND_2G4);
  frames(1);
  EXPECT_GT(entry(0).markerDbm, halfWay) << "continues from where the old layer stopped";
  EXPECT_LT(entry(0).markerDbm, halfWay + 1);
}

TEST_F(SSIDLayerTest, EmptySsidHasAMarkerButNoLabelAndHighLabelsArePinned) {
  SSIDLayer* layer = layerFor(BAND_2G4);
  auto loud = record(1, BAND_2G4, 1, 0, "Loud");
  merge1(std::move(loud));
  merge1(record(2, BAND_2G4, 11, -50, ""));
  entry(0).markerDbm = entry(0).markerStartDbm = 0;  // already at the top
  frames(1);
  EXPECT_EQ(layer->markerCount(), 2u);
  ASSERT_EQ(layer->labelCount(), 1u) << "no label for the empty SSID";
  eng::Label* label = layer->labels()[0].get();
  EXPECT_EQ(label->getString(), "Loud");
  EXPECT_FLOAT_EQ(label->getPosition().y, AREA.size.height - label->getContentSize().height / 2)
      << "pinned under the top edge";
}

TEST_F(SSIDLayerTest, EachLayerShowsItsBandAndSkipsChannelsThePlanDoesNotKnow) {
  SSIDLayer* five = layerFor(BAND_5G);
  std::vector<std::unique_ptr<AccessPoint>> batch;
  batch.push_back(record(1, BAND_5G, 36, -50, "five-36"));
  batch.push_back(record(2, BAND_5G, 34, -50, "five-34"));
  batch.push_back(record(3, BAND_5G, 169, -50, "five-169"));
  batch.push_back(record(4, BAND_2G4, 6, -50, "two-6"));
  batch.push_back(record(5, BAND_2G4, 15, -50, "two-15"));
  merge(std::move(batch));
  frames(1);
  EXPECT_EQ(five->markerCount(), 1u);
  ASSERT_EQ(five->labelCount(), 1u);
  EXPECT_EQ(five->labels()[0]->getString(), "five-36");
  EXPECT_FLOAT_EQ(five->labels()[0]->getPosition().x, float(35.0 * AREA.size.width / 715));
  five->removeFromParentAndCleanup(true);
  SSIDLayer* two = layerFor(BAND_2G4);
  frames(1);
  EXPECT_EQ(two->markerCount(), 1u) << "channel 15 is listed but not drawn";
  EXPECT_EQ(entry(4).markerDbm, -100) << "an entry that is not drawn does not animate";
}

TEST_F(SSIDLayerTest, PoolsShrinkWithTheListAndBadSsidsRenderSafely) {
  SSIDLayer* layer = layerFor(BAND_2G4);
  std::vector<std::unique_ptr<AccessPoint>> batch;
  batch.push_back(record(1, BAND_2G4, 1, -50, "line\nbreak\x01"));
  batch.push_back(record(2, BAND_2G4, 6, -50, "caf\xE9\xFF\xC3"));
  auto full = record(3, BAND_2G4, 11, -50, std::string(32, 'W'));
  full->ssidLength = 200;  // past the field
  batch.push_back(std::move(full));
  merge(std::move(batch));
  frames(2);
  ASSERT_EQ(layer->labelCount(), 3u);
  for (const auto& l : layer->labels()) {
    EXPECT_EQ(l->getString().find('\n'), std::string::npos);
    EXPECT_EQ(l->getStringNumLines(), 1);
  }
  EXPECT_EQ(layer->labels()[2]->getString(), std::string(32, 'W'));
  clearAccessPoints(model);
  frames(1);
  EXPECT_EQ(layer->markerCount(), 0u);
  EXPECT_EQ(layer->labelCount(), 0u);
  EXPECT_EQ(layer->getChildrenCount(), 0u);
}

}  // namespace
