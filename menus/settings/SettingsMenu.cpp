/*
 * Builds and drives the settings page: graticule style and elements, alerts, trace persistence,
 * units, screenshot and picture export, data log and recording, file management, and configuration
 * reset, save and load. init makes one row per setting and wires each tap to change the model and
 * call setNeedsRefresh. refresh then redraws every button's selected or disabled state from the
 * model. Each frame, visit compares a packed summary of externally changing state (connection,
 * data-log and record states, spectrum mode) with the one last drawn, so changes made outside the
 * menu also trigger a refresh. layoutRow sizes each row's widgets from the row width and spacing.
 * applyStore changes stored settings under the model's lock.
 */
#include "menus/settings/SettingsMenu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "core/LockOrder.h"
#include "acquisition/pipeline/SettingsRules.h"
#include "core/persistence/SettingsPersistence.h"
#include "display/spectrum/SpectrumExport.h"
#include "engine/services/FileUtils.h"
#include "engine/Capture.h"
#include "menus/framework/AcquisitionControl.h"
#include "menus/framework/AlertViewLayer.h"
#include "menus/framework/MenuController.h"
#include "menus/settings/DataLogPickerViewMenu.h"
#include "menus/settings/SettingsActions.h"

namespace tarvo {

namespace {

// The persist range in seconds that the slider's 0 to 100 percent maps onto.
constexpr float PERSIST_MIN_SECONDS = 0.1f;
constexpr float PERSIST_MAX_SECONDS = 20.0f;

bool ended(eng::ui::TouchEventType type) { return type == eng::ui::TouchEventType::ENDED; }

// A handler that runs `action` when a touch on the widget ends.
template <class F>
void onTap(eng::ui::Widget* widget, F action) {
  // The action is copied into the listener, so a lambda's captures live as long as the widget's
  // handler.
  widget->addTouchEventListener([action](eng::Ref*, eng::ui::TouchEventType type) {
    if (ended(type)) action();
  });
}

float widthOf(const eng::Node* node) { return node->getContentSize().width; }

}  // namespace

// --- tables --------------------------------------------------------------------------------------

int SettingsMenu::graticuleBit(int index) {
  // Index 0 is the whole set: 31 is 1 | 2 | 4 | 8 | 16, the five single bits that the other
  // entries toggle one at a time. Out-of-range indices give 0.
  static constexpr int bits[GRATICULE_SELECTOR_COUNT] = {31, 1, 2, 4, 8, 16};
  return index >= 0 && index < GRATICULE_SELECTOR_COUNT ? bits[index] : 0;
}

std::string SettingsMenu::graticuleLabel(int index) {
  static const char* labels[GRATICULE_SELECTOR_COUNT] = {"GRATICULE",  "CROSSHAIRS", "MAJOR TICS",
                                                         "MINOR TICS", "MAJOR GRID", "MINOR GRID"};
  return index >= 0 && index < GRATICULE_SELECTOR_COUNT ? labels[index] : "NONE";
}

int SettingsMenu::alertBit(int index) {
  // Index 0 covers both alert bits (3 = 1 | 2); the other two entries toggle one each.
  static constexpr int bits[ALERT_SELECTOR_COUNT] = {3, 1, 2};
  return index >= 0 && index < ALERT_SELECTOR_COUNT ? bits[index] : 0;
}

std::string SettingsMenu::alertLabel(int index) {
  static const char* labels[ALERT_SELECTOR_COUNT] = {"ALERTS", "ON STARTUP", "ON DISCONNECT"};
  return index >= 0 && index < ALERT_SELECTOR_COUNT ? labels[index] : "NONE";
}

int SettingsMenu::toggled(int value, int bit, int all) {
  // The "all" entry switches between everything and nothing. For example, 5 becomes all, and all
  // becomes 0. A single bit is flipped by XOR: 5 ^ 2 = 7, and 7 ^ 2 = 5.
  if (bit == all) return value == all ? 0 : all;
  return value ^ bit;
}

float SettingsMenu::persistSecondsForPercent(int percent) {
  // 0.199 s per percent from 0.1 s. For example, 0 % gives 0.1 s, 50 % gives 10.05 s, and 100 %
  // gives exactly 20.0 s. The clamp also bounds any percent outside 0 to 100.
  return std::clamp(static_cast<float>(percent) * 0.199f + PERSIST_MIN_SECONDS, PERSIST_MIN_SECONDS,
                    PERSIST_MAX_SECONDS);
}

int SettingsMenu::persistPercent(float seconds) {
  // The small allowance keeps a percent set by the slider from showing one less after the
  // round trip through float seconds (50 % -> 10.05 s -> 49.99999).
  const float p = (seconds - PERSIST_MIN_SECONDS) * 5.0251255f + 0.001f;
  if (!(p > 0)) return 0;  // also NaN
  // The result is truncated and capped at 100, so stored seconds above 20 still show a full
  // slider.
  return std::min(static_cast<int>(p), 100);
}

std::string SettingsMenu::persistText(float seconds) {
  char text[32];
  // One decimal with an "s" suffix, as in "20.0s".
  std::snprintf(text, sizeof text, "%.1fs", static_cast<double>(seconds));
  return text;
}

std::string SettingsMenu::timestampedName(const char* extension) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // Uses local time, so the name follows the machine's clock and time zone.
  localtime_r(&now, &local);
  char name[64];
  // Gives Tarvo_ followed by the eight-digit year, month and day, an underscore, the six-digit
  // hour, minute and second, and then the extension. %.2d pads each field to two digits, so the
  // names sort by time.
  std::snprintf(name, sizeof name, "Tarvo_%d%.2d%.2d_%.2d%.2d%.2d%s", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, extension);
  return name;
}

