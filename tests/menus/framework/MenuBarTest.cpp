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

namespace {

tarvo::DeviceInfo device(bool power, bool band1, bool band2) {
  tarvo::DeviceInfo info;
  info.generationCode = 6;
  info.powerCapable = power;
  info.band1SpectrumCapable = band1;
  info.band2SpectrumCapable = band2;
  return info;
}

class BarTest : public MenuTest {
 protected:
  MenuBar* bar() { return controller->menuBar(); }
  void press(MenuBar::Item item) { tap(centre(bar()->button(item))); }
  // Down on the item, held for `held` seconds, released.
  void hold(MenuBar::Item item, float held) {
    const eng::Vec2 p = centre(bar()->button(item));
    input().touchesBegan(0, p);
    seconds(held);
    input().touchesEnded(0, p);
  }
  // A drag of the tab by dx over `steps` frames.
  void dragTab(float dx, int steps) {
    const eng::Vec2 from = centre(bar()->button(MenuBar::TAB));
    input().touchesBegan(0, from);
    for (int i = 1; i <= steps; ++i) {
      input().touchesMoved(0, from + eng::Vec2(dx * i / steps, 0));
      frames(1);
    }
    input().touchesEnded(0, from + eng::Vec2(dx, 0));
  }
  AlertViewLayer* alert() { return AlertViewLayer::frontmost(); }
};

}  // namespace

