/*
 * Draws the two cursor pairs and moves them by touch and arrow keys, reading and writing the
 * model's cursorPositions directly: slots 0–1 are the X pair, 2–3 the Y pair, 4–7 the references.
 * Each draw call builds a Picture from the model and rebuilds the draw node only when it differs
 * from the last one, so an unchanged frame costs one comparison. onTouchBegan picks a cursor and
 * sets the drag flags that onTouchMoved follows; ending or cancelling the touch clears them, and
 * so does onExit. onEnter clamps stored positions to the content size.
 */
#include "display/cursors/CursorsLayer.h"

#include <algorithm>
#include <cmath>

#include "display/cursors/CursorGeometry.h"
#include "display/cursors/CursorHitTest.h"
#include "engine/Director.h"
#include "engine/GLView.h"

namespace tarvo {

namespace {

// Stand-in for a coordinate that is not a number, so pictures compare equal frame to frame;
// lines at it are not drawn.
constexpr float NO_POSITION = -1e9f;
// Maps NaN and infinities to NO_POSITION, because a NaN never compares equal and Picture's
// operator== would otherwise report a change on every frame.
float finiteOr(float v) { return std::isfinite(v) ? v : NO_POSITION; }
// The threshold is half of NO_POSITION, so any real coordinate still draws, even one slightly off
// the plot, and only the marker value is skipped.
bool drawable(float v) { return v > NO_POSITION / 2; }

// Keeps red, green and blue of the model's RGBA colour and drops the fourth channel.
eng::Color3B colorOf(const Relaxed<uint8_t> (&rgba)[4]) { return eng::Color3B(rgba[0], rgba[1], rgba[2]); }

}  // namespace

CursorsLayer::~CursorsLayer() = default;

// model_ keeps only the model's address, and every handler and draw call dereferences it, so the
// model must stay alive as long as the layer.
bool CursorsLayer::init(AnalyzerModel& model) {
  if (!ClippingLayer::init()) return false;
  model_ = &model;

  drawNode_ = eng::DrawNode::create(2.0f);
  addChild(drawNode_.get());

  eng::EventDispatcher* dispatcher = eng::Director::getInstance()->getEventDispatcher();
  touchListener_ = eng::EventListenerTouchOneByOne::create();
  // Swallowing means a touch that onTouchBegan claims is not passed on to listeners below this
  // layer.
  touchListener_->setSwallowTouches(true);
  touchListener_->onTouchBegan = [this](eng::Touch* t) { return onTouchBegan(t); };
  touchListener_->onTouchMoved = [this](eng::Touch* t) { onTouchMoved(t); };
  touchListener_->onTouchEnded = [this](eng::Touch* t) { onTouchEnded(t); };
  // A cancelled touch ends the drag in the same way as a lifted finger.
  touchListener_->onTouchCancelled = [this](eng::Touch* t) { onTouchEnded(t); };
  dispatcher->addEventListenerWithSceneGraphPriority(touchListener_.get(), this);

  keyListener_ = eng::EventListenerKeyboard::create();
  // Held arrow keys repeat the step, as desktop users expect.
  keyListener_->onKeyEvent = [this](const eng::KeyEvent& e) {
    onKeyPressed(e.code);
    return false;
  };
  dispatcher->addKeyboardListener(keyListener_.get(), this);
  return true;
}

void CursorsLayer::onEnter() {
  ClippingLayer::onEnter();
  // The layer has its size now: bring stored positions back into the plot.
  const eng::Size size = getContentSize();
  CursorSettings& c = model().cursors;
  // These are fractions of the plot size: the first cursor of each pair falls back to a quarter
  // and the second to three quarters, so a reset pair stays apart.
  static constexpr float FALLBACK[8] = {0.25f, 0.75f, 0.25f, 0.75f, 0.25f, 0.75f, 0.25f, 0.75f};
  for (int i = 0; i < 8; ++i) {
    // X1, X2, Y1, Y2, Y references, X references.
    const bool horizontal = i < 2 || i >= 6;
    const float limit = horizontal ? size.width : size.height;
    float p = c.cursorPositions[i];
    // A position is written back only when sanitizeCursorPosition reports that it changed; every
    // other slot keeps its stored value.
    if (sanitizeCursorPosition(p, limit, FALLBACK[i] * limit)) c.cursorPositions[i] = p;
  }
}

void CursorsLayer::onExit() {
  ClippingLayer::onExit();
  // Clears a drag that never received its end event, so it cannot keep moving a cursor once the
  // layer is back in the scene.
  dragX_ = dragY_ = false;
}

float CursorsLayer::grabRadius() const { return currentGrabRadius(); }

// --- drawing -------------------------------------------------------------------------------------

CursorsLayer::Picture CursorsLayer::currentPicture() const {
  const AnalyzerModel& m = model();
  const CursorSettings& c = m.cursors;
  Picture p;
  p.shown = c.cursorsShown != 0;
  // A hidden picture sets only shown, so all hidden pictures compare equal: hiding costs one
  // rebuild and no more.
  if (!p.shown) return p;
  const CursorView view = cursorViewOf(m);
  p.view = int(view);
  p.xOn = xCursorsInEffect(m);
  p.yOn = yCursorsInEffect(m);
  p.active = activeCursorOf(m);
  // The size is part of the picture, so a resize rebuilds the lines even when no position changed.
  p.W = getContentSize().width;
  p.H = getContentSize().height;
  for (int k = 0; k < 2; ++k) {
    p.X[k] = finiteOr(c.cursorPositions[k]);
    p.Y[k] = finiteOr(c.cursorPositions[2 + k]);
  }
  if (view == CursorView::POWER) {
    p.line = m.power.activeChannel == 1 ? colorOf(m.referenceChannel.color) : colorOf(m.powerChannel.color);
  } else {
    p.line = SPECTRUM_LINE_COLOR;
  }

  const CursorSamples& samples = m.cursorSamples;
  // Ticks are skipped without the X pair, with fewer than two samples, or in the waterfall; the
  // lines themselves are still drawn.
  if (!p.xOn || samples.sampleCount < 2 || view == CursorView::WATERFALL) return p;
  auto addTick = [&](int value, eng::Color3B color) {
    // There are at most three ticks, matching the tick arrays: one in the power view, or at most
    // one per trace slot s.
    const int t = p.ticks++;
    p.tickColor[t] = color;
    for (int k = 0; k < 2; ++k) {
      const float y = samples.cursors[k].heights[value];
      // A non-finite height turns that tick off and stores 0 in its place, again so that pictures
      // compare equal.
      p.tickOn[k][t] = std::isfinite(y);
      p.tickY[k][t] = std::isfinite(y) ? y : 0.0f;
    }
  };
  if (view == CursorView::POWER) {
    addTick(0, p.line);
  } else {
    for (int s = 0; s < 3; ++s) {
      const int type = sanitizeTraceType(m.spectrum.traceTypes[s]);
      // Slots whose type lies outside TRACE_RAW..TRACE_MIN_HOLD get no tick; for the rest, type −
      // 1 indexes both the trace colours and the sampled heights.
      if (type < TRACE_RAW || type > TRACE_MIN_HOLD) continue;
      const auto& rgb = m.spectrum.traceColors[type - 1];
      addTick(type - 1, eng::Color3B(rgb[0], rgb[1], rgb[2]));
    }
  }
  return p;
}

void CursorsLayer::rebuild(const Picture& p) {
  ++rebuilds_;
  drawNode_->clear();
  drawNode_->setVisible(p.shown);
  if (!p.shown) return;
  const eng::Color4F line(p.line, 1.0f);
  // The active cursor a is drawn solid and the other cursor b dashed.
  const int a = p.active, b = 1 - a;
  if (p.xOn) {
    if (drawable(p.X[a])) drawNode_->drawLine({p.X[a], 0}, {p.X[a], p.H}, line);
    if (drawable(p.X[b])) {
      // Each of the X_DASHES slots is filled to DASH_FRACTION: with H = 400 a slot is 10 points,
      // giving a 6.6-point dash and a 3.4-point gap.
      const float dash = p.H / X_DASHES;
      for (int i = 0; i < X_DASHES; ++i)
        drawNode_->drawLine({p.X[b], float(i) * dash}, {p.X[b], (float(i) + DASH_FRACTION) * dash}, line);
    }
    // A tick is one fiftieth of the plot width, centred on its line: W = 500 gives half = 5 and a
    // 10-point tick.
    const float half = p.W / 50.0f / 2.0f;
    for (int k = 0; k < 2; ++k) {
      if (!drawable(p.X[k])) continue;
      for (int t = 0; t < p.ticks; ++t) {
        if (!p.tickOn[k][t]) continue;
        const float y = p.tickY[k][t];
        drawNode_->drawLine({p.X[k] - half, y}, {p.X[k] + half, y}, eng::Color4F(p.tickColor[t], 1.0f));
      }
    }
  }
  if (p.yOn) {
    if (drawable(p.Y[a])) drawNode_->drawLine({0, p.Y[a]}, {p.W, p.Y[a]}, line);
    if (drawable(p.Y[b])) {
      const float dash = p.W / Y_DASHES;
      for (int i = 0; i < Y_DASHES; ++i)
        drawNode_->drawLine({float(i) * dash, p.Y[b]}, {(float(i) + DASH_FRACTION) * dash, p.Y[b]}, line);
    }
  }
}

void CursorsLayer::draw(eng::Renderer& renderer, const eng::Mat4& transform, uint32_t flags) {
  ClippingLayer::draw(renderer, transform, flags);
  const Picture p = currentPicture();
  // Rebuilds only on the first draw, or when anything in the picture differs from last_.
  if (drawn_ && p == last_) return;
  rebuild(p);
  last_ = p;
  drawn_ = true;
}

// --- touch ---------------------------------------------------------------------------------------

bool CursorsLayer::onTouchBegan(eng::Touch* touch) {
  AnalyzerModel& m = model();
  // The touch is refused while the layer runs actions, while another layer holds the touch, or
  // while the cursors are hidden.
  if (getNumberOfRunningActions() > 0 || m.runtime.touchCaptured || !m.cursors.cursorsShown) return false;
  const eng::Vec2 p = convertToNodeSpace(touch->getLocation());
  const eng::Size size = getContentSize();
  const float xs[2] = {m.cursors.cursorPositions[0], m.cursors.cursorPositions[1]};
  const float ys[2] = {m.cursors.cursorPositions[2], m.cursors.cursorPositions[3]};
  const CursorPick pick = pickCursors(p.x, p.y, xs, ys, xCursorsInEffect(m), yCursorsInEffect(m), activeCursorOf(m),
                                      grabRadius(), size.width, size.height);
  dragX_ = pick.xDrag;
  dragY_ = pick.yDrag;
  if (!pick.claimed()) return false;
  // Grabbing a cursor makes it the active one, which the solid line and the read-outs then follow.
  m.cursors.activeCursor = uint8_t(pick.active);
  return true;
}

void CursorsLayer::onTouchMoved(eng::Touch* touch) {
  AnalyzerModel& m = model();
  // A capture taken during a drag stops the movement, but the drag flags stay set until the touch
  // ends.
  if (m.runtime.touchCaptured) return;
  const eng::Vec2 d = touch->getDelta();
  const eng::Size size = getContentSize();
  const int a = activeCursorOf(m);
  const bool tracking = m.cursors.cursorTracking != 0;
  // Copies the pair out and back again so that moveCursorPair sees both cursors together, which
  // tracking mode needs to move them as one.
  auto move = [&](int first, float delta, float limit) {
    float pair[2] = {m.cursors.cursorPositions[first], m.cursors.cursorPositions[first + 1]};
    moveCursorPair(pair, a, delta, limit, tracking);
    m.cursors.cursorPositions[first] = pair[0];
    m.cursors.cursorPositions[first + 1] = pair[1];
  };
  if (dragX_) move(0, d.x, size.width);
  // Both axes move in one gesture when the pick grabbed both pairs.
  if (dragY_) move(2, d.y, size.height);
}

void CursorsLayer::onTouchEnded(eng::Touch*) { dragX_ = dragY_ = false; }

// --- keys ----------------------------------------------------------------------------------------

float CursorsLayer::xStep() const {
  const AnalyzerModel& m = model();
  const float W = getContentSize().width;
  const int n = m.cursorSamples.sampleCount;
  switch (cursorViewOf(m)) {
    case CursorView::WATERFALL: {
      const int bins = m.deviceInfo()->binsShown(m.currentBand());
      // One waterfall bin of the current band, or a hundredth of the width when binsShown reports
      // none.
      return bins > 0 ? W / float(bins) : W / 100.0f;
    }
    case CursorView::TRACE:
      // One sample interval: W = 600 with 301 samples gives a 2-point step.
      if (n > 1) return W / float(n - 1);
      // With fewer than two samples the shown bin count minus one sets the step; max(1, …) keeps a
      // count of 0 or 1 from giving a zero or negative divisor.
      return W / float(std::max(1, m.deviceInfo()->binsShown(m.currentBand()) - 1));
    case CursorView::POWER: break;
  }
  return n > 1 ? W / float(n - 1) : W / 100.0f;
}

float CursorsLayer::yStep() const {
  const AnalyzerModel& m = model();
  const float H = getContentSize().height;
  if (cursorViewOf(m) == CursorView::WATERFALL) {
    // One row of the waterfall: the full height holds 500 ÷ d rows.
    const int option = m.spectrum.waterfallOption;
    const float d = option == 1 ? 2.0f : (option == 2 ? 5.0f : 1.0f);
    // One waterfall row: d = 2 gives 250 rows and a step of H / 250.
    return H * d / 500.0f;
  }
  return H / 800.0f;  // one step of the read-out
}

void CursorsLayer::onKeyPressed(eng::KeyCode key) {
  AnalyzerModel& m = model();
  if (!m.cursors.cursorsShown || m.runtime.touchCaptured) return;
  int first, direction;
  float step, limit;
  const eng::Size size = getContentSize();
  switch (key) {
    case eng::KeyCode::LEFT:
    case eng::KeyCode::RIGHT:
      if (!xCursorsInEffect(m)) return;
      first = 0;
      direction = key == eng::KeyCode::RIGHT ? 1 : -1;
      step = xStep();
      limit = size.width;
      break;
    case eng::KeyCode::UP:
    case eng::KeyCode::DOWN:
      if (!yCursorsInEffect(m)) return;
      first = 2;
      direction = key == eng::KeyCode::UP ? 1 : -1;
      step = yStep();
      limit = size.height;
      break;
    default: return;
  }
  const int a = activeCursorOf(m);
  float pair[2] = {m.cursors.cursorPositions[first], m.cursors.cursorPositions[first + 1]};
  // The active cursor snaps to the next grid position in the key's direction, and the pair then
  // moves by that difference, so tracking keeps the other cursor at the same distance.
  const float target = nextGridPosition(pair[a], step, direction, limit);
  moveCursorPair(pair, a, target - pair[a], limit, m.cursors.cursorTracking != 0);
  m.cursors.cursorPositions[first] = pair[0];
  m.cursors.cursorPositions[first + 1] = pair[1];
}

}  // namespace tarvo
