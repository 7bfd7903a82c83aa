// The real binary under Xvfb, driven with xdotool: the menu-bar icons clicked in turn (mode,
// Cursors, Measure, Colors, Demo, Settings), each closed again with Escape, power mode and back,
// Escape and Space. An icon whose menu is registered opens it (the dimming layer then covers the
// scene and the bar); one without a menu shows its highlight only. Every step waits for what it
// expects on screen (polling captures), never for a fixed time.
//
// Captures: build/tests/menus/framework/e2e_<step>.png.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "engine/Image.h"
#include "engine/testing/Xvfb.h"
#include "tests/support/AppProcess.h"
#include "tests/support/TestDirs.h"

namespace {

using namespace tarvo::testing;

// The icons of the wide bar at 960 points: x ranges in window pixels; the strip is y 565 ... 640.
struct Icon {
  const char* name;
  int x0, x1;
};
constexpr Icon MODE{"mode", 75, 150}, CURSORS{"cursors", 150, 225}, MEASURE{"measure", 225, 300},
    COLORS{"colors", 300, 375}, DEMO{"demo", 385, 459}, SETTINGS{"settings", 460, 534}, RUN{"run", 535, 609},
    SWITCH{"switch", 610, 684};

// Pixels of the selected-icon blue in an icon's square.
int bluePixels(const eng::Image& img, const Icon& icon) {
  int n = 0;
  for (int y = 567; y < 638 && y < img.height; ++y)
    for (int x = icon.x0 + 2; x < icon.x1 - 2 && x < img.width; ++x) {
      const uint8_t* p = img.pixel(x, y);
      if (p[2] > 150 && p[0] < 60 && p[1] > 80 && p[1] < 160) ++n;
    }
  return n;
}

int changedPixels(const eng::Image& a, const eng::Image& b, const Icon& icon) {
  return tarvo::testing::changedPixels(a, b, PixelBox{icon.x0, 567, icon.x1, 638});
}

class MenuEndToEnd : public ::testing::Test {
 protected:
  // Captures until `ok` holds or 10 s pass; the last capture is kept in `shot` and saved.
  bool waitFor(const std::string& step, const std::function<bool(const eng::Image&)>& ok) {
    return waitForWindow(shot, ok, std::chrono::seconds(10),
                         std::string(TARVO_BINARY_DIR) + "/tests/menus/framework/e2e_" + step + ".png", 960, 640);
  }
  void click(const Icon& icon) { EXPECT_TRUE(clickAt((icon.x0 + icon.x1) / 2, 600)); }
  void key(const char* name) { EXPECT_TRUE(pressKey(name)); }

  AppProcess app;
  eng::Image shot;
};

TEST_F(MenuEndToEnd, IconsModeSwitchEscapeAndSpace) {
  ASSERT_TRUE(std::getenv("DISPLAY"));
  ASSERT_TRUE(haveProgram("xdotool")) << "xdotool missing (scripts/install-deps)";
  TempDir home;
  // The bar is up; the window is then at the screen's corner, so window and screen coordinates
  // agree for the clicks.
  ASSERT_TRUE(app.startAndShow(home.path(), {}, menuBarShown, shot)) << "no menu bar";
  eng::savePng(std::string(TARVO_BINARY_DIR) + "/tests/menus/framework/e2e_start.png", shot, true);
  const eng::Image start = shot;

  // The dimming layer turns the black top of the plot grey: most of it changes while a menu is open.
  auto dimmed = [&](const eng::Image& s) {
    return tarvo::testing::changedPixels(s, start, PixelBox{0, 10, 960, 200}) > 960 * 190 / 2;
  };
  const Icon icons[] = {MODE, CURSORS, MEASURE, COLORS, DEMO, SETTINGS};
  for (const Icon& icon : icons) {
    SCOPED_TRACE(icon.name);
    click(icon);
    EXPECT_TRUE(waitFor(icon.name, [&](const eng::Image& s) { return bluePixels(s, icon) > 800 || dimmed(s); }))
        << "the clicked icon is highlighted or its menu opens";
    // Escape: the menu closes (or, with none, the highlight goes).
    key("Escape");
    EXPECT_TRUE(waitFor(std::string(icon.name) + "_escape",
                        [&](const eng::Image& s) { return bluePixels(s, icon) < 50 && !dimmed(s); }));
  }

  // Power mode: the mode icon turns into the power icon, Switch To into the spectrum icon.
  click(SWITCH);
  EXPECT_TRUE(waitFor("power", [&](const eng::Image& s) {
    return changedPixels(s, start, MODE) > 100 && changedPixels(s, start, SWITCH) > 100;
  }));
  click(SWITCH);
  EXPECT_TRUE(waitFor("spectrum_again", [&](const eng::Image& s) {
    return changedPixels(s, start, MODE) < 30 && changedPixels(s, start, SWITCH) < 30;
  }));

  // Space: Pause becomes Play, and back.
  key("space");
  EXPECT_TRUE(waitFor("space_stopped", [&](const eng::Image& s) { return changedPixels(s, start, RUN) > 100; }));
  key("space");
  EXPECT_TRUE(waitFor("space_running", [&](const eng::Image& s) { return changedPixels(s, start, RUN) < 30; }));

  ASSERT_TRUE(app.terminate()) << "no exit within 10 s of SIGTERM";
  EXPECT_TRUE(app.exitedCleanly()) << app.howItEnded();
}

}  // namespace

int main(int argc, char** argv) {
  // A display of its own, always: tests run in parallel would otherwise share one, and both
  // applications' windows are called "Tarvo".
  if (!std::getenv("TARVO_XVFB_CHILD")) unsetenv("DISPLAY");
  eng::testing::reexecUnderXvfbIfNoDisplay(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
