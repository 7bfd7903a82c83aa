/*
 * Shows the axis-end labels of the plot while it is touched. init() creates four invisible labels
 * and a touch listener that only counts touches that are down. update() only stores dt. visit()
 * draws the children first, then labelStep() moves the fade level by that dt, picks the amplitude
 * range for the mode and band from the model's device info, formats the ends and pins the labels
 * to the layer's corners. The fade only advances while the update is scheduled, between onEnter
 * and onExit.
 */
#include "display/OverlayLayer.h"

#include <cmath>

#include "core/AnalyzerModel.h"
#include "core/ValueFormat.h"
#include "engine/Director.h"

namespace tarvo {

namespace {
constexpr const char* FONT = "fonts/roboto/Roboto-Regular.ttf";
const char* const INITIAL_TEXTS[4] = {"00001dbm", "00002dbm", "00003dbm", "00004dbm"};

uint8_t opacityOf(float fade) {
  // The fade level stays within 0..1.
  const float f = fade < 0 ? 0 : (fade > 1 ? 1 : fade);
  // Truncates rather than rounds: a fade of 0.5 gives 127, and only a fade of exactly 1 gives 255.
  return static_cast<uint8_t>(std::trunc(f * 255.0f));
}

std::string endText(float value, const char* unit) {
  // A NaN range end gives an empty label rather than text reading "nan".
  if (std::isnan(value)) return std::string();
  return formatSI(2, value) + unit;
}
}  // namespace

float overlayFontSize(int sizeClass) { return (sizeClass == 1 || sizeClass == 2) ? 12.0f : 10.0f; }

OverlayLayer* OverlayLayer::create(AnalyzerModel& model) { return eng::makeAutoreleased<OverlayLayer>(model); }

bool OverlayLayer::init(AnalyzerModel& model) {
  model_ = &model;
  return init();
}

bool OverlayLayer::init() {
  if (!eng::Layer::init() || !model_) return false;
  const float size = overlayFontSize(model_->runtime.displaySizeClass);
  for (int i = 0; i < 4; ++i) {
    eng::Label* l = eng::Label::createWithTTF(INITIAL_TEXTS[i], FONT, size);
    // Falls back to the system font, still named by the TTF path, before giving up.
    if (!l) l = eng::Label::createWithSystemFont(INITIAL_TEXTS[i], FONT, size);
    if (!l) return false;
    // Labels start hidden; labelStep sets every frame's opacity.
    l->setOpacity(0);
    labels_[i] = l;
    addChild(l);
  }
  listener_ = eng::EventListenerTouchOneByOne::create();
  // Not swallowing lets the layers underneath still receive the same touches.
  listener_->setSwallowTouches(false);
  listener_->onTouchBegan = [this](eng::Touch*) {
    ++touches_;
    return true;
  };
  auto ended = [this](eng::Touch*) {
    // The floor at zero matters because the count is reset on enter and exit, so an end can arrive
    // without its counted begin.
    if (touches_ > 0) --touches_;
  };
  listener_->onTouchEnded = ended;
  listener_->onTouchCancelled = ended;
  eng::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener_.get(), this);
  return true;
}

void OverlayLayer::onEnter() {
  eng::Layer::onEnter();
  touches_ = 0;
  scheduleUpdate();
}

void OverlayLayer::onExit() {
  eng::Layer::onExit();
  touches_ = 0;
  unscheduleUpdate();
}

void OverlayLayer::update(float dt) { dt_ = dt; }

void OverlayLayer::setFlags(bool spectrumMode, bool band24, bool band5, bool waterfall) {
  spectrumMode_ = spectrumMode;
  band24_ = band24;
  band5_ = band5;
  waterfall_ = waterfall;
}

void OverlayLayer::visit(eng::Renderer& renderer, const eng::Mat4& parentTransform, uint32_t flags) {
  eng::Layer::visit(renderer, parentTransform, flags);
  labelStep();
}

