// The desktop window keeps a minimum size that follows the zoom, so the menu bar always fits:
// asking for a smaller window gives the minimum, and zooming in grows a small window.
#include <gtest/gtest.h>

#include <cmath>

#include "app/DesktopWindow.h"
#include "engine/Director.h"
#include "engine/GLView.h"
#include "engine/services/UserDefault.h"
#include "tests/support/TestDirs.h"

namespace {

class DesktopWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store = std::make_unique<eng::UserDefault>(dir.file("settings.sqlite3"));
    window = std::make_unique<tarvo::DesktopWindow>(*store);
    // Not titled like the application: the end-to-end tests find its window by that name.
    view = window->open("desktop window test");
    ASSERT_TRUE(view) << eng::GLView::lastError();
    eng::Director::getInstance()->setOpenGLView(view.get());
  }
  void TearDown() override {
    eng::Director::getInstance()->reset();
    view.reset();
  }
  // Asks for a window of w x h and returns the frame it got.
  eng::Size resize(int w, int h) {
    eng::GLView::Placement p = view->placement();
    p.width = w;
    p.height = h;
    view->setPlacement(p);
    return view->getFrameSize();
  }

  tarvo::testing::TempDir dir;
  std::unique_ptr<eng::UserDefault> store;
  std::unique_ptr<tarvo::DesktopWindow> window;
  eng::RefPtr<eng::GLView> view;
};

TEST_F(DesktopWindowTest, NoSmallerThanTheMenuBarNeedsAtTheZoomInEffect) {
  struct Row {
    int zoomSteps;  // Ctrl + "+" presses from 100 %
    int asked[2];
  };
  const Row rows[] = {{0, {300, 200}}, {0, {500, 700}}, {1, {640, 360}}, {3, {700, 500}}};
  for (const Row& row : rows) {
    window->zoom(0);
    for (int i = 0; i < row.zoomSteps; ++i) window->zoom(+1);
    const float scale = window->zoomFactor();
    SCOPED_TRACE(window->zoomPercent());
    const eng::Size got = resize(row.asked[0], row.asked[1]);
    EXPECT_GE(got.width, std::ceil(tarvo::MIN_CONTENT_WIDTH * scale));
    EXPECT_GE(got.height, std::ceil(tarvo::MIN_CONTENT_HEIGHT * scale));
    // The design size (points) never drops below the minimum content.
    const eng::Size points = eng::Director::getInstance()->getVisibleSize();
    EXPECT_GE(points.width, tarvo::MIN_CONTENT_WIDTH - 1);
    EXPECT_GE(points.height, tarvo::MIN_CONTENT_HEIGHT - 1);
  }
  // A window larger than the minimum keeps its size.
  window->zoom(0);
  EXPECT_EQ(resize(900, 600), eng::Size(900, 600));
}

TEST_F(DesktopWindowTest, ZoomingInGrowsASmallWindowAndZoomingOutLetsItShrink) {
  window->zoom(0);
  ASSERT_EQ(resize(640, 400), eng::Size(640, 400));
  window->zoom(+1);
  window->zoom(+1);
  const float scale = window->zoomFactor();
  ASSERT_GT(scale, 1.0f);
  EXPECT_GE(view->getFrameSize().width, std::ceil(tarvo::MIN_CONTENT_WIDTH * scale)) << "grown at once";
  window->zoom(0);
  EXPECT_EQ(resize(640, 400), eng::Size(640, 400)) << "back at 100 % the small window is allowed again";
}

}  // namespace
