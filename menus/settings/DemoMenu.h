// DemoMenu: what demo playback replays. HARDWARE (which accessory generation's recordings) and
// SIGNAL TYPE (which recorded radio scene) are chosen on a one-wheel picker for which this menu
// is data source and delegate; WIFI SSID OFF / ON says whether recorded scans are replayed
// (live only for the second-generation and dual-band recordings of the WIFI scene).
//
// RECORDING chooses between the built-in recordings ("BUILT-IN") and the user's own recording
// folders ($XDG_DATA_HOME/tarvo/recordings, newest first, each with its accessory generation and
// length). A recording is replayed by the same demo playback from discovery on; HARDWARE and
// SIGNAL TYPE follow it (they show what it holds). A damaged folder or one of an unknown layout
// is listed as such and cannot be chosen (an alert says why). Choosing another hardware or
// signal goes back to the built-in recordings. The chosen recording lasts for the session (the
// stored demo record keeps its layout); the next start plays the built-in recordings.
//
// Another hardware restarts demo discovery (the controller thread replays the new recordings'
// discover response); another signal reconfigures with a store reset, so the new files are
// loaded. Choosing the value already set changes nothing. The dual-band recordings offer NONE
// and WIFI only; a DECT or DSS chosen earlier stays in the model and on the button.
#pragma once

#include <array>
#include <string>

#include <vector>

#include "acquisition/recording/RecordingFolders.h"
#include "menus/framework/MenuLayer.h"
#include "menus/framework/PickerViewMenu.h"

namespace tarvo {

class DemoMenu : public MenuLayer, public PickerViewDataSource, public PickerViewDelegate {
 public:
  enum EditKind { EDIT_NONE = 0, EDIT_HARDWARE = 1, EDIT_SIGNAL = 2, EDIT_RECORDING = 3 };
  static constexpr const char* BUILT_IN = "BUILT-IN";

  static DemoMenu* create(const MenuContext& context) { return createMenu<DemoMenu>(context); }
  bool init() override;
  void refresh() override;
  void layoutRow(eng::ui::Layout* row) override;
  // 0.6 V, 0.4 V, 0.4 V, 384 (the settings menu's).
  float preferredWidth(int sizeClass) override;

  static std::string hardwareLabel(int hardware);
  static std::string signalLabel(int signal);

  // --- picker --------------------------------------------------------------------------------
  int numberOfComponents() override;
  int numberOfRows(int component) override;
  std::string titleForRow(int component, int row) override;
  void pickerDidClose(PickerViewMenu* picker) override;
  EditKind editKind() const { return editKind_; }

  eng::ui::Button* hardwareButton() const { return hardwareButton_; }
  eng::ui::Button* signalButton() const { return signalButton_; }
  eng::ui::Button* ssidOffButton() const { return ssidButtons_[0]; }
  eng::ui::Button* ssidOnButton() const { return ssidButtons_[1]; }
  eng::ui::Button* recordingButton() const { return recordingButton_; }
  // The folders the RECORDING picker offered (read when it opened), newest first.
  const std::vector<RecordingSummary>& recordings() const { return recordings_; }

 public:
  DemoMenu() = default;

 private:
  void openPicker(EditKind kind, int presetRow);
  void openRecordingPicker();
  // The folder demo playback replays; empty for the built-in recordings.
  std::string playingFolder() const;
  void play(const std::string& folder);

  EditKind editKind_ = EDIT_NONE;
  std::vector<RecordingSummary> recordings_;
  std::array<eng::ui::Text*, 4> labels_{};
  eng::ui::Button* recordingButton_ = nullptr;
  eng::ui::Button* hardwareButton_ = nullptr;
  eng::ui::Button* signalButton_ = nullptr;
  std::array<eng::ui::Button*, 2> ssidButtons_{};
};

}  // namespace tarvo
