// MenuBar: the wide test, icons and titles per mode and run state, the menu buttons, mode
// switching with its refusals, run control with the long press, and the sliding tab.
#include <gtest/gtest.h>

#include "MenuFixture.h"

using namespace tarvo;
using menutest::MenuTest;

TEST_F(MenuTest, MenuBarIsWideWhenTabEightIconsAndOneAndAHalfConnectionIconsFit) {
  // Icons 64 px scaled to 75, the tab 48 px scaled to 75, the connection icon 48 px scaled to
  // 75 / 4: the wide test is V >= 75 + 8 x 75 + 1.5 x 18.75 = 703.125. The spacer (8 px) is
  // half a connection icon, so the filler always has room for the icon.
  struct Row {
    float width;
    bool wide;
  };
  const Row rows[] = {{960, true}, {704, true}, {703, false}, {640, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.width);
    controller->detach();
    eng::Director::getInstance()->reset();
    startDirector(eng::Size(row.width, 640));
    MenuBar* bar = controller->menuBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->isWide(), row.wide);
    EXPECT_EQ(bar->button(MenuBar::SETTINGS) != nullptr, row.wide);
    EXPECT_EQ(bar->button(MenuBar::SPACER) != nullptr, row.wide);
    EXPECT_FLOAT_EQ(bar->getContentSize().height, 75);
    EXPECT_FLOAT_EQ(bar->tabWidth(), 75);
    // The filler takes the rest of the width.
    const eng::Rect filler = world(bar->button(MenuBar::FILLER));
    EXPECT_NEAR(filler.getMaxX(), row.width, 0.5);
    EXPECT_GE(filler.size.width, 18.75f - 0.01f);
    EXPECT_NEAR(bar->connectionSprite()->getBoundingBox().getMidX(), filler.getMidX(), 0.01);
    EXPECT_EQ(bar->getLocalZOrder(), 70);
  }
}
