// Pixels of the power trace read back from an offscreen 960 x 640 framebuffer (Mesa llvmpipe
// under Xvfb).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "PowerViewFixture.h"
#include "core/LockOrder.h"
#include "display/ScalingPopoverLayer.h"
#include "tests/support/OffscreenView.h"

using namespace tarvo;
using namespace powertest;

namespace {

struct Rgb {
  int r, g, b;
};

class PowerPixels : public PowerViewTest {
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
    PowerViewTest::SetUp();
  }
  eng::Image frame() {
    eng::Image img;
    eng::Director::getInstance()->requestCapture([&](const eng::Image& f) { img = f; });
    frames(1);
    if (const char* dir = std::getenv("TARVO_TEST_PNG_DIR"))
      eng::savePng(std::string(dir) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png",
                   img, true);
    return img;
  }
  static const uint8_t* at(const eng::Image& img, int x, int y) { return img.pixel(x, img.height - 1 - y); }
  static bool near(const uint8_t* p, Rgb c, int tol = 8) {
    return std::abs(p[0] - c.r) <= tol && std::abs(p[1] - c.g) <= tol && std::abs(p[2] - c.b) <= tol;
  }
  // Whether column x has colour c within 2 pixels of window height y.
  static bool around(const eng::Image& img, int x, int y, Rgb c) {
    for (int dy = -2; dy <= 2; ++dy)
      if (near(at(img, x, y + dy), c)) return true;
    return false;
  }
  static std::string show(const uint8_t* p) {
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
  }
  static int windowY(float dbm) { return int(PLOT.getMinY() + yOf(dbm)); }

  static inline eng::RefPtr<eng::GLView> view_;
};

TEST_F(PowerPixels, AKnownCaptureLandsOnItsPixelsInTheChannelColour) {
  model.powerChannel.color[0] = 255;
  model.powerChannel.color[1] = 255;
  model.powerChannel.color[2] = 0;
  place(PowerLayer::create(model));
  // -30 dBm on the left half, -10 dBm on the right half (1000 samples: one vertex each).
  std::vector<float> c(1000, -30);
  for (size_t i = 500; i < 1000; ++i) c[i] = -10;
  capture(c);
  frames(1);
  const eng::Image img = frame();
  ASSERT_EQ(img.width, 960);
  const Rgb yellow{255, 255, 0}, black{0, 0, 0};
  for (int x : {40, 200, 400})
    EXPECT_TRUE(around(img, int(PLOT.getMinX()) + x, windowY(-30), yellow)) << x;
  for (int x : {560, 700, 940})
    EXPECT_TRUE(around(img, int(PLOT.getMinX()) + x, windowY(-10), yellow)) << x;
  // Nothing where the capture is not.
  EXPECT_TRUE(near(at(img, 200, windowY(-10)), black)) << show(at(img, 200, windowY(-10)));
  EXPECT_TRUE(near(at(img, 700, windowY(-30)), black)) << show(at(img, 700, windowY(-30)));
  // Dotted graticule draws the same samples as points.
  model.common.graticuleDots = 1;
  const eng::Image dots = frame();
  EXPECT_TRUE(around(dots, int(PLOT.getMinX()) + 200, windowY(-30), yellow));
}

