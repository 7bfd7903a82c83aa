// DataLogPickerViewMenu: the file manager of the writable directory, where the data logs and
// the screenshots go. A DELETE and an EMAIL button above one wheel listing the directory's
// regular files (in the platform's order); the menu is the wheel's data source itself and
// reads the directory again whenever it lays the wheel out.
//
//   DELETE asks "Delete file" / "Are you sure you want to delete this file?" (CANCEL, OK); OK
//   removes the chosen file, then the list is read again and its first file is chosen.
//   EMAIL hands the chosen file, where it lies, to the desktop's mail client with the subject
//   "Tarvo Data Log"; a refusal shows "Cannot send email".
//
// Only a regular file directly inside the directory is ever removed or sent (DataLogFiles.h):
// a name that went stale (the file vanished or became a link or a directory) does nothing but
// re-read the list. An unreadable directory shows an empty wheel (its reason on stderr).
#pragma once

#include <string>
#include <vector>

#include "menus/framework/AlertViewLayer.h"
#include "menus/framework/PickerViewMenu.h"

namespace tarvo {

class DataLogPickerViewMenu : public PickerViewMenu, public PickerViewDataSource, public AlertViewDelegate {
 public:
  static constexpr const char* EMAIL_SUBJECT = "Tarvo Data Log";

  static DataLogPickerViewMenu* create(const MenuContext& context) {
    return createMenu<DataLogPickerViewMenu>(context);
  }
  bool init() override;
  void refresh() override;
  // 0.9 V, 0.6 V, 0.5 V, 480.
  float preferredWidth(int sizeClass) override;

  // --- data source: the directory's regular files ------------------------------------------
  int numberOfComponents() override;
  int numberOfRows(int component) override;
  std::string titleForRow(int component, int row) override;

  void alertButtonPressed(AlertViewLayer* alert, int tag) override;

  // The file names of the last listing, and the chosen one ("" when none).
  const std::vector<std::string>& fileNames() const { return names_; }
  std::string chosenFileName() const;
  // The directory listed (the engine's writable directory unless set, for tests).
  std::string directory() const;
  void setDirectory(const std::string& dir) { directory_ = dir; }

  eng::ui::Button* deleteButton() const { return deleteButton_; }
  eng::ui::Button* emailButton() const { return emailButton_; }

 public:
  DataLogPickerViewMenu() = default;

 private:
  void confirmDelete();
  void sendChosenFile();

  std::string directory_;
  std::vector<std::string> names_;
  eng::ui::Button* deleteButton_ = nullptr;
  eng::ui::Button* emailButton_ = nullptr;
};

}  // namespace tarvo
