#include "power/view/PowerLayer.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/LockOrder.h"

namespace tarvo {

namespace {
eng::Color3B channelColor(const ChannelStyle& c) { return eng::Color3B(c.color[0], c.color[1], c.color[2]); }
bool usableRange(float bottom, float top) { return std::isfinite(bottom) && std::isfinite(top) && top != bottom; }
}  // namespace

PowerLayer* PowerLayer::create() { return create(AnalyzerModel::getInstance()); }
PowerLayer* PowerLayer::create(AnalyzerModel& model) { return eng::makeAutoreleased<PowerLayer>(model); }

PowerLayer::~PowerLayer() = default;

bool PowerLayer::init(AnalyzerModel& model) {
  if (!ClippingLayer::init()) return false;
  model_ = &model;
  dt_ = 0;
  program_ = program();
  liveCommand_.func = [this] { executeLive(); };
  referenceCommand_.func = [this] { executeReference(); };
  liveCommand_.owner = this;
  referenceCommand_.owner = this;
  scheduleUpdate();
  return true;
}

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
    if (W != processedWidth_) {
      // Lists built for another width (a previous layer, a stored reference): once, all of them.
      reprocessAll(m.live, info->powerSamplesPerTrace, W);
      reprocessAll(m.reference, m.reference.maxRollPointsNeeded, W);
      built_ += m.live.processedHistory.size() + m.reference.processedHistory.size() + 2;
      processedWidth_ = W;
    }
    if (m.powerDataChanged) {
      if (m.isRollMode()) {
        built_ += processRoll(m.live, info->powerSamplesPerTrace, W);
      } else {
        built_ += processNewCaptures(m.live, W);
      }
      m.powerDataChanged = false;
    }
    // A reference grabbed or loaded since the last frame.
    if (m.reference.processedHistory.size() != m.reference.history.size()) built_ += processNewCaptures(m.reference, W);
  }
  dt_ = dt;
}

// --- drawing --------------------------------------------------------------------------------------

eng::Vec2 PowerLayer::toLayer(const Pass& pass, const Vertex2& v) const {
  const eng::Size s = getContentSize();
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
    p.alphas.assign(1, m.live.processedRollingHistory.size() >= 2 ? 1.0f : 0.0f);
    return;
  }
  const float persistence = persistenceSeconds(m.power.persistSeconds, info.powerPacketsPerTrace, info.powerPeriod);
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
    if (!sampleUnderCursor(v, e, m.cursors.cursorPositions[k], pass.frame, W, index, value)) return;
    CursorSample& s = m.cursorSamples.cursors[k];
    s.index = index;
    s.values[0] = value;
    s.heights[0] = (value - pass.bottomDbm) * H / (pass.topDbm - pass.bottomDbm) + pass.verticalOffset;
  }
  m.cursorSamples.sampleCount = static_cast<int32_t>(e);
}

// Bit for bit: a range the device reports as not-a-number is the same range next frame. The
// alphas are compared apart (sameAlphas): a fade alone is drawn at a lower rate.
bool PowerLayer::samePass(const Pass& a, const Pass& b) {
  auto same = [](float x, float y) { return std::memcmp(&x, &y, sizeof x) == 0; };
  return a.shown == b.shown && a.roll == b.roll && same(a.frame.zoom, b.frame.zoom) &&
         same(a.frame.shift, b.frame.shift) && same(a.bottomDbm, b.bottomDbm) && same(a.topDbm, b.topDbm) &&
         same(a.verticalOffset, b.verticalOffset) && a.color == b.color && a.alphas.size() == b.alphas.size();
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
    ModelLock lock(m, LOCK_POWER);
    prepareLive(*info, size.width, size.height, frozen);
    prepareReference(*info, size.width, size.height, frozen);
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
  const bool moved = built_ != drawnBuilt_ || dots_ != drawnDots_ || !samePass(live_, drawnLive_) ||
                     !samePass(reference_, drawnReference_);
  const bool faded = !sameAlphas(live_, drawnLive_) || !sameAlphas(reference_, drawnReference_);
  if (moved || (faded && sinceAnnounced_ >= FADE_FRAME_INTERVAL)) {
    markContentChanged();
    sinceAnnounced_ = 0;
    drawnBuilt_ = built_;
    drawnDots_ = dots_;
    drawnLive_ = live_;
    drawnReference_ = reference_;
  }
  liveCommand_.init(getGlobalZOrder(), transform, flags);
  referenceCommand_.init(getGlobalZOrder(), transform, flags);
  renderer.addCommand(&liveCommand_);
  renderer.addCommand(&referenceCommand_);
}

void PowerLayer::drawPass(const Pass& pass, const PowerHistory& block, const eng::Mat4& modelView, bool dots) {
  if (!pass.shown || !program_ || !program_->isLinked()) return;
  const eng::Size s = getContentSize();
  const float W = s.width, H = s.height;
  const float z = pass.frame.zoom;
  const eng::Mat4 mv = modelView * eng::Mat4::scale(z, 1, 1) *
                       eng::Mat4::translation((1 / z - 1) * W / 2 + pass.frame.shift, pass.verticalOffset, 0) *
                       eng::Mat4::scale(1, H / (pass.topDbm - pass.bottomDbm), 1) *
                       eng::Mat4::translation(0, -pass.bottomDbm, 0);
  program_->use();
  program_->setUniformsForBuiltins(mv);
  program_->setUniformLocationWith1f(program_->getUniformLocation("u_pointSize"), 2.0f);
  const int colorLocation = program_->getUniformLocation("u_color");
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glEnableVertexAttribArray(eng::GLProgram::VERTEX_ATTRIB_POSITION);
  glLineWidth(2.0f);
  const GLenum mode = dots ? GL_POINTS : GL_LINE_STRIP;
  auto drawList = [&](const std::vector<Vertex2>& list, float alpha) {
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
    for (size_t i = 0; i < n; ++i) drawList(block.processedHistory[i], pass.alphas[i]);
  }
  glDisable(GL_BLEND);
}

void PowerLayer::executeLive() {
  listsDrawn_ = 0;
  ModelLock lock(model(), LOCK_POWER);
  drawPass(live_, model().live, liveCommand_.modelView, dots_);
}

void PowerLayer::executeReference() {
  ModelLock lock(model(), LOCK_POWER);
  drawPass(reference_, model().reference, referenceCommand_.modelView, dots_);
}

}  // namespace tarvo
