/*
 * Main spectrum-mode menu. init builds the rows and wires each control to a handler. Band, view
 * and clear go through SpectrumActions. SSID, sliders and attenuation write the model directly,
 * and some of them ask the acquisition controller to reconfigure. Every handler ends by scheduling
 * a refresh. refresh rebuilds every control's state from the model, the device info and the main
 * scene's table state. Static mappings convert slider percents and picker rows to stored values
 * and back. The pickers share editKind_ just as SpectrumMeasureMenu does. alert_ holds the one
 * "unavailable" alert this menu may have open.
 */
#include "menus/spectrum/SpectrumMenu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "core/AnalyzerModel.h"
#include "core/DomainTypes.h"
#include "core/LockOrder.h"
#include "display/MainScene.h"
#include "menus/framework/AcquisitionControl.h"
#include "menus/framework/MenuController.h"
#include "menus/spectrum/MenuText.h"
#include "menus/spectrum/SpectrumActions.h"

namespace tarvo {

namespace {

using eng::ui::TouchEventType;

// A finite value clamped to lo ... hi, truncated; NaN gives lo.
int percentOf(float value, float scale, int hi = 100) {
  const float v = value * scale;
  // A NaN fails this comparison and returns 0 along with zero and negative values. Example: 2.5
  // with scale 10 gives 25.
  if (!(v > 0)) return 0;
  if (v >= static_cast<float>(hi)) return hi;
  return static_cast<int>(v);
}

std::string fixed(float value, int decimals, const char* unit) {
  // A NaN shows as dashes followed by the unit, for example "--s".
  if (std::isnan(value)) return std::string("--") + unit;
  char text[48];
  // The precision comes from the decimals argument, so 2 turns 1.5 into "1.50".
  std::snprintf(text, sizeof text, "%.*f%s", decimals, static_cast<double>(value), unit);
  return text;
}

template <class W>
void onTouchEnd(W* widget, std::function<void()> action) {
  widget->addTouchEventListener([action = std::move(action)](eng::Ref*, TouchEventType type) {
    if (type == TouchEventType::ENDED) action();
  });
}

eng::ui::Text* valueText(const std::string& reserve, float fontSize) {
  // The reserve string is only the starting text. refresh overwrites it, and it is right-aligned
  // so the values line up at the row's end.
  eng::ui::Text* t = makeLabel(reserve, fontSize);
  t->setTextHorizontalAlignment(eng::TextHAlignment::RIGHT);
  return t;
}

// Index i is titled 4 × i dBm, from 0 to 28.
constexpr const char* INT_ATTEN_TITLES[8] = {"0 dBm",  "4 dBm",  "8 dBm",  "12 dBm",
                                             "16 dBm", "20 dBm", "24 dBm", "28 dBm"};

}  // namespace

SpectrumMenu::~SpectrumMenu() {
  // Detaching the delegate stops an alert that is still showing from calling back into this menu
  // once it is gone.
  if (alert_) alert_->setDelegate(nullptr);
}

// --- mappings --------------------------------------------------------------------------------

float SpectrumMenu::refreshSecondsForPercent(int percent) {
  // 0% gives 0 s, shown as ALWAYS, and 100% gives 120 s. Between them the value is truncated to
  // tens with a floor of 20. Example: 10% gives 12, which becomes 10 and then 20. 55% gives 66,
  // which becomes 60. 99% gives 118.8, which becomes 110.
  const double b = percent * 1.2;
  if (b <= 0) return 0.0f;
  if (b >= 120) return 120.0f;
  return static_cast<float>(std::max(20.0, std::trunc(b / 10) * 10));
}
// The mapping is linear: 100% is 3 s of hold, and results are clamped to 0 to 3.
float SpectrumMenu::holdSecondsForPercent(int percent) { return std::clamp(percent * 0.03f, 0.0f, 3.0f); }
// The mapping is linear: 100% is 10 dB of decay.
float SpectrumMenu::decayDbForPercent(int percent) { return std::clamp(percent * 0.1f, 0.0f, 10.0f); }
// The mapping is linear: 100% is 4 s of averaging.
float SpectrumMenu::averageSecondsForPercent(int percent) { return std::clamp(percent * 0.04f, 0.0f, 4.0f); }

// This is the reverse scale (100 / 120), truncated and then rounded down to tens. Example: 20 s
// gives about 16, and then 10.
int SpectrumMenu::refreshPercentFor(float seconds) { return percentOf(seconds, 0.8333333f) / 10 * 10; }
// The inverse mappings truncate and cap at 100. Zero, negative and NaN inputs give 0.
int SpectrumMenu::holdPercentFor(float seconds) { return percentOf(seconds, 33.333332f); }
int SpectrumMenu::decayPercentFor(float db) { return percentOf(db, 10.0f); }
int SpectrumMenu::averagePercentFor(float seconds) { return percentOf(seconds, 25.0f); }

std::string SpectrumMenu::refreshText(float seconds) {
  // Only an exact 0 shows ALWAYS. Any other value shows whole seconds, such as "60s".
  return seconds == 0.0f ? std::string("ALWAYS") : fixed(seconds, 0, "s");
}

std::string SpectrumMenu::internalAttenuationTitle(int index) {
  return (index >= 0 && index < 8) ? INT_ATTEN_TITLES[index] : "UNKNOWN";
}

std::string SpectrumMenu::externalAttenuationTitle(float db) { return fixed(db, 2, " dBm"); }

std::array<int, 4> SpectrumMenu::externalAttenuationRows(float db) {
  // Row 0 is the sign, where 1 is "+" and 0 is "-", and NaN counts as positive. Row 3 is the unit
  // column and always 0.
  std::array<int, 4> rows{db >= 0 || std::isnan(db) ? 1 : 0, 0, 0, 0};
  // Adding 0.005 rounds to the nearest hundredth before the split. Example: 3.5 gives 3.505, so
  // rows {1, 3, 50, 0}. Magnitudes above 99.99 pin at 99 and 99. A magnitude below 0.01, and NaN,
  // leave both rows at 0.
  const float a = std::fabs(db) + 0.005f;
  if (a > 99.99f) {
    rows[1] = rows[2] = 99;
  } else if (a >= 0.01f) {
    const float whole = std::trunc(a);
    rows[1] = static_cast<int>(whole);
    rows[2] = static_cast<int>((a - whole) * 100);
  }
  return rows;
}

float SpectrumMenu::externalAttenuationForRows(const std::vector<int>& rows) {
  auto row = [&](size_t i) { return i < rows.size() ? std::max(0, rows[i]) : 0; };
  // Missing or negative rows count as 0, and a sign row of 0 negates the result. Example: {0, 12,
  // 5, 0} gives -12.05.
  const float magnitude = static_cast<float>(row(1)) + 0.01f * static_cast<float>(row(2));
  return (!rows.empty() && rows[0] == 0) ? -magnitude : magnitude;
}

// --- building --------------------------------------------------------------------------------

bool SpectrumMenu::init() {
  if (!MenuLayer::init()) return false;
  const float f = fontSize();

  // 1, 2: band and view.
  const char* bandTitles[2] = {"2.4 GHz", "5 GHz"};
  const char* viewTitles[2] = {"REAL WAVE", "WATERFALL"};
  eng::ui::Layout* row = makeRow();
  row->addChild(labels_[0] = makeLabel("FREQUENCY: ", f));
  for (int i = 0; i < 2; ++i) {
    row->addChild(bandButtons_[i] = makeButton(bandTitles[i], f));
    // The band index goes to selectSpectrumBand unchecked. refresh disables the 5 GHz button when
    // that band is unavailable.
    onTouchEnd(bandButtons_[i], [this, i] { onBand(i); });
  }
  addRow(row);
  row = makeRow();
  row->addChild(labels_[1] = makeLabel("MODE: ", f));
  for (int i = 0; i < 2; ++i) {
    row->addChild(viewButtons_[i] = makeButton(viewTitles[i], f));
    onTouchEnd(viewButtons_[i], [this, i] { onView(i); });
  }
  addRow(row);

  // 3, 4: SSID scanning and its interval.
  row = makeRow();
  row->addChild(labels_[2] = makeLabel("SSID: ", f));
  const char* ssidTitles[3] = {"OFF", "ON", "TABLE"};
  for (int i = 0; i < 3; ++i) row->addChild(ssidButtons_[i] = makeButton(ssidTitles[i], f));
  onTouchEnd(ssidButtons_[0], [this] { onSsid(false); });
  onTouchEnd(ssidButtons_[1], [this] { onSsid(true); });
  // TABLE does not change ssidEnabled. It only shows or hides the main scene's SSID table.
  onTouchEnd(ssidButtons_[2], [this] { onTable(); });
  addRow(row);
  row = makeRow();
  row->addChild(labels_[3] = makeLabel("REFRESH:  ", f));
  row->addChild(refreshSlider_ = makeSlider());
  // The refresh value text starts as a placeholder and is replaced by refreshText in refresh.
  row->addChild(refreshValue_ = valueText("60.0ms", f));
  addRow(row);

  // 5: utilisation table.
  row = makeRow();
  row->addChild(utilizationButton_ = makeButton("ACCESS POINT UTILIZATION", f));
  onTouchEnd(utilizationButton_, [this] { onUtilization(); });
  addRow(row);

  // 6 to 8: trace kinds.
  for (int i = 0; i < 3; ++i) {
    row = makeRow();
    row->addChild(traceButtons_[i] = makeButton("NONE", f));
    // Row i opens picker kind EDIT_TRACE_1 + i. openPicker and pickerDidClose subtract
    // EDIT_TRACE_1 to get back the traceTypes index.
    onTouchEnd(traceButtons_[i], [this, i] { openPicker(static_cast<EditKind>(EDIT_TRACE_1 + i)); });
    addRow(row);
  }

  // 9: clear.
  row = makeRow();
  row->addChild(clearButton_ = makeButton("CLEAR WAVEFORM", f));
  onTouchEnd(clearButton_, [this] { onClear(); });
  addRow(row);

  // 10 to 12: hold, decay, average.
  const char* timeTitles[3] = {"HOLD: ", "DECAY: ", "AVERAGE: "};
  const char* timeReserve[3] = {"60.0ms", "2.00dBm", "1.00ms"};
  for (int i = 0; i < 3; ++i) {
    row = makeRow();
    row->addChild(timeLabels_[i] = makeLabel(timeTitles[i], f));
    row->addChild(timeSliders_[i] = makeSlider());
    row->addChild(timeValues_[i] = valueText(timeReserve[i], f));
    addRow(row);
  }
  auto sliderEvents = [this](eng::ui::Slider* slider, int which) {
    slider->addEventListener([this, slider, which](eng::Ref*, eng::ui::Slider::EventType type) {
      if (type == eng::ui::Slider::EventType::ON_PERCENTAGE_CHANGED) onSlider(which, slider->getPercent());
    });
  };
  // Slider numbers are 0 for refresh, 1 for hold, 2 for decay and 3 for average, matching the
  // cases in onSlider.
  sliderEvents(refreshSlider_, 0);
  for (int i = 0; i < 3; ++i) sliderEvents(timeSliders_[i], i + 1);

  // 13, 14: attenuation.
  row = makeRow();
  row->addChild(labels_[4] = makeLabel("INT. ATTEN: ", f));
  row->addChild(intAttenButton_ = makeButton("0 dBm", f));
  onTouchEnd(intAttenButton_, [this] { openPicker(EDIT_INT_ATTEN); });
  addRow(row);
  row = makeRow();
  row->addChild(extAttenLabel_ = makeLabel("EXT. ATTEN: ", f));
  row->addChild(extAttenButton_ = makeButton("0 dBm", f));
  onTouchEnd(extAttenButton_, [this] { openPicker(EDIT_EXT_ATTEN); });
  addRow(row);
  return true;
}

void SpectrumMenu::layoutRow(eng::ui::Layout* row) {
  MenuLayer::layoutRow(row);
  const float W = rowWidth(), g = rowSpacing(), f = fontSize();
  auto width = [](eng::ui::Widget* w) { return w->getContentSize().width; };
  if (row == bandButtons_[0]->getParent() || row == viewButtons_[0]->getParent()) {
    const bool band = row == bandButtons_[0]->getParent();
    // A label comes first, and the two buttons split what is left after it and two gaps.
    const float each = (W - 2 * g - width(band ? labels_[0] : labels_[1])) / 2;
    for (eng::ui::Button* b : band ? bandButtons_ : viewButtons_) setWidth(b, each);
  } else if (row == ssidButtons_[0]->getParent()) {
    // The three SSID buttons share the width left after the label and three gaps.
    for (eng::ui::Button* b : ssidButtons_) setWidth(b, (W - 3 * g - width(labels_[2])) / 3);
  } else if (row == refreshSlider_->getParent()) {
    // The value column is sized for "ALWAYS", the text refreshText gives for 0.
    const float label = menuTextWidth("REFRESH:  ", f), value = menuTextWidth("ALWAYS", f);
    setWidth(labels_[3], label);
    setWidth(refreshValue_, value);
    setWidth(refreshSlider_, W - 2 * g - (label + value));
  } else if (row == timeSliders_[0]->getParent() || row == timeSliders_[1]->getParent() ||
             row == timeSliders_[2]->getParent()) {
    // Widths come from fixed strings rather than the current texts, so the three slider rows line
    // up.
    const float label = menuTextWidth("AVERAGE:   ", f), value = menuTextWidth("10.00dBm  ", f);
    for (int i = 0; i < 3; ++i) {
      if (row != timeSliders_[i]->getParent()) continue;
      setWidth(timeLabels_[i], label);
      setWidth(timeValues_[i], value);
      setWidth(timeSliders_[i], W - 2 * g - (label + value));
    }
  } else if (row == intAttenButton_->getParent()) {
    setWidth(intAttenButton_, W - g - width(labels_[4]));
  } else if (row == extAttenButton_->getParent()) {
    setWidth(extAttenButton_, W - g - width(extAttenLabel_));
  } else {
    // Each remaining row holds one button, which takes the full row width.
    for (eng::ui::Button* b : {utilizationButton_, traceButtons_[0], traceButtons_[1], traceButtons_[2], clearButton_})
      if (row == b->getParent()) setWidth(b, W);
  }
}

// --- state -----------------------------------------------------------------------------------

MainScene* SpectrumMenu::mainScene() const {
  // When the controller's parent is not a MainScene, the result is null. The table buttons then
  // never show as selected, and the toggles only raise the alert.
  return context().controller ? dynamic_cast<MainScene*>(context().controller->parent()) : nullptr;
}

bool SpectrumMenu::scanCapable() const {
  const auto info = context().model->deviceInfo();
  // Scanning counts as possible when either band reports scan capability. With no device info it
  // does not.
  return info && (info->band1ScanCapable || info->band2ScanCapable);
}

void SpectrumMenu::refresh() {
  AnalyzerModel& m = *context().model;
  const auto info = m.deviceInfo();
  const MainScene* scene = mainScene();
  const bool ssid = m.spectrum.ssidEnabled != 0;

  // 1.
  const int band = m.currentBand();
  setSelected(bandButtons_[0], band == 0);
  // When 5 GHz is unavailable, its button is disabled even if the model's current band is 1.
  if (spectrumBandAvailable(m, 1))
    setSelected(bandButtons_[1], band == 1);
  else
    setDisabled(bandButtons_[1]);
  // 2.
  const bool waterfall = m.spectrum.displayMode == 1;
  setSelected(viewButtons_[0], !waterfall);
  setSelected(viewButtons_[1], waterfall);
  // 3.
  if (waterfall) {
    setDisabled(ssidButtons_[0]);
    setDisabled(ssidButtons_[1]);
  } else {
    setSelected(ssidButtons_[0], !ssid);
    setSelected(ssidButtons_[1], ssid);
  }
  if (ssid)
    setSelected(ssidButtons_[2], scene && scene->ssidTable());
  else
    setDisabled(ssidButtons_[2]);
  // 4.
  const float refreshSeconds = m.spectrum.ssidRefreshSeconds;
  refreshSlider_->setPercent(refreshPercentFor(refreshSeconds));
  // The refresh slider is live only with SSID on and no fixed scan cycle reported. Missing device
  // info counts as not fixed.
  setSliderLive(refreshSlider_, ssid && !(info && info->fixedScanCycle));
  refreshValue_->setString(refreshText(refreshSeconds));
  // 5.
  if (ssid)
    setSelected(utilizationButton_, scene && scene->utilizationTable());
  else
    setDisabled(utilizationButton_);
  // 6.
  bool decay = false, average = false;
  for (int i = 0; i < 3; ++i) {
    const int t = m.spectrum.traceTypes[i];
    traceButtons_[i]->setTitleText(traceTypeLabel(t));
    setSelected(traceButtons_[i], false);
    // The hold and decay sliders go live when any trace is DECAY. The average slider goes live
    // when any trace is AVERAGE.
    decay = decay || t == TRACE_DECAY;
    average = average || t == TRACE_AVERAGE;
  }
  // 7.
  const float hold = m.spectrum.holdTime, decayDb = m.spectrum.decayDb, averageTime = m.spectrum.averageTime;
  setSliderLive(timeSliders_[0], decay);
  setSliderLive(timeSliders_[1], decay);
  setSliderLive(timeSliders_[2], average);
  timeSliders_[0]->setPercent(holdPercentFor(hold));
  timeSliders_[1]->setPercent(decayPercentFor(decayDb));
  timeSliders_[2]->setPercent(averagePercentFor(averageTime));
  timeValues_[0]->setString(fixed(hold, 2, "s"));
  timeValues_[1]->setString(fixed(decayDb, 2, "dBm"));
  timeValues_[2]->setString(fixed(averageTime, 2, "s"));
  setSelected(clearButton_, false);
  // 8, 9.
  intAttenButton_->setTitleText(internalAttenuationTitle(m.common.internalAttenuationIndex));
  // The internal attenuator needs a connection and a device that reports it. The external one
  // needs only a connection.
  if (m.isConnected() && info && info->internalAttenuatorAvailable)
    setSelected(intAttenButton_, false);
  else
    setDisabled(intAttenButton_);
  extAttenButton_->setTitleText(externalAttenuationTitle(m.common.externalAttenuationDb));
  if (m.isConnected())
    setSelected(extAttenButton_, false);
  else
    setDisabled(extAttenButton_);
}

// --- handlers --------------------------------------------------------------------------------

void SpectrumMenu::onBand(int band) {
  selectSpectrumBand(*context().model, *context().acquisition, band);
  setNeedsRefresh();
}

void SpectrumMenu::onView(int view) {
  selectSpectrumView(*context().model, view);
  setNeedsRefresh();
}

void SpectrumMenu::onSsid(bool on) {
  context().model->spectrum.ssidEnabled = on ? 1 : 0;
  // The choice is stored and a reconfigure is requested even when scanning is unavailable. The
  // alert is shown in addition.
  context().acquisition->requestReconfigure(false);
  if (!scanCapable()) showUnavailable(SSID_ALERT_TITLE);
  setNeedsRefresh();
}

void SpectrumMenu::onTable() {
  MainScene* scene = mainScene();
  // The SSID table toggles. The unavailable alert appears only when the table is being opened.
  if (scene && scene->ssidTable()) {
    scene->hideSSIDTable();
  } else {
    if (scene) scene->showSSIDTable();
    if (!scanCapable()) showUnavailable(SSID_ALERT_TITLE);
  }
  setNeedsRefresh();
}

void SpectrumMenu::onUtilization() {
  MainScene* scene = mainScene();
  // This toggles the same way as the SSID table, with its own alert title.
  if (scene && scene->utilizationTable()) {
    scene->hideUtilizationTable();
  } else {
    if (scene) scene->showUtilizationTable();
    if (!scanCapable()) showUnavailable(UTILIZATION_ALERT_TITLE);
  }
  setNeedsRefresh();
}

void SpectrumMenu::onClear() {
  clearSpectrumData(*context().model);
  setNeedsRefresh();
}

void SpectrumMenu::onSlider(int which, int percent) {
  AnalyzerModel& m = *context().model;
  switch (which) {
    // The refresh interval goes through the model's setter, while the other three values are
    // written straight into the fields.
    case 0: m.setSsidRefreshSeconds(refreshSecondsForPercent(percent)); break;
    case 1: m.spectrum.holdTime = holdSecondsForPercent(percent); break;
    case 2: m.spectrum.decayDb = decayDbForPercent(percent); break;
    // Slider 3 and any other number set the averaging time.
    default: m.spectrum.averageTime = averageSecondsForPercent(percent); break;
  }
  setNeedsRefresh();
}

void SpectrumMenu::showUnavailable(const char* title) {
  // A replaced alert is detached first, so only the newest alert reports back to this menu.
  if (alert_) alert_->setDelegate(nullptr);
  alert_ = AlertViewLayer::create(title, UNAVAILABLE_MESSAGE, "", {"OK", "Website"}, sizeClass());
  if (!alert_) return;
  alert_->setDelegate(this);
  alert_->show();
}

void SpectrumMenu::alertButtonPressed(AlertViewLayer* alert, int) {
  // "OK" and "Website" both just close the alert (see the header).
  if (alert == alert_.get()) alert_ = nullptr;
}

// --- pickers ---------------------------------------------------------------------------------

void SpectrumMenu::openPicker(EditKind kind) {
  const AnalyzerModel& m = *context().model;
  PickerViewMenu* picker = PickerViewMenu::create(context());
  if (!picker) return;
  picker->setDataSource(this);
  picker->setDelegate(this);
  editKind_ = kind;
  switch (kind) {
    case EDIT_TRACE_1:
    case EDIT_TRACE_2:
    case EDIT_TRACE_3:
      // The stored trace type is passed through sanitizeTraceType before it becomes the preset
      // row.
      picker->selectRows({sanitizeTraceType(m.spectrum.traceTypes[kind - EDIT_TRACE_1])});
      break;
    // The stored index becomes the preset row without any range check.
    case EDIT_INT_ATTEN: picker->selectRows({m.common.internalAttenuationIndex}); break;
    case EDIT_EXT_ATTEN: {
      const std::array<int, 4> rows = externalAttenuationRows(m.common.externalAttenuationDb);
      // The four rows are sign, whole dB, hundredths and unit, as externalAttenuationRows returns
      // them.
      picker->selectRows(std::vector<int>(rows.begin(), rows.end()));
      break;
    }
    case EDIT_NONE: break;
  }
  // The picker is pushed on top of this menu, and a refresh follows at once.
  context().controller->pushMenu(picker, eng::Rect());
  setNeedsRefresh();
}

int SpectrumMenu::numberOfComponents() {
  switch (editKind_) {
    case EDIT_TRACE_1:
    case EDIT_TRACE_2:
    case EDIT_TRACE_3:
    case EDIT_INT_ATTEN: return 1;
    case EDIT_EXT_ATTEN: return 4;
    case EDIT_NONE: break;
  }
  return 0;
}

int SpectrumMenu::numberOfRows(int component) {
  switch (editKind_) {
    case EDIT_TRACE_1:
    case EDIT_TRACE_2:
    // The trace picker has rows 0 to 6, each titled by traceTypeLabel.
    case EDIT_TRACE_3: return component == 0 ? 7 : 0;
    case EDIT_INT_ATTEN: return component == 0 ? 8 : 0;
    case EDIT_EXT_ATTEN: {
      // The components are the sign (2 rows), whole dB and hundredths (100 rows each), and the
      // fixed unit (1 row).
      static constexpr int ROWS[4] = {2, 100, 100, 1};
      return (component >= 0 && component < 4) ? ROWS[component] : 0;
    }
    case EDIT_NONE: break;
  }
  return 0;
}

std::string SpectrumMenu::titleForRow(int component, int row) {
  switch (editKind_) {
    case EDIT_TRACE_1:
    case EDIT_TRACE_2:
    case EDIT_TRACE_3: return traceTypeLabel(row);
    case EDIT_INT_ATTEN: return internalAttenuationTitle(row);
    case EDIT_EXT_ATTEN:
      if (component == 0) return row == 0 ? "-" : "+";
      if (component == 3) return "dBm";
      {
        char text[16];
        // Digit rows are zero-padded, so row 5 reads "05".
        std::snprintf(text, sizeof text, "%02d", row);
        return text;
      }
    case EDIT_NONE: break;
  }
  return "";
}

void SpectrumMenu::pickerDidClose(PickerViewMenu* picker) {
  AnalyzerModel& m = *context().model;
  const std::vector<int> rows = picker->selectedRows();
  // An empty selection becomes -1, which the trace and internal-attenuation cases then handle.
  const int first = rows.empty() ? -1 : rows[0];
  switch (editKind_) {
    case EDIT_TRACE_1:
    case EDIT_TRACE_2:
    case EDIT_TRACE_3:
      m.spectrum.traceTypes[editKind_ - EDIT_TRACE_1] = static_cast<uint8_t>(sanitizeTraceType(first));
      break;
    case EDIT_INT_ATTEN:
      // Rows outside 1 to 7 store index 0, and the reconfigure request follows every close.
      m.common.internalAttenuationIndex = (first >= 1 && first <= 7) ? first : 0;
      context().acquisition->requestReconfigure(false);
      break;
    case EDIT_EXT_ATTEN:
      // The external value is written only when all four components were returned. Otherwise it
      // stays as it was.
      if (rows.size() == 4) m.common.externalAttenuationDb = externalAttenuationForRows(rows);
      break;
    case EDIT_NONE: break;
  }
  setNeedsRefresh();
}

}  // namespace tarvo
