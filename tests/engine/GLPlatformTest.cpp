// The SDL window: input mapping (mouse = touch 0, wheel = pinch step, keys), resize, and the
// application's background/foreground/close hooks. Events are injected into SDL's queue.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "tests/support/OffscreenView.h"

using namespace eng;

namespace {

// One record per touch callback: the touch id, a phase letter ('b' began, 'm' moved, 'e' ended)
// and the location in points with the origin at the bottom left.
struct Logged {
  int id;
  char phase;
  Vec2 at;
};

// Each test builds its own view and scene. TearDown resets the director so no view, scene or
// listener carries over into the next test.
class PlatformGLTest : public ::testing::Test {
 protected:
  // Resources are looked up under the directory named by the TARVO_BINARY_DIR macro.
  void SetUp() override { FileUtils::getInstance().setResourceRoot(TARVO_BINARY_DIR); }
  void TearDown() override { Director::getInstance()->reset(); }

  // A scene with one full-window listener that claims everything and logs it.
  void listenEverywhere() {
    Scene* s = Scene::create();
    Director::getInstance()->runWithScene(s);
    auto* l = EventListenerTouchOneByOne::create();
    // Returning true claims the touch, so its moves and its end come back to these same lambdas.
    // The three lambdas capture this, so they append to the fixture's own log.
    l->onTouchBegan = [this](Touch* t) { log.push_back({t->getId(), 'b', t->getLocation()}); return true; };
    l->onTouchMoved = [this](Touch* t) { log.push_back({t->getId(), 'm', t->getLocation()}); };
    l->onTouchEnded = [this](Touch* t) { log.push_back({t->getId(), 'e', t->getLocation()}); };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, s);
    auto* k = EventListenerKeyboard::create();
    k->onKeyPressed = [this](KeyCode c) { keys.push_back(c); };
    Director::getInstance()->getEventDispatcher()->addKeyboardListener(k);
  }
  // SDL_PushEvent returns 1 when the event was queued. Anything else fails the assertion and
  // prints SDL's error text.
  static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  // Builds a left-button mouse event in window coordinates (origin at the top left). Motion
  // carries the left-button mask so it reads as a drag; button events name the left button.
  static SDL_Event mouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = x;
      e.motion.y = y;
      e.motion.state = SDL_BUTTON_LMASK;
    } else {
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = x;
      e.button.y = y;
    }
    return e;
  }
  std::vector<Logged> log;
  std::vector<KeyCode> keys;
};

// The 640-point-high window flips y: a press at window y 40 becomes 640 - 40 = 600, and motion at
// y 60 becomes 580. The mouse is always reported as touch id 0.
TEST_F(PlatformGLTest, MouseIsTouchZeroWithTheOriginAtTheBottomLeft) {
  RefPtr<GLView> view = tarvo::testing::offscreenView(Size(960, 640));
  ASSERT_TRUE(view) << tarvo::testing::noViewMessage();
  Director::getInstance()->setOpenGLView(view.get());
  listenEverywhere();
  push(mouse(SDL_MOUSEBUTTONDOWN, 100, 40));
  push(mouse(SDL_MOUSEMOTION, 150, 60));
  push(mouse(SDL_MOUSEBUTTONUP, 150, 60));
  // One frame drains all three queued events in the order they were pushed.
  Director::getInstance()->stepFrame(1.f / 60);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].id, 0);
  EXPECT_EQ(log[0].phase, 'b');
  EXPECT_EQ(log[0].at, Vec2(100, 600));
  EXPECT_EQ(log[1].phase, 'm');
  EXPECT_EQ(log[1].at, Vec2(150, 580));
  EXPECT_EQ(log[2].phase, 'e');
}