float SettingsMenu::preferredWidth(int sizeClass) { return menuWidthForClass(sizeClass, 0.6f, 0.4f, 0.4f, 384); }

// --- rows ----------------------------------------------------------------------------------------

bool SettingsMenu::init() {
  if (!MenuLayer::init()) return false;
  AnalyzerModel* model = context().model;
  if (!model) return false;
  const float f = fontSize();
  // Makes a start and an end segment, so the two buttons are drawn as one joined control.
  auto segmentPair = [&](eng::ui::Layout* row, std::array<eng::ui::Button*, 2>& buttons, const char* a,
                         const char* b) {
    buttons[0] = makeSegment(a, SegmentPosition::START, f);
    buttons[1] = makeSegment(b, SegmentPosition::END, f);
    row->addChild(buttons[0]);
    row->addChild(buttons[1]);
  };

  // 1: LINES / DOTS
  eng::ui::Layout* style = makeRow();
  segmentPair(style, styleButtons_, "LINES", "DOTS");
  for (int i = 0; i < 2; ++i)
    onTap(styleButtons_[i], [this, model, i] {
      // Index 0 is LINES and 1 is DOTS, matching the segment order.
      model->common.graticuleDots = static_cast<uint8_t>(i);
      setNeedsRefresh();
    });
  addRow(style);

  // 2 and 3: the selectors
  auto selectorRow = [&](std::array<eng::ui::Button*, 3>& buttons, const std::string& title) {
    eng::ui::Layout* row = makeRow();
    buttons[0] = makeButton("<", f);
    buttons[1] = makeButton(title, f);
    buttons[2] = makeButton(">", f);
    for (auto* b : buttons) row->addChild(b);
    addRow(row);
  };
  selectorRow(graticuleButtons_, graticuleLabel(0));
  onTap(graticuleButtons_[0], [this] {
    // Adding COUNT - 1 before the modulo steps back without going negative. For example, index 0
    // goes to 5.
    graticuleIndex_ = (graticuleIndex_ + GRATICULE_SELECTOR_COUNT - 1) % GRATICULE_SELECTOR_COUNT;
    setNeedsRefresh();
  });
  onTap(graticuleButtons_[2], [this] {
    graticuleIndex_ = (graticuleIndex_ + 1) % GRATICULE_SELECTOR_COUNT;
    setNeedsRefresh();
  });
  onTap(graticuleButtons_[1], [this, model] {
    // The middle button toggles whichever element the arrows currently show.
    model->graticule = toggled(model->graticule, graticuleBit(graticuleIndex_), GRATICULE_ALL);
    setNeedsRefresh();
  });
  selectorRow(alertButtons_, alertLabel(0));
  onTap(alertButtons_[0], [this] {
    alertIndex_ = (alertIndex_ + ALERT_SELECTOR_COUNT - 1) % ALERT_SELECTOR_COUNT;
    setNeedsRefresh();
  });
  onTap(alertButtons_[2], [this] {
    alertIndex_ = (alertIndex_ + 1) % ALERT_SELECTOR_COUNT;
    setNeedsRefresh();
  });
  onTap(alertButtons_[1], [this, model] {
    model->alerts = toggled(model->alerts, alertBit(alertIndex_), ALERTS_ALL);
    setNeedsRefresh();
  });

  // 4: PERSIST
  eng::ui::Layout* persist = makeRow();
  persist->addChild(persistLabel_ = makeLabel("PERSIST:   ", f));
  persist->addChild(persistSlider_ = makeSlider());
  // The placeholder text is replaced by persistText on the first refresh.
  persist->addChild(persistValue_ = makeLabel("60ms", f));
  persistSlider_->addEventListener([this](eng::Ref*, eng::ui::Slider::EventType type) {
    if (type == eng::ui::Slider::EventType::ON_PERCENTAGE_CHANGED) onPersistChanged();
  });
  addRow(persist);

  // 5: UNITS
  eng::ui::Layout* units = makeRow();
  units->addChild(unitsLabel_ = makeLabel("UNITS: ", f));
  segmentPair(units, unitButtons_, "dBm", "mW");
  for (int i = 0; i < 2; ++i)
    onTap(unitButtons_[i], [this, model, i] {
      // 0 is dBm and 1 is mW, matching the segment order.
      model->common.unitsMilliwatt = i;
      setNeedsRefresh();
    });
  addRow(units);

  // 6: SCREENSHOT and EXPORT
  eng::ui::Layout* shot = makeRow();
  shot->addChild(screenshotButton_ = makeButton("SCREENSHOT", f));
  shot->addChild(exportButton_ = makeButton("EXPORT", f));
  onTap(screenshotButton_, [this] {
    setNeedsRefresh();
    // Refreshed first, because takeScreenshot closes all menus, this one included.
    takeScreenshot(context().controller, sizeClass());
  });
  onTap(exportButton_, [this, model] {
    // The tap does nothing outside spectrum mode, where refresh shows the button disabled.
    if (model->isSpectrumMode()) exportView();
    setNeedsRefresh();
  });
  addRow(shot);

  // 7: DATA LOG (the packet handler opens and closes the file)
  eng::ui::Layout* log = makeRow();
  log->addChild(dataLogLabel_ = makeLabel("DATA LOG: ", f));
  dataLogButtons_[0] = makeButton("START", f);
  dataLogButtons_[1] = makeButton("STOP", f);
  log->addChild(dataLogButtons_[0]);
  log->addChild(dataLogButtons_[1]);
  onTap(dataLogButtons_[0], [this, model] {
    startDataLog(*model);
    setNeedsRefresh();
  });
  onTap(dataLogButtons_[1], [this, model] {
    stopDataLog(*model);
    setNeedsRefresh();
  });
  addRow(log);

  // RECORD (the recorder on the USB link writes the folder; it acts at once)
  eng::ui::Layout* record = makeRow();
  record->addChild(recordLabel_ = makeLabel("RECORD: ", f));
  recordButtons_[0] = makeButton("START", f);
  recordButtons_[1] = makeButton("STOP", f);
  record->addChild(recordButtons_[0]);
  record->addChild(recordButtons_[1]);
  for (int i = 0; i < 2; ++i)
    onTap(recordButtons_[i], [this, model, i] {
      // Unlike DATA LOG, the acquisition control is told of the new state at once.
      model->runtime.recordState = i == 0 ? RECORD_START_REQUESTED : RECORD_STOP_REQUESTED;
      if (context().acquisition) context().acquisition->recordStateChanged();
      setNeedsRefresh();
    });
  addRow(record);

  // 8: MANAGE FILES
  eng::ui::Layout* files = makeRow();
  files->addChild(manageFilesButton_ = makeButton("MANAGE FILES", f));
  onTap(manageFilesButton_, [this] {
    if (MenuController* controller = context().controller) {
      if (DataLogPickerViewMenu* picker = DataLogPickerViewMenu::create(context()))
        controller->pushMenu(picker, eng::Rect());
    }
    setNeedsRefresh();
  });
  addRow(files);

  // 9: RESET CONFIG
  eng::ui::Layout* reset = makeRow();
  reset->addChild(resetButton_ = makeButton("RESET CONFIG", f));
  // Slot 0 is a placeholder, since RESET does not use a slot.
  onTap(resetButton_, [this] { applyStore(Store::RESET, 0); });
  addRow(reset);

  // 10 to 12: CONFIG n
  for (int i = 0; i < 3; ++i) {
    eng::ui::Layout* row = makeRow();
    // Configuration slots are numbered 1 to 3 on screen and in storage.
    const int slot = i + 1;
    row->addChild(configLabels_[i] = makeLabel("CONFIG " + std::to_string(slot) + ": ", f));
    configButtons_[i][0] = makeButton("SAVE", f);
    configButtons_[i][1] = makeButton("LOAD", f);
    row->addChild(configButtons_[i][0]);
    row->addChild(configButtons_[i][1]);
    onTap(configButtons_[i][0], [this, slot] { applyStore(Store::SAVE, slot); });
    onTap(configButtons_[i][1], [this, slot] { applyStore(Store::LOAD, slot); });
    addRow(row);
  }
  return true;
}

