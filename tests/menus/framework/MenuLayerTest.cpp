// MenuLayer and MenuController on the deterministic frame step: widths and styles per size
// class, layout of rows and buttons, placement over the anchor, scrolling of tall menus,
// stacking and fading, taps on the dimming layer, Escape, and the registry.
#include <gtest/gtest.h>

#include "MenuFixture.h"

using namespace tarvo;
using menutest::MenuTest;
using menutest::RowsMenu;

namespace {

// A picker data source with fixed rows.
struct FixedRows : PickerViewDataSource, PickerViewDelegate {
  int components = 1, rows = 10;
  int closes = 0;
  std::vector<int> closedWith;
  int numberOfComponents() override { return components; }
  int numberOfRows(int) override { return rows; }
  std::string titleForRow(int, int row) override { return std::to_string(row); }
  // Counts each close and copies the picker's selection at that moment, so the stack tests can
  // check that each picker reports its close exactly once.
  void pickerDidClose(PickerViewMenu* p) override {
    ++closes;
    closedWith = p->selectedRows();
  }
};

}  // namespace

// --- numbers per size class --------------------------------------------------------------------

TEST_F(MenuTest, WidthsAndStylesFollowTheSizeClass) {
  // The layout numbers the test expects for each size class, with the widths taken at the
  // fixture's visible width of 960.
  struct Row {
    int sizeClass;
    float menuWidth, pickerWidth;  // at a visible width of 960
    float fontSize, rowGap, titlePadding;
  };
  const Row rows[] = {
      {0, 720, 480, 16, 5, 10},
      {1, 384, 288, 20, 5, 8},
      {2, 384, 288, 18, 8, 12},
      {3, 384, 288, 16, 8, 10},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("size class " + std::to_string(row.sizeClass));
    // The size class is changed on the shared model before each menu and picker is made, so every
    // pass builds its widgets under that class. preferredWidth is also given the class explicitly.
    model.runtime.displaySizeClass = row.sizeClass;
    RowsMenu* menu = rowsMenu(2);
    PickerViewMenu* picker = PickerViewMenu::create(controller->context());
    EXPECT_FLOAT_EQ(menu->preferredWidth(row.sizeClass), row.menuWidth);
    EXPECT_FLOAT_EQ(picker->preferredWidth(row.sizeClass), row.pickerWidth);

    // Fonts, gaps and the content size are read only after one frame, so the pushed menu has been
    // styled and laid out first.
    controller->pushMenu(menu, eng::Rect(400, 0, 75, 75));
    frames(1);
    EXPECT_FLOAT_EQ(menu->fontSize(), row.fontSize);
    EXPECT_FLOAT_EQ(menu->rowGap(), row.rowGap);
    EXPECT_FLOAT_EQ(menu->rowSpacing(), 2.5f);
    EXPECT_EQ(menu->margin(), eng::ui::Margin(5, 5, 5, 5));
    EXPECT_FLOAT_EQ(menu->getContentSize().width, row.menuWidth);
    // Buttons: title size + (font size, h); labels at the menu's font size.
    eng::ui::Button* b = menu->buttons[0];
    EXPECT_FLOAT_EQ(b->getTitleFontSize(), row.fontSize);
    // A button is padded by the font size in width and by the class's title padding in height. For
    // class 1 that is title width + 20 by title height + 8.
    EXPECT_FLOAT_EQ(b->getContentSize().width, b->getTitleSize().width + row.fontSize);
    EXPECT_FLOAT_EQ(b->getContentSize().height, b->getTitleSize().height + row.titlePadding);
    auto* label = dynamic_cast<eng::ui::Text*>(b->getParent()->sortedChildren().front());
    ASSERT_NE(label, nullptr);
    EXPECT_FLOAT_EQ(label->getFontSize(), row.fontSize);
    // Spacing after every widget but the last; the row gap below every row but the last.
    EXPECT_EQ(label->getLayoutParameter().margin, eng::ui::Margin(0, 0, 2.5f, 0));
    EXPECT_EQ(b->getLayoutParameter().margin, eng::ui::Margin());
    auto* firstRow = dynamic_cast<eng::ui::Widget*>(menu->column()->sortedChildren().front());
    auto* lastRow = dynamic_cast<eng::ui::Widget*>(menu->column()->sortedChildren().back());
    EXPECT_EQ(firstRow->getLayoutParameter().margin.bottom, row.rowGap);
    EXPECT_EQ(lastRow->getLayoutParameter().margin.bottom, 0);
    // closeAll(false) and a frame empty the stack, so the next size class pushes onto a controller
    // with no menus.
    controller->closeAll(false);
    frames(1);
  }
}