// One wheel notch becomes a whole synthetic pinch centred on the pointer. At (480, 320) it begins
// at 300 and 340 and moves to 240 and 400, so its span grows from 40 to 160 points.
TEST_F(PlatformGLTest, WheelStepIsOnePinchAboutThePointer) {
  RefPtr<GLView> view = tarvo::testing::offscreenView(Size(960, 640));
  ASSERT_TRUE(view) << tarvo::testing::noViewMessage();
  Director::getInstance()->setOpenGLView(view.get());
  listenEverywhere();
  SDL_Event up{};
  up.type = SDL_MOUSEWHEEL;
  up.wheel.y = 1;
  up.wheel.mouseX = 480;
  up.wheel.mouseY = 320;
  push(up);
  Director::getInstance()->stepFrame(1.f / 60);
  // Two touches begin 40 apart vertically, both move (spreading to 160), both end.
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[0].phase, 'b');
  EXPECT_EQ(log[1].phase, 'b');
  EXPECT_NE(log[0].id, log[1].id);
  EXPECT_EQ(log[0].at, Vec2(480, 300));
  EXPECT_EQ(log[1].at, Vec2(480, 340));
  EXPECT_EQ(log[2].at, Vec2(480, 240));
  EXPECT_EQ(log[3].at, Vec2(480, 400));
  EXPECT_EQ(log[4].phase, 'e');
  log.clear();
  // Shift + wheel down: a horizontal pinch that closes.
  SDL_SetModState(KMOD_LSHIFT);
  up.wheel.y = -1;
  push(up);
  Director::getInstance()->stepFrame(1.f / 60);
  SDL_SetModState(KMOD_NONE);
  ASSERT_EQ(log.size(), 6u);
  // Horizontal closing pinch: it starts 160 apart about x 480 (400 and 560) and ends 40 apart (460
  // and 500). Entry 3 is the second touch's move, so it sits at 500.
  EXPECT_EQ(log[0].at, Vec2(400, 320));
  EXPECT_EQ(log[3].at, Vec2(500, 320));
}

TEST_F(PlatformGLTest, WheelHandlerIsOfferedTheStepFirst) {
  RefPtr<GLView> view = tarvo::testing::offscreenView(Size(960, 640));
  ASSERT_TRUE(view) << tarvo::testing::noViewMessage();
  Director::getInstance()->setOpenGLView(view.get());
  listenEverywhere();
  struct Offer {
    Vec2 at;
    int steps;
    bool horizontal;
  };
  std::vector<Offer> offers;
  bool take = true;
  // The handler sees each wheel step before it becomes a pinch. Returning take == true consumes
  // the step; false lets the pinch go ahead.
  view->setMouseWheelHandler([&](const Vec2& at, int steps, bool horizontal) {
    offers.push_back({at, steps, horizontal});
    return take;
  });
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = 2;
  wheel.wheel.mouseX = 100;
  wheel.wheel.mouseY = 40;  // window coordinates: 600 points from the bottom
  push(wheel);
  Director::getInstance()->stepFrame(1.f / 60);
  ASSERT_EQ(offers.size(), 1u);
  // The pointer is converted like a touch: window y 40 becomes 640 - 40 = 600.
  EXPECT_EQ(offers[0].at, Vec2(100, 600));
  EXPECT_EQ(offers[0].steps, 2);
  EXPECT_FALSE(offers[0].horizontal);
  EXPECT_TRUE(log.empty()) << "a taken step is not also a pinch";

  // A flipped wheel reports the steps the other way round; a declined step still pinches.
  take = false;
  wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  wheel.wheel.y = 1;
  push(wheel);
  Director::getInstance()->stepFrame(1.f / 60);
  ASSERT_EQ(offers.size(), 2u);
  // With SDL_MOUSEWHEEL_FLIPPED, y = 1 is reported as -1 step. The declined closing pinch then
  // starts 160 apart about y 600, at 600 - 80 = 520.
  EXPECT_EQ(offers[1].steps, -1);
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[0].at, Vec2(100, 520)) << "closing pinch: the touches start 160 points apart";

  // Horizontal wheels are reported as such.
  wheel.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  // Only x is set here, so the step is treated as horizontal, and its sign (-1) is passed through
  // unchanged.
  wheel.wheel.y = 0;
  wheel.wheel.x = -1;
  push(wheel);
  Director::getInstance()->stepFrame(1.f / 60);
  ASSERT_EQ(offers.size(), 3u);
  EXPECT_TRUE(offers[2].horizontal);
  EXPECT_EQ(offers[2].steps, -1);
}

