#include "engine/Renderer.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/GLProgram.h"
#include "engine/Node.h"
#include "engine/Texture2D.h"
#include "engine/detail/GLContext.h"

namespace eng {

class Renderer::ScissorCommand : public RenderCommand {
 public:
  ScissorCommand() : RenderCommand(Kind::SCISSOR_PUSH) {}
  void execute(Renderer& r) override {
    if (push) r.applyScissorPush(rect);
    else r.applyScissorPop();
  }
  bool push = true;
  Rect rect;
};

class Renderer::GroupCommand : public RenderCommand {
 public:
  GroupCommand() : RenderCommand(Kind::GROUP_BEGIN) {}
  void reset(Kind k) { *static_cast<RenderCommand*>(this) = GroupCommand(k); }
  void execute(Renderer&) override {}  // handled by executeQueue
  RenderGroup* group = nullptr;
  Rect rect;
  float opacity = 1;  // on the end command

 private:
  explicit GroupCommand(Kind k) : RenderCommand(k) {}
};

// A dimming: drawn as rectangles, or nothing when the renderer darkens what lies below it in the
// shaders (Renderer::planDimming decides for each frame).
class Renderer::DimmingCommand : public RenderCommand {
 public:
  DimmingCommand() : RenderCommand(Kind::DIMMING) {}
  void execute(Renderer& r) override {
    if (!inShaders()) quads.execute(r);
  }
  bool inShaders() const { return part ? main && main->inShaders_ : inShaders_; }
  BatchCommand quads;  // the rectangles (one batch)
  bool part = false;
  DimmingCommand* main = nullptr;  // parts: the dimming they complete
  Rect windowArea;                 // mains: the area in window points (empty when rotated)
  Color4B color;
  BlendFunc blend;
  bool inShaders_ = false;  // mains: set by planDimming
};

RenderGroup::~RenderGroup() { release(); }

void RenderGroup::release() {
  if (fbo_ && generation_ == detail::glGeneration() && glDeleteFramebuffers) {
    GLuint f = fbo_, t = texture_;
    glDeleteFramebuffers(1, &f);
    glDeleteTextures(1, &t);
  }
  fbo_ = texture_ = 0;
  valid_ = false;
}

Renderer::Renderer() = default;
Renderer::~Renderer() = default;

void Renderer::addCommand(RenderCommand* c) {
  if (c) queue_.push_back(c);
}

BatchCommand& Renderer::addBatch(const Node* owner, Primitive primitive, const Mat4& mv) {
  if (batchesUsed_ == batches_.size()) batches_.emplace_back();
  BatchCommand& b = batches_[batchesUsed_++];
  b.owner = owner;
  b.globalZ = owner ? owner->getGlobalZOrder() : 0;
  b.primitive = primitive;
  b.vertices.clear();
  b.texture.reset();
  b.programState.reset();
  b.blend = BlendFunc::ALPHA_NON_PREMULTIPLIED;
  b.modelView = mv;
  b.lineWidth = 2;
  b.pointSize = 2;
  b.alphaTexture = false;
  queue_.push_back(&b);
  return b;
}

void Renderer::addQuad(const Node* owner, const Mat4& mv, const Rect& r, Color4B c, BlendFunc blend) {
  BatchCommand& b = addBatch(owner, Primitive::TRIANGLES, mv);
  b.blend = blend;
  const float x0 = r.getMinX(), x1 = r.getMaxX(), y0 = r.getMinY(), y1 = r.getMaxY();
  const V2F_C4B_T2F v[6] = {{{x0, y0}, c, 0, 0}, {{x1, y0}, c, 0, 0}, {{x1, y1}, c, 0, 0},
                            {{x0, y0}, c, 0, 0}, {{x1, y1}, c, 0, 0}, {{x0, y1}, c, 0, 0}};
  b.vertices.assign(v, v + 6);
}

void Renderer::pushScissor(const Rect& r, const Node* owner) {
  if (scissorsUsed_ == scissors_.size()) scissors_.push_back(std::make_unique<ScissorCommand>());
  auto* c = static_cast<ScissorCommand*>(scissors_[scissorsUsed_++].get());
  c->push = true;
  c->rect = r;
  c->owner = owner;
  c->globalZ = owner ? owner->getGlobalZOrder() : 0;
  queue_.push_back(c);
}

void Renderer::popScissor(const Node* owner) {
  if (scissorsUsed_ == scissors_.size()) scissors_.push_back(std::make_unique<ScissorCommand>());
  auto* c = static_cast<ScissorCommand*>(scissors_[scissorsUsed_++].get());
  c->push = false;
  c->owner = owner;
  c->globalZ = owner ? owner->getGlobalZOrder() : 0;
  queue_.push_back(c);
}

void Renderer::beginGroup(RenderGroup& group, const Rect& r, const Node* owner) {
  if (groupCommandsUsed_ == groupCommands_.size()) groupCommands_.push_back(std::make_unique<GroupCommand>());
  auto* c = static_cast<GroupCommand*>(groupCommands_[groupCommandsUsed_++].get());
  c->reset(RenderCommand::Kind::GROUP_BEGIN);
  c->group = &group;
  c->rect = r;
  c->owner = owner;
  c->globalZ = owner ? owner->getGlobalZOrder() : 0;
  queue_.push_back(c);
}

void Renderer::endGroup(RenderGroup& group, const Node* owner, float opacity) {
  if (groupCommandsUsed_ == groupCommands_.size()) groupCommands_.push_back(std::make_unique<GroupCommand>());
  auto* c = static_cast<GroupCommand*>(groupCommands_[groupCommandsUsed_++].get());
  c->reset(RenderCommand::Kind::GROUP_END);
  c->group = &group;
  c->opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.0f, 1.0f) : 1.0f;
  c->owner = owner;
  c->globalZ = owner ? owner->getGlobalZOrder() : 0;
  queue_.push_back(c);
}

