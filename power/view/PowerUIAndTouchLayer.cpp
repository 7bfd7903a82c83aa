/*
 * Draws the interactive overlay of the power plot and turns touches on it into edits of the shared
 * AnalyzerModel. init builds each sprite, label and draw node once, mostly transparent, and draw
 * repositions and fades them every frame from the model: the trigger-level bubble and its readout
 * box, the position and delay icons with the delay label, the measurement readout panel, and one
 * ground marker per channel. Fades step by dt_, which update records. onTouchBegan picks a gesture
 * mode from what lies under the finger; moves change pending values, channel offsets or scale
 * indices, and a release commits the pending level or delay and asks for a power reconfigure.
 * runtime.touchCaptured is set while a gesture owns the touch, and freezeIfStopped keeps
 * runtime.frozenPowerView in step while acquisition is stopped.
 */
#include "power/view/PowerUIAndTouchLayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/ValueFormat.h"
#include "display/ScalingPopoverSeam.h"
#include "engine/Actions.h"
#include "engine/Director.h"
#include "engine/Texture2D.h"
#include "power/measure/PulseMeasurement.h"
#include "power/view/PowerViewSeams.h"

namespace tarvo {

namespace {
constexpr const char* FONT = "fonts/roboto/Roboto-Regular.ttf";
constexpr const char* BUBBLE_IMAGE = "WhiteBubbleTextureMap.png";
constexpr const char* GROUND_IMAGE = "groundLabel.png";
constexpr const char* ICON_IMAGE = "PositionAndDelayIcon.png";
constexpr const char* SIDEWAYS_IMAGE = "PositionAndDelayIconSideways.png";
// Sample texts measured once in init; their rendered size fixes the level box and the readout
// value column, so neither resizes as the digits change.
constexpr const char* LEVEL_BOX_MEASURE = "-00000.00dBm";
constexpr const char* READOUT_VALUE_MEASURE = "-00.00mdBm";
const eng::Color3B CYAN(0, 255, 255);
const eng::Color3B WHITE(255, 255, 255);
const eng::Color3B GREY(192, 192, 192);

enum class Quadrant { ABOVE, BELOW, INSIDE };
// Picks one quadrant of the bubble atlas: (0,0) for ABOVE, (hw,0) for BELOW, (hw,hh) for INSIDE; a
// 64 by 64 atlas gives INSIDE = (32,32,32,32). A null texture gives an empty rect.
eng::Rect bubbleRect(const eng::Texture2D* atlas, Quadrant q) {
  if (!atlas) return eng::Rect();
  const float hw = float(atlas->getPixelsWide()) / 2, hh = float(atlas->getPixelsHigh()) / 2;
  switch (q) {
    case Quadrant::ABOVE: return eng::Rect(0, 0, hw, hh);
    case Quadrant::BELOW: return eng::Rect(hw, 0, hw, hh);
    case Quadrant::INSIDE: break;
  }
  return eng::Rect(hw, hh, hw, hh);
}
// Upper (position) and lower (delay) halves of the stacked icon; left half of the sideways one.
eng::Rect upperHalf(const eng::Texture2D* t) {
  return t ? eng::Rect(0, 0, float(t->getPixelsWide()), float(t->getPixelsHigh()) / 2) : eng::Rect();
}
eng::Rect lowerHalf(const eng::Texture2D* t) {
  return t ? eng::Rect(0, float(t->getPixelsHigh()) / 2, float(t->getPixelsWide()), float(t->getPixelsHigh()) / 2)
           : eng::Rect();
}
eng::Rect leftHalf(const eng::Texture2D* t) {
  return t ? eng::Rect(0, 0, float(t->getPixelsWide()) / 2, float(t->getPixelsHigh())) : eng::Rect();
}

// Per-frame callers use this so a label is only set again when its text differs.
void setTextIfChanged(eng::Label* l, const std::string& text) {
  if (l && l->getString() != text) l->setString(text);
}
// A null node measures zero, so layout still works when a sprite failed to load.
float heightOf(const eng::Node* n) { return n ? n->getBoundingBox().size.height : 0.0f; }
float widthOf(const eng::Node* n) { return n ? n->getBoundingBox().size.width : 0.0f; }
}  // namespace

// The first overload uses the singleton model; the layer factory passes its model to the second.
PowerUIAndTouchLayer* PowerUIAndTouchLayer::create() { return create(AnalyzerModel::getInstance()); }
PowerUIAndTouchLayer* PowerUIAndTouchLayer::create(AnalyzerModel& model) {
  return eng::makeAutoreleased<PowerUIAndTouchLayer>(model);
}

PowerUIAndTouchLayer::~PowerUIAndTouchLayer() = default;

// --- channels -------------------------------------------------------------------------------------

bool PowerUIAndTouchLayer::channelEnabled(int i) const {
  // Index 0 is the power channel and 1 the reference channel; any other index reads as disabled,
  // and the accessors below give 0, no write, or black for it.
  if (i == 0) return model().powerChannel.enabled != 0;
  if (i == 1) return model().referenceChannel.enabled != 0;
  return false;
}
float PowerUIAndTouchLayer::channelVerticalOffset(int i) const {
  if (i == 0) return model().powerChannel.verticalOffset;
  if (i == 1) return model().referenceChannel.verticalOffset;
  return 0;
}
void PowerUIAndTouchLayer::setChannelVerticalOffset(float value, int i) {
  if (i == 0) model().powerChannel.verticalOffset = value;
  if (i == 1) model().referenceChannel.verticalOffset = value;
}
eng::Color3B PowerUIAndTouchLayer::channelColor(int i) const {
  const ChannelStyle* c = i == 0 ? &model().powerChannel : i == 1 ? &model().referenceChannel : nullptr;
  return c ? eng::Color3B(c->color[0], c->color[1], c->color[2]) : eng::Color3B(0, 0, 0);
}
// Index 1 gets the reference label; every other index gets the plain one.
const char* PowerUIAndTouchLayer::channelLabel(int i) { return i == 1 ? "REF: RF" : "RF"; }

// --- construction ---------------------------------------------------------------------------------

bool PowerUIAndTouchLayer::init(AnalyzerModel& model) {
  if (!ClippingLayer::init()) return false;
  model_ = &model;
  // Display size class 0 gets 14-point text, any other class 16.
  fontSize_ = model.runtime.displaySizeClass == 0 ? 14.0f : 16.0f;
  const float s = fontSize_;

  listener_ = eng::EventListenerTouchOneByOne::create();
  // Touches are not swallowed, so other listeners still receive them.
  listener_->setSwallowTouches(false);
  listener_->onTouchBegan = [this](eng::Touch* t) { return onTouchBegan(t); };
  listener_->onTouchMoved = [this](eng::Touch* t) { onTouchMoved(t); };
  listener_->onTouchEnded = [this](eng::Touch* t) { onTouchEnded(t); };
  listener_->onTouchCancelled = [this](eng::Touch* t) { onTouchCancelled(t); };
  eng::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener_.get(), this);

