/*
 * Moves an inner Layout under a clipped view, treating its position as the scroll offset within
 * the range from getMinContainerPosition to getMaxContainerPosition. Touches, whether the view's
 * own or those a child widget passes through interceptTouchEvent, run through beginScrollTouch,
 * moveScrollTouch and endScrollTouch, which follow the finger, record timed samples and on release
 * start a glide, a spring-back or nothing. update advances the animated or gliding motion each
 * frame according to motion_. The wheel, the jump and scroll calls and resizing all end in
 * moveContainer, the only place the inner container is repositioned, which resets the bar's idle
 * time and emits CONTAINER_MOVED. A child node draws the vertical bar by calling back into
 * drawScrollBar.
 */
#include "engine/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "engine/Director.h"
#include "engine/GLView.h"
#include "engine/Renderer.h"

namespace eng::ui {

namespace {
// Glide: the speed keeps this fraction per second; below kRestSpeed the glide ends.
constexpr float kGlideKeptPerSecond = 0.15f;
// Beyond an end the glide brakes much harder.
constexpr float kOvershootKeptPerSecond = 1e-4f;
// Speeds here are in points per second, the units of velocity_ and of the release speed computed
// from touch samples.
constexpr float kRestSpeed = 10;
// A release measured at 30 points per second or less ends with no glide.
constexpr float kMinFlingSpeed = 30;
// A faster release is scaled down to this speed, keeping its direction.
constexpr float kMaxFlingSpeed = 6000;
// Finger speed is measured over this window before the release.
constexpr float kVelocityWindow = 0.1f;
// Scroll bar: fully shown for this long after the content stopped, then fades out in a few
// steps. A 2-point bar needs no more, and each step is a frame to render (inside a menu, a
// redraw of the whole menu into its texture): a smooth fade would render every frame of it.
constexpr float kBarHoldSeconds = 0.5f, kBarFadeSeconds = 0.3f;
constexpr float kBarFadeSteps = 4;
}  // namespace

// A helper node with no geometry of its own: its draw forwards to the owning scroll view (set in
// init), so the bar is drawn with this node's transform and place in the drawing order.
class ScrollView::ScrollBar : public Node {
 public:
  ScrollView* owner = nullptr;
  void draw(Renderer& renderer, const Mat4& transform, uint32_t) override {
    if (owner) owner->drawScrollBar(renderer, transform);
  }
};

ScrollView::~ScrollView() = default;

// The view clips to its bounds and keeps the touches it claims. The inner container sits at z 0
// and the bar at 1 << 20, so the bar is drawn over the content; both are protected children, so
// the addChild overloads and removeAllChildrenWithCleanup below never reach them.
bool ScrollView::init() {
  if (!Layout::init()) return false;
  setClippingEnabled(true);
  setTouchEnabled(true);
  setPropagateTouchEvents(false);
  inner_ = Layout::create();
  addProtectedChild(inner_.get(), 0);
  auto* bar = makeAutoreleased<ScrollBar>();
  bar->owner = this;
  bar_ = bar;
  addProtectedChild(bar, 1 << 20);
  return true;
}

void ScrollView::onEnter() {
  Layout::onEnter();
  // Scheduled here, not in init: removal with clean-up drops a node's update.
  scheduleUpdate();
}

// Passes the current position through the clamp again, so content left pulled beyond an end is
// brought back into range at once.
void ScrollView::setDirection(Direction d) {
  direction_ = d;
  setInnerContainerPosition(getInnerContainerPosition());
}

// --- geometry --------------------------------------------------------------------------------

Size ScrollView::getInnerContainerSize() const { return inner_ ? inner_->getContentSize() : Size(); }
Vec2 ScrollView::getInnerContainerPosition() const { return inner_ ? inner_->getPosition() : Vec2(); }

// The x end is capped at 0, but y is not. When the inner container may be smaller, a view of 400
// and an inner of 300 give min y 100, which getMaxContainerPosition also returns, so the content
// rests at the top. In the usual case, a view of 400 and an inner of 1000 give y from -600 to 0.
Vec2 ScrollView::getMinContainerPosition() const {
  const Size v = getContentSize(), in = getInnerContainerSize();
  return Vec2(std::min(0.f, v.width - in.width), v.height - in.height);
}

Vec2 ScrollView::getMaxContainerPosition() const {
  const Size v = getContentSize(), in = getInnerContainerSize();
  return Vec2(0, std::max(0.f, v.height - in.height));
}

// getMaxContainerPosition is never below getMinContainerPosition on either axis, which std::clamp
// requires.
Vec2 ScrollView::clampPosition(Vec2 p) const {
  const Vec2 lo = getMinContainerPosition(), hi = getMaxContainerPosition();
  return Vec2(std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y));
}