void SettingsMenu::exportView() {
  AnalyzerModel& model = *context().model;
  // The file suffix names the spectrum view being exported.
  const char* view = isWaterfall(model) ? "_waterfall.png" : "_heatmap.png";
  const std::string name = timestampedName(view);
  const std::string path = eng::FileUtils::getInstance().getWritablePath() + name;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[64];
  // This line is drawn into the exported picture, separate from the time in its file name.
  std::strftime(date, sizeof date, "exported %Y-%m-%d %H:%M:%S", &local);
  const std::string font = eng::FileUtils::getInstance().fullPathForFilename("fonts/roboto/Roboto-Regular.ttf");
  // An empty string means success; otherwise it holds the reason, which is shown to the user.
  const std::string failure = exportCurrentView(model, path, font, date);
  if (failure.empty()) {
    std::printf("Tarvo: exported %s\n", path.c_str());
  } else {
    std::fprintf(stderr, "Tarvo: the picture %s could not be exported: %s\n", path.c_str(), failure.c_str());
  }
  // Either way an alert tells the user the outcome, and a success points them to MANAGE FILES.
  AlertViewLayer* alert =
      failure.empty()
          ? AlertViewLayer::create("Picture exported", name + " is in the data folder (MANAGE FILES).", "", {"OK"},
                                   sizeClass())
          : AlertViewLayer::create("Cannot export picture", "The picture could not be written: " + failure + ".", "",
                                   {"OK"}, sizeClass());
  if (alert) alert->show();
}