  // One ground marker and label per channel; both start transparent and drawGroundMarkers sets
  // opacity, color, size and position each frame.
  for (int i = 0; i < 2; ++i) {
    eng::Scale9Sprite* marker = eng::Scale9Sprite::create(GROUND_IMAGE);
    float markerHeight = s;
    if (marker) {
      const float w = marker->getOriginalSize().width;
      // The insets are fixed fractions of the image width, so the nine-slice stretches only the
      // middle where the label sits.
      groundInsetLeft_[size_t(i)] = 0.1857f * w;
      groundInsetRight_[size_t(i)] = 0.0571f * w;
      marker->setInsetLeft(groundInsetLeft_[size_t(i)]);
      marker->setInsetRight(groundInsetRight_[size_t(i)]);
      marker->setBlendFunc(eng::BlendFunc::ALPHA_NON_PREMULTIPLIED);
      marker->setOpacity(0);
      // If the image fails to load, the marker stays null and the label size below falls back to
      // the font size.
      markerHeight = marker->getOriginalSize().height;
      addChild(marker);
      ground_[size_t(i)] = marker;
    }
    // The label is capped to fit the marker: font 16 on a 20-pixel marker gives min(16, 0.79 *
    // 0.95 * 20 = 15.01) = 15.01.
    eng::Label* label = eng::Label::createWithTTF(channelLabel(i), FONT, std::min(s, 0.79f * 0.95f * markerHeight));
    if (label) {
      label->setOpacity(0);
      addChild(label);
      groundLabels_[size_t(i)] = label;
    }
  }

  // The level box is 25% wider than the sample text; without a label, fallbacks scale from the
  // font size, e.g. 16 gives 120 by 19.2.
  if (eng::Label* probe = eng::Label::createWithTTF(LEVEL_BOX_MEASURE, FONT, s)) {
    const eng::Size m = probe->getContentSize();
    levelBoxSize_ = eng::Size(m.width * 1.25f, m.height);
  } else {
    levelBoxSize_ = eng::Size(s * 7.5f, s * 1.2f);
  }
  if (eng::Label* probe = eng::Label::createWithTTF(READOUT_VALUE_MEASURE, FONT, s)) {
    readoutValueSize_ = probe->getContentSize();
  } else {
    // Fallback is 6 by 1.2 font sizes, e.g. 96 by 19.2 at size 16.
    readoutValueSize_ = eng::Size(s * 6, s * 1.2f);
  }

  // One draw node holds the level readout box and its lines; placeLevel clears and redraws it.
  levelLines_ = eng::DrawNode::create(2.0f);
  addChild(levelLines_.get());

  // levelMarker_ shows the committed trigger level and pendingLevelMarker_ the value being
  // dragged; both start on the INSIDE quadrant.
  pendingLevelMarker_ = eng::Sprite::create(BUBBLE_IMAGE);
  levelMarker_ = eng::Sprite::create(BUBBLE_IMAGE);
  for (eng::Sprite* b : {pendingLevelMarker_.get(), levelMarker_.get()}) {
    if (!b) continue;
    b->setTextureRect(bubbleRect(b->getTexture(), Quadrant::INSIDE));
    b->setBlendFunc(eng::BlendFunc::ALPHA_NON_PREMULTIPLIED);
    b->setOpacity(0);
    addChild(b);
  }

