#include "display/cursors/CursorLayers.h"

#include <cstring>

#include "core/AnalyzerModel.h"
#include "display/DisplayConventions.h"
#include "display/cursors/CursorReadouts.h"
#include "display/cursors/CursorsLayer.h"
#include "engine/Label.h"

namespace tarvo {

namespace {

// Everything the read-out texts depend on, copied bit for bit (so values that are not numbers
// compare equal to themselves): the texts are only worked out again when one of them changed.
struct ReadoutInputs {
  ReadoutArea area;
  const void* deviceInfo;
  float attenuation;
  uint8_t cursors[12];
  float positions[8];
  int32_t units, band, waterfallOption, activeChannel, timebaseIndex;
  uint8_t spectrumMode, displayMode, traceTypes[3], traceColors[5][3], channelColors[2][3];
  float triggerDelay, channelOffsets[2];
  CursorSamples samples;
};

void snapshot(const AnalyzerModel& m, const ReadoutArea& area, const DeviceInfo* info, ReadoutInputs& in) {
  std::memset(static_cast<void*>(&in), 0, sizeof in);  // padding too, so that memcmp compares only the values
  in.area = area;
  in.deviceInfo = info;
  in.attenuation = m.attenuationOffsetDb();
  const CursorSettings& c = m.cursors;
  const uint8_t bytes[12] = {c.cursorsShown, c.cursorTracking, c.cursorSelect, c.cursorFlag,
                             c.verticalReadout, c.verticalReference, c.horizontalReadout, c.horizontalReference,
                             0, 0, 0, c.activeCursor};
  std::memcpy(in.cursors, bytes, sizeof bytes);
  for (int i = 0; i < 8; ++i) in.positions[i] = c.cursorPositions[i];
  in.units = m.common.unitsMilliwatt;
  in.band = m.spectrum.band;
  in.waterfallOption = m.spectrum.waterfallOption;
  in.activeChannel = m.power.activeChannel;
  in.timebaseIndex = m.power.timebaseIndex;
  in.spectrumMode = m.common.spectrumMode;
  in.displayMode = m.spectrum.displayMode;
  for (int s = 0; s < 3; ++s) in.traceTypes[s] = m.spectrum.traceTypes[s];
  for (int t = 0; t < 5; ++t)
    for (int k = 0; k < 3; ++k) in.traceColors[t][k] = m.spectrum.traceColors[t][k];
  for (int k = 0; k < 3; ++k) {
    in.channelColors[0][k] = m.powerChannel.color[k];
    in.channelColors[1][k] = m.referenceChannel.color[k];
  }
  in.triggerDelay = m.power.triggerDelay;
  in.channelOffsets[0] = m.powerChannel.verticalOffset;
  in.channelOffsets[1] = m.referenceChannel.verticalOffset;
  in.samples = m.cursorSamples;
}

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
  // The texts of the last inputs, kept between frames: a steady picture costs a comparison, and
  // the labels skip texts they already show.
  static CursorReadouts readouts;
  static ReadoutInputs last;
  static bool computed = false;
  static std::shared_ptr<const DeviceInfo> heldInfo;  // its address stays unique while cached
  const eng::Rect visible = visibleRect();
  const ReadoutArea area{visible.size.width, visible.size.height, menuBarHeight(model.runtime.displaySizeClass)};
  std::shared_ptr<const DeviceInfo> info = model.deviceInfo();
  ReadoutInputs now;
  snapshot(model, area, info.get(), now);
  if (!computed || std::memcmp(&now, &last, sizeof now) != 0) {
    computeCursorReadouts(model, area, readouts);
    std::memcpy(static_cast<void*>(&last), &now, sizeof now);  // padding included
    computed = true;
    heldInfo = std::move(info);
  }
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
