// The real binary on a fresh home directory (holding only an old-format working configuration): it shows its window within a few seconds, the
// window shows the graticule, the demo watermark and the menu bar, a resize lays the
// scene out again at the new size, and closing it (the
// window system's quit, here SIGTERM, which SDL turns into a quit event) saves the working
// settings and ends the process with status 0.
//
// The captures of the window (read from the X server, XCapture.h) are kept as
// build/tests/app/end_to_end_window.png and end_to_end_resized.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/Image.h"
#include "engine/services/UserDefault.h"
#include "tests/support/AppProcess.h"
#include "tests/support/TestDirs.h"

namespace {

using namespace tarvo::testing;
using Clock = std::chrono::steady_clock;

// Pixels of a rectangle (window coordinates, top-left origin) within `tolerance` of a grey.
int countGrey(const eng::Image& img, int x0, int y0, int x1, int y1, int grey, int tolerance) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint8_t* p = img.pixel(x, y);
      if (std::abs(p[0] - grey) <= tolerance && std::abs(p[1] - grey) <= tolerance && std::abs(p[2] - grey) <= tolerance)
        ++n;
    }
  return n;
}

int countBright(const eng::Image& img, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (img.pixel(x, y)[0] > 180 && img.pixel(x, y)[1] > 180 && img.pixel(x, y)[2] > 180) ++n;
  return n;
}

TEST(EndToEnd, TheApplicationShowsTheDemoSceneAndSavesOnClose) {
  ASSERT_TRUE(std::getenv("DISPLAY")) << "needs an X display (the test re-runs itself under xvfb-run)";
  tarvo::testing::TempDir home;
  // A working configuration in the older format: loading keeps it as it is, so only the save on
  // close can turn it into the current format.
  const std::string settingsPath = home.path() + "/config/tarvo/settings.sqlite3";
  {
    eng::UserDefault old(settingsPath);
    old.setIntegerForKey("config0.version", 0);
    old.setIntegerForKey("config0.graticule", 31);
    ASSERT_TRUE(old.flush());
  }
  AppProcess app;
  AppOptions withOutput;
  withOutput.keepOutput = true;
  ASSERT_TRUE(app.start(home.path(), withOutput)) << "could not start " << TARVO_BINARY_DIR << "/app/tarvo";

  const auto started = Clock::now();
  const bool drawn = app.waitForOutput("first frame drawn", std::chrono::seconds(10));
  const auto shownAfter = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
  ASSERT_TRUE(drawn) << "no first frame within 10 s; output so far:\n" << app.output();
  EXPECT_LT(shownAfter.count(), 5000) << "shows within a few seconds";

  // What the scene shows once it has settled (the first frame rebuilds, the labels take their
  // layout): the graticule's border (grey 127) two points inside the plot's left edge and its
  // major grid lines (grey 38), the demo watermark (white artwork at opacity 65 over the plot's
  // centre), and along the strip below the plot the menu bar (it covers the read-out labels
  // until it is slid away): icons from the tab on the left to Switch To.
  auto border = [](const eng::Image& s) { return countGrey(s, 0, 100, 6, 500, 127, 6) > 300; };
  auto grid = [](const eng::Image& s) { return countGrey(s, 0, 0, 960, 565, 38, 4) > 2000; };
  auto watermark = [](const eng::Image& s) { return countGrey(s, 352, 234, 608, 330, 65, 12) > 200; };
  auto barLeft = [](const eng::Image& s) { return countBright(s, 0, 570, 200, 640) > 30; };
  auto barRight = [](const eng::Image& s) { return countBright(s, 520, 570, 700, 640) > 30; };
  eng::Image shot;
  const bool captured = waitForWindow(
      shot, [&](const eng::Image& s) { return border(s) && grid(s) && watermark(s) && barLeft(s) && barRight(s); },
      std::chrono::seconds(10), std::string(TARVO_BINARY_DIR) + "/tests/app/end_to_end_window.png");
  ASSERT_GT(shot.width, 0) << "no window titled Tarvo";
  ASSERT_EQ(shot.width, 960);
  ASSERT_EQ(shot.height, 640);
  if (!captured) {
    EXPECT_TRUE(border(shot)) << "left border of the graticule";
    EXPECT_TRUE(grid(shot)) << "major grid lines";
    EXPECT_TRUE(watermark(shot)) << "demo watermark";
    EXPECT_TRUE(barLeft(shot)) << "menu bar: tab and mode icons";
    EXPECT_TRUE(barRight(shot)) << "menu bar: run and Switch To icons";
  }

  // A resize: the scene rebuilds for the new size on the next frames.
  // Moved to the screen's corner first, so the larger window still fits the 1280 × 800 screen.
  const bool resized = moveWindowToCorner() &&
                       runProgram({"xdotool", "search", "--name", "^Tarvo$", "windowsize", "1200", "700"}) == 0;
  auto rightBorder = [](const eng::Image& s) { return countGrey(s, 1194, 100, 1200, 560, 127, 6) > 300; };
  auto barAtBottom = [](const eng::Image& s) { return countBright(s, 520, 630, 700, 700) > 30; };
  auto watermarkCentred = [](const eng::Image& s) { return countGrey(s, 472, 254, 728, 350, 65, 12) > 200; };
  eng::Image bigger;
  const bool rebuilt = resized && waitForWindow(
      bigger, [&](const eng::Image& s) { return rightBorder(s) && barAtBottom(s) && watermarkCentred(s); },
      std::chrono::seconds(10), std::string(TARVO_BINARY_DIR) + "/tests/app/end_to_end_resized.png", 1200, 700);

  const bool exited = app.terminate(std::chrono::seconds(10));

  EXPECT_TRUE(resized) << "xdotool could not resize the window";
  if (resized && !rebuilt) {
    ASSERT_EQ(bigger.width, 1200);
    ASSERT_EQ(bigger.height, 700);
    EXPECT_TRUE(rightBorder(bigger)) << "right border at the new width";
    EXPECT_TRUE(barAtBottom(bigger)) << "menu bar rebuilt along the new bottom edge";
    EXPECT_TRUE(watermarkCentred(bigger)) << "watermark centred on the new window";
  }

  ASSERT_TRUE(exited) << "no exit within 10 s of SIGTERM";
  EXPECT_TRUE(app.exitedCleanly()) << app.howItEnded();
  eng::UserDefault settings(settingsPath);
  EXPECT_EQ(settings.getIntegerForKey("config0.version", -1), 1) << "saved on close";
  EXPECT_EQ(settings.getIntegerForKey("config0.graticule", -1), 31);
}