  // Only the textures of these probe sprites are kept; the markers are cut from halves of them.
  // Without the stacked icon texture none of the three markers exist and placeDelay returns early.
  if (eng::Sprite* probe = eng::Sprite::create(ICON_IMAGE)) iconTexture_ = probe->getTexture();
  if (eng::Sprite* probe = eng::Sprite::create(SIDEWAYS_IMAGE)) sidewaysTexture_ = probe->getTexture();
  if (iconTexture_) {
    positionMarker_ = eng::Sprite::createWithTexture(iconTexture_.get(), upperHalf(iconTexture_.get()));
    delayMarker_ = eng::Sprite::createWithTexture(iconTexture_.get(), lowerHalf(iconTexture_.get()));
    pendingDelayMarker_ = eng::Sprite::createWithTexture(iconTexture_.get(), lowerHalf(iconTexture_.get()));
  }
  for (eng::Sprite* m : {positionMarker_.get(), delayMarker_.get(), pendingDelayMarker_.get()}) {
    if (!m) continue;
    // Top-center anchor makes the icons hang down from the y they are given; the start position is
    // replaced in drawMarkers before they are shown.
    m->setPosition(100, 100);
    m->setAnchorPoint(eng::Vec2(0.5f, 1));
    m->setColor(CYAN);
    m->setBlendFunc(eng::BlendFunc::ALPHA_NON_PREMULTIPLIED);
    m->setOpacity(0);
    addChild(m);
  }

  const eng::Size size = getContentSize();
  delayLabel_ = eng::Label::createWithTTF("0.00s", FONT, s);
  if (delayLabel_) {
    delayLabel_->setAnchorPoint(eng::Vec2(0.5f, 1));
    // Starts right of center by half a level box; drawMarkers later moves it to the side matching
    // the delay's sign.
    delayLabel_->setPosition(size.width / 2 + levelBoxSize_.width / 2, size.height);
    // Cascading opacity makes the background child fade together with the label.
    delayLabel_->setCascadeOpacityEnabled(true);
    if (eng::LayerColor* bg = eng::LayerColor::create(eng::Color4B(26, 26, 26, 140), levelBoxSize_.width,
                                                      levelBoxSize_.height)) {
      bg->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
      // Tagged so drawMarkers can re-center it as the text width changes; z -1 keeps it behind the
      // text.
      bg->setTag(DELAY_LABEL_BACKGROUND_TAG);
      delayLabel_->addChild(bg, -1);
    }
    delayLabel_->setOpacity(0);
    addChild(delayLabel_.get());
  }

  levelLabel_ = eng::Label::createWithTTF("-00.00 dBm", FONT, s);
  if (levelLabel_) {
    levelLabel_->setTextColor(eng::Color4B(255, 255, 255, 255));
    levelLabel_->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    levelLabel_->setOpacity(0);
    addChild(levelLabel_.get());
  }
  return true;
}

void PowerUIAndTouchLayer::onEnter() {
  ClippingLayer::onEnter();
  // The per-frame update is needed to record dt_ for the fades.
  scheduleUpdate();
}

void PowerUIAndTouchLayer::onExit() {
  ClippingLayer::onExit();
  // A layer that leaves in the middle of a gesture must not keep the touch captured.
  if (touchMode_ != TOUCH_NONE || !touches_.empty()) model().runtime.touchCaptured = false;
  // Dropping the touches and resetting the mode means a later onEnter does not resume a stale
  // gesture.
  releaseTouches();
  touchMode_ = TOUCH_NONE;
  unscheduleUpdate();
}

void PowerUIAndTouchLayer::update(float dt) {
  ClippingLayer::update(dt);
  // Only the frame time is kept; draw uses it to step the fades.
  dt_ = dt;
}

bool PowerUIAndTouchLayer::isStopped() const {
  // Stopped covers both a manual stop and a finished single capture.
  const int pause = model().runtime.acquisitionPause;
  return pause == ACQ_STOPPED || pause == ACQ_SINGLE_CAPTURED;
}

float PowerUIAndTouchLayer::timeSpan() const {
  // The full horizontal span is ten divisions; a non-finite or non-positive result falls back to 1
  // so divisions by it in placeDelay and onTouchMoved stay finite.
  const float t = model().secondsPerDivision() * 10;
  return std::isfinite(t) && t > 0 ? t : 1.0f;
}

// --- per frame ------------------------------------------------------------------------------------

void PowerUIAndTouchLayer::draw(eng::Renderer& renderer, const eng::Mat4& transform, uint32_t flags) {
  // Children are repositioned after the base draw, every frame, from the model's current state.
  ClippingLayer::draw(renderer, transform, flags);
  const eng::Size size = getContentSize();
  drawMarkers(size.width, size.height);
  drawReadouts(size.width, size.height);
  drawGroundMarkers();
}

void PowerUIAndTouchLayer::hideLevelReadout() {
  // Hides only the pending bubble and its box; the committed levelMarker_ is handled by the
  // caller.
  if (pendingLevelMarker_) pendingLevelMarker_->setOpacity(0);
  if (levelLabel_) levelLabel_->setOpacity(0);
  levelLines_->clear();
}

