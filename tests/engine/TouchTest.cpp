// Touch dispatch: claim, swallow, front-most first, multi-touch ids.
#include <string>
#include <vector>

#include "EngineFixture.h"

using namespace eng;
using enginetest::HeadlessTest;

namespace {

// Each test gets a freshly running scene from SetUp. listen() builds nodes and listeners that
// append to log, joined() flattens log into one string, and nodes keeps each node by name so a
// test can hide or remove it later.
class TouchTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    scene = runScene();
  }
  // A full-window node at z whose listener logs "<name>:<phase><id>".
  EventListenerTouchOneByOne* listen(Node* parent, const std::string& name, int z, bool claim, bool swallow) {
    // The node is 960 by 640, which covers every touch point used here, so hit tests never decide
    // the outcome. Only z order, claiming and swallowing do.
    Node* n = Node::create();
    n->setContentSize(Size(960, 640));
    n->setName(name);
    parent->addChild(n, z);
    auto* l = EventListenerTouchOneByOne::create();
    l->setSwallowTouches(swallow);
    // The returned claim decides whether this listener hears the move, end and cancel phases for
    // this touch id. A listener that returns false is logged only at began.
    l->onTouchBegan = [this, name, claim](Touch* t) {
      log.push_back(name + ":b" + std::to_string(t->getId()));
      return claim;
    };
    l->onTouchMoved = [this, name](Touch* t) { log.push_back(name + ":m" + std::to_string(t->getId())); };
    l->onTouchEnded = [this, name](Touch* t) { log.push_back(name + ":e" + std::to_string(t->getId())); };
    l->onTouchCancelled = [this, name](Touch* t) { log.push_back(name + ":c" + std::to_string(t->getId())); };
    // Scene-graph priority ties the listener's dispatch order to the node's place in the tree and
    // to its z. It also stops the listener from firing when the node is hidden or outside the
    // running scene.
    touches().addEventListenerWithSceneGraphPriority(l, n);
    // A repeated name overwrites the earlier map entry. Each test uses distinct names.
    nodes[name] = n;
    return l;
  }
  std::string joined() const {
    std::string s;
    // No separator goes before the first entry: {"a:b0", "a:e0"} becomes "a:b0 a:e0", and an empty
    // log gives "".
    for (auto& e : log) s += (s.empty() ? "" : " ") + e;
    return s;
  }
  Scene* scene = nullptr;
  std::vector<std::string> log;
  std::map<std::string, Node*> nodes;
};

// The listeners are added out of z order to show that dispatch follows z (10, 5, 0) and not the
// order of addition.
TEST_F(TouchTest, FrontMostFirstAndOnlyClaimersHearTheRest) {
  listen(scene, "back", 0, true, false);
  listen(scene, "front", 10, false, false);
  listen(scene, "middle", 5, true, false);
  TouchScript(touches()).drag(0, Vec2(10, 10), Vec2(20, 20), 1);
  // front is asked first but declines, so it drops out after began. middle and back both claim
  // without swallowing, so both hear the one move and the end.
  EXPECT_EQ(joined(), "front:b0 middle:b0 back:b0 middle:m0 back:m0 middle:e0 back:e0");
}

TEST_F(TouchTest, SwallowingClaimerHidesTheTouchFromListenersBehind) {
  listen(scene, "back", 0, true, false);
  listen(scene, "popover", 100, true, true);
  TouchScript(touches()).tap(0, Vec2(1, 1));
  // popover claims and swallows, so back never even sees began, although back would claim too.
  EXPECT_EQ(joined(), "popover:b0 popover:e0");
}

TEST_F(TouchTest, ASwallowingListenerThatDeclinesLetsTheTouchThrough) {
  listen(scene, "back", 0, true, false);
  listen(scene, "cursor", 100, false, true);
  TouchScript(touches()).tap(0, Vec2(1, 1));
  // Swallowing takes effect only when the listener claims. cursor declines, so back still gets the
  // whole tap.
  EXPECT_EQ(joined(), "cursor:b0 back:b0 back:e0");
}

