#include "display/cursors/CursorLayers.h"

#include "core/AnalyzerModel.h"
#include "display/DisplayConventions.h"
#include "display/cursors/CursorReadouts.h"
#include "display/cursors/CursorsLayer.h"
#include "engine/Label.h"

namespace tarvo {

namespace {

void apply(eng::Label* position, eng::Label* difference, const ReadoutPair& pair) {
  if (!pair.shown) return;
  const eng::Color4B color(pair.color.r, pair.color.g, pair.color.b, 255);
  for (eng::Label* l : {position, difference})
    if (l) l->setTextColor(color);
  if (position) position->setString(pair.position);
  if (difference) difference->setString(pair.difference);
}

}  // namespace

void updateCursorLabels(AnalyzerModel& model, const CursorLabels& labels) {
  // Kept between frames so the strings keep their buffers.
  static CursorReadouts readouts;
  const eng::Rect visible = visibleRect();
  const ReadoutArea area{visible.size.width, visible.size.height, menuBarHeight(model.runtime.displaySizeClass)};
  computeCursorReadouts(model, area, readouts);
  apply(labels.xPosition, labels.xDifference, readouts.x);
  for (int r = 0; r < 3; ++r) apply(labels.yPosition[r], labels.yDifference[r], readouts.rows[r]);
}

void registerCursorLayers(DisplayLayerFactory& factory) {
  factory.cursors = [](const LayerContext& c) -> eng::Node* {
    CursorsLayer* layer = CursorsLayer::create(c.model);
    if (layer) placeOn(layer, c.area);
    return layer;
  };
  factory.cursorLabels = updateCursorLabels;
}

}  // namespace tarvo