// Beyond an end, the finger's travel counts half and at most half the view. With hi.y 0 and a view
// height of 400, raw 100 shows at 50, and raw 500 shows at 200 rather than 250. Without bounce,
// raw is simply clamped.
Vec2 ScrollView::rubberBand(Vec2 raw) const {
  if (!bounce_) return clampPosition(raw);
  const Vec2 lo = getMinContainerPosition(), hi = getMaxContainerPosition();
  const Size v = getContentSize();
  auto axis = [](float r, float l, float h, float half) {
    if (r > h) return h + std::min((r - h) * 0.5f, half);
    if (r < l) return l - std::min((l - r) * 0.5f, half);
    return r;
  };
  return Vec2(axis(raw.x, lo.x, hi.x, v.width * 0.5f), axis(raw.y, lo.y, hi.y, v.height * 0.5f));
}

// Undoes the halving, so a drag that starts on pulled content continues in finger travel: shown 50
// past the end becomes raw 100. A position at the cap maps back to twice its overshoot.
Vec2 ScrollView::unRubberBand(Vec2 shown) const {
  if (!bounce_) return shown;
  const Vec2 lo = getMinContainerPosition(), hi = getMaxContainerPosition();
  auto axis = [](float s, float l, float h) {
    if (s > h) return h + (s - h) * 2;
    if (s < l) return l - (l - s) * 2;
    return s;
  };
  return Vec2(axis(shown.x, lo.x, hi.x), axis(shown.y, lo.y, hi.y));
}

// Unless the inner container may be smaller, it is grown to at least the view. Take a view grown
// from 400 to 500 with an inner of 1000 at y -600: its top is at 400, a gap of 0, so the new y is
// 500 - 1000 - 0 = -500, which is then clamped.
void ScrollView::applyInnerSize(Size wanted, float previousViewHeight) {
  if (!inner_) return;
  const Size view = getContentSize();
  if (!innerMayBeSmaller_) {
    wanted.width = std::max(wanted.width, view.width);
    wanted.height = std::max(wanted.height, view.height);
  }
  const Vec2 old = inner_->getPosition();
  // Keep the gap between the view's top edge and the content's top edge.
  const float topGap = previousViewHeight - (old.y + inner_->getContentSize().height);
  inner_->setContentSize(wanted);
  // Remembered so that onSizeChanged, which runs after the view's size has already changed, still
  // knows the height the gap was measured against.
  lastViewHeight_ = view.height;
  moveContainer(clampPosition(Vec2(old.x, view.height - wanted.height - topGap)));
}

// The view is unchanged here, so its current height is the previous one. The requested size is
// kept apart from the applied one so that a later view resize applies it again.
void ScrollView::setInnerContainerSize(const Size& s) {
  wantedInner_ = s;
  applyInnerSize(s, getContentSize().height);
}

// Reapplies the requested inner size, not the current one, so an inner container grown to fill a
// larger view shrinks again when the view shrinks.
void ScrollView::onSizeChanged() {
  Layout::onSizeChanged();
  applyInnerSize(wantedInner_, lastViewHeight_);
}

void ScrollView::setInnerContainerPosition(const Vec2& p) { moveContainer(clampPosition(p)); }

// No change means no callback and no event. The hold keeps this alive should a callback release
// it.
void ScrollView::moveContainer(const Vec2& p) {
  if (!inner_ || inner_->getPosition() == p) return;
  RefPtr<ScrollView> hold(this);
  // Moved by code while a finger is down (a table reloaded while the user drags it): the drag
  // goes on from the new place instead of jumping back.
  if (scrollTouchId_ >= 0 && !movingByDrag_) containerStartRaw_ += p - inner_->getPosition();
  inner_->setPosition(p);
  // Restarts the bar's idle clock, so the bar shows fully whenever the content moves.
  barIdle_ = 0;
  onContainerMoved();
  emitEvent(EventType::CONTAINER_MOVED);
}