namespace {
void appendQuad(std::vector<V2F_C4B_T2F>& v, float x0, float y0, float x1, float y1, Color4B c) {
  if (!(x1 > x0 && y1 > y0)) return;
  const V2F_C4B_T2F q[6] = {{{x0, y0}, c, 0, 0}, {{x1, y0}, c, 0, 0}, {{x1, y1}, c, 0, 0},
                            {{x0, y0}, c, 0, 0}, {{x1, y1}, c, 0, 0}, {{x0, y1}, c, 0, 0}};
  v.insert(v.end(), q, q + 6);
}
}  // namespace

// The next pooled dimming command, set up with empty rectangles.
Renderer::DimmingCommand& Renderer::nextDimming(const Node* owner, const Mat4& mv, Color4B color, BlendFunc blend,
                                                bool part, DimmingCommand* mainOfPart) {
  if (dimmingsUsed_ == dimmings_.size()) dimmings_.push_back(std::make_unique<DimmingCommand>());
  DimmingCommand& c = *dimmings_[dimmingsUsed_++];
  c.owner = owner;
  c.globalZ = owner ? owner->getGlobalZOrder() : 0;
  c.part = part;
  c.main = mainOfPart;
  c.color = color;
  c.blend = blend;
  c.inShaders_ = false;
  c.windowArea = Rect();
  BatchCommand& b = c.quads;
  b.owner = owner;
  b.globalZ = c.globalZ;
  b.primitive = Primitive::TRIANGLES;
  b.blend = blend;
  b.modelView = mv;
  b.vertices.clear();
  return c;
}

void Renderer::addDimming(const Node* owner, const Mat4& mv, const Rect& area, Color4B color, BlendFunc blend,
                          const Rect& hole) {
  DimmingCommand& c = nextDimming(owner, mv, color, blend, false, nullptr);
  BatchCommand& b = c.quads;
  const float x0 = area.getMinX(), y0 = area.getMinY(), x1 = area.getMaxX(), y1 = area.getMaxY();
  if (hole.size.width <= 0 || hole.size.height <= 0) {
    appendQuad(b.vertices, x0, y0, x1, y1, color);
  } else {
    // Below, above, left and right of the hole.
    const float hx0 = std::clamp(hole.getMinX(), x0, x1), hx1 = std::clamp(hole.getMaxX(), x0, x1);
    const float hy0 = std::clamp(hole.getMinY(), y0, y1), hy1 = std::clamp(hole.getMaxY(), y0, y1);
    appendQuad(b.vertices, x0, y0, x1, hy0, color);
    appendQuad(b.vertices, x0, hy1, x1, y1, color);
    appendQuad(b.vertices, x0, hy0, hx0, hy1, color);
    appendQuad(b.vertices, hx1, hy0, x1, hy1, color);
  }
  // The area in window points, while the transform only scales and translates.
  const float* m = mv.m;
  if (m[1] == 0 && m[4] == 0) {
    const Vec2 a = mv.transformPoint(Vec2(x0, y0)), z = mv.transformPoint(Vec2(x1, y1));
    c.windowArea = Rect(std::min(a.x, z.x), std::min(a.y, z.y), std::abs(z.x - a.x), std::abs(z.y - a.y));
  }
  lastDimming_ = &c;
  queue_.push_back(&c);
}

void Renderer::addDimmingPart(const Node* owner, const Mat4& mv, const Rect& rect, Color4B color, BlendFunc blend) {
  DimmingCommand& c = nextDimming(owner, mv, color, blend, true, lastDimming_);
  BatchCommand& b = c.quads;
  appendQuad(b.vertices, rect.getMinX(), rect.getMinY(), rect.getMaxX(), rect.getMaxY(), color);
  queue_.push_back(&c);
}

bool Renderer::dimmingFor(const ShaderDimming& d, const BlendFunc& blend, float out[5]) {
  out[0] = out[1] = out[2] = out[3] = out[4] = 0;
  if (!d.on) return true;
  // Blending a colour C with alpha a over a finished frame maps every pixel x to
  // x * (1 - a) + C * a. Applying that map to each fragment gives the same frame, as long as
  // the map passes through the blending: straight alpha and no blending take the colour mapped
  // as it is, premultiplied colour (never above its alpha) needs the added part times its alpha.
  // Additive blending saturates, which the map does not follow: it is left out.
  const bool normal = blend == BlendFunc::ALPHA_NON_PREMULTIPLIED || blend == BlendFunc::DISABLE;
  const bool premultiplied = blend == BlendFunc::ALPHA_PREMULTIPLIED;
  if (!normal && !premultiplied) return false;
  out[0] = d.amount;
  out[1] = d.r;
  out[2] = d.g;
  out[3] = d.b;
  out[4] = premultiplied ? 1.0f : 0.0f;
  return true;
}

void Renderer::noteDimmedProgram(GLProgram* p) {
  if (std::find(dimmedPrograms_.begin(), dimmedPrograms_.end(), p) == dimmedPrograms_.end())
    dimmedPrograms_.push_back(p);
}

