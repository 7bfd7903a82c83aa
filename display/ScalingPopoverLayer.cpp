/*
 * Builds and drives the scaling popover. init creates a magnifier sprite centred on the layer, a
 * nine-slice background behind it and two labels at its top corners, then sets default step
 * counts. showStep, stopShowing and the setters only change state and set dirty_. The next visit
 * runs layout, which rewrites the label texts from the model, places a row of step boxes below the
 * magnifier and a column to its left, fits the background around them and frees surplus boxes.
 * visit also moves opacity toward 255 or 0 each frame and completes a deferred stop once fully
 * opaque.
 */
#include "display/ScalingPopoverLayer.h"

#include <algorithm>

#include "core/ValueFormat.h"
#include "engine/Director.h"

namespace tarvo {

namespace {
constexpr const char* FONT = "fonts/roboto/Roboto-Regular.ttf";
constexpr const char* BOX_IMAGE = "ScalingPopoverBox.png";
constexpr const char* BACKGROUND_IMAGE = "ScalingPopoverBackground.png";
constexpr const char* MAGNIFIER_IMAGE = "magnifying-glass.png";
constexpr int Z_FRONT = 10;
}  // namespace

ScalingPopoverLayer* ScalingPopoverLayer::create() { return create(AnalyzerModel::getInstance()); }
ScalingPopoverLayer* ScalingPopoverLayer::create(AnalyzerModel& model) {
  return eng::makeAutoreleased<ScalingPopoverLayer>(model);
}

ScalingPopoverLayer::~ScalingPopoverLayer() = default;

bool ScalingPopoverLayer::init(AnalyzerModel& model) {
  if (!eng::Layer::init()) return false;
  model_ = &model;
  setCascadeOpacityEnabled(true);
  // 1.
  float fontSize = 17;
  // Display size class 0 gets 14-point text and boxes that touch; every other class gets 17-point
  // text and a 2-point gap between boxes.
  if (model.runtime.displaySizeClass == 0) {
    fontSize = 14;
    gap_ = 0;
  } else {
    gap_ = 2;
  }
  margin_ = eng::Size(10, 10);
  // The box texture holds four quadrants. Its full size is read once from a throwaway sprite and
  // halved later to give one box. If the image fails to load, the size is left unchanged.
  if (eng::Sprite* probe = eng::Sprite::create(BOX_IMAGE)) boxTextureSize_ = probe->getContentSize();
  const eng::Size size = getContentSize();
  const eng::Vec2 centre(size.width / 2, size.height / 2);
  // 2.
  magnifier_ = eng::Sprite::create(MAGNIFIER_IMAGE);
  // A missing image falls back to an empty sprite, so later code can use magnifier_ without null
  // checks.
  if (!magnifier_) magnifier_ = eng::Sprite::create();
  magnifier_->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
  magnifier_->setPosition(centre);
  addChild(magnifier_.get(), Z_FRONT);
  // 3.
  background_ = eng::Scale9Sprite::create(BACKGROUND_IMAGE);
  if (!background_) background_ = eng::Scale9Sprite::create();
  background_->setScale9Enabled(true);
  background_->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
  const eng::Size m = magnifier_->getContentSize();
  // This first size is 1.5 times the magnifier; layout replaces it with a size fitted to the boxes
  // and labels.
  background_->setPreferredSize(eng::Size(m.width * 1.5f, m.height * 1.5f));
  background_->setPosition(centre);
  // Z order -1 keeps the background behind the boxes (default order) and behind the magnifier and
  // labels (Z_FRONT).
  addChild(background_.get(), -1);
  // 4.
  const eng::Rect box = magnifier_->getBoundingBox();
  // These texts give the labels a size until the first layout rewrites them from the model.
  timeLabel_ = eng::Label::createWithTTF("T:20 Hz", FONT, fontSize);
  amplitudeLabel_ = eng::Label::createWithTTF("A:20 dbM", FONT, fontSize);
  if (timeLabel_) {
    timeLabel_->setAnchorPoint(eng::Vec2(0.5f, 0));
    // Anchor y 0 makes both labels sit on the magnifier's top edge, the time label centred on its
    // right corner and the amplitude label on its left.
    timeLabel_->setPosition(box.getMaxX(), box.getMaxY());
    addChild(timeLabel_.get(), Z_FRONT);
  }
  if (amplitudeLabel_) {
    amplitudeLabel_->setAnchorPoint(eng::Vec2(0.5f, 0));
    amplitudeLabel_->setPosition(box.getMinX(), box.getMaxY());
    addChild(amplitudeLabel_.get(), Z_FRONT);
  }
  // 5.
  verticalCount_ = 6;
  verticalIndex_ = 2;
  verticalPrevious_ = 0;
  horizontalCount_ = 16;
  horizontalIndex_ = 10;
  horizontalPrevious_ = 9;
  showing_ = false;
  // Marking the layer dirty makes the first visit lay out the defaults even if no setter is ever
  // called.
  dirty_ = true;
  return true;
}

// --- users ------------------------------------------------------------------------------------------

void ScalingPopoverLayer::showStep(const ScalingPopoverStep& step) {
  // Negative counts or indices in the step become 0; a count of 0 hides that row or column in
  // layout.
  auto count = [](int v) { return static_cast<uint32_t>(std::max(v, 0)); };
  setHorizontalCount(count(step.horizontalCount));
  setHorizontalIndex(count(step.horizontalIndex));
  setVerticalCount(count(step.verticalCount));
  setVerticalIndex(count(step.verticalIndex));
  // The marks of the starting step are written only while the popover is invisible, so a
  // gesture of several steps keeps the step where it began.
  if (getOpacity() == 0) {
    setHorizontalPrevious(count(step.horizontalPrevious));
    setVerticalPrevious(count(step.verticalPrevious));
  }
  setShowing(true);
  // Records that a step arrived since the last visit and cancels any deferred stop, so a new step
  // keeps the popover showing.
  stepSinceVisit_ = true;
  stopWhenShown_ = false;
}

void ScalingPopoverLayer::stopShowing() {
  // A gesture that began and ended between two frames (a mouse-wheel step is one such pinch)
  // still shows its step: the popover fades in fully before it fades out.
  if (stepSinceVisit_) {
    stopWhenShown_ = true;
    return;
  }
  setShowing(false);
}

// --- layout -------------------------------------------------------------------------------------------

ScalingPopoverLayer::Quadrant ScalingPopoverLayer::quadrantOf(uint32_t i, uint32_t index, uint32_t previous) {
  // Example: index 10 and previous 9 mark step 10 CURRENT and step 9 START. With index 3 and
  // previous 7, steps 4 to 6 are also CURRENT. When index equals previous, the index test runs
  // first, so that step is CURRENT.
  if (i == index) return Quadrant::CURRENT;
  if (i == previous) return Quadrant::START;
  const uint32_t lo = std::min(index, previous), hi = std::max(index, previous);
  if (lo < i && i < hi) return Quadrant::CURRENT;
  return Quadrant::IDLE;
}

eng::Rect ScalingPopoverLayer::quadrantRect(Quadrant q) const {
  // START uses the quadrant at (bw, 0), CURRENT the one at (0, bh) and IDLE the one at the origin,
  // each half the texture's width and height.
  const float bw = boxTextureSize_.width / 2, bh = boxTextureSize_.height / 2;
  switch (q) {
    case Quadrant::START: return eng::Rect(bw, 0, bw, bh);
    case Quadrant::CURRENT: return eng::Rect(0, bh, bw, bh);
    case Quadrant::IDLE: break;
  }
  return eng::Rect(0, 0, bw, bh);
}

ScalingPopoverLayer::Quadrant ScalingPopoverLayer::boxQuadrant(size_t k) const {
  // Recovers the quadrant by comparing the box's texture rect with each quadrant's rect; an index
  // past the pool counts as IDLE.
  if (k >= boxes_.size()) return Quadrant::IDLE;
  const eng::Rect r = boxes_[k]->getTextureRect();
  if (r == quadrantRect(Quadrant::START)) return Quadrant::START;
  if (r == quadrantRect(Quadrant::CURRENT)) return Quadrant::CURRENT;
  return Quadrant::IDLE;
}

eng::Sprite* ScalingPopoverLayer::box(size_t k) {
  // layout asks for k in order, so a new box is created only when k equals boxes_.size(). A failed
  // load returns null, and layout then stops filling that row or column.
  if (k < boxes_.size()) return boxes_[k].get();
  eng::Sprite* b = eng::Sprite::create(BOX_IMAGE);
  if (!b) return nullptr;
  b->setTextureRect(quadrantRect(Quadrant::IDLE));
  addChild(b);
  boxes_.emplace_back(b);
  return b;
}

void ScalingPopoverLayer::updateTexts() {
  AnalyzerModel& m = *model_;
  const auto info = m.deviceInfo();
  std::string time, amplitude;
  // In spectrum mode only the amplitude text is set, from the current band's packets and sweep
  // period divided by 2 for waterfall option 1, by 5 for option 2 and by 1 otherwise. For example,
  // option 2, 4 packets and period 0.01 give (500/5) × 4 × 0.01 = 4. In every other mode only the
  // time text is set.
  if (m.isSpectrumMode()) {
    const int option = m.spectrum.waterfallOption;
    const float d = option == 1 ? 2.0f : option == 2 ? 5.0f : 1.0f;
    const bool band5 = m.currentBand() == BAND_5G;
    const float packets = band5 ? info->band2PacketsPerSweep : info->band1PacketsPerSweep;
    const float period = band5 ? info->band2SweepPeriod : info->band1SweepPeriod;
    amplitude = "A: " + formatSI(0, (500 / d) * packets * period) + "s";
  } else if (info->timebaseTable.empty()) {
    time = "T: --";
  } else {
    const int last = static_cast<int>(info->timebaseTable.size()) - 1;
    // Clamping into the table means an out-of-range timebaseIndex shows the first or last entry.
    const int index = std::clamp<int>(m.power.timebaseIndex, 0, last);
    time = "T: " + formatSI(0, info->timebaseTable[static_cast<size_t>(index)]) + "s";
  }
  // Comparing first means a label is only set when its text actually changes.
  if (timeLabel_ && timeLabel_->getString() != time) timeLabel_->setString(time);
  if (amplitudeLabel_ && amplitudeLabel_->getString() != amplitude) amplitudeLabel_->setString(amplitude);
}

void ScalingPopoverLayer::layout() {
  // 1, 2.
  updateTexts();
  // A label whose axis has no steps is made transparent rather than removed, so its size still
  // counts in the background sums below.
  if (timeLabel_) timeLabel_->setOpacity(horizontalCount_ > 0 ? 255 : 0);
  if (amplitudeLabel_) amplitudeLabel_->setOpacity(verticalCount_ > 0 ? 255 : 0);
  // 3.
  const eng::Rect M = magnifier_->getBoundingBox();
  const float bw = boxTextureSize_.width / 2, bh = boxTextureSize_.height / 2;
  size_t k = 0;
  // 4. The row hangs below the magnifier, step 0 at the left.
  const bool row = horizontalCount_ > 0;
  // Example: 16 boxes of width 20 with gap 2 give (20+2) × 16 − 2 = 350 points, centred on the
  // magnifier's middle.
  const float RW = row ? (bw + gap_) * float(horizontalCount_) - gap_ : 0.0f;
  float x = M.getMidX() - RW / 2;
  for (uint32_t i = 0; i < horizontalCount_; ++i, ++k) {
    eng::Sprite* b = box(k);
    if (!b) break;
    const eng::Rect r = quadrantRect(quadrantOf(i, horizontalIndex_, horizontalPrevious_));
    if (!(b->getTextureRect() == r)) b->setTextureRect(r);
    b->setAnchorPoint(eng::Vec2(0, 1));
    // Anchor (0, 1) hangs each box's top-left corner on the magnifier's bottom edge.
    b->setPosition(x, M.getMinY());
    x += bw + gap_;
  }
  // 5. The column stands left of the magnifier, step 0 at the bottom.
  const float CH = verticalCount_ > 0 ? (bh + gap_) * float(verticalCount_) - gap_ : 0.0f;
  // The column is centred a sixth of the magnifier's height above its middle. Each box's
  // bottom-right corner sits on the magnifier's left edge.
  float y = M.getMidY() + M.size.height / 6 - CH / 2;
  // k carries on from the row, so the column's boxes follow the row's boxes in the pool.
  for (uint32_t i = 0; i < verticalCount_; ++i, ++k) {
    eng::Sprite* b = box(k);
    if (!b) break;
    const eng::Rect r = quadrantRect(quadrantOf(i, verticalIndex_, verticalPrevious_));
    if (!(b->getTextureRect() == r)) b->setTextureRect(r);
    b->setAnchorPoint(eng::Vec2(1, 0));
    b->setPosition(M.getMinX(), y);
    y += bh + gap_;
  }
  // 6.
  const eng::Size ts = timeLabel_ ? timeLabel_->getContentSize() : eng::Size();
  const eng::Size as = amplitudeLabel_ ? amplitudeLabel_->getContentSize() : eng::Size();
  // Example: magnifier 60×60, widest label 50×20, row shown with bh 10, RW 350 and CH 70 give
  // width max(110, 350) = 350 and height max(90, 70) = 90. Adding the 10-point margins gives
  // 370×110.
  const float LW = std::max(ts.width, as.width), LH = std::max(ts.height, as.height);
  eng::Size S = magnifier_->getContentSize();
  S.width += LW;
  S.height += LH;
  if (row) S.height += bh;
  S.width = std::max(S.width, RW);
  S.height = std::max(S.height, CH);
  S.width += 2 * margin_.width;
  S.height += 2 * margin_.height;
  background_->setPreferredSize(S);
  const eng::Size size = getContentSize();
  // The background moves up by half the label height, and down by a quarter box height when a row
  // is shown.
  background_->setPosition(size.width / 2, size.height / 2 + LH / 2 - (row ? bh / 4 : 0.0f));
  // 7.
  while (boxes_.size() > k) {
    boxes_.back()->removeFromParentAndCleanup(true);
    boxes_.pop_back();
  }
  // 8.
  dirty_ = false;
}

void ScalingPopoverLayer::layoutIfDirty() {
  if (dirty_) layout();
}

void ScalingPopoverLayer::visit(eng::Renderer& renderer, const eng::Mat4& parentTransform, uint32_t flags) {
  layoutIfDirty();
  const int o = getOpacity();
  // Opacity rises 40 per frame while showing and falls 6 otherwise, clamped to 0..255. A full
  // fade-in takes 7 frames (6 × 40 = 240, then 255) and a full fade-out 43 frames.
  setOpacity(static_cast<uint8_t>(showing_ ? std::min(255, o + FADE_IN_STEP) : std::max(0, o - FADE_OUT_STEP)));
  // Cleared on every frame, so a stopShowing that comes after this visit stops at once unless a
  // new step arrives first.
  stepSinceVisit_ = false;
  // A stop deferred by stopShowing completes here once the fade-in reaches 255, which starts the
  // fade-out.
  if (stopWhenShown_ && getOpacity() == 255) {
    stopWhenShown_ = false;
    setShowing(false);
  }
  eng::Layer::visit(renderer, parentTransform, flags);
}

void registerScalingPopover(DisplayLayerFactory& factory) {
  // Registers a builder that creates a popover layer bound to the given model.
  factory.scalingPopover = [](AnalyzerModel& model) -> eng::Node* { return ScalingPopoverLayer::create(model); };
}

}  // namespace tarvo
