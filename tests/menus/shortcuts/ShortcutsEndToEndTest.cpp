// The real binary under Xvfb, driven by its keyboard through xdotool: F1 shows the help overlay
// and Escape closes it; C switches the cursors on (saved with the settings); Ctrl + "+" zooms
// the whole interface (the menu bar grows, the window keeps its size); the window is resized,
// Ctrl+Q quits, and the next start opens the window at that size with the zoom kept. Every step
// waits for what it expects on screen (polling captures), never for a fixed time.
//
// Captures: build/tests/menus/shortcuts/e2e_<step>.png.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "core/AnalyzerModel.h"
#include "core/persistence/SettingsPersistence.h"
#include "engine/Image.h"
#include "engine/services/UserDefault.h"
#include "engine/testing/Xvfb.h"
#include "tests/support/AppProcess.h"
#include "tests/support/TestDirs.h"

namespace {

using namespace tarvo::testing;
using namespace std::chrono_literals;

std::string capturePath(const std::string& step) {
  return std::string(TARVO_BINARY_DIR) + "/tests/menus/shortcuts/e2e_" + step + ".png";
}

// The help's key column is drawn in amber (255, 214, 102) on a dark panel.
int amber(const eng::Image& s) {
  return countPixels(s, PixelBox{0, 0, s.width, s.height},
                     [](int r, int g, int b) { return r > 220 && g > 180 && g < 240 && b > 60 && b < 140; });
}

// Bright pixels of the menu bar's tab chevron (">", at the bar's left end) in a band of rows
// `top` to `top` + 18 of the window: at 100 % the bar is the bottom 75 pixels and the chevron
// sits low in it; at 150 % the bar is 112 pixels tall and the chevron reaches much higher.
int chevron(const eng::Image& s, int top) {
  return countPixels(s, PixelBox{30, top, 80, top + 18}, [](int r, int g, int b) { return r > 180 && g > 180 && b > 180; });
}

TEST(ShortcutsEndToEnd, KeysDriveTheRealBinaryAndTheWindowIsKept) {
  ASSERT_TRUE(std::getenv("DISPLAY")) << "needs an X display";
  if (!haveProgram("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  TempDir home;
  eng::Image shot;
  {
    AppProcess app;
    ASSERT_TRUE(app.startAndShow(home.path(), {}, menuBarShown, shot)) << "the window did not show";
    const eng::Image before = shot;
    EXPECT_LT(chevron(before, 548), 10) << "at 100 % the chevron is lower down";

    // F1: the help overlay, with its amber key column.
    ASSERT_TRUE(pressKey("F1"));
    EXPECT_TRUE(waitForWindow(shot, [](const eng::Image& s) { return amber(s) > 400; }, 10s, capturePath("help")))
        << "no help overlay after F1";
    // Escape closes it.
    ASSERT_TRUE(pressKey("Escape"));
    EXPECT_TRUE(waitForWindow(shot, [](const eng::Image& s) { return amber(s) < 20 && menuBarShown(s); }, 10s))
        << "the help stayed after Escape";

    // C: the cursors on (checked in the saved settings below).
    ASSERT_TRUE(pressKey("c"));

    // Ctrl + "+" three times: 110, 125, 150 %.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(pressKey("ctrl+plus"));
    EXPECT_TRUE(waitForWindow(
        shot, [](const eng::Image& s) { return chevron(s, 548) > 40; }, 10s,
        capturePath("zoomed"), 960, 640))
        << "the menu bar did not grow with Ctrl + +";

    // A new window size (above the smallest one at 150 %, 960 x 540), then Ctrl+Q.
    ASSERT_EQ(runProgram({"xdotool", "search", "--name", "^Tarvo$", "windowsize", "--sync", "1000", "700"}), 0);
    EXPECT_TRUE(waitForWindow(shot, [](const eng::Image&) { return true; }, 10s, capturePath("resized"), 1000, 700));
    ASSERT_TRUE(pressKey("ctrl+q"));
    ASSERT_TRUE(app.waitForExit(20s)) << "Ctrl+Q did not end the application";
    EXPECT_TRUE(app.exitedCleanly()) << app.howItEnded();
  }
  // The settings were saved on the way out: the cursors are on.
  {
    eng::UserDefault store(home.path() + "/config/tarvo/settings.sqlite3");
    tarvo::AnalyzerModel model;
    ASSERT_TRUE(tarvo::loadConfiguration(model, 0, store));
    EXPECT_EQ(model.cursors.cursorsShown, 1);
    EXPECT_EQ(store.getIntegerForKey("desktop_window_width", 0), 1000);
    EXPECT_EQ(store.getIntegerForKey("desktop_window_height", 0), 700);
    EXPECT_EQ(store.getIntegerForKey("desktop_zoom_percent", 0), 150);
  }
  // The next start: 1000 × 700 again, still zoomed.
  {
    AppProcess app;
    auto zoomedBar = [](const eng::Image& s) {
      return s.width == 1000 && s.height == 700 && chevron(s, 608) > 40;
    };
    EXPECT_TRUE(app.startAndShow(home.path(), {}, zoomedBar, shot, 20s, 3, 1000, 700))
        << "the window did not come back at 1000 x 700, zoomed";
    waitForWindow(shot, zoomedBar, 5s, capturePath("restarted"), 1000, 700);
    ASSERT_TRUE(app.terminate());
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  eng::testing::reexecUnderXvfbIfNoDisplay(argc, argv);
  return RUN_ALL_TESTS();
}
