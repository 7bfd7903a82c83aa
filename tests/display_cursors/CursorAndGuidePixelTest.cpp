// Pixels of a cursor line and a channel-guide bar read back from an offscreen 960 × 640
// framebuffer (Mesa llvmpipe under Xvfb).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/AnalyzerModel.h"
#include "display/cursors/CursorsLayer.h"
#include "display/guides/ChannelGuideLayer.h"
#include "display/guides/ChannelPlans.h"
#include "engine/Engine.h"
#include "tests/support/OffscreenView.h"

using namespace tarvo;

namespace {

const eng::Rect AREA(1, 76, 958, 563);

class OverlayPixels : public ::testing::Test {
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
    scene = eng::Scene::create();
    eng::Director::getInstance()->runWithScene(scene);
    model.runtime.displaySizeClass = 3;
  }
  void TearDown() override { eng::Director::getInstance()->reset(true); }
  template <class L>
  L* place(L* layer) {
    layer->setPosition(AREA.origin);
    layer->setContentSize(AREA.size);
    scene->addChild(layer);
    return layer;
  }
  eng::Image frame() {
    eng::Image img;
    eng::Director::getInstance()->requestCapture([&](const eng::Image& f) { img = f; });
    eng::Director::getInstance()->stepFrame(1.f / 60);
    if (const char* dir = std::getenv("TARVO_TEST_PNG_DIR"))
      eng::savePng(std::string(dir) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png",
                   img, true);
    return img;
  }
  // Pixel at window point (x, y), y from the bottom.
  static const uint8_t* at(const eng::Image& img, int x, int y) { return img.pixel(x, img.height - 1 - y); }
  static bool near(const uint8_t* p, int r, int g, int b, int tol = 4) {
    return std::abs(p[0] - r) <= tol && std::abs(p[1] - g) <= tol && std::abs(p[2] - b) <= tol;
  }
  static std::string show(const uint8_t* p) {
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
  }
  // Whether one of the pixels x0..x1 of row y has the colour.
  static bool rowHas(const eng::Image& img, int y, int x0, int x1, int r, int g, int b) {
    for (int x = x0; x <= x1; ++x)
      if (near(at(img, x, y), r, g, b)) return true;
    return false;
  }

  static inline eng::RefPtr<eng::GLView> view_;
  AnalyzerModel model;
  eng::Scene* scene = nullptr;
};

TEST_F(OverlayPixels, CursorLinesLandOnTheirColumnsAndTicksOnTheSample) {
  model.common.spectrumMode = 1;
  model.spectrum.displayMode = 0;
  model.cursors.cursorsShown = 1;
  model.cursors.cursorSelect = 1;
  model.cursors.cursorFlag = 0;
  model.cursors.activeCursor = 0;
  model.cursors.cursorPositions[0] = 300;
  model.cursors.cursorPositions[1] = 600;
  model.spectrum.traceTypes[0] = TRACE_RAW;
  model.spectrum.traceTypes[1] = TRACE_NONE;
  model.spectrum.traceTypes[2] = TRACE_NONE;
  for (int c = 0; c < 3; ++c) model.spectrum.traceColors[0][c] = uint8_t(c == 2 ? 0 : 255);  // yellow
  model.cursorSamples.sampleCount = 100;
  model.cursorSamples.cursors[0].heights[0] = 200;
  model.cursorSamples.cursors[1].heights[0] = 400;
  place(CursorsLayer::create(model));
  const eng::Image img = frame();
  ASSERT_EQ(img.width, 960);

  // The active cursor: a solid grey line at window x 301, from the bottom to the top of the plot.
  const int x1 = int(AREA.origin.x + 300);
  for (int y : {80, 150, 300, 450, 630})
    EXPECT_TRUE(rowHas(img, y, x1 - 1, x1, 192, 192, 192)) << "y " << y << ": " << show(at(img, x1, y));
  EXPECT_TRUE(near(at(img, x1 + 6, 300), 0, 0, 0)) << show(at(img, x1 + 6, 300));
  // The other: dashes of 0.66 of a fortieth of the height, gaps between.
  const int x2 = int(AREA.origin.x + 600);
  const float dash = AREA.size.height / 40;
  const int inDash = int(AREA.origin.y + 10 * dash + 0.33f * dash);
  const int inGap = int(AREA.origin.y + 10 * dash + 0.85f * dash);
  EXPECT_TRUE(rowHas(img, inDash, x2 - 1, x2, 192, 192, 192)) << show(at(img, x2, inDash));
  EXPECT_FALSE(rowHas(img, inGap, x2 - 1, x2, 192, 192, 192)) << show(at(img, x2, inGap));
  // Ticks in the trace's colour at the sampled heights, W ÷ 50 wide.
  const int tick1 = int(AREA.origin.y + 200), tick2 = int(AREA.origin.y + 400);
  bool found1 = false, found2 = false;
  for (int dy = -1; dy <= 1; ++dy) {
    found1 = found1 || near(at(img, x1 - 7, tick1 + dy), 255, 255, 0);
    found2 = found2 || near(at(img, x2 + 7, tick2 + dy), 255, 255, 0);
  }
  EXPECT_TRUE(found1);
  EXPECT_TRUE(found2);
  EXPECT_FALSE(rowHas(img, tick1, x1 - 20, x1 - 12, 255, 255, 0)) << "the tick is W / 50 wide";
}