void SettingsMenu::onPersistChanged() {
  // refresh then sets the slider from the stored seconds, which is where persistPercent's round
  // trip applies.
  context().model->power.persistSeconds = persistSecondsForPercent(persistSlider_->getPercent());
  setNeedsRefresh();
}

void SettingsMenu::applyStore(Store what, int slot) {
  AnalyzerModel& model = *context().model;
  {
    // All three operations and the data resets below run under the whole-model lock, so other
    // threads never see settings and data from different configurations.
    ModelLock lock(model, LOCK_ALL);
    switch (what) {
      case Store::RESET:
        model.resetSettings();
        break;
      case Store::SAVE:
        // A failed save is only logged, and the data below is reset anyway.
        if (!saveConfiguration(model, slot))
          std::fprintf(stderr, "Tarvo: configuration %d could not be saved\n", slot);
        break;
      case Store::LOAD:
        loadConfiguration(model, slot);
        break;
    }
    // Done for every operation, because the collected traces and samples were made under the
    // previous settings.
    model.resetSpectrumData();
    model.resetPowerData();
    model.resetCursorSamples();
  }
  // Called after the lock is released.
  setNeedsRefresh();
}

// --- refresh and layout ----------------------------------------------------------------------

int32_t SettingsMenu::shownState() const {
  const AnalyzerModel& model = *context().model;
  // Bit 0 is the connection, bits 1 to 3 and 4 to 6 hold the low three bits of the data-log and
  // record states, and bit 7 is spectrum mode. A change in any of them changes the value.
  return (model.isConnected() ? 1 : 0) | (model.runtime.dataLogState & 7) << 1 | (model.runtime.recordState & 7) << 4 |
         (model.isSpectrumMode() ? 1 : 0) << 7;
}

