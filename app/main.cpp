// The process entry point: the display layers, the application object and its frame loop.
#include "app/AppDelegate.h"
#include "display/DisplayLayerFactory.h"
#include "display/ScalingPopoverLayer.h"
#include "display/spectrum/SpectrumLayers.h"
#include "power/view/PowerLayers.h"

int main() {
  // The main scene builds its layers through the factory; plug in the spectrum and power views
  // and the scaling popover before the scene exists.
  tarvo::registerSpectrumLayers(tarvo::displayLayerFactory());
  tarvo::registerPowerLayers(tarvo::displayLayerFactory());
  tarvo::registerScalingPopover(tarvo::displayLayerFactory());
  tarvo::AppDelegate app;
  return app.run();
}
