/*
 * Turns a seeded Mersenne Twister into xdotool script text. Each call to batch draws an action
 * kind from 0 to 99, appends that action's commands and a pause, and tallies the kind in the
 * counts that describe reports. runXdotoolScript feeds such a script to xdotool on its standard
 * input through a pipe and waits for it to exit. envNumber reads numeric options from the
 * environment. Every coordinate and choice comes from the one generator, so the same seed, window
 * size and sequence of batch sizes give the same script.
 */
#include "Monkey.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <vector>

// Passed to posix_spawnp so xdotool runs with this process's environment, including variables such
// as DISPLAY.
extern char** environ;

namespace tarvo::abuse {

// total() adds clicks, drags, wheels and keys only; barClicks and horizontal are subsets of clicks
// and wheels, so they appear in parentheses rather than in the sum.
std::string MonkeyCounts::describe() const {
  return std::to_string(total()) + " actions: " + std::to_string(clicks) + " clicks (" + std::to_string(barClicks) +
         " on the menu bar), " + std::to_string(drags) + " drags, " + std::to_string(wheels) + " wheel actions (" +
         std::to_string(horizontal) + " with Shift), " + std::to_string(keys) + " keys";
}

Monkey::Monkey(uint32_t seed, int width, int height) : rng_(seed), width_(width), height_(height) {}

std::string Monkey::at(int x, int y) const { return "mousemove " + std::to_string(x) + " " + std::to_string(y); }

// The kind splits 0..99 into bands. 0–37 is a bar click (38%), 38–59 a click anywhere (22%), 60–69
// a drag, 70–79 wheel steps and 80–99 a key (20%). For example, a draw of 65 falls through the
// first two tests and becomes a drag.
std::string Monkey::batch(int actions) {
  // Escape fills three of the nine slots, so a third of key actions close something.
  static const char* const KEYS[] = {"Escape", "Escape", "Escape", "space", "Return", "Left", "Right", "Up", "Down"};
  std::string s;
  for (int i = 0; i < actions; ++i) {
    const int kind = uniform(0, 99);
    if (kind < 38) {  // the menu bar
      // With the default 960×640 window, y falls in 565..639, the rows from BAR_TOP up to but not
      // including BAR_BOTTOM.
      s += at(uniform(0, width_ - 1), uniform(BAR_TOP, BAR_BOTTOM - 1)) + " click 1\n";
      ++counts_.clicks;
      ++counts_.barClicks;
    } else if (kind < 60) {  // anywhere: the open menu's buttons, rows, the plot
      s += at(uniform(0, width_ - 1), uniform(0, height_ - 1)) + " click 1\n";
      ++counts_.clicks;
    } else if (kind < 70) {  // a drag in a few steps: sliders, wheels, cursors, the plot
      int x = uniform(0, width_ - 1), y = uniform(0, height_ - 1);
      s += at(x, y) + " mousedown 1\n";
      // Two to six moves while the button is held; each move is clamped so the pointer never
      // leaves the window.
      const int steps = uniform(2, 6);
      for (int k = 0; k < steps; ++k) {
        x = std::clamp(x + uniform(-120, 120), 0, width_ - 1);
        y = std::clamp(y + uniform(-120, 120), 0, height_ - 1);
        // The short sleep between moves lets the application see each intermediate position as
        // motion.
        s += "sleep 0.02\n" + at(x, y) + "\n";
      }
      s += "mouseup 1\n";
      ++counts_.drags;
    } else if (kind < 80) {  // wheel steps: pickers' wheels, lists, pinches of the plot
      const bool shift = uniform(0, 3) == 0;
      s += at(uniform(0, width_ - 1), uniform(0, height_ - 1)) + "\n";
      if (shift) s += "keydown shift\n";
      // X buttons 4 and 5 are the wheel's two directions; one to four steps are sent 15 ms apart.
      s += "click --repeat " + std::to_string(uniform(1, 4)) + " --delay 15 " + (uniform(0, 1) ? "4" : "5") + "\n";
      if (shift) s += "keyup shift\n";
      ++counts_.wheels;
      // The bool adds 1 when Shift was held and 0 otherwise.
      counts_.horizontal += shift;
    } else {
      // The index spans the whole table, 0 to 8.
      s += std::string("key ") + KEYS[uniform(0, int(std::size(KEYS)) - 1)] + "\n";
      ++counts_.keys;
    }
    // Mostly quick, now and then long enough for a fade or a scroll to finish.
    s += uniform(0, 5) == 0 ? "sleep 0.4\n" : "sleep 0.0" + std::to_string(uniform(3, 9)) + "\n";
  }
  return s;
}

// The child's standard input is the pipe's read end, and the child closes its inherited write end.
// xdotool therefore sees end of input once this process closes its own write end.
int runXdotoolScript(const std::string& script) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  char* argv[] = {const_cast<char*>("xdotool"), const_cast<char*>("-"), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, "xdotool", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // After the spawn, the parent drops its read copy; the child now holds the only reader.
  close(fds[0]);
  if (spawned != 0) {
    close(fds[1]);
    return -1;
  }
  size_t at = 0;
  // write may accept only part of the script, so the loop resumes from the offset. It retries when
  // interrupted and stops on any other failure, but still closes and waits below.
  while (at < script.size()) {
    const ssize_t n = write(fds[1], script.data() + at, script.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    at += size_t(n);
  }
  // Closing the write end gives xdotool end of input, so it finishes the script and exits; waitpid
  // would otherwise block.
  close(fds[1]);
  int status = 0;
  // Retried while interrupted by a signal; any other waitpid failure yields -1.
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  // A child ended by a signal has no exit status and reports -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Only a whole, non-negative decimal string is accepted. For example, "12" gives 12, while "12x"
// (trailing characters), "-3" (negative) and an empty or unset variable all give the fallback.
long envNumber(const char* name, long fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  const long n = std::strtol(v, &end, 10);
  return end && *end == 0 && n >= 0 ? n : fallback;
}

}  // namespace tarvo::abuse
