// SSIDLayer: one outline per access point of the band over the spectrum trace, as wide as its
// channel and as high as its signal on the plot's amplitude scale, in its marker colour, with
// its SSID above it (MarkerShapes.h has the outlines and the glide).
//
// Per frame (engine thread):
//   update  stores the frame's time step
//   visit   under apListMutex: moves every marker of the band one step toward its RSSI (the
//           levels live in the list entries, so a rebuilt layer carries on where the old one
//           stopped), brings the pooled draw nodes and labels into line, trims the pools; then
//           draws, clipped to the layer's rectangle
//
// A draw node's geometry is rebuilt only when its outline, height or colour changed, and a
// label's text only when the SSID bytes did: once the markers have settled a frame rebuilds
// and allocates nothing.
//
// The 2.4 GHz layer spans 2400 to 2500 MHz and the range band1MinDbm..band1MaxDbm, the 5 GHz
// layer 5145 to 5860 MHz and band2MinDbm..band2MaxDbm. The rebuild runs before the children
// are visited, so a marker added this frame is drawn this frame.
#pragma once

#include <array>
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
  // Gliding markers are drawn at their new heights (whole pixels) at most this often, all
  // together: with many access points each gliding on its own, the picture would otherwise
  // change nearly every frame, and every change is a rendered frame. The levels in the list
  // still move every frame. The first step of a glide after a quiet spell is drawn at once;
  // new markers, other shapes or colours, SSIDs, and another plot size or amplitude range are
  // drawn at once too.
  static constexpr float GLIDE_FRAME_INTERVAL = 1.0f / 8.0f;

  static SSIDLayer* create(AnalyzerModel& model);
  using ClippingLayer::init;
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
  void placeLabel(const AccessPoint& ap, const eng::Color4B& color, float x, float markerHeight, float H,
                  float fontSize, size_t& used);

  AnalyzerModel* model_ = nullptr;
  bool band24_ = true, band5_ = true;
  float dt_ = 0;
  float sinceGlide_ = 0;  // seconds since glides were last drawn
  std::array<float, 4> scale_{};  // width, height, bottom and top dBm of the last rebuild
  // What each pooled node shows now, to skip unchanged ones.
  struct MarkerState {
    float x = -1, base = -1, top = -1, height = -1;
    bool ellipse = false;
    std::array<uint8_t, 4> color{};
    bool operator==(const MarkerState&) const = default;
  };
  struct LabelState {
    std::array<uint8_t, SSID_MAX_LENGTH> ssid{};
    size_t length = 0;
  };
  std::vector<eng::RefPtr<eng::DrawNode>> markers_;
  std::vector<MarkerState> markerStates_;
  std::vector<eng::RefPtr<eng::Label>> labels_;
  std::vector<LabelState> labelStates_;
  uint64_t geometryRebuilds_ = 0;

 public:
  // Draw-node geometry rebuilds since creation (tests).
  uint64_t geometryRebuilds() const { return geometryRebuilds_; }
};

}  // namespace tarvo
