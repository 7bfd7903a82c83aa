// A fixed-seed stream of user input for the whole application, written as xdotool scripts.
//
// Each action is one of: a click (most of them on the menu bar strip along the window's bottom
// edge, so menus, pickers and alerts open; the rest anywhere, which hits the open menus' buttons
// and rows), a drag, wheel steps (the window turns them into two-touch pinches; with Shift held,
// horizontal ones), or a key among Escape, Space, Return and the arrows (Escape often, so menus
// close as well as open). A short pause follows every action.
//
// Coordinates are window pixels, top-left origin: the window must sit at the screen's corner
// (there is no window manager under Xvfb; `xdotool windowmove 0 0`).
#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace tarvo::abuse {

struct MonkeyCounts {
  long clicks = 0;     // every click, bar clicks included
  long barClicks = 0;  // on the menu bar strip
  long drags = 0;
  long wheels = 0;     // wheel actions (each one to four steps)
  long horizontal = 0; // of those, with Shift held
  long keys = 0;
  long total() const { return clicks + drags + wheels + keys; }
  std::string describe() const;
};

class Monkey {
 public:
  explicit Monkey(uint32_t seed, int width = 960, int height = 640);
  // The next `actions` actions as an xdotool script (one command a line).
  std::string batch(int actions);
  const MonkeyCounts& counts() const { return counts_; }

  // The menu bar strip (window pixels).
  static constexpr int BAR_TOP = 565, BAR_BOTTOM = 640;

 private:
  int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  std::string at(int x, int y) const;
  std::mt19937 rng_;
  int width_, height_;
  MonkeyCounts counts_;
};

// Runs an xdotool script (read from standard input); the program's exit status, -1 when it
// could not be run.
int runXdotoolScript(const std::string& script);

// Reads an unsigned number from the environment, `fallback` when unset or not a number.
long envNumber(const char* name, long fallback);

}  // namespace tarvo::abuse
