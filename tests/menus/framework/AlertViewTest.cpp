// AlertViewLayer: the panel's layout for one, two and three buttons (with their tags), the
// swallowed touches around it, the delegate, Escape, and the alerts the controller shows.
#include <gtest/gtest.h>

#include <cmath>

#include "MenuFixture.h"

using namespace tarvo;
using menutest::MenuTest;

namespace {

// Keeps every tag the alert reports, in order, so a test can compare the whole sequence at once;
// an empty vector means the delegate was never called.
struct RecordingDelegate : AlertViewDelegate {
  std::vector<int> tags;
  void alertButtonPressed(AlertViewLayer*, int tag) override { tags.push_back(tag); }
};

}  // namespace

// Checks each row's button tags, left edges, tops and widths against expected values derived from
// the text width T, the button height H and the gap G.
TEST_F(MenuTest, AlertButtonLayoutsAndTags) {
  // Class 3: text width 384 - 30 = 354, button height 32, button gap 4.
  const float T = 354, H = 32, G = 4, half = (354 - 4) / 2.0f;
  struct Button {
    int tag;
    // x is the button's left edge and yFromTop is its top, measured downward from the top of the
    // button area.
    float x, yFromTop, width;  // left edge and top, in the content layer; y measured down from F
  };
  struct Row {
    const char* name;
    std::string cancel;
    std::vector<std::string> further;
    std::vector<Button> expected;
  };
  // Two half-width buttons share a line: half = (354 - 4) / 2 = 175, so the second one starts at
  // (354 + 4) / 2 = 179, which is 175 + 4. A third button spans the full width on the next line, H
  // + G = 36 below.
  const Row rows[] = {
      {"one OK", "", {"OK"}, {{0, 0, 0, T}}},
      {"cancel + one", "Cancel", {"Delete"}, {{-1, 0, 0, half}, {0, (T + G) / 2, 0, half}}},
      {"cancel + two", "Cancel", {"Save", "Discard"},
       {{-1, 0, 0, half}, {0, (T + G) / 2, 0, half}, {1, 0, H + G, T}}},
      {"three further", "", {"A", "B", "C"}, {{0, 0, 0, half}, {1, (T + G) / 2, 0, half}, {2, 0, H + G, T}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    AlertViewLayer* alert = AlertViewLayer::create("", "A message that says something.", row.cancel, row.further, 3);
    alert->show();
    frames(1);
    ASSERT_EQ(alert->getParent(), scene);
    EXPECT_EQ(alert->getLocalZOrder(), 100);
    ASSERT_EQ(alert->buttons().size(), row.expected.size());
    const float f = alert->contentHeight();
    const size_t b = row.expected.size();
    // Two buttons share the first line, so b buttons take b - 1 lines, except a single button,
    // which takes one. For example, b = 3 gives 2 lines, so f = messageH + 8 + 64 + 4.
    const size_t lines = b == 1 ? 1 : b - 1;
    const float messageH = alert->messageLabel()->getContentSize().height;
    EXPECT_FLOAT_EQ(f, messageH + 8 + lines * H + (lines - 1) * G);
    // Buttons start below the message and the gap.
    const float buttonsTop = f - messageH - 8;
    for (size_t i = 0; i < b; ++i) {
      SCOPED_TRACE(i);
      eng::ui::Button* button = alert->buttons()[i].get();
      const eng::Rect box = button->getBoundingBox();
      EXPECT_EQ(button->getTag(), row.expected[i].tag);
      EXPECT_NEAR(box.getMinX(), row.expected[i].x, 0.01);
      // Y grows upward, so a button's top is its max Y. The first line's top is at buttonsTop, and
      // the second line's top is 36 lower.
      EXPECT_NEAR(box.getMaxY(), buttonsTop - row.expected[i].yFromTop, 0.01);
      EXPECT_NEAR(box.size.width, row.expected[i].width, 0.01);
      EXPECT_NEAR(box.size.height, H, 0.01);
    }
    // The panel: margins around the content, centred on the screen.
    ASSERT_NE(alert->panel(), nullptr);
    EXPECT_NEAR(alert->panel()->getContentSize().width, 384, 0.01);
    // The panel adds 10 above the content and 15 below it, and its width of 384 is the text width
    // plus 30.
    EXPECT_NEAR(alert->panel()->getContentSize().height, 10 + f + 15, 0.01);
    EXPECT_EQ(alert->content()->getPosition(), eng::Vec2(480, 320));
    // Each row ends by pressing the cancel tag and running a frame before the next alert is
    // created.
    alert->pressButton(AlertViewLayer::CANCEL_TAG);
    frames(1);
  }
}

TEST_F(MenuTest, AlertSwallowsTouchesAroundItsButtonsAndReportsThePressedOne) {
  // A button on the scene under the alert must not hear anything.
  eng::ui::Button* below = makeButton("BELOW", 16);
  below->setPosition(eng::Vec2(480, 600));
  int belowTouches = 0;
  below->addTouchEventListener([&](eng::Ref*, eng::ui::TouchEventType) { ++belowTouches; });
  // The button sits at z 10, below the alert's z order of 100.
  scene->addChild(below, 10);

  RecordingDelegate delegate;
  AlertViewLayer* alert = AlertViewLayer::create("Title", "Message", "Cancel", {"OK"}, 3);
  alert->setDelegate(&delegate);
  alert->show();
  frames(1);
  tap(eng::Vec2(480, 600));
  tap(eng::Vec2(10, 10));
  // None of these three taps lands on a button: one is under the alert, one is in a corner, and
  // one is on the panel itself.
  tap(eng::Vec2(480, 320));  // the panel between texts and buttons
  frames(1);
  EXPECT_EQ(belowTouches, 0);
  EXPECT_TRUE(delegate.tags.empty());
  EXPECT_EQ(alert->getParent(), scene);

  // Holds a reference so that the alert can still be queried after the press removes it from the
  // scene.
  eng::RefPtr<AlertViewLayer> keep(alert);
  // Index 1 is the OK button, which has tag 0; the cancel button comes first.
  tap(centre(alert->buttons()[1].get()));
  EXPECT_EQ(delegate.tags, std::vector<int>{0});
  EXPECT_EQ(alert->getParent(), nullptr) << "removed after the press";
  frames(1);
  tap(eng::Vec2(480, 600));
  // The count is 2 because the listener is called once for the began event and once for the ended
  // event.
  EXPECT_EQ(belowTouches, 2) << "began and ended reach the button once the alert is gone";
}

// Escape acts as cancel when there is one, as the only button when there is exactly one, and as a
// plain close when there are no buttons. Two choices without a cancel button leave the alert up.
TEST_F(MenuTest, EscapeDismissesAlertsByWhatTheyOffer) {
  struct Row {
    const char* name;
    std::string cancel;
    std::vector<std::string> further;
    bool dismissed;
    std::vector<int> tags;
  };
  const Row rows[] = {
      {"no buttons at all", "", {}, true, {-1}},
      {"cancel button", "Cancel", {"Delete", "Keep"}, true, {-1}},
      {"a single OK", "", {"OK"}, true, {0}},
      {"a choice without cancel", "", {"A", "B"}, false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RecordingDelegate delegate;
    AlertViewLayer* alert = AlertViewLayer::create("Title", "", row.cancel, row.further, 3);
    eng::RefPtr<AlertViewLayer> keep(alert);
    alert->setDelegate(&delegate);
    alert->show();
    frames(1);
    input().keyPressed(eng::KeyCode::ESCAPE);
    frames(1);
    EXPECT_EQ(alert->getParent() == nullptr, row.dismissed);
    EXPECT_EQ(delegate.tags, row.tags);
    // An alert that Escape did not close is dismissed here, so the next row starts with no alert
    // on the scene.
    if (alert->getParent()) alert->pressButton(0);
    frames(1);
  }
}

TEST_F(MenuTest, EscapeGoesToTheAlertBeforeTheMenus) {
  controller->pushMenu(menutest::RowsMenu::create(controller->context(), 2), eng::Rect(0, 0, 75, 75));
  seconds(0.6f);
  controller->showAlert("", "Something happened.", "OK");
  frames(1);
  ASSERT_NE(AlertViewLayer::frontmost(), nullptr);
  input().keyPressed(eng::KeyCode::ESCAPE);
  EXPECT_EQ(AlertViewLayer::frontmost(), nullptr);
  // The first Escape is used by the alert alone, so the menu is still open. Only the second Escape
  // pops it.
  EXPECT_EQ(controller->menuCount(), 1u);
  input().keyPressed(eng::KeyCode::ESCAPE);
  EXPECT_EQ(controller->menuCount(), 0u);
}

TEST_F(MenuTest, AlertWithoutTitleOrButtonsStillBuilds) {
  AlertViewLayer* alert = AlertViewLayer::create("", "", "", {}, 3);
  alert->show();
  frames(1);
  // With no title, message or buttons, the content height is 0, yet Escape still removes the
  // alert.
  EXPECT_FLOAT_EQ(alert->contentHeight(), 0);
  EXPECT_TRUE(alert->buttons().empty());
  input().keyPressed(eng::KeyCode::ESCAPE);
  EXPECT_EQ(AlertViewLayer::frontmost(), nullptr);
}
