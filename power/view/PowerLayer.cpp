/*
 * Turns the model's power histories into vertex lists, fades and measures them each frame, and
 * draws them with direct GL through two queued commands. update() builds lists under the power
 * lock whenever data or the layer width changed. draw() then prepares one Pass per trace (frame,
 * dBm mapping, alpha per list), samples the cursors and decides whether the picture changed. The
 * live command that runs afterwards reads the Pass, incremental_ and newSinceFull_ that draw()
 * left behind. It either composites the cached texture and draws only the newest captures, redraws
 * everything into the texture and composites that, or draws straight to the screen.
 */
#include "power/view/PowerLayer.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/LockOrder.h"
#include "engine/Director.h"
#include "engine/detail/GLContext.h"

namespace tarvo {

namespace {
eng::Color3B channelColor(const ChannelStyle& c) { return eng::Color3B(c.color[0], c.color[1], c.color[2]); }
// Both ends must be finite and must differ, because toLayer, sampleCursors and drawPass all divide
// by top - bottom.
bool usableRange(float bottom, float top) { return std::isfinite(bottom) && std::isfinite(top) && top != bottom; }
}  // namespace

PowerLayer* PowerLayer::create() { return create(AnalyzerModel::getInstance()); }
PowerLayer* PowerLayer::create(AnalyzerModel& model) { return eng::makeAutoreleased<PowerLayer>(model); }

// The framebuffer and texture are deleted only if they were made in the current GL generation and
// the delete entry point is loaded; names from an older generation are left alone.
PowerLayer::~PowerLayer() {
  if (cache_.fbo && cache_.generation == eng::detail::glGeneration() && glDeleteFramebuffers) {
    GLuint f = cache_.fbo, t = cache_.texture;
    glDeleteFramebuffers(1, &f);
    glDeleteTextures(1, &t);
  }
}

bool PowerLayer::init(AnalyzerModel& model) {
  if (!ClippingLayer::init()) return false;
  model_ = &model;
  dt_ = 0;
  program_ = program();
  // The commands call back through this, and they are members, so they cannot outlive the layer.
  liveCommand_.func = [this] { executeLive(); };
  referenceCommand_.func = [this] { executeReference(); };
  liveCommand_.owner = this;
  referenceCommand_.owner = this;
  // Without scheduleUpdate, update() would never run and no vertex list would be built.
  scheduleUpdate();
  return true;
}

// Returns the cached program if there is one; otherwise it builds one from the engine's
// position-uniform-colour sources, binding only the position attribute. On any failure it returns
// null, init() stores that, and drawPass then draws nothing for the rest of the layer's life.
eng::GLProgram* PowerLayer::program() {
  eng::GLProgramCache* cache = eng::GLProgramCache::getInstance();
  if (eng::GLProgram* p = cache->getGLProgram(PROGRAM_NAME)) return p;
  eng::GLProgram* base = cache->getGLProgram(eng::GLProgram::SHADER_NAME_POSITION_U_COLOR);
  if (!base) return nullptr;
  eng::GLProgram* p = eng::GLProgram::create();
  if (!p->initWithByteArrays(base->vertexSource().c_str(), base->fragmentSource().c_str())) return nullptr;
  p->bindAttribLocation(eng::GLProgram::ATTRIBUTE_NAME_POSITION, eng::GLProgram::VERTEX_ATTRIB_POSITION);
  if (!p->link()) return nullptr;
  p->updateUniforms();
  cache->addGLProgram(p, PROGRAM_NAME);
  return p;
}

// --- processing ---------------------------------------------------------------------------------

void PowerLayer::update(float dt) {
  ClippingLayer::update(dt);
  AnalyzerModel& m = model();
  const auto info = m.deviceInfo();
  const float W = getContentSize().width;
  {
    ModelLock lock(m, LOCK_POWER);
    // processedWidth_ starts at -1, so the first update always rebuilds every list.
    if (W != processedWidth_) {
      // Lists built for another width (a previous layer, a stored reference): once, all of them.
      reprocessAll(m.live, info->powerSamplesPerTrace, W);
      reprocessAll(m.reference, m.reference.maxRollPointsNeeded, W);
      // The + 2 makes built_ change even when neither block holds a capture, so draw() always sees
      // that a rebuild happened.
      built_ += m.live.processedHistory.size() + m.reference.processedHistory.size() + 2;
      processedWidth_ = W;
      // The texture holds lists drawn at the old width, so the next drawing must be a full one.
      rebuiltSinceFull_ = true;
    }
    if (m.powerDataChanged) {
      if (m.isRollMode()) {
        built_ += processRoll(m.live, info->powerSamplesPerTrace, W);
        rebuiltSinceFull_ = true;
      } else {
        // These additions sit at the end of processedHistory; newSinceFull_ lets the live command
        // draw just those over the texture.
        const size_t added = processNewCaptures(m.live, W);
        built_ += added;
        newSinceFull_ += added;
      }
      // The flag is cleared only after processing, and still under the lock, so data appended
      // meanwhile is not lost.
      m.powerDataChanged = false;
    }
    // A reference grabbed or loaded since the last frame.
    if (m.reference.processedHistory.size() != m.reference.history.size()) {
      built_ += processNewCaptures(m.reference, W);
      rebuiltSinceFull_ = true;
    }
  }
  // Kept for draw(), which uses it for the fade step and the announce timers.
  dt_ = dt;
}

// --- drawing --------------------------------------------------------------------------------------

eng::Vec2 PowerLayer::toLayer(const Pass& pass, const Vertex2& v) const {
  const eng::Size s = getContentSize();
  // Same mapping as drawPass's matrix, done on the CPU. Example: bottom -60, top 0, height 300 and
  // y -30 give 30 x 300 / 60 = 150, plus the offset.
  const float y = (v.y - pass.bottomDbm) * s.height / (pass.topDbm - pass.bottomDbm) + pass.verticalOffset;
  return eng::Vec2(pass.frame.apply(v.x, s.width), y);
}

void PowerLayer::prepareLive(const DeviceInfo& info, float W, float H, const FrozenViewValues& frozen) {
  AnalyzerModel& m = model();
  Pass& p = live_;
  p.shown = usableRange(info.powerMinDbm, info.powerMaxDbm) && H > 0 && W > 0;
  p.roll = m.isRollMode();
  p.frame = liveFrame(info.timebaseTable, frozen, W);
  p.bottomDbm = info.powerMinDbm;
  p.topDbm = info.powerMaxDbm;
  p.verticalOffset = m.powerChannel.verticalOffset;
  p.color = channelColor(m.powerChannel);
  if (p.roll) {
    // A roll pass has exactly one alpha: 1 once the stream holds at least 2 vertices, else 0, so
    // drawing and change detection treat it like a single capture.
    p.alphas.assign(1, m.live.processedRollingHistory.size() >= 2 ? 1.0f : 0.0f);
    return;
  }
  const float persistence = persistenceSeconds(m.power.persistSeconds, info.powerPacketsPerTrace, info.powerPeriod);
  // advancePersistence fades and prunes the live store and fills p.alphas in one step.
  advancePersistence(m.live, fadeStep(dt_, persistence), p.alphas);
}

void PowerLayer::prepareReference(const DeviceInfo& info, float W, float H, const FrozenViewValues& frozen) {
  AnalyzerModel& m = model();
  PowerHistory& r = m.reference;
  Pass& p = reference_;
  p.shown = m.referenceChannel.enabled != 0 && r.isValid && usableRange(info.powerMinDbm, info.powerMaxDbm) &&
            H > 0 && W > 0;
  p.alphas.clear();
  if (!p.shown) return;
  // A reference counts as roll when its time-scale index falls in the first rollTimebaseCount
  // entries of the table.
  p.roll = r.timeScaleIndex >= 0 && r.timeScaleIndex < info.rollTimebaseCount;
  p.frame = referenceFrame(info.timebaseTable, r.timeScaleIndex, m.power.timebaseIndex, frozen, W);
  p.bottomDbm = info.powerMinDbm;
  p.topDbm = info.powerMaxDbm;
  p.verticalOffset = m.referenceChannel.verticalOffset;
  p.color = channelColor(m.referenceChannel);
  if (p.roll) {
    p.alphas.assign(1, r.processedRollingHistory.size() >= 2 ? 1.0f : 0.0f);
    return;
  }
  // The reference never goes through advancePersistence; missing alphas are padded with 1.0, so a
  // loaded reference is drawn at full strength.
  if (r.alpha.size() != r.processedHistory.size()) r.alpha.resize(r.processedHistory.size(), 1.0f);
  p.alphas.resize(r.processedHistory.size());
  for (size_t i = 0; i < r.processedHistory.size(); ++i)
    p.alphas[i] = r.processedHistory[i].size() >= 2 && r.alpha[i] > 0 ? r.alpha[i] : 0.0f;
}

void PowerLayer::sampleCursors(const Pass& pass, const PowerHistory& block, int samplesPerScreen, float W) {
  const Vertex2* v = nullptr;
  size_t e = 0;
  if (pass.roll) {
    const auto& list = block.processedRollingHistory;
    // Only the visible tail of the roll stream is sampled. Example: 1500 vertices with N = 1000
    // give e = 1000 and a start at 500; a negative N gives e = 0 and nothing is sampled.
    e = std::min(list.size(), static_cast<size_t>(std::max(samplesPerScreen, 0)));
    v = list.data() + (list.size() - e);
  } else if (!block.processedHistory.empty()) {
    v = block.processedHistory.back().data();
    e = block.processedHistory.back().size();
  }
  if (e < 2) return;
  AnalyzerModel& m = model();
  const float H = getContentSize().height;
  for (int k = 0; k < 2; ++k) {
    int index = 0;
    float value = 0;
    // A failed lookup returns early, leaving this cursor, the later one and sampleCount as they
    // were.
    if (!sampleUnderCursor(v, e, m.cursors.cursorPositions[k], pass.frame, W, index, value)) return;
    CursorSample& s = m.cursorSamples.cursors[k];
    s.index = index;
    s.values[0] = value;
    // Same dBm-to-layer mapping as toLayer, so the marker sits on the drawn trace.
    s.heights[0] = (value - pass.bottomDbm) * H / (pass.topDbm - pass.bottomDbm) + pass.verticalOffset;
  }
  m.cursorSamples.sampleCount = static_cast<int32_t>(e);
}

// Bit for bit: a range the device reports as not-a-number is the same range next frame. The
// alphas are compared apart (sameAlphas): a fade alone is drawn at a lower rate.
bool PowerLayer::sameMapping(const Pass& a, const Pass& b) {
  // A byte comparison also tells +0 from -0; at worst that costs one extra redraw.
  auto same = [](float x, float y) { return std::memcmp(&x, &y, sizeof x) == 0; };
  return a.shown == b.shown && a.roll == b.roll && same(a.frame.zoom, b.frame.zoom) &&
         same(a.frame.shift, b.frame.shift) && same(a.bottomDbm, b.bottomDbm) && same(a.topDbm, b.topDbm) &&
         same(a.verticalOffset, b.verticalOffset) && a.color == b.color;
}

// sameMapping and the same number of captures.
bool PowerLayer::samePass(const Pass& a, const Pass& b) {
  return sameMapping(a, b) && a.alphas.size() == b.alphas.size();
}

bool PowerLayer::sameAlphas(const Pass& a, const Pass& b) {
  return a.alphas.size() == b.alphas.size() &&
         (a.alphas.empty() || std::memcmp(a.alphas.data(), b.alphas.data(), a.alphas.size() * sizeof(float)) == 0);
}

void PowerLayer::draw(eng::Renderer& renderer, const eng::Mat4& transform, uint32_t flags) {
  ClippingLayer::draw(renderer, transform, flags);
  AnalyzerModel& m = model();
  const auto info = m.deviceInfo();
  const eng::Size size = getContentSize();
  const FrozenViewValues frozen = readFrozenView(m.runtime.frozenPowerView);
  dots_ = m.common.graticuleDots != 0;
  {
    // Preparation fades and prunes the shared histories and writes the cursor samples, so it must
    // hold the same lock as the packet handler and update().
    ModelLock lock(m, LOCK_POWER);
    prepareLive(*info, size.width, size.height, frozen);
    prepareReference(*info, size.width, size.height, frozen);
    // Cursors are sampled only on the active trace: channel 0 is live, 1 is the reference.
    const bool xCursors = m.cursors.cursorsShown != 0 && m.cursors.cursorSelect != 0;
    const int active = m.power.activeChannel;
    if (xCursors && active == 0 && live_.shown) sampleCursors(live_, m.live, info->powerSamplesPerTrace, size.width);
    if (xCursors && active == 1 && reference_.shown)
      sampleCursors(reference_, m.reference, m.reference.maxRollPointsNeeded, size.width);
  }
  // The commands draw with direct GL: a frame is rendered when what they draw changed (new
  // lists, another mapping: at once; a fade step: at most every FADE_FRAME_INTERVAL, since
  // rasterising every fading capture again is the whole cost of a frame without a GPU and a
  // fade of a few percent a step looks the same), not otherwise. Any frame rendered for another
  // reason draws the current fade.
  sinceAnnounced_ += dt_;
  // sinceFull_ is the age of the texture; the incremental path is allowed only while it stays
  // under FADE_FRAME_INTERVAL.
  sinceFull_ += dt_;
  // A capture that faded out and left the store was drawn at next to nothing: its going is
  // part of the fade. The store emptied (a reset) is drawn at once.
  const bool moved = built_ != drawnBuilt_ || dots_ != drawnDots_ || !sameMapping(live_, drawnLive_) ||
                     live_.alphas.empty() != drawnLive_.alphas.empty() || !samePass(reference_, drawnReference_);
  const bool faded = !sameAlphas(live_, drawnLive_) || !sameAlphas(reference_, drawnReference_);
  // Example: at 60 frames a second dt is about 0.0167, so sinceAnnounced_ passes 0.125 on the 8th
  // frame, and a pure fade is announced every 8th frame.
  const bool fadeDue = faded && sinceAnnounced_ >= FADE_FRAME_INTERVAL;
  if (moved || fadeDue) {
    // Only new captures at the end of the live list, all else as in the texture: composite it
    // and draw the new ones. Anything else (a fade step included) draws every capture again.
    incremental_ = traceCaching_ && cache_.valid && sinceFull_ < FADE_FRAME_INTERVAL && !live_.roll && !rebuiltSinceFull_ &&
                   newSinceFull_ > 0 && newSinceFull_ <= live_.alphas.size() && dots_ == drawnDots_ &&
                   sameMapping(live_, drawnLive_) && samePass(reference_, drawnReference_) &&
                   sameAlphas(reference_, drawnReference_);
    // A full drawing replaces the texture, so the bookkeeping of what it lacks starts over. The
    // incremental test also needs newSinceFull_ to fit within the alphas, because the command
    // draws the last newSinceFull_ lists.
    if (!incremental_) {
      newSinceFull_ = 0;
      rebuiltSinceFull_ = false;
      sinceFull_ = 0;
    }
    // The drawn* copies record what this announcement showed; later frames are compared against
    // them.
    markContentChanged();
    sinceAnnounced_ = 0;
    drawnBuilt_ = built_;
    drawnDots_ = dots_;
    drawnLive_ = live_;
    drawnReference_ = reference_;
  }
  liveCommand_.init(getGlobalZOrder(), transform, flags);
  referenceCommand_.init(getGlobalZOrder(), transform, flags);
  // Both commands are queued every frame, changed or not, and the reference goes second so it
  // lands over the live trace.
  renderer.addCommand(&liveCommand_);
  renderer.addCommand(&referenceCommand_);
}

void PowerLayer::drawPass(const Pass& pass, const PowerHistory& block, const eng::Mat4& modelView, bool dots,
                          size_t first, bool intoTexture) {
  if (!pass.shown || !program_ || !program_->isLinked()) return;
  const eng::Size s = getContentSize();
  const float W = s.width, H = s.height;
  const float z = pass.frame.zoom;
  // Read right to left: y is shifted by -bottom, scaled so the range fills H, then offset; x is
  // shifted by (1/z - 1)W/2 + shift and scaled by z, which matches HorizontalFrame::apply.
  // Example: z 2, W 800, x 500, shift 0 give 400 + 2 x 100 = 600.
  const eng::Mat4 mv = modelView * eng::Mat4::scale(z, 1, 1) *
                       eng::Mat4::translation((1 / z - 1) * W / 2 + pass.frame.shift, pass.verticalOffset, 0) *
                       eng::Mat4::scale(1, H / (pass.topDbm - pass.bottomDbm), 1) *
                       eng::Mat4::translation(0, -pass.bottomDbm, 0);
  program_->use();
  program_->setUniformsForBuiltins(mv);
  program_->setUniformLocationWith1f(program_->getUniformLocation("u_pointSize"), 2.0f);
  const int colorLocation = program_->getUniformLocation("u_color");
  glEnable(GL_BLEND);
  // Into the texture: colour as on screen, alpha accumulated as coverage (premultiplied).
  if (intoTexture)
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  else
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // With no buffer bound, glVertexAttribPointer takes list.data() as a client-memory pointer.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glEnableVertexAttribArray(eng::GLProgram::VERTEX_ATTRIB_POSITION);
  glLineWidth(2.0f);
  const GLenum mode = dots ? GL_POINTS : GL_LINE_STRIP;
  auto drawList = [&](const std::vector<Vertex2>& list, float alpha) {
    // !(alpha > 0) also skips a NaN alpha.
    if (list.size() < 2 || !(alpha > 0)) return;
    program_->setUniformLocationWith4f(colorLocation, pass.color.r / 255.0f, pass.color.g / 255.0f,
                                       pass.color.b / 255.0f, std::min(alpha, 1.0f));
    glVertexAttribPointer(eng::GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex2), list.data());
    glDrawArrays(mode, 0, static_cast<GLsizei>(list.size()));
    ++listsDrawn_;
  };
  if (pass.roll) {
    if (!pass.alphas.empty()) drawList(block.processedRollingHistory, pass.alphas[0]);
  } else {
    // The store may have been emptied by a reset on the controller thread since draw().
    const size_t n = std::min(pass.alphas.size(), block.processedHistory.size());
    // In incremental mode, first skips the older lists that the composited texture already shows.
    for (size_t i = first; i < n; ++i) drawList(block.processedHistory[i], pass.alphas[i]);
  }
  glDisable(GL_BLEND);
}