void OverlayLayer::labelStep() {
  // Fade.
  if (touches_ == 0) {
    // Once fully faded out, the frame hides all four labels and skips the text and position
    // updates entirely.
    if (fade_ <= 0.0f) {
      fade_ = 0.0f;
      for (auto& l : labels_) l->setOpacity(0);
      return;
    }
    // At 60 fps a full fade drops by about 0.0083 per frame, reaching zero after 120 frames, so 2
    // s.
    fade_ -= dt_ * FADE_OUT_PER_SECOND;
    if (fade_ < 0.0f) fade_ = 0.0f;  // a last step past zero must not wrap the opacity
  } else if (fade_ < 1.0f) {
    // At 60 fps this adds about 0.067 per frame, full after 15 frames.
    fade_ += dt_ * FADE_IN_PER_SECOND;
    if (fade_ > 1.0f) fade_ = 1.0f;
  }
  const uint8_t opacity = opacityOf(fade_);
  // The amplitude labels follow the fade.
  labels_[AMPLITUDE_BOTTOM]->setOpacity(opacity);
  labels_[AMPLITUDE_TOP]->setOpacity(opacity);
  // The attenuation shifts the range while an accessory is attached.
  const float offset = model_->isConnected() ? model_->attenuationOffsetDb() : 0.0f;
  // The range and the frequency labels of the mode and band.
  const auto info = model_->deviceInfo();
  float lo, hi;
  if (!spectrumMode_) {
    labels_[FIRST_FREQUENCY]->setOpacity(0);
    labels_[LAST_FREQUENCY]->setOpacity(0);
    lo = info->powerMinDbm;
    hi = info->powerMaxDbm;
  } else {
    labels_[FIRST_FREQUENCY]->setOpacity(opacity);
    labels_[LAST_FREQUENCY]->setOpacity(opacity);
    // The 5 GHz range is used only when band5 is set and band24 is not; both set or neither fall
    // back to 2.4 GHz.
    if (band5_ && !band24_) {
      lo = info->band2MinDbm;
      hi = info->band2MaxDbm;
      labels_[FIRST_FREQUENCY]->setString("5.145GHz");
      labels_[LAST_FREQUENCY]->setString("5.860GHz");
    } else {
      lo = info->band1MinDbm;
      hi = info->band1MaxDbm;
      labels_[FIRST_FREQUENCY]->setString("2.4GHz");
      labels_[LAST_FREQUENCY]->setString("2.5GHz");
    }
  }
  // Offset, and watts when milliwatt units are chosen.
  lo += offset;
  hi += offset;
  const char* unit = "dBm";
  if (model_->common.unitsMilliwatt != 0) {
    unit = "W";
    // The factor 0.001 turns the milliwatt value into watts, matching the "W" unit.
    lo = AnalyzerModel::dBmToMilliwatt(lo) * 0.001f;
    hi = AnalyzerModel::dBmToMilliwatt(hi) * 0.001f;
  }
  // Amplitude end texts.
  labels_[AMPLITUDE_BOTTOM]->setString(endText(lo, unit));
  labels_[AMPLITUDE_TOP]->setString(endText(hi, unit));
  // Label places at the layer's corners.
  const float W = getContentSize().width;
  const float H = getContentSize().height;
  labels_[FIRST_FREQUENCY]->setAnchorPoint({0, 0});
  labels_[FIRST_FREQUENCY]->setPosition({0, 0});
  labels_[LAST_FREQUENCY]->setAnchorPoint({1, 0});
  labels_[LAST_FREQUENCY]->setPosition({W, 0});
  labels_[AMPLITUDE_BOTTOM]->setAnchorPoint({1, 0});
  // Sits on top of the last-frequency label's height even in power mode, where that label is
  // transparent but still sized.
  labels_[AMPLITUDE_BOTTOM]->setPosition({W, labels_[LAST_FREQUENCY]->getContentSize().height});
  labels_[AMPLITUDE_TOP]->setAnchorPoint({1, 1});
  labels_[AMPLITUDE_TOP]->setPosition({W, H});
}

}  // namespace tarvo
