// Found by the misbehaving-accessory run: a menu left open while the accessory was unplugged
// kept offering what only the accessory allows (the settings menu's data log START or STOP, the
// spectrum menu's external attenuation), so a tap acted on a device that was gone. An open
// menu now follows the accessory's presence within a frame, both ways. Headless, with the
// menus' own fixture.
#include <functional>
#include <string>

#include "menus/framework/MenuFixture.h"
#include "menus/settings/SettingsMenu.h"
#include "menus/spectrum/SpectrumMenu.h"

namespace {

using tarvo::MenuLayer;

struct FollowCase {
  const char* name;
  std::function<MenuLayer*(const tarvo::MenuContext&)> create;
  std::function<eng::ui::Button*(MenuLayer*)> button;  // live only with an accessory
};

class MenusFollowTheAccessory : public menutest::MenuTest {};

TEST_F(MenusFollowTheAccessory, AnOpenMenuDisablesAndEnablesWhatNeedsTheAccessory) {
  const std::vector<FollowCase> cases = {
      {"settings: data log START", [](const tarvo::MenuContext& c) -> MenuLayer* { return tarvo::SettingsMenu::create(c); },
       [](MenuLayer* m) { return static_cast<tarvo::SettingsMenu*>(m)->startButton(); }},
      {"spectrum: external attenuation",
       [](const tarvo::MenuContext& c) -> MenuLayer* { return tarvo::SpectrumMenu::create(c); },
       [](MenuLayer* m) { return static_cast<tarvo::SpectrumMenu*>(m)->externalAttenuationButton(); }},
  };
  for (const FollowCase& c : cases) {
    SCOPED_TRACE(c.name);
    model.setConnected(true);
    MenuLayer* menu = c.create(controller->context());
    ASSERT_NE(menu, nullptr);
    controller->pushMenu(menu, eng::Rect(430, 75, 75, 75));
    seconds(0.6f);
    ASSERT_TRUE(c.button(menu)->isEnabled()) << "live with the accessory";

    model.setConnected(false);  // unplugged under the open menu
    frames(1);
    EXPECT_FALSE(c.button(menu)->isEnabled()) << "still offered after the unplug";

    model.setConnected(true);  // plugged in again
    frames(1);
    EXPECT_TRUE(c.button(menu)->isEnabled()) << "not offered again after the replug";

    controller->closeAll(false);
    seconds(0.6f);
  }
}

}  // namespace
