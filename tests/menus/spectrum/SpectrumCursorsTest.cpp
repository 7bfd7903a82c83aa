// The cursor menu: each control against CursorSettings, the read-out rows that come and go
// with the active pair and read-out, and the reference span captured by CURSOR.
#include "menus/spectrum/SpectrumCursors.h"
#include "tests/menus/spectrum/SpectrumMenuFixture.h"

namespace {

using tarvo::AnalyzerModel;
using tarvo::SpectrumCursors;

class CursorMenuTest : public spectrumtest::SpectrumMenuTest {};

// Each case starts from resetSettings, applies its own changes, presses one control and then
// checks the stored fields. The cases' expectations show the defaults: the vertical pair
// (cursorSelect 1), BASE read-outs, and spans of 100 to 200 at cursorPositions 6 and 7 and 100 at
// index 4.
TEST_F(CursorMenuTest, ControlsWriteCursorSettings) {
  struct Case {
    const char* name;
    std::function<void(AnalyzerModel&)> before;
    std::function<eng::ui::Widget*(SpectrumCursors*)> control;
    std::function<void(const AnalyzerModel&)> after;
  };
  const Case cases[] = {
      {"ON", [](AnalyzerModel&) {}, [](SpectrumCursors* s) { return s->shownButton(1); },
       [](const AnalyzerModel& m) { EXPECT_EQ(m.cursors.cursorsShown, 1); }},
      {"OFF", [](AnalyzerModel& m) { m.cursors.cursorsShown = 1; },
       [](SpectrumCursors* s) { return s->shownButton(0); },
       [](const AnalyzerModel& m) { EXPECT_EQ(m.cursors.cursorsShown, 0); }},
      {"HORIZONTAL", [](AnalyzerModel&) {}, [](SpectrumCursors* s) { return s->pairButton(0); },
       [](const AnalyzerModel& m) {
         // The horizontal pair sets cursorFlag to 1 and cursorSelect to 0; the vertical case below
         // sets the reverse, so the two fields always change together.
         EXPECT_EQ(m.cursors.cursorSelect, 0);
         EXPECT_EQ(m.cursors.cursorFlag, 1);
       }},
      {"VERTICAL", [](AnalyzerModel& m) { m.cursors.cursorSelect = 0; m.cursors.cursorFlag = 1; },
       [](SpectrumCursors* s) { return s->pairButton(1); },
       [](const AnalyzerModel& m) {
         EXPECT_EQ(m.cursors.cursorSelect, 1);
         EXPECT_EQ(m.cursors.cursorFlag, 0);
       }},
      {"TRACKING", [](AnalyzerModel&) {}, [](SpectrumCursors* s) { return s->trackingButton(1); },
       [](const AnalyzerModel& m) { EXPECT_EQ(m.cursors.cursorTracking, 1); }},
      {"PHASE sets the vertical read-out only", [](AnalyzerModel&) {},
       [](SpectrumCursors* s) { return s->readoutSegment(1); },
       [](const AnalyzerModel& m) {
         // With the default vertical pair, a read-out segment writes only the vertical pair's
         // read-out, and the other one stays at BASE (0).
         EXPECT_EQ(m.cursors.verticalReadout, 1);
         EXPECT_EQ(m.cursors.horizontalReadout, 0);
       }},
      {"RATIO with the horizontal pair", [](AnalyzerModel& m) { m.cursors.cursorSelect = 0; },
       [](SpectrumCursors* s) { return s->readoutSegment(2); },
       [](const AnalyzerModel& m) {
         // Once cursorSelect is 0, the same segment row writes horizontalReadout instead.
         EXPECT_EQ(m.cursors.horizontalReadout, 2);
         EXPECT_EQ(m.cursors.verticalReadout, 0);
       }},
      {"CURSOR in vertical RATIO captures the pair, smaller first",
       [](AnalyzerModel& m) {
         // Positions 0 and 1 are the vertical cursors, given here in reverse order (300, then
         // 120).
         m.cursors.verticalReadout = 2;
         m.cursors.cursorPositions[0] = 300;
         m.cursors.cursorPositions[1] = 120;
       },
       [](SpectrumCursors* s) { return s->optionButton(1); },
       [](const AnalyzerModel& m) {
         // The span is stored sorted, so 120 goes into index 6 and 300 into index 7, while index 4
         // keeps its reset value.
         EXPECT_EQ(m.cursors.verticalReference, 1);
         EXPECT_FLOAT_EQ(m.cursors.cursorPositions[6], 120);
         EXPECT_FLOAT_EQ(m.cursors.cursorPositions[7], 300);
         EXPECT_FLOAT_EQ(m.cursors.cursorPositions[4], 100) << "the other pair's span stays";
       }},
      {"CURSOR in horizontal PHASE captures the horizontal pair",
       [](AnalyzerModel& m) {
         // Positions 2 and 3 are the horizontal cursors, and their span goes into indices 4 and 5.
         m.cursors.cursorSelect = 0;
         m.cursors.horizontalReadout = 1;  // from a stored configuration; not offered in the menu
         m.cursors.cursorPositions[2] = 50;
         m.cursors.cursorPositions[3] = 20;
       },
       [](SpectrumCursors* s) { return s->optionButton(1); },
       [](const AnalyzerModel& m) {
         EXPECT_EQ(m.cursors.horizontalReference, 1);
         EXPECT_FLOAT_EQ(m.cursors.cursorPositions[4], 20);
         EXPECT_FLOAT_EQ(m.cursors.cursorPositions[5], 50);
       }},
      {"Hz in BASE captures nothing",
       [](AnalyzerModel& m) { m.cursors.cursorPositions[0] = 300; },
       [](SpectrumCursors* s) { return s->optionButton(1); },
       [](const AnalyzerModel& m) {
         // In BASE the second option is the Hz unit: it sets the reference flag but leaves the
         // stored span at its reset value of 100 to 200.
         EXPECT_EQ(m.cursors.verticalReference, 1);
         EXPECT_FLOAT_EQ(m.cursors.cursorPositions[6], 100);
         EXPECT_FLOAT_EQ(m.cursors.cursorPositions[7], 200);
       }},
      {"5 DIV clears the option", [](AnalyzerModel& m) { m.cursors.verticalReadout = 1; m.cursors.verticalReference = 1; },
       [](SpectrumCursors* s) { return s->optionButton(0); },
       [](const AnalyzerModel& m) { EXPECT_EQ(m.cursors.verticalReference, 0); }},
  };
  // Each case closes every menu and runs two frames before the next case opens a new menu on the
  // reset model.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model.resetSettings();
    c.before(model);
    acquisition.calls.clear();
    SpectrumCursors* menu = open<SpectrumCursors>();
    press(c.control(menu));
    c.after(model);
    // Cursor controls only change the model, so no call may reach the acquisition object.
    EXPECT_TRUE(acquisition.calls.empty());
    EXPECT_FALSE(menu->needsLayout()) << "laid out on the frame after";
    controller->closeAll(false);
    frames(2);
  }
}

