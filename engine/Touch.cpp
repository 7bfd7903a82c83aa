/*
 * Routes touch and key input from the platform or tests to registered listeners. Touch listeners
 * live in touchListeners_; dispatchOrder ranks the enabled ones on every event, using the running
 * scene's draw order and fixed priorities. touchesBegan offers a new touch to listeners in that
 * order and records the id in each claimer's claimed_ list. Moves and ends reach only the
 * listeners holding that id. Key listeners are kept sorted by priority and are called in turn,
 * with no claiming. Callbacks may add or remove listeners, so each loop walks a snapshot and holds
 * references to the listeners in it.
 */
#include "engine/Touch.h"

#include <algorithm>
#include <unordered_map>

#include "engine/Director.h"
#include "engine/Node.h"

namespace eng {

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
  auto* l = new EventListenerTouchOneByOne();
  l->autorelease();
  return l;
}

EventListenerKeyboard* EventListenerKeyboard::create() {
  auto* l = new EventListenerKeyboard();
  l->autorelease();
  return l;
}

EventDispatcher::EventDispatcher() = default;
EventDispatcher::~EventDispatcher() = default;

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListenerTouchOneByOne* l, Node* node) {
  assert(l && node && !l->registered_ && "a listener is registered once, with a node");
  if (!l || !node || l->registered_) return;
  l->registered_ = true;
  l->node_ = node;
  l->fixedPriority_ = 0;
  // order_ records registration order and breaks ties between listeners of equal rank.
  l->order_ = ++orderCounter_;
  touchListeners_.emplace_back(l);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListenerTouchOneByOne* l, int priority) {
  assert(l && !l->registered_);
  if (!l || l->registered_) return;
  l->registered_ = true;
  l->node_ = nullptr;
  // A zero priority is stored as 1 so that it falls in the band after the scene's listeners.
  l->fixedPriority_ = priority == 0 ? 1 : priority;
  l->order_ = ++orderCounter_;
  touchListeners_.emplace_back(l);
}

void EventDispatcher::removeEventListener(EventListenerTouchOneByOne* l) {
  if (!l) return;
  auto it = std::find(touchListeners_.begin(), touchListeners_.end(), l);
  if (it == touchListeners_.end()) return;
  l->registered_ = false;
  l->node_ = nullptr;
  l->claimed_.clear();
  touchListeners_.erase(it);
}

void EventDispatcher::addKeyboardListener(EventListenerKeyboard* l, Node* node, int priority) {
  if (!l || l->registered_) return;
  l->registered_ = true;
  l->node_ = node;
  l->priority_ = priority;
  // upper_bound puts a new listener after every existing one of equal priority: inserting priority
  // 0 into [0, 0, 5] places it third, before the 5.
  auto at = std::upper_bound(keyListeners_.begin(), keyListeners_.end(), priority,
                             [](int p, const RefPtr<EventListenerKeyboard>& other) { return p < other->priority_; });
  keyListeners_.emplace(at, l);
}

void EventDispatcher::removeKeyboardListener(EventListenerKeyboard* l) {
  auto it = std::find(keyListeners_.begin(), keyListeners_.end(), l);
  if (it == keyListeners_.end()) return;
  (*it)->registered_ = false;
  keyListeners_.erase(it);
}

void EventDispatcher::removeEventListenersForTarget(Node* node) {
  if (!node) return;
  // Matches are collected first, because the removal calls erase from the vectors being scanned.
  std::vector<RefPtr<EventListenerTouchOneByOne>> gone;
  for (auto& l : touchListeners_)
    if (l->node_ == node) gone.push_back(l);
  for (auto& l : gone) removeEventListener(l.get());
  std::vector<RefPtr<EventListenerKeyboard>> goneKeys;
  for (auto& l : keyListeners_)
    if (l->node_ == node) goneKeys.push_back(l);
  for (auto& l : goneKeys) removeKeyboardListener(l.get());
}

void EventDispatcher::removeAllEventListeners() {
  for (auto& l : touchListeners_) {
    l->registered_ = false;
    l->node_ = nullptr;
    l->claimed_.clear();
  }
  touchListeners_.clear();
  for (auto& l : keyListeners_) l->registered_ = false;
  keyListeners_.clear();
  touches_.clear();
}

namespace {
// Draw order of the visible part of the tree, as Node::visit walks it.
void drawOrder(const Node* n, std::unordered_map<const Node*, unsigned>& index, unsigned& counter) {
  if (!n->isVisible()) return;
  const auto& kids = n->sortedChildren();
  size_t i = 0;
  // Children with a negative z-order are ranked before their parent and the rest after it, so a
  // higher index means drawn later, that is, further in front. A hidden node leaves its whole
  // subtree unranked.
  for (; i < kids.size() && kids[i]->getLocalZOrder() < 0; ++i) drawOrder(kids[i], index, counter);
  index[n] = ++counter;
  for (; i < kids.size(); ++i) drawOrder(kids[i], index, counter);
}
}  // namespace

