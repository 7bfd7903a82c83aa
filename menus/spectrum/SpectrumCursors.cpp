/*
 * Cursor menu. init builds three two-button rows, a read-out row of segments and an option row
 * whose first child is a label. The touch handlers write CursorSettings for the pair that
 * cursorSelect names and request both a refresh and a layout. refresh sets selection states and
 * uses compose to add or drop the PHASE segment and the second option segment. layoutRow then
 * sizes whatever each row holds at that moment. Because of this order, layoutRow must run after
 * refresh has reshaped the rows.
 */
#include "menus/spectrum/SpectrumCursors.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "core/AnalyzerModel.h"
#include "menus/spectrum/SpectrumActions.h"

namespace tarvo {

namespace {

// The action runs only when a touch ends on the widget. Other touch phases are ignored.
void onEnded(eng::ui::Widget* w, std::function<void()> action) {
  w->addTouchEventListener([action = std::move(action)](eng::Ref*, eng::ui::TouchEventType t) {
    if (t == eng::ui::TouchEventType::ENDED) action();
  });
}

void setRightMargin(eng::ui::Widget* w, float right) {
  eng::ui::LinearLayoutParameter p = w->getLayoutParameter();
  const eng::ui::Margin m(0, 0, right, 0);
  // When the margin is already the wanted one, the layout parameter is left untouched.
  if (p.margin == m) return;
  p.margin = m;
  w->setLayoutParameter(p);
}

// Puts exactly `wanted` into the row, in that order, after `keep` (the widgets that stay
// first); does nothing when the row already holds them.
void compose(eng::ui::Layout* row, size_t keep, const std::vector<eng::ui::Widget*>& wanted) {
  // Children after the first `keep` ones are compared with `wanted`, and protected children are
  // left out. Any difference removes the whole tail and re-adds `wanted` in order. Example: the
  // row holds BASE, PHASE, RATIO and wanted is {BASE, RATIO}. The sizes differ (3 against 2), so
  // all three are removed and then BASE and RATIO are added back.
  std::vector<eng::Node*> now = row->sortedChildren();
  std::vector<eng::Node*> tail;
  for (size_t i = keep; i < now.size(); ++i)
    if (!row->isProtectedChild(now[i])) tail.push_back(now[i]);
  // The early return lets refresh call compose every time without removing and re-adding children
  // that are already right.
  if (tail.size() == wanted.size() && std::equal(tail.begin(), tail.end(), wanted.begin())) return;
  for (eng::Node* n : tail) row->removeChild(n, false);
  for (eng::ui::Widget* w : wanted) row->addChild(w);
}

}  // namespace

int SpectrumCursors::activeReadout(const AnalyzerModel& m) {
  // A non-zero cursorSelect means the vertical pair. Zero means the horizontal pair.
  return m.cursors.cursorSelect ? m.cursors.verticalReadout : m.cursors.horizontalReadout;
}

int SpectrumCursors::activeOption(const AnalyzerModel& m) {
  return m.cursors.cursorSelect ? m.cursors.verticalReference : m.cursors.horizontalReference;
}

bool SpectrumCursors::init() {
  if (!MenuLayer::init()) return false;
  const float f = fontSize();
  CursorSettings& c = context().model->cursors;

  auto pairRow = [&](std::array<eng::ui::Button*, 2>& buttons, const char* a, const char* b) {
    eng::ui::Layout* row = makeRow();
    row->addChild(buttons[0] = makeButton(a, f));
    row->addChild(buttons[1] = makeButton(b, f));
    addRow(row);
  };
  pairRow(shown_, "OFF", "ON");
  pairRow(pair_, "HORIZONTAL", "VERTICAL");
  pairRow(tracking_, "INDEPENDENT", "TRACKING");
  for (int i = 0; i < 2; ++i) {
    // Button 1 (ON) shows the cursors and button 0 (OFF) hides them.
    onEnded(shown_[i], [this, i] {
      showCursors(*context().model, i == 1);
      setNeedsRefresh();
      setNeedsLayout();
    });
    onEnded(pair_[i], [this, &c, i] {
      // cursorSelect and cursorFlag always hold opposite values. HORIZONTAL gives select 0 and
      // flag 1, and VERTICAL gives select 1 and flag 0.
      c.cursorSelect = static_cast<uint8_t>(i);
      c.cursorFlag = static_cast<uint8_t>(1 - i);
      setNeedsRefresh();
      setNeedsLayout();
    });
    onEnded(tracking_[i], [this, &c, i] {
      // The button index is stored directly: 0 is INDEPENDENT and 1 is TRACKING.
      c.cursorTracking = static_cast<uint8_t>(i);
      setNeedsRefresh();
      setNeedsLayout();
    });
  }

  readoutRow_ = makeRow();
  const char* readoutTitles[3] = {"BASE", "PHASE", "RATIO"};
  // The segment positions are START, MIDDLE and END. refresh later drops the MIDDLE segment
  // (PHASE) for the horizontal pair.
  const SegmentPosition positions[3] = {SegmentPosition::START, SegmentPosition::MIDDLE, SegmentPosition::END};
  for (int i = 0; i < 3; ++i) {
    readout_[i] = makeSegment(readoutTitles[i], positions[i], f);
    readoutRow_->addChild(readout_[i].get());
    onEnded(readout_[i].get(), [this, i] { setActiveReadout(i); });
  }
  addRow(readoutRow_);

  optionRow_ = makeRow();
  // The label is the option row's first child. That is why refresh composes that row with keep =
  // 1.
  optionRow_->addChild(optionLabel_ = makeLabel("UNIT: ", f));
  option_[0] = makeSegment("s", SegmentPosition::START, f);
  option_[1] = makeSegment("Hz", SegmentPosition::END, f);
  for (int i = 0; i < 2; ++i) {
    optionRow_->addChild(option_[i].get());
    onEnded(option_[i].get(), [this, i] { setActiveOption(i); });
  }
  addRow(optionRow_);
  return true;
}

void SpectrumCursors::setActiveReadout(int readout) {
  CursorSettings& c = context().model->cursors;
  (c.cursorSelect ? c.verticalReadout : c.horizontalReadout) = static_cast<uint8_t>(readout);
  setNeedsRefresh();
  setNeedsLayout();
}

void SpectrumCursors::setActiveOption(int option) {
  AnalyzerModel& m = *context().model;
  CursorSettings& c = m.cursors;
  const bool vertical = c.cursorSelect != 0;
  (vertical ? c.verticalReference : c.horizontalReference) = static_cast<uint8_t>(option);
  // The capture happens only for option 1 under PHASE or RATIO. Under BASE, option 1 is just the
  // Hz or mW unit and nothing is copied. The vertical pair copies positions 0 and 1 into 6 and 7,
  // and the horizontal pair copies 2 and 3 into 4 and 5. Example: vertical positions 0.7 and 0.2
  // store 0.2 in slot 6 and 0.7 in slot 7.
  if (option == 1 && activeReadout(m) != 0) {
    const int from = vertical ? 0 : 2, to = vertical ? 6 : 4;
    const float a = c.cursorPositions[from], b = c.cursorPositions[from + 1];
    c.cursorPositions[to] = std::min(a, b);
    c.cursorPositions[to + 1] = std::max(a, b);
  }
  setNeedsRefresh();
  setNeedsLayout();
}

void SpectrumCursors::refresh() {
  const AnalyzerModel& m = *context().model;
  const CursorSettings& c = m.cursors;
  const bool vertical = c.cursorSelect != 0;
  const int readout = activeReadout(m);
  const int option = activeOption(m);

  // 1 to 3.
  setSelected(shown_[0], !c.cursorsShown);
  setSelected(shown_[1], c.cursorsShown != 0);
  // In spectrum WATERFALL both pair buttons are disabled. cursorSelect itself is left as it was.
  if (m.isSpectrumMode() && m.spectrum.displayMode == 1) {
    setDisabled(pair_[0]);
    setDisabled(pair_[1]);
  } else {
    setSelected(pair_[0], !vertical);
    setSelected(pair_[1], vertical);
  }
  // Any tracking value other than 1 shows as INDEPENDENT.
  setSelected(tracking_[0], c.cursorTracking != 1);
  setSelected(tracking_[1], c.cursorTracking == 1);

  // 4: PHASE belongs to the vertical pair only.
  if (vertical)
    compose(readoutRow_, 0, {readout_[0].get(), readout_[1].get(), readout_[2].get()});
  else
    compose(readoutRow_, 0, {readout_[0].get(), readout_[2].get()});
  // The selection is set on all three segments, including PHASE while it is out of the row.
  for (int i = 0; i < 3; ++i) setSelected(readout_[i].get(), readout == i);

  // 5.
  const char* first = "s";
  const char* second = "Hz";
  const char* label = "UNIT: ";
  bool single = false;
  // Read-out 1 is PHASE and 2 is RATIO. The horizontal BASE case shows one unit segment, mW when
  // unitsMilliwatt is 1 and dBm otherwise. The vertical BASE case keeps "s" and "Hz".
  if (readout == 1) {
    label = "360° WITHIN: ";
    first = "5 DIV";
    second = "CURSOR";
  } else if (readout == 2) {
    label = "100% WITHIN: ";
    first = vertical ? "5 DIV" : "GRID";
    second = "CURSOR";
  } else if (!vertical) {
    first = m.common.unitsMilliwatt == 1 ? "mW" : "dBm";
    single = true;
  }
  optionLabel_->setString(label);
  option_[0]->setTitleText(first);
  option_[1]->setTitleText(second);
  // A lone segment takes the SINGLE position. Otherwise the first segment is START to the second's
  // END.
  setSegmentPosition(option_[0].get(), single ? SegmentPosition::SINGLE : SegmentPosition::START);
  if (single)
    compose(optionRow_, 1, {option_[0].get()});
  else
    compose(optionRow_, 1, {option_[0].get(), option_[1].get()});
  // Any option other than 0 selects the second segment. In the single-segment case that segment is
  // out of the row, so nothing visible is selected.
  setSelected(option_[0].get(), option == 0);
  setSelected(option_[1].get(), option != 0);
}

void SpectrumCursors::layoutRow(eng::ui::Layout* row) {
  MenuLayer::layoutRow(row);
  const float W = rowWidth(), g = rowSpacing();
  // Each two-button row splits the width left after one gap: each button gets (W - g) / 2.
  for (auto* buttons : {&shown_, &pair_, &tracking_})
    if (row == (*buttons)[0]->getParent())
      for (eng::ui::Button* b : *buttons) setWidth(b, (W - g) / 2);
  if (row == readoutRow_) {
    // The segments of a segmented control touch each other.
    const bool phase = isShown(readout_[1].get());
    for (auto& s : readout_) {
      setRightMargin(s.get(), 0);
      setWidth(s.get(), phase ? W / 3 : W / 2);
    }
  } else if (row == optionRow_) {
    // The label's current text width is subtracted, so the segments shrink when the label changes
    // to "360° WITHIN: ". Example: W = 300, g = 10 and label = 80 give each option 105.
    const float label = optionLabel_->getContentSize().width;
    if (isShown(option_[1].get())) {
      setRightMargin(option_[0].get(), 0);
      setWidth(option_[0].get(), (W - g - label) / 2);
      setWidth(option_[1].get(), (W - g - label) / 2);
    } else {
      // A lone option segment takes everything after the label and one gap.
      setWidth(option_[0].get(), W - g - label);
    }
  }
}

}  // namespace tarvo