void PowerUIAndTouchLayer::placeLevel(eng::Sprite* bubble, float level, eng::Color3B c, float a, bool pending,
                                      float W, float H) {
  if (!bubble) return;
  const auto info = model().deviceInfo();
  const float o = model().attenuationOffsetDb();
  // Maps dBm linearly onto the plot height, shifted by the attenuation offset and the channel
  // offset: H 300, range -60 to 0 dBm, offset 0 and level -30 give y = 5 * 30 = 150.
  float y = H / (info->powerMaxDbm - info->powerMinDbm) * (level - (info->powerMinDbm + o)) +
            model().powerChannel.verticalOffset;
  if (!std::isfinite(y)) y = std::isinf(y) && y > 0 ? H + 1 : -1;  // unknown: the bottom corner
  // In range, the bubble is centered on y at the right edge; out of range it is pinned to the top
  // or bottom right corner with the ABOVE or BELOW quadrant, anchored so it stays inside.
  Quadrant q = Quadrant::INSIDE;
  eng::Vec2 anchor(1, 0.5f), pos(W, y);
  if (y < 0) {
    q = Quadrant::BELOW;
    anchor = eng::Vec2(1, 0);
    pos = eng::Vec2(W, 0);
  } else if (y > H) {
    q = Quadrant::ABOVE;
    anchor = eng::Vec2(1, 1);
    pos = eng::Vec2(W, H);
  }
  const eng::Rect rect = bubbleRect(bubble->getTexture(), q);
  // The texture rect is only replaced when the quadrant changed.
  if (!(bubble->getTextureRect() == rect)) bubble->setTextureRect(rect);
  bubble->setColor(c);
  bubble->setAnchorPoint(anchor);
  bubble->setPosition(pos);
  // The committed marker stops here; only the pending one gets the fading box, text and lines.
  if (!pending) return;

  bubble->setOpacity(uint8_t(std::clamp(a, 0.0f, 1.0f) * 255));
  const bool watts = model().common.unitsMilliwatt != 0;
  // In milliwatt mode the level is converted from dBm to milliwatts, scaled by 0.001 and passed to
  // formatAuto with a W suffix; otherwise two decimals and dBm.
  const std::string text = watts ? formatAuto(AnalyzerModel::dBmToMilliwatt(level) * 0.001f) + "W"
                                 : formatFixed2(level) + "dBm";
  const uint8_t alpha = uint8_t(std::clamp(a, 0.0f, 1.0f) * 255);
  // u is the line height clamped to the plot and b the box bottom. With H 300 and box height 20: u
  // 150 gives b 130, u 295 gives b 280 (box under the top), u 10 gives b 0 (box on the floor).
  const float u = std::clamp(y, 0.0f, H);
  const float v = levelBoxSize_.height, bw = levelBoxSize_.width;
  const float atlasHeight = bubble->getTexture() ? float(bubble->getTexture()->getPixelsHigh()) : 0.0f;
  // The box ends left of the right edge by its width plus the atlas pixel height, leaving room for
  // the bubble.
  const float x0 = W - (bw + atlasHeight);
  // Length of the short corner ticks, 1% of the width.
  const float t = W / 100;
  const float b = u < v ? 0.0f : (u > H - v / 2 ? H : u) - v;
  levelLines_->clear();
  // Fill alpha follows the fade: a = 0.5 gives 0.275.
  levelLines_->drawSolidRect(eng::Vec2(x0, b), eng::Vec2(x0 + bw, b + v), eng::Color4F(0.1f, 0.1f, 0.1f, a * 0.55f));
  const eng::Color4F lc(c, a);
  // A line runs from the left edge to the box at u, then the box sides and corner ticks are drawn,
  // then a line joins the box to the bubble.
  levelLines_->drawLine(eng::Vec2(0, u), eng::Vec2(x0, u), lc);
  levelLines_->drawLine(eng::Vec2(x0, b), eng::Vec2(x0, b + v), lc);
  levelLines_->drawLine(eng::Vec2(x0 + bw, b), eng::Vec2(x0 + bw, b + v), lc);
  for (float edge : {b, b + v}) {
    levelLines_->drawLine(eng::Vec2(x0, edge), eng::Vec2(x0 + t, edge), lc);
    levelLines_->drawLine(eng::Vec2(x0 + bw - t, edge), eng::Vec2(x0 + bw, edge), lc);
  }
  levelLines_->drawLine(eng::Vec2(x0 + bw, u), eng::Vec2(W - bubble->getContentSize().width, u), lc);
  if (levelLabel_) {
    setTextIfChanged(levelLabel_.get(), text);
    levelLabel_->setTextColor(eng::Color4B(255, 255, 255, alpha));
    // Node opacity stays full; the fade is applied through the text color's alpha.
    levelLabel_->setOpacity(255);
    levelLabel_->setPosition(x0 + bw / 2, b + v / 2);
  }
}

void PowerUIAndTouchLayer::placeDelay(eng::Sprite* marker, float d, float W, float H) {
  if (!marker || !iconTexture_) return;
  const float T = timeSpan();
  // Center is zero delay and positive delays move left: W 400 and T 10 give x 160 for d = 1, and
  // 400 for d = -5.
  float x = W / 2 - W / T * d;
  // NaN falls back to the center; infinities are handled by the branches below.
  if (std::isnan(x)) x = W / 2;
  // Delay icons hang just below the position icon at the top.
  const float y = H - heightOf(positionMarker_.get());
  // Left of the plot the sideways icon's left half is shown at x 0, anchored at its left edge
  // mid-height; without that texture the upright icon is clamped to x 0 instead.
  if (x < 0 && sidewaysTexture_) {
    if (marker->getTexture() != sidewaysTexture_.get()) marker->setTexture(sidewaysTexture_.get());
    const eng::Rect r = leftHalf(sidewaysTexture_.get());
    if (!(marker->getTextureRect() == r)) marker->setTextureRect(r);
    marker->setAnchorPoint(eng::Vec2(0, 0.5f));
    marker->setPosition(0, y);
    return;
  }
  if (marker->getTexture() != iconTexture_.get()) marker->setTexture(iconTexture_.get());
  const eng::Rect r = lowerHalf(iconTexture_.get());
  if (!(marker->getTextureRect() == r)) marker->setTextureRect(r);
  marker->setAnchorPoint(eng::Vec2(0.5f, 1));
  // Positions right of the plot clamp to W.
  marker->setPosition(std::min(std::max(x, 0.0f), W), y);
}

