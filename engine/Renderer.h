// The renderer: a queue of draw commands filled during the visit of the scene and executed in
// order (stable by global z, then by queueing order) with the GL context current.
//
// Engine nodes queue batches of vertices (quads, lines, points, triangles) that carry the state
// they were recorded with. Nodes of the application may queue their own CustomCommand, whose
// function may call OpenGL directly. Clipping: pushScissor/popScissor queue commands that keep a
// stack of scissor rectangles in window points, each clipped to the one below, so clipping
// regions nest.
//
// Without a GL context (headless director) commands are recorded and counted but not executed,
// so draw order can be checked without a display.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "engine/GLProgram.h"
#include "engine/Ref.h"
#include "engine/Texture2D.h"
#include "engine/Types.h"

namespace eng {

class Node;
class Renderer;

// One vertex of the built-in programs: position (points), colour (straight alpha), texture
// coordinate.
struct V2F_C4B_T2F {
  Vec2 pos;
  Color4B color;
  float u = 0, v = 0;
};

class RenderCommand {
 public:
  enum class Kind { CUSTOM, BATCH, SCISSOR_PUSH, SCISSOR_POP, GROUP_BEGIN, GROUP_END, DIMMING };
  virtual ~RenderCommand() = default;
  virtual void execute(Renderer& renderer) = 0;
  Kind kind() const { return kind_; }
  float globalZ = 0;
  const Node* owner = nullptr;

 protected:
  explicit RenderCommand(Kind k) : kind_(k) {}

 private:
  Kind kind_;
};

// A command that runs a callable, owned by the node that queues it (usually a member).
class CustomCommand : public RenderCommand {
 public:
  CustomCommand() : RenderCommand(Kind::CUSTOM) {}
  void init(float globalZOrder) { globalZ = globalZOrder; }
  void init(float globalZOrder, const Mat4& mv, uint32_t flags) {
    globalZ = globalZOrder;
    modelView = mv;
    this->flags = flags;
  }
  void execute(Renderer&) override {
    if (func) func();
  }
  std::function<void()> func;
  Mat4 modelView;
  uint32_t flags = 0;
};

enum class Primitive { TRIANGLES, LINES, POINTS, LINE_STRIP };

// Vertices with their state, drawn with one call. Owned by the renderer (reused every frame).
class BatchCommand : public RenderCommand {
 public:
  BatchCommand() : RenderCommand(Kind::BATCH) {}
  void execute(Renderer& renderer) override;
  Primitive primitive = Primitive::TRIANGLES;
  std::vector<V2F_C4B_T2F> vertices;
  RefPtr<Texture2D> texture;          // null: untextured (position + colour program)
  RefPtr<GLProgramState> programState;  // null: the built-in program
  BlendFunc blend;
  Mat4 modelView;
  float lineWidth = 2;
  float pointSize = 2;
  bool alphaTexture = false;  // glyph atlases: alpha-only texture
};

// A part of the frame drawn once into a texture and composited from it while its commands stay
// the same (Renderer::beginGroup). The owner node keeps it; the texture has the framebuffer's
// size and holds premultiplied colour, so compositing it over what lies below gives what drawing
// the commands there would give (up to rounding).
class RenderGroup {
 public:
  RenderGroup() = default;
  ~RenderGroup();
  RenderGroup(const RenderGroup&) = delete;
  RenderGroup& operator=(const RenderGroup&) = delete;
  // Frames that drew the commands into the texture, and frames that only composited it.
  uint64_t renders() const { return renders_; }
  uint64_t reuses() const { return reuses_; }
  // False when the last frame could not draw the commands through the texture (see endGroup).
  bool composited() const { return composited_; }

 private:
  friend class Renderer;
  void release();
  unsigned fbo_ = 0, texture_ = 0, generation_ = 0;
  int width_ = 0, height_ = 0;
  uint64_t digest_ = 0;
  bool valid_ = false;
  bool composited_ = true;
  uint64_t renders_ = 0, reuses_ = 0;
};

class Renderer {
 public:
  Renderer();
  ~Renderer();

