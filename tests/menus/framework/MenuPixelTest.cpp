// The menu framework drawn into an offscreen framebuffer (Mesa under Xvfb): a menu over the
// dimmed scene, a picker stacked on it, an alert, and a menu half-way through its fade. The
// captures land in build/tests/menus/framework/ for a look.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "MenuFixture.h"
#include "SampleMenu.h"
#include "engine/testing/Xvfb.h"
#include "menus/framework/DimmingLayer.h"
#include "tests/support/OffscreenView.h"

using namespace tarvo;
using tarvo::testing::largestDifference;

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
    frames(1, clockStill ? 0.0f : 1.f / 60);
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
  bool clockStill = false;  // captures step frames without moving the animations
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

// A menu fading in is drawn into the texture once, as it looks at rest, and composited at the
// fraction the fade has reached: the dimming outside it is that of drawing everything in turn,
// the menu's rectangle goes from the scene to the still picture, and the fade ends on the still
// picture without a jump.
TEST_F(MenuPixelTest, AFadingMenuComesFromItsTextureAndEndsOnTheStillPicture) {
  const eng::Image before = capture("fade_before.png");
  menutest::SampleMenu* menu = menutest::SampleMenu::create(controller->context());
  controller->pushMenu(menu, eng::Rect(150, 0, 75, 75));
  frames(1);
  auto* dim = dynamic_cast<DimmingLayer*>(controller->dimmingLayer());
  ASSERT_NE(dim, nullptr);
  EXPECT_TRUE(dim->fadedFromTexture());
  const uint64_t renders = dim->group().renders();
  frames(14);
  EXPECT_TRUE(dim->fadedFromTexture());
  EXPECT_EQ(dim->group().renders(), renders) << "the fade reuses the texture";

  // Half-way: outside the menu as drawn in turn; inside between the scene and the still menu.
  clockStill = true;
  const eng::Image cached = capture("fade_half_cached.png");
  const eng::Rect box = dim->cachedRect();
  ASSERT_GT(box.size.width, 100);
  dim->setCachingEnabled(false);
  const eng::Image direct = capture("fade_half_direct.png");
  dim->setCachingEnabled(true);
  int outside = 0;
  for (int y = 0; y < direct.height; ++y)
    for (int x = 0; x < direct.width; ++x) {
      if (box.containsPoint(eng::Vec2(x + 0.5f, y + 0.5f))) continue;
      const uint8_t *p = cached.pixel(x, direct.height - 1 - y), *q = direct.pixel(x, direct.height - 1 - y);
      for (int c = 0; c < 3; ++c) outside = std::max(outside, std::abs(p[c] - q[c]));
    }
  EXPECT_EQ(outside, 0);
  clockStill = false;

  // The last frame of the fade, then the first still one.
  eng::Image last, still;
  bool fading = true;
  for (int i = 0; i < 60 && fading; ++i) {
    still = capture("fade_end.png");
    fading = dim->fadedFromTexture();
    if (fading) last = still;
  }
  ASSERT_FALSE(fading);
  ASSERT_GT(last.width, 0);
  EXPECT_LE(largestDifference(last, still), 12) << "no jump where the fade ends";
  const int x0 = int(box.getMinX()) + 20, y0 = int(box.getMinY()) + 20, x1 = int(box.getMaxX()) - 20,
            y1 = int(box.getMaxY()) - 20;
  const double atRest = mean(still, x0, y0, x1, y1), halfway = mean(cached, x0, y0, x1, y1),
               scene = mean(before, x0, y0, x1, y1);
  EXPECT_LT(std::abs(halfway - (scene + atRest) / 2), std::abs(scene - atRest) * 0.3)
      << "half-way between the scene (" << scene << ") and the menu at rest (" << atRest << ")";
}

namespace {

// An opaque rectangle drawn with direct GL (the way a layer with its own draw calls draws).
class DirectGLRect : public eng::Node {
 public:
  eng::CustomCommand cmd;
  eng::Rect rect;
  void draw(eng::Renderer& r, const eng::Mat4& t, uint32_t flags) override {
    cmd.init(getGlobalZOrder(), t, flags);
    cmd.func = [this] {
      eng::GLProgram* p =
          eng::GLProgramCache::getInstance()->getGLProgram(eng::GLProgram::SHADER_NAME_POSITION_U_COLOR);
      p->use();
      p->setUniformsForBuiltins(cmd.modelView);
      glUniform4f(p->getUniformLocation("u_color"), 0.2f, 1, 0.4f, 1);
      const float x0 = rect.getMinX(), y0 = rect.getMinY(), x1 = rect.getMaxX(), y1 = rect.getMaxY();
      const float pts[] = {x0, y0, x1, y0, x1, y1, x0, y0, x1, y1, x0, y1};
      glDisable(GL_BLEND);
      glBindBuffer(GL_ARRAY_BUFFER, 0);
      glEnableVertexAttribArray(eng::GLProgram::VERTEX_ATTRIB_POSITION);
      glVertexAttribPointer(eng::GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, pts);
      glDrawArrays(GL_TRIANGLES, 0, 6);
    };
    r.addCommand(&cmd);
  }
};

using tarvo::testing::largestDifference;

}  // namespace

