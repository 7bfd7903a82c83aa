// The real binary under Xvfb, driven with xdotool: the menu-bar icons clicked in turn (mode,
// Cursors, Measure, Colors, Demo, Settings), each closed again with Escape, power mode and back,
// Escape and Space. An icon whose menu is registered opens it (the dimming layer then covers the
// scene and the bar); one without a menu shows its highlight only. Every step waits for what it
// expects on screen (polling captures), never for a fixed time.
//
// Captures: build/tests/menus/framework/e2e_<step>.png.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/Image.h"
#include "engine/services/UserDefault.h"
#include "tests/app/XCapture.h"
#include "engine/testing/Xvfb.h"
#include "tests/support/TestDirs.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

pid_t spawnApp(const std::string& home) {
  std::vector<std::string> env = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config",
                                  "XDG_DATA_HOME=" + home + "/data", "PATH=/usr/bin:/bin"};
  if (const char* d = std::getenv("DISPLAY")) env.push_back(std::string("DISPLAY=") + d);
  if (const char* x = std::getenv("XAUTHORITY")) env.push_back(std::string("XAUTHORITY=") + x);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string exe = std::string(TARVO_BINARY_DIR) + "/app/tarvo";
  if (chdir(TARVO_BINARY_DIR) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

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

// Pixels that differ between two captures inside a rectangle, or an icon's square.
int changedPixels(const eng::Image& a, const eng::Image& b, int x0, int x1, int y0, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint8_t* p = a.pixel(x, y);
      const uint8_t* q = b.pixel(x, y);
      if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60) ++n;
    }
  return n;
}
int changedPixels(const eng::Image& a, const eng::Image& b, const Icon& icon) {
  return changedPixels(a, b, icon.x0, icon.x1, 567, 638);
}

class MenuEndToEnd : public ::testing::Test {
 protected:
  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  // Captures until `ok` holds or 10 s pass; the last capture is kept in `shot` and saved.
  bool waitFor(const std::string& step, const std::function<bool(const eng::Image&)>& ok) {
    const auto end = Clock::now() + std::chrono::seconds(10);
    bool good = false;
    while (Clock::now() < end) {
      if (apptest::captureWindow("Tarvo", shot) && shot.width == 960 && shot.height == 640 && ok(shot)) {
        good = true;
        break;
      }
      usleep(100 * 1000);
    }
    if (shot.width > 0)
      eng::savePng(std::string(TARVO_BINARY_DIR) + "/tests/menus/framework/e2e_" + step + ".png", shot, true);
    return good;
  }
  void click(const Icon& icon) {
    EXPECT_EQ(run({"xdotool", "mousemove", std::to_string((icon.x0 + icon.x1) / 2), "600", "click", "1"}),
              0);
  }
  void key(const char* name) { EXPECT_EQ(run({"xdotool", "key", name}), 0); }

  pid_t pid = -1;
  eng::Image shot;
};

TEST_F(MenuEndToEnd, IconsModeSwitchEscapeAndSpace) {
  ASSERT_TRUE(std::getenv("DISPLAY"));
  ASSERT_EQ(run({"sh", "-c", "command -v xdotool >/dev/null"}), 0) << "xdotool missing (scripts/install-deps)";
  tarvo::testing::TempDir home;
  pid = spawnApp(home.path());
  ASSERT_GT(pid, 0);

  // The bar is up: the Switch To icon is drawn.
  ASSERT_TRUE(waitFor("start", [](const eng::Image& s) {
    int n = 0;
    for (int y = 570; y < 635; ++y)
      for (int x = SWITCH.x0; x < SWITCH.x1; ++x) n += s.pixel(x, y)[0] > 150;
    return n > 40;
  })) << "no menu bar";
  // No window manager: put the window at the screen's corner, so window and screen coordinates
  // agree for the clicks.
  ASSERT_EQ(run({"xdotool", "search", "--name", "^Tarvo$", "windowmove", "--sync", "0", "0"}), 0);
  const eng::Image start = shot;

  // The dimming layer turns the black top of the plot grey: most of it changes while a menu is open.
  auto dimmed = [&](const eng::Image& s) { return changedPixels(s, start, 0, 960, 10, 200) > 960 * 190 / 2; };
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

  kill(pid, SIGTERM);
  int status = 0;
  const auto end = Clock::now() + std::chrono::seconds(10);
  bool exited = false;
  while (Clock::now() < end && !(exited = waitpid(pid, &status, WNOHANG) == pid)) usleep(20000);
  ASSERT_TRUE(exited);
  pid = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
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