void SettingsMenu::visit(eng::Renderer& renderer, const eng::Mat4& parentTransform, uint32_t flags) {
  // This comparison each frame is what picks up state changes made outside the menu, such as an
  // accessory being unplugged or the packet handler moving the data-log state on.
  if (shownState() != shown_) setNeedsRefresh();
  MenuLayer::visit(renderer, parentTransform, flags);
}

void SettingsMenu::refresh() {
  const AnalyzerModel& model = *context().model;
  // Stored before the buttons are redrawn, so visit asks again only after another outside change.
  shown_ = shownState();
  const int dots = model.common.graticuleDots;
  setSelected(styleButtons_[0], dots == 0);
  setSelected(styleButtons_[1], dots == 1);

  // The arrow buttons step the selector index and never show a selected state.
  for (eng::ui::Button* b : {graticuleButtons_[0], graticuleButtons_[2], alertButtons_[0], alertButtons_[2]})
    setSelected(b, false);
  const int graticule = model.graticule;
  const int gBit = graticuleBit(graticuleIndex_);
  graticuleButtons_[1]->setTitleText(graticuleLabel(graticuleIndex_));
  // The "all" entry looks selected only when every element is on; a single entry looks selected
  // when its bit is set.
  setSelected(graticuleButtons_[1], gBit == GRATICULE_ALL ? graticule == GRATICULE_ALL : (graticule & gBit) != 0);
  const int alerts = model.alerts;
  const int aBit = alertBit(alertIndex_);
  alertButtons_[1]->setTitleText(alertLabel(alertIndex_));
  setSelected(alertButtons_[1], aBit == ALERTS_ALL ? alerts == ALERTS_ALL : (alerts & aBit) != 0);

  const float persist = model.power.persistSeconds;
  persistSlider_->setPercent(persistPercent(persist));
  persistValue_->setString(persistText(persist));

  const int mw = model.common.unitsMilliwatt;
  setSelected(unitButtons_[0], mw == 0);
  setSelected(unitButtons_[1], mw == 1);

  setSelected(screenshotButton_, false);
  if (model.isSpectrumMode()) {
    setSelected(exportButton_, false);
  } else {
    setDisabled(exportButton_);  // the power view has no picture of its own to export
  }
  setSelected(manageFilesButton_, false);
  setSelected(resetButton_, false);
  for (auto& pair : configButtons_)
    for (auto* b : pair) setSelected(b, false);

  // DATA LOG and RECORD: live only with an accessory; START while idle, STOP while running.
  auto startStop = [&](std::array<eng::ui::Button*, 2>& buttons, bool running) {
    // Without an accessory both buttons are disabled. Otherwise only the button that makes sense
    // now is enabled: START when idle, STOP when running.
    if (!model.isConnected()) {
      setDisabled(buttons[0]);
      setDisabled(buttons[1]);
    } else if (running) {
      setDisabled(buttons[0]);
      setSelected(buttons[1], false);
    } else {
      setSelected(buttons[0], false);
      setDisabled(buttons[1]);
    }
  };
  startStop(dataLogButtons_, isDataLogging(model));
  const int record = model.runtime.recordState;
  // A start that has been requested counts as running, just as for the data log.
  startStop(recordButtons_, record == RECORD_START_REQUESTED || record == RECORD_RECORDING);
}

