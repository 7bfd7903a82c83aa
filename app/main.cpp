// The process entry point: the display layers, the application object and its frame loop.
#include "accesspoints/view/AccessPointLayers.h"
#include "app/AppDelegate.h"
#include "display/DisplayLayerFactory.h"
#include "display/ScalingPopoverLayer.h"
#include "display/cursors/CursorHitTest.h"
#include "display/cursors/CursorLayers.h"
#include "display/guides/GuideLayers.h"
#include "display/spectrum/SpectrumLayers.h"
#include "menus/framework/MenuRegistry.h"
#include "menus/spectrum/SpectrumColorMenu.h"
#include "menus/spectrum/SpectrumCursors.h"
#include "menus/spectrum/SpectrumMeasureMenu.h"
#include "menus/spectrum/SpectrumMenu.h"
#include "menus/settings/DemoMenu.h"
#include "menus/settings/SettingsMenu.h"
#include "power/menus/PowerMeasureMenu.h"
#include "power/menus/PowerMenu.h"
#include "power/menus/TriggerMenu.h"
#include "power/view/PowerLayers.h"
#include "power/view/PowerViewSeams.h"

// Under AddressSanitizer (the sanitizer builds' end-to-end tests run this binary): the session
// bus library that SDL loads keeps a buffer it never frees, which is not ours to mend. The
// application's own allocations stay checked.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif
#endif

int main() {
  // The main scene builds its layers through the factory; plug in the spectrum, access-point and
  // power views and the scaling popover before the scene exists.
  tarvo::registerSpectrumLayers(tarvo::displayLayerFactory());
  tarvo::registerAccessPointLayers(tarvo::displayLayerFactory());
  tarvo::registerCursorLayers(tarvo::displayLayerFactory());
  tarvo::registerChannelGuideLayers(tarvo::displayLayerFactory());
  tarvo::registerPowerLayers(tarvo::displayLayerFactory());
  tarvo::registerScalingPopover(tarvo::displayLayerFactory());
  // The power view leaves touches on a cursor line to the cursor layer (both cover the inner
  // plot area, so the power layer's node space is the cursor layer's plot).
  tarvo::setPowerCursorHitTest([](const tarvo::AnalyzerModel& model, eng::Vec2 point, eng::Size plot) {
    return tarvo::cursorHitTest(model, eng::Rect(eng::Vec2(0, 0), plot), point);
  });
  // The menus behind the menu bar's buttons, one line per menu id (MenuRegistry.h); an id
  // without a line opens nothing.
  tarvo::MenuRegistry& menus = tarvo::menuRegistry();
  using tarvo::MenuContext, tarvo::MenuLayer;
  menus.set(tarvo::MENU_SPECTRUM, [](const MenuContext& c) -> MenuLayer* { return tarvo::SpectrumMenu::create(c); });
  menus.set(tarvo::MENU_CURSORS, [](const MenuContext& c) -> MenuLayer* { return tarvo::SpectrumCursors::create(c); });
  menus.set(tarvo::MENU_SPECTRUM_MEASURE,
            [](const MenuContext& c) -> MenuLayer* { return tarvo::SpectrumMeasureMenu::create(c); });
  menus.set(tarvo::MENU_COLOR, [](const MenuContext& c) -> MenuLayer* { return tarvo::SpectrumColorMenu::create(c); });
  menus.set(tarvo::MENU_DEMO, [](const MenuContext& c) -> MenuLayer* { return tarvo::DemoMenu::create(c); });
  menus.set(tarvo::MENU_SETTINGS, [](const MenuContext& c) -> MenuLayer* { return tarvo::SettingsMenu::create(c); });
  menus.set(tarvo::MENU_POWER, [](const MenuContext& c) -> MenuLayer* { return tarvo::PowerMenu::create(c); });
  menus.set(tarvo::MENU_POWER_MEASURE, [](const MenuContext& c) -> MenuLayer* { return tarvo::PowerMeasureMenu::create(c); });
  menus.set(tarvo::MENU_TRIGGER, [](const MenuContext& c) -> MenuLayer* { return tarvo::TriggerMenu::create(c); });
  tarvo::AppDelegate app;
  return app.run();
}