// The callback is copied before the call so it survives if the listener replaces itself from
// inside it.
void ScrollView::emitEvent(EventType type) {
  if (!eventCallback_) return;
  RefPtr<ScrollView> hold(this);
  EventCallback cb = eventCallback_;
  cb(this, type);
}

// --- scrolling by code -----------------------------------------------------------------------

void ScrollView::jumpToPercentVertical(float percent) {
  // Any glide, spring or animation is stopped rather than finished; AUTOSCROLL_ENDED follows the
  // move only if one was stopped.
  const bool wasMoving = motion_ != Motion::NONE;
  motion_ = Motion::NONE;
  const Vec2 lo = getMinContainerPosition(), hi = getMaxContainerPosition();
  const float f = std::clamp(percent, 0.f, 100.f) / 100.f;
  // 0 percent gives min y (the top visible) and 100 gives max y: with min -600 and max 0, 25
  // percent gives -450.
  moveContainer(Vec2(getInnerContainerPosition().x, lo.y + (hi.y - lo.y) * f));
  if (wasMoving) emitEvent(EventType::AUTOSCROLL_ENDED);
}

void ScrollView::jumpToPercentHorizontal(float percent) {
  const bool wasMoving = motion_ != Motion::NONE;
  motion_ = Motion::NONE;
  const float f = std::clamp(percent, 0.f, 100.f) / 100.f;
  // x runs from 0 (the left end) at 0 percent to min x at 100 percent: with min x -300, 50 percent
  // gives -150.
  moveContainer(Vec2(getMinContainerPosition().x * f, getInnerContainerPosition().y));
  if (wasMoving) emitEvent(EventType::AUTOSCROLL_ENDED);
}

void ScrollView::scrollToPercentVertical(float percent, float seconds, bool attenuated) {
  const Vec2 lo = getMinContainerPosition(), hi = getMaxContainerPosition();
  const float f = std::clamp(percent, 0.f, 100.f) / 100.f;
  scrollToPosition(Vec2(getInnerContainerPosition().x, lo.y + (hi.y - lo.y) * f), seconds, attenuated);
}

void ScrollView::scrollToPercentHorizontal(float percent, float seconds, bool attenuated) {
  const float f = std::clamp(percent, 0.f, 100.f) / 100.f;
  scrollToPosition(Vec2(getMinContainerPosition().x * f, getInnerContainerPosition().y), seconds, attenuated);
}

void ScrollView::scrollToPosition(const Vec2& target, float seconds, bool attenuated) {
  startAnimation(clampPosition(target), seconds, attenuated);
}

// The inverse of the vertical jump mapping; it reads 0 when the range is empty.
float ScrollView::getScrolledPercentVertical() const {
  const Vec2 lo = getMinContainerPosition(), hi = getMaxContainerPosition();
  if (hi.y - lo.y <= 0) return 0;
  return std::clamp((getInnerContainerPosition().y - lo.y) / (hi.y - lo.y) * 100.f, 0.f, 100.f);
}

// x divided by min x: -150 of -300 is 50 percent. When there is nothing to scroll it reads 0.
float ScrollView::getScrolledPercentHorizontal() const {
  const float lo = getMinContainerPosition().x;
  if (lo >= 0) return 0;
  return std::clamp(getInnerContainerPosition().x / lo * 100.f, 0.f, 100.f);
}

// A non-positive duration, or no distance to cover, moves at once and reports AUTOSCROLL_ENDED.
// Otherwise only the parameters are stored, and update drives the move.
void ScrollView::startAnimation(Vec2 target, float seconds, bool attenuated) {
  const Vec2 from = getInnerContainerPosition();
  if (seconds <= 0 || from == target) {
    motion_ = Motion::NONE;
    moveContainer(target);
    emitEvent(EventType::AUTOSCROLL_ENDED);
    return;
  }
  motion_ = Motion::ANIMATED;
  animFrom_ = from;
  animTo_ = target;
  animSeconds_ = seconds;
  animElapsed_ = 0;
  animAttenuated_ = attenuated;
}

