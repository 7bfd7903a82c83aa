/*
 * Registers builders for the power trace layer and the power UI and touch layer; each is created
 * from the context's model and placed on its area.
 */
#include "power/view/PowerLayers.h"

#include "display/DisplayConventions.h"
#include "power/view/PowerLayer.h"
#include "power/view/PowerUIAndTouchLayer.h"

namespace tarvo {

namespace {
template <class L>
eng::Node* makeLayer(const LayerContext& c) {
  L* layer = L::create(c.model);
  if (layer) placeOn(layer, c.area);
  return layer;
}
}  // namespace

void registerPowerLayers(DisplayLayerFactory& factory) {
  factory.powerTrace = makeLayer<PowerLayer>;
  factory.powerUI = makeLayer<PowerUIAndTouchLayer>;
}

}  // namespace tarvo
