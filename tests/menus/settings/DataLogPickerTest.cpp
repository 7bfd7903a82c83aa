// The file manager headless: what it lists, what DELETE + OK removes (and what it never
// touches), and the e-mail hand-off through a stub xdg-email first in PATH, started without a
// shell: its argument vector is compared, whatever the file is called.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "SettingsFixture.h"
#include "menus/settings/DataLogFiles.h"
#include "menus/settings/DataLogPickerViewMenu.h"

namespace settingstest {
namespace {

using tarvo::DataLogPickerViewMenu;
using tarvo::LogFileStatus;

// Takes the vector by value and returns it sorted, so comparisons do not depend on the order in
// which the directory is read.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

class DataLogPickerTest : public SettingsTest {
 protected:
  // One frame is run after opening before any test reads the picker's file list.
  DataLogPickerViewMenu* openPicker() {
    DataLogPickerViewMenu* p = open(DataLogPickerViewMenu::create(controller->context()));
    frames(1);
    return p;
  }
  // Chooses row `r` (at once: the wheel scrolls there) and lets it settle.
  void choose(DataLogPickerViewMenu* p, int r) {
    // selectRows moves the choice at once; the second lets the wheel finish scrolling to the row.
    p->selectRows({r});
    seconds(1.0f);
  }
  // Presses DELETE, checks that the confirmation alert appears, then presses the button with
  // `tag`: 0, the default, confirms and CANCEL_TAG declines. Two frames let the removal and the
  // re-read of the list happen before the caller looks.
  void deleteChosen(DataLogPickerViewMenu* p, int tag = 0) {
    press(p->deleteButton());
    tarvo::AlertViewLayer* alert = tarvo::AlertViewLayer::frontmost();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->titleLabel()->getString(), "Delete file");
    EXPECT_EQ(alert->messageLabel()->getString(), "Are you sure you want to delete this file?");
    alert->pressButton(tag);
    frames(2);
  }
  // Lists every entry in the data folder, sub-folders and links included, unlike the picker, which
  // lists only regular files.
  std::vector<std::string> onDisk() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(data)) names.push_back(e.path().filename());
    return sorted(names);
  }
};

// Three regular files, a sub-folder and a link to a file outside the data folder; only the three
// files appear in the picker.
TEST_F(DataLogPickerTest, ListsRegularFilesOnlyAndDeletesTheChosenOneAfterOk) {
  writeFile("Tarvo_20261213_080000.csv", "Spectrum\n");
  writeFile("Tarvo_20261213_080100.png", "png");
  writeFile("Tarvo_20261213_080200.csv", "Power\n");
  ASSERT_EQ(::mkdir((data + "folder").c_str(), 0700), 0);
  const std::string outside = dir.file("outside.txt");
  std::ofstream(outside) << "keep me";
  ASSERT_EQ(::symlink(outside.c_str(), (data + "link.csv").c_str()), 0);

  DataLogPickerViewMenu* p = openPicker();
  ASSERT_EQ(sorted(p->fileNames()), (std::vector<std::string>{"Tarvo_20261213_080000.csv", "Tarvo_20261213_080100.png",
                                                                "Tarvo_20261213_080200.csv"}));
  EXPECT_EQ(p->rowCount(0), 3);
  // Keeps the picker's own order, so listed[2] names the file shown in row 2.
  const std::vector<std::string> listed = p->fileNames();

  // CANCEL: nothing.
  deleteChosen(p, tarvo::AlertViewLayer::CANCEL_TAG);
  // After CANCEL all five entries remain: three files, the folder and the link.
  EXPECT_EQ(onDisk().size(), 5u);

  // The last row: OK removes it and nothing else; the list is read again, the first file chosen.
  choose(p, 2);
  EXPECT_EQ(p->chosenFileName(), listed[2]);
  deleteChosen(p);
  // lstat is used so that a link is looked at itself rather than followed; a non-zero result means
  // the chosen file no longer exists.
  struct stat st {};
  EXPECT_NE(::lstat((data + listed[2]).c_str(), &st), 0);
  EXPECT_EQ(onDisk().size(), 4u);
  EXPECT_EQ(p->fileNames().size(), 2u);
  // After the removal the list is read again and row 0 is chosen, so the picker never points past
  // its shorter list.
  EXPECT_EQ(p->selectedRows(), std::vector<int>{0});
  EXPECT_EQ(p->chosenFileName(), p->fileNames()[0]);
  // The link's target outside the folder keeps its contents.
  EXPECT_EQ(tarvo::testing::readFileText(outside), "keep me");
}

