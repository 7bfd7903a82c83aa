// Linear layouts: positions and extents with margins, gravity and scaled children; when the
// layout runs; cascading opacity.
#include "UiFixture.h"

using namespace eng;
using namespace eng::ui;
using uitest::UiTest;

namespace {
using G = LinearLayoutParameter::Gravity;

// The helper builds a widget of the given size whose linear layout parameter carries the margin
// and gravity.
Widget* box(float w, float h, Margin m, G g = G::NONE) {
  Widget* b = Widget::create();
  b->setContentSize(Size(w, h));
  b->setLayoutParameter(LinearLayoutParameter(m, g));
  return b;
}
}  // namespace

TEST_F(UiTest, VerticalLayoutStacksChildrenFromTheTopWithTheirMargins) {
  Layout* column = Layout::create();
  column->setLayoutType(Layout::Type::VERTICAL);
  column->setContentSize(Size(200, 300));
  scene->addChild(column);
  // (size, margin, gravity) → expected bounding box in the column.
  struct Row {
    Size size;
    Margin margin;
    G gravity;
    Rect expected;
  };
  // From these rows, Margin reads (left, top, right, bottom). Each child's top sits at the
  // previous child's bottom minus its bottom margin and its own top margin. Row 2's top is 250 − 8
  // − 2 = 240, so its bottom is 220, and row 3 then starts at 220.
  const Row rows[] = {
      {{100, 40}, {5, 10, 0, 8}, G::NONE, {5, 250, 100, 40}},              // top 300 − 10 − 40
      {{50, 20}, {0, 2, 0, 0}, G::CENTER_HORIZONTAL, {75, 220, 50, 20}},   // below 250 − 8 − 2
      {{60, 30}, {0, 0, 15, 0}, G::RIGHT, {125, 190, 60, 30}},             // right edge 200 − 15
      {{80, 10}, {20, 0, 10, 0}, G::CENTER_HORIZONTAL, {65, 180, 80, 10}},  // centre offset (20 − 10) / 2
  };
  std::vector<Widget*> kids;
  for (const Row& r : rows) {
    kids.push_back(box(r.size.width, r.size.height, r.margin, r.gravity));
    column->addChild(kids.back());
  }
  column->forceDoLayout();
  for (size_t i = 0; i < kids.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(kids[i]->getBoundingBox(), rows[i].expected);
  }
  // The width is the widest child plus its side margins: row 4 gives 80 + 20 + 10 = 110, against
  // 105 for row 1. The height is every child's height plus its top and bottom margins.
  EXPECT_EQ(column->getLinearExtent(), Size(110, 40 + 18 + 20 + 2 + 30 + 10));
}

TEST_F(UiTest, HorizontalRowPlacesScaledChildrenAndCentresThemVertically) {
  Layout* row = Layout::create();
  row->setLayoutType(Layout::Type::HORIZONTAL);
  row->setContentSize(Size(400, 50));
  scene->addChild(row);
  // a is centred in the 50-high row: (50 − 20) / 2 = 15.
  Widget* a = box(40, 20, {0, 0, 2.5f, 0}, G::CENTER_VERTICAL);
  // Layout uses the scaled size: 30 × 1.5 = 45. b starts after a's 40 and a's right margin of 2.5,
  // and is centred at (50 − 45) / 2 = 2.5.
  Widget* b = box(30, 30, {0, 0, 2.5f, 0}, G::CENTER_VERTICAL);
  b->setScale(1.5f);  // a menu-bar icon scaled to the bar: takes 45 × 45
  b->setAnchorPoint(Vec2(0, 1));  // the anchor must not matter
  Widget* c = box(10, 10, {4, 6, 0, 0});  // NONE: at the top less the top margin
  // With BOTTOM gravity, d's y is its bottom margin, 3. Its x comes right after c, at 94 + 10 =
  // 104, because c has no right margin.
  Widget* d = box(10, 10, {0, 0, 0, 3}, G::BOTTOM);
  for (Widget* w : {a, b, c, d}) row->addChild(w);
  row->forceDoLayout();
  EXPECT_EQ(a->getBoundingBox(), Rect(0, 15, 40, 20));
  EXPECT_EQ(b->getBoundingBox(), Rect(42.5f, 2.5f, 45, 45));
  EXPECT_EQ(c->getBoundingBox(), Rect(42.5f + 45 + 2.5f + 4, 34, 10, 10));
  EXPECT_EQ(d->getBoundingBox(), Rect(104, 3, 10, 10));
  // c adds 14, its left margin plus its width. The row's height is that of its tallest child, b at
  // 45.
  EXPECT_EQ(row->getLinearExtent(), Size(40 + 2.5f + 45 + 2.5f + 14 + 10, 45));
}

