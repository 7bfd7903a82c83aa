/*
 * Builds and drives the wheels of a picker menu. layoutRow hands the wheel row to buildWheels,
 * which reads the data source into one Component per wheel and creates a Wheel scroll view of
 * title labels, or keeps the existing wheels when nothing changed. Touches and mouse-wheel steps
 * end in scrollToRow, and each frame visit snaps idle wheels from the Component's touch state and
 * lastTouchMs; onExit settles every wheel before telling the delegate.
 */
#include "menus/framework/PickerViewMenu.h"

#include <algorithm>
#include <cmath>

#include "engine/services/Clock.h"
#include "menus/framework/MenuController.h"

namespace tarvo {

// A wheel: a vertical scroll view whose mouse-wheel steps move one row at a time.
class PickerViewMenu::Wheel : public eng::ui::ScrollView {
 public:
  static Wheel* create(PickerViewMenu* owner, int component) {
    Wheel* w = eng::makeAutoreleased<Wheel>();
    if (w) {
      w->owner_ = owner;
      w->component_ = component;
    }
    return w;
  }
  // A disabled wheel reports the step unhandled; an enabled one always claims it and moves its own
  // column.
  bool scrollByWheel(float steps) override {
    if (!isEnabled()) return false;
    if (owner_) owner_->onWheelStep(component_, steps);
    return true;
  }