  void addCommand(RenderCommand* command);
  // A batch to fill; queued at once with the owner's global z.
  BatchCommand& addBatch(const Node* owner, Primitive primitive, const Mat4& modelView);
  // One untextured rectangle in node space.
  void addQuad(const Node* owner, const Mat4& modelView, const Rect& r, Color4B color, BlendFunc blend);
  // Scissor in window points; intersects with the enclosing scissor.
  void pushScissor(const Rect& windowRect, const Node* owner = nullptr);
  void popScissor(const Node* owner = nullptr);
  // The commands queued between beginGroup and endGroup must draw only inside `windowRect`
  // (window points, whole pixels) with the engine's own batches. They are drawn into the group's
  // texture when they differ from those of the frame that last did so, and the texture's
  // rectangle is composited where they would have drawn; a frame with the same commands
  // composites only (the cheap path for something static over something that changes). Groups
  // holding a custom command or drawing outside the rectangle are drawn directly. No nesting.
  void beginGroup(RenderGroup& group, const Rect& windowRect, const Node* owner);
  // `opacity` (0-1) scales the whole texture as it is composited: a group fading in or out
  // as one picture, its commands unchanged from frame to frame (so only the first frame draws
  // them). It is not part of the group's content; a change of it alone renders a frame. A group
  // with an opacity below 1 that cannot be drawn through the texture is not drawn at all that
  // frame (drawn directly, it would show at full opacity), and composited() says so.
  void endGroup(RenderGroup& group, const Node* owner, float opacity = 1);

  // Dimming: `color` (straight alpha, blended as `blend`) over everything drawn before this
  // command, across `area` (node space) except `hole`, which a later addDimmingPart covers
  // (e.g. inside a group). When it can, the renderer does not draw these rectangles: it darkens
  // every command before the last dimming of the frame in the shaders (out = below * (1 - a) +
  // colour * a, the clear colour alike), which saves a blended pass over the view. It can when
  // the area covers the view, the blending is the usual one, nothing clips the dimming, and
  // every command below is one of the engine's batches (usual, premultiplied or no blending,
  // not additive, which saturates) whose program takes the dimming; otherwise (a custom command below, say) the
  // rectangles are drawn as before. The pixels are the same within rounding either way.
  void addDimming(const Node* owner, const Mat4& modelView, const Rect& area, Color4B color, BlendFunc blend,
                  const Rect& hole = Rect());
  // The hole of the last addDimming, drawn as a rectangle unless that dimming went into the shaders.
  void addDimmingPart(const Node* owner, const Mat4& modelView, const Rect& rect, Color4B color, BlendFunc blend);
  // Off: every dimming is drawn as rectangles (benchmarks and tests compare the two).
  void setDimmingInShaders(bool on) { dimmingInShaders_ = on; }
  bool isDimmingInShaders() const { return dimmingInShaders_; }
  // Set while executing the commands below a dimming done in the shaders.
  struct ShaderDimming {
    bool on = false;
    float amount = 0;     // a
    float r = 0, g = 0, b = 0;  // colour * a
  };
  const ShaderDimming& activeDimming() const { return activeDimming_; }
  // Sets the dimming a batch drawn with `blend` needs on `program` (in use); false when the
  // blending cannot take it.
  static bool dimmingFor(const ShaderDimming& d, const BlendFunc& blend, float out[5]);
  void noteDimmedProgram(GLProgram* p);

  // Executes the queue (when a GL context is active) and empties it. With execute false the
  // queue is only accounted for (visit order, owners) and emptied: nothing touches GL and the
  // statistics keep the last executed frame's.
  void render(bool execute = true);
  void clearQueue();

  // A digest of everything the queued commands would put on screen: order, state, vertices,
  // scissors, texture and program-state content versions, and for custom commands their
  // transform and their owner's displayed colour and opacity (what a custom command draws
  // beyond that is announced with Node::markContentChanged). Two frames with the same
  // signature look the same. Call after the visit, before render().
  // Sorts the queue into execution order first.
  uint64_t queueSignature();
  // Restoring the unchanged start of a frame from a snapshot (Renderer.cpp). The director
  // turns it off: under the software rasteriser the copy costs about what it saves.
  void setPrefixCaching(bool on) {
    prefixCaching_ = on;
    if (!on) snapshot_.count = 0;
  }
  // What the frame starts from changed (clear colour): no snapshot is reused.
  void invalidatePrefix() {
    ++clearSerial_;
    snapshot_.count = 0;
  }

  // Only with a context: GL calls happen inside render().
  void setExecuting(bool e) { executing_ = e; }
  bool isExecuting() const { return executing_; }
  void setProjection(const Mat4& p) { projection_ = p; }
  const Mat4& getProjection() const { return projection_; }
  // Window size in points, for the scissor (y from the bottom).
  void setViewSize(Size s) { viewSize_ = s; }
  // Pixels per point of the frame (the director's content scale factor): scissors and frame
  // copies work in pixels.
  void setPixelScale(float s) { pixelScale_ = s > 0 ? s : 1.0f; }
  float pixelScale() const { return pixelScale_; }

