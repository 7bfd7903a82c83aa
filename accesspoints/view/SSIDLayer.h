// SSIDLayer: one outline per access point of the band over the spectrum trace, as wide as its
// channel and as high as its signal on the plot's amplitude scale, in its marker colour, with
// its SSID above it (MarkerShapes.h has the outlines and the glide).
//
// Per frame (engine thread):
//   update  stores the frame's time step
//   visit   under apListMutex: moves every marker of the band one step toward its RSSI (the
//           levels live in the list entries, so a rebuilt layer carries on where the old one
//           stopped), redraws the pooled draw nodes and labels, trims the pools; then draws,
//           clipped to the layer's rectangle
//
// The 2.4 GHz layer spans 2400 to 2500 MHz and the range band1MinDbm..band1MaxDbm, the 5 GHz
// layer 5145 to 5860 MHz and band2MinDbm..band2MaxDbm. The rebuild runs before the children
// are visited, so a marker added this frame is drawn this frame.
#pragma once

#include <cstdint>
#include <vector>

#include "core/AnalyzerModel.h"
#include "display/DisplayConventions.h"
#include "engine/DrawNode.h"
#include "engine/Label.h"

namespace tarvo {

class SSIDLayer : public ClippingLayer {
 public:
  static constexpr const char* LABEL_FONT = "fonts/roboto/Roboto-Regular.ttf";

  static SSIDLayer* create(AnalyzerModel& model);
  bool init(AnalyzerModel& model);
  void update(float dt) override;
  void visit(eng::Renderer& renderer, const eng::Mat4& parentTransform, uint32_t flags) override;

  // Which band the layer shows (both true after creation; the 2.4 GHz band wins when both are).
  void setBandFlags(bool band24, bool band5) {
    band24_ = band24;
    band5_ = band5;
  }
  int shownBand() const { return (band5_ && !band24_) ? BAND_5G : BAND_2G4; }

  // Rebuilds the markers and labels from the list now (visit does this every frame).
  void rebuildMarkers();

  // --- introspection (tests) ---
  // The pools: the first markerCount() draw nodes and labelCount() labels are in use.
  const std::vector<eng::RefPtr<eng::DrawNode>>& markerNodes() const { return markers_; }
  const std::vector<eng::RefPtr<eng::Label>>& labels() const { return labels_; }
  size_t markerCount() const { return markers_.size(); }
  size_t labelCount() const { return labels_.size(); }
  float lastFrameSeconds() const { return dt_; }

 public:
  SSIDLayer() = default;  // for makeAutoreleased; use create()

 private:
  AnalyzerModel* model_ = nullptr;
  bool band24_ = true, band5_ = true;
  float dt_ = 0;
  std::vector<eng::RefPtr<eng::DrawNode>> markers_;
  std::vector<eng::RefPtr<eng::Label>> labels_;
};

}  // namespace tarvo
