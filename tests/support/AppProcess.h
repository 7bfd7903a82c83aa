// The real application as a child process for end-to-end tests: started on a home directory of
// the test's own (nothing of the user's environment leaks in but the display), driven through
// the X server with xdotool, and watched through captures of its window. Every wait polls for
// what it expects until a deadline; nothing sleeps for a fixed time.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "engine/Image.h"

namespace tarvo::testing {

using namespace std::chrono_literals;

// Runs a program (looked up on PATH) with arguments and waits for it: its exit status, or -1
// when it could not be started or ended by a signal.
int runProgram(std::vector<std::string> args);

// Whether a program is on PATH.
bool haveProgram(const std::string& name);

struct AppOptions {
  bool display = true;                // pass the test's DISPLAY (and XAUTHORITY) on
  std::vector<std::string> pass;      // further variables passed on when set (e.g. LD_PRELOAD, UMOCKDEV_DIR)
  std::vector<std::string> env;       // added to the child's environment ("NAME=value"); replaces a default of that name
  std::vector<std::string> args;      // command-line arguments after the program's name
  bool keepOutput = false;            // standard output into output(); otherwise outputFile or /dev/null
  bool keepStderr = false;            // with keepOutput: standard error into output() too
  std::string outputFile;             // without keepOutput: standard output into this file
  std::string exe;                    // default: the build tree's app/tarvo
};

class AppProcess {
 public:
  AppProcess() = default;
  AppProcess(const AppProcess&) = delete;
  AppProcess& operator=(const AppProcess&) = delete;
  // A child still running is killed.
  ~AppProcess();

  // Starts the program with HOME, XDG_CONFIG_HOME and XDG_DATA_HOME inside `home`, in the build
  // tree's directory (as `make run` does). False when it could not be started.
  bool start(const std::string& home, const AppOptions& options = {});
  // start(), then captures the window until `ready` holds (a 960 x 640 window unless the size is
  // given). An application that ends before showing its window (on a loaded machine the GL
  // context has been seen to fail now and then) is started again, `attempts` times in all. The
  // window is then moved to the screen's corner. The last capture is left in `shot`.
  bool startAndShow(const std::string& home, const AppOptions& options,
                    const std::function<bool(const eng::Image&)>& ready, eng::Image& shot,
                    std::chrono::milliseconds timeout = 20s, int attempts = 3, int width = 960, int height = 640);

  pid_t pid() const { return pid_; }
  // Whether the child is still running (reaps it when it has ended).
  bool running();
  // Waits until the child ends; false if it is still running at the deadline.
  bool waitForExit(std::chrono::milliseconds timeout);
  // SIGTERM (the window system's quit, as SDL sees it), then waitForExit.
  bool terminate(std::chrono::milliseconds timeout = 10s);
  void kill();
  // After an exit: whether it exited by itself with status 0, and a description of how it ended.
  bool exitedCleanly() const;
  std::string howItEnded() const;

  // Reads the child's output (keepOutput) until `needle` shows or the time runs out.
  bool waitForOutput(const std::string& needle, std::chrono::milliseconds timeout);
  const std::string& output() const { return output_; }

 private:
  void drain(int waitMs);

  pid_t pid_ = -1;
  int out_ = -1;
  int status_ = 0;
  bool ended_ = false;
  std::string output_;
};

// --- the window, through the X server ------------------------------------------------------------

// Moves the window titled exactly `title` to the screen's corner (no window manager under
// Xvfb), so window and screen coordinates agree for clicks.
bool moveWindowToCorner(const std::string& title = "Tarvo");
// A click of `button` at window pixels (x, y), `repeat` times.
bool clickAt(int x, int y, const std::string& button = "1", int repeat = 1);
// One key or chord in xdotool's names ("Escape", "space", "ctrl+q").
bool pressKey(const std::string& keys);

// Captures the window titled `title` until `ok` holds (and, when given, the size is
// width x height) or the deadline passes. The last capture is left in `shot` and, when
// `savePath` is set, saved there as a PNG for people to look at.
bool waitForWindow(eng::Image& shot, const std::function<bool(const eng::Image&)>& ok,
                   std::chrono::milliseconds timeout = 10s, const std::string& savePath = "", int width = 0,
                   int height = 0, const std::string& title = "Tarvo");

// --- comparing captures ----------------------------------------------------------------------

// A rectangle in window pixels (origin top left, x1/y1 exclusive).
struct PixelBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
// Pixels in `box` whose channels differ by more than `tolerance` (summed) between two captures;
// captures of different sizes count as wholly different.
int changedPixels(const eng::Image& a, const eng::Image& b, const PixelBox& box, int tolerance = 60);
// Whether the menu bar is up in a capture of the 960 x 640 window: the Switch To icon is drawn.
bool menuBarShown(const eng::Image& shot);
// Pixels in `box` for which `test(r, g, b)` holds.
int countPixels(const eng::Image& img, const PixelBox& box, const std::function<bool(int, int, int)>& test);

}  // namespace tarvo::testing