// Programs keep their uniforms: those that drew dimmed are set back, so that whatever uses them
// next (custom commands too) draws as usual.
void Renderer::endShaderDimming() {
  activeDimming_ = ShaderDimming{};
  for (GLProgram* p : dimmedPrograms_) {
    p->use();
    p->setDimming(0, 0, 0, 0, false);
  }
  dimmedPrograms_.clear();
}

// Whether the commands before `end` can all draw dimmed in their shaders, with no scissor or
// group open at `end`.
bool Renderer::dimmableBelow(size_t end) {
  auto* cache = GLProgramCache::getInstance();
  GLProgram* colour = cache->getGLProgram(GLProgram::SHADER_NAME_POSITION_COLOR);
  GLProgram* textured = cache->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR);
  GLProgram* glyphs = cache->getGLProgram(GLProgram::SHADER_NAME_LABEL);
  const bool colourOk = colour && colour->canDim();
  const ShaderDimming probe{true, 0.5f, 0, 0, 0};
  float unused[5];
  int scissors = 0;
  bool inGroup = false;
  for (size_t k = 0; k < end; ++k) {
    const RenderCommand* c = queue_[k];
    switch (c->kind()) {
      case RenderCommand::Kind::CUSTOM:
        return false;  // its own GL: cannot be dimmed on the way
      case RenderCommand::Kind::SCISSOR_PUSH:
      case RenderCommand::Kind::SCISSOR_POP:
        scissors += static_cast<const ScissorCommand*>(c)->push ? 1 : -1;
        break;
      case RenderCommand::Kind::GROUP_BEGIN: inGroup = true; break;
      case RenderCommand::Kind::GROUP_END: inGroup = false; break;
      case RenderCommand::Kind::DIMMING: {
        const auto* dc = static_cast<const DimmingCommand*>(c);
        if (!colourOk || !dimmingFor(probe, dc->blend, unused)) return false;
        break;
      }
      case RenderCommand::Kind::BATCH: {
        const auto* b = static_cast<const BatchCommand*>(c);
        if (!dimmingFor(probe, b->blend, unused)) return false;
        GLProgram* p = b->programState ? b->programState->getGLProgram()
                       : !b->texture    ? colour
                       : b->alphaTexture ? glyphs
                                         : textured;
        if (!p || !p->canDim()) return false;
        break;
      }
    }
  }
  return scissors == 0 && !inGroup;
}

// Chooses, after sorting, whether the frame's last dimming goes into the shaders.
void Renderer::planDimming() {
  dimAt_ = SIZE_MAX;
  dimWord_ = 0;
  planned_ = ShaderDimming{};
  size_t last = SIZE_MAX;
  for (size_t k = 0; k < queue_.size(); ++k)
    if (queue_[k]->kind() == RenderCommand::Kind::DIMMING) {
      auto* dc = static_cast<DimmingCommand*>(queue_[k]);
      dc->inShaders_ = false;
      if (!dc->part) last = k;
    }
  if (!dimmingInShaders_ || last == SIZE_MAX || viewSize_.width <= 0 || viewSize_.height <= 0) return;
  auto* dc = static_cast<DimmingCommand*>(queue_[last]);
  const Rect& a = dc->windowArea;
  constexpr float SLACK = 0.01f;
  const bool covers = a.getMinX() <= SLACK && a.getMinY() <= SLACK && a.getMaxX() >= viewSize_.width - SLACK &&
                      a.getMaxY() >= viewSize_.height - SLACK;
  if (!covers || !(dc->blend == BlendFunc::ALPHA_NON_PREMULTIPLIED) || !dimmableBelow(last)) return;
  dc->inShaders_ = true;
  dimAt_ = last;
  const float alpha = dc->color.a / 255.0f;
  planned_ = ShaderDimming{true, alpha, dc->color.r / 255.0f * alpha, dc->color.g / 255.0f * alpha,
                           dc->color.b / 255.0f * alpha};
  dimWord_ = 0x5D1Eull << 32 | uint64_t(dc->color.r) << 24 | uint64_t(dc->color.g) << 16 |
             uint64_t(dc->color.b) << 8 | dc->color.a;
}

void Renderer::applyScissorPush(const Rect& r) {
  const Rect clipped = scissorStack_.empty() ? r : scissorStack_.back().intersection(r);
  scissorStack_.push_back(clipped);
  stats_.scissors.push_back(clipped);
  if (!executing_) return;
  glEnable(GL_SCISSOR_TEST);
  applyScissorRect(clipped);
}

void Renderer::applyScissorRect(const Rect& r) const {
  // Points to pixels, rounded outwards to whole pixels; an empty intersection clips everything.
  const float k = pixelScale_;
  const GLint x = GLint(std::floor(r.getMinX() * k));
  const GLint y = GLint(std::floor(r.getMinY() * k));
  const GLint x1 = GLint(std::ceil(r.getMaxX() * k));
  const GLint y1 = GLint(std::ceil(r.getMaxY() * k));
  glScissor(x, y, std::max(0, x1 - x), std::max(0, y1 - y));
}

void Renderer::applyScissorPop() {
  if (!scissorStack_.empty()) scissorStack_.pop_back();
  if (!executing_) return;
  if (scissorStack_.empty()) {
    glDisable(GL_SCISSOR_TEST);
  } else {
    applyScissorRect(scissorStack_.back());
  }
}

