// Buttons, sliders, image views, texts and loading bars: looks, touch rules, sizes.
#include <vector>

#include "UiFixture.h"

using namespace eng;
using namespace eng::ui;
using uitest::UiTest;

namespace {

using Events = std::vector<TouchEventType>;

// A button of the test images at (200, 200), 60 × 40.
Button* makeButton(Scene* scene, Events* events) {
  // Scale-9 lets the 60 × 40 size stretch the 30 × 20 images. The button is centred on its
  // position, so it spans x 170 … 230 and y 180 … 220; the edge row of the release test uses the
  // corner (230, 220).
  Button* b = Button::create("btn_normal.png", "btn_pressed.png", "btn_disabled.png");
  b->setScale9Enabled(true);
  b->setContentSize(Size(60, 40));
  b->setPosition(200, 200);
  // Every event type is appended in order, so tests compare whole sequences. A null `events` adds
  // no listener.
  if (events) b->addTouchEventListener([events](Ref*, TouchEventType t) { events->push_back(t); });
  scene->addChild(b);
  return b;
}

// Returns the visible renderer among the three, skipping null ones. The test fails unless exactly
// one is visible; if several are, the last is returned.
Scale9Sprite* shownImage(Button* b) {
  Scale9Sprite* shown = nullptr;
  int visible = 0;
  for (Scale9Sprite* r : {b->getRendererNormal(), b->getRendererPressed(), b->getRendererDisabled()})
    if (r && r->isVisible()) shown = r, ++visible;
  EXPECT_EQ(visible, 1) << "exactly one image shows";
  return shown;
}

}  // namespace

// A button that is not bright shows the disabled look whatever else holds, and a highlight alone
// looks the same as a press.
TEST_F(UiTest, ButtonLookFollowsBrightHighlightAndPress) {
  struct Row {
    const char* name;
    bool bright, highlighted, pressed;
    Button::Look look;
  };
  const Row rows[] = {
      {"normal", true, false, false, Button::Look::NORMAL},
      {"highlighted", true, true, false, Button::Look::PRESSED},
      {"pressed", true, false, true, Button::Look::PRESSED},
      {"not bright wins over highlight", false, true, false, Button::Look::DISABLED},
      {"not bright wins over press", false, false, true, Button::Look::DISABLED},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Button* b = makeButton(scene, nullptr);
    b->setBright(r.bright);
    b->setHighlighted(r.highlighted);
    // No frame is stepped, so the look must change as soon as the touch begins. The touch stays
    // down until after the checks.
    if (r.pressed) touches().touchesBegan(0, Vec2(200, 200));
    EXPECT_EQ(b->getLook(), r.look);
    Scale9Sprite* expected = r.look == Button::Look::NORMAL    ? b->getRendererNormal()
                             : r.look == Button::Look::PRESSED ? b->getRendererPressed()
                                                                : b->getRendererDisabled();
    EXPECT_EQ(shownImage(b), expected);
    // The touch is ended before the button goes, so the next row starts with touch 0 free.
    if (r.pressed) touches().touchesEnded(0, Vec2(200, 200));
    // Each row builds a fresh button at the same spot, so the old one must leave or it would claim
    // the next row's touches.
    b->removeFromParent();
  }
}

// With only a normal image, the pressed and disabled looks both fall back to it.
TEST_F(UiTest, ButtonWithoutPressedOrDisabledImageShowsTheNormalOne) {
  Button* b = Button::create("btn_normal.png");
  b->setPosition(100, 100);
  scene->addChild(b);
  b->setHighlighted(true);
  EXPECT_EQ(shownImage(b), b->getRendererNormal());
  b->setBright(false);
  EXPECT_EQ(shownImage(b), b->getRendererNormal());
}