void PowerLayer::executeLive() {
  // Reset here so listsDrawn() reports only this frame; the reference command adds its own lists
  // on top.
  listsDrawn_ = 0;
  ModelLock lock(model(), LOCK_POWER);
  const PowerHistory& live = model().live;
  const size_t n = std::min(live_.alphas.size(), live.processedHistory.size());
  // Example: n = 20 and newSinceFull_ = 3 draw lists 17 to 19 over the texture. The check also
  // keeps n - newSinceFull_ from wrapping after a reset has shrunk the store.
  if (incremental_ && cache_.valid && newSinceFull_ <= n) {
    compositeCache();
    drawPass(live_, live, liveCommand_.modelView, dots_, n - newSinceFull_);
    ++incrementalDrawings_;
    return;
  }
  if (traceCaching_ && live_.shown && !live_.roll && drawLiveIntoCache()) {
    compositeCache();
    ++fullDrawings_;
    return;
  }
  // The screen now shows something the texture does not, so the texture must not be composited
  // later.
  cache_.valid = false;
  drawPass(live_, live, liveCommand_.modelView, dots_);
}

// Draws every live capture into the texture (cleared to transparent inside the layer's clip,
// which the scissor holds). False without framebuffer objects.
bool PowerLayer::drawLiveIntoCache() {
  cache_.valid = false;
  if (!glGenFramebuffers || !glBindFramebuffer) return false;
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  // The texture spans the window from its origin to the viewport's far corner, so layer pixels map
  // one to one onto texels.
  const int w = viewport[0] + viewport[2], h = viewport[1] + viewport[3];
  if (w <= 0 || h <= 0) return false;
  GLint target = 0;
  // The framebuffer bound now is saved, so the texture target can be created against it and it can
  // be bound again afterwards.
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
  const unsigned generation = eng::detail::glGeneration();
  // The texture is rebuilt when missing, after a new GL generation, or when the viewport size
  // changed.
  if (!cache_.fbo || cache_.generation != generation || cache_.width != w || cache_.height != h) {
    if (cache_.fbo && cache_.generation == generation) {
      GLuint f = cache_.fbo, t = cache_.texture;
      glDeleteFramebuffers(1, &f);
      glDeleteTextures(1, &t);
    }
    cache_ = TraceCache{};
    unsigned f = 0, t = 0;
    const bool complete = eng::detail::createTextureTarget(w, h, unsigned(target), f, t);
    cache_.fbo = f;
    cache_.texture = t;
    cache_.generation = generation;
    cache_.width = w;
    cache_.height = h;
    if (!complete) {
      traceCaching_ = false;  // draw directly from now on
      return false;
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, cache_.fbo);
  GLfloat clear[4];
  // The clear colour is saved and restored, so the transparent clear does not change the one the
  // engine uses.
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(clear[0], clear[1], clear[2], clear[3]);
  drawPass(live_, model().live, liveCommand_.modelView, dots_, 0, true);
  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(target));
  cache_.valid = true;
  // The rows the captures reach: only those are composited (the texture is transparent above
  // and below them), a band of the plot rather than all of it.
  const PowerHistory& live = model().live;
  const size_t n = std::min(live_.alphas.size(), live.processedHistory.size());
  float lo = INFINITY, hi = -INFINITY;
  for (size_t i = 0; i < n; ++i) {
    // Faded-out captures were not drawn, so they do not widen the band.
    if (!(live_.alphas[i] > 0)) continue;
    for (const Vertex2& v : live.processedHistory[i]) {
      lo = std::min(lo, v.y);
      hi = std::max(hi, v.y);
    }
  }
  // If nothing was drawn, bottom stays infinite and top negative infinite, so compositeCache's top
  // >= bottom test skips the composite.
  cache_.bottom = lo;
  cache_.top = hi;
  return true;
}