// A frame that only brings a new capture composites the texture of the last full drawing and
// draws the new capture over it; it looks like drawing every capture again (the older captures'
// fade may lag by at most FADE_FRAME_INTERVAL, here one frame), and a full
// drawing follows within FADE_FRAME_INTERVAL.
TEST_F(PowerPixels, ANewCaptureOverTheStoredCapturesLooksLikeDrawingThemAll) {
  PowerLayer* layer = place(PowerLayer::create(model));
  auto wave = [](int k) {
    std::vector<float> c(1000);
    for (size_t i = 0; i < c.size(); ++i) c[i] = -20 + 15 * std::sin(float(i) * 0.013f + float(k) * 0.7f);
    return c;
  };
  for (int k = 0; k < 11; ++k) {
    capture(wave(k));
    frames(3);
  }
  layer->setTraceCaching(true);  // no texture yet: the next capture is drawn in full
  capture(wave(11));
  frames(1);
  const uint64_t full = layer->fullDrawings(), incremental = layer->incrementalDrawings();
  capture(wave(12));
  const eng::Image composited = frame();
  EXPECT_EQ(layer->incrementalDrawings(), incremental + 1) << "the new capture alone was drawn";
  EXPECT_EQ(layer->fullDrawings(), full);
  layer->setTraceCaching(false);
  eng::Director::getInstance()->setNeedsRedraw();
  const eng::Image direct = frame();
  int worst = 0, differing = 0, lit = 0;
  for (int y = 0; y < 640; ++y)
    for (int x = 0; x < 960; ++x) {
      const uint8_t *p = at(composited, x, y), *q = at(direct, x, y);
      int d = 0;
      for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(p[c] - q[c]));
      worst = std::max(worst, d);
      differing += d > 0;
      lit += q[1] > 40;
    }
  EXPECT_GT(lit, 5000) << "captures on screen";
  // One frame of fade (1 / 120 of the alpha at 2 s of persistence) and rounding where captures
  // cross: a few levels of 255.
  EXPECT_LE(worst, 6) << differing << " pixels differ";

  // Captures keep coming: the older ones are drawn in full again within the fade interval.
  layer->setTraceCaching(true);
  for (int k = 13; k < 13 + int(PowerLayer::FADE_FRAME_INTERVAL * 60) + 2; ++k) {
    capture(wave(k));
    frames(1);
  }
  EXPECT_GE(layer->fullDrawings(), full + 2);
  EXPECT_GT(layer->incrementalDrawings(), incremental + 3);
}

TEST_F(PowerPixels, TheReferenceIsDrawnOverTheLiveTrace) {
  place(PowerLayer::create(model));  // live trace green (the default)
  capture(std::vector<float>(1000, -20));
  {
    ModelLock lock(model, LOCK_POWER);
    model.reference.history.push_back(std::vector<float>(1000, -20));
    std::vector<float> second(1000, -20);
    for (size_t i = 0; i < 500; ++i) second[i] = -35;
    model.reference.history.push_back(second);
    model.reference.timeScaleIndex = 12;
    model.reference.maxRollPointsNeeded = 1000;
    model.reference.isValid = true;
  }
  model.referenceChannel.enabled = 1;  // white (the default)
  frames(1);
  const eng::Image img = frame();
  const Rgb white{255, 255, 255}, green{0, 255, 0};
  const int y = windowY(-20);
  for (int x : {100, 480, 800}) {
    EXPECT_TRUE(around(img, x, y, white)) << x;
    EXPECT_FALSE(around(img, x, y, green)) << x << " " << show(at(img, x, y));
  }
  EXPECT_TRUE(around(img, 200, windowY(-35), white));
  // Without the reference the live trace shows through.
  model.referenceChannel.enabled = 0;
  const eng::Image live = frame();
  EXPECT_TRUE(around(live, 480, y, green)) << show(at(live, 480, y));
  EXPECT_FALSE(around(live, 200, windowY(-35), white));
}

TEST_F(PowerPixels, ThePopoverShowsItsBoxesOverTheTrace) {
  place(PowerLayer::create(model));
  capture(std::vector<float>(1000, -20));
  ScalingPopoverLayer* popover = ScalingPopoverLayer::create(model);
  ASSERT_NE(popover, nullptr);
  popover->setOpacity(0);
  scene->addChild(popover, 100);
  ScalingPopoverStep step;
  step.horizontalCount = int(TIMEBASES.size());
  step.horizontalIndex = 9;
  step.horizontalPrevious = 6;
  step.verticalCount = 2;
  step.verticalIndex = 1;
  popover->showStep(step);
  frames(8);
  ASSERT_EQ(popover->getOpacity(), 255);
  const eng::Image img = frame();
  // Every box of the row has something drawn at its centre; the background is not black.
  for (const auto& b : popover->boxes()) {
    const eng::Rect r = b->getBoundingBox();
    const uint8_t* p = at(img, int(r.getMidX()), int(r.getMidY()));
    EXPECT_GT(p[0] + p[1] + p[2], 60) << show(p);
  }
  EXPECT_EQ(popover->timeLabel()->getString(), "T: 1 ms");  // the model's time base
}

}  // namespace
