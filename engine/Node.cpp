/*
 * Implements the scene-graph node: children are owned by reference count, lifecycle calls spread
 * down the tree, each frame is visited in z order, and timers and actions are handed to the
 * director's shared Scheduler and ActionManager. insertChild retains a child and detachChild or
 * the parent's destructor releases it. Walks that call overridable code work on a copy of the
 * child list with each child retained, so an override that changes the tree cannot free a node
 * still in the copy. Draw order comes from sortedChildren, a cached stable sort rebuilt whenever
 * sortDirty_ is set. Scene, Layer and LayerColor take their size from the director's visible size
 * in init.
 */
#include "engine/Node.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/Actions.h"
#include "engine/Director.h"
#include "engine/Renderer.h"
#include "engine/Scheduler.h"
#include "engine/Touch.h"

namespace eng {

namespace {
// Pre-increments, so the first value is 1; later nodes and later insertions always get larger
// values, which break ties between equal local z.
unsigned nextArrival() {
  static unsigned counter = 0;
  return ++counter;
}
}  // namespace

// insertChild stamps a fresh value again, so sibling order follows insertion, not construction.
Node::Node() : arrival_(nextArrival()) {}

Node::~Node() {
  // Nothing may keep calling into a destroyed node.
  Director& d = *Director::getInstance();
  d.getScheduler()->unscheduleAllForTarget(this);
  d.getActionManager()->removeAllActionsFromTarget(this);
  d.getEventDispatcher()->removeEventListenersForTarget(this);
  if (contentAnimating_) d.removeAnimatingNode(this);
  // Children get no onExit or cleanup here; clearing parent_ before the release means a child
  // still held elsewhere does not point back at the destroyed parent.
  for (Node* c : children_) {
    c->parent_ = nullptr;
    c->release();
  }
}

Scheduler& Node::scheduler() { return *Director::getInstance()->getScheduler(); }
ActionManager& Node::actionManager() { return *Director::getInstance()->getActionManager(); }

bool Node::init() { return true; }

void Node::onEnter() {
  // Set before the children enter, so a child's onEnter already sees its parent running.
  running_ = true;
  // Iterate over a copy: an onEnter override may add or remove siblings.
  const std::vector<Node*> kids = children_;
  for (Node* c : kids) c->retain();
  for (Node* c : kids) {
    // The parent check skips children detached during the walk; the running check skips children
    // already entered, such as ones added mid-walk, which insertChild enters itself.
    if (c->parent_ == this && !c->running_) c->onEnter();
  }
  for (Node* c : kids) c->release();
  scheduler().resumeTarget(this);
  actionManager().resumeTarget(this);
}

void Node::onExit() {
  // The reverse of onEnter: own timers and actions pause first, the children exit, and running_ is
  // cleared last.
  scheduler().pauseTarget(this);
  actionManager().pauseTarget(this);
  const std::vector<Node*> kids = children_;
  for (Node* c : kids) c->retain();
  for (Node* c : kids) {
    if (c->parent_ == this && c->running_) c->onExit();
  }
  for (Node* c : kids) c->release();
  running_ = false;
}

void Node::cleanup() {
  stopAllActions();
  scheduler().unscheduleAllForTarget(this);
  // Walks children_ directly with no copy or retain, unlike onEnter and onExit.
  for (Node* c : children_) c->cleanup();
}

void Node::update(float) {}

void Node::draw(Renderer&, const Mat4&, uint32_t) {}

void Node::visit(Renderer& renderer, const Mat4& parentTransform, uint32_t flags) {
  // An invisible node skips its own draw and its whole subtree.
  if (!visible_) return;
  const Mat4 transform = parentTransform * getNodeToParentTransform();
  const std::vector<Node*>& kids = sortedChildren();
  // Copy the order and hold the children: a draw or visit override may change the tree.
  if (kids.empty()) {
    renderer.noteVisited(this);
    draw(renderer, transform, flags);
    return;
  }
  // The copies live on one stack shared by the whole traversal (indices, not iterators: deeper
  // visits push onto it), so a steady frame allocates nothing here once the stack has grown.
  static thread_local std::vector<Node*> held;
  // Deeper visits push above base and truncate back to it before returning, so this level's
  // entries stay at base..base+n-1 even if the vector reallocates; hence indices rather than
  // iterators.
  const size_t base = held.size(), n = kids.size();
  held.insert(held.end(), kids.begin(), kids.end());
  for (size_t k = base; k < base + n; ++k) held[k]->retain();
  size_t i = 0;
  // The list is sorted ascending, so negative z forms a prefix: with z -2, 0, 3 the -2 child draws
  // before the parent, and 0 and 3 after it.
  for (; i < n && held[base + i]->localZ_ < 0; ++i) held[base + i]->visit(renderer, transform, flags);
  renderer.noteVisited(this);
  draw(renderer, transform, flags);
  for (; i < n; ++i) held[base + i]->visit(renderer, transform, flags);
  for (size_t k = base; k < base + n; ++k) held[k]->release();
  held.resize(base);
}

// --- children --------------------------------------------------------------------------------

void Node::addChild(Node* child) { addChild(child, child ? child->localZ_ : 0, child ? child->tag_ : INVALID_TAG); }
void Node::addChild(Node* child, int z) { addChild(child, z, child ? child->tag_ : INVALID_TAG); }
void Node::addChild(Node* child, int z, int tag) { insertChild(child, z, tag); }

void Node::insertChild(Node* child, int z, int tag) {
  assert(child && "addChild(nullptr)");
  assert(child->parent_ == nullptr && "the child already has a parent");
  assert(child != this && "a node cannot be its own child");
  // Asserts only stop debug builds; this check makes release builds ignore a null, already
  // parented or self child.
  if (!child || child->parent_ || child == this) return;
  child->retain();
  child->parent_ = this;
  child->localZ_ = z;
  child->tag_ = tag;
  child->arrival_ = nextArrival();
  children_.push_back(child);
  sortDirty_ = true;
  // A child added to a running parent enters at once; otherwise it enters later with the parent's
  // onEnter.
  if (running_) child->onEnter();
}

void Node::detachChild(Node* child, size_t index, bool doCleanup) {
  if (child->running_) child->onExit();
  if (doCleanup) child->cleanup();
  // onExit/cleanup overrides may have changed the list; find the child again.
  auto it = std::find(children_.begin(), children_.end(), child);
  // If an override already removed the child, nothing else is done: no second erase and no extra
  // release.
  if (it == children_.end()) return;
  (void)index;
  children_.erase(it);
  sortDirty_ = true;
  child->parent_ = nullptr;
  // Released last, so the child object stays valid through onExit, cleanup and the erase.
  child->release();
}

void Node::removeChild(Node* child, bool doCleanup) {
  if (!child) return;
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return;
  detachChild(child, size_t(it - children_.begin()), doCleanup);
}

void Node::removeChildByTag(int tag, bool doCleanup) {
  if (Node* c = getChildByTag(tag)) removeChild(c, doCleanup);
}

void Node::removeAllChildrenWithCleanup(bool doCleanup) {
  while (!children_.empty()) detachChild(children_.back(), children_.size() - 1, doCleanup);
}

void Node::removeFromParentAndCleanup(bool doCleanup) {
  if (parent_) parent_->removeChild(this, doCleanup);
}

Node* Node::getChildByTag(int tag) const {
  for (Node* c : children_)
    if (c->tag_ == tag) return c;
  return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
  for (Node* c : children_)
    if (c->name_ == name) return c;
  return nullptr;
}

const std::vector<Node*>& Node::sortedChildren() const {
  if (sortDirty_ || sorted_.size() != children_.size()) {
    sorted_ = children_;
    // Equal z falls back to arrival: A(z 1, arrival 5), B(z 0, arrival 9), C(z 1, arrival 7) sort
    // as B, C, A.
    std::stable_sort(sorted_.begin(), sorted_.end(), [](const Node* a, const Node* b) {
      if (a->localZ_ != b->localZ_) return a->localZ_ < b->localZ_;
      return a->arrival_ < b->arrival_;
    });
    sortDirty_ = false;
  }
  return sorted_;
}

void Node::setLocalZOrder(int z) {
  if (z == localZ_) return;
  // arrival_ is left unchanged, so the node's rank among equal-z siblings still follows when it
  // was inserted.
  localZ_ = z;
  // A re-ordered node keeps its place among equals by its original insertion.
  if (parent_) parent_->sortDirty_ = true;
}

// --- geometry --------------------------------------------------------------------------------

void Node::setContentSize(const Size& s) {
  // Unchanged sizes return early, so onTransformChanged fires only on a real change.
  if (s == contentSize_) return;
  contentSize_ = s;
  onTransformChanged();
}
void Node::setPosition(const Vec2& p) { position_ = p; }
void Node::setAnchorPoint(const Vec2& a) {
  if (a == anchor_) return;
  anchor_ = a;
  onTransformChanged();
}
void Node::setScaleX(float s) { scaleX_ = s; }
void Node::setScaleY(float s) { scaleY_ = s; }
void Node::setRotation(float r) { rotation_ = r; }

Mat4 Node::getNodeToParentTransform() const {
  // T(position) · R(−rotation) · S(scale) · T(−anchor in points)
  const Vec2 a = getAnchorPointInPoints();
  // Negated because rotation_ is in degrees clockwise and the matrix rotates counter-clockwise.
  const float rad = -rotation_ * std::numbers::pi_v<float> / 180.f;
  const float c = std::cos(rad), s = std::sin(rad);
  Mat4 m;
  m.m[0] = c * scaleX_;
  m.m[1] = s * scaleX_;
  m.m[4] = -s * scaleY_;
  m.m[5] = c * scaleY_;
  // Translation moves the scaled, rotated anchor onto position: content 100x50, anchor (0.5, 0.5),
  // scale 2, position (200, 100) gives a = (50, 25), m[12] = 200 - 100 = 100, m[13] = 100 - 50 =
  // 50, so local (50, 25) lands on (200, 100).
  m.m[12] = position_.x - (m.m[0] * a.x + m.m[4] * a.y);
  m.m[13] = position_.y - (m.m[1] * a.x + m.m[5] * a.y);
  return m;
}

Mat4 Node::getNodeToWorldTransform() const {
  Mat4 m = getNodeToParentTransform();
  // Each ancestor's matrix is multiplied on the left, so the outermost ancestor applies last.
  for (const Node* p = parent_; p; p = p->parent_) m = p->getNodeToParentTransform() * m;
  return m;
}

Vec2 Node::convertToNodeSpace(const Vec2& world) const { return getWorldToNodeTransform().transformPoint(world); }
Vec2 Node::convertToWorldSpace(const Vec2& local) const { return getNodeToWorldTransform().transformPoint(local); }

Vec2 Node::convertTouchToNodeSpace(const Touch* t) const {
  return t ? convertToNodeSpace(t->getLocation()) : Vec2();
}

bool Node::hitTest(const Vec2& world) const {
  const Vec2 p = convertToNodeSpace(world);
  // The rectangle test runs in node space after the inverse world transform, so rotated and scaled
  // nodes need no special case.
  return Rect(0, 0, contentSize_.width, contentSize_.height).containsPoint(p);
}

Rect Node::getBoundingBox() const {
  const Mat4 m = getNodeToParentTransform();
  const Vec2 corners[4] = {m.transformPoint({0, 0}), m.transformPoint({contentSize_.width, 0}),
                           m.transformPoint({0, contentSize_.height}),
                           m.transformPoint({contentSize_.width, contentSize_.height})};
  float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
  // Min and max over all four corners give the axis-aligned hull, so a rotated node's box is
  // larger than its content.
  for (const Vec2& p : corners) {
    x0 = std::min(x0, p.x); x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y); y1 = std::max(y1, p.y);
  }
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

// --- colour and opacity ----------------------------------------------------------------------

void Node::setColor(const Color3B& c) { color_ = c; }
void Node::setOpacity(uint8_t o) { opacity_ = o; }

uint8_t Node::getDisplayedOpacity() const {
  unsigned v = opacity_;
  // Stops at the first ancestor without cascading; each step truncates: own 200 under a cascading
  // parent of 128 gives 200 * 128 / 255 = 100.
  for (const Node* p = parent_; p && p->cascadeOpacity_; p = p->parent_) v = v * p->opacity_ / 255;
  return static_cast<uint8_t>(v);
}

Color3B Node::getDisplayedColor() const {
  unsigned r = color_.r, g = color_.g, b = color_.b;
  // Same rule per channel: red 255 under a cascading parent with red 128 gives 128.
  for (const Node* p = parent_; p && p->cascadeColor_; p = p->parent_) {
    r = r * p->color_.r / 255;
    g = g * p->color_.g / 255;
    b = b * p->color_.b / 255;
  }
  return Color3B(uint8_t(r), uint8_t(g), uint8_t(b));
}

// --- actions and scheduling ------------------------------------------------------------------

Action* Node::runAction(Action* action) {
  assert(action && "runAction(nullptr)");
  if (!action) return nullptr;
  // The paused flag is !running_, so an action run before the node enters waits paused until
  // onEnter resumes its target.
  actionManager().addAction(action, this, !running_);
  return action;
}
void Node::stopAllActions() { actionManager().removeAllActionsFromTarget(this); }
void Node::stopAction(Action* a) { actionManager().removeAction(a); }
void Node::stopActionByTag(int tag) { actionManager().removeActionByTag(tag, this); }
Action* Node::getActionByTag(int tag) const { return actionManager().getActionByTag(tag, this); }
int Node::getNumberOfRunningActions() const { return actionManager().getNumberOfRunningActionsInTarget(this); }

void Node::scheduleUpdate() { scheduleUpdateWithPriority(0); }
// As with actions, an update scheduled off-stage starts paused and is resumed by onEnter.
void Node::scheduleUpdateWithPriority(int priority) { scheduler().scheduleUpdate(this, priority, !running_); }
void Node::unscheduleUpdate() { scheduler().unscheduleUpdate(this); }

void Node::schedule(std::function<void(float)> cb, float interval, const std::string& key) {
  schedule(std::move(cb), interval, Scheduler::REPEAT_FOREVER, 0.f, key);
}
void Node::schedule(std::function<void(float)> cb, float interval, unsigned repeat, float delay,
                    const std::string& key) {
  scheduler().schedule(std::move(cb), this, interval, repeat, delay, !running_, key);
}
void Node::scheduleOnce(std::function<void(float)> cb, float delay, const std::string& key) {
  schedule(std::move(cb), 0.f, 0, delay, key);
}
void Node::unschedule(const std::string& key) { scheduler().unschedule(key, this); }
bool Node::isScheduled(const std::string& key) const { return scheduler().isScheduled(key, this); }
void Node::unscheduleAllCallbacks() { scheduler().unscheduleAllForTarget(this); }

// --- drawing only what changed ---------------------------------------------------------------

void Node::markContentChanged() { Director::getInstance()->setNeedsRedraw(); }

void Node::setContentAnimating(bool animating) {
  // The early return keeps the director's add and remove calls paired, which the destructor relies
  // on when it checks the flag.
  if (animating == contentAnimating_) return;
  contentAnimating_ = animating;
  if (animating) Director::getInstance()->addAnimatingNode(this);
  else Director::getInstance()->removeAnimatingNode(this);
}

// --- Scene, Layer, LayerColor ----------------------------------------------------------------

bool Scene::init() {
  setContentSize(Director::getInstance()->getVisibleSize());
  return true;
}

bool Layer::init() {
  setContentSize(Director::getInstance()->getVisibleSize());
  return true;
}

LayerColor* LayerColor::create(const Color4B& color) {
  const Size s = Director::getInstance()->getVisibleSize();
  return create(color, s.width, s.height);
}

LayerColor* LayerColor::create(const Color4B& color, float w, float h) {
  auto* l = new LayerColor();
  // A failed init drops the only reference with release instead of handing out an autoreleased
  // object.
  if (!l->initWithColor(color, w, h)) {
    l->release();
    return nullptr;
  }
  l->autorelease();
  return l;
}

bool LayerColor::init() {
  const Size s = Director::getInstance()->getVisibleSize();
  // The default fill is fully transparent black.
  return initWithColor(Color4B(0, 0, 0, 0), s.width, s.height);
}

bool LayerColor::initWithColor(const Color4B& c, float w, float h) {
  if (!Layer::init()) return false;
  // The colour's alpha becomes the node's opacity, so it cascades and multiplies like any other
  // opacity.
  setColor(Color3B(c.r, c.g, c.b));
  setOpacity(c.a);
  setContentSize(Size(w, h));
  return true;
}

void LayerColor::draw(Renderer& renderer, const Mat4& transform, uint32_t) {
  // Uses the displayed values, so cascading ancestors tint and fade the fill.
  const Color3B c = getDisplayedColor();
  const Color4B col(c, getDisplayedOpacity());
  const Size s = getContentSize();
  renderer.addQuad(this, transform, Rect(0, 0, s.width, s.height), col, blend_);
}

}  // namespace eng
