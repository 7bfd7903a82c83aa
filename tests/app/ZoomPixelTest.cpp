// The application at 100 % and 150 % zoom on an offscreen 960 × 640 frame, zoomed the way
// Ctrl + "+" does it (the director's content scale factor): text is drawn 1.5 times as tall and
// stays sharp (glyphs rasterised at the larger size, not stretched), the layout fills the whole
// frame, and the plot stays above the menu bar. The captures land in build/tests/app/zoom_*.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/AppDelegate.h"
#include "core/AnalyzerModel.h"
#include "engine/Engine.h"
#include "menus/framework/MenuBar.h"
#include "tests/support/TestDirs.h"
#include "tests/support/OffscreenView.h"

using namespace tarvo;

namespace {

constexpr int FRAME_W = 960, FRAME_H = 640;

struct Measured {
  eng::Size visible;      // points
  eng::Rect bar, grid;    // world rectangles in points
  int textRows = 0;       // rows of the frame holding the read-out's ink
  double softShare = 0;   // share of its ink pixels that are neither background nor full ink
  int rightBorder = 0;    // graticule border pixels in the frame's rightmost columns
};

eng::Rect worldBox(const eng::Node* n) {
  const eng::Vec2 a = n->convertToWorldSpace(eng::Vec2());
  const eng::Vec2 b = n->convertToWorldSpace(eng::Vec2(n->getContentSize().width, n->getContentSize().height));
  return eng::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
}

class ZoomPixelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::FileUtils::getInstance().setResourceRoot(TARVO_BINARY_DIR);
    eng::FileUtils::getInstance().setWritablePath(dir.file("data"));
  }
  void TearDown() override { eng::Director::getInstance()->reset(); }

  Measured run(float zoom, const char* name) {
    Measured m;
    eng::RefPtr<eng::GLView> view = tarvo::testing::offscreenView(eng::Size(FRAME_W, FRAME_H));
    EXPECT_TRUE(view) << tarvo::testing::noViewMessage();
    if (!view) return m;
    eng::Director* d = eng::Director::getInstance();
    d->setOpenGLView(view.get());
    eng::UserDefault store(dir.file(std::string(name) + ".sqlite3"));
    AnalyzerModel model;
    eng::ManualClock clock;
    AppDelegate::Options o;
    o.model = &model;
    o.store = &store;
    o.clock = &clock;
    o.startAcquisition = false;
    o.reportFirstFrame = false;
    {
      AppDelegate app(o);
      EXPECT_TRUE(app.applicationDidFinishLaunching());
      // A sample of text over the plot, on a black card of its own (the plot's grid would count
      // as ink): white Roboto at 16 points, the menus' size.
      eng::LayerColor* card = eng::LayerColor::create(eng::Color4B(0, 0, 0, 255), 200, 40);
      card->setPosition(eng::Vec2(20, 300));
      eng::Label* sample = eng::Label::createWithTTF("Hg 0123 Tarvo", MainScene::READOUT_FONT, 16);
      sample->setTextColor(eng::Color4B(255, 255, 255, 255));
      sample->setAnchorPoint(eng::Vec2(0, 0));
      sample->setPosition(eng::Vec2(10, 10));
      card->addChild(sample);
      app.scene()->addChild(card, 1000);
      d->setContentScaleFactor(zoom);
      for (int i = 0; i < 30; ++i) {
        clock.advanceMs(17);
        d->stepFrame(1.f / 60);
      }
      eng::Image img;
      d->requestCapture([&](const eng::Image& f) { img = f; });
      d->stepFrame(1.f / 60);
      eng::savePng(std::string(TARVO_BINARY_DIR) + "/tests/app/" + name + ".png", img, true);
      EXPECT_EQ(img.width, FRAME_W);
      EXPECT_EQ(img.height, FRAME_H);

      m.visible = d->getVisibleSize();
      if (app.menus() && app.menus()->menuBar()) m.bar = worldBox(app.menus()->menuBar());
      if (app.scene() && app.scene()->grid()) m.grid = worldBox(app.scene()->grid());
      // The sample's ink, in frame pixels (top-left origin).
      if (img.width == FRAME_W) {
        const eng::Rect box = worldBox(card);
        const int x0 = std::max(0, int(std::ceil(box.getMinX() * zoom)) + 1);
        const int x1 = std::min(FRAME_W, int(std::floor(box.getMaxX() * zoom)) - 1);
        const int y0 = std::max(0, FRAME_H - int(std::floor(box.getMaxY() * zoom)) + 1);
        const int y1 = std::min(FRAME_H, FRAME_H - int(std::ceil(box.getMinY() * zoom)) - 1);
        int ink = 0, soft = 0;
        for (int y = y0; y < y1; ++y) {
          bool any = false;
          for (int x = x0; x < x1; ++x) {
            const uint8_t* p = img.pixel(x, y);
            const int v = std::max({p[0], p[1], p[2]});
            if (v > 60) {
              any = true;
              ++ink;
              if (v < 200) ++soft;
            }
          }
          if (any) ++m.textRows;
        }
        m.softShare = ink ? double(soft) / ink : 1.0;
      }
      m.rightBorder = 0;
      for (int y = 100; y < 400; ++y)
        for (int x = FRAME_W - 12; x < FRAME_W; ++x) {
          const uint8_t* p = img.pixel(x, y);
          if (std::abs(p[0] - 127) <= 8 && std::abs(p[1] - 127) <= 8 && std::abs(p[2] - 127) <= 8) ++m.rightBorder;
        }
    }
    d->reset();
    return m;
  }

  tarvo::testing::TempDir dir;
};