// Only the axes out of range report a bounce. On y, below min (past the top) gives BOUNCE_TOP and
// above max gives BOUNCE_BOTTOM. On x, above 0 gives BOUNCE_LEFT and below min gives BOUNCE_RIGHT.
// If the content is already in range, startAnimation sees no distance and ends at once.
void ScrollView::startSpringBack() {
  const Vec2 cur = getInnerContainerPosition();
  const Vec2 target = clampPosition(cur);
  if (cur.y < target.y) emitEvent(EventType::BOUNCE_TOP);
  if (cur.y > target.y) emitEvent(EventType::BOUNCE_BOTTOM);
  if (cur.x > target.x) emitEvent(EventType::BOUNCE_LEFT);
  if (cur.x < target.x) emitEvent(EventType::BOUNCE_RIGHT);
  startAnimation(target, BOUNCE_BACK_SECONDS, true);
}

// Reports AUTOSCROLL_ENDED on every call, whether or not anything moved; stopAutoScroll checks
// first.
void ScrollView::finishMotion() {
  motion_ = Motion::NONE;
  emitEvent(EventType::AUTOSCROLL_ENDED);
}

void ScrollView::stopAutoScroll() {
  if (motion_ != Motion::NONE) finishMotion();
}

// time_ is the clock that touch samples are stamped with. lastDt_ keeps the last non-zero step,
// which is the floor of the release-speed span.
void ScrollView::update(float dt) {
  RefPtr<ScrollView> hold(this);
  time_ += dt;
  if (dt > 0) lastDt_ = dt;
  barIdle_ += dt;
  if (motion_ == Motion::ANIMATED) {
    animElapsed_ += dt;
    // With easing, e = 1 - (1 - t)^3, an ease-out curve: t 0.5 gives 0.875. The last frame sets
    // animTo_ exactly.
    const float t = std::min(1.f, animElapsed_ / animSeconds_);
    const float e = animAttenuated_ ? 1 - (1 - t) * (1 - t) * (1 - t) : t;
    moveContainer(t >= 1 ? animTo_ : animFrom_ + (animTo_ - animFrom_) * e);
    // moveContainer ran callbacks that may have stopped or restarted the motion, so the state is
    // checked again before ending it.
    if (t >= 1 && motion_ == Motion::ANIMATED) finishMotion();
  } else if (motion_ == Motion::INERTIA) {
    const Vec2 cur = getInnerContainerPosition();
    // One Euler step of the glide.
    Vec2 p = cur + velocity_ * dt;
    const Vec2 clamped = clampPosition(p);
    // Without bounce, an axis that reaches its end stops there and loses its speed.
    if (!bounce_) {
      if (clamped.x != p.x) velocity_.x = 0;
      if (clamped.y != p.y) velocity_.y = 0;
      p = clamped;
    } else {
      // Beyond an end: brake hard, and never further than the rubber band allows.
      const float brake = std::pow(kOvershootKeptPerSecond, dt);
      const Vec2 lo = getMinContainerPosition(), hi = getMaxContainerPosition();
      const Size v = getContentSize();
      if (clamped.x != p.x) {
        velocity_.x *= brake;
        // The overshoot is capped at half the view, the rubber band's limit, and reaching the cap
        // stops that axis.
        const float capped = std::clamp(p.x, lo.x - v.width * 0.5f, hi.x + v.width * 0.5f);
        if (capped != p.x) velocity_.x = 0;
        p.x = capped;
      }
      if (clamped.y != p.y) {
        velocity_.y *= brake;
        const float capped = std::clamp(p.y, lo.y - v.height * 0.5f, hi.y + v.height * 0.5f);
        if (capped != p.y) velocity_.y = 0;
        p.y = capped;
      }
    }
    velocity_ = velocity_ * std::pow(kGlideKeptPerSecond, dt);
    moveContainer(p);
    // Below 10 points per second the glide ends, springing back if it came to rest beyond an end.
    // The motion_ check skips this when a callback has already changed the motion.
    if (motion_ == Motion::INERTIA && velocity_.length() < kRestSpeed) {
      if (isOutOfRange(getInnerContainerPosition())) startSpringBack();
      else finishMotion();
    }
  }
}

// --- touches ---------------------------------------------------------------------------------

