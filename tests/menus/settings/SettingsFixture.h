// The menu fixture of the framework with what the settings menus need on top: a temporary
// writable directory and settings store, an acquisition control that also records demo
// restarts, and helpers to open a menu and read widget states.
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "engine/services/FileUtils.h"
#include "engine/services/UserDefault.h"
#include "tests/menus/framework/MenuFixture.h"
#include "tests/support/TestDirs.h"

namespace settingstest {

struct Recording : menutest::RecordingAcquisition {
  void restartDemoDiscovery() override { calls.push_back("restart-demo"); }
  void playDemoRecording(const std::string& f) override {
    calls.push_back("play:" + f);
    folder = f;
  }
  std::string demoRecording() const override { return folder; }
  void recordStateChanged() override { calls.push_back("record"); }
  std::string folder;  // what demo playback replays
};

// What refresh() made of a widget.
enum class Look { LIVE, CHOSEN, DISABLED };

inline Look lookOf(const eng::ui::Button* b) {
  if (!b->isEnabled()) return Look::DISABLED;
  return b->getTitleColor() == tarvo::TITLE_SELECTED ? Look::CHOSEN : Look::LIVE;
}

inline const char* name(Look l) { return l == Look::LIVE ? "live" : l == Look::CHOSEN ? "chosen" : "disabled"; }

class SettingsTest : public menutest::MenuTest {
 protected:
  void SetUp() override {
    menutest::MenuTest::SetUp();
    data = dir.path() + "/data/";
    ASSERT_EQ(::mkdir(data.c_str(), 0700), 0);
    eng::FileUtils::getInstance().setWritablePath(data);
    eng::UserDefault::setFilePath(dir.path() + "/settings.sqlite3");
    controller->setAcquisitionControl(&calls);
  }
  void TearDown() override {
    menutest::MenuTest::TearDown();
    eng::UserDefault::setFilePath(eng::UserDefault::defaultFilePath());
  }

  // Pushes the menu over a centred anchor and lets it fade in.
  template <class M>
  M* open(M* menu) {
    controller->pushMenu(menu, eng::Rect(430, 75, 75, 75));
    seconds(0.6f);
    return menu;
  }
  // A tap on a widget, then one frame for the refresh.
  void press(const eng::Node* widget) {
    ASSERT_NE(widget, nullptr);
    tap(centre(widget));
    frames(1);
  }
  void writeFile(const std::string& name, const std::string& text) {
    std::ofstream(data + name, std::ios::binary) << text;
  }
  bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
  }

  tarvo::testing::TempDir dir;
  std::string data;
  Recording calls;
};

}  // namespace settingstest
