/*
 * Peak-marker and channel-guide menu. peakRow is a pure rule that maps a displayed row to a label,
 * a live flag, a count and a measureSettings index. Both refresh and onSlider consult it, so the
 * slider a user drags writes the same slot the row displays. The three picker buttons share one
 * PickerViewMenu data source and delegate: openPicker records editKind_, the data-source methods
 * and pickerDidClose all switch on it, and editKind_ stays set after the picker closes.
 */
#include "menus/spectrum/SpectrumMeasureMenu.h"

#include <algorithm>
#include <functional>

#include "core/AnalyzerModel.h"
#include "core/DomainTypes.h"
#include "menus/framework/MenuController.h"
#include "menus/spectrum/MenuText.h"

namespace tarvo {

namespace {

// Row 0 of the 5 GHz guide picker is STANDARD_NONE, and rows 1 to 4 hold the standard values
// listed here.
constexpr int BAND2_STANDARDS[5] = {STANDARD_NONE, 8, 9, 10, 11};
// This table is indexed by trace type, and index 0 is the NONE label used for every inactive row.
constexpr const char* KIND_LABELS[6] = {"PEAKS \n(NONE):", "PEAKS \n(RAW):", "PEAKS \n(DECAY):",
                                        "PEAKS \n(AVG.):", "PEAKS \n(MAX):", "PEAKS \n(MIN):"};

}  // namespace

// --- rules -----------------------------------------------------------------------------------

SpectrumMeasureMenu::PeakRow SpectrumMeasureMenu::peakRow(const AnalyzerModel& m, int row) {
  PeakRow r;
  r.label = KIND_LABELS[0];
  // A row number outside 0 to 2 returns the NONE defaults: not live, count 0 and settingIndex -1.
  if (row < 0 || row > 2) return r;
  // In WATERFALL, row 0 uses setting 5 and row 1 uses setting 6, whatever traceTypes holds. Row 2
  // stays NONE.
  if (m.spectrum.displayMode == 1) {
    if (row == 2) return r;
    r.label = row == 0 ? "PEAKS \n(HORZ):" : "PEAKS \n(VERT):";
    r.settingIndex = 5 + row;
  } else {
    const int t = m.spectrum.traceTypes[row];
    // Trace types outside TRACE_RAW to TRACE_MIN_HOLD, such as NONE, leave the row inactive.
    if (t < TRACE_RAW || t > TRACE_MIN_HOLD) return r;
    // Only the first row showing a given kind is live. Example: traceTypes {AVERAGE, AVERAGE, RAW}
    // makes row 1 NONE and rows 0 and 2 live.
    for (int earlier = 0; earlier < row; ++earlier)
      if (m.spectrum.traceTypes[earlier] == t) return r;
    r.label = KIND_LABELS[t];
    // A trace kind t writes slot t - 1, so the slot belongs to the kind rather than to the row
    // position.
    r.settingIndex = t - 1;
  }
  r.live = true;
  // The count is read back from the same slot onSlider writes. Neither function clamps it.
  r.count = m.spectrum.measureSettings[r.settingIndex];
  return r;
}

int SpectrumMeasureMenu::peakCountForPercent(int percent) {
  // The percent is clamped to 0 to 100 and then truncated after scaling. 100 gives 5, 60 gives 3
  // and 39 gives 1.
  return static_cast<int>(std::clamp(percent, 0, 100) * 0.05f);
}

int SpectrumMeasureMenu::band2RowForStandard(int standard) {
  // The search starts at 1, so STANDARD_NONE and any standard not in the table both map to row 0.
  for (int row = 1; row < 5; ++row)
    if (BAND2_STANDARDS[row] == standard) return row;
  return 0;
}

// A row outside 0 to 4 gives 0.
int SpectrumMeasureMenu::band2StandardForRow(int row) { return (row >= 0 && row < 5) ? BAND2_STANDARDS[row] : 0; }

// --- building --------------------------------------------------------------------------------

bool SpectrumMeasureMenu::init() {
  if (!MenuLayer::init()) return false;
  const float f = fontSize();
  auto onEnded = [](eng::ui::Widget* w, std::function<void()> action) {
    w->addTouchEventListener([action = std::move(action)](eng::Ref*, eng::ui::TouchEventType t) {
      if (t == eng::ui::TouchEventType::ENDED) action();
    });
  };

  eng::ui::Layout* row = makeRow();
  row->addChild(onTopLabel_ = makeLabel("PEAKS \n(ON TOP): ", f));
  row->addChild(onTopButton_ = makeButton("NONE", f));
  onEnded(onTopButton_, [this] { openPicker(EDIT_PEAKS_ON_TOP); });
  addRow(row);

  const char* peakTitles[3] = {"PEAKS \n(DECAY): ", "PEAKS \n2: ", "PEAKS \n3: "};
  for (int i = 0; i < 3; ++i) {
    row = makeRow();
    row->addChild(peakLabels_[i] = makeLabel(peakTitles[i], f));
    row->addChild(peakSliders_[i] = makeSlider());
    // The initial value text is a placeholder that refresh replaces with the real count.
    row->addChild(peakValues_[i] = makeLabel(std::to_string(i + 1), f));
    peakValues_[i]->setTextHorizontalAlignment(eng::TextHAlignment::RIGHT);
    eng::ui::Slider* slider = peakSliders_[i];
    slider->addEventListener([this, slider, i](eng::Ref*, eng::ui::Slider::EventType type) {
      // The slider's percent reaches onSlider, and peakRow decides which slot it writes.
      if (type == eng::ui::Slider::EventType::ON_PERCENTAGE_CHANGED) onSlider(i, slider->getPercent());
    });
    addRow(row);
  }

  const char* guideTitles[2] = {"2.4 GHz \nGUIDE: ", "5 GHz \nGUIDE: "};
  for (int i = 0; i < 2; ++i) {
    row = makeRow();
    row->addChild(guideLabels_[i] = makeLabel(guideTitles[i], f));
    row->addChild(guideButtons_[i] = makeButton("802.11n - 40 Mhz BELOW", f));
    onEnded(guideButtons_[i], [this, i] { openPicker(i == 0 ? EDIT_GUIDE_BAND1 : EDIT_GUIDE_BAND2); });
    addRow(row);
  }
  return true;
}

void SpectrumMeasureMenu::layoutRow(eng::ui::Layout* row) {
  MenuLayer::layoutRow(row);
  const float W = rowWidth(), g = rowSpacing(), f = fontSize();
  // Every label uses the width of this text, so the labels of all six rows line up.
  const float label = menuTextWidth("CHANNEL \nGUIDE: ", f);
  if (row == onTopButton_->getParent()) {
    setWidth(onTopLabel_, label);
    setWidth(onTopButton_, W - g - label);
    return;
  }
  for (int i = 0; i < 2; ++i) {
    if (row != guideButtons_[i]->getParent()) continue;
    setWidth(guideLabels_[i], label);
    setWidth(guideButtons_[i], W - g - label);
    return;
  }
  const float value = menuTextWidth("99", f);
  for (int i = 0; i < 3; ++i) {
    if (row != peakSliders_[i]->getParent()) continue;
    setWidth(peakLabels_[i], label);
    setWidth(peakValues_[i], value);
    // The slider gets what is left after the label, the value and two gaps.
    setWidth(peakSliders_[i], W - 2 * g - (label + value));
  }
}

// --- state -----------------------------------------------------------------------------------

void SpectrumMeasureMenu::refresh() {
  const AnalyzerModel& m = *context().model;
  onTopButton_->setTitleText(traceTypeLabel(m.spectrum.peaksOnTopTrace));
  // The picker buttons only open pickers and are never shown as selected.
  setSelected(onTopButton_, false);
  for (int i = 0; i < 3; ++i) {
    const PeakRow r = peakRow(m, i);
    peakLabels_[i]->setString(r.label);
    setSliderLive(peakSliders_[i], r.live);
    // The count maps back to a slider position of 20 per peak, so 3 gives 60. A count above 5 pins
    // the slider at 100 while the text shows the real number.
    peakSliders_[i]->setPercent(std::min(r.count, 5) * 20);
    peakValues_[i]->setString(std::to_string(r.count));
  }
  guideButtons_[0]->setTitleText(channelStandardLabel(m.spectrum.channelGuideBand1));
  guideButtons_[1]->setTitleText(channelStandardLabel(m.spectrum.channelGuideBand2));
  setSelected(guideButtons_[0], false);
  setSelected(guideButtons_[1], false);
}

void SpectrumMeasureMenu::onSlider(int row, int percent) {
  AnalyzerModel& m = *context().model;
  const PeakRow r = peakRow(m, row);
  // A NONE row has a disabled slider; should a change arrive anyway, it writes nothing.
  if (r.live && r.settingIndex >= 0) m.spectrum.measureSettings[r.settingIndex] = static_cast<uint8_t>(peakCountForPercent(percent));
  // A refresh is scheduled even when nothing was written, which puts an inactive row's slider back
  // at its count.
  setNeedsRefresh();
}

// --- pickers ---------------------------------------------------------------------------------

void SpectrumMeasureMenu::openPicker(EditKind kind) {
  const AnalyzerModel& m = *context().model;
  PickerViewMenu* picker = PickerViewMenu::create(context());
  if (!picker) return;
  picker->setDataSource(this);
  picker->setDelegate(this);
  // editKind_ is set before the picker is pushed because the data-source calls read it.
  editKind_ = kind;
  int preset = 0;
  if (kind == EDIT_PEAKS_ON_TOP) {
    const int t = m.spectrum.peaksOnTopTrace;
    // Out-of-range stored values preset row 0. For the on-top trace that is any type outside 1 to
    // 5, and for the 2.4 GHz guide any standard outside 1 to 7.
    preset = (t >= 1 && t <= 5) ? t : 0;
  } else if (kind == EDIT_GUIDE_BAND1) {
    const int s = m.spectrum.channelGuideBand1;
    preset = (s >= 1 && s <= 7) ? s : 0;
  } else {
    preset = band2RowForStandard(m.spectrum.channelGuideBand2);
  }
  // Every picker here has a single component, so one preset row is enough.
  picker->selectRows({preset});
  context().controller->pushMenu(picker, eng::Rect());
  setNeedsRefresh();
}

int SpectrumMeasureMenu::numberOfComponents() { return editKind_ == EDIT_NONE ? 0 : 1; }

int SpectrumMeasureMenu::numberOfRows(int component) {
  if (component != 0) return 0;
  switch (editKind_) {
    // The on-top picker offers trace types 0 to 5, the 2.4 GHz guide offers standards 0 to 7, and
    // the 5 GHz guide offers the five table rows.
    case EDIT_PEAKS_ON_TOP: return 6;
    case EDIT_GUIDE_BAND1: return 8;
    case EDIT_GUIDE_BAND2: return 5;
    case EDIT_NONE: break;
  }
  return 0;
}

std::string SpectrumMeasureMenu::titleForRow(int, int row) {
  switch (editKind_) {
    // For the first two kinds the row index is the stored value itself. Only the 5 GHz guide
    // translates through BAND2_STANDARDS.
    case EDIT_PEAKS_ON_TOP: return traceTypeLabel(row);
    case EDIT_GUIDE_BAND1: return channelStandardLabel(row);
    case EDIT_GUIDE_BAND2: return channelStandardLabel(band2StandardForRow(row));
    case EDIT_NONE: break;
  }
  return "UNKNOWN";
}

void SpectrumMeasureMenu::pickerDidClose(PickerViewMenu* picker) {
  AnalyzerModel& m = *context().model;
  const std::vector<int> rows = picker->selectedRows();
  // An empty selection or a negative row leaves the model as it was, but a refresh is still
  // scheduled.
  if (!rows.empty() && rows[0] >= 0) {
    const int r = rows[0];
    switch (editKind_) {
      // On-top rows outside 1 to 5 are stored as 0. The 2.4 GHz row is clamped to 0 to 7, and the
      // 5 GHz row goes through the table.
      case EDIT_PEAKS_ON_TOP: m.spectrum.peaksOnTopTrace = static_cast<uint8_t>(r >= 1 && r <= 5 ? r : 0); break;
      case EDIT_GUIDE_BAND1: m.spectrum.channelGuideBand1 = std::clamp(r, 0, 7); break;
      case EDIT_GUIDE_BAND2: m.spectrum.channelGuideBand2 = band2StandardForRow(r); break;
      case EDIT_NONE: break;
    }
  }
  setNeedsRefresh();
}

}  // namespace tarvo