void ScrollView::beginScrollTouch(Touch* touch) {
  // A touch on a moving view stops it in place and reports AUTOSCROLL_ENDED; touchStoppedMotion
  // reads this flag later.
  stoppedMotion_ = motion_ != Motion::NONE;
  if (stoppedMotion_) finishMotion();  // the finger catches the content
  scrollTouchId_ = touch->getId();
  touchStartLocal_ = convertToNodeSpace(touch->getLocation());
  // The start is stored in finger travel, so catching pulled content does not make it jump.
  containerStartRaw_ = unRubberBand(getInnerContainerPosition());
  dragging_ = false;
  didDrag_ = false;
  ignoreTouch_ = false;
  samples_.clear();
  samples_.push_back({time_, touchStartLocal_});
}

void ScrollView::moveScrollTouch(Touch* touch, Widget* sender) {
  // Only the touch that began scrolling counts, and only until it has been given up to a child.
  if (touch->getId() != scrollTouchId_ || ignoreTouch_ || direction_ == Direction::NONE) return;
  const Vec2 local = convertToNodeSpace(touch->getLocation());
  const Vec2 d = local - touchStartLocal_;
  // Samples older than twice the 0.1 s speed window are then dropped, keeping at least two.
  samples_.push_back({time_, local});
  while (samples_.size() > 2 && samples_.front().time < time_ - 2 * kVelocityWindow) samples_.erase(samples_.begin());
  // The drag starts once the travel along the axis exceeds DRAG_THRESHOLD and is not less than the
  // travel across it; for BOTH the whole length counts. For a vertical view, travel (3, 7) starts
  // a drag, while (8, 5) does not, and if a child sent that touch the child keeps it.
  if (!dragging_) {
    float along = 0, across = 0;
    if (direction_ == Direction::VERTICAL) along = std::fabs(d.y), across = std::fabs(d.x);
    else if (direction_ == Direction::HORIZONTAL) along = std::fabs(d.x), across = std::fabs(d.y);
    else along = d.length();
    if (along > DRAG_THRESHOLD && along >= across) {
      dragging_ = true;
      didDrag_ = true;
      if (sender) sender->cancelTouchForScroll();
      emitEvent(EventType::SCROLLING_BEGAN);
    } else if (sender && across > DRAG_THRESHOLD) {
      ignoreTouch_ = true;  // a drag across the axis belongs to the child
      return;
    } else {
      // A slight move, or the view's own touch moving across the axis, waits for more travel.
      return;
    }
  }
  const Vec2 cur = getInnerContainerPosition();
  // The position follows the finger from where the touch began; an axis the view does not scroll
  // keeps its current value.
  Vec2 raw = containerStartRaw_ + d;
  if (!scrollsX()) raw.x = unRubberBand(cur).x;
  if (!scrollsY()) raw.y = unRubberBand(cur).y;
  // Marks the move as the drag's own, so moveContainer does not shift the drag's start.
  movingByDrag_ = true;
  moveContainer(rubberBand(raw));
  movingByDrag_ = false;
}

void ScrollView::endScrollTouch() {
  // A second end for the same touch does nothing.
  if (scrollTouchId_ < 0) return;
  scrollTouchId_ = -1;
  const bool wasDragging = dragging_;
  dragging_ = false;
  if (wasDragging) emitEvent(EventType::SCROLLING_ENDED);
  // Content out of range springs back even without a drag, as when a touch caught a spring and was
  // lifted.
  if (isOutOfRange(getInnerContainerPosition())) {
    startSpringBack();
    return;
  }
  // A touch that never dragged and left the content in range reports nothing more.
  if (!wasDragging) return;
  // Speed is measured from the first sample of the last 0.1 s to the last sample, and only if the
  // last one is recent, so a finger that paused before lifting does not glide. The span is at
  // least one frame: 60 points over 0.05 s gives 1200 points per second.
  if (inertia_ && samples_.size() >= 2) {
    const Sample& last = samples_.back();
    const Sample* first = &last;
    for (const Sample& s : samples_)
      if (s.time >= time_ - kVelocityWindow) {
        first = &s;
        break;
      }
    if (last.time >= time_ - kVelocityWindow && first != &last) {
      const float span = std::max(last.time - first->time, lastDt_);
      Vec2 v = (last.position - first->position) / span;
      if (!scrollsX()) v.x = 0;
      if (!scrollsY()) v.y = 0;
      const float speed = v.length();
      if (speed > kMaxFlingSpeed) v = v * (kMaxFlingSpeed / speed);
      if (speed > kMinFlingSpeed) {
        velocity_ = v;
        motion_ = Motion::INERTIA;
        return;
      }
    }
  }
  // With no glide, the event stream ends at once.
  emitEvent(EventType::AUTOSCROLL_ENDED);
}