TEST_F(UiTest, LayoutRunsBeforeTheNextVisitAfterAChange) {
  Layout* column = Layout::create();
  column->setLayoutType(Layout::Type::VERTICAL);
  column->setContentSize(Size(100, 100));
  scene->addChild(column);
  Widget* a = box(100, 30, {});
  Widget* b = box(100, 30, {});
  column->addChild(a);
  column->addChild(b);
  frames();
  // The column is 100 high and a is 30 high, so b's top is at 100 − 30 = 70.
  EXPECT_FLOAT_EQ(b->getBoundingBox().getMaxY(), 70);
  a->setContentSize(Size(100, 50));  // the child grows: the layout follows on the next frame
  // Changing a child's size does not lay the column out at once. b stays where it was until the
  // next frame.
  EXPECT_FLOAT_EQ(b->getBoundingBox().getMaxY(), 70);
  frames();
  // a is now 50 high, so b's top is at 100 − 50 = 50.
  EXPECT_FLOAT_EQ(b->getBoundingBox().getMaxY(), 50);
  b->setLayoutParameter(LinearLayoutParameter(Margin(0, 5, 0, 0), G::NONE));
  column->forceDoLayout();  // at once
  // The 5 top margin takes b's top to 50 − 5 = 45.
  EXPECT_FLOAT_EQ(b->getBoundingBox().getMaxY(), 45);
  column->removeChild(a);
  frames();
  // With a removed, b is the first child, so its top is at 100 − 5 = 95.
  EXPECT_FLOAT_EQ(b->getBoundingBox().getMaxY(), 95);
}

TEST_F(UiTest, WidgetPartsAreNotLaidOut) {
  // A button's image and title are children too; a row must only place the button.
  Layout* row = Layout::create();
  row->setLayoutType(Layout::Type::HORIZONTAL);
  row->setContentSize(Size(300, 40));
  scene->addChild(row);
  Button* b = Button::create("btn_normal.png");
  b->setTitleText("GO");
  row->addChild(b);
  // The row must move only the button. The asserts below check that the button's image and title
  // keep their own positions inside it.
  row->forceDoLayout();
  EXPECT_EQ(b->getRendererNormal()->getPosition(), Vec2(15, 10));
  EXPECT_EQ(b->getTitleRenderer()->getPosition(), Vec2(15, 10));
}

TEST_F(UiTest, CascadingOpacityReachesTheImagesOfNestedWidgets) {
  Layout* column = Layout::create();
  Layout* row = Layout::create();
  Button* b = Button::create("btn_normal.png");
  b->setTitleText("X");
  scene->addChild(column);
  column->addChild(row);
  row->addChild(b);
  column->setOpacity(128);
  b->setOpacity(128);
  // Opacity multiplies down column → row → button → image. Row is left at full opacity, so 128 ×
  // 128 / 255 ≈ 64.25, which gives 64.
  EXPECT_EQ(b->getRendererNormal()->getDisplayedOpacity(), 64);
  EXPECT_EQ(b->getTitleRenderer()->getDisplayedOpacity(), 64);
  // A zero on the outer column reaches the nested image even though the button keeps its own 128.
  column->setOpacity(0);
  EXPECT_EQ(b->getRendererNormal()->getDisplayedOpacity(), 0);
}