std::vector<EventListenerTouchOneByOne*> EventDispatcher::dispatchOrder() const {
  std::unordered_map<const Node*, unsigned> index;
  unsigned counter = 0;
  if (Scene* s = Director::getInstance()->getRunningScene()) drawOrder(s, index, counter);
  struct Item {
    EventListenerTouchOneByOne* l;
    int band;        // 0 fixed negative, 1 scene graph, 2 fixed positive
    long long key;   // ascending within a band
  };
  std::vector<Item> items;
  for (auto& lp : touchListeners_) {
    EventListenerTouchOneByOne* l = lp.get();
    if (!l->enabled_) continue;
    if (l->node_) {
      if (!l->node_->isRunning()) continue;
      auto it = index.find(l->node_);
      if (it == index.end()) continue;  // hidden, or not in the running scene
      // Negating the draw index makes the front-most node sort first: index 7 gives key -7, which
      // comes before index 3 (key -3).
      items.push_back({l, 1, -static_cast<long long>(it->second)});
    } else {
      // Fixed listeners sort by their priority, so -5 comes before -1 in band 0 and 2 before 9 in
      // band 2.
      items.push_back({l, l->fixedPriority_ < 0 ? 0 : 2, l->fixedPriority_});
    }
  }
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    if (a.band != b.band) return a.band < b.band;
    if (a.key != b.key) return a.key < b.key;
    return a.l->order_ < b.l->order_;
  });
  std::vector<EventListenerTouchOneByOne*> out;
  out.reserve(items.size());
  for (auto& i : items) out.push_back(i.l);
  return out;
}

Touch* EventDispatcher::activeTouch(int id) const {
  auto it = touches_.find(id);
  return it == touches_.end() ? nullptr : it->second.get();
}

void EventDispatcher::touchesBegan(int id, Vec2 p) {
  // Input always gets a frame: whatever it changes is on screen in the frame that handles it.
  Director::getInstance()->setNeedsRedraw();
  // A second "began" for an id still down means its end was lost: cancel the old touch first.
  if (touches_.count(id)) finishTouch(id, touches_[id]->getLocation(), true);
  RefPtr<Touch> t(new Touch());
  t->release();  // the RefPtr holds the only reference
  t->id_ = id;
  t->location_ = t->previous_ = t->start_ = p;
  touches_[id] = t;
  const auto order = dispatchOrder();
  // hold keeps every listener alive even if a callback removes it from the dispatcher during this
  // loop.
  std::vector<RefPtr<EventListenerTouchOneByOne>> hold(order.begin(), order.end());
  for (EventListenerTouchOneByOne* l : order) {
    // Registration, enabled state and running state are checked again, because earlier callbacks
    // may have changed them.
    if (!l->registered_ || !l->enabled_ || !l->onTouchBegan) continue;
    if (l->node_ && !l->node_->isRunning()) continue;
    const bool claimed = l->onTouchBegan(t.get());
    if (!claimed) continue;
    // A listener that removed itself inside onTouchBegan gets no claim, since removal already
    // cleared its claimed_.
    if (l->registered_) l->claimed_.push_back(id);
    if (l->swallow_) break;
  }
}

void EventDispatcher::touchesMoved(int id, Vec2 p) { touchesMoved({{id, p}}); }

void EventDispatcher::touchesMoved(const std::vector<std::pair<int, Vec2>>& moves) {
  std::vector<RefPtr<Touch>> moved;
  for (auto& [id, p] : moves) {
    auto it = touches_.find(id);
    if (it == touches_.end()) continue;
    // Every touch in the event is updated before any listener hears of it.
    it->second->previous_ = it->second->location_;
    it->second->location_ = p;
    moved.push_back(it->second);
  }
  if (moved.empty()) return;
  Director::getInstance()->setNeedsRedraw();
  const auto order = dispatchOrder();
  std::vector<RefPtr<EventListenerTouchOneByOne>> hold(order.begin(), order.end());
  for (const RefPtr<Touch>& t : moved) {
    for (EventListenerTouchOneByOne* l : order) {
      if (!l->registered_) continue;
      // Only listeners that claimed this id hear the move; a swallowing claimer stops it from
      // reaching the claimers after it.
      if (std::find(l->claimed_.begin(), l->claimed_.end(), t->id_) == l->claimed_.end()) continue;
      if (l->onTouchMoved) l->onTouchMoved(t.get());
      if (l->swallow_) break;
    }
  }
}

