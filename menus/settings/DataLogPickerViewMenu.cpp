/*
 * Lists the regular files of one directory on a one-wheel picker and lets the user delete or email
 * the chosen one. The menu is its own data source: every time the wheel is laid out,
 * numberOfComponents reads the directory again into names_, and numberOfRows, titleForRow and
 * chosenFileName all index that same list. DELETE opens an alert whose delegate is this menu, so
 * the removal happens in alertButtonPressed. After a removal, the layout, refresh and catchUp
 * requests run in that order before row 0 is selected. EMAIL checks the file again before handing
 * its full path to the mail client.
 */
#include "menus/settings/DataLogPickerViewMenu.h"

#include <cstdio>

#include "engine/Platform.h"
#include "engine/services/FileUtils.h"
#include "menus/settings/DataLogFiles.h"

namespace tarvo {

bool DataLogPickerViewMenu::init() {
  if (!PickerViewMenu::init()) return false;
  setDataSource(this);
  // The button row goes above the wheel row the picker made.
  eng::RefPtr<eng::ui::Layout> wheels(wheelRow());
  column()->removeChild(wheels.get(), false);
  eng::ui::Layout* buttons = makeRow();
  buttons->addChild(deleteButton_ = makeButton("DELETE", fontSize()));
  buttons->addChild(emailButton_ = makeButton("EMAIL", fontSize()));
  deleteButton_->addTouchEventListener([this](eng::Ref*, eng::ui::TouchEventType type) {
    if (type == eng::ui::TouchEventType::ENDED) confirmDelete();
  });
  emailButton_->addTouchEventListener([this](eng::Ref*, eng::ui::TouchEventType type) {
    if (type == eng::ui::TouchEventType::ENDED) sendChosenFile();
  });
  addRow(buttons);
  addRow(wheels.get());
  return true;
}

float DataLogPickerViewMenu::preferredWidth(int sizeClass) {
  // Wider than the settings and demo menus (0.6, 0.4, 0.4, 384), so longer file names fit.
  return menuWidthForClass(sizeClass, 0.9f, 0.6f, 0.5f, 480);
}

void DataLogPickerViewMenu::refresh() {
  // Both buttons are always drawn unselected; refresh only clears the highlight a tap left behind.
  setSelected(deleteButton_, false);
  setSelected(emailButton_, false);
}

std::string DataLogPickerViewMenu::directory() const {
  return directory_.empty() ? eng::FileUtils::getInstance().getWritablePath() : directory_;
}

int DataLogPickerViewMenu::numberOfComponents() {
  // Asked once per layout of the wheel: the moment to read the directory again.
  std::string error;
  // On failure the reason goes to stderr and the wheel still gets one component. Its row count
  // comes from whatever names_ then holds.
  if (!listLogFiles(directory(), names_, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
  } else {
    // Each listed name is echoed to stdout and flushed at once.
    for (const std::string& name : names_) std::printf("%s\n", name.c_str());
    std::fflush(stdout);
  }
  return 1;
}

int DataLogPickerViewMenu::numberOfRows(int component) {
  return component == 0 ? static_cast<int>(names_.size()) : 0;
}

std::string DataLogPickerViewMenu::titleForRow(int component, int row) {
  // Any other component, or a row outside the last listing, gets a placeholder title instead of an
  // out-of-range index.
  if (component != 0 || row < 0 || static_cast<size_t>(row) >= names_.size()) return "[Unknown]";
  return names_[static_cast<size_t>(row)];
}

std::string DataLogPickerViewMenu::chosenFileName() const {
  const std::vector<int> rows = selectedRows();
  // Only the first selected row counts; an empty selection or a stale index yields "", which both
  // actions treat as "nothing chosen".
  if (rows.empty() || rows[0] < 0 || static_cast<size_t>(rows[0]) >= names_.size()) return {};
  return names_[static_cast<size_t>(rows[0])];
}

void DataLogPickerViewMenu::confirmDelete() {
  AlertViewLayer* alert = AlertViewLayer::create("Delete file", "Are you sure you want to delete this file?",
                                                 "CANCEL", {"OK"}, sizeClass());
  if (alert) {
    alert->setDelegate(this);
    alert->show();
  }
  setNeedsRefresh();
}

void DataLogPickerViewMenu::alertButtonPressed(AlertViewLayer*, int tag) {
  // Only tag 0 deletes; any other tag returns at once and leaves the list and the selection as
  // they were.
  if (tag != 0) return;
  const std::string name = chosenFileName();
  if (!name.empty()) {
    const LogFileStatus status = removeLogFile(directory(), name);
    // MISSING is not reported, because the file being gone already is the result a delete wants.
    if (status != LogFileStatus::OK && status != LogFileStatus::MISSING)
      std::fprintf(stderr, "Tarvo: %s was not deleted (not a regular file of the folder, or not allowed)\n",
                   name.c_str());
  }
  // Read the list again now and start from its first file (also when the list did not change,
  // which keeps the wheel as it was).
  resetSelectionOnNextLayout();
  setNeedsLayout();
  setNeedsRefresh();
  catchUp();
  selectRows({0});
}

void DataLogPickerViewMenu::sendChosenFile() {
  // Requested before any early return, so the EMAIL highlight is cleared by refresh even when
  // nothing is sent.
  setNeedsRefresh();
  const std::string name = chosenFileName();
  if (name.empty()) return;
  const std::string dir = directory();
  if (checkLogFile(dir, name) != LogFileStatus::OK) {
    // Gone or replaced since the list was read: show the folder as it is now.
    setNeedsLayout();
    return;
  }
  std::string path = dir;
  // A separator is added only when the directory lacks one. For example, "/data" and "log.csv"
  // become "/data/log.csv", and "/data/" is not doubled.
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  // The recipient and body are left empty. A true result means the mail client took the file, and
  // nothing more is shown.
  if (eng::sendEmailAttaching("", EMAIL_SUBJECT, "", path)) return;
  AlertViewLayer* alert = AlertViewLayer::create("Cannot send email", "Please setup Mail to send and receive email.",
                                                 "", {"OK"}, sizeClass());
  if (alert) alert->show();
}

}  // namespace tarvo
