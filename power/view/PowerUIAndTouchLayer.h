// PowerUIAndTouchLayer: everything on the power plot that is not a trace, and the power view's
// touch handling.
//
// Drawn every frame from the model: the measurement read-out panel in the top-right corner (one
// label/value pair per chosen measurement), one ground marker per channel at the left edge (at
// the channel's vertical offset), the trigger-level bubble at the right edge, and the position
// and delay markers along the top edge. While the level or the delay is dragged, a pending
// marker follows the finger and fades out after it lifts (level: with a line, a box and the
// value; delay: with its value).
//
// Touch (one-by-one listener, not swallowing), touchMode:
//   1 pinch      two touches while connected; every 100 points of horizontal travel step the
//                time base, of vertical travel the amplitude scale (spreading: the next entry),
//                and the scaling popover shows the steps
//   2 ground     a ground marker: drags its channel up or down and makes it the active channel
//   3 level      the level bubble (connected, triggered time base, power trigger): the new level
//                is applied when the finger lifts, re-arming a held single capture
//   4 delay      anywhere else (connected, and stopped or triggered): horizontal drag of the
//                trigger delay, applied when the finger lifts
// A touch on a shown cursor line leaves touchMode 0, so the cursor layer takes it. While
// acquisition is stopped or a single capture is held, delay and pinch changes re-frame the
// frozen picture (frozenPowerView) at once.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/AnalyzerModel.h"
#include "display/DisplayConventions.h"
#include "engine/DrawNode.h"
#include "engine/Label.h"
#include "engine/Node.h"
#include "engine/Sprite.h"
#include "engine/Touch.h"

namespace tarvo {

class PowerUIAndTouchLayer : public ClippingLayer {
 public:
  enum TouchMode : int32_t { TOUCH_NONE = 0, TOUCH_PINCH = 1, TOUCH_GROUND = 2, TOUCH_LEVEL = 3, TOUCH_DELAY = 4 };
  static constexpr float PINCH_STEP_POINTS = 100.0f;
  static constexpr int DELAY_LABEL_BACKGROUND_TAG = 123;

  static PowerUIAndTouchLayer* create();
  static PowerUIAndTouchLayer* create(AnalyzerModel& model);

  using ClippingLayer::init;
  bool init(AnalyzerModel& model);
  void onEnter() override;
  void onExit() override;
  void update(float dt) override;
  void draw(eng::Renderer& renderer, const eng::Mat4& transform, uint32_t flags) override;

  // --- channels (0 the live trace, 1 the reference) -------------------------------------------
  static constexpr int channelCount() { return 2; }
  bool channelEnabled(int i) const;
  float channelVerticalOffset(int i) const;
  void setChannelVerticalOffset(float value, int i);
  eng::Color3B channelColor(int i) const;
  static const char* channelLabel(int i);

  // --- introspection (tests) -----------------------------------------------------------------
  int32_t touchMode() const { return touchMode_; }
  float fontSize() const { return fontSize_; }
  float pendingLevelDbm() const { return pendingLevelDbm_; }
  float pendingDelay() const { return pendingDelay_; }
  float levelMarkerFade() const { return levelMarkerFade_; }
  float delayMarkerFade() const { return delayMarkerFade_; }
  float delayLabelFade() const { return delayLabelFade_; }
  eng::Size levelBoxSize() const { return levelBoxSize_; }
  eng::Sprite* levelMarker() const { return levelMarker_.get(); }
  eng::Sprite* pendingLevelMarker() const { return pendingLevelMarker_.get(); }
  eng::Label* levelLabel() const { return levelLabel_.get(); }
  eng::DrawNode* levelLines() const { return levelLines_.get(); }
  eng::Sprite* positionMarker() const { return positionMarker_.get(); }
  eng::Sprite* delayMarker() const { return delayMarker_.get(); }
  eng::Sprite* pendingDelayMarker() const { return pendingDelayMarker_.get(); }
  eng::Label* delayLabel() const { return delayLabel_.get(); }
  eng::Scale9Sprite* groundMarker(int i) const { return i == 0 || i == 1 ? ground_[size_t(i)].get() : nullptr; }
  eng::Label* groundLabel(int i) const { return i == 0 || i == 1 ? groundLabels_[size_t(i)].get() : nullptr; }
  eng::Node* readoutPanel() const { return panel_.get(); }
  size_t readoutLineCount() const { return readoutLabels_.size(); }
  eng::Label* readoutLabel(size_t k) const { return k < readoutLabels_.size() ? readoutLabels_[k].get() : nullptr; }
  eng::Label* readoutValue(size_t k) const { return k < readoutValues_.size() ? readoutValues_[k].get() : nullptr; }
  size_t trackedTouches() const { return touches_.size(); }

