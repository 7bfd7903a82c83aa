// The menu controller as the main scene's menu attachment: the bar in the strip, the read-out
// labels under it, the 5 GHz guard's alert, and a resize that rebuilds the bar.
#include <gtest/gtest.h>

#include "MenuFixture.h"
#include "display/MainScene.h"

using namespace tarvo;
using menutest::MenuTest;

namespace {

class SceneMenusTest : public MenuTest {
 protected:
  // The controller is detached and the director reset to a headless 960 by 640 view before
  // MainScene is made, so the scene built from the fixture's model and clock is the running one
  // and setMenuAttachment puts the bar inside it.
  void SetUp() override {
    MenuTest::SetUp();
    controller->detach();
    eng::Director::getInstance()->reset();
    eng::Director::getInstance()->initHeadless(eng::Size(960, 640));
    main = MainScene::create(model, clock);
    main->setMenuAttachment(*controller);
    eng::Director::getInstance()->runWithScene(main);
    frames(2);
  }
  MainScene* main = nullptr;
};

}  // namespace

TEST_F(SceneMenusTest, TheBarCoversTheStripUntilItIsSlidAway) {
  MenuBar* bar = controller->menuBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->getParent(), main);
  // The bar is a direct child of the main scene at z order 70; while it covers the strip the
  // amplitude read-out label has opacity 0.
  EXPECT_EQ(bar->getLocalZOrder(), 70);
  eng::Label* amplitude = main->readoutLabel(MainScene::AMPLITUDE_SCALE);
  ASSERT_NE(amplitude, nullptr);
  EXPECT_EQ(amplitude->getOpacity(), 0) << "hidden under the bar";
  // Retracting without animation leaves only the tab, and one frame is enough for the label to
  // return to full opacity.
  controller->retractImmediately();
  frames(1);
  EXPECT_EQ(amplitude->getOpacity(), 255) << "shown once only the tab is left";
}

TEST_F(SceneMenusTest, TheFiveGigahertzGuardOpensItsAlert) {
  DeviceInfo info;
  // A generation 6 device that can show band 1 spectrum is switched to 5 GHz; after one frame the
  // band is back at 2.4 GHz and a one-button alert is up, which Escape removes.
  info.generationCode = 6;
  info.band1SpectrumCapable = true;
  model.setDeviceInfo(info);
  model.spectrum.band = BAND_5G;
  frames(1);
  AlertViewLayer* alert = AlertViewLayer::frontmost();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->titleLabel()->getString(), "5.4 Ghz is not supported!!");
  EXPECT_EQ(alert->buttons().size(), 1u);
  EXPECT_EQ(static_cast<int>(model.spectrum.band), BAND_2G4);
  input().keyPressed(eng::KeyCode::ESCAPE);
  EXPECT_EQ(AlertViewLayer::frontmost(), nullptr);
}

TEST_F(SceneMenusTest, ResizeRebuildsTheBarForTheNewWidth) {
  // CURSORS opens a two-row test menu, so a menu is open when the design size shrinks to 640 by
  // 500; afterwards the bar is the narrow one, 640 wide, still under the scene, and no menu is
  // open.
  registry.set(MENU_CURSORS, [](const MenuContext& c) -> MenuLayer* { return menutest::RowsMenu::create(c, 2); });
  tap(centre(controller->menuBar()->button(MenuBar::CURSORS)));
  seconds(0.6f);
  ASSERT_EQ(controller->menuCount(), 1u);
  eng::Director::getInstance()->setDesignSize(eng::Size(640, 500));
  frames(2);
  MenuBar* bar = controller->menuBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(bar->isWide()) << "the shared Demo/Settings button appears";
  EXPECT_FLOAT_EQ(bar->getContentSize().width, 640);
  EXPECT_EQ(controller->menuCount(), 0u) << "the open menu closed with the old bar";
  EXPECT_EQ(bar->getParent(), main);
}
