/*
 * Starts the application as a child process and watches it for end-to-end tests. start builds a
 * fresh environment and argument list, then spawns the application from the build tree; its
 * standard output goes to a non-blocking pipe, a file or /dev/null. running, waitForExit,
 * terminate and kill share pid_, status_ and ended_: whichever call reaps the child sets pid_ to
 * -1 and ended_, so later calls see it as ended. drain appends whatever the pipe holds to output_,
 * which waitForOutput searches. The free functions drive the window through xdotool and count
 * captured pixels inside clipped boxes.
 */
#include "tests/support/AppProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/Image.h"
#include "tests/support/XCapture.h"

extern char** environ;

namespace tarvo::testing {

using Clock = std::chrono::steady_clock;

int runProgram(std::vector<std::string> args) {
  if (args.empty()) return -1;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  // posix_spawnp looks argv[0] up on PATH; a failed spawn, a failed waitpid and a death by signal
  // all give -1, so callers cannot tell them apart.
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool haveProgram(const std::string& name) {
  // The name goes in single quotes so the shell passes it to command -v as one word; exit status 0
  // means it was found.
  return runProgram({"sh", "-c", "command -v '" + name + "' >/dev/null"}) == 0;
}

AppProcess::~AppProcess() {
  kill();
  if (out_ >= 0) close(out_);
}

bool AppProcess::start(const std::string& home, const AppOptions& options) {
  // Any earlier child is killed and reaped and its pipe closed first, so one AppProcess can be
  // started again.
  kill();
  if (out_ >= 0) close(out_);
  out_ = -1;
  output_.clear();
  ended_ = false;
  status_ = 0;

  std::vector<std::string> env = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config",
                                  "XDG_DATA_HOME=" + home + "/data", "PATH=/usr/bin:/bin"};
  std::vector<std::string> pass = options.pass;
  if (options.display) pass.insert(pass.begin(), {"DISPLAY", "XAUTHORITY"});
  for (const std::string& name : pass)
    if (const char* v = std::getenv(name.c_str())) env.push_back(name + "=" + v);
  // A variable the options set replaces the default of the same name (a PATH of the test's own).
  for (const std::string& add : options.env) {
    // The name keeps its '=', so removing "PATH=" leaves a default such as "PATHX=..." in place.
    const std::string name = add.substr(0, add.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.compare(0, name.size(), name) == 0; });
    env.push_back(add);
  }
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::string exe = options.exe.empty() ? std::string(TARVO_BINARY_DIR) + "/app/tarvo" : options.exe;
  std::vector<std::string> args = options.args;
  args.insert(args.begin(), exe);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int pipeFds[2] = {-1, -1};
  // The child's fd 1 (and fd 2 when asked) become the pipe's write end; both original pipe
  // descriptors are then closed in the child, so only those fds hold the pipe.
  if (options.keepOutput) {
    if (pipe(pipeFds) != 0) {
      posix_spawn_file_actions_destroy(&actions);
      return false;
    }
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    if (options.keepStderr) posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
  } else if (!options.outputFile.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  // `make run` starts the binary from the build tree.
  const bool inBuildTree = chdir(TARVO_BINARY_DIR) == 0;
  const bool spawned =
      inBuildTree && posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end, so once the child exits, reads on the read end reach
  // end-of-file.
  if (pipeFds[1] >= 0) close(pipeFds[1]);
  if (!spawned) {
    pid_ = -1;
    if (pipeFds[0] >= 0) close(pipeFds[0]);
    return false;
  }
  out_ = pipeFds[0];
  // Non-blocking, so drain's read loop ends on an empty pipe instead of waiting.
  if (out_ >= 0) fcntl(out_, F_SETFL, O_NONBLOCK);
  return true;
}

bool AppProcess::startAndShow(const std::string& home, const AppOptions& options,
                              const std::function<bool(const eng::Image&)>& ready, eng::Image& shot,
                              std::chrono::milliseconds timeout, int attempts, int width, int height) {
  // Each attempt calls start, which kills the previous child; only a child that ended early leads
  // to another attempt.
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (!start(home, options)) return false;
    const auto end = Clock::now() + timeout;
    bool ended = false;
    while (Clock::now() < end) {
      if (!running()) {
        ended = true;
        std::fprintf(stderr, "the application ended before showing its window (%s); starting it again\n",
                     howItEnded().c_str());
        break;
      }
      // A capture counts only at the expected size and only once ready accepts it.
      if (apptest::captureWindow("Tarvo", shot) && shot.width == width && shot.height == height && ready(shot))
        return moveWindowToCorner();
      usleep(100 * 1000);
    }
    if (!ended) return false;  // running but never ready: a real failure
  }
  return false;
}

bool AppProcess::running() {
  if (pid_ <= 0) return false;
  // With WNOHANG this returns 0 while the child runs; once it reaps the child, status_ holds what
  // exitedCleanly and howItEnded read.
  if (waitpid(pid_, &status_, WNOHANG) == pid_) {
    pid_ = -1;
    ended_ = true;
    return false;
  }
  return true;
}