// Names that went stale between listing and OK: nothing else is touched, nothing crashes.
TEST_F(DataLogPickerTest, StaleNamesRemoveNothingElse) {
  writeFile("a.csv", "a");
  writeFile("b.csv", "b");
  const std::string outside = dir.file("secret.txt");
  std::ofstream(outside) << "secret";
  DataLogPickerViewMenu* p = openPicker();
  ASSERT_EQ(p->fileNames().size(), 2u);
  const std::string first = p->fileNames()[0];
  const std::string second = p->fileNames()[1];

  // Vanished meanwhile.
  ASSERT_EQ(::unlink((data + first).c_str()), 0);
  deleteChosen(p);
  EXPECT_EQ(onDisk(), std::vector<std::string>{second});

  // Replaced by a link to a file outside the folder meanwhile: the link stays, its target too.
  ASSERT_EQ(p->chosenFileName(), second);
  // The second file is swapped for a link to the outside file: OK leaves both the link and its
  // target, and the re-read list is empty because links are not listed.
  ASSERT_EQ(::unlink((data + second).c_str()), 0);
  ASSERT_EQ(::symlink(outside.c_str(), (data + second).c_str()), 0);
  deleteChosen(p);
  EXPECT_EQ(tarvo::testing::readFileText(outside), "secret");
  EXPECT_EQ(onDisk(), std::vector<std::string>{second});
  EXPECT_TRUE(p->fileNames().empty()) << "a link is not listed";
}

TEST(DataLogFiles, OnlyPlainNamesOfRegularFilesAreRemoved) {
  tarvo::testing::TempDir root;
  const std::string dir = root.path() + "/logs";
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  tarvo::testing::writeFileBytes(root.file("victim.csv"), "v");
  tarvo::testing::writeFileBytes(dir + "/x.csv", "x");
  ASSERT_EQ(::mkdir((dir + "/sub").c_str(), 0700), 0);
  tarvo::testing::writeFileBytes(dir + "/sub/inner.csv", "i");
  ASSERT_EQ(::symlink((root.path() + "/victim.csv").c_str(), (dir + "/link.csv").c_str()), 0);
  struct Row {
    std::string name;
    LogFileStatus status;
  };
  // Empty, ".", "..", a path through ".." or a sub-folder, and a name with an embedded NUL are
  // BAD_NAME; a folder and a link are NOT_REGULAR; an absent name is MISSING; only x.csv gives OK.
  for (const Row& r : {Row{"", LogFileStatus::BAD_NAME}, Row{".", LogFileStatus::BAD_NAME},
                       Row{"..", LogFileStatus::BAD_NAME}, Row{"../victim.csv", LogFileStatus::BAD_NAME},
                       Row{"sub/inner.csv", LogFileStatus::BAD_NAME}, Row{std::string("x.csv\0y", 7), LogFileStatus::BAD_NAME},
                       Row{"sub", LogFileStatus::NOT_REGULAR}, Row{"link.csv", LogFileStatus::NOT_REGULAR},
                       Row{"gone.csv", LogFileStatus::MISSING}, Row{"x.csv", LogFileStatus::OK}}) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(tarvo::removeLogFile(dir, r.name), r.status);
  }
  // Afterwards only x.csv is gone: the link's target, the file inside the sub-folder and the link
  // itself all remain.
  struct stat st {};
  EXPECT_EQ(::lstat(root.file("victim.csv").c_str(), &st), 0);
  EXPECT_EQ(::lstat((dir + "/sub/inner.csv").c_str(), &st), 0);
  EXPECT_EQ(::lstat((dir + "/link.csv").c_str(), &st), 0);
  EXPECT_NE(::lstat((dir + "/x.csv").c_str(), &st), 0);
  // A folder that does not exist reports MISSING rather than failing otherwise.
  EXPECT_EQ(tarvo::removeLogFile(root.path() + "/nowhere", "x.csv"), LogFileStatus::MISSING);
}