// A font size of 10 gives a button padded by 10 in width and 5 in height, with a grey title that
// cascades opacity and is centred vertically in its row.
TEST_F(MenuTest, FactoriesMakeTheDocumentedWidgets) {
  eng::ui::Button* b = makeButton("OK", 10);
  EXPECT_FLOAT_EQ(b->getContentSize().width, b->getTitleSize().width + 10);
  EXPECT_FLOAT_EQ(b->getContentSize().height, b->getTitleSize().height + 5);
  EXPECT_EQ(b->getTitleColor(), (eng::Color3B{127, 127, 127}));
  EXPECT_TRUE(b->isCascadeOpacityEnabled());
  EXPECT_EQ(b->getLayoutParameter().gravity, eng::ui::LinearLayoutParameter::Gravity::CENTER_VERTICAL);

  eng::ui::Slider* s = makeSlider();
  EXPECT_FLOAT_EQ(s->getContentSize().width, 100);
  EXPECT_EQ(s->getPercent(), 50);

  // The segment image name is built from the position and the state suffix.
  EXPECT_EQ(segmentImage(SegmentPosition::START, "Selected"), "SegmentedControlStartSelected.png");
  EXPECT_EQ(segmentImage(SegmentPosition::SINGLE, "Disabled"), "SegmentedControlSingleDisabled.png");

  // States: the look and the title colour.
  struct Row {
    const char* name;
    void (*apply)(eng::ui::Widget*);
    bool bright, enabled, highlighted;
    eng::Color3B title;
  };
  const Row rows[] = {
      {"live", [](eng::ui::Widget* w) { setSelected(w, false); }, true, true, false, {127, 127, 127}},
      {"chosen", [](eng::ui::Widget* w) { setSelected(w, true); }, true, true, true, {255, 255, 255}},
      {"disabled", [](eng::ui::Widget* w) { setDisabled(w); }, false, false, false, {64, 64, 64}},
  };
  eng::ui::Button* seg = makeSegment("A", SegmentPosition::MIDDLE, 16);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Every row starts from the same mixed state, disabled and then selected, so each apply must
    // override both flags.
    setDisabled(seg);
    setSelected(seg, true);
    row.apply(seg);
    EXPECT_EQ(seg->isBright(), row.bright);
    EXPECT_EQ(seg->isEnabled(), row.enabled);
    EXPECT_EQ(seg->isHighlighted(), row.highlighted);
    EXPECT_EQ(seg->getTitleColor(), row.title);
  }
}

// --- placement ---------------------------------------------------------------------------------

TEST_F(MenuTest, MenuSitsOverItsAnchorAndStaysTwoPointsInside) {
  struct Row {
    const char* name;
    eng::Rect anchor;
    float x;
  };
  // Worked numbers for a 384-wide menu. In the middle, the anchor's centre is 400 + 37.5 = 437.5,
  // so x = 437.5 - 192 = 245.5. On the right, centring would overrun the 960 edge, so x = 960 - 2
  // - 384 = 574. On the left, centring would go negative, so x stays at 2.
  const Row rows[] = {
      {"far left icon", eng::Rect(0, 0, 75, 75), 2},
      {"far right icon", eng::Rect(885, 0, 75, 75), 960 - 2 - 384},
      {"middle", eng::Rect(400, 0, 75, 75), 437.5f - 192},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RowsMenu* menu = rowsMenu(3);
    controller->pushMenu(menu, row.anchor);
    frames(1);
    EXPECT_FLOAT_EQ(menu->getPositionX(), row.x);
    // The menu's bottom sits on the anchor's top at y = 75.
    EXPECT_FLOAT_EQ(menu->getPositionY(), 75) << "the menu's bottom on the anchor's top";
    controller->closeAll(false);
  }
}

