// The application in this process, under random input, with an accessory emulated on the real
// libusb path (umockdev, as the link tests do) that misbehaves. Its three threads (main, USB
// link, acquisition controller) run as in the shipped binary; the menus and layers are the
// application's own. While a fixed-seed stream of clicks, drags, wheel steps and keys goes to
// the window (xdotool, from a thread of its own), the accessory:
//
//   1. streams valid frames, then truncated frames, then garbage, then valid frames again
//      (the application must take up the stream again);
//   2. is unplugged while a picker is open: demo playback takes over and no menu runs an
//      acquisition on the vanished device;
//   3. is plugged in again answering discover as another generation than the one it streams,
//      and is unplugged again;
//   4. is plugged in once more, the data log is started from the settings menu, and the
//      accessory is unplugged while the log is being written: the settings menu no longer
//      offers START, the log ends, and the CSV reads back whole (every row as long as its
//      section's frequency row, no partial last line); demo playback takes over;
//   5. is plugged in again for the rest of the run; the application then quits with status 0.
//
// Nothing may crash, and no sanitizer may report (a ThreadSanitizer build of this suite runs
// the three threads with the menus in use). TARVO_ABUSE_SECONDS (default 24) is the time of
// random input, TARVO_MONKEY_SEED the seed. Every wait polls with a deadline.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "EmulatedUsb.h"
#include "Monkey.h"
#include "accesspoints/view/AccessPointLayers.h"
#include "app/Acquisition.h"
#include "app/AppDelegate.h"
#include "core/AnalyzerModel.h"
#include "core/LockOrder.h"
#include "display/DisplayLayerFactory.h"
#include "display/ScalingPopoverLayer.h"
#include "display/cursors/CursorHitTest.h"
#include "display/cursors/CursorLayers.h"
#include "display/guides/GuideLayers.h"
#include "display/spectrum/SpectrumLayers.h"
#include "engine/Engine.h"
#include "engine/Touch.h"
#include "engine/services/FileUtils.h"
#include "engine/services/UserDefault.h"
#include "engine/testing/Xvfb.h"
#include "menus/framework/AcquisitionControl.h"
#include "menus/framework/AlertViewLayer.h"
#include "menus/framework/MenuBar.h"
#include "menus/framework/MenuController.h"
#include "menus/framework/MenuRegistry.h"
#include "menus/framework/PickerViewMenu.h"
#include "menus/settings/DemoMenu.h"
#include "menus/settings/SettingsMenu.h"
#include "menus/spectrum/SpectrumColorMenu.h"
#include "menus/spectrum/SpectrumCursors.h"
#include "menus/spectrum/SpectrumMeasureMenu.h"
#include "menus/spectrum/SpectrumMenu.h"
#include "power/menus/PowerMeasureMenu.h"
#include "power/menus/PowerMenu.h"
#include "power/menus/TriggerMenu.h"
#include "power/view/PowerLayers.h"
#include "power/view/PowerViewSeams.h"
#include "tests/support/TestDirs.h"
#include "tests/support/XCapture.h"
#include "engine/Image.h"
#include "tools/sim/FakeAccessory.h"

extern char** environ;

