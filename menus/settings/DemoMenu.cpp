/*
 * Sets what demo playback replays: the accessory hardware, the recorded signal scene, whether
 * recorded Wi-Fi scans are replayed, and which recording folder plays. The HARDWARE, SIGNAL TYPE
 * and RECORDING buttons all open one-component pickers for which this menu is both data source and
 * delegate. editKind_ records which of the three is open, so numberOfRows, titleForRow and
 * pickerDidClose answer for it. It is reset to EDIT_NONE once the picker closes. Choices are
 * written into the model's demo fields and passed to the acquisition control (restart discovery,
 * reconfigure, or play a folder). refresh redraws the buttons from the model and the playing
 * folder.
 */
#include "menus/settings/DemoMenu.h"

#include <algorithm>

#include "core/AnalyzerModel.h"
#include "menus/framework/AcquisitionControl.h"
#include "menus/framework/AlertViewLayer.h"
#include "menus/framework/MenuController.h"

namespace tarvo {

namespace {
// Hardware index 2, labelled "Tarvo 5x"; with it the SIGNAL picker offers only its first two rows.
constexpr int DUAL_BAND_HARDWARE = 2;
// The longest row label; layoutRow measures it so that every row's label gets this width and the
// buttons line up.
constexpr const char* WIDEST_LABEL = "SIGNAL TYPE: ";

// The RECORDING picker: as wide as the demo menu, so a row's name, generation and length fit.
class RecordingPickerMenu : public PickerViewMenu {
 public:
  float preferredWidth(int sizeClass) override { return menuWidthForClass(sizeClass, 0.6f, 0.4f, 0.4f, 384); }
};
}  // namespace

std::string DemoMenu::hardwareLabel(int hardware) {
  switch (hardware) {
    // Indices 0 to 2 are also the HARDWARE picker's rows, since numberOfRows gives it three rows
    // titled through this function.
    case 0: return "Tarvo";
    case 1: return "Tarvo-Pro";
    case 2: return "Tarvo 5x";
    default: return "Unknown";
  }
}

std::string DemoMenu::signalLabel(int signal) {
  switch (signal) {
    // The signal picker's row index is the signal value itself, so these cases follow the order of
    // the DEMO_SIGNAL_ constants.
    case DEMO_SIGNAL_NONE: return "NONE";
    case DEMO_SIGNAL_WIFI: return "WIFI";
    case DEMO_SIGNAL_DECT: return "DECT";
    case DEMO_SIGNAL_DSS: return "DSS";
    default: return "Unknown";
  }
}

float DemoMenu::preferredWidth(int sizeClass) { return menuWidthForClass(sizeClass, 0.6f, 0.4f, 0.4f, 384); }

bool DemoMenu::init() {
  if (!MenuLayer::init()) return false;
  AnalyzerModel* model = context().model;
  if (!model) return false;
  const float f = fontSize();
  // Wraps an action so it runs only when a touch ends, not on begin, move or cancel.
  auto tap = [](eng::ui::Widget* w, std::function<void()> action) {
    w->addTouchEventListener([action = std::move(action)](eng::Ref*, eng::ui::TouchEventType type) {
      if (type == eng::ui::TouchEventType::ENDED) action();
    });
  };

  eng::ui::Layout* hardware = makeRow();
  hardware->addChild(labels_[0] = makeLabel("HARDWARE: ", f));
  hardware->addChild(hardwareButton_ = makeButton(hardwareLabel(0), f));
  tap(hardwareButton_, [this, model] {
    const int h = model->demo.demoHardware;
    // An out-of-range stored hardware presets the picker on row 0 instead of a row that does not
    // exist.
    openPicker(EDIT_HARDWARE, h == 1 || h == 2 ? h : 0);
  });
  addRow(hardware);

  eng::ui::Layout* signal = makeRow();
  signal->addChild(labels_[1] = makeLabel(WIDEST_LABEL, f));
  signal->addChild(signalButton_ = makeButton(signalLabel(0), f));
  tap(signalButton_, [this, model] {
    const int s = model->demo.demoSignal;
    openPicker(EDIT_SIGNAL, s >= 1 && s <= 3 ? s : 0);
  });
  addRow(signal);

  eng::ui::Layout* ssid = makeRow();
  ssid->addChild(labels_[2] = makeLabel("WIFI SSID: ", f));
  ssid->addChild(ssidButtons_[0] = makeButton("OFF", f));
  ssid->addChild(ssidButtons_[1] = makeButton("ON", f));
  for (int i = 0; i < 2; ++i)
    tap(ssidButtons_[i], [this, model, i] {
      // Index 0 is OFF and 1 is ON, matching the button order. refresh then shows which one is
      // selected.
      model->demo.demoSsid = static_cast<uint8_t>(i);
      setNeedsRefresh();
    });
  addRow(ssid);

  eng::ui::Layout* recording = makeRow();
  recording->addChild(labels_[3] = makeLabel("RECORDING: ", f));
  recording->addChild(recordingButton_ = makeButton(BUILT_IN, f));
  tap(recordingButton_, [this] { openRecordingPicker(); });
  addRow(recording);
  return true;
}

std::string DemoMenu::playingFolder() const {
  return context().acquisition ? context().acquisition->demoRecording() : std::string();
}

void DemoMenu::play(const std::string& folder) {
  // Asks for playback only when the folder differs from the one already playing. Choosing the
  // current recording again therefore restarts nothing, while "" switches back from a user folder
  // to the built-in recordings.
  if (context().acquisition && folder != playingFolder()) context().acquisition->playDemoRecording(folder);
}

void DemoMenu::openRecordingPicker() {
  // The folders are read again on each opening, so a recording added since the last time is
  // offered.
  recordings_ = listRecordings(recordingsRoot());
  const std::string playing = playingFolder();
  int preset = 0;
  for (size_t i = 0; i < recordings_.size(); ++i)
    if (!playing.empty() && recordings_[i].folder == playing) preset = static_cast<int>(i) + 1;
  openPicker(EDIT_RECORDING, preset);
}

void DemoMenu::openPicker(EditKind kind, int presetRow) {
  // Set before the picker is created so that the data source answers for this kind as soon as the
  // picker asks.
  editKind_ = kind;
  MenuController* controller = context().controller;
  PickerViewMenu* picker = nullptr;
  if (controller)
    picker = kind == EDIT_RECORDING ? createMenu<RecordingPickerMenu>(context()) : PickerViewMenu::create(context());
  if (picker) {
    picker->setDataSource(this);
    picker->setDelegate(this);
    picker->selectRows({presetRow});
    controller->pushMenu(picker, eng::Rect());
  }
  setNeedsRefresh();
}

// With no picker open the data source reports no components.
int DemoMenu::numberOfComponents() { return editKind_ != EDIT_NONE ? 1 : 0; }

int DemoMenu::numberOfRows(int) {
  if (editKind_ == EDIT_HARDWARE) return 3;
  // Dual-band hardware offers NONE and WIFI only; the others offer all four signal values.
  if (editKind_ == EDIT_SIGNAL) return context().model->demo.demoHardware == DUAL_BAND_HARDWARE ? 2 : 4;
  if (editKind_ == EDIT_RECORDING) return 1 + static_cast<int>(recordings_.size());
  return 0;
}

std::string DemoMenu::titleForRow(int, int row) {
  if (editKind_ == EDIT_HARDWARE) return hardwareLabel(row);
  if (editKind_ == EDIT_SIGNAL) return signalLabel(row);
  if (editKind_ == EDIT_RECORDING) {
    if (row == 0) return BUILT_IN;
    // Rows past the listed folders get an empty title.
    if (row >= 1 && row <= static_cast<int>(recordings_.size())) return recordings_[row - 1].pickerTitle();
  }
  return "";
}

void DemoMenu::pickerDidClose(PickerViewMenu* picker) {
  AnalyzerModel& model = *context().model;
  const std::vector<int> rows = picker ? picker->selectedRows() : std::vector<int>{};
  // -1 stands for "no selection" and skips every branch below, so closing with nothing selected
  // changes no setting.
  const int r = rows.empty() ? -1 : rows[0];
  if (r >= 0 && editKind_ == EDIT_HARDWARE) {
    const int hardware = r == 1 || r == 2 ? r : 0;
    const int previous = model.demo.demoHardware;
    model.demo.demoHardware = static_cast<uint8_t>(hardware);
    // A change while a user recording plays returns to the built-in recordings. Otherwise only a
    // real change restarts discovery, and re-choosing the same hardware does nothing.
    if (hardware != previous && !playingFolder().empty()) {
      play("");  // another accessory's recordings: the built-in ones
    } else if (hardware != previous && context().acquisition) {
      context().acquisition->restartDemoDiscovery();
    }
  } else if (r >= 0 && editKind_ == EDIT_SIGNAL) {
    const int signal = r >= 1 && r <= 3 ? r : 0;
    const int previous = model.demo.demoSignal;
    model.demo.demoSignal = static_cast<uint8_t>(signal);
    if (signal != previous && !playingFolder().empty()) {
      play("");
    } else if (signal != previous && context().acquisition) {
      // A new signal reconfigures with a store reset (true), so the new scene's files are loaded.
      context().acquisition->requestReconfigure(true);
    }
  } else if (r >= 0 && editKind_ == EDIT_RECORDING) {
    // Row 0, or a row beyond the list read when the picker opened, falls back to the built-in
    // recordings.
    if (r == 0 || r > static_cast<int>(recordings_.size())) {
      play("");
    } else if (const RecordingSummary& chosen = recordings_[static_cast<size_t>(r - 1)]; chosen.playable()) {
      // The hardware and signal rows show what the recording holds; its folder change makes
      // demo playback replay discovery from it.
      model.demo.demoHardware = static_cast<uint8_t>(chosen.hardware);
      model.demo.demoSignal = static_cast<uint8_t>(chosen.signal);
      play(chosen.folder);
    } else {
      // The alert text names the folder and says whether it is damaged or not a recording at all,
      // followed by the recorded problem.
      AlertViewLayer* alert = AlertViewLayer::create(
          "Cannot replay recording",
          chosen.name + (chosen.status == RecordingSummary::Status::DAMAGED ? " is damaged: " : " is not a recording: ") +
              chosen.problem + ".",
          "", {"OK"}, sizeClass());
      if (alert) alert->show();
    }
  }
  // Cleared in every case so that the data source reports no components until the next picker
  // opens.
  editKind_ = EDIT_NONE;
  setNeedsRefresh();
}

void DemoMenu::refresh() {
  const AnalyzerModel& model = *context().model;
  const int hardware = model.demo.demoHardware;
  const int signal = model.demo.demoSignal;
  hardwareButton_->setTitleText(hardwareLabel(hardware));
  signalButton_->setTitleText(signalLabel(signal));
  setSelected(hardwareButton_, false);
  setSelected(signalButton_, false);
  const std::string playing = playingFolder();
  std::string trimmed = playing;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  // Shows the last path component. For example, "/rec/scan1/" is trimmed to "/rec/scan1" and shows
  // "scan1". With no slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole string
  // is shown.
  recordingButton_->setTitleText(playing.empty() ? BUILT_IN : trimmed.substr(trimmed.find_last_of('/') + 1));
  setSelected(recordingButton_, false);
  // The SSID choice only applies to WIFI on hardware other than index 0, so otherwise both buttons
  // are disabled and the stored choice is kept.
  if (hardware == 0 || signal != DEMO_SIGNAL_WIFI) {
    setDisabled(ssidButtons_[0]);
    setDisabled(ssidButtons_[1]);
  } else {
    const bool on = model.demo.demoSsid != 0;
    setSelected(ssidButtons_[1], on);
    setSelected(ssidButtons_[0], !on);
  }
}

void DemoMenu::layoutRow(eng::ui::Layout* row) {
  MenuLayer::layoutRow(row);
  const float w = rowWidth();
  const float s = rowSpacing();
  // A throwaway label, held by RefPtr, only to measure WIDEST_LABEL at the current font size.
  eng::RefPtr<eng::ui::Text> probe(makeLabel(WIDEST_LABEL, fontSize()));
  const float l = probe->getContentSize().width;
  for (eng::ui::Text* label : labels_) {
    // layoutRow is called per row, so only the labels that belong to this row are resized.
    if (label->getParent() != row) continue;
    label->ignoreContentAdaptWithSize(false);
    label->setContentSize(eng::Size(l, label->getContentSize().height));
  }
  // A button takes the row width minus the label width and one spacing, clamped at zero for narrow
  // rows. For example, w = 300, s = 10 and l = 90 give 200.
  if (row == hardwareButton_->getParent()) setWidth(hardwareButton_, std::max(w - (s + l), 0.0f));
  if (row == signalButton_->getParent()) setWidth(signalButton_, std::max(w - (s + l), 0.0f));
  if (row == recordingButton_->getParent()) setWidth(recordingButton_, std::max(w - (s + l), 0.0f));
  if (row == ssidButtons_[0]->getParent()) {
    // The two SSID buttons split what is left after the label and two spacings. For example, (300
    // - (20 + 90)) / 2 = 95 each.
    const float each = std::max((w - (2 * s + l)) * 0.5f, 0.0f);
    setWidth(ssidButtons_[0], each);
    setWidth(ssidButtons_[1], each);
  }
}

}  // namespace tarvo