// Start-up without a usable display: one line that names the cause, status 1, no crash, and
// the settings store is not created.
struct StartFailure {
  const char* name;
  bool display;                       // pass the test's X display on
  std::vector<std::string> env;       // added to the child's environment
  const char* line;                   // the start of the line on standard error
};

void PrintTo(const StartFailure& f, std::ostream* os) { *os << f.name; }

class StartWithoutDisplay : public ::testing::TestWithParam<StartFailure> {};

TEST_P(StartWithoutDisplay, SaysWhyAndLeavesTheSettingsAlone) {
  const StartFailure& f = GetParam();
  if (f.display) {
    ASSERT_TRUE(std::getenv("DISPLAY")) << "needs an X display";
  }
  tarvo::testing::TempDir home;
  AppProcess app;
  AppOptions options;
  options.display = f.display;
  options.env = f.env;
  options.keepOutput = options.keepStderr = true;
  ASSERT_TRUE(app.start(home.path(), options));
  const bool exited = app.waitForExit(std::chrono::seconds(20));
  const std::string& out = app.output();
  ASSERT_TRUE(exited) << "still running; output:\n" << out;
  EXPECT_EQ(app.howItEnded(), "exit status 1") << out;
  EXPECT_EQ(out.rfind(f.line, 0), 0u) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << "one line:\n" << out;
  EXPECT_FALSE(std::filesystem::exists(home.path() + "/config/tarvo")) << "the settings store was written";
}

// SDL may make the GL context through EGL (a Wayland session, or an X server whose GLX it
// cannot use); the renderer must start all the same. Forcing EGL on X11 stands in for both.
TEST(StartWithEgl, AContextMadeThroughEglDrawsTheFirstFrame) {
  ASSERT_TRUE(std::getenv("DISPLAY")) << "needs an X display";
  tarvo::testing::TempDir home;
  AppProcess app;
  AppOptions options;
  options.env = {"SDL_VIDEO_X11_FORCE_EGL=1"};
  options.keepOutput = options.keepStderr = true;
  ASSERT_TRUE(app.start(home.path(), options));
  const bool drawn = app.waitForOutput("first frame drawn", std::chrono::seconds(30));
  const bool exited = app.terminate(std::chrono::seconds(15));
  EXPECT_TRUE(drawn) << "no first frame; output:\n" << app.output();
  ASSERT_TRUE(exited) << "no exit within 15 s of SIGTERM";
  EXPECT_TRUE(app.exitedCleanly()) << app.howItEnded() << "\n" << app.output();
}

INSTANTIATE_TEST_SUITE_P(
    Causes, StartWithoutDisplay,
    ::testing::Values(
        StartFailure{"NoDisplayVariable", false, {},
                     "Tarvo: cannot start, no display: neither DISPLAY nor WAYLAND_DISPLAY is set"},
        StartFailure{"DisplayRefused", false, {"DISPLAY=:4711"}, "Tarvo: cannot start, cannot open the display DISPLAY=:4711"},
        // Mesa reports the version it is told to: a context too old for the renderer.
        StartFailure{"OpenGLTooOld", true, {"MESA_GL_VERSION_OVERRIDE=1.4"},
                     "Tarvo: cannot start, the display offers OpenGL 1.4"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