void Renderer::clearQueue() {
  queue_.clear();
  digestsValid_ = false;
  batchesUsed_ = 0;
  scissorsUsed_ = 0;
  groupCommandsUsed_ = 0;
  dimmingsUsed_ = 0;
  lastDimming_ = nullptr;
  // Drop references held by batches (textures, program states) at the end of the frame.
  for (auto& b : batches_) {
    b.texture.reset();
    b.programState.reset();
  }
  visit_.clear();
}

namespace {
// A 64-bit digest over words: cheap enough to run over a whole frame's vertices every frame
// (a few microseconds for ten thousand vertices), and with 64 bits a collision between two
// different frames is not a practical concern.
struct Digest {
  uint64_t h = 0x243F6A8885A308D3ull;
  void word(uint64_t w) {
    h ^= w + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  void bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      uint64_t w;
      std::memcpy(&w, b + i, 8);
      word(w);
    }
    uint64_t tail = n;
    for (; i < n; ++i) tail = (tail << 8) | b[i];
    word(tail);
  }
  void f(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    word(u);
  }
  void ptr(const void* p) { word(uint64_t(reinterpret_cast<uintptr_t>(p))); }
};
}  // namespace

uint64_t Renderer::commandDigest(const RenderCommand* c) const {
  Digest d;
  d.word(uint64_t(c->kind()));
  d.f(c->globalZ);
  switch (c->kind()) {
    case RenderCommand::Kind::BATCH: {
      const auto* b = static_cast<const BatchCommand*>(c);
      d.word(uint64_t(b->primitive) | (uint64_t(b->alphaTexture) << 8));
      d.word(uint64_t(b->blend.src) << 32 | b->blend.dst);
      d.ptr(b->texture.get());
      if (b->texture) d.word(b->texture->contentVersion());
      d.ptr(b->programState.get());
      if (b->programState) {
        d.ptr(b->programState->getGLProgram());
        d.word(b->programState->contentVersion());
      }
      d.bytes(b->modelView.m, sizeof b->modelView.m);
      d.f(b->lineWidth);
      d.f(b->pointSize);
      d.word(b->vertices.size());
      d.bytes(b->vertices.data(), b->vertices.size() * sizeof(V2F_C4B_T2F));
      break;
    }
    case RenderCommand::Kind::CUSTOM: {
      const auto* cc = static_cast<const CustomCommand*>(c);
      d.ptr(cc);
      d.bytes(cc->modelView.m, sizeof cc->modelView.m);
      d.word(cc->flags);
      if (cc->owner) {
        const Color3B col = cc->owner->getDisplayedColor();
        d.word(uint64_t(cc->owner->getDisplayedOpacity()) << 24 | uint64_t(col.r) << 16 | uint64_t(col.g) << 8 |
               col.b);
      }
      break;
    }
    case RenderCommand::Kind::SCISSOR_PUSH:
    case RenderCommand::Kind::SCISSOR_POP: {
      const auto* sc = static_cast<const ScissorCommand*>(c);
      d.word(sc->push ? 1 : 0);
      if (sc->push) {
        d.f(sc->rect.origin.x);
        d.f(sc->rect.origin.y);
        d.f(sc->rect.size.width);
        d.f(sc->rect.size.height);
      }
      break;
    }
    case RenderCommand::Kind::DIMMING: {
      const auto* dc = static_cast<const DimmingCommand*>(c);
      const BatchCommand& b = dc->quads;
      d.word(uint64_t(dc->part) | uint64_t(dc->inShaders()) << 1);
      d.word(uint64_t(b.blend.src) << 32 | b.blend.dst);
      d.bytes(b.modelView.m, sizeof b.modelView.m);
      d.word(b.vertices.size());
      d.bytes(b.vertices.data(), b.vertices.size() * sizeof(V2F_C4B_T2F));
      break;
    }
    case RenderCommand::Kind::GROUP_BEGIN:
    case RenderCommand::Kind::GROUP_END: {
      const auto* gc = static_cast<const GroupCommand*>(c);
      d.ptr(gc->group);
      d.f(gc->rect.origin.x);
      d.f(gc->rect.origin.y);
      d.f(gc->rect.size.width);
      d.f(gc->rect.size.height);
      d.f(gc->opacity);
      break;
    }
  }
  return d.h;
}

void Renderer::sortQueue() {
  std::stable_sort(queue_.begin(), queue_.end(),
                   [](const RenderCommand* a, const RenderCommand* b) { return a->globalZ < b->globalZ; });
}

uint64_t Renderer::queueSignature() {
  sortQueue();
  Digest d;
  d.bytes(projection_.m, sizeof projection_.m);
  d.f(viewSize_.width);
  d.f(viewSize_.height);
  d.f(pixelScale_);
  d.word(queue_.size());
  planDimming();
  digests_.clear();
  for (size_t k = 0; k < queue_.size(); ++k) {
    // What is drawn below a dimming done in the shaders is drawn dimmed: its parameters belong
    // to those commands (groups and the frame's snapshot compare them).
    uint64_t w = commandDigest(queue_[k]);
    if (k < dimAt_ && dimAt_ != SIZE_MAX) w = w * 0x9E3779B97F4A7C15ull ^ dimWord_;
    digests_.push_back(w);
    d.word(w);
  }
  digestsValid_ = true;
  return d.h;
}

