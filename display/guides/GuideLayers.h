// Plugs the channel guide into the main scene's spectrum views.
#pragma once

#include "display/DisplayLayerFactory.h"

namespace tarvo {

// Sets the channelGuide entry of `factory` (other entries are left alone).
void registerChannelGuideLayers(DisplayLayerFactory& factory);

}  // namespace tarvo