// The texture over the layer's rectangle, texel for pixel (premultiplied).
void PowerLayer::compositeCache() {
  eng::GLProgram* p =
      eng::GLProgramCache::getInstance()->getGLProgram(eng::GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR);
  if (!p || !p->isLinked() || !cache_.valid) return;
  const eng::Size s = getContentSize();
  const eng::Mat4& mv = liveCommand_.modelView;
  const eng::Vec2 a = mv.transformPoint(eng::Vec2(0, 0)), b = mv.transformPoint(eng::Vec2(s.width, s.height));
  // The layer's window rectangle, rounded outward to whole pixels.
  const float x0 = std::floor(std::min(a.x, b.x)), x1 = std::ceil(std::max(a.x, b.x));
  float y0 = std::floor(std::min(a.y, b.y)), y1 = std::ceil(std::max(a.y, b.y));
  if (!(cache_.top >= cache_.bottom)) return;  // nothing drawn into it
  if (std::isfinite(cache_.bottom) && std::isfinite(cache_.top) && live_.topDbm != live_.bottomDbm) {
    // dBm to window y through the pass's mapping, with room for the 2-pixel lines and points.
    auto windowY = [&](float dbm) {
      const float layerY = (dbm - live_.bottomDbm) * s.height / (live_.topDbm - live_.bottomDbm) + live_.verticalOffset;
      return mv.transformPoint(eng::Vec2(0, layerY)).y;
    };
    const float ya = windowY(cache_.bottom), yb = windowY(cache_.top);
    // Example: ya 120.4 and yb 310.7 give a band from 117 to 314, clipped to the layer's
    // rectangle.
    y0 = std::max(y0, std::floor(std::min(ya, yb)) - 3);
    y1 = std::min(y1, std::ceil(std::max(ya, yb)) + 3);
    if (!(y1 > y0)) return;
  }
  // Texture coordinates from window points (the texture spans the view).
  const eng::Size view = eng::Director::getInstance()->getVisibleSize();
  const float w = view.width, h = view.height;
  if (!(w > 0 && h > 0)) return;
  p->use();
  // The corners were already passed through the command's matrix, so no further model-view
  // transform is applied.
  p->setUniformsForBuiltins(eng::Mat4::identity());
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, cache_.texture);
  p->setUniformLocationWith1i(p->getUniformLocation("u_texture"), 0);
  glEnable(GL_BLEND);
  // The texture is premultiplied, so its colour is added as is, and only the screen behind it is
  // scaled by (1 - alpha).
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  const eng::Color4B c(255, 255, 255, 255);
  // Two triangles cover the band; each texture coordinate is the window point divided by the
  // visible size.
  const eng::V2F_C4B_T2F v[6] = {{{x0, y0}, c, x0 / w, y0 / h}, {{x1, y0}, c, x1 / w, y0 / h},
                                 {{x1, y1}, c, x1 / w, y1 / h}, {{x0, y0}, c, x0 / w, y0 / h},
                                 {{x1, y1}, c, x1 / w, y1 / h}, {{x0, y1}, c, x0 / w, y1 / h}};
  const auto* base = reinterpret_cast<const uint8_t*>(v);
  const GLsizei stride = sizeof(eng::V2F_C4B_T2F);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glEnableVertexAttribArray(eng::GLProgram::VERTEX_ATTRIB_POSITION);
  glVertexAttribPointer(eng::GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, stride,
                        base + offsetof(eng::V2F_C4B_T2F, pos));
  glEnableVertexAttribArray(eng::GLProgram::VERTEX_ATTRIB_COLOR);
  glVertexAttribPointer(eng::GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                        base + offsetof(eng::V2F_C4B_T2F, color));
  glEnableVertexAttribArray(eng::GLProgram::VERTEX_ATTRIB_TEX_COORD);
  glVertexAttribPointer(eng::GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride,
                        base + offsetof(eng::V2F_C4B_T2F, u));
  glDrawArrays(GL_TRIANGLES, 0, 6);
  glDisableVertexAttribArray(eng::GLProgram::VERTEX_ATTRIB_TEX_COORD);
  glDisableVertexAttribArray(eng::GLProgram::VERTEX_ATTRIB_COLOR);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_BLEND);
}

void PowerLayer::executeReference() {
  ModelLock lock(model(), LOCK_POWER);
  // The reference has no texture path; it is always drawn in full, after the live command.
  drawPass(reference_, model().reference, referenceCommand_.modelView, dots_);
}

}  // namespace tarvo
