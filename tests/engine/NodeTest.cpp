// Scene graph: lifecycle, draw order, opacity cascade, transforms, reference counting.
#include <map>
#include <string>
#include <vector>

#include "EngineFixture.h"

using namespace eng;
using enginetest::HeadlessTest;

namespace {

// Lets Probe nodes, which cannot see the fixture, append to the current test's log. While it is
// null, Probe logs nothing.
std::vector<std::string>* g_log = nullptr;

// Logs its lifecycle calls; a flag tells when it is destroyed.
class Probe : public Node {
 public:
  // The new node is autoreleased: the pool holds it until the frame ends unless a parent or a
  // RefPtr takes it. destroyed may be null; if set, the destructor writes true through it.
  static Probe* create(const std::string& name, bool* destroyed = nullptr) {
    auto* p = new Probe();
    p->setName(name);
    p->destroyed_ = destroyed;
    p->autorelease();
    return p;
  }
  void onEnter() override {
    // Logging before the base call puts this node's entry ahead of anything the base does, so a
    // parent's line comes before its child's.
    log("enter " + getName());
    Node::onEnter();
  }
  void onExit() override {
    log("exit " + getName());
    Node::onExit();
  }
  void cleanup() override {
    log("cleanup " + getName());
    Node::cleanup();
  }
  // Counts scheduled update calls and ignores the time step.
  void update(float) override { ++updates; }
  int updates = 0;

 protected:
  // Protected, so a Probe cannot be deleted or made on the stack from outside. It goes away when
  // its last reference is released.
  ~Probe() override {
    if (destroyed_) *destroyed_ = true;
  }

 private:
  void log(const std::string& s) {
    if (g_log) g_log->push_back(s);
  }
  bool* destroyed_ = nullptr;
};

class NodeTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    g_log = &log;
  }
  // g_log is cleared only after the base teardown, so lifecycle calls made while the director is
  // reset still land in log, which is alive until the fixture is destroyed.
  void TearDown() override {
    HeadlessTest::TearDown();
    g_log = nullptr;
  }
  std::vector<std::string> log;
};

TEST_F(NodeTest, EnterAndExitReachEveryNodeOnceParentBeforeChild) {
  Scene* scene = runScene();
  Probe* parent = Probe::create("parent");
  Probe* child = Probe::create("child");
  parent->addChild(child);
  // The parent is not running, so adding a child to it calls nothing.
  EXPECT_TRUE(log.empty()) << "a parent outside the running scene does not enter its children";
  scene->addChild(parent);
  EXPECT_EQ(log, (std::vector<std::string>{"enter parent", "enter child"}));
  EXPECT_TRUE(parent->isRunning());
  EXPECT_TRUE(child->isRunning());
  log.clear();
  // With cleanup, every exit in the subtree runs before any cleanup, each pass going parent first.
  parent->removeFromParentAndCleanup(true);
  EXPECT_EQ(log, (std::vector<std::string>{"exit parent", "exit child", "cleanup parent", "cleanup child"}));
  EXPECT_FALSE(child->isRunning());
}

TEST_F(NodeTest, CleanupStopsActionsAndUpdatesButPlainRemovalOnlyPausesThem) {
  Scene* scene = runScene();
  // The RefPtrs keep both probes alive once they are removed from the scene.
  RefPtr<Probe> kept = Probe::create("kept");
  RefPtr<Probe> cleaned = Probe::create("cleaned");
  for (Probe* p : {kept.get(), cleaned.get()}) {
    scene->addChild(p);
    p->scheduleUpdate();
    p->runAction(RepeatForever::create(RotateBy::create(1.f, 360)));
  }
  frames(1);
  EXPECT_EQ(kept->updates, 1);
  // Removal without cleanup keeps the action and the scheduled update but pauses them. Removal
  // with cleanup drops the action and unschedules the update.
  kept->removeFromParentAndCleanup(false);
  cleaned->removeFromParentAndCleanup(true);
  EXPECT_EQ(kept->getNumberOfRunningActions(), 1);
  EXPECT_EQ(cleaned->getNumberOfRunningActions(), 0);
  const float angle = kept->getRotation();
  frames(3);
  EXPECT_EQ(kept->updates, 1) << "a node out of the scene is paused";
  EXPECT_FLOAT_EQ(kept->getRotation(), angle);
  scene->addChild(kept.get());
  scene->addChild(cleaned.get());
  frames(1);
  EXPECT_EQ(kept->updates, 2) << "re-adding resumes its update";
  EXPECT_NE(kept->getRotation(), angle);
  EXPECT_EQ(cleaned->updates, 1) << "clean-up unscheduled the update for good";
}