// Each path is began, then the moves, then the end. With a right edge at x 230, x 260 and 300 lie
// outside, so a release there gives CANCELED, while a release at (205, 195) is back inside and
// gives ENDED.
TEST_F(UiTest, ButtonReportsEndedOnlyForAReleaseInside) {
  struct Row {
    const char* name;
    std::vector<Vec2> path;  // began, moves..., end
    Events expected;
  };
  using T = TouchEventType;
  const Row rows[] = {
      {"tap", {{200, 200}, {200, 200}}, {T::BEGAN, T::ENDED}},
      {"release outside", {{200, 200}, {260, 200}, {300, 200}}, {T::BEGAN, T::MOVED, T::CANCELED}},
      {"out and back in", {{200, 200}, {300, 200}, {205, 195}, {205, 195}}, {T::BEGAN, T::MOVED, T::MOVED, T::ENDED}},
      {"on the edge counts as inside", {{200, 200}, {230, 220}}, {T::BEGAN, T::ENDED}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Events events;
    Button* b = makeButton(scene, &events);
    touches().touchesBegan(0, r.path.front());
    // The first and last points are skipped, so a two-point path has no MOVED event.
    for (size_t i = 1; i + 1 < r.path.size(); ++i) touches().touchesMoved(0, r.path[i]);
    touches().touchesEnded(0, r.path.back());
    EXPECT_EQ(events, r.expected);
    // Whatever the outcome, the press is cleared and the look returns to normal.
    EXPECT_FALSE(b->isPressed());
    EXPECT_EQ(b->getLook(), Button::Look::NORMAL);
    b->removeFromParent();
  }
}

// The look tracks whether the current point is inside: x 400 is outside, (210, 210) is back
// inside, and a cancel ends the press.
TEST_F(UiTest, ButtonShowsPressedOnlyWhileTheTouchIsInside) {
  Button* b = makeButton(scene, nullptr);
  touches().touchesBegan(0, Vec2(200, 200));
  EXPECT_EQ(b->getLook(), Button::Look::PRESSED);
  touches().touchesMoved(0, Vec2(400, 200));
  EXPECT_EQ(b->getLook(), Button::Look::NORMAL);
  touches().touchesMoved(0, Vec2(210, 210));
  EXPECT_EQ(b->getLook(), Button::Look::PRESSED);
  touches().touchesCancelled(0, Vec2(210, 210));
  EXPECT_EQ(b->getLook(), Button::Look::NORMAL);
}

TEST_F(UiTest, HighlightSetByTheHandlerOnEndedSticks) {
  // A menu-bar button shows itself highlighted from its ENDED handler: the press must be
  // cleared before the handler runs, not after.
  Button* b = makeButton(scene, nullptr);
  b->addTouchEventListener([b](Ref*, TouchEventType t) {
    if (t == TouchEventType::ENDED) b->setHighlighted(true);
  });
  // tap sends began and ended with no frame between them.
  tap(Vec2(200, 200));
  EXPECT_TRUE(b->isHighlighted());
  // The highlight set in the handler shows the pressed look, as the first table has it.
  EXPECT_EQ(b->getLook(), Button::Look::PRESSED);
  // A selected button touched and dragged away keeps its selected look.
  touches().touchesBegan(0, Vec2(200, 200));
  touches().touchesMoved(0, Vec2(400, 400));
  touches().touchesEnded(0, Vec2(400, 400));
  // Releasing outside gives CANCELED, so the handler does nothing, and the earlier highlight keeps
  // the pressed look.
  EXPECT_EQ(b->getLook(), Button::Look::PRESSED);
}

TEST_F(UiTest, DisabledOrHiddenButtonDoesNotClaimAndEnabledOneSwallows) {
  int behind = 0;
  auto* back = EventListenerTouchOneByOne::create();
  back->onTouchBegan = [&](Touch*) {
    ++behind;
    return true;
  };
  Node* holder = Node::create();
  // The holder sits below the button at z -1, and its listener uses scene-graph priority, so the
  // button hears each touch first.
  scene->addChild(holder, -1);
  touches().addEventListenerWithSceneGraphPriority(back, holder);

  Events events;
  Button* b = makeButton(scene, &events);
  tap(Vec2(200, 200));
  EXPECT_EQ(behind, 0) << "the button swallows";
  // BEGAN and ENDED from the first tap.
  EXPECT_EQ(events.size(), 2u);

  b->setEnabled(false);
  tap(Vec2(200, 200));
  EXPECT_EQ(behind, 1) << "a disabled button lets the touch through";
  // A disabled button reports nothing, so the count stays at 2.
  EXPECT_EQ(events.size(), 2u);

  b->setEnabled(true);
  b->setVisible(false);
  tap(Vec2(200, 200));
  EXPECT_EQ(behind, 2) << "a hidden button lets the touch through";

  b->setVisible(true);
  b->setSwallowTouches(false);
  tap(Vec2(200, 200));
  EXPECT_EQ(behind, 3) << "without swallowing both hear the touch";
  // The button hears the touch again (4 events) and so does the listener behind (3 touches).
  EXPECT_EQ(events.size(), 4u);
}

TEST_F(UiTest, ButtonOutsideItsClippingParentDoesNotClaim) {
  Layout* clip = Layout::create();
  clip->setClippingEnabled(true);
  clip->setContentSize(Size(100, 100));
  clip->setPosition(0, 0);
  scene->addChild(clip);
  Events events;
  Button* b = Button::create("btn_normal.png");
  b->setContentSize(Size(60, 40));
  b->setPosition(100, 50);  // spans x 70 … 130; the clip ends at 100
  b->addTouchEventListener([&](Ref*, TouchEventType t) { events.push_back(t); });
  clip->addChild(b);
  // (120, 50) is on the button but outside the 100 × 100 clip, so nothing is reported; (90, 50) is
  // inside both.
  tap(Vec2(120, 50));
  EXPECT_TRUE(events.empty());
  tap(Vec2(90, 50));
  EXPECT_EQ(events, (Events{TouchEventType::BEGAN, TouchEventType::ENDED}));
}

TEST_F(UiTest, ButtonSizeIsTheImageUntilSetAndStaysSetAcrossTextureChanges) {
  Button* b = Button::create("btn_normal.png", "btn_pressed.png");
  // Until a size is set, the button is the 30 × 20 normal image.
  EXPECT_EQ(b->getContentSize(), uitest::kButtonImage);
  b->setContentSize(Size(120, 33));
  // The empty disabled name loads no disabled image, and the swap does not undo the set size.
  b->loadTextures("panel.png", "btn_pressed.png", "");
  EXPECT_EQ(b->getContentSize(), Size(120, 33));
  EXPECT_EQ(b->getRendererNormal()->getContentSize(), Size(120, 33)) << "images stretch to the button";
  b->ignoreContentAdaptWithSize(true);
  // Adapting to the image again takes the new normal image, panel.png, 30 × 30.
  EXPECT_EQ(b->getContentSize(), uitest::kPanelImage);
}

TEST_F(UiTest, ButtonTitleIsCentredAndATextOnlyButtonTakesItsSize) {
  Button* b = Button::create("btn_normal.png");
  b->setTitleFontName("fonts/roboto/Roboto-Bold.ttf");
  b->setTitleFontSize(16);
  b->setTitleText("CLEAR TABLE");
  b->setTitleColor(Color3B(127, 127, 127));
  Label* title = b->getTitleRenderer();
  ASSERT_NE(title, nullptr);
  const Size t = b->getTitleSize();
  EXPECT_GT(t.width, 50);
  EXPECT_GT(t.height, 10);
  // The pattern the tables and menus use: the button is its title plus padding.
  b->setScale9Enabled(true);
  b->setContentSize(Size(t.width + 10, t.height + 16));
  // The title sits at the centre of the content size: half of (t.width + 10, t.height + 16).
  EXPECT_EQ(title->getPosition(), Vec2((t.width + 10) / 2, (t.height + 16) / 2));
  // The Color3B title colour reads back with alpha 255.
  EXPECT_EQ(title->getTextColor(), Color4B(127, 127, 127, 255));

  Button* header = Button::create();
  header->setTitleText("RSSI");
  header->setTitleFontSize(16);
  // A button with no images takes the size of its title.
  EXPECT_EQ(header->getContentSize(), header->getTitleSize());
  EXPECT_GT(header->getContentSize().width, 0);
}

TEST_F(UiTest, ButtonWithMissingImagesIsStillAButton) {
  Events events;
  // An unreadable image file still yields a button that takes touches and reports them.
  Button* b = Button::create("no-such-image.png");
  ASSERT_NE(b, nullptr);
  b->setTitleText("OK");
  b->setPosition(300, 300);
  b->addTouchEventListener([&](Ref*, TouchEventType t) { events.push_back(t); });
  scene->addChild(b);
  tap(Vec2(300, 300));
  EXPECT_EQ(events, (Events{TouchEventType::BEGAN, TouchEventType::ENDED}));
}

// --- slider ----------------------------------------------------------------------------------

namespace {
// A slider 200 wide with its left end at x = 100, centred on y = 100.
Slider* makeSlider(Scene* scene, std::vector<int>* changes) {
  // The 200-wide bar is centred at x 200, so percent p lies at scene x 100 + 2p and local x 2p.
  // The start at 50 is set before any listener, so it is never reported.
  Slider* s = Slider::create("bar.png", "ball.png", "progress.png");
  s->setScale9Enabled(true);
  s->setContentSize(Size(200, uitest::kBarImage.height));
  s->setPosition(200, 100);
  s->setPercent(50);
  if (changes)
    s->addEventListener([s, changes](Ref*, Slider::EventType t) {
      // The percent is read when the event fires, so the new value is recorded.
      if (t == Slider::EventType::ON_PERCENTAGE_CHANGED) changes->push_back(s->getPercent());
    });
  scene->addChild(s);
  return s;
}
}  // namespace

TEST_F(UiTest, SliderPercentFollowsTheDrag) {
  struct Row {
    const char* name;
    float fromX, toX;
    int percent;
  };
  // Percent is (x − 100) / 2: 150 → 25, 280 → 90, 500 clamps to 100, and 200.9 → 50.45 rounds to
  // 50. The "from the bar" row starts at 120, away from the ball at 200.
  const Row rows[] = {
      {"ball dragged to a quarter", 200, 150, 25},
      {"to the left end", 200, 100, 0},
      {"past the right end clamps", 200, 500, 100},
      {"from the bar", 120, 280, 90},
      {"rounds to the nearest percent", 200, 200.9f, 50},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<int> changes;
    Slider* s = makeSlider(scene, &changes);
    drag(Vec2(r.fromX, 100), Vec2(r.toX, 100), 5);
    EXPECT_EQ(s->getPercent(), r.percent);
    // A drag that ends at 50 may report nothing, so only other outcomes require a report.
    if (r.percent != 50) {
      ASSERT_FALSE(changes.empty());
      EXPECT_EQ(changes.back(), r.percent);
    }
    for (size_t i = 1; i < changes.size(); ++i) EXPECT_NE(changes[i], changes[i - 1]) << "only changes are reported";
    // The progress bar covers the left part, the ball sits at the percent.
    EXPECT_FLOAT_EQ(s->getProgressBarRenderer()->getContentSize().width, 2.f * r.percent);
    EXPECT_FLOAT_EQ(s->getBallRenderer()->getPositionX(), 2.f * r.percent);
    s->removeFromParent();
  }
}

TEST_F(UiTest, SliderReportsEveryStepOfADragAndNothingForSetPercent) {
  std::vector<int> changes;
  Slider* s = makeSlider(scene, &changes);
  // setPercent is programmatic, so it must not report.
  s->setPercent(10);
  EXPECT_TRUE(changes.empty());
  // The touch begins at x 120, which is already 10 %, so only the four moves of 20 px report: 20,
  // 30, 40, 50.
  drag(Vec2(120, 100), Vec2(200, 100), 4);  // 10 % → 50 % in steps of 10
  EXPECT_EQ(changes, (std::vector<int>{20, 30, 40, 50}));
}

TEST_F(UiTest, DisabledSliderIgnoresTouches) {
  std::vector<int> changes;
  Slider* s = makeSlider(scene, &changes);
  s->setEnabled(false);
  s->setBright(false);
  s->setColor(Color3B(64, 64, 64));
  drag(Vec2(200, 100), Vec2(280, 100));
  EXPECT_EQ(s->getPercent(), 50);
  EXPECT_TRUE(changes.empty());
  // The colour set on the slider shows as the bar renderer's displayed colour.
  EXPECT_EQ(s->getBarRenderer()->getDisplayedColor(), Color3B(64, 64, 64)) << "the colour reaches the bar";
}

// --- image view, text, loading bar -----------------------------------------------------------

TEST_F(UiTest, ImageViewTakesTheImageSizeOrTheSetOne) {
  ImageView* v = ImageView::create("panel.png");
  EXPECT_EQ(v->getContentSize(), uitest::kPanelImage);
  v->setScale9Enabled(true);
  // The insets are an origin 4, 4 with size 22 × 22. On the 30-wide image this leaves a right
  // inset of 30 − (4 + 22) = 4.
  v->setCapInsets(Rect(4, 4, 22, 22));
  v->setContentSize(Size(300, 80));
  ASSERT_NE(v->getVirtualRenderer(), nullptr);
  EXPECT_EQ(v->getVirtualRenderer()->getContentSize(), Size(300, 80));
  EXPECT_EQ(v->getCapInsets(), Rect(4, 4, 22, 22));
  EXPECT_FLOAT_EQ(v->getVirtualRenderer()->getInsetRight(), 4);

  ImageView* missing = ImageView::create("not-there.png");
  ASSERT_NE(missing, nullptr);
  // A missing image leaves a zero size and no renderer at all.
  EXPECT_EQ(missing->getContentSize(), Size());
  EXPECT_EQ(missing->getVirtualRenderer(), nullptr);
}

TEST_F(UiTest, ImageViewOpacityCascadesToItsImage) {
  ImageView* v = ImageView::create("panel.png");
  scene->addChild(v);
  v->setOpacity(64);
  // The image's displayed opacity equals the view's 64.
  EXPECT_EQ(v->getVirtualRenderer()->getDisplayedOpacity(), 64);
}

TEST_F(UiTest, TextAdaptsToItsStringUntilGivenAFixedWidth) {
  Text* t = Text::create("  30.0s", "fonts/roboto/Roboto-Bold.ttf", 16);
  ASSERT_NE(t->getVirtualRenderer(), nullptr);
  const float w = t->getContentSize().width;
  // The two leading spaces are part of the measured string.
  EXPECT_GT(w, 20);
  t->setString("  30.0s  30.0s");
  EXPECT_GT(t->getContentSize().width, w * 1.5f);
  // Fixed width: stops adapting, keeps the width for any string.
  t->ignoreContentAdaptWithSize(false);
  // Fixing the width to the first string's width; from here a shorter string must not shrink it.
  t->setContentSize(Size(w, t->getContentSize().height));
  t->setTextHorizontalAlignment(TextHAlignment::RIGHT);
  t->setString("0.1s");
  EXPECT_FLOAT_EQ(t->getContentSize().width, w);
  EXPECT_FLOAT_EQ(t->getVirtualRenderer()->getContentSize().width, w);
  t->ignoreContentAdaptWithSize(true);
  // Adapting again shrinks to the shorter "0.1s".
  EXPECT_LT(t->getContentSize().width, w);
}

TEST_F(UiTest, LoadingBarFillsItsPercentFromTheLeft) {
  LoadingBar* bar = LoadingBar::create("bar.png", 30);
  bar->setScale9Enabled(true);
  bar->setContentSize(Size(150, 10));
  ASSERT_NE(bar->getVirtualRenderer(), nullptr);
  // 30 % of the 150 width is 45, drawn from x 0.
  EXPECT_FLOAT_EQ(bar->getVirtualRenderer()->getContentSize().width, 45);
  EXPECT_FLOAT_EQ(bar->getVirtualRenderer()->getBoundingBox().getMinX(), 0);
  bar->setPercent(75);
  // 75 % of 150 is 112.5.
  EXPECT_FLOAT_EQ(bar->getVirtualRenderer()->getContentSize().width, 112.5f);
  bar->setPercent(180);
  // Values above 100 are clamped to 100.
  EXPECT_FLOAT_EQ(bar->getPercent(), 100);
  bar->setPercent(-5);
  // A negative percent leaves the renderer hidden rather than zero-width.
  EXPECT_FALSE(bar->getVirtualRenderer()->isVisible()) << "an empty bar draws nothing";
  bar->setDirection(LoadingBar::Direction::RIGHT);
  bar->setPercent(20);
  // With direction RIGHT the fill is anchored at the right end, so 20 % (30 wide) ends at x 150.
  EXPECT_FLOAT_EQ(bar->getVirtualRenderer()->getBoundingBox().getMaxX(), 150);
}
