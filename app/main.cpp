// The process entry point: the display layers, the application object and its frame loop.
#include "app/AppDelegate.h"
#include "display/DisplayLayerFactory.h"
#include "display/ScalingPopoverLayer.h"
#include "display/spectrum/SpectrumLayers.h"
#include "menus/framework/MenuRegistry.h"
#include "power/menus/PowerMeasureMenu.h"
#include "power/menus/PowerMenu.h"
#include "power/menus/TriggerMenu.h"
#include "power/view/PowerLayers.h"

int main() {
  // The main scene builds its layers through the factory; plug in the spectrum and power views
  // and the scaling popover before the scene exists.
  tarvo::registerSpectrumLayers(tarvo::displayLayerFactory());
  tarvo::registerPowerLayers(tarvo::displayLayerFactory());
  tarvo::registerScalingPopover(tarvo::displayLayerFactory());
  // The menus behind the menu bar's buttons, one line per menu id (MenuRegistry.h); an id
  // without a line opens nothing.
  [[maybe_unused]] tarvo::MenuRegistry& menus = tarvo::menuRegistry();
  menus.set(tarvo::MENU_POWER, [](const tarvo::MenuContext& c) -> tarvo::MenuLayer* { return tarvo::PowerMenu::create(c); });
  menus.set(tarvo::MENU_POWER_MEASURE,
            [](const tarvo::MenuContext& c) -> tarvo::MenuLayer* { return tarvo::PowerMeasureMenu::create(c); });
  menus.set(tarvo::MENU_TRIGGER, [](const tarvo::MenuContext& c) -> tarvo::MenuLayer* { return tarvo::TriggerMenu::create(c); });
  tarvo::AppDelegate app;
  return app.run();
}