void SettingsMenu::layoutRow(eng::ui::Layout* row) {
  MenuLayer::layoutRow(row);
  const float w = rowWidth();
  const float s = rowSpacing();
  auto parentOf = [](eng::Node* n) { return n ? n->getParent() : nullptr; };
  auto twoButtons = [&](std::array<eng::ui::Button*, 2>& buttons, const eng::Node* label) {
    // Two buttons share what is left after the label and two spacings. For example, w = 300, s =
    // 10 and a 80-wide label give 100 each. A row without a label loses only the spacings.
    const float each = (w - (2 * s + (label ? widthOf(label) : 0.0f))) * 0.5f;
    for (auto* b : buttons) setWidth(b, std::max(each, 0.0f));
  };
  if (row == parentOf(styleButtons_[0])) {
    for (auto* b : styleButtons_) setWidth(b, (w - s) * 0.5f);
  } else if (row == parentOf(graticuleButtons_[0]) || row == parentOf(alertButtons_[0])) {
    auto& buttons = row == parentOf(graticuleButtons_[0]) ? graticuleButtons_ : alertButtons_;
    eng::RefPtr<eng::ui::Button> probe(makeButton("<", fontSize()));
    // Each arrow gets twice the natural width of a "<" button, and the middle label takes the
    // rest.
    const float a = 2 * widthOf(probe.get());
    setWidth(buttons[0], a);
    setWidth(buttons[2], a);
    setWidth(buttons[1], std::max(w - (2 * a + 2 * s), 0.0f));
  } else if (row == parentOf(persistSlider_)) {
    // The value label gets a fixed width, measured from a probe of "  30.0s", so the slider keeps
    // its width as the shown value changes.
    eng::RefPtr<eng::ui::Text> probe(makeLabel("  30.0s", fontSize()));
    const float v = widthOf(probe.get());
    setWidth(persistSlider_, std::max(w - (widthOf(persistLabel_) + v + 2 * s), 0.0f));
    persistValue_->ignoreContentAdaptWithSize(false);
    persistValue_->setContentSize(eng::Size(v, persistValue_->getContentSize().height));
  } else if (row == parentOf(unitButtons_[0])) {
    twoButtons(unitButtons_, unitsLabel_);
  } else if (row == parentOf(dataLogButtons_[0])) {
    twoButtons(dataLogButtons_, dataLogLabel_);
  } else if (row == parentOf(recordButtons_[0])) {
    twoButtons(recordButtons_, recordLabel_);
  } else if (row == parentOf(screenshotButton_)) {
    setWidth(screenshotButton_, std::max((w - s) * 0.5f, 0.0f));
    setWidth(exportButton_, std::max((w - s) * 0.5f, 0.0f));
  } else if (row == parentOf(manageFilesButton_)) {
    setWidth(manageFilesButton_, w);
  } else if (row == parentOf(resetButton_)) {
    setWidth(resetButton_, w);
  } else {
    // Any row not matched above can only be a CONFIG row; it is found by its label's parent.
    for (int i = 0; i < 3; ++i)
      if (row == parentOf(configLabels_[i])) twoButtons(configButtons_[i], configLabels_[i]);
  }
}

}  // namespace tarvo
