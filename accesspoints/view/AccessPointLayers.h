// Plugs the access-point layers into the main scene: the SSID markers of trace view (on the
// inner plot area for the current band) and the two tables.
#pragma once

#include "display/DisplayLayerFactory.h"

namespace tarvo {

// Sets the ssidMarkers, ssidTable and utilizationTable entries of `factory` (others are left
// alone).
void registerAccessPointLayers(DisplayLayerFactory& factory);

}  // namespace tarvo