void Renderer::render(bool execute) {
  sortQueue();
  lastOwners_.clear();
  for (const RenderCommand* c : queue_) lastOwners_.push_back(c->owner);
  if (!execute) {
    lastVisit_.swap(visit_);
    clearQueue();
    return;
  }
  if (!digestsValid_) queueSignature();
  stats_ = Stats{};
  stats_.commands = queue_.size();
  scissorStack_.clear();
  if (executing_) {
    executeQueue();
    if (!scissorStack_.empty()) glDisable(GL_SCISSOR_TEST);
  } else {
    // Keep the scissor bookkeeping observable without GL.
    for (RenderCommand* c : queue_)
      if (auto* sc = dynamic_cast<ScissorCommand*>(c)) sc->execute(*this);
  }
  scissorStack_.clear();
  lastStats_ = stats_;
  lastVisit_.swap(visit_);
  clearQueue();
}

namespace {
bool mergeable(const BatchCommand& b) { return !b.programState && b.primitive != Primitive::LINE_STRIP; }
bool sameState(const BatchCommand& a, const BatchCommand& b) {
  return mergeable(b) && a.primitive == b.primitive && a.texture == b.texture && a.alphaTexture == b.alphaTexture &&
         a.blend == b.blend && (a.primitive != Primitive::LINES || a.lineWidth == b.lineWidth) &&
         (a.primitive != Primitive::POINTS || a.pointSize == b.pointSize);
}
}  // namespace

// Consecutive batches with the same state are drawn with one call: their vertices are taken
// into window space on the CPU (cheaper under a software rasteriser than one call per node).
void Renderer::executeQueue() {
  const size_t n = queue_.size();
  size_t i = beginPrefix();
  if (dimAt_ != SIZE_MAX && i <= dimAt_) {
    activeDimming_ = planned_;
    stats_.dimmedInShaders = 1;
    if (i == 0) {
      // The clear colour, dimmed like everything up to the dimming (a restored snapshot has it).
      GLfloat k[4];
      glGetFloatv(GL_COLOR_CLEAR_VALUE, k);
      const float s = 1 - planned_.amount;
      glDisable(GL_SCISSOR_TEST);
      glClearColor(k[0] * s + planned_.r, k[1] * s + planned_.g, k[2] * s + planned_.b, k[3]);
      glClear(GL_COLOR_BUFFER_BIT);
      glClearColor(k[0], k[1], k[2], k[3]);
    }
  }
  while (i < n) {
    if (i == snapshotAt_) takeSnapshot(i);
    if (i == dimAt_) endShaderDimming();
    RenderCommand* c = queue_[i];
    if (c->kind() == RenderCommand::Kind::GROUP_BEGIN) {
      i = beginGroupAt(i);
      continue;
    }
    if (c->kind() == RenderCommand::Kind::GROUP_END) {
      finishGroup(i);
      ++i;
      continue;
    }
    if (c->kind() != RenderCommand::Kind::BATCH) {
      c->execute(*this);
      ++i;
      continue;
    }
    auto* first = static_cast<BatchCommand*>(c);
    size_t j = i + 1;
    if (mergeable(*first))
      while (j < n && queue_[j]->kind() == RenderCommand::Kind::BATCH &&
             sameState(*first, *static_cast<BatchCommand*>(queue_[j])))
        ++j;
    // A run never crosses the point where the snapshot is taken.
    if (snapshotAt_ > i && j > snapshotAt_) j = snapshotAt_;
    if (j == i + 1) {
      first->execute(*this);
      ++i;
      continue;
    }
    merged_.primitive = first->primitive;
    merged_.texture = first->texture;
    merged_.alphaTexture = first->alphaTexture;
    merged_.blend = first->blend;
    merged_.lineWidth = first->lineWidth;
    merged_.pointSize = first->pointSize;
    merged_.programState.reset();
    merged_.modelView = Mat4::identity();
    merged_.vertices.clear();
    for (size_t k = i; k < j; ++k) {
      const auto* b = static_cast<const BatchCommand*>(queue_[k]);
      const float* m = b->modelView.m;
      for (const V2F_C4B_T2F& v : b->vertices) {
        V2F_C4B_T2F w = v;
        w.pos = Vec2(m[0] * v.pos.x + m[4] * v.pos.y + m[12], m[1] * v.pos.x + m[5] * v.pos.y + m[13]);
        merged_.vertices.push_back(w);
      }
    }
    merged_.execute(*this);
    merged_.texture.reset();
    i = j;
  }
  endShaderDimming();
  lastDigests_.swap(digests_);
}

// --- the unchanged prefix of a frame --------------------------------------------------------------
//
// Frames that change often tend to change at the same place: the fading captures of a trace,
// the heat map of a new sweep, while everything drawn before them (background, grid, labels)
// stays. After the commands up to the first one that differs from the previous frame, the
// framebuffer is copied to a snapshot; while a later frame starts with the same commands up to
// that point (same digests), the snapshot is copied back instead of drawing them again. Cuts
// are made only where no scissor is pushed, and never past a custom command (what it draws is
// not in its digest). The copy is exact, so the frame is the same to the pixel.