 public:
  PowerUIAndTouchLayer() = default;  // through create()

 protected:
  ~PowerUIAndTouchLayer() override;

 private:
  AnalyzerModel& model() const { return *model_; }
  bool isStopped() const;
  void drawMarkers(float W, float H);
  void drawReadouts(float W, float H);
  void drawGroundMarkers();
  // The level-marker rule: places `bubble` for level L; for the pending marker also the label,
  // the box and the lines with factor a.
  void placeLevel(eng::Sprite* bubble, float level, eng::Color3B color, float a, bool pending, float W, float H);
  void hideLevelReadout();
  void placeDelay(eng::Sprite* marker, float delay, float W, float H);
  float timeSpan() const;  // T of the delay rule: ten divisions in seconds, 1 when unknown

  bool onTouchBegan(eng::Touch* touch);
  void onTouchMoved(eng::Touch* touch);
  void onTouchEnded(eng::Touch* touch);
  void onTouchCancelled(eng::Touch* touch);
  void freezeIfStopped(bool fromBegan);
  void pinchMove(eng::Touch* touch);
  void releaseTouches();

  AnalyzerModel* model_ = nullptr;
  float dt_ = 0;
  float fontSize_ = 16;
  float pendingLevelDbm_ = 0;
  float pendingDelay_ = 0;
  float levelMarkerFade_ = 0;
  float delayMarkerFade_ = 0;
  float delayLabelFade_ = 0;
  eng::Size levelBoxSize_, readoutValueSize_;
  std::vector<eng::RefPtr<eng::Touch>> touches_;
  int32_t touchMode_ = TOUCH_NONE;
  float pinchSumX_ = 0, pinchSumY_ = 0;
  std::array<eng::RefPtr<eng::Scale9Sprite>, 2> ground_;
  std::array<eng::RefPtr<eng::Label>, 2> groundLabels_;
  std::array<float, 2> groundInsetLeft_{}, groundInsetRight_{};
  std::vector<eng::RefPtr<eng::Label>> readoutLabels_, readoutValues_;
  eng::RefPtr<eng::Node> panel_;
  // What the read-out texts were made from (compared bytewise, so NaN values compare equal).
  struct ReadoutKey {
    std::array<uint8_t, 8> slots{};  // six slots, two always 0: no padding anywhere
    std::array<float, POWER_MEASUREMENT_COUNT> values{};
    float offset = 0;
    uint32_t watts = 0;
  };
  static_assert(sizeof(ReadoutKey) == 8 + 4 * POWER_MEASUREMENT_COUNT + 8);
  ReadoutKey readoutKey_;
  bool readoutKeyValid_ = false;
  std::vector<std::string> labelLines_, valueLines_;
  eng::RefPtr<eng::Sprite> levelMarker_, pendingLevelMarker_;
  eng::RefPtr<eng::Label> levelLabel_;
  eng::RefPtr<eng::DrawNode> levelLines_;
  eng::RefPtr<eng::Sprite> positionMarker_, delayMarker_, pendingDelayMarker_;
  eng::RefPtr<eng::Label> delayLabel_;
  eng::RefPtr<eng::Texture2D> iconTexture_, sidewaysTexture_;
  eng::RefPtr<eng::EventListenerTouchOneByOne> listener_;
};

}  // namespace tarvo
