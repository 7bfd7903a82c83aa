/*
 * Adds a factory entry that builds a channel guide on the context's model and places it over the
 * context's area.
 */
#include "display/guides/GuideLayers.h"

#include "display/DisplayConventions.h"
#include "display/guides/ChannelGuideLayer.h"

namespace tarvo {

void registerChannelGuideLayers(DisplayLayerFactory& factory) {
  factory.channelGuide = [](const LayerContext& c) -> eng::Node* {
    ChannelGuideLayer* layer = ChannelGuideLayer::create(c.model);
    if (layer) placeOn(layer, c.area);
    return layer;
  };
}

}  // namespace tarvo