void PowerUIAndTouchLayer::drawMarkers(float W, float H) {
  AnalyzerModel& m = model();
  const bool roll = m.isRollMode();
  const bool stopped = isStopped();
  const bool connected = m.isConnected();

  // Level markers.
  if (!roll && m.power.triggerOnPower) {
    // The committed bubble shows only outside roll mode with power triggering, in the channel
    // color when connected and white otherwise.
    placeLevel(levelMarker_.get(), m.power.triggerLevelDbm, connected ? channelColor(0) : WHITE, 1, false, W, H);
    if (levelMarker_) levelMarker_->setOpacity(255);
    // The pending readout stays full while dragging, then fades from 1 to 0 over one second after
    // release.
    if (touchMode_ == TOUCH_LEVEL) levelMarkerFade_ = 1;
    else if (levelMarkerFade_ > 0) levelMarkerFade_ = std::max(0.0f, levelMarkerFade_ - dt_);
    if (levelMarkerFade_ <= 0) hideLevelReadout();
    else placeLevel(pendingLevelMarker_.get(), pendingLevelDbm_, WHITE, levelMarkerFade_, true, W, H);
  } else {
    if (levelMarker_) levelMarker_->setOpacity(0);
    hideLevelReadout();
  }

  // Position and delay markers.
  if (stopped || !roll) {
    const eng::Color3B c = connected ? CYAN : WHITE;
    if (positionMarker_) {
      positionMarker_->setOpacity(255);
      positionMarker_->setColor(c);
      // The position marker is fixed at top center; delays are placed relative to it.
      positionMarker_->setPosition(W / 2, H);
    }
    if (delayMarker_) {
      delayMarker_->setOpacity(255);
      delayMarker_->setColor(c);
      placeDelay(delayMarker_.get(), m.power.triggerDelay, W, H);
    }
    // The pending delay icon fades twice as fast, in half a second after the drag ends.
    if (touchMode_ == TOUCH_DELAY) delayMarkerFade_ = 1;
    else if (delayMarkerFade_ > 0) delayMarkerFade_ = std::max(0.0f, delayMarkerFade_ - 2 * dt_);
    if (pendingDelayMarker_) {
      if (delayMarkerFade_ <= 0) {
        pendingDelayMarker_->setOpacity(0);
      } else {
        pendingDelayMarker_->setOpacity(uint8_t(delayMarkerFade_ * 255));
        pendingDelayMarker_->setColor(WHITE);
        placeDelay(pendingDelayMarker_.get(), pendingDelay_, W, H);
      }
    }
    // The delay label.
    if (delayLabel_) {
      // While dragging or still fading, the label shows pendingDelay_ and fades in or out at 2 per
      // second; its background is re-centered because the text width changes.
      if (touchMode_ == TOUCH_DELAY || delayLabelFade_ > 0) {
        setTextIfChanged(delayLabel_.get(), formatAuto(pendingDelay_) + "s");
        const eng::Size ls = delayLabel_->getContentSize();
        if (eng::Node* bg = delayLabel_->getChildByTag(DELAY_LABEL_BACKGROUND_TAG))
          bg->setPosition(ls.width / 2, ls.height / 2);
        if (touchMode_ == TOUCH_DELAY) {
          delayLabelFade_ += 2 * dt_;
          delayLabel_->setTextColor(eng::Color4B(0, 255, 255, 255));
        } else {
          delayLabelFade_ -= 2 * dt_;
          delayLabel_->setTextColor(eng::Color4B(255, 255, 255, 255));
        }
        delayLabelFade_ = std::clamp(delayLabelFade_, 0.0f, 1.0f);
        delayLabel_->setOpacity(uint8_t(delayLabelFade_ * 255));
        if (delayLabel_->getPositionY() != H) delayLabel_->setPositionY(H);
        const float offset = levelBoxSize_.width / 2 + widthOf(positionMarker_.get()) / 2;
        // The label sits beside the position marker on the side of the delay's sign; a 0.5 s move
        // starts only when none is running, so a new target waits for the current move.
        const float target = pendingDelay_ >= 0 ? W / 2 + offset : W / 2 - offset;
        if (delayLabel_->getPositionX() != target && delayLabel_->getNumberOfRunningActions() == 0)
          delayLabel_->runAction(eng::MoveTo::create(0.5f, eng::Vec2(target, H)));
      } else {
        delayLabel_->setOpacity(0);
      }
    }
  } else {
    // Rolling live hides all four.
    for (eng::Node* n : {static_cast<eng::Node*>(positionMarker_.get()), static_cast<eng::Node*>(delayMarker_.get()),
                         static_cast<eng::Node*>(pendingDelayMarker_.get()), static_cast<eng::Node*>(delayLabel_.get())})
      if (n) n->setOpacity(0);
  }
}