// Empty, sub-directories only, or not readable at all: an empty wheel; DELETE still asks, OK
// removes nothing, EMAIL starts nothing.
TEST_F(DataLogPickerTest, EmptyWheelForEmptyOrUnreadableFolders) {
  struct Row {
    const char* name;
    std::function<void(const std::string&)> make;
  };
  const std::vector<Row> rows = {
      {"empty", [](const std::string&) {}},
      {"sub-directories only",
       [](const std::string& d) {
         ::mkdir((d + "one").c_str(), 0700);
         ::mkdir((d + "two").c_str(), 0700);
       }},
      {"not a directory", [](const std::string&) {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The path ends in a slash because the make functions append entry names to it directly.
    const std::string folder = dir.path() + "/" + r.name + "/";
    // For this case a plain file takes the folder's name, so `folder` names a path beneath a
    // regular file and cannot be listed.
    if (std::string(r.name) == "not a directory")
      tarvo::testing::writeFileBytes(dir.path() + "/" + r.name, "plain file");
    else
      ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    r.make(folder);
    // The previous case's picker is closed first so each case starts with only the new picker
    // open.
    controller->closeAll(false);
    frames(1);
    auto* p = DataLogPickerViewMenu::create(controller->context());
    // The folder is set before opening so the first listing reads it.
    p->setDirectory(folder);
    open(p);
    frames(1);
    EXPECT_TRUE(p->fileNames().empty());
    // One wheel with no rows reports -1 as its selection.
    EXPECT_EQ(p->selectedRows(), std::vector<int>{-1});
    // DELETE still asks for confirmation even with nothing chosen; confirming removes nothing.
    deleteChosen(p);
    press(p->emailButton());
    EXPECT_EQ(tarvo::AlertViewLayer::frontmost(), nullptr) << "EMAIL did nothing";
  }
  struct stat st {};
  // The folders made in the sub-folders case survive the confirmed delete.
  EXPECT_EQ(::stat((dir.path() + "/sub-directories only/one").c_str(), &st), 0);
}

// --- the e-mail hand-off through a stub xdg-email ----------------------------------------------

class MailHandOffTest : public DataLogPickerTest {
 protected:
  // Puts a shell-script xdg-email in a fresh bin folder; it writes each argument NUL-terminated to
  // argsFile, so spaces or quotes in an argument stay visible, and exits with the number stored in
  // statusFile.
  void SetUp() override {
    DataLogPickerTest::SetUp();
    bin = dir.path() + "/bin";
    ASSERT_EQ(::mkdir(bin.c_str(), 0700), 0);
    argsFile = dir.path() + "/xdg-email.args";
    statusFile = dir.path() + "/xdg-email.status";
    // Each argument on its own, NUL-terminated; the exit status from a file.
    std::ofstream(bin + "/xdg-email") << "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"" << argsFile << "\"\nexit $(cat \""
                                      << statusFile << "\")\n";
    ASSERT_EQ(::chmod((bin + "/xdg-email").c_str(), 0755), 0);
    // PATH is saved, or an empty string if it is unset, so TearDown can put it back.
    const char* path = std::getenv("PATH");
    oldPath = path ? path : "";
    setStub(0);
  }
  void TearDown() override {
    setenv("PATH", oldPath.c_str(), 1);
    DataLogPickerTest::TearDown();
  }
  // Writes the exit status, puts the stub's folder first in PATH or sets PATH to a single folder
  // that does not exist, and deletes the previous argument record so a press that starts nothing
  // leaves no arguments behind.
  void setStub(int status, bool present = true) {
    std::ofstream(statusFile) << status;
    // Without the stub, PATH holds only an empty folder: no xdg-email anywhere.
    setenv("PATH", present ? (bin + ":" + oldPath).c_str() : (dir.path() + "/nothing").c_str(), 1);
    ::unlink(argsFile.c_str());
  }
  std::vector<std::string> args() {
    const std::string raw = tarvo::testing::readFileText(argsFile);
    std::vector<std::string> out;
    size_t at = 0;
    // Each NUL ends one argument; text after the last NUL is not returned.
    for (size_t nul; (nul = raw.find('\0', at)) != std::string::npos; at = nul + 1) out.push_back(raw.substr(at, nul - at));
    return out;
  }
  std::string bin, argsFile, statusFile, oldPath;
};

// Names with spaces, both kinds of quote, a leading dash and shell metacharacters must each arrive
// as the single argument after --attach, with the data folder's path in front.
TEST_F(MailHandOffTest, AwkwardNamesReachTheMailClientAsOneArgument) {
  const std::vector<std::string> names = {"Tarvo_20261213_080000.csv", "with space.csv", "quote\"s and 'single'.csv",
                                          "-leading-dash.csv", "$(touch pwned);`touch pwned2`|&>x*.csv"};
  for (const std::string& n : names) writeFile(n, "Spectrum\n" + n);
  DataLogPickerViewMenu* p = openPicker();
  ASSERT_EQ(p->fileNames().size(), names.size());
  for (int row = 0; row < static_cast<int>(names.size()); ++row) {
    const std::string name = p->fileNames()[row];
    SCOPED_TRACE(name);
    choose(p, row);
    ASSERT_EQ(p->chosenFileName(), name);
    press(p->emailButton());
    EXPECT_EQ(args(), (std::vector<std::string>{"--subject", "Tarvo Data Log", "--attach", data + name}));
    EXPECT_EQ(tarvo::AlertViewLayer::frontmost(), nullptr) << "accepted: no alert";
    EXPECT_EQ(tarvo::testing::readFileText(data + name), "Spectrum\n" + name) << "the file is untouched";
  }
  struct stat st {};
  // No file named pwned or pwned2 exists in the working folder or the data folder, so no name was
  // run as a shell command.
  EXPECT_NE(::stat("pwned", &st), 0);
  EXPECT_NE(::stat("pwned2", &st), 0);
  EXPECT_NE(::stat((data + "pwned").c_str(), &st), 0);
}

TEST_F(MailHandOffTest, RefusalOrMissingMailClientShowsCannotSendEmail) {
  writeFile("Tarvo_20261213_080000.csv", "Spectrum\n");
  DataLogPickerViewMenu* p = openPicker();
  struct Row {
    const char* name;
    int status;
    bool present;
  };
  // Exit statuses 1 and 3 and a missing program each give the same one-button alert, and pressing
  // its button removes it.
  for (const Row& r : {Row{"exit 1", 1, true}, Row{"exit 3", 3, true}, Row{"no xdg-email", 0, false}}) {
    SCOPED_TRACE(r.name);
    setStub(r.status, r.present);
    press(p->emailButton());
    tarvo::AlertViewLayer* alert = tarvo::AlertViewLayer::frontmost();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->titleLabel()->getString(), "Cannot send email");
    EXPECT_EQ(alert->messageLabel()->getString(), "Please setup Mail to send and receive email.");
    ASSERT_EQ(alert->buttons().size(), 1u);
    alert->pressButton(0);
    frames(1);
    EXPECT_EQ(tarvo::AlertViewLayer::frontmost(), nullptr);
  }
  EXPECT_EQ(tarvo::testing::readFileText(data + "Tarvo_20261213_080000.csv"), "Spectrum\n");
  // A file that vanished after the listing: nothing is started, the list is read again.
  setStub(0);
  ASSERT_EQ(::unlink((data + "Tarvo_20261213_080000.csv").c_str()), 0);
  press(p->emailButton());
  frames(1);
  EXPECT_TRUE(args().empty());
  EXPECT_TRUE(p->fileNames().empty());
}

}  // namespace
}  // namespace settingstest