TEST_F(OverlayPixels, AGuideBarCoversItsChannel) {
  model.spectrum.band = BAND_2G4;
  model.spectrum.channelGuideBand1 = STANDARD_80211G;
  model.spectrum.guideOption = 1;
  place(ChannelGuideLayer::create(model));
  const eng::Image img = frame();

  eng::Image button;
  ASSERT_TRUE(eng::loadPng(eng::FileUtils::getInstance().fullPathForFilename(ChannelGuideLayer::BAR_IMAGE), button));
  const uint8_t* c = button.pixel(button.width / 2, button.height / 2);
  const float a = c[3] / 255.0f;  // drawn over black
  const int r = int(c[0] * a + 0.5f), g = int(c[1] * a + 0.5f), b = int(c[2] * a + 0.5f);

  // Channel 6 (2427 to 2447 MHz) sits in the top row: check its middle band of pixels.
  const BarPlacement p = barPlacement(STANDARD_80211G, 5, AREA.size.width, AREA.size.height, 35, 5);
  const int y = int(AREA.origin.y + p.top - p.height / 2);
  for (float f : {0.2f, 0.3f, 0.7f, 0.8f}) {
    const int x = int(AREA.origin.x + p.left + f * p.width);
    EXPECT_TRUE(near(at(img, x, y), r, g, b, 6)) << "x " << x << ": " << show(at(img, x, y)) << " want " << r << ","
                                                 << g << "," << b;
  }
  // Above the bar (in the top gap) and below its row, nothing.
  const int xm = int(AREA.origin.x + p.left + 0.3f * p.width);
  EXPECT_TRUE(near(at(img, xm, int(AREA.origin.y + p.top + 3)), 0, 0, 0)) << show(at(img, xm, int(AREA.origin.y + p.top + 3)));
  EXPECT_TRUE(near(at(img, xm, int(AREA.origin.y + p.top - p.height - 3)), 0, 0, 0));
}

TEST_F(OverlayPixels, ASelectedChannelShadesTheRestAndShowsItsCard) {
  model.spectrum.band = BAND_2G4;
  model.spectrum.channelGuideBand1 = STANDARD_80211B;
  model.spectrum.guideOption = 1;
  ChannelGuideLayer* guide = place(ChannelGuideLayer::create(model));
  guide->setSelectedChannel(6);
  const eng::Image img = frame();

  // 0.1 grey at alpha 0.65 over black outside the channel, nothing inside it.
  const SelectionEdges e = selectionEdges(STANDARD_80211B, 6, AREA.size.width);
  const int shade = int(0.1f * 0.65f * 255 + 0.5f);
  const int y = int(AREA.origin.y + 100);
  EXPECT_TRUE(near(at(img, int(AREA.origin.x + e.x1 / 2), y), shade, shade, shade, 3))
      << show(at(img, int(AREA.origin.x + e.x1 / 2), y));
  EXPECT_TRUE(near(at(img, int(AREA.origin.x + (e.x2 + AREA.size.width) / 2), y), shade, shade, shade, 3));
  EXPECT_TRUE(near(at(img, int(AREA.origin.x + (e.x1 + e.x2) / 2), y), 0, 0, 0));
  // White outlines at the channel's edges.
  EXPECT_TRUE(rowHas(img, y, int(AREA.origin.x + e.x1) - 1, int(AREA.origin.x + e.x1) + 1, 255, 255, 255));
  EXPECT_TRUE(rowHas(img, y, int(AREA.origin.x + e.x2) - 1, int(AREA.origin.x + e.x2) + 1, 255, 255, 255));

  // The card: left of the channel, its panel drawn where it was placed.
  ChannelGuidePopoverLayer* card = guide->popover();
  ASSERT_NE(card, nullptr);
  const eng::Rect box = card->getBoundingBox();
  EXPECT_LE(box.getMaxX(), e.x1);
  const eng::Vec2 inside = guide->convertToWorldSpace(eng::Vec2(box.getMinX() + 8, box.getMidY()));
  EXPECT_FALSE(near(at(img, int(inside.x), int(inside.y)), shade, shade, shade, 3)) << show(at(img, int(inside.x), int(inside.y)));
}

}  // namespace
