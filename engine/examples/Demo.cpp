// An interactive check of the window and input path: the 960 × 640 "Tarvo" window with the
// turning acquisition wheels, a trail of every touch and a line per event on stdout:
//   TOUCH <began|moved|ended|cancelled> <id> <x> <y>     (points, origin bottom-left)
//   KEY <ESCAPE|SPACE|OTHER...>
//   WINDOW <background|foreground>
//   eng_input_demo [--seconds S] [--png file]   (prints READY after the first frame)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/Engine.h"

using namespace eng;

namespace {

class DemoApp : public Application {
 public:
  double seconds = 0;
  std::string png;

  bool applicationDidFinishLaunching() override {
    Director* d = Director::getInstance();
    // The window is made only if none is set yet; launching fails if there is still none
    // afterwards.
    if (!d->getOpenGLView()) d->setOpenGLView(GLView::createWithRect("Tarvo", Rect(0, 0, 960, 640), 1.0f));
    if (!d->getOpenGLView()) return false;
    d->setAnimationInterval(1.0 / 60);
    Scene* scene = Scene::create();
    const Size s = scene->getContentSize();
    // A full-size background at z -1, behind everything else.
    scene->addChild(LayerColor::create(Color4B(18, 18, 22, 255), s.width, s.height), -1);
    if (Sprite* outer = Sprite::create("OuterWheel.png")) {
      outer->setPosition(s.width / 2, s.height / 2);
      // One full turn every 1.5 s, forever; the inner wheel turns the opposite way, one turn every
      // 2 s. A missing image just leaves that wheel out.
      outer->runAction(RepeatForever::create(RotateBy::create(1.5f, 360)));
      scene->addChild(outer, 59);
    }
    if (Sprite* inner = Sprite::create("InnerWheel.png")) {
      inner->setPosition(s.width / 2, s.height / 2);
      inner->runAction(RepeatForever::create(RotateBy::create(2.f, -360)));
      scene->addChild(inner, 59);
    }
    status_ = Label::createWithTTF("touch, drag, wheel, Escape, Space", Label::DEFAULT_FONT, 16);
    if (status_) {
      status_->setAnchorPoint(Vec2(0, 0));
      status_->setPosition(10, 10);
      scene->addChild(status_, 60);
    }
    trail_ = DrawNode::create(2);
    scene->addChild(trail_, 10);
    auto* l = EventListenerTouchOneByOne::create();
    // Returns true for every touch; each phase is printed and shown in the label.
    l->onTouchBegan = [this](Touch* t) { report("began", t); return true; };
    l->onTouchMoved = [this](Touch* t) {
      // Each move adds a segment from the previous location to the current one, so the trail
      // follows the finger; a tap draws nothing.
      trail_->drawLine(t->getPreviousLocation(), t->getLocation(), Color4F(1, 0.5f, 0, 1));
      report("moved", t);
    };
    l->onTouchEnded = [this](Touch* t) { report("ended", t); };
    l->onTouchCancelled = [this](Touch* t) { report("cancelled", t); };
    d->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, scene);
    auto* k = EventListenerKeyboard::create();
    k->onKeyPressed = [](KeyCode c) {
      // Indexed by the key code's integer value, so this list follows KeyCode's order.
      const char* names[] = {"ESCAPE", "SPACE", "ENTER", "BACKSPACE", "LEFT", "RIGHT", "UP", "DOWN", "OTHER"};
      std::printf("KEY %s\n", names[int(c)]);
      std::fflush(stdout);
    };
    d->getEventDispatcher()->addKeyboardListener(k, scene);
    d->runWithScene(scene);
    // A one-shot with no delay, scheduled after the scene starts running, so READY appears once
    // frames run.
    scene->scheduleOnce([](float) { std::printf("READY\n"); std::fflush(stdout); }, 0.f, "ready");
    if (seconds > 0) {
      // Only with --seconds: after that time, the screen is captured if --png was given, and the
      // window closes through a one-shot scheduled 0.1 s later.
      scene->scheduleOnce([this](float) {
        if (!png.empty()) utils::captureScreen(nullptr, png);
        Director::getInstance()->getScheduler()->schedule(
            [](float) { Director::getInstance()->getOpenGLView()->requestClose(); }, nullptr, 0.f, 0, 0.1f, false, "quit");
      }, float(seconds), "end");
    }
    return true;
  }
  void applicationDidEnterBackground() override {
    std::printf("WINDOW background\n");
    std::fflush(stdout);
    // Stops frame updates while the window is in the background; coming to the foreground restarts
    // them.
    Director::getInstance()->stopAnimation();
  }
  void applicationWillEnterForeground() override {
    std::printf("WINDOW foreground\n");
    std::fflush(stdout);
    Director::getInstance()->startAnimation();
  }

 private:
  void report(const char* phase, Touch* t) {
    char buf[96];
    // The location is in points, rounded to whole numbers by %.0f; snprintf truncates the line to
    // the 96-byte buffer.
    std::snprintf(buf, sizeof buf, "TOUCH %s %d %.0f %.0f", phase, t->getId(), t->getLocation().x, t->getLocation().y);
    std::printf("%s\n", buf);
    std::fflush(stdout);
    if (status_) status_->setString(buf);
  }
  Label* status_ = nullptr;
  DrawNode* trail_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  DemoApp app;
  // A flag is read only when a value follows it, so a trailing --png or --seconds is ignored. A
  // non-numeric seconds value reads as 0, and the demo then runs until it is closed.
  for (int i = 1; i + 1 < argc; ++i) {
    if (!std::strcmp(argv[i], "--seconds")) app.seconds = std::atof(argv[++i]);
    else if (!std::strcmp(argv[i], "--png")) app.png = argv[++i];
  }
  return app.run();
}