namespace {

using namespace tarvo;
using tarvo::test::Bytes;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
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

// The layers and menus the application registers in its main().
void registerApplicationParts() {
  registerSpectrumLayers(displayLayerFactory());
  registerAccessPointLayers(displayLayerFactory());
  registerCursorLayers(displayLayerFactory());
  registerChannelGuideLayers(displayLayerFactory());
  registerPowerLayers(displayLayerFactory());
  registerScalingPopover(displayLayerFactory());
  setPowerCursorHitTest([](const AnalyzerModel& model, eng::Vec2 point, eng::Size plot) {
    return cursorHitTest(model, eng::Rect(eng::Vec2(0, 0), plot), point);
  });
  MenuRegistry& menus = menuRegistry();
  menus.set(MENU_SPECTRUM, [](const MenuContext& c) -> MenuLayer* { return SpectrumMenu::create(c); });
  menus.set(MENU_CURSORS, [](const MenuContext& c) -> MenuLayer* { return SpectrumCursors::create(c); });
  menus.set(MENU_SPECTRUM_MEASURE, [](const MenuContext& c) -> MenuLayer* { return SpectrumMeasureMenu::create(c); });
  menus.set(MENU_COLOR, [](const MenuContext& c) -> MenuLayer* { return SpectrumColorMenu::create(c); });
  menus.set(MENU_DEMO, [](const MenuContext& c) -> MenuLayer* { return DemoMenu::create(c); });
  menus.set(MENU_SETTINGS, [](const MenuContext& c) -> MenuLayer* { return SettingsMenu::create(c); });
  menus.set(MENU_POWER, [](const MenuContext& c) -> MenuLayer* { return PowerMenu::create(c); });
  menus.set(MENU_POWER_MEASURE, [](const MenuContext& c) -> MenuLayer* { return PowerMeasureMenu::create(c); });
  menus.set(MENU_TRIGGER, [](const MenuContext& c) -> MenuLayer* { return TriggerMenu::create(c); });
}

// What the menus ask of the acquisition, passed on; a request to run or single-shot an
// acquisition while no accessory is connected is counted (a menu acting on a vanished device).
class WatchedControl : public AcquisitionControl {
 public:
  WatchedControl(AcquisitionControl& inner, AnalyzerModel& model) : inner_(inner), model_(model) {}
  void requestStop() override { inner_.requestStop(); }
  void requestReconfigure(bool resetFirst) override { inner_.requestReconfigure(resetFirst); }
  void runAcquisition() override {
    actedWhileGone += !model_.isConnected();
    inner_.runAcquisition();
  }
  void singleShot() override {
    actedWhileGone += !model_.isConnected();
    inner_.singleShot();
  }
  void restartDemoDiscovery() override { inner_.restartDemoDiscovery(); }
  std::atomic<int> actedWhileGone{0};

 private:
  AcquisitionControl& inner_;
  AnalyzerModel& model_;
};

class WatchedAcquisition : public Acquisition {
 public:
  WatchedAcquisition(std::unique_ptr<Acquisition> inner, AnalyzerModel& model)
      : inner_(std::move(inner)), control_(*inner_->control(), model) {}
  void setLinkPaused(bool paused) override { inner_->setLinkPaused(paused); }
  AcquisitionControl* control() override { return &control_; }
  WatchedControl& watched() { return control_; }

