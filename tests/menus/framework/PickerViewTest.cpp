// PickerViewMenu: the row under the middle for an offset, snapping 0.7 s after a release, a tap
// two rows below the middle, closing while a wheel drifts, presets, the mouse wheel, and data
// sources that report nothing sensible.
#include <gtest/gtest.h>

#include <cmath>

#include "MenuFixture.h"

using namespace tarvo;
using menutest::MenuTest;

namespace {

struct Source : PickerViewDataSource, PickerViewDelegate {
  int components = 1;
  std::vector<int> rows{20};
  int closes = 0;
  std::vector<int> closedWith;
  int numberOfComponents() override { return components; }
  int numberOfRows(int c) override { return c < static_cast<int>(rows.size()) ? rows[c] : 0; }
  std::string titleForRow(int c, int r) override { return std::to_string(c) + "." + std::to_string(r); }
  void pickerDidClose(PickerViewMenu* p) override {
    ++closes;
    closedWith = p->selectedRows();
  }
};

class PickerTest : public MenuTest {
 protected:
  PickerViewMenu* open(Source& s, std::vector<int> preset = {}) {
    PickerViewMenu* p = PickerViewMenu::create(controller->context());
    kept.emplace_back(p);  // tests look at pickers after they closed
    p->setDataSource(&s);
    p->setDelegate(&s);
    if (!preset.empty()) p->selectRows(preset);
    controller->pushMenu(p, eng::Rect(400, 0, 75, 75));
    seconds(0.6f);
    return p;
  }
  // The middle of a wheel in world coordinates.
  eng::Vec2 middle(PickerViewMenu* p, int c) { return centre(p->wheel(c)); }
  // A drag of dy points over `steps` frames, released without waiting.
  void drag(eng::Vec2 from, float dy, int steps = 6) {
    input().touchesBegan(0, from);
    for (int i = 1; i <= steps; ++i) {
      input().touchesMoved(0, from + eng::Vec2(0, dy * i / steps));
      frames(1);
    }
    input().touchesEnded(0, from + eng::Vec2(0, dy));
  }
  float offset(PickerViewMenu* p, int c) { return p->wheel(c)->getInnerContainerPosition().y; }

  // Outlives the picker (the controller closes it in TearDown).
  Source s;
  std::vector<eng::RefPtr<PickerViewMenu>> kept;
};

}  // namespace