TEST_F(BarTest, ModeSwitchRefusesWhatAConnectedAccessoryLacksAndNothingInDemo) {
  struct Row {
    const char* name;
    bool connected;
    tarvo::DeviceInfo info;
    int modeBefore, modeAfter;
    const char* alert;  // nullptr: no alert
  };
  const Row rows[] = {
      {"demo, spectrum to power", false, device(false, false, false), 1, 0, nullptr},
      {"demo, power to spectrum", false, device(false, false, false), 0, 1, nullptr},
      {"no power mode", true, device(false, true, true), 1, 1, "Power Mode is unavailable with this hardware."},
      {"power capable", true, device(true, true, false), 1, 0, nullptr},
      {"no spectrum mode", true, device(true, false, false), 0, 0, "Spectrum Mode is unavailable with this hardware."},
      {"5 GHz only", true, device(true, false, true), 0, 1, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    model.setDeviceInfo(row.info);
    model.setConnected(row.connected);
    model.common.spectrumMode = static_cast<uint8_t>(row.modeBefore);
    model.runtime.frozenPowerView.active = true;
    acquisition.calls.clear();
    frames(1);
    press(MenuBar::SWITCH);
    frames(1);
    EXPECT_EQ(static_cast<int>(model.common.spectrumMode), row.modeAfter);
    EXPECT_FALSE(model.runtime.frozenPowerView.active) << "cleared in every case";
    if (row.alert) {
      ASSERT_NE(alert(), nullptr);
      EXPECT_EQ(alert()->messageLabel()->getString(), row.alert);
      EXPECT_EQ(alert()->titleLabel(), nullptr);
      ASSERT_EQ(alert()->buttons().size(), 1u);
      EXPECT_EQ(alert()->buttons()[0]->getTitleText(), "OK");
      EXPECT_TRUE(acquisition.calls.empty());
      tap(centre(alert()->buttons()[0].get()));
      EXPECT_EQ(alert(), nullptr) << "OK closes it";
    } else {
      EXPECT_EQ(alert(), nullptr);
      EXPECT_EQ(acquisition.calls, std::vector<std::string>{"reconfigure+reset"});
    }
    // Icons follow the mode: the mode button shows it, Switch To the other one.
    const bool spectrum = row.modeAfter == 1;
    EXPECT_EQ(bar()->titleOf(MenuBar::MODE), spectrum ? "Spectrum" : "Power");
    EXPECT_EQ(bar()->imageOf(MenuBar::MODE), spectrum ? "SpectrumIconUnselected.png" : "KorvelIconUnselected.png");
    EXPECT_EQ(bar()->imageOf(MenuBar::SWITCH), spectrum ? "KorvelIconUnselected.png" : "SpectrumIconUnselected.png");
    EXPECT_EQ(bar()->titleOf(MenuBar::COLORS), spectrum ? "Colors" : "Trigger");
  }
}

TEST_F(BarTest, MenuButtonsOpenTheMenuOfTheModeAndCloseWhateverIsOpen) {
  std::vector<int> created;
  for (int id = 0; id < MENU_ID_COUNT; ++id)
    registry.set(id, [id, &created](const MenuContext& c) -> MenuLayer* {
      created.push_back(id);
      return menutest::RowsMenu::create(c, 3);
    });
  struct Row {
    int mode;
    MenuBar::Item item;
    int id;
  };
  const Row rows[] = {
      {1, MenuBar::MODE, MENU_SPECTRUM},      {0, MenuBar::MODE, MENU_POWER},
      {1, MenuBar::CURSORS, MENU_CURSORS},    {0, MenuBar::CURSORS, MENU_CURSORS},
      {1, MenuBar::MEASURE, MENU_SPECTRUM_MEASURE}, {0, MenuBar::MEASURE, MENU_POWER_MEASURE},
      {1, MenuBar::COLORS, MENU_COLOR},       {0, MenuBar::COLORS, MENU_TRIGGER},
      {1, MenuBar::DEMO, MENU_DEMO},          {1, MenuBar::SETTINGS, MENU_SETTINGS},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    model.common.spectrumMode = static_cast<uint8_t>(row.mode);
    frames(1);
    created.clear();
    press(row.item);
    EXPECT_EQ(created, std::vector<int>{row.id});
    EXPECT_EQ(controller->selectedItem(), row.id);
    EXPECT_TRUE(bar()->button(row.item)->isHighlighted());
    // The menu sits over its icon.
    EXPECT_NEAR(controller->topMenu()->getPositionY(), 75, 0.01);
    seconds(0.6f);
    press(row.item);
    EXPECT_EQ(controller->menuCount(), 0u);
    EXPECT_EQ(controller->selectedItem(), MENU_NONE);
    EXPECT_FALSE(bar()->button(row.item)->isHighlighted());
    seconds(0.6f);
  }
}

TEST_F(BarTest, MeasureIconClosesTheOpenMeasureMenuAndThePickerOnIt) {
  registry.set(MENU_SPECTRUM_MEASURE, [](const MenuContext& c) -> MenuLayer* { return menutest::RowsMenu::create(c, 3); });
  press(MenuBar::MEASURE);
  seconds(0.6f);
  PickerViewMenu* picker = PickerViewMenu::create(controller->context());
  eng::RefPtr<PickerViewMenu> keepPicker(picker);
  controller->pushMenu(picker, eng::Rect());
  seconds(0.6f);
  ASSERT_EQ(controller->menuCount(), 2u);
  press(MenuBar::MEASURE);
  EXPECT_EQ(controller->menuCount(), 0u) << "all of them, not just the picker";
  seconds(0.6f);
  EXPECT_EQ(picker->getParent(), nullptr);
  press(MenuBar::MEASURE);
  EXPECT_EQ(controller->menuCount(), 1u) << "a later press opens it again";
}

TEST_F(BarTest, AnIdWithoutAMenuShowsTheHighlightedIconOnly) {
  testing::internal::CaptureStderr();
  press(MenuBar::COLORS);
  press(MenuBar::CURSORS);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(controller->menuCount(), 0u);
  EXPECT_TRUE(bar()->button(MenuBar::CURSORS)->isHighlighted());
  EXPECT_FALSE(bar()->button(MenuBar::COLORS)->isHighlighted()) << "one highlighted icon at a time";
}

TEST_F(BarTest, RunButtonShortPressesAndTheLongPressToSingleShot) {
  model.setConnected(true);
  frames(1);
  struct Step {
    const char* name;
    float held;  // 0: a short press; otherwise seconds held
    int pauseAfter;
    const char* title;
    std::vector<std::string> calls;
  };
  const Step steps[] = {
      {"short: stop", 0, ACQ_STOPPED, "Play", {"stop"}},
      {"short: run again", 0, ACQ_RUN, "Pause", {"run"}},
      {"held 1 s: single shot", 1.2f, ACQ_SINGLE_ARMED, "Single", {"single"}},
      {"short: arm another capture", 0, ACQ_SINGLE_ARMED, "Single", {"single"}},
      {"held 1 s: continuous again", 1.2f, ACQ_RUN, "Pause", {"run"}},
      {"held 0.5 s is a short press", 0.5f, ACQ_STOPPED, "Play", {"stop"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    acquisition.calls.clear();
    if (step.held > 0)
      hold(MenuBar::RUN, step.held);
    else
      press(MenuBar::RUN);
    frames(1);
    EXPECT_EQ(static_cast<int>(model.runtime.acquisitionPause), step.pauseAfter);
    EXPECT_EQ(bar()->titleOf(MenuBar::RUN), step.title);
    EXPECT_EQ(acquisition.calls, step.calls);
  }
  // A captured single shot (3): a short press arms the next one.
  model.runtime.acquisitionPause = ACQ_SINGLE_CAPTURED;
  frames(1);
  EXPECT_EQ(bar()->imageOf(MenuBar::RUN), "SingleShotIconUnselected.png") << "the bar follows the model";
  acquisition.calls.clear();
  input().keyPressed(eng::KeyCode::SPACE);
  EXPECT_EQ(static_cast<int>(model.runtime.acquisitionPause), ACQ_SINGLE_ARMED) << "Space is a short press";
  EXPECT_EQ(acquisition.calls, std::vector<std::string>{"single"});
}

TEST_F(BarTest, RunControlInDemoOnlyStops) {
  press(MenuBar::RUN);
  press(MenuBar::RUN);
  hold(MenuBar::RUN, 1.2f);
  EXPECT_EQ(static_cast<int>(model.runtime.acquisitionPause), ACQ_SINGLE_ARMED);
  EXPECT_EQ(acquisition.calls, std::vector<std::string>{"stop"}) << "run and single shot need an accessory";
}

TEST_F(BarTest, TabTapHintsAndReleasesSnapByPositionOrDirection) {
  MenuBar* b = bar();
  const float out = 960 - 75;
  // A tap: a quarter of the screen and back.
  press(MenuBar::TAB);
  seconds(0.4f);
  EXPECT_NEAR(b->getPositionX(), 240, 0.5);
  seconds(0.6f);
  EXPECT_NEAR(b->getPositionX(), 0, 0.01);
  EXPECT_FLOAT_EQ(b->slidePercent(), 100);

  // A slow drag released right of the centre parks the bar with only the tab showing.
  dragTab(600, 30);
  frames(1);
  seconds(0.25f);
  EXPECT_NEAR(b->getPositionX(), out, 0.01);
  EXPECT_FLOAT_EQ(b->slidePercent(), 0);
  EXPECT_FLOAT_EQ(controller->slidePercent(), 0);
  seconds(0.25f);
  EXPECT_EQ(b->imageOf(MenuBar::TAB), "FlyoutUnselected.png") << "swapped 0.2 s after the snap";

  // From out, a tap hints towards the middle and back out.
  press(MenuBar::TAB);
  seconds(0.4f);
  EXPECT_NEAR(b->getPositionX(), 720, 0.5);
  seconds(0.6f);
  EXPECT_NEAR(b->getPositionX(), out, 0.01);

  // A quick flick to the left brings it in, though released right of the centre.
  dragTab(-100, 6);
  seconds(0.5f);
  EXPECT_NEAR(b->getPositionX(), 0, 0.01);
  EXPECT_EQ(b->imageOf(MenuBar::TAB), "FlyinUnselected.png");
  // A slow drag that ends left of the centre stays in.
  dragTab(300, 30);
  seconds(0.5f);
  EXPECT_NEAR(b->getPositionX(), 0, 0.01);
  // The bar never leaves the screen: dragged far to the right it stops with the tab visible.
  const eng::Vec2 from = centre(b->button(MenuBar::TAB));
  input().touchesBegan(0, from);
  input().touchesMoved(0, from + eng::Vec2(5000, 0));
  EXPECT_NEAR(b->getPositionX(), out, 0.01);
  input().touchesEnded(0, from + eng::Vec2(5000, 0));
  seconds(0.5f);
}

TEST_F(BarTest, ConnectionIconAndTheDemoButtonFollowTheAccessory) {
  EXPECT_EQ(bar()->titleOf(MenuBar::DEMO), "Demo");
  const eng::Rect settingsBefore = world(bar()->button(MenuBar::SETTINGS));
  controller->setConnected(true);
  EXPECT_TRUE(bar()->isConnected());
  EXPECT_EQ(bar()->imageOf(MenuBar::DEMO), "BlankIcon.png");
  EXPECT_EQ(bar()->titleOf(MenuBar::DEMO), "");
  EXPECT_EQ(world(bar()->button(MenuBar::SETTINGS)), settingsBefore) << "the icons keep their places";
  registry.set(MENU_DEMO, [](const MenuContext& c) -> MenuLayer* { return menutest::RowsMenu::create(c, 2); });
  press(MenuBar::DEMO);
  EXPECT_EQ(controller->menuCount(), 0u) << "no demo menu while an accessory is connected";
  controller->setConnected(false);
  EXPECT_EQ(bar()->titleOf(MenuBar::DEMO), "Demo");
}

TEST_F(BarTest, NarrowBarSharesOneButtonForDemoAndSettings) {
  controller->detach();
  eng::Director::getInstance()->reset();
  startDirector(eng::Size(680, 640));
  ASSERT_FALSE(bar()->isWide());
  std::vector<int> opened;
  for (int id : {MENU_DEMO, MENU_SETTINGS})
    registry.set(id, [id, &opened](const MenuContext& c) -> MenuLayer* {
      opened.push_back(id);
      return menutest::RowsMenu::create(c, 2);
    });
  EXPECT_EQ(bar()->titleOf(MenuBar::DEMO), "Demo");
  press(MenuBar::DEMO);
  seconds(0.6f);
  press(MenuBar::DEMO);
  seconds(0.6f);
  // Held 1 s: the button turns into Settings, and the release opens the settings menu.
  hold(MenuBar::DEMO, 1.2f);
  EXPECT_TRUE(bar()->isSettingsShown());
  EXPECT_EQ(bar()->titleOf(MenuBar::DEMO), "Settings");
  EXPECT_EQ(opened, (std::vector<int>{MENU_DEMO, MENU_SETTINGS}));
}