void PowerUIAndTouchLayer::drawReadouts(float W, float H) {
  // The texts are made again only when a slot, a value or the unit changed.
  AnalyzerModel& m = model();
  // The key holds slot choices, measured values, attenuation offset and unit flag, and is compared
  // bytewise with the previous one, so any change in them rebuilds the lines.
  ReadoutKey key;
  for (size_t i = 0; i < MEASUREMENT_SLOT_COUNT; ++i) key.slots[i] = m.power.measurementSlots[i];
  key.values = readMeasurements(m);
  key.offset = m.attenuationOffsetDb();
  key.watts = m.common.unitsMilliwatt != 0 ? 1u : 0u;
  if (!readoutKeyValid_ || std::memcmp(&key, &readoutKey_, sizeof key) != 0) {
    readoutKey_ = key;
    readoutKeyValid_ = true;
    labelLines_ = measurementLabelLines(m);
    valueLines_ = measurementValueLines(m, key.values);
  }
  const std::vector<std::string>& labels = labelLines_;
  const std::vector<std::string>& values = valueLines_;
  // The row count is the shorter list, or zero if either is empty.
  const size_t lines = labels.empty() || values.empty() ? 0 : std::min(labels.size(), values.size());
  // Surplus pairs leave first.
  while (readoutLabels_.size() > lines) {
    readoutLabels_.back()->removeFromParentAndCleanup(true);
    readoutValues_.back()->removeFromParentAndCleanup(true);
    readoutLabels_.pop_back();
    readoutValues_.pop_back();
  }
  if (lines == 0) {
    // With no rows the panel is removed too; a later frame with rows creates it again.
    if (panel_) {
      panel_->removeFromParentAndCleanup(true);
      panel_.reset();
    }
    return;
  }
  const float s = fontSize_;
  if (!panel_) {
    // The panel starts at zero size; its place and size are set after the rows are laid out.
    if (eng::LayerColor* p = eng::LayerColor::create(eng::Color4B(26, 26, 26, 166), 0, 0)) {
      p->setAnchorPoint(eng::Vec2(0, 1));
      addChild(p);
      panel_ = p;
    }
  }
  // xa is the shared column edge: labels right-align to it and values left-align from it, one
  // value width plus the level marker width from the right.
  const float xa = W - (readoutValueSize_.width + widthOf(levelMarker_.get()));
  const float top = H - heightOf(positionMarker_.get());
  const eng::Color3B c = channelColor(0);
  const eng::Color4B textColor(c.r, c.g, c.b, 255);
  float y = top, widestLabel = 0, widestValue = 0, steps = 0;
  for (size_t k = 0; k < lines; ++k) {
    // Rows are only created when k reaches the current count, so existing pairs are reused; if
    // creation fails the loop stops and later rows are not drawn.
    if (k == readoutLabels_.size()) {
      eng::Label* l = eng::Label::createWithTTF(labels[k], FONT, s);
      eng::Label* v = eng::Label::createWithTTF(values[k], FONT, s);
      if (!l || !v) break;
      l->setAnchorPoint(eng::Vec2(1, 1));
      v->setAnchorPoint(eng::Vec2(0, 1));
      addChild(l);
      addChild(v);
      readoutLabels_.emplace_back(l);
      readoutValues_.emplace_back(v);
    }
    eng::Label* l = readoutLabels_[k].get();
    eng::Label* v = readoutValues_[k].get();
    setTextIfChanged(l, labels[k]);
    setTextIfChanged(v, values[k]);
    l->setTextColor(textColor);
    v->setTextColor(textColor);
    l->setPosition(xa, y);
    v->setPosition(xa, y);
    const eng::Size ls = l->getContentSize(), vs = v->getContentSize();
    widestLabel = std::max(widestLabel, ls.width);
    widestValue = std::max(widestValue, vs.width);
    // Each row steps down by the taller text plus a third of the font size, e.g. 16-point text 19
    // high gives 24.33.
    const float step = s / 3 + std::max(ls.height, vs.height);
    y -= step;
    steps += step;
  }
  if (panel_) {
    // The panel is anchored top-left, a third of a font left of the widest label and above the
    // first row; its width adds both columns and two thirds of the font size.
    panel_->setPosition(xa - widestLabel - s / 3, top + s / 3);
    panel_->setContentSize(eng::Size(2 * s / 3 + widestLabel + widestValue, s / 3 + steps));
  }
}

void PowerUIAndTouchLayer::drawGroundMarkers() {
  const int active = model().power.activeChannel;
  for (int i = 0; i < 2; ++i) {
    eng::Scale9Sprite* marker = ground_[size_t(i)].get();
    eng::Label* label = groundLabels_[size_t(i)].get();
    // Disabled channels are hidden but still laid out.
    const uint8_t opacity = channelEnabled(i) ? 255 : 0;
    const float offset = channelVerticalOffset(i);
    const float left = groundInsetLeft_[size_t(i)], right = groundInsetRight_[size_t(i)];
    float labelWidth = 0;
    if (label) {
      label->setOpacity(opacity);
      setTextIfChanged(label, channelLabel(i));
      labelWidth = label->getContentSize().width;
    }
    float markerHeight = 0;
    if (marker) {
      marker->setOpacity(opacity);
      marker->setColor(channelColor(i));
      marker->setAnchorPoint(eng::Vec2(0, 0));
      // The marker's bottom sits at the channel's vertical offset at the left edge; its width is
      // both insets plus the label width, so it grows with the label.
      marker->setPosition(0, offset);
      markerHeight = marker->getOriginalSize().height;
      marker->setPreferredSize(eng::Size(left + right + labelWidth, markerHeight));
    }
    if (label) {
      label->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
      // The label is centered in the stretchable middle, raised by the 1.21 factor above the
      // marker's mid-height.
      label->setPosition(left + labelWidth / 2, offset + 1.21f * markerHeight / 2);
    }
    const bool isActive = i == active;
    // The active channel draws at z 3, above both indices, so it wins overlaps; its label is
    // white, others grey.
    const int z = isActive ? 3 : i;
    if (marker && marker->getLocalZOrder() != z) marker->setLocalZOrder(z);
    if (label) {
      if (label->getLocalZOrder() != z) label->setLocalZOrder(z);
      label->setColor(isActive ? WHITE : GREY);
    }
  }
}

// --- touch ----------------------------------------------------------------------------------------

