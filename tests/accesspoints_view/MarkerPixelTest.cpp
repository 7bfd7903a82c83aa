// SSID marker outlines read back from an offscreen 960 x 640 framebuffer (Mesa llvmpipe under
// Xvfb): where each shape lands and how wide it is.
#include <cstdlib>
#include <string>

#include "ApViewFixture.h"
#include "accesspoints/view/SSIDLayer.h"
#include "display/DisplayConventions.h"
#include "tests/support/OffscreenView.h"

using namespace tarvo;
using aptest::ApViewTest;
using aptest::record;

namespace {

const eng::Rect AREA(1, 76, 958, 563);
constexpr uint8_t MAGENTA[3] = {255, 0, 255};

class MarkerPixels : public ApViewTest {
 protected:
  static void SetUpTestSuite() {
    eng::FileUtils::getInstance().setResourceRoot(TARVO_BINARY_DIR);
    view_ = tarvo::testing::offscreenView(eng::Size(960, 640));
  }
  static void TearDownTestSuite() {
    eng::Director::getInstance()->reset();
    view_.reset();
  }
  void SetUp() override {
    ASSERT_TRUE(view_) << tarvo::testing::noViewMessage();
    eng::Director::getInstance()->setOpenGLView(view_.get());
    ApViewTest::SetUp();
  }
  // One access point, already at its level (-50 dBm: half the height), drawn in magenta.
  eng::Image draw(std::unique_ptr<AccessPoint> ap, int band = BAND_2G4) {
    merge1(std::move(ap));
    AccessPoint& e = *model.accessPoints.back();
    e.markerStartDbm = e.markerDbm = e.markerTargetDbm = e.rssi;
    e.markerColor = {MAGENTA[0], MAGENTA[1], MAGENTA[2], 255};
    e.ssidLength = 0;  // no label over the outline
    eng::Scene* root = eng::Scene::create();
    eng::Director::getInstance()->runWithScene(root);
    SSIDLayer* layer = SSIDLayer::create(model);
    placeOn(layer, AREA);
    layer->setBandFlags(band == BAND_2G4, band == BAND_5G);
    root->addChild(layer);
    eng::Image img;
    eng::Director::getInstance()->requestCapture([&](const eng::Image& f) { img = f; });
    frames(1);
    if (const char* dir = std::getenv("TARVO_TEST_PNG_DIR"))
      eng::savePng(std::string(dir) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png",
                   img, true);
    return img;
  }
  // The leftmost and rightmost magenta pixels of the row at height fraction f of the layer, in
  // MHz from the band's left edge (-1, -1 when there are none).
  static std::pair<double, double> extent(const eng::Image& img, double f, double mhzSpan) {
    const int y = int(AREA.getMinY() + f * AREA.size.height);
    int lo = -1, hi = -1;
    for (int x = 0; x < img.width; ++x) {
      const uint8_t* p = img.pixel(x, img.height - 1 - y);
      if (p[0] > 200 && p[1] < 60 && p[2] > 200) {
        if (lo < 0) lo = x;
        hi = x;
      }
    }
    if (lo < 0) return {-1, -1};
    const double perMHz = AREA.size.width / mhzSpan;
    return {(lo - AREA.getMinX()) / perMHz, (hi + 1 - AREA.getMinX()) / perMHz};
  }
  static inline eng::RefPtr<eng::GLView> view_;
};

TEST_F(MarkerPixels, TrapezoidIsTwentyTwoMegahertzAtTheBaseAndTwentyAtTheTop) {
  const eng::Image img = draw(record(1, BAND_2G4, 6, -50));  // b/g/n, 20 MHz: centre 37 MHz
  const auto base = extent(img, 0.01, 100);
  EXPECT_NEAR(base.first, 37 - 11, 0.4);
  EXPECT_NEAR(base.second, 37 + 11, 0.4);
  const auto top = extent(img, 0.5, 100);  // the top edge at -50 dBm
  EXPECT_NEAR(top.first, 37 - 10, 0.4);
  EXPECT_NEAR(top.second, 37 + 10, 0.4);
  EXPECT_EQ(extent(img, 0.56, 100).first, -1) << "nothing above the marker's level";
}

TEST_F(MarkerPixels, ElevenBHumpIsTwentyTwoMegahertzWideAndRounded) {
  auto ap = record(1, BAND_2G4, 6, -50);
  ap->phyModes = PHY_B;
  const eng::Image img = draw(std::move(ap));
  const auto base = extent(img, 0.01, 100);
  EXPECT_NEAR(base.first, 37 - 11, 0.5);
  EXPECT_NEAR(base.second, 37 + 11, 0.5);
  const auto nearTop = extent(img, 0.48, 100);
  ASSERT_GE(nearTop.first, 0);
  EXPECT_LT(nearTop.second - nearTop.first, 10) << "narrow near the top, unlike a trapezoid";
  EXPECT_NEAR((nearTop.first + nearTop.second) / 2, 37, 0.5);
}

TEST_F(MarkerPixels, FortyMegahertzAboveOnChannelSixSitsTenMegahertzUp) {
  auto ap = record(1, BAND_2G4, 6, -50, "", 40);
  ap->secondaryChannel = 1;
  const eng::Image img = draw(std::move(ap));
  const auto base = extent(img, 0.01, 100);
  EXPECT_NEAR(base.first, 47 - 22, 0.4);
  EXPECT_NEAR(base.second, 47 + 22, 0.4);
}

TEST_F(MarkerPixels, FiveGigahertzEightyMegahertzRectangle) {
  auto ap = record(1, BAND_5G, 36, -50, "", 40);
  ap->altA = 42;  // the 80 MHz channel: centre 65 MHz from 5145 MHz
  const eng::Image img = draw(std::move(ap), BAND_5G);
  for (double f : {0.01, 0.45}) {
    const auto e = extent(img, f, 715);
    EXPECT_NEAR(e.first, 65 - 40, 1.6) << f;  // two pixels of line width: 1.5 MHz here
    EXPECT_NEAR(e.second, 65 + 40, 1.6) << f;
  }
}

}  // namespace