  // --- introspection (tests, statistics) -----------------------------------------------------
  struct Stats {
    size_t commands = 0, drawCalls = 0, vertices = 0;
    size_t restoredPrefixes = 0;  // 1 when the frame's start came from the snapshot
    size_t groupsRendered = 0, groupsReused = 0;  // RenderGroups drawn into their texture, reused
    size_t dimmedInShaders = 0;  // commands drawn with the dimming in their shaders
    std::vector<Rect> scissors;  // effective rectangle of each push, in order
  };
  const Stats& lastFrameStats() const { return lastStats_; }
  // Owners of the last rendered frame's commands, in execution order.
  const std::vector<const Node*>& lastFrameOwners() const { return lastOwners_; }
  // The scene's nodes in the order their draw() ran during the last visit.
  const std::vector<const Node*>& lastVisitOrder() const { return lastVisit_; }
  void noteVisited(const Node* n) { visit_.push_back(n); }
  // The scissor rectangle on top of the stack while commands execute (tests); empty size = none.
  Rect currentScissor() const { return scissorStack_.empty() ? Rect() : scissorStack_.back(); }
  size_t scissorDepth() const { return scissorStack_.size(); }

  // Called by batch and scissor commands while executing.
  void countDraw(size_t vertices) {
    ++stats_.drawCalls;
    stats_.vertices += vertices;
  }
  void applyScissorPush(const Rect& r);
  void applyScissorPop();
  void applyScissorRect(const Rect& r) const;
  // Blending into a group's texture: colour as usual, alpha accumulated as coverage.
  bool isDrawingIntoGroup() const { return groupTarget_ >= 0; }

 private:
  class ScissorCommand;
  class GroupCommand;
  class DimmingCommand;
  DimmingCommand& nextDimming(const Node* owner, const Mat4& mv, Color4B color, BlendFunc blend, bool part,
                              DimmingCommand* mainOfPart);
  void planDimming();
  bool dimmableBelow(size_t end);
  void endShaderDimming();
  std::deque<std::unique_ptr<DimmingCommand>> dimmings_;
  size_t dimmingsUsed_ = 0;
  DimmingCommand* lastDimming_ = nullptr;  // the one addDimmingPart belongs to
  bool dimmingInShaders_ = true;
  size_t dimAt_ = SIZE_MAX;  // the dimming done in the shaders this frame, if any
  uint64_t dimWord_ = 0;     // its parameters, in the digests of the commands below it
  ShaderDimming planned_, activeDimming_;
  std::vector<GLProgram*> dimmedPrograms_;
  size_t groupEnd(size_t begin) const;
  bool groupCacheable(size_t begin, size_t end) const;
  size_t beginGroupAt(size_t i);
  void finishGroup(size_t i);
  void compositeGroup(const RenderGroup& g, const Rect& r, float opacity);
  std::deque<std::unique_ptr<RenderCommand>> groupCommands_;
  size_t groupCommandsUsed_ = 0;
  int groupTarget_ = -1;  // framebuffer to return to while drawing into a group, else -1
  bool groupDirect_ = false;  // the open group is drawn directly
  mutable std::vector<Rect> groupClips_;
  mutable std::vector<bool> groupClipsInside_;
  void executeQueue();
  void sortQueue();
  uint64_t commandDigest(const RenderCommand* c) const;
  size_t beginPrefix();
  void takeSnapshot(size_t at);
  bool copyFramebuffer(bool toSnapshot);
  struct Snapshot {
    unsigned fbo = 0, texture = 0, generation = 0;
    int width = 0, height = 0;
    size_t count = 0;  // commands drawn into it; 0 = none
    uint64_t prefix = 0;
  };
  std::vector<uint64_t> digests_, lastDigests_;
  bool digestsValid_ = false;
  bool prefixCaching_ = true;
  uint64_t clearSerial_ = 0;
  size_t snapshotAt_ = SIZE_MAX;
  uint64_t pendingPrefix_ = 0;
  Snapshot snapshot_;
  std::vector<RenderCommand*> queue_;
  BatchCommand merged_;
  std::deque<BatchCommand> batches_;
  size_t batchesUsed_ = 0;
  std::deque<std::unique_ptr<RenderCommand>> scissors_;
  size_t scissorsUsed_ = 0;
  std::vector<Rect> scissorStack_;
  bool executing_ = false;
  Mat4 projection_;
  Size viewSize_;
  float pixelScale_ = 1;
  Stats stats_, lastStats_;
  std::vector<const Node*> lastOwners_;
  std::vector<const Node*> visit_, lastVisit_;
};

}  // namespace eng