 private:
  std::unique_ptr<Acquisition> inner_;
  WatchedControl control_;
};

// How the emulated accessory behaves.
enum class Behaviour { VALID, GARBAGE, TRUNCATED };

bool isDiscover(const Bytes& b) { return b.size() >= 3 && b[0] == 0xAA && b[1] == 0x03 && b[2] == 0x03; }

class MisbehavingAccessory : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::getenv("DISPLAY"));
    ASSERT_EQ(run({"sh", "-c", "command -v xdotool >/dev/null"}), 0) << "xdotool missing (scripts/install-deps)";
    registerApplicationParts();
    eng::FileUtils::getInstance().setResourceRoot(TARVO_BINARY_DIR);
    data = dir.file("data") + "/";
    ASSERT_TRUE(eng::makeDirectories(data));
    eng::FileUtils::getInstance().setWritablePath(data);
  }
  void TearDown() override {
    stopPump = true;
    if (pump.joinable()) pump.join();
    menuRegistry().clear();
  }

  // --- the emulated accessory ----------------------------------------------------------------
  // Plugs in a second-generation accessory; with `otherDiscover` its discover answer is the
  // dual-band accessory's.
  void plug(bool otherDiscover) {
    auto fake = std::make_unique<sim::FakeAccessory>(GENERATION_TARVO2);
    sim::FakeAccessory* f = fake.get();
    sim::FakeAccessory* other = nullptr;
    if (otherDiscover) {
      fakes.push_back(std::make_unique<sim::FakeAccessory>(GENERATION_TARVO25));
      other = fakes.back().get();
    }
    fakes.push_back(std::move(fake));
    tarvo::test::EmulatedAccessory& a = bus.plug({}, [f, other](tarvo::test::EmulatedAccessory& acc) {
      acc.setResponder([f, other](const Bytes& out) {
        if (other && isDiscover(out)) return other->handleCommand(out.data(), out.size(), steadyMs());
        return f->handleCommand(out.data(), out.size(), steadyMs());
      });
    });
    std::lock_guard<std::mutex> lock(deviceMutex);
    device = &a;
    fakeNow = f;
    ++plugs;
  }
  void unplug() {
    tarvo::test::EmulatedAccessory* a;
    {
      std::lock_guard<std::mutex> lock(deviceMutex);
      a = device;
      device = nullptr;
      fakeNow = nullptr;
    }
    if (a) bus.unplug(*a);
    ++unplugs;
  }
  sim::FakeAccessory* currentFake() {
    std::lock_guard<std::mutex> lock(deviceMutex);
    return fakeNow;
  }
  int unitsSent() {
    std::lock_guard<std::mutex> lock(deviceMutex);
    return fakeNow ? fakeNow->sweepsSent() + fakeNow->capturesSent() : 0;
  }
  // Streams what the accessory has due, as the current behaviour has it.
  void startPump() {
    pump = std::thread([this] {
      std::mt19937 rng(7);
      auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
      while (!stopPump.load()) {
        {
          std::lock_guard<std::mutex> lock(deviceMutex);
          if (device && fakeNow) {
            const Bytes due = fakeNow->pendingFrames(steadyMs());
            switch (behaviour.load()) {
              case Behaviour::VALID:
                for (size_t at = 0; at < due.size(); at += 2048)
                  device->queueIn(Bytes(due.begin() + at, due.begin() + std::min(due.size(), at + 2048)));
                break;
              case Behaviour::GARBAGE: {
                // Noise with many frame-start bytes, so the reassembly meets false headers.
                Bytes junk(size_t(uniform(1, 700)));
                for (uint8_t& b : junk) b = uniform(0, 4) == 0 ? 0xAA : uint8_t(uniform(0, 255));
                device->queueIn(std::move(junk));
                ++garbageChunks;
                break;
              }
              case Behaviour::TRUNCATED:
                // Each chunk loses its tail: frames cut short, the next one glued to the stump.
                for (size_t at = 0; at < due.size(); at += 2048) {
                  const size_t end = std::min(due.size(), at + 2048);
                  const size_t cut = at + size_t(uniform(1, int(end - at)));
                  device->queueIn(Bytes(due.begin() + at, due.begin() + cut));
                  ++truncatedChunks;
                }
                break;
            }
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }

  // --- the main thread -----------------------------------------------------------------------
  // Runs `task` on the main thread (the next scheduler tick) and waits for it.
  bool onMain(std::function<void(AppDelegate&)> task) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> f = done->get_future();
    {
      std::lock_guard<std::mutex> lock(tasksMutex);
      tasks.push_back([task, done](AppDelegate& app) {
        task(app);
        done->set_value();
      });
    }
    return f.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  }
  void runTasks(AppDelegate& app) {
    std::deque<std::function<void(AppDelegate&)>> now;
    {
      std::lock_guard<std::mutex> lock(tasksMutex);
      now.swap(tasks);
    }
    for (auto& t : now) t(app);
  }
  static eng::Vec2 centre(const eng::Node* n) {
    return n->convertToWorldSpace(eng::Vec2(n->getContentSize().width / 2, n->getContentSize().height / 2));
  }
  static void tap(const eng::Node* n) {
    eng::TouchScript(*eng::Director::getInstance()->getEventDispatcher()).tap(0, centre(n));
  }
  template <class T>
  static T* top(AppDelegate& app) {
    MenuController* c = app.menus();
    return c && !c->isInTransition() ? dynamic_cast<T*>(c->topMenu()) : nullptr;
  }

  // Polls `ok` (on this thread) until it holds or `seconds` pass.
  static bool waitUntil(const std::function<bool()>& ok, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
      if (ok()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return ok();
  }
  // Polls a condition evaluated on the main thread.
  bool waitOnMain(const std::function<bool(AppDelegate&)>& ok, double seconds) {
    return waitUntil([&] {
      bool result = false;
      return onMain([&](AppDelegate& app) { result = ok(app); }) && result;
    }, seconds);
  }

  // A fingerprint of the acquired data: changes whenever a sweep or a capture is stored.
  uint64_t dataFingerprint() {
    AnalyzerModel& m = AnalyzerModel::getInstance();
    ModelLock lock(m, LOCK_SPECTRUM | LOCK_POWER);
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    for (const SpectrumStore* s : {&m.band24, &m.band5}) {
      mix(uint64_t(s->sweepHistory.size()));
      if (!s->sweepHistory.empty()) {
        const float* row = s->sweepHistory.rowByAge(0);
        for (int i = 0; i < s->sweepHistory.rowBins(); ++i) mix(std::hash<float>()(row[i]));
      }
    }
    mix(m.live.history.size());
    if (!m.live.history.empty())
      for (float v : m.live.history.back()) mix(std::hash<float>()(v));
    mix(m.live.rollingHistory.size());
    return h;
  }
  // Demo playback (or any source) keeps storing data: the fingerprint changes three times.
  bool dataFlows(double seconds) {
    int changes = 0;
    uint64_t last = dataFingerprint();
    return waitUntil([&] {
      const uint64_t now = dataFingerprint();
      changes += now != last;
      last = now;
      return changes >= 3;
    }, seconds);
  }
  // Back to a running spectrum view with no menu or alert open (the random input may have
  // stopped the acquisition, switched modes or left an alert up).
  void resetView() {
    const bool done = onMain([](AppDelegate& app) {
      AnalyzerModel& m = app.model();
      // Alerts the random input opened (say, a mode the last accessory lacked) answered.
      for (int i = 0; i < 10 && AlertViewLayer::frontmost(); ++i)
        AlertViewLayer::frontmost()->pressButton(AlertViewLayer::CANCEL_TAG);
      if (app.menus()) app.menus()->closeAll(false);
      m.runtime.acquisitionPause = ACQ_RUN;
      m.common.spectrumMode = 1;
      if (app.menus()) {
        app.menus()->acquisition().requestReconfigure(true);
        if (m.isConnected()) app.menus()->acquisition().runAcquisition();
      }
    });
    if (!done) ADD_FAILURE() << "the main thread did not take the view back to a running spectrum";
  }

  // --- random input --------------------------------------------------------------------------
  void startMonkey() {
    monkeyThread = std::thread([this] {
      while (!monkeyDone.load()) {
        if (monkeyOn.load()) {
          std::string script;
          {
            std::lock_guard<std::mutex> lock(monkeyMutex);
            script = monkey.batch(8);
          }
          monkeyIdle = false;
          abuse::runXdotoolScript(script);
          // A drag cut short by a pause would leave the button down.
          monkeyIdle = true;
        } else {
          monkeyIdle = true;
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      }
    });
  }
  void pauseMonkey() {
    monkeyOn = false;
    waitUntil([&] { return monkeyIdle.load(); }, 30);
  }
  void monkeyFor(double seconds) {
    monkeyOn = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  }

  tarvo::testing::TempDir dir;
  std::string data;
  tarvo::test::EmulatedUsbBus bus;
  std::vector<std::unique_ptr<sim::FakeAccessory>> fakes;
  std::mutex deviceMutex;
  tarvo::test::EmulatedAccessory* device = nullptr;
  sim::FakeAccessory* fakeNow = nullptr;
  std::atomic<Behaviour> behaviour{Behaviour::VALID};
  std::atomic<int> plugs{0}, unplugs{0}, garbageChunks{0}, truncatedChunks{0};
  std::thread pump;
  std::atomic<bool> stopPump{false};

  std::mutex tasksMutex;
  std::deque<std::function<void(AppDelegate&)>> tasks;

  std::mutex monkeyMutex;
  abuse::Monkey monkey{uint32_t(abuse::envNumber("TARVO_MONKEY_SEED", 31))};
  std::thread monkeyThread;
  std::atomic<bool> monkeyOn{false}, monkeyDone{false}, monkeyIdle{true};
};

std::string newestCsv(const std::string& folder) {
  std::string found;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string n = e.path().filename();
    if (n.size() > 4 && n.compare(n.size() - 4, 4, ".csv") == 0 && n > found) found = n;
  }
  return found;
}

TEST_F(MisbehavingAccessory, GarbageTruncationOtherGenerationAndUnplugsUnderRandomInput) {
  const double seconds = double(abuse::envNumber("TARVO_ABUSE_SECONDS", 24));
  const double slice = seconds / 6;
  const auto began = Clock::now();

  eng::UserDefault store(dir.file("settings.sqlite3"));
  AnalyzerModel& model = AnalyzerModel::getInstance();
  WatchedAcquisition* watched = nullptr;
  AppDelegate::Options o;
  o.store = &store;
  o.reportFirstFrame = false;
  o.acquisitionFactory = [&watched](AnalyzerModel& m, eng::Clock& clock) -> std::unique_ptr<Acquisition> {
    auto w = std::make_unique<WatchedAcquisition>(Acquisition::start(m, clock), m);
    watched = w.get();
    return w;
  };

  plug(false);
  startPump();
  AppDelegate app(o);
  eng::Director::getInstance()->getScheduler()->schedule([&](float) { runTasks(app); }, nullptr, 0.02f, 10000000,
                                                         0.0f, false, "abuse-tasks");

  std::string failure;
  auto fail = [&](const std::string& why) {
    if (!failure.empty()) return;
    failure = why;
    eng::Image shot;
    if (apptest::captureWindow("Tarvo", shot))
      eng::savePng(std::string(TARVO_BINARY_DIR) + "/tests/abuse/abuse_failure.png", shot, true);
  };
  std::string csvReport;
  std::thread scenario([&] {
    auto step = [&](bool ok, const std::string& why) {
      if (!ok) fail(why + " (connected " + std::to_string(model.isConnected()) + ", plugs " +
                    std::to_string(plugs.load()) + ", units sent " + std::to_string(unitsSent()) + ")");
      return ok;
    };
    auto streaming = [&](double s) {
      const int before = unitsSent();
      return waitUntil([&] { return model.isConnected() && unitsSent() >= before + 3; }, s);
    };
    [&] {
      if (!step(waitOnMain([](AppDelegate& a) { return a.menus() && a.menus()->menuBar(); }, 60), "menu bar")) return;
      run({"xdotool", "search", "--name", "^Tarvo$", "windowmove", "--sync", "0", "0"});
      if (!step(streaming(30), "the first accessory streams")) return;
      startMonkey();

      // 1. Valid, truncated, garbage, valid again.
      monkeyFor(slice);
      behaviour = Behaviour::TRUNCATED;
      monkeyFor(slice / 2);
      behaviour = Behaviour::GARBAGE;
      monkeyFor(slice / 2);
      behaviour = Behaviour::VALID;
      pauseMonkey();
      resetView();
      if (!step(streaming(30), "the stream is taken up again after garbage and truncated frames")) return;

      // 2. Unplugged with a picker open (the external attenuation of the spectrum menu).
      if (!step(onMain([](AppDelegate& a) {
                  a.menus()->toggleMenu(MENU_SPECTRUM, eng::Rect(eng::Vec2(0, 0), eng::Size(100, 60)));
                }),
                "spectrum menu"))
        return;
      if (!step(waitOnMain([](AppDelegate& a) { return top<SpectrumMenu>(a) != nullptr; }, 15), "spectrum menu open"))
        return;
      onMain([](AppDelegate& a) {
        if (SpectrumMenu* s = top<SpectrumMenu>(a)) tap(s->externalAttenuationButton());
      });
      if (!step(waitOnMain([](AppDelegate& a) { return top<PickerViewMenu>(a) != nullptr; }, 15), "picker open")) return;
      unplug();
      if (!step(waitUntil([&] { return !model.isConnected(); }, 15), "the unplug is noticed")) return;
      monkeyFor(slice / 2);  // the picker's wheels, Escape, Return, the bar
      pauseMonkey();
      resetView();
      if (!step(dataFlows(20), "demo playback takes over after an unplug with a picker open")) return;

      // 3. Another generation's discover answer.
      plug(true);
      monkeyFor(slice);
      pauseMonkey();
      unplug();
      if (!step(waitUntil([&] { return !model.isConnected(); }, 15), "the second unplug is noticed")) return;

      // 4. The data log, started from the settings menu, and an unplug while it is written.
      plug(false);
      resetView();
      if (!step(streaming(30), "the third accessory streams")) return;
      onMain([](AppDelegate& a) {
        a.menus()->toggleMenu(MENU_SETTINGS, eng::Rect(eng::Vec2(800, 0), eng::Size(100, 60)));
      });
      if (!step(waitOnMain([](AppDelegate& a) {
                  SettingsMenu* s = top<SettingsMenu>(a);
                  return s && s->startButton()->isEnabled();
                }, 15),
                "settings menu with START live"))
        return;
      // START, as a user taps it (again if the first tap landed while the rows still moved).
      for (int attempt = 0; attempt < 3 && model.runtime.dataLogState == DATALOG_IDLE; ++attempt) {
        onMain([](AppDelegate& a) {
          if (SettingsMenu* s = top<SettingsMenu>(a)) tap(s->startButton());
        });
        waitUntil([&] { return model.runtime.dataLogState != DATALOG_IDLE; }, 2);
      }
      std::string csv;
      const bool logged = waitUntil([&] {
        csv = newestCsv(data);
        return model.runtime.dataLogState == DATALOG_LOGGING && !csv.empty() && fs::file_size(data + csv) > 20000;
      }, 30);
      if (!step(logged, "the data log is written (state " + std::to_string(int(model.runtime.dataLogState)) +
                            ", file \"" + csv + "\")"))
        return;
      unplug();
      if (!step(waitUntil([&] { return !model.isConnected(); }, 15), "the unplug while logging is noticed")) return;
      if (!step(waitOnMain([](AppDelegate& a) {
                  SettingsMenu* s = top<SettingsMenu>(a);
                  return s && !s->startButton()->isEnabled() && !s->stopButton()->isEnabled();
                }, 15),
                "the open settings menu offers neither START nor STOP without the accessory"))
        return;
      // The log ends with the accessory: the file stops growing.
      uintmax_t last = 0;
      int stable = 0;
      if (!step(waitUntil([&] {
                  const uintmax_t now = fs::file_size(data + csv);
                  stable = now == last ? stable + 1 : 0;
                  last = now;
                  std::this_thread::sleep_for(std::chrono::milliseconds(500));
                  return stable >= 4 && model.runtime.dataLogState != DATALOG_LOGGING;
                }, 30),
                "the data log ends with the accessory"))
        return;
      csvReport = data + csv;
      resetView();
      if (!step(dataFlows(20), "demo playback takes over after an unplug while logging")) return;

      // 5. Plugged in again for the rest of the run.
      plug(false);
      monkeyFor(std::max(1.0, seconds - std::chrono::duration<double>(Clock::now() - began).count()));
      pauseMonkey();
      resetView();
      step(streaming(30), "the last accessory streams");
    }();
    pauseMonkey();
    monkeyDone = true;
    if (monkeyThread.joinable()) monkeyThread.join();
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
  });

  EXPECT_EQ(app.run(), 0);
  // The scenario may wait on the main thread's tasks: serve them until it is done.
  scenario.join();
  EXPECT_TRUE(failure.empty()) << failure;
  ASSERT_NE(watched, nullptr);
  EXPECT_EQ(watched->watched().actedWhileGone.load(), 0) << "a menu ran an acquisition with no accessory attached";

  if (!csvReport.empty()) {
    // Whole: ends in a newline, and Python's csv module reads every row as long as its
    // section's frequency row, with numbers where numbers belong.
    const std::string text = tarvo::testing::readFileText(csvReport);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << "the data log ends in a partial line";
    const std::string script =
        "import csv, sys\n"
        "rows = list(csv.reader(open(sys.argv[1], newline='')))\n"
        "sections, freq, data = 0, None, 0\n"
        "for r in rows:\n"
        "    if r and r[0] in ('Spectrum', 'Power'):\n"
        "        sections += 1; freq = None; continue\n"
        "    if r and r[0].startswith('Freq (MHz):'):\n"
        "        freq = len(r); continue\n"
        "    if r and (r[0].startswith('Spectrum Mode') or r[0].startswith('time:')):\n"
        "        continue\n"
        "    if freq is None:\n"
        "        continue  # power rows carry no frequency row\n"
        "    assert len(r) == freq, (len(r), freq)\n"
        "    [float(v) for v in r[1:]]\n"
        "    data += 1\n"
        "assert sections >= 1 and data >= 5, (sections, data)\n";
    EXPECT_EQ(run({"python3", "-c", script, csvReport}), 0) << "the data log did not read back whole";
    fs::copy_file(csvReport, std::string(TARVO_BINARY_DIR) + "/tests/abuse/abuse_datalog.csv",
                  fs::copy_options::overwrite_existing);
  }
  std::printf("misbehaving accessory: %s in %.1f minutes; %d plugs, %d unplugs, %d garbage chunks, %d truncated\n",
              monkey.counts().describe().c_str(), std::chrono::duration<double>(Clock::now() - began).count() / 60,
              plugs.load(), unplugs.load(), garbageChunks.load(), truncatedChunks.load());
}

}  // namespace

// Under Xvfb (a display of its own), then under umockdev-wrapper (the emulated device lives here).
int main(int argc, char** argv) {
  if (!std::getenv("TARVO_XVFB_CHILD")) unsetenv("DISPLAY");
  eng::testing::reexecUnderXvfbIfNoDisplay(argc, argv);
  if (!tarvo::test::underUmockdev()) {
    std::vector<char*> args;
    args.push_back(const_cast<char*>("umockdev-wrapper"));
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("umockdev-wrapper", args.data());
    std::fprintf(stderr, "misbehaving accessory: cannot run umockdev-wrapper: %s\n", std::strerror(errno));
    return 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
