// The process entry point: the display layers, the application object and its frame loop.
#include "app/AppDelegate.h"
#include "display/DisplayLayerFactory.h"
#include "display/spectrum/SpectrumLayers.h"
#include "menus/framework/MenuRegistry.h"
#include "menus/settings/DemoMenu.h"
#include "menus/settings/SettingsMenu.h"

int main() {
  // The main scene builds its layers through the factory; plug in the spectrum views before
  // the scene exists.
  tarvo::registerSpectrumLayers(tarvo::displayLayerFactory());
  // The menus behind the menu bar's buttons, one line per menu id (MenuRegistry.h); an id
  // without a line opens nothing.
  tarvo::MenuRegistry& menus = tarvo::menuRegistry();
  menus.set(tarvo::MENU_DEMO, [](const tarvo::MenuContext& c) -> tarvo::MenuLayer* { return tarvo::DemoMenu::create(c); });
  menus.set(tarvo::MENU_SETTINGS,
            [](const tarvo::MenuContext& c) -> tarvo::MenuLayer* { return tarvo::SettingsMenu::create(c); });
  tarvo::AppDelegate app;
  return app.run();
}
