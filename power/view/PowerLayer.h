// PowerLayer: the power-versus-time traces of power mode.
//
// Per frame (engine thread):
//   update  under powerMutex, turns what the packet handler appended into vertex lists (roll
//           stream or new triggered captures, PowerTraceProcessing.h); a new layer width
//           rebuilds every list once. Nothing else is rebuilt per frame.
//   draw    under powerMutex, one frame of persistence (fade, prune) and the cursor samples of
//           the active trace; then queues two commands: the live trace and, over it, the
//           reference trace.
//   commands  under powerMutex, draw the stored vertex lists with the "SimpleLineShader"
//           program: x in layer points, y in dBm, both mapped by the model-view matrix (power
//           range, channel offset, and the horizontal re-framing of a frozen view or of a
//           reference taken at another time base). Line strips, or points with dotted
//           graticule.
//   visit   clipped to the layer's rectangle.
//
// While captures fade the layer changes its picture every frame; the fade itself is a pass over
// one float per capture.
//
// Drawing the live captures is the whole cost of a frame without a GPU (some twenty captures of
// a thousand 2-pixel line vertices each). So a full drawing of them goes into a texture as well
// (premultiplied, composited over the grid), and a frame that only brings new captures, with the
// mapping unchanged, composites that texture and draws just the new ones over it; the older
// captures keep the fade of the last full drawing until the next fade step (at most
// FADE_FRAME_INTERVAL later, as a fade alone is drawn anyway).
#pragma once

#include <cstdint>
#include <vector>

#include "core/AnalyzerModel.h"
#include "display/DisplayConventions.h"
#include "engine/GLProgram.h"
#include "engine/Renderer.h"
#include "power/trace/PowerTraceProcessing.h"

namespace tarvo {

class PowerLayer : public ClippingLayer {
 public:
  static constexpr const char* PROGRAM_NAME = "SimpleLineShader";
  // A fade alone is drawn at most this often (8 steps a second; a capture arriving meanwhile
  // draws the current fade too); new captures, another mapping or a touch are drawn in the next
  // frame.
  static constexpr float FADE_FRAME_INTERVAL = 1.0f / 8.0f;

  static PowerLayer* create();
  static PowerLayer* create(AnalyzerModel& model);

  using ClippingLayer::init;
  bool init(AnalyzerModel& model);
  void update(float dt) override;
  void draw(eng::Renderer& renderer, const eng::Mat4& transform, uint32_t flags) override;

  // --- introspection (tests, benchmarks) ----------------------------------------------------
  // One drawing pass as prepared in draw(): the frame, the vertical mapping, and the alpha each
  // vertex list is drawn with (0: skipped).
  struct Pass {
    bool shown = false;
    bool roll = false;
    HorizontalFrame frame;
    float bottomDbm = 0, topDbm = 0, verticalOffset = 0;
    eng::Color3B color;
    std::vector<float> alphas;
  };
  const Pass& livePass() const { return live_; }
  const Pass& referencePass() const { return reference_; }
  // Screen point (layer space) of a stored vertex in a pass.
  eng::Vec2 toLayer(const Pass& pass, const Vertex2& v) const;
  // Vertex lists built since the layer was created.
  uint64_t vertexListsBuilt() const { return built_; }
  // Vertex lists the commands drew in the last rendered frame (GL only).
  size_t listsDrawn() const { return listsDrawn_; }
  // Live passes drawn in full into the texture, and frames that composited it with the new
  // captures only (GL only).
  uint64_t fullDrawings() const { return fullDrawings_; }
  uint64_t incrementalDrawings() const { return incrementalDrawings_; }
  // Off: every frame draws every capture (as before; tests compare the two).
  void setTraceCaching(bool on) {
    traceCaching_ = on;
    cache_.valid = false;
  }

 public:
  PowerLayer() = default;  // through create()

 protected:
  ~PowerLayer() override;

 private:
  AnalyzerModel& model() const { return *model_; }
  void prepareLive(const DeviceInfo& info, float W, float H, const FrozenViewValues& frozen);
  void prepareReference(const DeviceInfo& info, float W, float H, const FrozenViewValues& frozen);
  void sampleCursors(const Pass& pass, const PowerHistory& block, int samplesPerScreen, float W);
  void drawPass(const Pass& pass, const PowerHistory& block, const eng::Mat4& modelView, bool dots,
                size_t first = 0, bool intoTexture = false);
  bool drawLiveIntoCache();
  void compositeCache();
  static bool sameMapping(const Pass& a, const Pass& b);
  void executeLive();
  void executeReference();
  eng::GLProgram* program();
  static bool samePass(const Pass& a, const Pass& b);
  static bool sameAlphas(const Pass& a, const Pass& b);

  AnalyzerModel* model_ = nullptr;
  float dt_ = 0;
  float processedWidth_ = -1;
  uint64_t built_ = 0;
  size_t listsDrawn_ = 0;
  bool dots_ = false;
  Pass live_, reference_;
  // What the commands drew in the last frame that announced a change.
  Pass drawnLive_, drawnReference_;
  uint64_t drawnBuilt_ = UINT64_MAX;
  bool drawnDots_ = false;
  // Seconds since the commands last announced a change; a fade alone announces one at most
  // every FADE_FRAME_INTERVAL.
  float sinceAnnounced_ = 0;
  eng::RefPtr<eng::GLProgram> program_;
  // The texture of the last full drawing of the live captures (the framebuffer's size).
  struct TraceCache {
    unsigned fbo = 0, texture = 0, generation = 0;
    int width = 0, height = 0;
    bool valid = false;
    float bottom = 0, top = 0;  // dBm range of the vertices drawn into it
  };
  TraceCache cache_;
  bool traceCaching_ = true;
  // Lists appended by new captures since the last full drawing, and whether anything else was
  // rebuilt meanwhile (a new width, the roll stream).
  size_t newSinceFull_ = 0;
  float sinceFull_ = 0;  // seconds
  bool rebuiltSinceFull_ = true;
  // What the live command does when it runs: composite + the newest newSinceFull_ lists, or all.
  bool incremental_ = false;
  uint64_t fullDrawings_ = 0, incrementalDrawings_ = 0;
  eng::CustomCommand liveCommand_, referenceCommand_;
};

}  // namespace tarvo