size_t Renderer::beginPrefix() {
  snapshotAt_ = SIZE_MAX;
  const size_t n = queue_.size();
  if (!prefixCaching_ || n == 0 || !glBlitFramebuffer || !glGenFramebuffers) return 0;
  // The first command that differs from the last executed frame's.
  size_t firstDiff = 0;
  while (firstDiff < n && firstDiff < lastDigests_.size() && lastDigests_[firstDiff] == digests_[firstDiff])
    ++firstDiff;
  // The latest cut at or before it: no scissor pushed there, no custom command before it.
  size_t cut = 0;
  int depth = 0;
  for (size_t k = 0; k < firstDiff; ++k) {
    const RenderCommand* c = queue_[k];
    if (c->kind() == RenderCommand::Kind::CUSTOM || c->kind() == RenderCommand::Kind::GROUP_BEGIN) break;
    if (c->kind() == RenderCommand::Kind::SCISSOR_PUSH) ++depth;
    else if (c->kind() == RenderCommand::Kind::SCISSOR_POP) --depth;
    if (depth == 0) cut = k + 1;
  }
  // Digest of the commands before a cut, with what the frame starts from.
  auto prefix = [&](size_t count) {
    Digest d;
    d.bytes(projection_.m, sizeof projection_.m);
    d.f(viewSize_.width);
    d.f(viewSize_.height);
    d.f(pixelScale_);
    d.word(clearSerial_);
    for (size_t k = 0; k < count; ++k) d.word(digests_[k]);
    return d.h;
  };
  size_t start = 0;
  const unsigned generation = detail::glGeneration();
  if (snapshot_.count > 0 && snapshot_.count <= n && snapshot_.generation == generation &&
      snapshot_.width == int(std::lround(viewSize_.width * pixelScale_)) &&
      snapshot_.height == int(std::lround(viewSize_.height * pixelScale_)) &&
      prefix(snapshot_.count) == snapshot_.prefix) {
    copyFramebuffer(false);
    start = snapshot_.count;
    ++stats_.restoredPrefixes;
  }
  // A new snapshot where this frame stops matching the last one, unless the one in use ends there.
  if (cut > 0 && cut < n && cut != start && cut > start) {
    snapshotAt_ = cut;
    pendingPrefix_ = prefix(cut);
  }
  return start;
}

void Renderer::takeSnapshot(size_t at) {
  snapshotAt_ = SIZE_MAX;
  if (copyFramebuffer(true)) {
    snapshot_.count = at;
    snapshot_.prefix = pendingPrefix_;
  } else {
    snapshot_.count = 0;
  }
}

// Copies the whole frame to the snapshot (toSnapshot) or back. The scissor test is off here.
bool Renderer::copyFramebuffer(bool toSnapshot) {
  const int w = int(std::lround(viewSize_.width * pixelScale_)), h = int(std::lround(viewSize_.height * pixelScale_));
  if (w <= 0 || h <= 0) return false;
  GLint target = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
  const unsigned generation = detail::glGeneration();
  if (toSnapshot && (!snapshot_.fbo || snapshot_.generation != generation || snapshot_.width != w ||
                     snapshot_.height != h)) {
    if (snapshot_.fbo && snapshot_.generation == generation) {
      GLuint f = snapshot_.fbo, t = snapshot_.texture;
      glDeleteFramebuffers(1, &f);
      glDeleteTextures(1, &t);
    }
    unsigned f = 0, t = 0;
    const bool complete = detail::createTextureTarget(w, h, unsigned(target), f, t);
    snapshot_.fbo = f;
    snapshot_.texture = t;
    snapshot_.generation = generation;
    snapshot_.width = w;
    snapshot_.height = h;
    if (!complete) {
      snapshot_.count = 0;
      prefixCaching_ = false;  // no framebuffer objects here: draw every command
      return false;
    }
  }
  if (!snapshot_.fbo || snapshot_.generation != generation) return false;
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, toSnapshot ? GLuint(target) : snapshot_.fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, toSnapshot ? snapshot_.fbo : GLuint(target));
  glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(target));
  return true;
}

// --- groups drawn once into a texture ---------------------------------------------------------

size_t Renderer::groupEnd(size_t begin) const {
  const auto* b = static_cast<const GroupCommand*>(queue_[begin]);
  for (size_t k = begin + 1; k < queue_.size(); ++k) {
    const RenderCommand* c = queue_[k];
    if (c->kind() == RenderCommand::Kind::GROUP_END && static_cast<const GroupCommand*>(c)->group == b->group)
      return k;
    if (c->kind() == RenderCommand::Kind::GROUP_BEGIN) return queue_.size();  // no nesting
  }
  return queue_.size();
}