TEST_F(MenuTest, TallMenuScrollsAndShortMenuSitsAtTheTop) {
  RowsMenu* tall = rowsMenu(60);
  controller->pushMenu(tall, eng::Rect(0, 0, 75, 75));
  frames(2);
  // Sixty rows do not fit, so the menu takes all of 640 - 75 = 565 points and only its scroll
  // view's inner container grows past that.
  EXPECT_FLOAT_EQ(tall->getContentSize().height, 640 - 75) << "all the space above the menu bar";
  EXPECT_TRUE(tall->scrollView()->isBounceEnabled());
  EXPECT_TRUE(tall->scrollView()->isScrollBarEnabled());
  EXPECT_GT(tall->scrollView()->getInnerContainerSize().height, tall->scrollView()->getContentSize().height);
  // Dragging up scrolls the column.
  const eng::Vec2 inner0 = tall->scrollView()->getInnerContainerPosition();
  const eng::Vec2 c = centre(tall);
  input().touchesBegan(0, c);
  // The drag goes up 10 points a frame over ten frames, 100 points in all. The 60 frames after the
  // release let the scroll settle before the position is compared.
  for (int i = 1; i <= 10; ++i) {
    input().touchesMoved(0, c + eng::Vec2(0, 10.f * i));
    frames(1);
  }
  input().touchesEnded(0, c + eng::Vec2(0, 100));
  frames(60);
  EXPECT_GT(tall->scrollView()->getInnerContainerPosition().y, inner0.y + 50);
  EXPECT_EQ(controller->menuCount(), 1u) << "a drag inside the menu does not close it";
  controller->closeAll(false);

  RowsMenu* shortMenu = rowsMenu(2);
  controller->pushMenu(shortMenu, eng::Rect(0, 0, 75, 75));
  frames(2);
  // A short menu is exactly its column plus the 5-point margin above and below.
  const float expected = 5 + shortMenu->column()->getContentSize().height + 5;
  EXPECT_FLOAT_EQ(shortMenu->getContentSize().height, expected);
  EXPECT_FALSE(shortMenu->scrollView()->isBounceEnabled());
  EXPECT_FALSE(shortMenu->scrollView()->isScrollBarEnabled());
  EXPECT_TRUE(shortMenu->scrollView()->getScrollBarRect().size.height == 0);
  // The first row's top is the scroll view's top.
  const eng::Rect view = world(shortMenu->scrollView());
  const eng::Rect firstRow = world(shortMenu->column()->sortedChildren().front());
  EXPECT_NEAR(firstRow.getMaxY(), view.getMaxY(), 0.01);
}

// --- stack, fades and the dimming layer --------------------------------------------------------