TEST_F(PlatformGLTest, EscapeAndSpaceReachKeyboardListeners) {
  RefPtr<GLView> view = tarvo::testing::offscreenView(Size(960, 640));
  ASSERT_TRUE(view) << tarvo::testing::noViewMessage();
  Director::getInstance()->setOpenGLView(view.get());
  listenEverywhere();
  // Both presses are queued before a single frame runs. The listener must receive them in queue
  // order, mapped from SDL key codes to KeyCode values.
  for (SDL_Keycode k : {SDLK_ESCAPE, SDLK_SPACE}) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = k;
    push(e);
  }
  Director::getInstance()->stepFrame(1.f / 60);
  EXPECT_EQ(keys, (std::vector<KeyCode>{KeyCode::ESCAPE, KeyCode::SPACE}));
}

TEST_F(PlatformGLTest, KeysCarryTheirCharacterAndModifiers) {
  RefPtr<GLView> view = tarvo::testing::offscreenView(Size(960, 640));
  ASSERT_TRUE(view) << tarvo::testing::noViewMessage();
  Director::getInstance()->setOpenGLView(view.get());
  listenEverywhere();
  std::vector<KeyEvent> events;
  auto* k = EventListenerKeyboard::create();
  // This listener gets the full KeyEvent and returns false. The plain listener from
  // listenEverywhere still records the presses, which the count at the end checks.
  k->onKeyEvent = [&](const KeyEvent& e) { events.push_back(e); return false; };
  Director::getInstance()->getEventDispatcher()->addKeyboardListener(k);
  struct Sent {
    SDL_Keycode sym;
    Uint16 mod;
    Uint8 repeat;
  };
  // Each entry gives a key symbol, its modifier mask and a repeat flag. Left Ctrl must come out as
  // the generic KEYMOD_CTRL. Slash with right Shift still yields '/', because the character
  // follows the symbol, not the shifted glyph.
  const Sent sent[] = {{SDLK_q, KMOD_LCTRL, 0}, {SDLK_SLASH, KMOD_RSHIFT, 0}, {SDLK_KP_PLUS, KMOD_NONE, 0},
                       {SDLK_F11, KMOD_NONE, 0}, {SDLK_LEFT, KMOD_NONE, 1}, {SDLK_DELETE, KMOD_NONE, 0}};
  for (const Sent& s : sent) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = s.sym;
    e.key.keysym.mod = s.mod;
    e.key.repeat = s.repeat;
    push(e);
  }
  Director::getInstance()->stepFrame(1.f / 60);
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[0].code, KeyCode::CHARACTER);
  EXPECT_EQ(events[0].character, U'q');
  EXPECT_EQ(events[0].modifiers, unsigned(KEYMOD_CTRL));
  EXPECT_EQ(events[1].character, U'/');
  EXPECT_TRUE(events[1].has(KEYMOD_SHIFT));
  EXPECT_EQ(events[2].character, U'+');
  EXPECT_EQ(events[3].code, KeyCode::F11);
  EXPECT_EQ(events[4].code, KeyCode::LEFT);
  EXPECT_TRUE(events[4].repeat);
  EXPECT_EQ(events[5].code, KeyCode::DELETE);
  // A non-printing key such as Delete gets its own code, and its character is 0.
  EXPECT_EQ(events[5].character, 0u);
  // The plain listener heard every press but the repeat.
  EXPECT_EQ(keys.size(), 5u);
}