void PowerUIAndTouchLayer::freezeIfStopped(bool fromBegan) {
  AnalyzerModel& m = model();
  // Acts only while stopped, with at most two touches and a gesture mode set.
  if (!isStopped() || touches_.size() > 2 || touchMode_ == TOUCH_NONE) return;
  FrozenPowerView& f = m.runtime.frozenPowerView;
  // The first call of a stopped gesture snapshots the committed delay and scale indices; the view
  // fields are seeded too when called from touch-began.
  if (!f.active) {
    f.frozenDelay = m.power.triggerDelay;
    f.frozenAmplitudeScaleIndex = m.power.powerScaleIndex;
    f.frozenTimeScaleIndex = m.power.timebaseIndex;
    if (fromBegan) {
      f.viewDelay = m.power.triggerDelay;
      f.viewAmplitudeScaleIndex = m.power.powerScaleIndex;
      f.viewTimeScaleIndex = m.power.timebaseIndex;
    }
    f.active = true;
  }
  if (fromBegan) {
    // On touch-began, a disconnected device turns the freeze off again right away.
    if (!m.isConnected()) f.active = false;
    return;
  }
  // On moves, a delay drag updates the viewed delay and a pinch copies the scale indices that
  // pinchMove wrote into the model.
  if (touchMode_ == TOUCH_DELAY) f.viewDelay = pendingDelay_;
  if (touchMode_ == TOUCH_PINCH) {
    f.viewTimeScaleIndex = m.power.timebaseIndex;
    f.viewAmplitudeScaleIndex = m.power.powerScaleIndex;
  }
}

bool PowerUIAndTouchLayer::onTouchBegan(eng::Touch* touch) {
  // Touches are refused while the layer runs an action.
  if (getNumberOfRunningActions() > 0) return false;
  const eng::Vec2 p = convertToNodeSpace(touch->getLocation());
  const eng::Size size = getContentSize();
  if (!eng::Rect(0, 0, size.width, size.height).containsPoint(p)) return false;
  // Accepted touches are appended, so touches_[0] and [1] are the first two fingers that pinchMove
  // compares.
  touches_.emplace_back(touch);
  AnalyzerModel& m = model();
  const size_t n = touches_.size();
  const bool roll = m.isRollMode();
  const bool connected = m.isConnected();
  if (n == 1) {
    const int active = m.power.activeChannel;
    // The active channel's marker counts even if disabled; any enabled channel's marker under the
    // finger is grabbed and made active, channel 1 winning when both overlap.
    bool grabbed = active >= 0 && active < 2 && ground_[size_t(active)] &&
                   ground_[size_t(active)]->getBoundingBox().containsPoint(p);
    for (int i = 0; i < 2; ++i)
      if (channelEnabled(i) && ground_[size_t(i)] && ground_[size_t(i)]->getBoundingBox().containsPoint(p)) {
        grabbed = true;
        m.power.activeChannel = i;
      }
    // Priority: the level bubble, then a ground marker, then the cursor hit area, then a delay
    // drag when connected and not rolling live.
    if (connected && !roll && m.power.triggerOnPower && levelMarker_ &&
        levelMarker_->getBoundingBox().containsPoint(p)) {
      touchMode_ = TOUCH_LEVEL;
      pendingLevelDbm_ = m.power.triggerLevelDbm;
    } else if (grabbed) {
      touchMode_ = TOUCH_GROUND;
    } else if (powerCursorHit(m, p, size)) {
      // The cursor layer takes this touch.
    } else if (connected && (isStopped() || !roll)) {
      touchMode_ = TOUCH_DELAY;
      pendingDelay_ = m.power.triggerDelay;
    } else {
      touchMode_ = TOUCH_NONE;
    }
    // In the cursor branch touchMode_ keeps its previous value.
    m.runtime.touchCaptured = touchMode_ != TOUCH_NONE;
  } else if (n == 2 && connected) {
    // A second finger switches to pinch, so a pending level or delay from the first finger is not
    // committed on release; without a connection the first finger's mode stays.
    touchMode_ = TOUCH_PINCH;
    pinchSumX_ = pinchSumY_ = 0;
    m.runtime.touchCaptured = true;
  }
  // Returns true for every touch inside the layer, including a third finger; freezeIfStopped
  // ignores more than two touches.
  freezeIfStopped(true);
  return true;
}