// Which segments and option buttons are shown, and what the option row is called, depend on the
// active pair and on that pair's read-out. For example, a vertical pair in PHASE shows "360°
// WITHIN: " with 5 DIV and CURSOR.
TEST_F(CursorMenuTest, RowsFollowThePairAndTheReadout) {
  struct Case {
    const char* name;
    std::function<void(AnalyzerModel&)> before;
    bool phaseShown;
    // This is the segment whose selection is checked among the shown ones, and -1 means none.
    int readoutSelected;  // -1 none
    const char* label;
    const char* first;
    // The horizontal pair in BASE has only its power unit, so the second option button is hidden.
    const char* second;  // nullptr: removed
    int optionSelected;
  };
  const Case cases[] = {
      {"vertical BASE", [](AnalyzerModel&) {}, true, 0, "UNIT: ", "s", "Hz", 0},
      {"vertical PHASE, CURSOR", [](AnalyzerModel& m) { m.cursors.verticalReadout = 1; m.cursors.verticalReference = 1; },
       true, 1, "360° WITHIN: ", "5 DIV", "CURSOR", 1},
      {"vertical RATIO", [](AnalyzerModel& m) { m.cursors.verticalReadout = 2; }, true, 2, "100% WITHIN: ", "5 DIV",
       "CURSOR", 0},
      {"horizontal pair while PHASE is the vertical read-out",
       [](AnalyzerModel& m) { m.cursors.verticalReadout = 1; m.cursors.cursorSelect = 0; m.cursors.horizontalReadout = 2; },
       false, 2, "100% WITHIN: ", "GRID", "CURSOR", 0},
      {"horizontal BASE in dBm", [](AnalyzerModel& m) { m.cursors.cursorSelect = 0; }, false, 0, "UNIT: ", "dBm",
       nullptr, 0},
      {"horizontal BASE in mW", [](AnalyzerModel& m) { m.cursors.cursorSelect = 0; m.common.unitsMilliwatt = 1; }, false,
       0, "UNIT: ", "mW", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model.resetSettings();
    c.before(model);
    SpectrumCursors* menu = open<SpectrumCursors>();
    // PHASE is offered only for the vertical pair, and hidden segments are not checked for
    // selection.
    EXPECT_EQ(SpectrumCursors::isShown(menu->readoutSegment(1)), c.phaseShown);
    for (int i = 0; i < 3; ++i) {
      if (SpectrumCursors::isShown(menu->readoutSegment(i))) {
        EXPECT_EQ(selected(menu->readoutSegment(i)), i == c.readoutSelected) << i;
      }
    }
    EXPECT_EQ(menu->optionLabel()->getString(), c.label);
    EXPECT_EQ(menu->optionButton(0)->getTitleText(), c.first);
    EXPECT_EQ(SpectrumCursors::isShown(menu->optionButton(1)), c.second != nullptr);
    if (c.second) {
      EXPECT_EQ(menu->optionButton(1)->getTitleText(), c.second);
    }
    // Only the first option is checked, so an optionSelected of 1 means that 5 DIV must show as
    // not selected.
    EXPECT_EQ(selected(menu->optionButton(0)), c.optionSelected == 0);
    // The row fills the menu's width whatever it holds.
    const eng::Rect row0 = world(menu->readoutSegment(0));
    const eng::Rect rowEnd = world(menu->readoutSegment(2));
    // The outer segments span the full row width to within one point, even when PHASE is hidden
    // and only two segments remain.
    EXPECT_NEAR(rowEnd.getMaxX() - row0.getMinX(), menu->rowWidth(), 1.0f);
    // The first segment must end no more than half a point past the start of the last one, so the
    // two never overlap.
    EXPECT_LE(row0.getMaxX(), world(menu->readoutSegment(2)).getMinX() + 0.5f);
    controller->closeAll(false);
    frames(2);
  }
}

// This test runs on the fixture's model without a reset, pressing controls in sequence on one open
// menu so that the rows are rebuilt from what the previous press left.
TEST_F(CursorMenuTest, SwitchingPairsRebuildsTheRowsInPlace) {
  SpectrumCursors* menu = open<SpectrumCursors>();
  press(menu->readoutSegment(1));  // vertical PHASE
  EXPECT_EQ(menu->optionLabel()->getString(), "360° WITHIN: ");
  press(menu->pairButton(0));
  EXPECT_FALSE(SpectrumCursors::isShown(menu->readoutSegment(1)));
  // The horizontal read-out is still BASE, and its unit defaults to dBm.
  EXPECT_TRUE(selected(menu->readoutSegment(0)));
  EXPECT_EQ(menu->optionButton(0)->getTitleText(), "dBm");
  press(menu->pairButton(1));
  ASSERT_TRUE(SpectrumCursors::isShown(menu->readoutSegment(1)));
  // The vertical pair's PHASE choice survived the switch to the horizontal pair and back.
  EXPECT_TRUE(selected(menu->readoutSegment(1)));
  // Back in order: BASE, PHASE, RATIO from left to right.
  EXPECT_LT(world(menu->readoutSegment(0)).getMidX(), world(menu->readoutSegment(1)).getMidX());
  EXPECT_LT(world(menu->readoutSegment(1)).getMidX(), world(menu->readoutSegment(2)).getMidX());
  EXPECT_TRUE(SpectrumCursors::isShown(menu->optionButton(1)));
  EXPECT_LT(world(menu->optionButton(0)).getMidX(), world(menu->optionButton(1)).getMidX());
  // The re-added segment still answers.
  press(menu->readoutSegment(2));
  EXPECT_EQ(model.cursors.verticalReadout, 2);
}

// In WATERFALL (displayMode 1) both pair buttons are disabled, and a press leaves the vertical
// pair selected.
TEST_F(CursorMenuTest, WaterfallDisablesThePairButtons) {
  model.spectrum.displayMode = 1;
  SpectrumCursors* menu = open<SpectrumCursors>();
  EXPECT_TRUE(disabled(menu->pairButton(0)));
  EXPECT_TRUE(disabled(menu->pairButton(1)));
  press(menu->pairButton(0));
  EXPECT_EQ(model.cursors.cursorSelect, 1);
  controller->closeAll(false);
  frames(2);
  // displayMode stays at 1 while spectrumMode changes, and the vertical pair is still shown as
  // selected.
  model.common.spectrumMode = 0;  // power mode has no waterfall
  menu = open<SpectrumCursors>();
  EXPECT_TRUE(selected(menu->pairButton(1)));
}

}  // namespace