TEST_F(NodeTest, ChildrenDrawByLocalZThenInsertionNegativeBeforeParent) {
  Scene* scene = runScene();
  Node* parent = Node::create();
  scene->addChild(parent);
  std::map<std::string, Node*> n;
  // Children are added as a(0), b(-1), c(0), d(1), e(-1). Negative z draws before the parent, in
  // insertion order, so b and e come first. Then come the parent, the z 0 children a and c, and
  // finally d.
  const std::pair<const char*, int> kids[] = {{"a", 0}, {"b", -1}, {"c", 0}, {"d", 1}, {"e", -1}};
  for (auto& [name, z] : kids) {
    Node* c = Node::create();
    c->setName(name);
    parent->addChild(c, z);
    n[name] = c;
  }
  // Renders one frame and spells the visit order: "P" for parent, the child names, and the scene
  // left out.
  auto order = [&] {
    frames(1);
    std::string s;
    for (const Node* v : director().getRenderer()->lastVisitOrder()) {
      if (v == parent) s += "P";
      else if (v != scene) s += v->getName();
    }
    return s;
  };
  EXPECT_EQ(order(), "bePacd");
  // Re-ordering at run time keeps insertion order among equals.
  n["c"]->setLocalZOrder(-1);
  // c keeps its original insertion slot: it now sorts between b and e among the -1 children, not
  // after them.
  EXPECT_EQ(order(), "bcePad");
  n["b"]->setLocalZOrder(5);
  EXPECT_EQ(order(), "cePadb");
}

// A draw that reshapes the tree: it removes (and so frees) its next sibling and a later
// sibling of its parent (with a child of its own), and adds children. The frame finishes on
// the order each parent began with, drawing the removed nodes from its own hold; the new ones
// draw from the next frame.
class Tally : public Node {
 public:
  // Kept outside the node, so draws and destruction can still be read after the Tally has been
  // freed.
  struct Counts {
    int draws = 0;
    bool destroyed = false;
  };
  static Tally* create(Counts* counts) {
    auto* t = new Tally();
    t->counts_ = counts;
    t->autorelease();
    return t;
  }
  // Counts draws only; no command is added.
  void draw(Renderer&, const Mat4&, uint32_t) override { ++counts_->draws; }

 protected:
  ~Tally() override { counts_->destroyed = true; }

 private:
  Counts* counts_ = nullptr;
};

class Reshaper : public Node {
 public:
  static Reshaper* create(Tally::Counts* added) {
    auto* r = new Reshaper();
    r->added_ = added;
    r->autorelease();
    return r;
  }
  // Acts once, on the first draw after victims is filled. It removes each victim, adds a Tally
  // beside itself and adds a plain child to itself. Clearing victims stops later frames from doing
  // it again.
  void draw(Renderer&, const Mat4&, uint32_t) override {
    if (victims.empty()) return;
    for (Node* v : victims) v->removeFromParent();
    victims.clear();
    getParent()->addChild(Tally::create(added_));
    addChild(Node::create());
  }
  std::vector<Node*> victims;

 private:
  Tally::Counts* added_ = nullptr;
};

class ReshapeTest : public NodeTest {
 protected:
  // Each is written by a Tally's draw or destructor.
  Tally::Counts sibling, uncle, cousin, added;  // outlive the scene
};

TEST_F(ReshapeTest, ADrawThatReshapesTheTreeFinishesTheFrameSafely) {
  Scene* scene = runScene();
  Node* parent = Node::create();
  scene->addChild(parent);
  Reshaper* reshaper = Reshaper::create(&added);
  parent->addChild(reshaper);
  Tally* next = Tally::create(&sibling);
  parent->addChild(next);
  Tally* parentsSibling = Tally::create(&uncle);
  scene->addChild(parentsSibling);
  parentsSibling->addChild(Tally::create(&cousin));
  frames(1);  // the creation pool lets go: from now on the tree alone holds the nodes
  ASSERT_EQ(sibling.draws, 1);
  // next is this draw's next sibling. parentsSibling comes after parent in the scene and holds
  // cousin, so the removals hit both the current child list and the one being walked two levels
  // up.
  reshaper->victims = {next, parentsSibling};
  frames(1);
  EXPECT_EQ(sibling.draws, 2) << "held for the rest of the frame";
  EXPECT_EQ(uncle.draws, 2) << "held by the scene's visit, two levels up";
  EXPECT_EQ(cousin.draws, 2);
  EXPECT_TRUE(sibling.destroyed) << "freed once the frame let go of it";
  EXPECT_TRUE(uncle.destroyed);
  EXPECT_TRUE(cousin.destroyed);
  // The added Tally is not drawn in the frame that added it, because the parent walks the children
  // it began the frame with.
  EXPECT_EQ(added.draws, 0);
  frames(1);
  EXPECT_EQ(sibling.draws, 2);
  EXPECT_EQ(uncle.draws, 2);
  EXPECT_EQ(added.draws, 1);
  EXPECT_FALSE(added.destroyed);
  // The only child of reshaper is the plain Node added by the reshape.
  EXPECT_EQ(reshaper->getChildrenCount(), 1u);
}

