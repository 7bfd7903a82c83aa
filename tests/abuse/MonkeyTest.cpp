// The real binary under random input. On a fresh home directory, under Xvfb, the application
// gets a fixed-seed stream of clicks (most of them on the menu bar, so menus, pickers and alerts
// open and close), drags, wheel steps (two-touch pinches; horizontal with Shift) and keys
// (Escape, Space, Return, the arrows) for a set time, in two sessions:
//
//   1. random input, then SIGTERM: the process is alive throughout and exits with status 0;
//   2. started again on the same home (it loads what session 1 saved), random input, then the
//      window's close (a WM_DELETE_WINDOW message, as a window manager sends): status 0.
//
// After each session the settings store passes SQLite's integrity check and its working
// configuration loads. Helpers the application may start (mail, browser) are stubs on PATH.
//
// TARVO_MONKEY_SECONDS (default 30) is the time of random input over both sessions,
// TARVO_MONKEY_SEED (default 31) the seed. A sanitizer build of the application reports on its
// standard error (this program's) and ends with a failing status.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "Monkey.h"
#include "core/AnalyzerModel.h"
#include "core/persistence/SettingsPersistence.h"
#include "engine/services/UserDefault.h"
#include "engine/testing/Xvfb.h"
#include "tests/support/AppProcess.h"
#include "tests/support/TestDirs.h"
#include "tests/support/XCapture.h"
#include "engine/Image.h"

namespace {

using namespace tarvo::abuse;
using namespace tarvo::testing;
using Clock = std::chrono::steady_clock;

// "ok" when SQLite's integrity check passes, else what it (or opening the file) said.
std::string integrityCheck(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    const std::string why = db ? sqlite3_errmsg(db) : "cannot open";
    sqlite3_close(db);
    return why;
  }
  std::string result;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW)
      result += (result.empty() ? "" : "; ") + std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  } else {
    result = sqlite3_errmsg(db);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return result;
}

class MonkeyRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::getenv("DISPLAY"));
    ASSERT_TRUE(haveProgram("xdotool")) << "xdotool missing (scripts/install-deps)";
    // Stand-ins for the desktop's mail client and browser: they note their arguments.
    bin = home.file("bin");
    ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
    for (const char* tool : {"xdg-email", "xdg-open"}) {
      const std::string p = bin + "/" + tool;
      std::ofstream(p) << "#!/bin/sh\necho \"$0 $*\" >> '" << home.file("launched.txt") << "'\nexit 0\n";
      ASSERT_EQ(chmod(p.c_str(), 0700), 0);
    }
    settings = home.path() + "/config/tarvo/settings.sqlite3";
  }

  // Starts the application and waits for its menu bar (a sanitizer build starts several times
  // slower); the window goes to the screen's corner. Its standard error (sanitizer reports)
  // goes to this program's.
  void start(int session) {
    AppOptions o;
    o.env = {"PATH=" + bin + ":/usr/bin:/bin"};
    o.pass = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"};
    o.outputFile = home.file("stdout" + std::to_string(session) + ".txt");
    eng::Image shot;
    ASSERT_TRUE(app.startAndShow(home.path(), o, menuBarShown, shot, 90s)) << "no window with its menu bar ("
                                                                           << app.howItEnded() << ")";
  }
  // Random input for `seconds`, in small batches; false as soon as the process is gone. Now and
  // then the window is kept for people to look at: build/tests/abuse/monkey_<session>_<n>.png.
  bool abuse(int session, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    for (int batch = 0; Clock::now() < end; ++batch) {
      if (!app.running()) return false;
      runXdotoolScript(monkey.batch(12));
      eng::Image shot;
      if (batch % 2 == 1 && apptest::captureWindow("Tarvo", shot))
        eng::savePng(std::string(TARVO_BINARY_DIR) + "/tests/abuse/monkey_" + std::to_string(session) + "_" +
                         std::to_string(batch / 2 % 4) + ".png",
                     shot, true);
    }
    return app.running();
  }
  void expectStoreWhole(const char* after) {
    struct stat st{};
    ASSERT_EQ(stat(settings.c_str(), &st), 0) << "no settings store after " << after;
    EXPECT_EQ(integrityCheck(settings), "ok") << after;
    eng::UserDefault store(settings);
    tarvo::AnalyzerModel model;
    EXPECT_TRUE(tarvo::loadConfiguration(model, 0, store)) << "the working configuration does not load after " << after;
  }

  tarvo::testing::TempDir home;
  std::string bin, settings;
  Monkey monkey{uint32_t(envNumber("TARVO_MONKEY_SEED", 31))};
  AppProcess app;
};

TEST_F(MonkeyRun, RandomInputThenSigtermThenWindowCloseLeaveTheSettingsWhole) {
  const double seconds = double(envNumber("TARVO_MONKEY_SECONDS", 30));
  const auto began = Clock::now();

  start(1);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(abuse(1, seconds / 2)) << "the application ended under random input (" << app.howItEnded() << ") after "
                                     << monkey.counts().describe();
  EXPECT_TRUE(app.terminate(60s) && app.exitedCleanly()) << "SIGTERM: " << app.howItEnded();
  expectStoreWhole("SIGTERM");

  start(2);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(abuse(2, seconds / 2)) << "the application ended under random input (" << app.howItEnded() << ") after "
                                     << monkey.counts().describe();
  ASSERT_TRUE(apptest::requestWindowClose("Tarvo")) << "the window takes no WM_DELETE_WINDOW";
  EXPECT_TRUE(app.waitForExit(60s) && app.exitedCleanly()) << "window close: " << app.howItEnded();
  expectStoreWhole("the window's close");

  const double minutes = std::chrono::duration<double>(Clock::now() - began).count() / 60;
  std::printf("monkey: seed %ld, %s in %.1f minutes\n", envNumber("TARVO_MONKEY_SEED", 31),
              monkey.counts().describe().c_str(), minutes);
  RecordProperty("actions", std::to_string(monkey.counts().total()));
}

}  // namespace

int main(int argc, char** argv) {
  // A display of its own: other whole-application tests' windows are called "Tarvo" too.
  if (!std::getenv("TARVO_XVFB_CHILD")) unsetenv("DISPLAY");
  eng::testing::reexecUnderXvfbIfNoDisplay(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
