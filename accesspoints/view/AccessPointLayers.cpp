/*
 * Fills the display factory's three access-point entries with creators, so the scene can build the
 * markers and tables without depending on their classes.
 */
#include "accesspoints/view/AccessPointLayers.h"

#include "accesspoints/view/SSIDLayer.h"
#include "accesspoints/view/SSIDTableLayer.h"
#include "accesspoints/view/SSIDUtilizationTableLayer.h"
#include "display/DisplayConventions.h"

namespace tarvo {

void registerAccessPointLayers(DisplayLayerFactory& factory) {
  // The markers are placed on the context's area and given its band flags. A failed create gives
  // nullptr to the scene.
  factory.ssidMarkers = [](const LayerContext& c) -> eng::Node* {
    SSIDLayer* layer = SSIDLayer::create(c.model);
    if (!layer) return nullptr;
    placeOn(layer, c.area);
    layer->setBandFlags(c.band24, c.band5);
    return layer;
  };
  factory.ssidTable = [](AnalyzerModel& model) -> eng::Node* { return SSIDTableLayer::create(model); };
  factory.utilizationTable = [](AnalyzerModel& model) -> eng::Node* {
    return SSIDUtilizationTableLayer::create(model);
  };
}

}  // namespace tarvo
