// ScalingPopoverLayer: the small overlay in the middle of the scene that shows the steps of a
// stepped scale while a pinch changes it.
//
// A row of boxes below the magnifier is the horizontal scale (the power view's time base), a
// column left of it the vertical scale (the power amplitude scale or the waterfall zoom). The
// current step, the step where the gesture began and every step between them are marked; the
// label above the magnifier prints the resulting scale. It fades in by 40 a frame while a
// gesture is under way and out by 6 a frame after it; a gesture that starts and ends between
// two frames (a mouse-wheel step) fades in fully before it fades out.
//
// Users drive it through ScalingPopoverSeam (showStep / stopShowing) or the setters below;
// every write marks a layout pass, which runs at the start of the next visit. The step boxes are
// pooled: a layout reuses the boxes it has, creates the missing ones and releases the surplus.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/AnalyzerModel.h"
#include "display/DisplayLayerFactory.h"
#include "display/ScalingPopoverSeam.h"
#include "engine/Label.h"
#include "engine/Node.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"
#include "engine/GLProgram.h"

namespace tarvo {

class ScalingPopoverLayer : public eng::Layer, public ScalingPopoverSeam {
 public:
  enum class Quadrant { IDLE, START, CURRENT };
  static constexpr int FADE_IN_STEP = 40;
  static constexpr int FADE_OUT_STEP = 6;

  static ScalingPopoverLayer* create();
  static ScalingPopoverLayer* create(AnalyzerModel& model);

  using eng::Layer::init;
  bool init(AnalyzerModel& model);
  void visit(eng::Renderer& renderer, const eng::Mat4& parentTransform, uint32_t flags) override;

  // ScalingPopoverSeam: a pinch step sets the counts and indices (the previous marks only while
  // the popover is invisible) and shows it; the end of the gesture lets it fade out.
  void showStep(const ScalingPopoverStep& step) override;
  void stopShowing() override;

  // --- state --------------------------------------------------------------------------------
  void setVerticalCount(uint32_t v) { set(verticalCount_, v); }
  void setVerticalIndex(uint32_t v) { set(verticalIndex_, v); }
  void setVerticalPrevious(uint32_t v) { set(verticalPrevious_, v); }
  void setHorizontalCount(uint32_t v) { set(horizontalCount_, v); }
  void setHorizontalIndex(uint32_t v) { set(horizontalIndex_, v); }
  void setHorizontalPrevious(uint32_t v) { set(horizontalPrevious_, v); }
  void setShowing(bool s) {
    showing_ = s;
    dirty_ = true;
  }
  uint32_t verticalCount() const { return verticalCount_; }
  uint32_t verticalIndex() const { return verticalIndex_; }
  uint32_t verticalPrevious() const { return verticalPrevious_; }
  uint32_t horizontalCount() const { return horizontalCount_; }
  uint32_t horizontalIndex() const { return horizontalIndex_; }
  uint32_t horizontalPrevious() const { return horizontalPrevious_; }
  bool isShowing() const { return showing_; }
  bool isDirty() const { return dirty_; }

  // The quadrant of step i of a row or column with this current and previous index.
  static Quadrant quadrantOf(uint32_t i, uint32_t index, uint32_t previous);

  // --- introspection (tests) ------------------------------------------------------------------
  const std::vector<eng::RefPtr<eng::Sprite>>& boxes() const { return boxes_; }
  Quadrant boxQuadrant(size_t k) const;
  eng::Label* timeLabel() const { return timeLabel_.get(); }
  eng::Label* amplitudeLabel() const { return amplitudeLabel_.get(); }
  eng::Sprite* magnifier() const { return magnifier_.get(); }
  eng::Scale9Sprite* background() const { return background_.get(); }
  float gap() const { return gap_; }
  eng::Size boxTextureSize() const { return boxTextureSize_; }
  // Runs the layout pass now when one is due (tests; visit does the same).
  void layoutIfDirty();

 public:
  ScalingPopoverLayer() = default;  // through create()

 protected:
  ~ScalingPopoverLayer() override;

 private:
  void set(uint32_t& field, uint32_t v) {
    field = v;
    dirty_ = true;
  }
  eng::Sprite* box(size_t k);
  eng::Rect quadrantRect(Quadrant q) const;
  void updateTexts();
  void layout();

  AnalyzerModel* model_ = nullptr;
  eng::RefPtr<eng::Sprite> magnifier_;
  eng::RefPtr<eng::Scale9Sprite> background_;
  eng::RefPtr<eng::Label> timeLabel_, amplitudeLabel_;
  std::vector<eng::RefPtr<eng::Sprite>> boxes_;
  bool dirty_ = false;
  bool showing_ = false;
  bool stepSinceVisit_ = false;  // a step arrived after the last visit
  bool stopWhenShown_ = false;   // the gesture ended before the popover had shown that step
  uint32_t verticalCount_ = 6, verticalIndex_ = 2, verticalPrevious_ = 0;
  uint32_t horizontalCount_ = 16, horizontalIndex_ = 10, horizontalPrevious_ = 9;
  eng::Size boxTextureSize_;
  float gap_ = 2;
  eng::Size margin_{10, 10};
};

// Sets the factory's scalingPopover entry.
void registerScalingPopover(DisplayLayerFactory& factory);

}  // namespace tarvo