TEST_F(PlatformGLTest, WindowResizeBecomesTheDesignSize) {
  // A real SDL window, not the offscreen view, because a window size change and the window title
  // need an actual window.
  RefPtr<GLView> view = GLView::createWithRect("Tarvo", Rect(0, 0, 960, 640), 1.0f);
  ASSERT_TRUE(view);
  Director* d = Director::getInstance();
  d->setOpenGLView(view.get());
  EXPECT_EQ(d->getVisibleSize(), Size(960, 640));
  EXPECT_STREQ(SDL_GetWindowTitle(view->sdlWindow()), "Tarvo");
  d->runWithScene(Scene::create());
  SDL_SetWindowSize(view->sdlWindow(), 800, 500);
  // The resize arrives through SDL's window events on a later frame. The loop polls for at most
  // 100 frames with a 10 ms pause between them, about a second, and stops as soon as the visible
  // size matches.
  for (int i = 0; i < 100 && d->getVisibleSize() != Size(800, 500); ++i) {
    d->stepFrame(1.f / 60);
    SDL_Delay(10);
  }
  EXPECT_EQ(d->getVisibleSize(), Size(800, 500));
  EXPECT_EQ(view->getFrameSize(), Size(800, 500));
}

// On launch it queues minimise, restore and quit before returning true. Application::run therefore
// handles them in that order and calls background, foreground and then background again on quit.
class HookApp : public Application {
 public:
  std::vector<std::string> hooks;
  bool applicationDidFinishLaunching() override {
    hooks.push_back("launch");
    Director* d = Director::getInstance();
    // A view is created only if none is set yet. If creation fails, the second check returns false
    // and the launch is refused.
    if (!d->getOpenGLView()) d->setOpenGLView(GLView::createWithRect("Tarvo", Rect(0, 0, 960, 640), 1.0f));
    if (!d->getOpenGLView()) return false;
    d->setAnimationInterval(1.0 / 60);
    d->runWithScene(Scene::create());
    const Uint8 events[] = {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED};
    for (Uint8 w : events) {
      SDL_Event e{};
      e.type = SDL_WINDOWEVENT;
      e.window.event = w;
      SDL_PushEvent(&e);
    }
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    return true;
  }
  void applicationDidEnterBackground() override {
    hooks.push_back("background");
    // Background stops the animation and foreground starts it again, so the two hooks come as a
    // pair.
    Director::getInstance()->stopAnimation();
  }
  void applicationWillEnterForeground() override {
    hooks.push_back("foreground");
    Director::getInstance()->startAnimation();
  }
};

TEST_F(PlatformGLTest, MinimiseRestoreAndCloseRunTheHooksThenRunReturns) {
  HookApp app;
  // Constructing an Application subclass makes it the instance that Application::getInstance
  // returns.
  EXPECT_EQ(Application::getInstance(), &app);
  EXPECT_EQ(app.run(), 0);
  EXPECT_EQ(app.hooks, (std::vector<std::string>{"launch", "background", "foreground", "background"}))
      << "closing saves like going to the background";
}

// Closes itself from inside the running scene, 0.05 s after launch, through requestClose instead
// of an SDL quit event. No window event is queued, so only the closing background call should
// follow the launch.
class ClosingApp : public Application {
 public:
  std::vector<std::string> hooks;
  bool applicationDidFinishLaunching() override {
    hooks.push_back("launch");
    Director* d = Director::getInstance();
    d->setOpenGLView(tarvo::testing::offscreenView(Size(960, 640)));
    if (!d->getOpenGLView()) return false;
    d->runWithScene(Scene::create());
    // Scheduled under the key "close". The lambda fetches the view through the director when it
    // fires, not at scheduling time.
    d->getRunningScene()->scheduleOnce([](float) { Director::getInstance()->getOpenGLView()->requestClose(); }, 0.05f,
                                       "close");
    return true;
  }
  void applicationDidEnterBackground() override { hooks.push_back("background"); }
  void applicationWillEnterForeground() override { hooks.push_back("foreground"); }
};

TEST_F(PlatformGLTest, AProgrammaticCloseStillRunsTheBackgroundHandlerOnce) {
  ClosingApp app;
  EXPECT_EQ(app.run(), 0);
  EXPECT_EQ(app.hooks, (std::vector<std::string>{"launch", "background"}));
}

}  // namespace