 private:
  PickerViewMenu* owner_ = nullptr;
  int component_ = 0;
};

PickerViewMenu* PickerViewMenu::create(const MenuContext& context) { return createMenu<PickerViewMenu>(context); }

PickerViewMenu::~PickerViewMenu() = default;

bool PickerViewMenu::init() {
  if (!MenuLayer::init()) return false;
  scrollView()->setBounceEnabled(false);
  scrollView()->setScrollBarEnabled(false);
  wheelRow_ = makeRow();
  addRow(wheelRow_.get());
  return true;
}

float PickerViewMenu::preferredWidth(int sizeClass) { return menuWidthForClass(sizeClass, 0.5f, 0.3f, 0.3f, 288); }

// Uses the context's clock when one is set, else the system clock; every touch time and the snap
// delay are measured with it.
int64_t PickerViewMenu::nowMs() const { return context().clock ? context().clock->nowMs() : eng::systemClock().nowMs(); }

int PickerViewMenu::rowCount(int component) const {
  return component >= 0 && component < componentCount() ? static_cast<int>(components_[component].titles.size()) : 0;
}

eng::ui::ScrollView* PickerViewMenu::wheel(int component) const {
  return component >= 0 && component < componentCount() ? components_[component].wheel.get() : nullptr;
}

// Inverts offsetForRow, switching rows halfway between them. Example n = 3, h = 10: rows 0, 1, 2
// sit at -20, -10, 0 and the formula is ceil(0.1 (y + 15)), so y = -20 gives 0, -14 gives 1 and 0
// gives 2.
int PickerViewMenu::rowForOffset(float y, int n, float h) {
  if (n <= 0 || h <= 0) return -1;
  // With one row, n h - h is zero and the formula would divide by it.
  if (n == 1) return 0;
  const float nf = static_cast<float>(n);
  const float row = std::ceil((nf - 1) / (nf * h - h) * (y + nf * h - 1.5f * h));
  if (!(row >= 0)) return 0;  // also NaN
  return std::min(static_cast<int>(row), n - 1);
}

int PickerViewMenu::rowUnderMiddle(int component) const {
  const Component& c = components_[component];
  if (!c.wheel) return -1;
  return rowForOffset(c.wheel->getInnerContainerPosition().y, static_cast<int>(c.titles.size()), rowHeight());
}

std::vector<int> PickerViewMenu::selectedRows() const {
  std::vector<int> rows;
  rows.reserve(components_.size());
  for (const Component& c : components_) rows.push_back(c.titles.empty() ? -1 : c.chosen);
  return rows;
}

void PickerViewMenu::selectRows(const std::vector<int>& rows) {
  // Before the first build the rows wait in preset_; clearing the reset flag lets buildWheels use
  // them instead of row 0.
  if (!built_) {
    preset_ = rows;
    resetSelectionOnNextLayout_ = false;
    return;
  }
  for (size_t i = 0; i < rows.size() && i < components_.size(); ++i) {
    const int r = rows[i];
    const int n = static_cast<int>(components_[i].titles.size());
    if (r < 0 || r >= n || r == components_[i].chosen) continue;
    scrollToRow(static_cast<int>(i), r, eng::ui::ScrollView::DEFAULT_AUTO_SCROLL_SECONDS);
  }
}

void PickerViewMenu::scrollToRow(int component, int row, float seconds) {
  Component& c = components_[component];
  // The choice is recorded before the wheel moves, so selectedRows reflects it at once, even
  // mid-animation or with no wheel yet.
  c.chosen = row;
  if (!c.wheel) return;
  const eng::Vec2 target(0, offsetForRow(row, static_cast<int>(c.titles.size())));
  if (seconds <= 0)
    c.wheel->setInnerContainerPosition(target);
  else
    c.wheel->scrollToPosition(target, seconds, true);
}

// --- building ----------------------------------------------------------------------------------

void PickerViewMenu::layoutRow(eng::ui::Layout* row) {
  if (row == wheelRow_.get()) buildWheels(row);
  MenuLayer::layoutRow(row);
}

void PickerViewMenu::buildWheels(eng::ui::Layout* row) {
  // The data source's answers, made safe.
  int count = dataSource_ ? std::clamp(dataSource_->numberOfComponents(), 0, MAX_COMPONENTS) : 0;
  std::vector<Component> previous;
  // The old components are set aside to carry choices and touch times over, and to be put back
  // whole if nothing changed.
  previous.swap(components_);
  components_.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    Component& c = components_[i];
    const int rows = std::clamp(dataSource_->numberOfRows(i), 0, MAX_ROWS);
    c.titles.reserve(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) c.titles.push_back(dataSource_->titleForRow(i, r));
    int chosen = 0;
    // The reset flag starts set and forces row 0 unless selectRows cleared it; the first build
    // then takes a valid preset, and later builds keep the previous choice clamped to the new
    // count, e.g. row 7 becomes 4 when 5 rows remain.
    if (!resetSelectionOnNextLayout_) {
      if (!built_) {
        if (static_cast<size_t>(i) < preset_.size() && preset_[i] >= 0 && preset_[i] < rows) chosen = preset_[i];
      } else if (static_cast<size_t>(i) < previous.size()) {
        chosen = std::min(previous[i].chosen, rows - 1);
      }
    }
    // With zero rows, rows - 1 is -1, so this lifts the choice back to 0.
    c.chosen = std::max(chosen, 0);
    if (static_cast<size_t>(i) < previous.size()) c.lastTouchMs = previous[i].lastTouchMs;
  }
  // Nothing that shapes the wheels changed (a second layout while opening, a relayout): keep
  // them as they are, with their scroll positions and touch states.
  bool same = built_ && previous.size() == components_.size() && fontSize() == builtFontSize_ &&
              rowWidth() == builtRowWidth_ && rowSpacing() == builtRowSpacing_;
  for (size_t i = 0; same && i < previous.size(); ++i) same = previous[i].titles == components_[i].titles;
  if (same) {
    // The previous components come back whole, so the choices just computed are dropped and the
    // live wheels keep labels and scroll positions.
    components_.swap(previous);
    return;
  }
  // A real rebuild consumes the reset request and the preset and records the geometry the next
  // comparison checks.
  resetSelectionOnNextLayout_ = false;
  preset_.clear();
  built_ = true;
  builtFontSize_ = fontSize();
  builtRowWidth_ = rowWidth();
  builtRowSpacing_ = rowSpacing();