bool AppProcess::waitForExit(std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (running()) {
    if (Clock::now() >= end) return false;
    // Draining while waiting keeps the pipe from filling, which could block a child writing to its
    // output.
    drain(0);
    usleep(20 * 1000);
  }
  drain(0);
  return true;
}

bool AppProcess::terminate(std::chrono::milliseconds timeout) {
  if (pid_ > 0) ::kill(pid_, SIGTERM);
  return waitForExit(timeout);
}

void AppProcess::kill() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    // The blocking waitpid reaps the killed child, so no zombie is left.
    waitpid(pid_, &status_, 0);
    pid_ = -1;
    ended_ = true;
  }
}

bool AppProcess::exitedCleanly() const { return ended_ && WIFEXITED(status_) && WEXITSTATUS(status_) == 0; }

std::string AppProcess::howItEnded() const {
  if (!ended_) return "still running";
  if (WIFEXITED(status_)) return "exit status " + std::to_string(WEXITSTATUS(status_));
  if (WIFSIGNALED(status_)) return std::string("signal ") + strsignal(WTERMSIG(status_));
  return "ended";
}

void AppProcess::drain(int waitMs) {
  if (out_ < 0) return;
  pollfd p{out_, POLLIN, 0};
  // poll waits up to waitMs for data (0 means no wait); reads then continue until read returns 0
  // at end-of-file or -1 on the empty non-blocking pipe.
  poll(&p, 1, waitMs);
  char buf[4096];
  ssize_t n;
  while ((n = read(out_, buf, sizeof buf)) > 0) output_.append(buf, size_t(n));
}

bool AppProcess::waitForOutput(const std::string& needle, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (output_.find(needle) == std::string::npos && Clock::now() < end) drain(50);
  return output_.find(needle) != std::string::npos;
}

bool moveWindowToCorner(const std::string& title) {
  // ^ and $ anchor xdotool's regular expression to the whole title, so a window whose title only
  // contains it does not match.
  return runProgram({"xdotool", "search", "--name", "^" + title + "$", "windowmove", "--sync", "0", "0"}) == 0;
}

bool clickAt(int x, int y, const std::string& button, int repeat) {
  return runProgram({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "--repeat",
                     std::to_string(repeat), "--delay", "20", button}) == 0;
}

bool pressKey(const std::string& keys) { return runProgram({"xdotool", "key", keys}) == 0; }

bool waitForWindow(eng::Image& shot, const std::function<bool(const eng::Image&)>& ok,
                   std::chrono::milliseconds timeout, const std::string& savePath, int width, int height,
                   const std::string& title) {
  const auto end = Clock::now() + timeout;
  bool good = false;
  for (;;) {
    if (apptest::captureWindow(title.c_str(), shot) && (width == 0 || shot.width == width) &&
        (height == 0 || shot.height == height) && ok(shot)) {
      good = true;
      break;
    }
    if (Clock::now() >= end) break;
    usleep(100 * 1000);
  }
  // The capture is saved whether or not the wait succeeded, as long as a capture was made.
  if (!savePath.empty() && shot.width > 0) eng::savePng(savePath, shot, true);
  return good;
}

int changedPixels(const eng::Image& a, const eng::Image& b, const PixelBox& box, int tolerance) {
  // 1 << 30 is more pixels than any box holds, so captures of different sizes count as wholly
  // changed.
  if (a.width != b.width || a.height != b.height) return 1 << 30;
  int n = 0;
  // The box is clipped to the image, so a box reaching past an edge counts only the pixels inside.
  for (int y = std::max(0, box.y0); y < std::min(a.height, box.y1); ++y)
    for (int x = std::max(0, box.x0); x < std::min(a.width, box.x1); ++x) {
      const uint8_t* p = a.pixel(x, y);
      const uint8_t* q = b.pixel(x, y);
      // Example: (100,100,100) against (130,120,100) sums to 30+20+0 = 50, which is not above the
      // default 60, so the pixel is not counted.
      if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > tolerance) ++n;
    }
  return n;
}

int countPixels(const eng::Image& img, const PixelBox& box, const std::function<bool(int, int, int)>& test) {
  int n = 0;
  for (int y = std::max(0, box.y0); y < std::min(img.height, box.y1); ++y)
    for (int x = std::max(0, box.x0); x < std::min(img.width, box.x1); ++x) {
      const uint8_t* p = img.pixel(x, y);
      n += test(p[0], p[1], p[2]);
    }
  return n;
}

bool menuBarShown(const eng::Image& shot) {
  // A smaller capture cannot hold the whole box (610,570)-(684,635); inside it, more than 40
  // pixels with red above 150 mean the icon is drawn.
  if (shot.width < 684 || shot.height < 640) return false;
  return countPixels(shot, {610, 570, 684, 635}, [](int r, int, int) { return r > 150; }) > 40;
}

}  // namespace tarvo::testing
