// The menu framework drawn into an offscreen framebuffer (Mesa under Xvfb): a menu over the
// dimmed scene, a picker stacked on it, an alert, and a menu half-way through its fade. The
// captures land in build/tests/menus/framework/ for a look.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "MenuFixture.h"
#include "SampleMenu.h"
#include "engine/testing/Xvfb.h"
#include "menus/framework/DimmingLayer.h"
#include "tests/support/OffscreenView.h"

using namespace tarvo;

namespace {

struct Wheels : PickerViewDataSource, PickerViewDelegate {
  int numberOfComponents() override { return 2; }
  int numberOfRows(int c) override { return c == 0 ? 100 : 3; }
  std::string titleForRow(int c, int r) override {
    return c == 0 ? std::to_string(r) + " ms" : std::string(r == 0 ? "RISING" : r == 1 ? "FALLING" : "BOTH");
  }
  void pickerDidClose(PickerViewMenu*) override {}
};

class MenuPixelTest : public menutest::MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    view = tarvo::testing::offscreenView(eng::Size(960, 640));
    ASSERT_TRUE(view) << tarvo::testing::noViewMessage();
    eng::Director::getInstance()->setOpenGLView(view.get());
    // Something bright behind the menus, to see the dimming.
    backdrop = eng::LayerColor::create(eng::Color4B(200, 200, 200, 255), 960, 565);
    backdrop->setPosition(eng::Vec2(0, 75));
    scene->addChild(backdrop, -1);
  }
  void TearDown() override {
    MenuTest::TearDown();
    view.reset();
  }
  eng::Image capture(const char* name) {
    eng::Image img;
    eng::Director::getInstance()->requestCapture([&](const eng::Image& f) { img = f; });
    frames(1);
    eng::savePng(std::string(TARVO_BINARY_DIR) + "/tests/menus/framework/" + name, img, true);
    return img;
  }
  // Mean of the red channel over a rectangle (points, y from the bottom).
  static double mean(const eng::Image& img, int x0, int y0, int x1, int y1) {
    double sum = 0;
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        sum += img.pixel(x, img.height - 1 - y)[0];
        ++n;
      }
    return n ? sum / n : 0;
  }
  eng::RefPtr<eng::GLView> view;
  eng::LayerColor* backdrop = nullptr;
  Wheels wheels;
};

}  // namespace

TEST_F(MenuPixelTest, MenuPickerAlertAndFade) {
  const eng::Image before = capture("menu_none.png");
  EXPECT_GT(mean(before, 700, 300, 900, 500), 190) << "backdrop undimmed";

  menutest::SampleMenu* menu = menutest::SampleMenu::create(controller->context());
  controller->pushMenu(menu, eng::Rect(150, 0, 75, 75));
  frames(15);
  const eng::Image fading = capture("menu_fading.png");
  seconds(0.6f);
  const eng::Image open = capture("menu_open.png");
  const double dimmed = mean(open, 700, 300, 900, 500);
  EXPECT_LT(dimmed, 80) << "the dimming layer darkens what is outside the menu";
  const double halfway = mean(fading, 700, 300, 900, 500);
  EXPECT_GT(halfway, dimmed + 20) << "half-way through the fade";
  EXPECT_LT(halfway, 190);
  const eng::Rect r = world(menu);
  EXPECT_GT(r.size.height, 500) << "the sample menu is tall enough to scroll";

  PickerViewMenu* picker = PickerViewMenu::create(controller->context());
  picker->setDataSource(&wheels);
  picker->setDelegate(&wheels);
  picker->selectRows({20, 1});
  controller->pushMenu(picker, eng::Rect());
  seconds(0.6f);
  capture("menu_picker.png");

  controller->showAlert("Title", "Power Mode is unavailable with this hardware.", "OK");
  frames(1);
  const eng::Image alert = capture("menu_alert.png");
  EXPECT_LT(mean(alert, 700, 300, 900, 400), dimmed) << "the alert dims further";
}

// While a menu stands still the dimming layer draws its rectangle from a texture; what the user
// sees is what drawing the dimming and the menu in turn gives: the same pixels outside the
// menu's rectangle, within rounding inside it, over a scene that changes under the menu (a new
// sweep) and after the menu itself changed.
TEST_F(MenuPixelTest, StillMenuFromItsTextureLooksDrawnDirectly) {
  eng::DrawNode* trace = eng::DrawNode::create();
  scene->addChild(trace, 0);
  auto sweep = [&](int k) {
    trace->clear();
    for (int i = 0; i < 96; ++i)
      trace->drawLine(eng::Vec2(i * 10.0f, 350 + 220 * std::sin(i * 0.17f + k)),
                      eng::Vec2((i + 1) * 10.0f, 350 + 220 * std::sin((i + 1) * 0.17f + k)),
                      eng::Color4F(1, 0.9f, 0.1f, 1));
  };
  sweep(0);
  menutest::SampleMenu* menu = menutest::SampleMenu::create(controller->context(), 2);
  controller->pushMenu(menu, eng::Rect(150, 0, 75, 75));
  seconds(1.5f);  // past the fades
  auto* dim = dynamic_cast<DimmingLayer*>(controller->dimmingLayer());
  ASSERT_NE(dim, nullptr);
  auto check = [&](const std::string& what) {
    dim->setCachingEnabled(true);
    frames(1);
    const uint64_t reused = dim->group().reuses();
    const eng::Image cached = capture(("menu_cached_" + what + ".png").c_str());
    EXPECT_GT(dim->group().reuses(), reused) << what << ": the menu came from its texture";
    const eng::Rect r = dim->cachedRect();
    const eng::Rect box = world(menu);
    EXPECT_TRUE(r.containsPoint(box.origin) && r.size.width < box.size.width + 2 && r.size.height < box.size.height + 2)
        << what << ": the composited rectangle is the menu's";
    dim->setCachingEnabled(false);
    const eng::Image direct = capture(("menu_direct_" + what + ".png").c_str());
    int inside = 0, outside = 0;
    for (int y = 0; y < direct.height; ++y)
      for (int x = 0; x < direct.width; ++x) {
        const uint8_t *p = cached.pixel(x, direct.height - 1 - y), *q = direct.pixel(x, direct.height - 1 - y);
        int diff = 0;
        for (int c = 0; c < 3; ++c) diff = std::max(diff, std::abs(p[c] - q[c]));
        int& worst = r.containsPoint(eng::Vec2(x + 0.5f, y + 0.5f)) ? inside : outside;
        worst = std::max(worst, diff);
      }
    EXPECT_EQ(outside, 0) << what;
    EXPECT_LE(inside, 2) << what;
  };
  check("open");
  sweep(3);
  check("new_sweep");
  menu->band_ = 2;
  menu->setNeedsRefresh();
  check("menu_changed");
}

int main(int argc, char** argv) {
  eng::testing::reexecUnderXvfbIfNoDisplay(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