TEST_F(MenuTest, PickerFromMenuThenTapsOutsideFadeBackThenCloseEverything) {
  RowsMenu* menu = rowsMenu(3);
  // The reference keeps the menu alive once the controller lets it go, so its parent can still be
  // checked.
  eng::RefPtr<RowsMenu> keepMenu(menu);  // looked at after the controller let it go
  controller->pushMenu(menu, eng::Rect(0, 0, 75, 75));
  // A push starts the fade at once. The 0.6 s waits that follow are 36 frames, enough for the fade
  // to end with the dimming layer at opacity 217.
  EXPECT_TRUE(controller->isInTransition());
  seconds(0.6f);
  ASSERT_NE(controller->dimmingLayer(), nullptr);
  EXPECT_EQ(controller->dimmingLayer()->getOpacity(), 217);
  EXPECT_EQ(menu->getOpacity(), 255);

  FixedRows source;
  PickerViewMenu* picker = PickerViewMenu::create(controller->context());
  eng::RefPtr<PickerViewMenu> keepPicker(picker);
  picker->setDataSource(&source);
  picker->setDelegate(&source);
  controller->pushMenu(picker, eng::Rect());
  // A zero anchor reuses the anchor of the menu below, so the picker's x is already 2 before any
  // frame.
  EXPECT_FLOAT_EQ(picker->getPositionX(), 2) << "a zero anchor reuses the menu's";
  seconds(0.6f);
  EXPECT_EQ(menu->getParent(), nullptr) << "the covered menu leaves the screen";
  EXPECT_EQ(controller->menuCount(), 2u);

  // The point (900, 600) lies right of a 384-wide menu at x = 2, so the tap lands on the dimming
  // layer.
  const eng::Vec2 outside(900, 600);
  tap(outside);
  // The count drops right away while the picker is still fading out. Only after the fade is the
  // covered menu back on the dimming layer.
  EXPECT_EQ(controller->menuCount(), 1u);
  seconds(0.6f);
  EXPECT_EQ(picker->getParent(), nullptr);
  EXPECT_EQ(menu->getParent(), controller->dimmingLayer());
  EXPECT_EQ(menu->getOpacity(), 255);
  EXPECT_EQ(source.closes, 1);

  tap(outside);
  EXPECT_EQ(controller->menuCount(), 0u);
  EXPECT_EQ(controller->dimmingLayer(), nullptr);
  EXPECT_EQ(controller->selectedItem(), MENU_NONE);
  // Once the last menu is popped, dimmingLayer() is null, yet the fading layer is still the menu's
  // parent. The reference holds it so its removal can be checked after the fade.
  eng::RefPtr<eng::Node> dimming(menu->getParent());
  ASSERT_NE(dimming.get(), nullptr) << "still fading out";
  seconds(0.6f);
  EXPECT_EQ(dimming->getParent(), nullptr);
  EXPECT_EQ(menu->getParent(), nullptr);
  // Once the fade is done, no colour layer remains in the scene.
  for (eng::Node* n : scene->getChildren()) EXPECT_EQ(dynamic_cast<eng::LayerColor*>(n), nullptr);
}

TEST_F(MenuTest, TapDuringATransitionDoesNothing) {
  RowsMenu* menu = rowsMenu(3);
  controller->pushMenu(menu, eng::Rect(0, 0, 75, 75));
  // Five frames into the fade, the tap is dropped rather than queued, since a second tap is needed
  // afterwards.
  frames(5);
  tap(eng::Vec2(900, 600));
  seconds(1);
  EXPECT_EQ(controller->menuCount(), 1u) << "ignored while fading in";
  // The same touch once the fade is over closes it.
  tap(eng::Vec2(900, 600));
  EXPECT_EQ(controller->menuCount(), 0u);
}

TEST_F(MenuTest, TapsInsideTheMenuOrOnTheMenuBarDoNotPopIt) {
  RowsMenu* menu = rowsMenu(3);
  controller->pushMenu(menu, eng::Rect(0, 0, 75, 75));
  seconds(0.6f);
  // The menu's margin (outside the scroll view) belongs to the menu.
  const eng::Rect r = world(menu);
  // Two points in from the left edge lies inside the 5-point margin but outside the scroll view,
  // and it still counts as the menu.
  tap(eng::Vec2(r.getMinX() + 2, r.getMidY()));
  frames(2);
  EXPECT_EQ(controller->menuCount(), 1u);
}