// The renderer darkens what lies under the dimming layer in its shaders instead of blending the
// layer's rectangle over it: the picture is the same within rounding over a trace view (trace,
// heat map picture, labels) with a still menu, a fading one and a picker stacked on it. A layer
// below that draws with its own GL calls brings the blended rectangle back.
TEST_F(MenuPixelTest, DimmingInTheShadersLooksLikeTheBlendedLayer) {
  eng::Renderer* renderer = eng::Director::getInstance()->getRenderer();
  eng::DrawNode* trace = eng::DrawNode::create();
  scene->addChild(trace, 0);
  for (int i = 0; i < 96; ++i)
    trace->drawLine(eng::Vec2(i * 10.0f, 350 + 200 * std::sin(i * 0.13f)),
                    eng::Vec2((i + 1) * 10.0f, 350 + 200 * std::sin((i + 1) * 0.13f)), eng::Color4F(1, 0.9f, 0.1f, 1));
  std::vector<uint8_t> px(128 * 64 * 4);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 128; ++x) {
      uint8_t* c = &px[size_t(y * 128 + x) * 4];
      c[0] = uint8_t(x * 2), c[1] = uint8_t(255 - y * 4), c[2] = uint8_t(y * 4), c[3] = uint8_t(y < 40 ? y * 6 : 255);
    }
  eng::Texture2D* heat = eng::Texture2D::create();
  ASSERT_TRUE(heat->initWithData(px.data(), px.size(), eng::Texture2D::PixelFormat::RGBA8888, 128, 64,
                                 eng::Size(128, 64)));
  heat->setAntiAliasTexParameters();
  eng::Sprite* picture = eng::Sprite::createWithTexture(heat);
  picture->setScale(960.0f / 128, 400.0f / 64);
  picture->setPosition(480, 300);
  scene->addChild(picture, 0);
  for (int k = 0; k < 4; ++k) {
    eng::Label* l = eng::Label::createWithTTF(std::to_string(2400 + 20 * k) + " MHz", eng::Label::DEFAULT_FONT, 18);
    l->setPosition(120 + 240 * k, 95);
    scene->addChild(l, 0);
  }
  auto both = [&](const std::string& what, bool expectShaders) {
    renderer->setDimmingInShaders(false);
    eng::Director::getInstance()->setNeedsRedraw();
    const eng::Image blended = capture(("dim_blended_" + what + ".png").c_str());
    EXPECT_EQ(renderer->lastFrameStats().dimmedInShaders, 0u) << what;
    renderer->setDimmingInShaders(true);
    eng::Director::getInstance()->setNeedsRedraw();
    const eng::Image shaded = capture(("dim_shaded_" + what + ".png").c_str());
    EXPECT_EQ(renderer->lastFrameStats().dimmedInShaders, expectShaders ? 1u : 0u) << what;
    EXPECT_LE(largestDifference(blended, shaded), expectShaders ? 2 : 0) << what;
  };

  menutest::SampleMenu* menu = menutest::SampleMenu::create(controller->context());
  controller->pushMenu(menu, eng::Rect(150, 0, 75, 75));
  frames(12);
  clockStill = true;  // the fade stays where it is for both pictures
  both("fading", true);
  clockStill = false;
  seconds(0.6f);
  both("open", true);
  auto* dim = dynamic_cast<DimmingLayer*>(controller->dimmingLayer());
  ASSERT_NE(dim, nullptr);
  EXPECT_GT(dim->group().reuses() + dim->group().renders(), 0u) << "the still menu went through its texture";

  PickerViewMenu* picker = PickerViewMenu::create(controller->context());
  picker->setDataSource(&wheels);
  picker->setDelegate(&wheels);
  controller->pushMenu(picker, eng::Rect());
  seconds(0.6f);
  both("picker", true);

  auto* direct = new DirectGLRect();
  direct->autorelease();
  direct->rect = eng::Rect(700, 400, 60, 60);
  scene->addChild(direct, 0);
  both("direct_gl_below", false);
  const eng::Image fallback = capture("dim_direct_gl_below.png");
  const uint8_t* p = fallback.pixel(730, fallback.height - 1 - 430);
  EXPECT_LT(p[1], 150) << "the direct GL below is dimmed too";
  EXPECT_GT(p[1], 20);
}

int main(int argc, char** argv) {
  eng::testing::reexecUnderXvfbIfNoDisplay(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