bool ScrollView::onTouchBegan(Touch* touch) {
  // Only one touch scrolls at a time, even if it started on a child.
  if (scrollTouchId_ >= 0) return false;  // a child's touch is scrolling
  if (!Widget::onTouchBegan(touch)) return false;
  beginScrollTouch(touch);
  return true;
}

void ScrollView::onTouchMoved(Touch* touch) {
  RefPtr<ScrollView> hold(this);
  moveScrollTouch(touch, nullptr);
  Widget::onTouchMoved(touch);
}

// The release is handled before the base class reports ENDED, so a scroll that the callback starts
// replaces the glide or spring set here instead of being replaced by it.
void ScrollView::onTouchEnded(Touch* touch) {
  RefPtr<ScrollView> hold(this);
  if (touch->getId() == scrollTouchId_) endScrollTouch();
  Widget::onTouchEnded(touch);
}

void ScrollView::onTouchCancelled(Touch* touch) {
  RefPtr<ScrollView> hold(this);
  if (touch->getId() == scrollTouchId_) endScrollTouch();
  Widget::onTouchCancelled(touch);
}

// Runs for touches of child widgets; a disabled or detached view ignores them.
void ScrollView::interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) {
  if (!isEnabled() || !isRunning()) return;
  switch (type) {
    case TouchEventType::BEGAN:
      if (scrollTouchId_ < 0 && !isTracking()) {
        beginScrollTouch(touch);
        // A touch that stopped motion counts as a catch, not a press, so the child's press is
        // cancelled at once.
        if (stoppedMotion_ && sender) sender->cancelTouchForScroll();
      }
      break;
    case TouchEventType::MOVED:
      moveScrollTouch(touch, sender);
      break;
    case TouchEventType::ENDED:
    case TouchEventType::CANCELED:
      if (touch->getId() == scrollTouchId_ && !isTracking()) endScrollTouch();
      break;
  }
}

// --- mouse wheel -----------------------------------------------------------------------------

bool ScrollView::scrollByWheel(float steps) {
  // Stops any motion without reporting it; the step reports AUTOSCROLL_ENDED only when the content
  // moved.
  if (!isEnabled() || direction_ == Direction::NONE) return false;
  motion_ = Motion::NONE;
  const Vec2 cur = getInnerContainerPosition();
  Vec2 target = cur;
  // Positive steps move y down towards min (the top) or x up towards 0 (the left end), 40 points
  // each, so 2 steps move 80 points before clamping. With BOTH, only y scrolls.
  if (scrollsY()) target.y -= steps * WHEEL_STEP_POINTS;
  else target.x += steps * WHEEL_STEP_POINTS;
  target = clampPosition(target);
  if (!(target == cur)) {
    moveContainer(target);
    emitEvent(EventType::AUTOSCROLL_ENDED);
  }
  // Returns true even at an end, so the wheel is not used elsewhere.
  return true;
}

namespace {
// Lists scroll views in drawing order as sortedChildren gives it: children with negative z before
// their parent, the rest after. Hidden subtrees are skipped.
void collectScrollViews(Node* n, std::vector<ScrollView*>& out) {
  if (!n->isVisible()) return;
  const auto& kids = n->sortedChildren();
  size_t i = 0;
  for (; i < kids.size() && kids[i]->getLocalZOrder() < 0; ++i) collectScrollViews(kids[i], out);
  if (auto* sv = dynamic_cast<ScrollView*>(n)) out.push_back(sv);
  for (; i < kids.size(); ++i) collectScrollViews(kids[i], out);
}
}  // namespace

// Walks the list starting from the front-most drawn view. The first view that is enabled, scrolls,
// lies under the point and is inside its clipping ancestors takes the wheel.
bool ScrollView::dispatchMouseWheel(const Vec2& point, float steps) {
  Scene* scene = Director::getInstance()->getRunningScene();
  if (!scene) return false;
  std::vector<ScrollView*> views;
  collectScrollViews(scene, views);
  for (auto it = views.rbegin(); it != views.rend(); ++it) {
    ScrollView* sv = *it;
    if (!sv->isRunning() || !sv->isEnabled() || !sv->isTouchEnabled() || sv->direction_ == Direction::NONE) continue;
    if (!sv->hitTest(point) || !sv->isClippingParentContainsPoint(point)) continue;
    RefPtr<ScrollView> hold(sv);
    return sv->scrollByWheel(steps);
  }
  return false;
}