// Only the engine's batches with the usual blending, each inside the group's rectangle or under
// a scissor inside it.
bool Renderer::groupCacheable(size_t begin, size_t end) const {
  const Rect box = static_cast<const GroupCommand*>(queue_[begin])->rect;
  constexpr float SLACK = 0.01f;
  auto inside = [&](float x0, float y0, float x1, float y1) {
    return x0 >= box.getMinX() - SLACK && y0 >= box.getMinY() - SLACK && x1 <= box.getMaxX() + SLACK &&
           y1 <= box.getMaxY() + SLACK;
  };
  // Effective scissors pushed inside the group, and whether each lies inside its rectangle
  // (members, so that a steady frame allocates nothing).
  std::vector<Rect>& clips = groupClips_;
  std::vector<bool>& containedStack = groupClipsInside_;
  clips.clear();
  containedStack.clear();
  int contained = 0;
  auto batchInside = [&](const BatchCommand& b) {
    if (!(b.blend == BlendFunc::ALPHA_NON_PREMULTIPLIED)) return false;
    if (contained > 0 || b.vertices.empty()) return true;
    const float* m = b.modelView.m;
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const V2F_C4B_T2F& v : b.vertices) {
      const float x = m[0] * v.pos.x + m[4] * v.pos.y + m[12], y = m[1] * v.pos.x + m[5] * v.pos.y + m[13];
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    const float pad = b.primitive == Primitive::TRIANGLES ? 0.0f
                      : b.primitive == Primitive::POINTS  ? b.pointSize / 2
                                                          : b.lineWidth / 2;
    return inside(x0 - pad, y0 - pad, x1 + pad, y1 + pad);
  };
  for (size_t k = begin + 1; k < end; ++k) {
    const RenderCommand* c = queue_[k];
    switch (c->kind()) {
      case RenderCommand::Kind::CUSTOM:
      case RenderCommand::Kind::GROUP_BEGIN:
      case RenderCommand::Kind::GROUP_END:
        return false;
      case RenderCommand::Kind::DIMMING: {
        // A part (the dimming of the group's rectangle) is a batch like the others.
        const auto* dc = static_cast<const DimmingCommand*>(c);
        if (!dc->part || !batchInside(dc->quads)) return false;
        break;
      }
      case RenderCommand::Kind::SCISSOR_PUSH:
      case RenderCommand::Kind::SCISSOR_POP: {
        // Both kinds are ScissorCommands; the flag tells a push from a pop.
        const auto* sc = static_cast<const ScissorCommand*>(c);
        if (sc->push) {
          const Rect eff = clips.empty() ? sc->rect : clips.back().intersection(sc->rect);
          clips.push_back(eff);
          const bool in = inside(std::floor(eff.getMinX()), std::floor(eff.getMinY()), std::ceil(eff.getMaxX()),
                                 std::ceil(eff.getMaxY()));
          containedStack.push_back(in);
          if (in) ++contained;
        } else {
          if (clips.empty()) return false;
          if (containedStack.back()) --contained;
          clips.pop_back();
          containedStack.pop_back();
        }
        break;
      }
      case RenderCommand::Kind::BATCH:
        if (!batchInside(*static_cast<const BatchCommand*>(c))) return false;
        break;
    }
  }
  return clips.empty();
}

size_t Renderer::beginGroupAt(size_t i) {
  auto* gc = static_cast<GroupCommand*>(queue_[i]);
  RenderGroup& g = *gc->group;
  const size_t end = groupEnd(i);
  // The texture has the framebuffer's pixels (the viewport covers it).
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  const int w = viewport[0] + viewport[2], h = viewport[1] + viewport[3];
  if (end >= queue_.size() || groupTarget_ >= 0 || !glGenFramebuffers || !glBindFramebuffer || w <= 0 || h <= 0 ||
      viewSize_.width <= 0 || viewSize_.height <= 0 || !groupCacheable(i, end)) {
    g.valid_ = false;
    g.composited_ = false;
    // Drawn directly, a group with an opacity below 1 would show at full opacity: not drawn.
    if (end < queue_.size() && static_cast<GroupCommand*>(queue_[end])->opacity < 1) return end + 1;
    groupDirect_ = true;
    return i + 1;
  }
  g.composited_ = true;
  // The content: the commands from the begin up to the end (whose opacity is not part of it).
  Digest d;
  for (size_t k = i; k < end; ++k) d.word(digests_[k]);
  const unsigned generation = detail::glGeneration();
  if (g.valid_ && g.fbo_ && g.digest_ == d.h && g.generation_ == generation && g.width_ == w && g.height_ == h) {
    ++g.reuses_;
    ++stats_.groupsReused;
    compositeGroup(g, gc->rect, static_cast<GroupCommand*>(queue_[end])->opacity);
    return end + 1;
  }
  GLint target = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
  if (!g.fbo_ || g.generation_ != generation || g.width_ != w || g.height_ != h) {
    g.release();
    unsigned f = 0, t = 0;
    const bool complete = detail::createTextureTarget(w, h, unsigned(target), f, t);
    g.fbo_ = f;
    g.texture_ = t;
    g.generation_ = generation;
    g.width_ = w;
    g.height_ = h;
    if (!complete) {
      g.release();
      g.composited_ = false;
      if (static_cast<GroupCommand*>(queue_[end])->opacity < 1) return end + 1;
      groupDirect_ = true;
      return i + 1;
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, g.fbo_);
  // The group's rectangle, cleared to transparent, clips everything drawn into it.
  const Rect r = gc->rect;
  scissorStack_.push_back(scissorStack_.empty() ? r : scissorStack_.back().intersection(r));
  glEnable(GL_SCISSOR_TEST);
  applyScissorRect(scissorStack_.back());
  GLfloat clear[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(clear[0], clear[1], clear[2], clear[3]);
  groupTarget_ = target;
  g.valid_ = false;
  g.digest_ = d.h;
  return i + 1;
}

void Renderer::finishGroup(size_t i) {
  if (groupDirect_) {
    groupDirect_ = false;
    return;
  }
  if (groupTarget_ < 0) return;
  auto* gc = static_cast<GroupCommand*>(queue_[i]);
  RenderGroup& g = *gc->group;
  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(groupTarget_));
  groupTarget_ = -1;
  // The group's own clip off the stack; the enclosing one (if any) back in force.
  if (!scissorStack_.empty()) scissorStack_.pop_back();
  if (scissorStack_.empty()) {
    glDisable(GL_SCISSOR_TEST);
  } else {
    applyScissorRect(scissorStack_.back());
  }
  g.valid_ = true;
  ++g.renders_;
  ++stats_.groupsRendered;
  // The begin command holds the rectangle.
  size_t b = i;
  while (b > 0 && !(queue_[b]->kind() == RenderCommand::Kind::GROUP_BEGIN &&
                    static_cast<GroupCommand*>(queue_[b])->group == &g))
    --b;
  compositeGroup(g, static_cast<GroupCommand*>(queue_[b])->rect, static_cast<GroupCommand*>(queue_[i])->opacity);
}

// The texture's rectangle over the framebuffer: premultiplied colour, texel for pixel. The texture
// holds what was drawn into it, dimmed or not: composited as it is, by the plain copy program
// (about a third cheaper per pixel under a software rasteriser than the sprites' program with
// its vertex colour and dimming, and a still menu is a large rectangle composited every frame).
void Renderer::compositeGroup(const RenderGroup& g, const Rect& r, float opacity) {
  if (opacity <= 0) return;
  GLProgram* program = GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_COMPOSITE);
  if (!program || !program->isLinked()) return;
  program->use();
  program->setUniformsForBuiltins(Mat4::identity());
  const int opacityLoc = program->getUniformLocation("u_opacity");
  if (opacityLoc >= 0) program->setUniformLocationWith1f(opacityLoc, opacity);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, g.texture_);
  const int loc = program->getUniformLocation("u_texture");
  if (loc >= 0) program->setUniformLocationWith1i(loc, 0);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  const float x0 = r.getMinX(), x1 = r.getMaxX(), y0 = r.getMinY(), y1 = r.getMaxY();
  // Texture coordinates from window points (the texture spans the view).
  const float w = viewSize_.width, h = viewSize_.height;
  const Color4B c(255, 255, 255, 255);
  const V2F_C4B_T2F v[6] = {{{x0, y0}, c, x0 / w, y0 / h}, {{x1, y0}, c, x1 / w, y0 / h},
                            {{x1, y1}, c, x1 / w, y1 / h}, {{x0, y0}, c, x0 / w, y0 / h},
                            {{x1, y1}, c, x1 / w, y1 / h}, {{x0, y1}, c, x0 / w, y1 / h}};
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  const auto* base = reinterpret_cast<const uint8_t*>(v);
  const GLsizei stride = sizeof(V2F_C4B_T2F);
  glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_POSITION);
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, stride,
                        base + offsetof(V2F_C4B_T2F, pos));
  glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_TEX_COORD);
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride,
                        base + offsetof(V2F_C4B_T2F, u));
  glDrawArrays(GL_TRIANGLES, 0, 6);
  glDisableVertexAttribArray(GLProgram::VERTEX_ATTRIB_TEX_COORD);
  glBindTexture(GL_TEXTURE_2D, 0);
  countDraw(6);
}