void PowerUIAndTouchLayer::pinchMove(eng::Touch* touch) {
  AnalyzerModel& m = model();
  const auto info = m.deviceInfo();
  // Each touch reports its own movement, so the sums add up both fingers.
  const eng::Vec2 d = convertToNodeSpace(touch->getLocation()) - convertToNodeSpace(touch->getPreviousLocation());
  const eng::Touch* a = touches_[0].get();
  const eng::Touch* b = touches_[1].get();
  // Fingers spreading apart, by squared distance now versus before, step up through nextTimebase
  // and nextPowerScale; closing steps the index down by one, kept inside the table.
  const bool spreading = a->getLocation().distanceSquared(b->getLocation()) >
                         a->getPreviousLocation().distanceSquared(b->getPreviousLocation());
  pinchSumX_ += std::fabs(d.x);
  pinchSumY_ += std::fabs(d.y);
  const int timeBefore = m.power.timebaseIndex, scaleBefore = m.power.powerScaleIndex;
  const int timeCount = int(info->timebaseTable.size()), scaleCount = int(info->amplitudeScaleTable.size());
  // Each axis steps once per PINCH_STEP_POINTS of summed movement, then its sum restarts from
  // zero.
  if (pinchSumX_ >= PINCH_STEP_POINTS) {
    if (spreading) m.nextTimebase();
    else if (timeCount > 0 && timeBefore >= 1) m.power.timebaseIndex = std::min(timeBefore - 1, timeCount - 1);
    pinchSumX_ = 0;
  }
  if (pinchSumY_ >= PINCH_STEP_POINTS) {
    if (spreading) m.nextPowerScale();
    else if (scaleCount > 0 && scaleBefore > 0) m.power.powerScaleIndex = std::min(scaleBefore - 1, scaleCount - 1);
    pinchSumY_ = 0;
  }
  // The popover shows only when an index changed; a table of one entry or fewer is passed as count
  // 0.
  if (m.power.timebaseIndex != timeBefore || m.power.powerScaleIndex != scaleBefore) {
    ScalingPopoverStep step;
    step.verticalCount = scaleCount > 1 ? scaleCount : 0;
    step.verticalIndex = m.power.powerScaleIndex;
    step.verticalPrevious = scaleBefore;
    step.horizontalCount = timeCount > 1 ? timeCount : 0;
    step.horizontalIndex = m.power.timebaseIndex;
    step.horizontalPrevious = timeBefore;
    scalingPopover().showStep(step);
  }
}

void PowerUIAndTouchLayer::onTouchMoved(eng::Touch* touch) {
  // Touches this layer did not accept are ignored.
  auto it = std::find_if(touches_.begin(), touches_.end(), [&](const auto& t) { return t.get() == touch; });
  if (it == touches_.end()) return;
  AnalyzerModel& m = model();
  const eng::Size size = getContentSize();
  const float W = size.width, H = size.height;
  if (touches_.size() == 1) {
    // Single-finger drags use the frame-to-frame delta in node space.
    const eng::Vec2 d = convertToNodeSpace(touch->getLocation()) - convertToNodeSpace(touch->getPreviousLocation());
    if (touchMode_ == TOUCH_GROUND) {
      const int active = m.power.activeChannel;
      const float half = active == 0 || active == 1 ? heightOf(ground_[size_t(active)].get()) / 2 : 0.0f;
      // The offset follows the finger vertically, clamped from 0 to H minus half the marker
      // height; H 300 and a 20-high marker cap it at 290.
      const float y = std::clamp(channelVerticalOffset(active) + d.y, 0.0f, std::max(0.0f, H - half));
      setChannelVerticalOffset(y, active);
    } else if (touchMode_ == TOUCH_LEVEL) {
      const auto info = m.deviceInfo();
      // The level moves in proportion to the full range: 60 dB over H 300 gives 0.2 dB per point.
      const float f = (info->powerMaxDbm - info->powerMinDbm) / H;
      if (std::isfinite(f)) pendingLevelDbm_ += f * d.y;
    } else if (touchMode_ == TOUCH_DELAY) {
      const float T = timeSpan();
      // Dragging right lowers the delay: T 10 and W 400 make a 40-point drag subtract 1; the floor
      // -T/2 is where placeDelay puts the marker at the right edge.
      const float step = d.x * (-T / W);
      if (std::isfinite(step)) pendingDelay_ += step;
      pendingDelay_ = std::max(pendingDelay_, -T / 2);
    }
  } else if (touches_.size() == 2 && touchMode_ == TOUCH_PINCH) {
    pinchMove(touch);
  }
  // Keeps the frozen view in step after each move.
  freezeIfStopped(false);
}

void PowerUIAndTouchLayer::onTouchEnded(eng::Touch* touch) {
  auto it = std::find_if(touches_.begin(), touches_.end(), [&](const auto& t) { return t.get() == touch; });
  if (it == touches_.end()) return;
  AnalyzerModel& m = model();
  bool request = false, reset = false;
  // A level or delay drag commits its pending value when any tracked finger lifts; a level commit
  // re-arms a captured single shot and asks for a reset.
  if (touchMode_ == TOUCH_LEVEL) {
    m.power.triggerLevelDbm = pendingLevelDbm_;
    if (m.runtime.acquisitionPause == ACQ_SINGLE_CAPTURED) m.runtime.acquisitionPause = ACQ_SINGLE_ARMED;
    request = reset = true;
  } else if (touchMode_ == TOUCH_DELAY) {
    m.power.triggerDelay = pendingDelay_;
    request = true;
  }
  touches_.erase(it);
  // The popover closes once fewer than two fingers remain; the mode and capture end, and a pinch
  // requests reconfiguration, only when the last finger lifts.
  if (touches_.size() < 2) scalingPopover().stopShowing();
  if (touches_.empty()) {
    if (touchMode_ == TOUCH_PINCH) request = true;
    touchMode_ = TOUCH_NONE;
    m.runtime.touchCaptured = false;
  }
  // reset is true only after a level change.
  if (request) requestPowerReconfigure(reset);
}

void PowerUIAndTouchLayer::onTouchCancelled(eng::Touch* touch) {
  auto it = std::find_if(touches_.begin(), touches_.end(), [&](const auto& t) { return t.get() == touch; });
  if (it == touches_.end()) return;
  // Cancelling drops the touch without committing a pending level or delay and without requesting
  // reconfiguration.
  touches_.erase(it);
  if (touches_.empty()) {
    touchMode_ = TOUCH_NONE;
    model().runtime.touchCaptured = false;
  }
}

// Clears the list only; onExit resets the mode and capture flag itself.
void PowerUIAndTouchLayer::releaseTouches() { touches_.clear(); }

}  // namespace tarvo
