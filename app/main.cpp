// The process entry point: the display layers, the application object and its frame loop.
#include "app/AppDelegate.h"
#include "display/DisplayLayerFactory.h"
#include "display/spectrum/SpectrumLayers.h"
#include "menus/framework/MenuRegistry.h"

int main() {
  // The main scene builds its layers through the factory; plug in the spectrum views before
  // the scene exists.
  tarvo::registerSpectrumLayers(tarvo::displayLayerFactory());
  // The menus behind the menu bar's buttons, one line per menu id (MenuRegistry.h); an id
  // without a line opens nothing.
  [[maybe_unused]] tarvo::MenuRegistry& menus = tarvo::menuRegistry();
  tarvo::AppDelegate app;
  return app.run();
}