TEST_F(ZoomPixelTest, TextScalesSharplyAndTheLayoutFillsTheWindowAboveTheMenuBar) {
  const Measured a = run(1.0f, "zoom_100");
  const Measured b = run(1.5f, "zoom_150");
  for (const auto& [m, zoom] : {std::pair{a, 1.0f}, std::pair{b, 1.5f}}) {
    SCOPED_TRACE(zoom);
    // The points cover the whole frame.
    EXPECT_NEAR(m.visible.width * zoom, FRAME_W, 0.5);
    EXPECT_NEAR(m.visible.height * zoom, FRAME_H, 0.5);
    // The menu bar spans the width at the bottom, and the plot fills the rest up to the top
    // right without reaching into the bar.
    EXPECT_NEAR(m.bar.getMinX(), 0, 0.5);
    EXPECT_NEAR(m.bar.getMinY(), 0, 0.5);
    EXPECT_NEAR(m.bar.size.width * zoom, FRAME_W, 1);
    EXPECT_GE(m.grid.getMinY() + 0.5f, m.bar.getMaxY()) << "the plot reaches into the menu bar";
    EXPECT_GT(m.grid.getMaxX() * zoom, FRAME_W - 20);
    EXPECT_GT(m.grid.getMaxY() * zoom, FRAME_H - 20);
    EXPECT_GT(m.rightBorder, 100) << "the graticule's border runs along the frame's right edge";
  }
  // The menu bar is 1.5 times as tall in pixels.
  EXPECT_NEAR(b.bar.size.height * 1.5f, a.bar.size.height * 1.5f, 0.5);
  // Text: 1.5 times as tall, and as crisp (a stretched 100 % raster would be mostly soft edges).
  ASSERT_GT(a.textRows, 5);
  const double ratio = double(b.textRows) / a.textRows;
  EXPECT_GT(ratio, 1.3);
  EXPECT_LT(ratio, 1.7);
  EXPECT_LT(b.softShare, a.softShare + 0.1) << "zoomed text is blurrier: " << a.softShare << " → " << b.softShare;
  std::printf("text rows %d → %d (×%.2f), soft edge share %.2f → %.2f\n", a.textRows, b.textRows, ratio, a.softShare,
              b.softShare);
}

}  // namespace