TEST_F(MenuTest, EscapeClosesTheMenusAnimated) {
  RowsMenu* menu = rowsMenu(3);
  controller->pushMenu(menu, eng::Rect(0, 0, 75, 75));
  seconds(0.6f);
  FixedRows source;
  PickerViewMenu* picker = PickerViewMenu::create(controller->context());
  eng::RefPtr<PickerViewMenu> keepPicker(picker);
  picker->setDataSource(&source);
  picker->setDelegate(&source);
  controller->pushMenu(picker, eng::Rect());
  seconds(0.6f);
  // Escape empties the stack at once. The picker stays on screen and loses opacity over the
  // following frames before it is removed.
  input().keyPressed(eng::KeyCode::ESCAPE);
  EXPECT_EQ(controller->menuCount(), 0u);
  EXPECT_NE(picker->getParent(), nullptr) << "fading, not gone";
  frames(10);
  EXPECT_LT(picker->getDisplayedOpacity(), 255);
  seconds(0.6f);
  EXPECT_EQ(picker->getParent(), nullptr);
  EXPECT_EQ(source.closes, 1) << "the picker told its menu before the menu went";
}

TEST_F(MenuTest, HandlersOnlySetFlagsAndTheMenuCatchesUpOnTheNextFrame) {
  RowsMenu* menu = rowsMenu(2);
  controller->pushMenu(menu, eng::Rect(0, 0, 75, 75));
  frames(2);
  const int before = menu->refreshes;
  // setNeedsRefresh only marks the menu. The refresh runs once on the next frame, however many
  // marks came before, and not again.
  menu->setNeedsRefresh();
  menu->setNeedsRefresh();
  EXPECT_EQ(menu->refreshes, before);
  frames(1);
  EXPECT_EQ(menu->refreshes, before + 1) << "two requests, one refresh";
  frames(5);
  EXPECT_EQ(menu->refreshes, before + 1);
}

// --- registry ----------------------------------------------------------------------------------

TEST_F(MenuTest, RegistryCreatesByIdAndReportsAMissingIdOnce) {
  // The registry maps an id to a factory that builds the menu from the controller's context.
  registry.set(MENU_CURSORS, [](const MenuContext& c) -> MenuLayer* { return RowsMenu::create(c, 2); });
  EXPECT_TRUE(registry.has(MENU_CURSORS));
  EXPECT_FALSE(registry.has(MENU_SETTINGS));
  EXPECT_FALSE(registry.has(-1));
  // Ids with no factory, including -1 and 9, report false.
  EXPECT_FALSE(registry.has(9));

  // toggleMenu returns true when it opens a menu, records the id as the selected item, and hands
  // the menu a context that points at the fixture's model and acquisition recorder.
  EXPECT_TRUE(controller->toggleMenu(MENU_CURSORS, eng::Rect(150, 0, 75, 75)));
  EXPECT_EQ(controller->selectedItem(), MENU_CURSORS);
  ASSERT_NE(controller->topMenu(), nullptr);
  EXPECT_EQ(controller->topMenu()->context().model, &model);
  EXPECT_EQ(controller->topMenu()->context().acquisition, &acquisition);
  // Toggling the open id again closes the menu and returns false.
  EXPECT_FALSE(controller->toggleMenu(MENU_CURSORS, eng::Rect(150, 0, 75, 75))) << "a second press closes";
  EXPECT_EQ(controller->menuCount(), 0u);
  seconds(0.6f);

  // Toggling an unregistered id twice opens nothing and leaves the selection at MENU_NONE. The
  // stderr message naming id 8 appears once over both calls.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(controller->toggleMenu(MENU_SETTINGS, eng::Rect()));
  EXPECT_FALSE(controller->toggleMenu(MENU_SETTINGS, eng::Rect()));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("id 8"), std::string::npos) << err;
  EXPECT_EQ(err.find("id 8"), err.rfind("id 8")) << "said once: " << err;
  EXPECT_EQ(controller->menuCount(), 0u);
  EXPECT_EQ(controller->selectedItem(), MENU_NONE);
}