TEST(PickerRows, RowUnderTheMiddleForAnOffset) {
  const float h = 27;  // font 16
  struct Row {
    const char* name;
    float y;
    int n;
    int row;
  };
  const Row rows[] = {
      {"top of ten rows", (1 - 10) * h, 10, 0},
      {"row 3 centred", (3 + 1 - 10) * h, 10, 3},
      {"just under half a row past row 3", (3 + 1 - 10) * h + 0.49f * h, 10, 3},
      {"just over half a row past row 3", (3 + 1 - 10) * h + 0.51f * h, 10, 4},
      {"bottom", 0, 10, 9},
      {"pulled beyond the top", -20 * h, 10, 0},
      {"pulled beyond the bottom", 5 * h, 10, 9},
      {"one row", 0, 1, 0},
      {"no rows", 0, 0, -1},
      {"negative rows", 0, -3, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(PickerViewMenu::rowForOffset(row.y, row.n, h), row.row);
  }
}

TEST_F(PickerTest, GeometryFollowsTheFontSize) {
  PickerViewMenu* p = open(s);
  EXPECT_FLOAT_EQ(p->rowHeight(), 16 * 1.5f + 3);
  EXPECT_FLOAT_EQ(p->wheel(0)->getContentSize().height, 5 * p->rowHeight());
  EXPECT_FLOAT_EQ(p->getContentSize().width, 288);
  // The frame fits the row: no part of it beyond the menu's right margin.
  const eng::Rect menu = world(p);
  for (eng::Node* n : p->wheel(0)->getParent()->getParent()->getChildren())
    EXPECT_LE(world(n).getMaxX(), menu.getMaxX() - 5 + 0.01f);
  EXPECT_EQ(p->selectedRows(), std::vector<int>{0});
  EXPECT_FLOAT_EQ(offset(p, 0), p->offsetForRow(0, 20));
}

TEST_F(PickerTest, ReleasedWheelSnapsToTheNearestRowAfterSevenTenths) {
  PickerViewMenu* p = open(s);
  const float h = p->rowHeight();
  // Drag up by 3.4 rows, hold still, release: nothing glides.
  const eng::Vec2 from = middle(p, 0);
  input().touchesBegan(0, from);
  for (int i = 1; i <= 20; ++i) {
    input().touchesMoved(0, from + eng::Vec2(0, 3.4f * h * i / 20));
    frames(1);
  }
  frames(30);  // held: no snapping while touched
  input().touchesEnded(0, from + eng::Vec2(0, 3.4f * h));
  frames(1);
  const float released = offset(p, 0);
  const int expected = PickerViewMenu::rowForOffset(released, 20, h);
  EXPECT_EQ(expected, 3);
  EXPECT_GT(std::abs(released - p->offsetForRow(expected, 20)), 5) << "released between rows";
  frames(36);  // 0.6 s after the release
  EXPECT_FLOAT_EQ(offset(p, 0), released) << "not before 0.7 s";
  seconds(1);
  EXPECT_NEAR(offset(p, 0), p->offsetForRow(expected, 20), 0.01);
  EXPECT_EQ(p->selectedRows(), std::vector<int>{expected});
}

TEST_F(PickerTest, TapTwoRowsBelowTheMiddleScrollsThatRowInAndChoosesIt) {
  PickerViewMenu* p = open(s, {5});
  EXPECT_EQ(p->selectedRows(), std::vector<int>{5});
  tap(middle(p, 0) - eng::Vec2(0, 2 * p->rowHeight()));
  EXPECT_EQ(p->selectedRows(), std::vector<int>{7});
  seconds(1);
  EXPECT_NEAR(offset(p, 0), p->offsetForRow(7, 20), 0.01);
  // And two rows above.
  tap(middle(p, 0) + eng::Vec2(0, 2 * p->rowHeight()));
  seconds(1);
  EXPECT_EQ(p->selectedRows(), std::vector<int>{5});
}

TEST_F(PickerTest, ClosingWhileAWheelDriftsDeliversTheRowUnderTheMiddle) {
  PickerViewMenu* p = open(s);
  // A fast flick: the wheel keeps gliding after the release.
  drag(middle(p, 0), 60, 3);
  frames(2);
  ASSERT_TRUE(p->wheel(0)->isAutoScrolling()) << "still drifting";
  tap(eng::Vec2(900, 600));  // outside: the picker closes
  seconds(0.6f);
  ASSERT_EQ(s.closes, 1);
  ASSERT_EQ(s.closedWith.size(), 1u);
  const int atClose = s.closedWith[0];
  EXPECT_GT(atClose, 0);
  EXPECT_NEAR(offset(p, 0), p->offsetForRow(atClose, 20), 0.01) << "the delivered row is the one shown";
}

TEST_F(PickerTest, PresetsOutsideTheRowsAreIgnored) {
  s.components = 3;
  s.rows = {10, 4, 6};
  PickerViewMenu* p = open(s, {12, 3, -1});
  EXPECT_EQ(p->selectedRows(), (std::vector<int>{0, 3, 0}));
  p->selectRows({9, 4, 5});  // row 4 does not exist in the second wheel
  seconds(1);
  EXPECT_EQ(p->selectedRows(), (std::vector<int>{9, 3, 5}));
  EXPECT_NEAR(offset(p, 2), p->offsetForRow(5, 6), 0.01);
  // Three wheels share the row.
  const float w = p->wheel(0)->getContentSize().width;
  EXPECT_FLOAT_EQ(p->wheel(1)->getContentSize().width, w);
  EXPECT_LT(world(p->wheel(0)).getMaxX(), world(p->wheel(1)).getMinX());
}

TEST_F(PickerTest, MouseWheelStepsOneRowAndTheWheelUnderThePointerTakesIt) {
  PickerViewMenu* p = open(s, {5});
  EXPECT_TRUE(eng::ui::ScrollView::dispatchMouseWheel(middle(p, 0), -1));  // wheel down: next row
  EXPECT_TRUE(eng::ui::ScrollView::dispatchMouseWheel(middle(p, 0), -1));
  seconds(1.5f);
  EXPECT_EQ(p->selectedRows(), std::vector<int>{7});
  EXPECT_NEAR(offset(p, 0), p->offsetForRow(7, 20), 0.01);
  EXPECT_TRUE(eng::ui::ScrollView::dispatchMouseWheel(middle(p, 0), 10));
  seconds(1.5f);
  EXPECT_EQ(p->selectedRows(), std::vector<int>{0}) << "clamped at the top";
}

TEST_F(PickerTest, BadDataSourcesGiveEmptyWheels) {
  struct Row {
    const char* name;
    int components;
    std::vector<int> rows;
    std::vector<int> selected;
  };
  const Row rows[] = {
      {"no components", 0, {}, {}},
      {"negative components", -4, {}, {}},
      {"no rows", 1, {0}, {-1}},
      {"negative rows", 2, {-5, 3}, {-1, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Source bad;
    bad.components = row.components;
    bad.rows = row.rows;
    PickerViewMenu* p = open(bad);
    EXPECT_EQ(p->selectedRows(), row.selected);
    // Taps and wheel steps on the first (empty) wheel.
    tap(world(p).origin + eng::Vec2(40, 60));
    eng::ui::ScrollView::dispatchMouseWheel(world(p).origin + eng::Vec2(40, 60), 1);
    seconds(1);
    tap(eng::Vec2(900, 600));
    seconds(0.6f);
    EXPECT_EQ(bad.closes, 1);
    EXPECT_EQ(bad.closedWith, row.selected);
  }
}

TEST_F(PickerTest, NoDataSourceAtAll) {
  PickerViewMenu* p = PickerViewMenu::create(controller->context());
  controller->pushMenu(p, eng::Rect(400, 0, 75, 75));
  seconds(0.6f);
  EXPECT_TRUE(p->selectedRows().empty());
  controller->closeAll(false);
}

TEST_F(PickerTest, ARelayoutKeepsTheWheelsAndTheirPositions) {
  PickerViewMenu* p = open(s, {5});
  eng::ui::ScrollView* before = p->wheel(0);
  drag(middle(p, 0), 40, 3);  // drifting
  frames(2);
  const float y = offset(p, 0);
  p->setNeedsLayout();
  frames(1);
  EXPECT_EQ(p->wheel(0), before) << "not rebuilt";
  EXPECT_NE(offset(p, 0), p->offsetForRow(5, 20)) << "not jumped back to the chosen row";
  EXPECT_GE(offset(p, 0), y) << "still drifting on";
  // A data source whose rows changed is asked again on the next layout.
  s.rows = {3};
  p->setNeedsLayout();
  frames(1);
  EXPECT_EQ(p->rowCount(0), 3);
  EXPECT_LE(p->selectedRows()[0], 2) << "clamped to the last row";
}