TEST_F(NodeTest, DrawCommandsExecuteInVisitOrder) {
  Scene* scene = runScene();
  LayerColor* back = LayerColor::create(Color4B(255, 0, 0, 255), 10, 10);
  LayerColor* front = LayerColor::create(Color4B(0, 255, 0, 255), 10, 10);
  // front (z 2) is added before back (z 1), so the check below shows commands follow visit order,
  // not add order.
  scene->addChild(front, 2);
  scene->addChild(back, 1);
  frames(1);
  const auto& owners = director().getRenderer()->lastFrameOwners();
  ASSERT_EQ(owners.size(), 2u);
  EXPECT_EQ(owners[0], back);
  EXPECT_EQ(owners[1], front);
}

TEST_F(NodeTest, OpacityCascadesOnlyFromParentsThatEnableIt) {
  struct Row {
    const char* name;
    bool rootCascades, midCascades;
    uint8_t root, mid, leaf;
    uint8_t expectMid, expectLeaf;
  };
  // Displayed values are the product over 255 wherever the parent cascades. For example, root only
  // gives mid 128 * 128 / 255 = 64, while the leaf keeps 200 because mid does not cascade. Mid
  // only gives 128 * 255 / 255 = 128 for the leaf, since the root's 0 is not passed on.
  const Row rows[] = {
      {"no cascading", false, false, 128, 128, 200, 128, 200},
      {"root only", true, false, 128, 128, 200, 64, 200},
      {"both", true, true, 128, 128, 255, 64, 64},
      {"mid only", false, true, 0, 128, 255, 128, 128},
      {"transparent root hides all", true, true, 0, 255, 255, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Node* root = Node::create();
    Node* mid = Node::create();
    Node* leaf = Node::create();
    root->addChild(mid);
    mid->addChild(leaf);
    root->setCascadeOpacityEnabled(r.rootCascades);
    mid->setCascadeOpacityEnabled(r.midCascades);
    root->setOpacity(r.root);
    mid->setOpacity(r.mid);
    leaf->setOpacity(r.leaf);
    EXPECT_EQ(mid->getDisplayedOpacity(), r.expectMid);
    EXPECT_EQ(leaf->getDisplayedOpacity(), r.expectLeaf);
    EXPECT_EQ(leaf->getOpacity(), r.leaf) << "the own opacity is untouched";
  }
}

TEST_F(NodeTest, BoundingBoxFollowsAnchorScaleAndRotation) {
  struct Row {
    const char* name;
    Vec2 anchor;
    float sx, sy, rotation;
    Rect expect;
  };
  // Content is 100 by 50 at (200, 100). Centre anchor: min = (200 - 50, 100 - 25) = (150, 75).
  // Scale 2 gives (100, 50) with size 200 by 100. Anchor y 0 with scale -1 spans y 50 to 100. A
  // quarter turn swaps the sizes, giving (175, 50) with 50 by 100.
  const Row rows[] = {
      {"anchor centre", {0.5f, 0.5f}, 1, 1, 0, Rect(150, 75, 100, 50)},
      {"anchor bottom-left", {0, 0}, 1, 1, 0, Rect(200, 100, 100, 50)},
      {"anchor top-right", {1, 1}, 1, 1, 0, Rect(100, 50, 100, 50)},
      {"scale 2 about the centre", {0.5f, 0.5f}, 2, 2, 0, Rect(100, 50, 200, 100)},
      {"negative y scale mirrors about the anchor", {0.5f, 0}, 1, -1, 0, Rect(150, 50, 100, 50)},
      {"quarter turn", {0.5f, 0.5f}, 1, 1, 90, Rect(175, 50, 50, 100)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Node* n = Node::create();
    n->setContentSize(Size(100, 50));
    n->setAnchorPoint(r.anchor);
    n->setPosition(200, 100);
    n->setScale(r.sx, r.sy);
    n->setRotation(r.rotation);
    const Rect b = n->getBoundingBox();
    EXPECT_NEAR(b.getMinX(), r.expect.getMinX(), 1e-3);
    EXPECT_NEAR(b.getMinY(), r.expect.getMinY(), 1e-3);
    EXPECT_NEAR(b.size.width, r.expect.size.width, 1e-3);
    EXPECT_NEAR(b.size.height, r.expect.size.height, 1e-3);
  }
}

TEST_F(NodeTest, SpaceConversionsComposeParentsAndInvert) {
  Node* parent = Node::create();
  parent->setPosition(100, 100);
  parent->setScale(2);
  Node* child = Node::create();
  child->setPosition(10, 10);
  parent->addChild(child);
  // World = parent position + parent scale * child point: 100 + 2 * 10 = 120. For child x 5: 120 +
  // 2 * 5 = 130.
  EXPECT_EQ(child->convertToWorldSpace(Vec2(0, 0)), Vec2(120, 120));
  EXPECT_EQ(child->convertToWorldSpace(Vec2(5, 0)), Vec2(130, 120));
  const Vec2 back = child->convertToNodeSpace(Vec2(130, 120));
  EXPECT_NEAR(back.x, 5, 1e-4);
  EXPECT_NEAR(back.y, 0, 1e-4);
  // Clockwise rotation: +x of the child points down in the world.
  child->setRotation(90);
  // After a 90-degree clockwise turn, child (5, 0) points to (0, -5). The parent's scale 2 makes
  // that (0, -10), so the world point is (120, 110).
  const Vec2 p = child->convertToWorldSpace(Vec2(5, 0));
  EXPECT_NEAR(p.x, 120, 1e-4);
  EXPECT_NEAR(p.y, 110, 1e-4);
}

TEST_F(NodeTest, HitTestUsesTheNodesOwnSpace) {
  Node* parent = Node::create();
  parent->setPosition(100, 0);
  Node* n = Node::create();
  n->setContentSize(Size(50, 20));
  n->setAnchorPoint(Vec2(1, 0.5f));  // right-centre anchored, as a value text
  // With the parent at x 100, the right edge is at world x 300. The box spans x 250 to 300 and y
  // 90 to 110, so 260 hits, while 240 and y 111 miss.
  n->setPosition(200, 100);
  parent->addChild(n);
  EXPECT_TRUE(n->hitTest(Vec2(260, 100)));
  EXPECT_FALSE(n->hitTest(Vec2(240, 100)));
  EXPECT_FALSE(n->hitTest(Vec2(260, 111)));
  n->setScaleY(-1);  // mirrored nodes still hit where they are drawn
  // The anchor is at mid-height, so flipping y keeps the box at y 90 to 110 and 105 still hits.
  EXPECT_TRUE(n->hitTest(Vec2(260, 105)));
}

TEST_F(NodeTest, AutoreleasedNodesDieAtFrameEndUnlessSomethingHoldsThem) {
  runScene();
  bool loose = false, added = false, held = false;
  // Nothing retains this one, so the pool frees it at the end of the next frame.
  Probe::create("loose", &loose);
  director().getRunningScene()->addChild(Probe::create("added", &added));
  RefPtr<Probe> hold = Probe::create("held", &held);
  EXPECT_FALSE(loose);
  frames(1);
  EXPECT_TRUE(loose);
  EXPECT_FALSE(added);
  EXPECT_FALSE(held);
  // The RefPtr was the last holder once the frame had drained the pool, so resetting it destroys
  // the probe at once.
  hold.reset();
  EXPECT_TRUE(held);
  // Removal releases the parent's reference at once.
  director().getRunningScene()->removeAllChildren();
  EXPECT_TRUE(added);
}

TEST_F(NodeTest, ChildQueriesByTagAndParent) {
  Node* parent = Node::create();
  Node* a = Node::create();
  // The arguments are z order 0 and tag 123. The lookups find a by tag, and a tag that was never
  // used gives nullptr.
  parent->addChild(a, 0, 123);
  EXPECT_EQ(parent->getChildByTag(123), a);
  EXPECT_EQ(a->getParent(), parent);
  EXPECT_EQ(parent->getChildByTag(7), nullptr);
  parent->removeChildByTag(123);
  EXPECT_EQ(a->getParent(), nullptr) << "still alive in the pool, but detached";
  EXPECT_EQ(parent->getChildrenCount(), 0u);
}

TEST_F(NodeTest, ContainersDefaultToTheVisibleSize) {
  // Re-initialising at 800 by 500 changes the visible size that new Scene and Layer objects take
  // as their content size.
  director().initHeadless(Size(800, 500));
  EXPECT_EQ(Scene::create()->getContentSize(), Size(800, 500));
  EXPECT_EQ(Layer::create()->getContentSize(), Size(800, 500));
  EXPECT_EQ(Layer::create()->getAnchorPoint(), Vec2(0, 0));
  LayerColor* c = LayerColor::create(Color4B(26, 26, 26, 166), 30, 40);
  EXPECT_EQ(c->getContentSize(), Size(30, 40));
  // The LayerColor takes its opacity from the colour's alpha and its colour from the RGB parts.
  EXPECT_EQ(c->getOpacity(), 166);
  EXPECT_EQ(c->getColor(), Color3B(26, 26, 26));
}

}  // namespace