  // The frame: left edge, wheels with middle edges between them, right edge. A data source
  // without components still shows one empty wheel.
  row->removeAllChildren();
  const float h = rowHeight();
  const float wheelH = wheelHeight();
  auto edge = [&](const char* file) {
    eng::ui::ImageView* image = eng::ui::ImageView::create(file);
    image->setScale9Enabled(true);
    image->setCascadeOpacityEnabled(true);
    image->setContentSize(eng::Size(image->getNaturalSize().width, wheelH));
    image->setLayoutParameter(eng::ui::LinearLayoutParameter(
        eng::ui::Margin(), eng::ui::LinearLayoutParameter::Gravity::CENTER_VERTICAL));
    return image;
  };
  eng::ui::ImageView* left = edge("left-edge.png");
  eng::ui::ImageView* right = edge("right-edge.png");
  // At least one frame is drawn, so a source with no components still shows an empty wheel;
  // middles sit only between frames.
  const int shown = std::max(count, 1);
  std::vector<eng::ui::ImageView*> middles;
  for (int i = 0; i + 1 < shown; ++i) middles.push_back(edge("middle-edge.png"));
  const float middleWidth = middles.empty() ? 0.0f : middles.front()->getContentSize().width;
  // The row's spacing margins come on top of the images, so the wheels give them up too.
  const float gaps = static_cast<float>(2 * shown) * rowSpacing();
  // The width left after edges, middles and margins is split evenly. Example: width 300, edges 10
  // each, two wheels, one middle of 6, spacing 4 so gaps 16: (300 - 10 - 10 - 6 - 16) / 2 = 129. A
  // negative result is held at 0.
  const float wheelWidth = std::max(
      0.0f, (rowWidth() - left->getContentSize().width - right->getContentSize().width -
             static_cast<float>(shown - 1) * middleWidth - gaps) /
                static_cast<float>(shown));

  row->addChild(left);
  for (int i = 0; i < shown; ++i) {
    eng::ui::ImageView* frame = eng::ui::ImageView::create("wheel.png");
    // Stretched, not nine-sliced: the image's band marks the middle row at any height.
    frame->setScale9Enabled(false);
    frame->setCascadeOpacityEnabled(true);
    frame->setContentSize(eng::Size(wheelWidth, wheelH));
    frame->setLayoutParameter(eng::ui::LinearLayoutParameter(
        eng::ui::Margin(), eng::ui::LinearLayoutParameter::Gravity::CENTER_VERTICAL));
    row->addChild(frame);
    if (i < count) {
      Component& c = components_[i];
      const int n = static_cast<int>(c.titles.size());
      Wheel* w = Wheel::create(this, i);
      w->setTag(i);
      w->setDirection(eng::ui::ScrollView::Direction::VERTICAL);
      w->setAnchorPoint(eng::Vec2());
      w->setPosition(eng::Vec2());
      w->setContentSize(eng::Size(wheelWidth, wheelH));
      w->setBounceEnabled(true);
      w->setScrollBarEnabled(false);
      w->setCascadeOpacityEnabled(true);
      // The menu's own scroll view must not take the wheel's drags over.
      w->setPropagateTouchEvents(false);
      // n rows plus VISIBLE_ROWS - 1 padding rows, so the first and last rows can reach the
      // middle; n = 3, h = 10 gives 70. An empty wheel is as high as its view.
      const float innerH = n > 0 ? static_cast<float>(n + VISIBLE_ROWS - 1) * h : wheelH;
      w->setInnerContainerSize(eng::Size(wheelWidth, innerH));
      const float pad = static_cast<float>(VISIBLE_ROWS - 1) / 2 * h;
      for (int r = 0; r < n; ++r) {
        eng::ui::Text* label = makeLabel(c.titles[r], fontSize());
        if (!label) continue;
        label->setTextColor(eng::Color4B(255, 255, 255, 255));
        label->setTag(r);
        label->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
        // Row centres run down from the top, below the padding: with inner height 70, pad 20 and h
        // = 10, row 0 sits at 45 and row 2 at 25.
        label->setPosition(eng::Vec2(wheelWidth / 2, innerH - pad - (static_cast<float>(r) + 0.5f) * h));
        w->addChild(label);
      }
      w->addTouchEventListener([this, i](eng::Ref*, eng::ui::TouchEventType type) { onWheelTouch(i, type); });
      frame->addChild(w);
      c.wheel = w;
      if (n > 0) w->setInnerContainerPosition(eng::Vec2(0, offsetForRow(c.chosen, n)));
    }
    if (i + 1 < shown) row->addChild(middles[i]);
  }
  row->addChild(right);
}

// --- touches and snapping ----------------------------------------------------------------------