void BatchCommand::execute(Renderer& r) {
  if (vertices.empty()) return;
  GLProgram* program = nullptr;
  if (programState) {
    programState->apply(modelView);
    program = programState->getGLProgram();
  } else {
    const char* name = !texture ? GLProgram::SHADER_NAME_POSITION_COLOR
                       : alphaTexture ? GLProgram::SHADER_NAME_LABEL
                                      : GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR;
    program = GLProgramCache::getInstance()->getGLProgram(name);
    if (!program) return;
    program->use();
    program->setUniformsForBuiltins(modelView);
    const int ps = program->getUniformLocation("u_pointSize");
    if (ps >= 0) program->setUniformLocationWith1f(ps, pointSize);
  }
  if (!program || !program->isLinked()) return;
  {
    float dim[5];
    const Renderer::ShaderDimming& d = r.activeDimming();
    if (!Renderer::dimmingFor(d, blend, dim)) dim[0] = dim[1] = dim[2] = dim[3] = dim[4] = 0;
    program->setDimming(dim[0], dim[1], dim[2], dim[3], dim[4] != 0);
    if (d.on) r.noteDimmedProgram(program);
  }
  if (texture) {
    texture->bind(0);
    const int loc = program->getUniformLocation("u_texture");
    if (loc >= 0) program->setUniformLocationWith1i(loc, 0);
  }
  // Every draw sets the state it needs (direct GL in custom commands may have changed it).
  if (blend == BlendFunc::DISABLE) {
    glDisable(GL_BLEND);
  } else {
    glEnable(GL_BLEND);
    if (r.isDrawingIntoGroup())
      glBlendFuncSeparate(blend.src, blend.dst, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    else
      glBlendFunc(blend.src, blend.dst);
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  const auto* base = reinterpret_cast<const uint8_t*>(vertices.data());
  const GLsizei stride = sizeof(V2F_C4B_T2F);
  glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_POSITION);
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, stride,
                        base + offsetof(V2F_C4B_T2F, pos));
  glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_COLOR);
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                        base + offsetof(V2F_C4B_T2F, color));
  glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_TEX_COORD);
  glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride,
                        base + offsetof(V2F_C4B_T2F, u));
  GLenum mode = GL_TRIANGLES;
  switch (primitive) {
    case Primitive::TRIANGLES: mode = GL_TRIANGLES; break;
    case Primitive::LINES: mode = GL_LINES; glLineWidth(lineWidth); break;
    case Primitive::LINE_STRIP: mode = GL_LINE_STRIP; glLineWidth(lineWidth); break;
    case Primitive::POINTS: mode = GL_POINTS; break;
  }
  glDrawArrays(mode, 0, GLsizei(vertices.size()));
  glDisableVertexAttribArray(GLProgram::VERTEX_ATTRIB_TEX_COORD);
  glDisableVertexAttribArray(GLProgram::VERTEX_ATTRIB_COLOR);
  r.countDraw(vertices.size());
}

}  // namespace eng
