// Plugs the power view into the main scene's rebuild: the power trace and, over it, the
// read-outs, markers and touch handling, both on the inner plot area.
#pragma once

#include "display/DisplayLayerFactory.h"

namespace tarvo {

// Sets the powerTrace and powerUI entries of `factory` (other entries are left alone).
void registerPowerLayers(DisplayLayerFactory& factory);

}  // namespace tarvo