// Siblings at equal z go later-added first, then the parent. A child with negative z comes after
// its parent.
TEST_F(TouchTest, ChildrenComeBeforeTheirParentAndLaterSiblingsFirst) {
  listen(scene, "layer", 0, false, false);
  Node* layer = nodes["layer"];
  listen(layer, "first", 0, false, false);
  listen(layer, "second", 0, false, false);
  listen(layer, "under", -1, false, false);
  // Only began is sent, so the log shows the order of asking without later phases.
  touches().touchesBegan(0, Vec2(5, 5));
  EXPECT_EQ(joined(), "second:b0 first:b0 layer:b0 under:b0");
}

TEST_F(TouchTest, ListenersOfNodesOutsideTheRunningSceneOrHiddenAreSkipped) {
  listen(scene, "shown", 0, false, false);
  // hidden would claim and swallow. If it were not skipped, shown would never hear the touch.
  listen(scene, "hidden", 1, true, true);
  nodes["hidden"]->setVisible(false);
  Node* loose = Node::create();
  auto* l = EventListenerTouchOneByOne::create();
  l->onTouchBegan = [this](Touch*) { log.push_back("loose"); return true; };
  // loose is never added to any parent, so it is outside the running scene.
  touches().addEventListenerWithSceneGraphPriority(l, loose);
  touches().touchesBegan(0, Vec2(5, 5));
  EXPECT_EQ(joined(), "shown:b0");
}

TEST_F(TouchTest, PinchDeliversBothIdsWithCurrentLocations) {
  std::map<int, Vec2> starts;
  std::vector<float> distances;
  Node* layer = Node::create();
  scene->addChild(layer);
  std::map<int, RefPtr<Touch>> tracked;
  auto* l = EventListenerTouchOneByOne::create();
  // The begin handler records each touch by id. The move handler reads both stored touches, so the
  // Touch objects are held by RefPtr for the whole gesture.
  l->onTouchBegan = [&](Touch* t) {
    tracked[t->getId()] = t;
    starts[t->getId()] = t->getStartLocation();
    return true;
  };
  l->onTouchMoved = [&](Touch*) {
    // A distance is recorded only while both ids are tracked. Each touch's move event then adds
    // one distance.
    if (tracked.size() == 2) distances.push_back(tracked[1]->getLocation().distance(tracked[2]->getLocation()));
  };
  l->onTouchEnded = [&](Touch* t) { tracked.erase(t->getId()); };
  touches().addEventListenerWithSceneGraphPriority(l, layer);
  // The pinch centres on (480, 320) along axis (0, 1) and goes from 40 to 160 apart. The fingers
  // therefore start at 320 − 20 and 320 + 20, as the start checks below confirm.
  TouchScript(touches()).pinch(1, 2, Vec2(480, 320), Vec2(0, 1), 40, 160);
  ASSERT_EQ(distances.size(), 2u) << "one move event per touch";
  EXPECT_FLOAT_EQ(distances[0], 160) << "both touches moved before either listener call";
  EXPECT_EQ(starts[1], Vec2(480, 300));
  EXPECT_EQ(starts[2], Vec2(480, 340));
  // Each ended event erases its id, so an empty map shows that both touches ended.
  EXPECT_TRUE(tracked.empty());
  EXPECT_EQ(touches().activeTouchCount(), 0u);
}

TEST_F(TouchTest, TouchKnowsStartPreviousAndDelta) {
  Node* layer = Node::create();
  scene->addChild(layer);
  std::vector<Vec2> deltas;
  Vec2 start;
  auto* l = EventListenerTouchOneByOne::create();
  l->onTouchBegan = [](Touch*) { return true; };
  l->onTouchMoved = [&](Touch* t) {
    deltas.push_back(t->getDelta());
    start = t->getStartLocation();
  };
  touches().addEventListenerWithSceneGraphPriority(l, layer);
  // The drag goes from (100, 100) to (140, 60) in 2 steps. Each step moves (40, −40) / 2 = (20,
  // −20), and the start location stays at the first point throughout.
  TouchScript(touches()).drag(0, Vec2(100, 100), Vec2(140, 60), 2);
  EXPECT_EQ(deltas, (std::vector<Vec2>{Vec2(20, -20), Vec2(20, -20)}));
  EXPECT_EQ(start, Vec2(100, 100));
}