void PickerViewMenu::onWheelTouch(int component, eng::ui::TouchEventType type) {
  if (component < 0 || component >= componentCount()) return;
  Component& c = components_[component];
  using eng::ui::TouchEventType;
  switch (type) {
    case TouchEventType::BEGAN:
      c.touching = true;
      c.moved = false;
      c.lastTouchMs = nowMs();
      break;
    case TouchEventType::MOVED: {
      const eng::Vec2 d = c.wheel->getTouchMovePosition() - c.wheel->getTouchBeganPosition();
      if (std::sqrt(d.x * d.x + d.y * d.y) > eng::ui::ScrollView::DRAG_THRESHOLD) c.moved = true;
      break;
    }
    case TouchEventType::ENDED: {
      c.touching = false;
      c.lastTouchMs = nowMs();
      const int n = static_cast<int>(c.titles.size());
      // A drag leaves the choice to the snap in visit; an empty wheel ignores taps.
      if (c.moved || n <= 0) break;
      // A tap: the row at the tap's distance from the middle.
      const eng::Vec2 local = c.wheel->convertToNodeSpace(c.wheel->getTouchEndPosition());
      // Turns the tap's height above the wheel's middle into an offset. Example: h = 10, wheel 50
      // high, row 1 of 3 at offset -10; a tap at 35 is one row up, so y = -20 and row 0 is chosen.
      const float y = c.wheel->getInnerContainerPosition().y - (local.y - wheelHeight() / 2);
      scrollToRow(component, rowForOffset(y, n, rowHeight()), eng::ui::ScrollView::DEFAULT_AUTO_SCROLL_SECONDS);
      break;
    }
    case TouchEventType::CANCELED:
      c.touching = false;
      c.lastTouchMs = nowMs();
      break;
  }
}

void PickerViewMenu::onWheelStep(int component, float steps) {
  if (component < 0 || component >= componentCount()) return;
  Component& c = components_[component];
  const int n = static_cast<int>(c.titles.size());
  if (n <= 0) return;
  c.lastTouchMs = nowMs();
  // Wheel up moves towards the top of the list.
  const int row = std::clamp(c.chosen - static_cast<int>(std::lround(steps)), 0, n - 1);
  scrollToRow(component, row, WHEEL_STEP_SECONDS);
}

void PickerViewMenu::visit(eng::Renderer& renderer, const eng::Mat4& parentTransform, uint32_t flags) {
  const int64_t now = nowMs();
  for (int i = 0; i < componentCount(); ++i) {
    Component& c = components_[i];
    const int n = static_cast<int>(c.titles.size());
    if (!c.wheel || n <= 0) continue;
    if (c.touching) {
      // Holding lastTouchMs at now while a finger is down makes the snap delay count from the
      // release.
      c.lastTouchMs = now;
      continue;
    }
    const bool scrolling = c.wheel->isAutoScrolling() || c.wheel->isDragging();
    // A wheel snaps only once it is neither animating nor dragged and the delay since its last
    // touch has passed.
    if (scrolling || now - c.lastTouchMs <= SNAP_DELAY_MS) continue;
    const int row = rowUnderMiddle(i);
    const float target = offsetForRow(row, n);
    // More than 0.01 away from the row's exact offset, it animates there; already on it, only the
    // choice is recorded.
    if (std::abs(c.wheel->getInnerContainerPosition().y - target) > 0.01f)
      scrollToRow(i, row, eng::ui::ScrollView::DEFAULT_AUTO_SCROLL_SECONDS);
    else
      c.chosen = row;
  }
  MenuLayer::visit(renderer, parentTransform, flags);
}

void PickerViewMenu::onExit() {
  for (int i = 0; i < componentCount(); ++i) {
    Component& c = components_[i];
    if (!c.wheel || c.titles.empty()) continue;
    // Drift stops and the wheel jumps to the row under its middle, so the delegate reads the row
    // shown even if the wheel was still moving.
    c.wheel->stopAutoScroll();
    const int row = rowUnderMiddle(i);
    c.chosen = row;
    c.wheel->setInnerContainerPosition(eng::Vec2(0, offsetForRow(row, static_cast<int>(c.titles.size()))));
    c.touching = false;
  }
  MenuLayer::onExit();
  // A picker covered by another menu is still open; only one that left the stack is closed.
  MenuController* controller = context().controller;
  const bool open = controller && controller->isOnStack(this);
  if (!open && delegate_) delegate_->pickerDidClose(this);
}

}  // namespace tarvo