void EventDispatcher::touchesEnded(int id, Vec2 p) { finishTouch(id, p, false); }
void EventDispatcher::touchesCancelled(int id, Vec2 p) { finishTouch(id, p, true); }

void EventDispatcher::cancelAllTouches() {
  std::vector<std::pair<int, Vec2>> down;
  // A snapshot is taken first because finishTouch erases entries from touches_.
  for (auto& [id, t] : touches_) down.emplace_back(id, t->getLocation());
  for (auto& [id, p] : down) finishTouch(id, p, true);
}

void EventDispatcher::finishTouch(int id, Vec2 p, bool cancelled) {
  auto it = touches_.find(id);
  if (it == touches_.end()) return;
  Director::getInstance()->setNeedsRedraw();
  RefPtr<Touch> t = it->second;
  // The touch is removed before the callbacks run, so activeTouch(id) returns nullptr inside them
  // and a new touch with the same id can begin.
  touches_.erase(it);
  t->previous_ = t->location_;
  t->location_ = p;
  // Every claiming listener hears the end, even one whose node stopped running meanwhile, so
  // no listener is left holding a touch that will never end.
  std::vector<RefPtr<EventListenerTouchOneByOne>> claimers;
  // Claimers in dispatch order come first; listeners that hold the id but are now disabled, hidden
  // or off-scene follow in registration order.
  for (auto& l : dispatchOrder())
    if (std::find(l->claimed_.begin(), l->claimed_.end(), id) != l->claimed_.end()) claimers.emplace_back(l);
  for (auto& l : touchListeners_)
    if (std::find(claimers.begin(), claimers.end(), l) == claimers.end() &&
        std::find(l->claimed_.begin(), l->claimed_.end(), id) != l->claimed_.end())
      claimers.push_back(l);
  for (auto& l : claimers) {
    // The id is erased before the registration check, so a listener removed earlier in this loop
    // is still cleared.
    std::erase(l->claimed_, id);
    if (!l->registered_) continue;
    if (cancelled) {
      if (l->onTouchCancelled) l->onTouchCancelled(t.get());
    } else if (l->onTouchEnded) {
      l->onTouchEnded(t.get());
    }
    if (l->swallow_) break;
  }
}

void EventDispatcher::keyPressed(const KeyEvent& event) {
  Director::getInstance()->setNeedsRedraw();
  // The copy lets callbacks add or remove key listeners while the loop runs.
  const auto listeners = keyListeners_;
  for (auto& l : listeners) {
    if (!l->registered_ || (l->node_ && !l->node_->isRunning())) continue;
    // A key taken by onKeyEvent stops the loop, so neither this listener's onKeyPressed nor any
    // later listener is called.
    if (l->onKeyEvent && l->onKeyEvent(event)) return;
    if (l->onKeyPressed && !event.repeat) l->onKeyPressed(event.code);
  }
}

void EventDispatcher::keyReleased(KeyCode key) {
  Director::getInstance()->setNeedsRedraw();
  const auto listeners = keyListeners_;
  for (auto& l : listeners) {
    if (!l->registered_ || (l->node_ && !l->node_->isRunning())) continue;
    if (l->onKeyReleased) l->onKeyReleased(key);
  }
}

// --- TouchScript -----------------------------------------------------------------------------

void TouchScript::tap(int id, Vec2 p) {
  dispatcher.touchesBegan(id, p);
  dispatcher.touchesEnded(id, p);
}

void TouchScript::drag(int id, Vec2 from, Vec2 to, int steps) {
  dispatcher.touchesBegan(id, from);
  steps = std::max(1, steps);
  // steps is at least 1; with 4 steps from (0, 0) to (100, 0), the moves land at x = 25, 50, 75
  // and 100.
  for (int i = 1; i <= steps; ++i) dispatcher.touchesMoved(id, from + (to - from) * (float(i) / steps));
  dispatcher.touchesEnded(id, to);
}

void TouchScript::pinch(int a, int b, Vec2 c, Vec2 axis, float d0, float d1, int steps) {
  dispatcher.touchesBegan(a, c - axis * (d0 / 2));
  dispatcher.touchesBegan(b, c + axis * (d0 / 2));
  steps = std::max(1, steps);
  for (int i = 1; i <= steps; ++i) {
    // The distance grows linearly: d0 = 100, d1 = 200 and 2 steps give 150, then 200.
    const float d = d0 + (d1 - d0) * (float(i) / steps);
    dispatcher.touchesMoved({{a, c - axis * (d / 2)}, {b, c + axis * (d / 2)}});
  }
  dispatcher.touchesEnded(a, c - axis * (d1 / 2));
  dispatcher.touchesEnded(b, c + axis * (d1 / 2));
}

}  // namespace eng
