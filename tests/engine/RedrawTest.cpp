// Drawing only what changed: which changes give a rendered frame, and that a frame with no
// change is skipped (headless: the decision is the same with or without GL).
#include <functional>
#include <string>
#include <vector>

#include "EngineFixture.h"

using namespace eng;

namespace {

// A node drawing through its own command, as layers with custom GL do.
class CustomDrawn : public Node {
 public:
  static CustomDrawn* create() { return makeAutoreleased<CustomDrawn>(); }
  // The command is re-initialised on every draw with the current global z, transform and flags. It
  // is a member, so the pointer handed to the renderer stays valid while the node lives. Its
  // function draws nothing, but owner lets the renderer tie the command to this node.
  void draw(Renderer& renderer, const Mat4& transform, uint32_t flags) override {
    command_.init(getGlobalZOrder(), transform, flags);
    command_.owner = this;
    command_.func = [] {};
    renderer.addCommand(&command_);
  }
  // What the command draws changed.
  void rebuild() { markContentChanged(); }

 private:
  CustomCommand command_;
};

// Everything a case may touch, built and settled before the change.
struct Stage {
  Scene* scene = nullptr;
  Node* parent = nullptr;
  Sprite* sprite = nullptr;
  Texture2D* texture = nullptr;
  Label* label = nullptr;
  DrawNode* lines = nullptr;
  LayerColor* panel = nullptr;
  CustomDrawn* custom = nullptr;
  Node* spare = nullptr;  // not in the scene
  // Kept with the stage so a case can change one byte and upload the pixels again.
  std::vector<uint8_t> pixels;
};

struct ChangeCase {
  const char* name;
  // Gets the freshly built stage and the dispatcher from touches(), so a case can inject input as
  // well as change nodes.
  std::function<void(Stage&, EventDispatcher&)> change;
  bool renders;  // whether the frame after the change must render
};

class Redraw : public enginetest::HeadlessTest {
 protected:
  Stage build() {
    Stage s;
    s.scene = runScene();
    s.parent = Node::create();
    s.parent->setCascadeOpacityEnabled(true);
    s.scene->addChild(s.parent);
    // Pixel data for a 4 by 4 RGBA texture, 4 bytes each, so 64 bytes, all set to 200.
    s.pixels.assign(4 * 4 * 4, 200);
    s.texture = Texture2D::create();
    s.texture->initWithData(s.pixels.data(), s.pixels.size(), Texture2D::PixelFormat::RGBA8888, 4, 4, Size(4, 4));
    s.sprite = Sprite::createWithTexture(s.texture);
    s.sprite->setPosition(100, 100);
    s.parent->addChild(s.sprite);
    s.label = Label::createWithTTF("A:10.00dBm/div", "fonts/roboto/Roboto-Regular.ttf", 15);
    s.label->setPosition(300, 300);
    s.parent->addChild(s.label);
    s.lines = DrawNode::create();
    s.lines->drawLine(Vec2(0, 0), Vec2(50, 50), Color4F(1, 1, 1, 1));
    s.parent->addChild(s.lines);
    s.panel = LayerColor::create(Color4B(26, 26, 26, 166), 100, 50);
    s.parent->addChild(s.panel);
    s.custom = CustomDrawn::create();
    s.parent->addChild(s.custom);
    s.spare = Sprite::createWithTexture(s.texture);
    // spare is never added to the scene, so without this retain the pool would free it. Each test
    // releases it before it ends.
    s.spare->retain();
    return s;
  }
  // Frames until one is skipped (the first frames of a scene render).
  void settle() {
    // The comma runs a frame and then tests its result. The loop stops at the first skipped frame
    // or after five frames.
    for (int i = 0; i < 5 && (frames(1), director().wasLastFrameRendered());) ++i;
    ASSERT_FALSE(director().wasLastFrameRendered()) << "the scene never settles";
  }
};

TEST_F(Redraw, AFrameWithNoChangeIsSkippedAndEachKindOfChangeRendersOnce) {
  // The false cases are all changes that leave the drawn result as it was: the same position,
  // identical pixels, the same text, the same line redrawn, or a node outside the scene.
  const std::vector<ChangeCase> cases = {
      {"nothing", [](Stage&, EventDispatcher&) {}, false},
      {"node added", [](Stage& s, EventDispatcher&) { s.parent->addChild(s.spare); }, true},
      {"node removed", [](Stage& s, EventDispatcher&) { s.sprite->removeFromParent(); }, true},
      {"moved", [](Stage& s, EventDispatcher&) { s.sprite->setPosition(101, 100); }, true},
      {"moved to where it was", [](Stage& s, EventDispatcher&) { s.sprite->setPosition(100, 100); }, false},
      {"parent moved", [](Stage& s, EventDispatcher&) { s.parent->setPositionY(3); }, true},
      {"anchor", [](Stage& s, EventDispatcher&) { s.sprite->setAnchorPoint(Vec2(0, 0)); }, true},
      {"scaled", [](Stage& s, EventDispatcher&) { s.sprite->setScaleY(-2); }, true},
      {"rotated", [](Stage& s, EventDispatcher&) { s.sprite->setRotation(15); }, true},
      {"hidden", [](Stage& s, EventDispatcher&) { s.label->setVisible(false); }, true},
      {"re-ordered", [](Stage& s, EventDispatcher&) { s.sprite->setLocalZOrder(5); }, true},
      {"re-coloured", [](Stage& s, EventDispatcher&) { s.sprite->setColor(Color3B(255, 0, 0)); }, true},
      {"faded", [](Stage& s, EventDispatcher&) { s.sprite->setOpacity(128); }, true},
      {"parent faded (cascading)", [](Stage& s, EventDispatcher&) { s.parent->setOpacity(100); }, true},
      {"panel colour", [](Stage& s, EventDispatcher&) { s.panel->setColor(Color3B(0, 0, 255)); }, true},
      {"re-textured", [](Stage& s, EventDispatcher&) { s.sprite->setTextureRect(Rect(0, 0, 2, 2)); }, true},
      {"blend", [](Stage& s, EventDispatcher&) { s.sprite->setBlendFunc(BlendFunc::ADDITIVE); }, true},
      {"texture pixels",
       [](Stage& s, EventDispatcher&) {
         s.pixels[17] = 3;
         s.texture->updateWithData(s.pixels.data(), 0, 0, 4, 4);
       },
       true},
      {"texture uploaded with the same pixels",
       [](Stage& s, EventDispatcher&) { s.texture->updateWithData(s.pixels.data(), 0, 0, 4, 4); }, false},
      {"texture filtering", [](Stage& s, EventDispatcher&) { s.texture->setAliasTexParameters(); }, true},
      {"texture used fraction", [](Stage& s, EventDispatcher&) { s.texture->setMaxT(0.5f); }, true},
      {"label text", [](Stage& s, EventDispatcher&) { s.label->setString("A:20.00dBm/div"); }, true},
      {"label same text", [](Stage& s, EventDispatcher&) { s.label->setString("A:10.00dBm/div"); }, false},
      {"label text colour", [](Stage& s, EventDispatcher&) { s.label->setTextColor(Color4B(255, 0, 0, 255)); }, true},
      {"draw node cleared", [](Stage& s, EventDispatcher&) { s.lines->clear(); }, true},
      {"draw node redrawn the same",
       [](Stage& s, EventDispatcher&) {
         s.lines->clear();
         s.lines->drawLine(Vec2(0, 0), Vec2(50, 50), Color4F(1, 1, 1, 1));
       },
       false},
      {"draw node line added",
       [](Stage& s, EventDispatcher&) { s.lines->drawLine(Vec2(0, 50), Vec2(50, 0), Color4F(1, 0, 0, 1)); }, true},
      {"custom command content", [](Stage& s, EventDispatcher&) { s.custom->rebuild(); }, true},
      {"custom command moved", [](Stage& s, EventDispatcher&) { s.custom->setPosition(5, 5); }, true},
      {"custom command's owner faded", [](Stage& s, EventDispatcher&) { s.custom->setOpacity(10); }, true},
      {"node outside the scene changed", [](Stage& s, EventDispatcher&) { s.spare->setPosition(7, 7); }, false},
      {"touch began", [](Stage&, EventDispatcher& t) { t.touchesBegan(0, Vec2(10, 10)); }, true},
      {"key", [](Stage&, EventDispatcher& t) { t.keyPressed(KeyCode::SPACE); }, true},
      {"window resized", [](Stage&, EventDispatcher&) { Director::getInstance()->setDesignSize(Size(800, 600)); },
       true},
      {"redraw requested", [](Stage&, EventDispatcher&) { Director::getInstance()->setNeedsRedraw(); }, true},
      {"scene replaced", [](Stage&, EventDispatcher&) { Director::getInstance()->replaceScene(Scene::create()); },
       true},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Stage s = build();
    settle();
    // Exactly one change per freshly settled stage. The frame right after it must render or not,
    // as the case says.
    c.change(s, touches());
    frames(1);
    EXPECT_EQ(director().wasLastFrameRendered(), c.renders);
    // A change renders its frame and no more.
    frames(1);
    EXPECT_FALSE(director().wasLastFrameRendered());
    s.spare->release();
    // The director is reset and re-initialised at 960 by 640 for the next case, because some cases
    // resize the design or replace the scene.
    director().reset();
    director().initHeadless(Size(960, 640));
  }
}

TEST_F(Redraw, ActionsRenderWhileTheyChangeSomethingAndAnimatingNodesEveryFrame) {
  Stage s = build();
  settle();
  // A half-second fade: every frame of it renders (30 at 60 per second, one more if the
  // rounding of dt puts its end on the next frame), the frames after its end do not.
  s.sprite->runAction(FadeTo::create(0.5f, 0));
  uint64_t before = director().getRenderedFrames();
  frames(29);
  EXPECT_EQ(director().getRenderedFrames() - before, 29u);
  frames(10);
  EXPECT_GE(director().getRenderedFrames() - before, 30u);
  EXPECT_LE(director().getRenderedFrames() - before, 31u);
  EXPECT_FALSE(director().wasLastFrameRendered());
  EXPECT_EQ(s.sprite->getOpacity(), 0);
  // A delay changes nothing on screen.
  before = director().getRenderedFrames();
  // 0.2 s is 12 frames at 60 per second, so all 5 frames fall inside the delay and none renders.
  s.sprite->runAction(DelayTime::create(0.2f));
  frames(5);
  EXPECT_EQ(director().getRenderedFrames() - before, 0u);

  // A node that says it animates gets every frame while it runs with the flag.
  s.custom->setContentAnimating(true);
  // before was taken before the delay, so this count is 0 + 10. The removal below brings it to 11.
  frames(10);
  EXPECT_EQ(director().getRenderedFrames() - before, 10u);
  s.custom->removeFromParent();  // not running: no more frames for it
  frames(3);                     // (the removal itself renders once)
  EXPECT_EQ(director().getRenderedFrames() - before, 11u);
  s.spare->release();
}

TEST_F(Redraw, EveryFrameRendersWhenChangeDetectionIsOff) {
  Stage s = build();
  settle();
  // With change detection off, all 7 frames render even though nothing changes.
  director().setRedrawOnlyOnChange(false);
  const uint64_t before = director().getRenderedFrames();
  frames(7);
  EXPECT_EQ(director().getRenderedFrames() - before, 7u);
  s.spare->release();
}

TEST_F(Redraw, ADestroyedAnimatingNodeIsForgotten) {
  runScene();
  {
    // The RefPtr and the pool both hold the node. Once the first frame drains the pool, the node
    // is destroyed, and its animating flag must not keep frames rendering.
    RefPtr<Node> n = Node::create();
    n->setContentAnimating(true);
  }
  frames(3);
  EXPECT_FALSE(director().wasLastFrameRendered());
}

}  // namespace
