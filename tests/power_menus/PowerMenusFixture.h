// The menu fixture with an accessory of power mode attached: a second-generation-like device at
// 1 ms per division (triggered; the first four time bases roll), a power range of -40 ... 0 dBm,
// an internal attenuator, and the power menus registered as the application registers them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "MenuFixture.h"
#include "power/menus/PowerMeasureMenu.h"
#include "power/menus/PowerMenu.h"
#include "power/menus/TriggerMenu.h"

namespace powermenutest {

inline const std::vector<float> TIMEBASES = {10, 5, 2, 1, 0.5f, 0.2f, 0.1f, 0.05f, 0.02f, 0.01f, 0.005f, 0.002f, 0.001f,
                                             0.0005f};
constexpr int TRIGGERED_1MS = 12;
constexpr int ROLL_1S = 3;

class PowerMenusTest : public menutest::MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    resetModel();
    registry.set(tarvo::MENU_POWER, [](const tarvo::MenuContext& c) -> tarvo::MenuLayer* {
      return tarvo::PowerMenu::create(c);
    });
    registry.set(tarvo::MENU_POWER_MEASURE, [](const tarvo::MenuContext& c) -> tarvo::MenuLayer* {
      return tarvo::PowerMeasureMenu::create(c);
    });
    registry.set(tarvo::MENU_TRIGGER, [](const tarvo::MenuContext& c) -> tarvo::MenuLayer* {
      return tarvo::TriggerMenu::create(c);
    });
  }

  // Default settings, the accessory attached, power mode at 1 ms per division.
  void resetModel() {
    model.resetSettings();
    tarvo::DeviceInfo info;
    info.generationCode = tarvo::GENERATION_TARVO2;
    info.powerCapable = true;
    info.powerMinDbm = -40;
    info.powerMaxDbm = 0;
    info.timebaseTable = TIMEBASES;
    info.rollTimebaseCount = 4;
    info.amplitudeScaleTable = {10, 5};
    info.powerSamplesPerTrace = 240;
    info.powerPacketsPerTrace = 1;
    info.powerPeriod = 0.1f;
    info.internalAttenuatorAvailable = true;
    model.setDeviceInfo(info);
    model.common.spectrumMode = 0;
    model.power.timebaseIndex = TRIGGERED_1MS;
    model.setConnected(true);
  }

  // Opens a menu through the registry, as the menu bar does, and waits for its fade.
  template <class T>
  T* open(int id) {
    EXPECT_TRUE(controller->toggleMenu(id, eng::Rect(400, 0, 75, 75)));
    seconds(0.6f);
    T* menu = dynamic_cast<T*>(controller->topMenu());
    EXPECT_NE(menu, nullptr);
    return menu;
  }
  // A touch on a control, then one frame for the refresh.
  void press(const eng::Node* control) {
    ASSERT_NE(control, nullptr);
    tap(centre(control));
    frames(1);
  }
  // The picker the last press opened (nullptr when none).
  tarvo::PickerViewMenu* picker() { return dynamic_cast<tarvo::PickerViewMenu*>(controller->topMenu()); }
  // Turns the open picker's wheels to `rows` and closes it (a tap outside), as a user would.
  void choose(const std::vector<int>& rows) {
    tarvo::PickerViewMenu* p = picker();
    ASSERT_NE(p, nullptr);
    p->selectRows(rows);
    seconds(1);
    controller->popMenu();
    seconds(0.6f);
    frames(1);
  }

  static bool live(const eng::ui::Widget* w) { return w->isEnabled() && w->isBright(); }
  static bool chosen(const eng::ui::Widget* w) { return live(w) && w->isHighlighted(); }
  static std::string title(const eng::ui::Button* b) { return b->getTitleText(); }
};

}  // namespace powermenutest