TEST_F(TouchTest, RemovingTheClaimerDuringTheGestureEndsItCleanly) {
  listen(scene, "menu", 0, true, true);
  touches().touchesBegan(0, Vec2(5, 5));
  // Removing with cleanup takes the node away while touch 0 is still claimed by its listener.
  nodes["menu"]->removeFromParentAndCleanup(true);
  frames(1);  // the node is gone with its listener
  touches().touchesMoved(0, Vec2(6, 6));
  touches().touchesEnded(0, Vec2(6, 6));
  // Only the began was logged: the later move and end find no listener, and no cancel is sent to
  // the removed one.
  EXPECT_EQ(joined(), "menu:b0");
  EXPECT_EQ(touches().touchListenerCount(), 0u);
}

TEST_F(TouchTest, ARepeatedBeganForAnIdCancelsTheLostTouchFirst) {
  listen(scene, "layer", 0, true, false);
  touches().touchesBegan(0, Vec2(5, 5));
  // A second began for id 0 without an end means the first touch was lost. The listener gets a
  // cancel for it before the new began.
  touches().touchesBegan(0, Vec2(9, 9));
  EXPECT_EQ(joined(), "layer:b0 layer:c0 layer:b0");
}

TEST_F(TouchTest, FixedPriorityListenersBracketTheScene) {
  listen(scene, "scene", 0, false, false);
  auto add = [&](const std::string& name, int prio) {
    auto* l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [this, name](Touch*) { log.push_back(name); return false; };
    touches().addEventListenerWithFixedPriority(l, prio);
  };
  // The listeners are added out of order. Negative fixed priorities run before every scene-graph
  // listener and positive ones after.
  add("after", 1);
  add("before", -1);
  touches().touchesBegan(0, Vec2(1, 1));
  EXPECT_EQ(joined(), "before scene:b0 after");
}

TEST_F(TouchTest, KeysReachKeyboardListeners) {
  std::vector<KeyCode> keys;
  auto* k = EventListenerKeyboard::create();
  k->onKeyPressed = [&](KeyCode c) { keys.push_back(c); };
  touches().addKeyboardListener(k, scene);
  touches().keyPressed(KeyCode::ESCAPE);
  touches().keyPressed(KeyCode::SPACE);
  EXPECT_EQ(keys, (std::vector<KeyCode>{KeyCode::ESCAPE, KeyCode::SPACE}));
}

TEST_F(TouchTest, KeyListenersHearKeysByPriorityAndMayTakeThem) {
  std::vector<std::string> heard;
  // Every listener logs its name in onKeyEvent, adding "+r" for a repeat. The key is taken only
  // when take is set and the code is CHARACTER, so SPACE passes through all three listeners.
  auto add = [&](const char* name, int priority, bool take) {
    auto* k = EventListenerKeyboard::create();
    k->onKeyEvent = [&heard, name, take](const KeyEvent& e) {
      heard.push_back(std::string(name) + (e.repeat ? "+r" : ""));
      return take && e.code == KeyCode::CHARACTER;
    };
    k->onKeyPressed = [&heard, name](KeyCode) { heard.push_back(std::string(name) + ":plain"); };
    touches().addKeyboardListener(k, nullptr, priority);
  };
  add("late", 5, false);
  add("first", -1, true);
  // Dispatch goes by ascending priority (−1, 0, 5), not by the order of addition.
  add("middle", 0, false);
  touches().keyPressed(KeyCode::SPACE);
  // For each listener, onKeyEvent runs before onKeyPressed.
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "first:plain", "middle", "middle:plain", "late", "late:plain"}));
  heard.clear();
  // Taken by the first: nobody after it hears the key.
  touches().keyPressed(KeyEvent::ofCharacter(U'q', KEYMOD_CTRL));
  EXPECT_EQ(heard, (std::vector<std::string>{"first"}));
  heard.clear();
  // A repeat reaches onKeyEvent only.
  KeyEvent repeat(KeyCode::LEFT);
  repeat.repeat = true;
  touches().keyPressed(repeat);
  EXPECT_EQ(heard, (std::vector<std::string>{"first+r", "middle+r", "late+r"}));
}

TEST(DeviceTest, DpiFallsBackTo96AndIsSettableForTests) {
  // Zero makes getDPI fall back to 96. The test sets zero again at the end so that later tests see
  // the fallback.
  Device::setDPIForTesting(0);
  EXPECT_FLOAT_EQ(Device::getDPI(), 96.f);
  Device::setDPIForTesting(144);
  EXPECT_FLOAT_EQ(Device::getDPI(), 144.f);
  Device::setDPIForTesting(0);
}

}  // namespace