void ScrollView::routeMouseWheel(GLView* view) {
  if (!view) return;
  // Wheel steps arrive as integers; the handler's third argument is unused.
  view->setMouseWheelHandler(
      [](const Vec2& point, int steps, bool) { return dispatchMouseWheel(point, static_cast<float>(steps)); });
}

// --- scroll bar ------------------------------------------------------------------------------

Rect ScrollView::getScrollBarRect() const {
  // Empty when the bar is off, the view does not scroll vertically, nothing overflows, or the
  // corners leave no track.
  if (!barEnabled_ || !scrollsY()) return Rect();
  const Size v = getContentSize(), in = getInnerContainerSize();
  if (in.height <= v.height || v.height <= 0) return Rect();
  const float track = v.height - 2 * barCorner_.y;
  if (track <= 0) return Rect();
  // The bar's length is the visible fraction of the track, but at least twice its width: a view of
  // 400, an inner of 1000 and a corner of 4 give a track of 392 and a length of 156.8.
  const float length = std::clamp(track * v.height / in.height, std::min(track, barWidth_ * 2), track);
  const Vec2 lo = getMinContainerPosition(), hi = getMaxContainerPosition();
  const float f = std::clamp((getInnerContainerPosition().y - lo.y) / (hi.y - lo.y), 0.f, 1.f);  // 0 at the top
  // At y -300 in a range of -600 to 0 the fraction is 0.5, so the bar's top is 396 - 0.5 * (392 -
  // 156.8) = 278.4.
  const float top = v.height - barCorner_.y - f * (track - length);
  return Rect(v.width - barCorner_.x - barWidth_, top - length, barWidth_, length);
}

void ScrollView::drawScrollBar(Renderer& renderer, const Mat4& transform) {
  const Rect r = getScrollBarRect();
  if (r.size.width <= 0 || r.size.height <= 0) return;
  float fade = 1;
  // Auto-hide applies only while nothing moves. The bar holds for 0.5 s, then fades in quarter
  // steps and is gone at 0.8 s; an idle time of 0.65 s gives ceil(0.5 * 4) / 4 = 0.5.
  if (barAutoHide_ && !dragging_ && motion_ == Motion::NONE) {
    if (barIdle_ >= kBarHoldSeconds + kBarFadeSeconds) return;
    if (barIdle_ > kBarHoldSeconds)
      fade = std::ceil((1 - (barIdle_ - kBarHoldSeconds) / kBarFadeSeconds) * kBarFadeSteps) / kBarFadeSteps;
  }
  // A bar opacity of 160 at fade 0.5 and full displayed opacity gives an alpha of 80.
  const float alpha = barOpacity_ * fade * getDisplayedOpacity() / 255.f;
  if (alpha <= 0) return;
  renderer.addQuad(bar_.get(), transform, r, Color4B(barColor_, uint8_t(std::lround(alpha))), BlendFunc());
}

// --- children --------------------------------------------------------------------------------

void ScrollView::addChild(Node* child) { inner_->addChild(child); }
// Children added to the view go into the inner container, so they move with the scroll.
void ScrollView::addChild(Node* child, int z) { inner_->addChild(child, z); }
void ScrollView::addChild(Node* child, int z, int tag) { inner_->addChild(child, z, tag); }

// A child of the inner container is removed from it; any other node goes through Layout.
void ScrollView::removeChild(Node* child, bool cleanup) {
  if (child && child->getParent() == inner_.get()) inner_->removeChild(child, cleanup);
  else Layout::removeChild(child, cleanup);
}

// Only the inner container's children are removed; the inner container and the bar stay.
void ScrollView::removeAllChildrenWithCleanup(bool cleanup) { inner_->removeAllChildrenWithCleanup(cleanup); }
void ScrollView::setLayoutType(Type t) { inner_->setLayoutType(t); }
Layout::Type ScrollView::getLayoutType() const { return inner_->getLayoutType(); }
void ScrollView::forceDoLayout() { inner_->forceDoLayout(); }

}  // namespace eng::ui
