// The settings page, the file manager and the demo menu in the real binary under Xvfb, clicked
// with xdotool. Where to click comes from the same menus laid out headlessly in this process
// (same fonts, same 960 x 640 window, size class 3), so no coordinate is guessed.
//
// 1. SCREENSHOT writes a PNG of the window's size with no menu (and no dimming) in it.
// 2. MANAGE FILES lists the screenshot and a data log; DELETE + OK removes the chosen one only.
// 3. CONFIG 2 SAVE, RESET CONFIG, CONFIG 2 LOAD restores every setting: CONFIG 3 SAVE afterwards
//    holds the same records, byte for byte, as CONFIG 2.
// 4. The demo menu: another hardware and another signal; the new spectrum is captured, and the
//    working configuration saved at exit holds the choice.
// 5. (under umockdev) DATA LOG START and STOP with an emulated accessory attached: a CSV that
//    Python's csv module reads back with equal columns in every section.
// 6. (under umockdev) RECORD START / STOP and START / unplug: two recording folders whose sweep
//    files are unbroken runs of the frames the accessory sent; the newest replays in the
//    application through the demo menu's RECORDING picker, and with tarvo-cli replay the same
//    sweeps in the same order.
//
// Every step waits for what it expects (polling captures and files), never for a fixed time.
// Captures: build/tests/menus/settings/e2e_<step>.png.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <atomic>
#include <algorithm>
#include <vector>

#include "core/AnalyzerModel.h"
#include "engine/Engine.h"
#include "engine/Image.h"
#include "engine/services/Clock.h"
#include "engine/services/FileUtils.h"
#include "engine/services/UserDefault.h"
#include "engine/testing/Xvfb.h"
#include "engine/ui/UI.h"
#include "menus/framework/AlertViewLayer.h"
#include "menus/framework/MenuBar.h"
#include "menus/framework/MenuController.h"
#include "menus/settings/DataLogPickerViewMenu.h"
#include "menus/settings/DemoMenu.h"
#include "menus/settings/SettingsMenu.h"
#include "tests/support/AppProcess.h"
#include "tests/support/XCapture.h"
#include "tests/support/TestDirs.h"
#ifdef TARVO_E2E_USB
#include "EmulatedUsb.h"
#include "acquisition/protocol/AccessoryProtocolFactory.h"
#include "acquisition/recording/RecordingFolders.h"
#include "tools/sim/FakeAccessory.h"
#endif

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Point = eng::Vec2;  // window pixels, y down

constexpr float W = 960, H = 640;

using tarvo::testing::runProgram;

// --- where things are: the menus laid out headlessly -----------------------------------------

struct Spots {
  std::map<std::string, Point> at;
  float pickerRow = 0;
  Point operator[](const std::string& k) const { return at.at(k); }
};

Point windowPoint(const eng::Node* n) {
  const eng::Vec2 a = n->convertToWorldSpace(eng::Vec2());
  const eng::Vec2 b = n->convertToWorldSpace(eng::Vec2(n->getContentSize().width, n->getContentSize().height));
  return Point((a.x + b.x) / 2, H - (a.y + b.y) / 2);
}

Spots layOut() {
  Spots s;
  eng::FileUtils::getInstance().setResourceRoot(TARVO_BINARY_DIR);
  eng::FileUtils::getInstance().setSearchPaths({"res/desktop/sd", "res", ""});
  eng::Director* d = eng::Director::getInstance();
  d->initHeadless(eng::Size(W, H));
  tarvo::AnalyzerModel model;
  model.runtime.displaySizeClass = 3;
  eng::ManualClock clock;
  tarvo::MenuRegistry registry;
  registry.set(tarvo::MENU_SETTINGS, [](const tarvo::MenuContext& c) -> tarvo::MenuLayer* {
    return tarvo::SettingsMenu::create(c);
  });
  registry.set(tarvo::MENU_DEMO,
               [](const tarvo::MenuContext& c) -> tarvo::MenuLayer* { return tarvo::DemoMenu::create(c); });
  eng::Scene* scene = eng::Scene::create();
  d->runWithScene(scene);
  {
    tarvo::MenuController controller(model, clock, registry);
    controller.attach(scene);
    auto frames = [&](int n) {
      for (int i = 0; i < n; ++i) {
        clock.advanceMs(17);
        d->stepFrame(1.f / 60);
      }
    };
    frames(2);
    auto tapNode = [&](eng::Node* n) {
      const Point w = windowPoint(n);
      d->getEventDispatcher()->touchesBegan(0, eng::Vec2(w.x, H - w.y));
      d->getEventDispatcher()->touchesEnded(0, eng::Vec2(w.x, H - w.y));
    };
    s.at["settings icon"] = windowPoint(controller.menuBar()->button(tarvo::MenuBar::SETTINGS));
    s.at["demo icon"] = windowPoint(controller.menuBar()->button(tarvo::MenuBar::DEMO));
    controller.toggleMenu(tarvo::MENU_SETTINGS, controller.menuBar()->worldRect(tarvo::MenuBar::SETTINGS));
    frames(40);
    auto* settings = dynamic_cast<tarvo::SettingsMenu*>(controller.topMenu());
    s.at["dots"] = windowPoint(settings->dotsButton());
    s.at["mW"] = windowPoint(settings->milliwattButton());
    s.at["graticule >"] = windowPoint(settings->graticuleNext());
    s.at["graticule element"] = windowPoint(settings->graticuleButton());
    s.at["screenshot"] = windowPoint(settings->screenshotButton());
    s.at["start"] = windowPoint(settings->startButton());
    s.at["stop"] = windowPoint(settings->stopButton());
    s.at["record start"] = windowPoint(settings->recordStartButton());
    s.at["record stop"] = windowPoint(settings->recordStopButton());
    s.at["manage files"] = windowPoint(settings->manageFilesButton());
    s.at["reset"] = windowPoint(settings->resetButton());
    for (int slot : {2, 3}) {
      s.at["save " + std::to_string(slot)] = windowPoint(settings->saveButton(slot));
      s.at["load " + std::to_string(slot)] = windowPoint(settings->loadButton(slot));
    }
    const eng::Rect menuBox = settings->getBoundingBox();
    s.at["settings menu centre"] = Point(menuBox.getMidX(), H - menuBox.getMidY());
    s.at["settings menu size"] = Point(menuBox.size.width, menuBox.size.height);

    auto* picker = tarvo::DataLogPickerViewMenu::create(controller.context());
    controller.pushMenu(picker, eng::Rect());
    frames(40);
    s.at["delete"] = windowPoint(picker->deleteButton());
    s.at["email"] = windowPoint(picker->emailButton());
    tapNode(picker->deleteButton());
    frames(2);
    tarvo::AlertViewLayer* alert = tarvo::AlertViewLayer::frontmost();
    s.at["alert ok"] = windowPoint(alert->buttons().at(1).get());
    alert->pressButton(tarvo::AlertViewLayer::CANCEL_TAG);
    controller.closeAll(false);
    frames(2);

    controller.toggleMenu(tarvo::MENU_DEMO, controller.menuBar()->worldRect(tarvo::MenuBar::DEMO));
    frames(40);
    auto* demo = dynamic_cast<tarvo::DemoMenu*>(controller.topMenu());
    s.at["hardware"] = windowPoint(demo->hardwareButton());
    s.at["signal"] = windowPoint(demo->signalButton());
    s.at["recording"] = windowPoint(demo->recordingButton());
    tapNode(demo->hardwareButton());
    frames(40);
    auto* wheelPicker = dynamic_cast<tarvo::PickerViewMenu*>(controller.topMenu());
    s.at["wheel"] = windowPoint(wheelPicker->wheel(0));
    s.pickerRow = wheelPicker->rowHeight();
    controller.closeAll(false);
    frames(2);
    controller.detach();
  }
  d->reset();
  eng::AutoreleasePool::instance().clear();
  return s;
}

// --- the application ----------------------------------------------------------------------------

class SettingsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::getenv("DISPLAY"));
    ASSERT_TRUE(tarvo::testing::haveProgram("xdotool")) << "xdotool missing (scripts/install-deps)";
    spots = layOut();
    data = home.path() + "/data/tarvo/";
    ASSERT_TRUE(eng::makeDirectories(data));
  }
  void TearDown() override {
    app.kill();
    eng::UserDefault::setFilePath(eng::UserDefault::defaultFilePath());
  }

  // Starts the application (umockdev's preload passed on when the test runs under it) and waits
  // for its menu bar; the window is then at the screen's corner, so window and screen
  // coordinates agree for the clicks.
  void start() {
    tarvo::testing::AppOptions options;
    options.pass = {"LD_PRELOAD", "UMOCKDEV_DIR"};
    options.outputFile = home.path() + "/stdout.txt";
    const bool up = app.startAndShow(home.path(), options, tarvo::testing::menuBarShown, shot);
    if (shot.width > 0)
      eng::savePng(std::string(TARVO_BINARY_DIR) + "/tests/menus/settings/e2e_start.png", shot, true);
    ASSERT_TRUE(up) << "no menu bar";
  }
  // Ends the application the way closing the window does (slot 0 saved); true when it exited 0.
  bool quit() { return app.terminate(std::chrono::seconds(15)) && app.exitedCleanly(); }

  bool waitFor(const std::string& step, const std::function<bool(const eng::Image&)>& ok, int seconds = 15) {
    return tarvo::testing::waitForWindow(shot, ok, std::chrono::seconds(seconds),
                                         std::string(TARVO_BINARY_DIR) + "/tests/menus/settings/e2e_" + step + ".png",
                                         int(W), int(H));
  }
  // Polls a condition on the file system.
  static bool waitUntil(const std::function<bool()>& ok, int seconds = 15) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
      if (ok()) return true;
      usleep(100 * 1000);
    }
    return ok();
  }
  void click(Point p) { EXPECT_TRUE(tarvo::testing::clickAt(int(p.x + 0.5f), int(p.y + 0.5f))); }
  void click(const std::string& spot) { click(spots[spot]); }
  // Clicks an icon and waits until the menu over it has faded in (its area stops changing
  // and is lit by the menu's buttons).
  void openMenu(const std::string& icon, const std::string& step, const std::string& watch = "dots") {
    EXPECT_TRUE(clickAndSettle(spots[icon], step, spots[watch]));
  }
  // Clicks, then waits until the box around `watch` differs from before the click in at least
  // `minChanged` pixels and has stopped changing (fades and scrolls done).
  bool clickAndSettle(Point at, const std::string& step, Point watch, int minChanged = 100) {
    eng::Image reference;
    if (!apptest::captureWindow("Tarvo", reference) || reference.width != W || reference.height != H) return false;
    click(at);
    eng::Image previous;
    return waitFor(step, [&](const eng::Image& s) {
      const bool moved = changed(reference, s, watch) >= minChanged;
      const bool still = !previous.empty() && changed(previous, s, watch) < 40;
      previous = s;
      return moved && still;
    });
  }
  // Mean brightness of a window rectangle.
  static double brightness(const eng::Image& img, int x0, int y0, int x1, int y1) {
    double sum = 0;
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x, ++n) {
        const uint8_t* p = img.pixel(x, y);
        sum += (p[0] + p[1] + p[2]) / 3.0;
      }
    return n ? sum / n : 0;
  }
  // Pixels that differ in a 40 x 40 box around a point.
  static int changed(const eng::Image& a, const eng::Image& b, Point c) {
    int n = 0;
    for (int y = int(c.y) - 20; y < int(c.y) + 20; ++y)
      for (int x = int(c.x) - 20; x < int(c.x) + 20; ++x) {
        const uint8_t* p = a.pixel(x, y);
        const uint8_t* q = b.pixel(x, y);
        n += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 30;
      }
    return n;
  }
  std::vector<std::string> files() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(data)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string listedNames() { return tarvo::testing::readFileText(home.path() + "/stdout.txt"); }

  tarvo::testing::TempDir home;
  std::string data;
  Spots spots;
  tarvo::testing::AppProcess app;
  eng::Image shot;
};

#ifndef TARVO_E2E_USB
TEST_F(SettingsEndToEnd, ScreenshotFilesConfigurationsAndDemo) {
  const std::string log = "Tarvo_20261213_070000.csv";
  std::ofstream(data + log) << "Spectrum\nSpectrum Mode :: Frequency: MHz :: Amplitude: dBm\n";
  start();
  if (HasFatalFailure()) return;
  const eng::Image before = shot;

  // 1. SCREENSHOT: the menus go at once, and the PNG holds the window without them.
  openMenu("settings icon", "settings_open");
  const eng::Image withMenu = shot;
  click("screenshot");
  std::string png;
  ASSERT_TRUE(waitUntil([&] {
    for (const std::string& n : files())
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".png") == 0) png = n;
    return !png.empty();
  })) << "no screenshot written";
  EXPECT_EQ(png.rfind("Tarvo_", 0), 0u);
  eng::Image saved;
  ASSERT_TRUE(eng::loadPng(data + png, saved));
  EXPECT_EQ(saved.width, int(W));
  EXPECT_EQ(saved.height, int(H));
  eng::savePng(std::string(TARVO_BINARY_DIR) + "/tests/menus/settings/e2e_screenshot_file.png", saved, true);
  // Not dimmed: the top-left corner is as bright as before the menu opened, not as dark as with it.
  const double open = brightness(withMenu, 20, 20, 120, 60);
  const double plain = brightness(before, 20, 20, 120, 60);
  const double inShot = brightness(saved, 20, 20, 120, 60);
  EXPECT_LT(std::abs(inShot - plain), std::abs(inShot - open) + 1e-9) << plain << " " << open << " " << inShot;
  // The menu's place shows the scene, not the menu.
  const Point c = spots["settings menu centre"];
  EXPECT_GT(changed(withMenu, saved, c), 400) << "the menu is in the screenshot";
  EXPECT_EQ(files().size(), 2u) << "the log and the screenshot, no temporary";

  // 2. MANAGE FILES lists both; DELETE + OK removes the chosen (first listed) one only. The
  // alert appears while the DELETE click is handled, so OK needs no wait.
  openMenu("settings icon", "settings_again");
  ASSERT_TRUE(clickAndSettle(spots["manage files"], "files", spots["delete"]));
  ASSERT_TRUE(waitUntil([&] {
    const std::string out = listedNames();
    return out.find(png) != std::string::npos && out.find(log) != std::string::npos;
  })) << listedNames();
  const std::string listing = listedNames();
  const std::string first = listing.find(png) < listing.find(log) ? png : log;
  const std::string second = first == png ? log : png;
  click("delete");
  click("alert ok");
  ASSERT_TRUE(waitUntil([&] { return files() == std::vector<std::string>{second}; }))
      << "left: " << files().size() << " files";
  EXPECT_TRUE(clickAndSettle(Point(20, 20), "settings_back", spots["screenshot"]));

  // 3. DOTS, mW, CROSSHAIRS off; CONFIG 2 SAVE, RESET CONFIG, CONFIG 2 LOAD; CONFIG 3 SAVE for the
  // comparison. No transitions here: the clicks are handled in the order they were made.
  for (const char* step : {"dots", "mW", "graticule >", "graticule element", "save 2", "reset", "load 2", "save 3"})
    click(step);
  EXPECT_TRUE(clickAndSettle(Point(20, 20), "configs_closed", spots["screenshot"]));

  // 4. The demo menu: Tarvo-Pro (one row above the dual-band default), then DECT (one below WIFI).
  openMenu("demo icon", "demo_open", "hardware");
  const Point wheel = spots["wheel"];
  EXPECT_TRUE(clickAndSettle(spots["hardware"], "hardware_picker", wheel));
  EXPECT_TRUE(clickAndSettle(Point(wheel.x, wheel.y - spots.pickerRow), "hardware_row", wheel, 30));
  EXPECT_TRUE(clickAndSettle(Point(20, 20), "hardware_chosen", spots["hardware"]));
  EXPECT_TRUE(clickAndSettle(spots["signal"], "signal_picker", wheel));
  EXPECT_TRUE(clickAndSettle(Point(wheel.x, wheel.y + spots.pickerRow), "signal_row", wheel, 30));
  EXPECT_TRUE(clickAndSettle(Point(20, 20), "signal_chosen", spots["signal"]));
  EXPECT_TRUE(clickAndSettle(Point(20, 20), "demo_closed", spots["hardware"]));
  // The new spectrum (second-generation DECT recordings), once the dimming has gone.
  EXPECT_TRUE(waitFor("new_spectrum", [&](const eng::Image& s) { return brightness(s, 20, 20, 120, 60) > plain * 0.5; }));

  ASSERT_TRUE(quit());

  // The stored records.
  eng::UserDefault::setFilePath(home.path() + "/config/tarvo/settings.sqlite3");
  eng::UserDefault& store = eng::UserDefault::getInstance();
  for (const char* key : {"graticule", "alerts"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(store.getIntegerForKey((std::string("config2.") + key).c_str(), -1),
              store.getIntegerForKey((std::string("config3.") + key).c_str(), -2));
  }
  for (const char* key : {"cursors", "common_settings", "spectrum_settings", "power_setting", "power_channel0",
                          "reference_channel0", "demo", "referenceHistory.history"}) {
    SCOPED_TRACE(key);
    const eng::Data a = store.getDataForKey((std::string("config2.") + key).c_str());
    const eng::Data b = store.getDataForKey((std::string("config3.") + key).c_str());
    EXPECT_EQ(a, b);
  }
  const eng::Data common = store.getDataForKey("config2.common_settings");
  ASSERT_EQ(common.size(), 16u);
  EXPECT_EQ(common[10], 1) << "DOTS was saved";
  EXPECT_EQ(common[12], 1) << "mW was saved";
  EXPECT_EQ(store.getIntegerForKey("config2.graticule", -1), 30) << "CROSSHAIRS off was saved";
  const eng::Data demo = store.getDataForKey("config0.demo");
  ASSERT_EQ(demo.size(), 3u);
  EXPECT_EQ(demo[0], 1) << "Tarvo-Pro";
  EXPECT_EQ(demo[1], 2) << "DECT";
}
#endif

#ifdef TARVO_E2E_USB
int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// DATA LOG with a second-generation accessory emulated by umockdev (answered in this process,
// reached by the application through umockdev's preload): START, some sweeps, STOP; the CSV
// reads back with Python's csv module with as many values in each row as its section's
// frequency row.
TEST_F(SettingsEndToEnd, DataLogStartAndStopWithAnEmulatedAccessory) {
  tarvo::sim::FakeAccessory fake(tarvo::GENERATION_TARVO2);
  std::atomic<bool> stop{false};
  std::thread pump;
  {
    tarvo::test::EmulatedUsbBus bus;
    tarvo::test::EmulatedAccessory& acc = bus.plug({}, [&](tarvo::test::EmulatedAccessory& a) {
      a.setResponder([&fake](const tarvo::test::Bytes& out) { return fake.handleCommand(out.data(), out.size(), steadyMs()); });
    });
    pump = std::thread([&] {
      while (!stop.load()) {
        const tarvo::test::Bytes due = fake.pendingFrames(steadyMs());
        for (size_t at = 0; at < due.size(); at += 2048)
          acc.queueIn(tarvo::test::Bytes(due.begin() + at, due.begin() + std::min(due.size(), at + 2048)));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    // On every way out of this block: the application goes first, then the pump, then the bus.
    struct Finish {
      tarvo::testing::AppProcess& app;
      std::atomic<bool>& stop;
      std::thread& pump;
      ~Finish() {
        app.kill();
        stop = true;
        if (pump.joinable()) pump.join();
      }
    } finish{app, stop, pump};
    start();
    if (HasFatalFailure()) return;
    // Connected and idle: START live (grey title), STOP disabled (dark title).
    ASSERT_TRUE(waitUntil([&] { return fake.sweeping(); }, 20)) << "the application never asked for sweeps";
    openMenu("settings icon", "log_settings");
    auto live = [&](const eng::Image& s, const std::string& spot) {
      const Point p = spots[spot];
      return brightness(s, int(p.x) - 20, int(p.y) - 5, int(p.x) + 20, int(p.y) + 5);
    };
    EXPECT_TRUE(waitFor("log_idle", [&](const eng::Image& s) { return live(s, "start") > live(s, "stop") + 5; }));
    click("start");
    std::string csv;
    ASSERT_TRUE(waitUntil([&] {
      for (const std::string& n : files())
        if (n.size() > 4 && n.compare(n.size() - 4, 4, ".csv") == 0) csv = n;
      return !csv.empty() && fs::file_size(data + csv) > 20000;
    }, 20)) << "no data logged";
    EXPECT_TRUE(waitFor("log_running", [&](const eng::Image& s) { return live(s, "stop") > live(s, "start") + 5; }));
    click("stop");
    // Stopped: the file stops growing (two readings a second apart agree, three times over).
    int stable = 0;
    uintmax_t last = 0;
    ASSERT_TRUE(waitUntil([&] {
      const uintmax_t now = fs::file_size(data + csv);
      stable = now == last ? stable + 1 : 0;
      last = now;
      usleep(1000 * 1000);
      return stable >= 3;
    }, 30));
    EXPECT_TRUE(waitFor("log_stopped", [&](const eng::Image& s) { return live(s, "start") > live(s, "stop") + 5; }));
    EXPECT_TRUE(quit());
    const std::string script =
        "import csv, sys\n"
        "rows = list(csv.reader(open(sys.argv[1], newline='')))\n"
        "sections, freq, data = 0, None, 0\n"
        "for r in rows:\n"
        "    if r and r[0] in ('Spectrum', 'Power'):\n"
        "        sections += 1; freq = None; continue\n"
        "    if r and r[0].startswith('Freq (MHz):'):\n"
        "        freq = len(r); continue\n"
        "    if r and r[0].startswith('Spectrum Mode'):\n"
        "        continue\n"
        "    assert freq is not None, 'data before a frequency row'\n"
        "    assert len(r) == freq, (len(r), freq)\n"
        "    [float(v) for v in r[1:]]\n"
        "    data += 1\n"
        "assert sections >= 1 and data >= 5, (sections, data)\n";
    EXPECT_EQ(runProgram({"python3", "-c", script, data + csv}), 0) << "the CSV did not read back";
    fs::copy_file(data + csv, std::string(TARVO_BINARY_DIR) + "/tests/menus/settings/e2e_datalog.csv",
                  fs::copy_options::overwrite_existing);
  }
}

// RECORD with the emulated second-generation accessory: START / STOP, then START and unplug.
// Each folder's sweep file must be an unbroken run of the 260-byte sweep frames the accessory
// sent; the newest folder replays in the application (RECORDING picker), the first with
// tarvo-cli replay as the same sweeps in the same order.
TEST_F(SettingsEndToEnd, RecordStopUnplugAndReplayWithAnEmulatedAccessory) {
  tarvo::sim::FakeAccessory fake(tarvo::GENERATION_TARVO2);
  std::atomic<bool> stop{false};
  std::mutex sentMutex;
  std::vector<uint8_t> sent;  // everything the accessory sent, in order
  std::thread pump;
  const std::string recordings = data + "recordings/";
  auto sweepFile = [&](const std::string& folder) { return folder + "/packets/Tarvo2/Tarvo2_spectrumWifi.bin"; };
  auto folders = [&] {
    std::vector<std::string> list;
    if (fs::exists(recordings))
      for (const auto& e : fs::directory_iterator(recordings)) list.push_back(e.path().string());
    std::sort(list.begin(), list.end());
    return list;
  };
  auto sizeOf = [](const std::string& path) -> uintmax_t {
    std::error_code ec;
    const uintmax_t n = fs::file_size(path, ec);
    return ec ? 0 : n;
  };
  // Waits until a file stops growing (three equal readings half a second apart).
  auto settled = [&](const std::string& path) {
    int stable = 0;
    uintmax_t last = ~uintmax_t{0};
    return waitUntil([&] {
      const uintmax_t now = sizeOf(path);
      stable = now == last ? stable + 1 : 0;
      last = now;
      usleep(500 * 1000);
      return stable >= 3;
    }, 30);
  };
  {
    tarvo::test::EmulatedUsbBus bus;
    tarvo::test::EmulatedAccessory& acc = bus.plug({}, [&](tarvo::test::EmulatedAccessory& a) {
      a.setResponder([&](const tarvo::test::Bytes& out) {
        tarvo::test::Bytes reply = fake.handleCommand(out.data(), out.size(), steadyMs());
        std::lock_guard lock(sentMutex);
        sent.insert(sent.end(), reply.begin(), reply.end());
        return reply;
      });
    });
    std::atomic<bool> plugged{true};
    pump = std::thread([&] {
      while (!stop.load()) {
        if (plugged.load()) {
          const tarvo::test::Bytes due = fake.pendingFrames(steadyMs());
          {
            std::lock_guard lock(sentMutex);
            sent.insert(sent.end(), due.begin(), due.end());
          }
          for (size_t at = 0; at < due.size(); at += 2048)
            acc.queueIn(tarvo::test::Bytes(due.begin() + at, due.begin() + std::min(due.size(), at + 2048)));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    struct Finish {
      tarvo::testing::AppProcess& app;
      std::atomic<bool>& stop;
      std::thread& pump;
      ~Finish() {
        app.kill();
        stop = true;
        if (pump.joinable()) pump.join();
      }
    } finish{app, stop, pump};
    start();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitUntil([&] { return fake.sweeping(); }, 20)) << "the application never asked for sweeps";
    openMenu("settings icon", "record_settings");
    auto live = [&](const eng::Image& img, const std::string& spot) {
      const Point p = spots[spot];
      return brightness(img, int(p.x) - 20, int(p.y) - 5, int(p.x) + 20, int(p.y) + 5);
    };
    EXPECT_TRUE(waitFor("record_idle",
                        [&](const eng::Image& img) { return live(img, "record start") > live(img, "record stop") + 5; }));

    // START ... STOP.
    click("record start");
    ASSERT_TRUE(waitUntil([&] { return folders().size() == 1 && sizeOf(sweepFile(folders()[0])) >= 30 * 260; }, 30))
        << "nothing recorded";
    EXPECT_TRUE(waitFor("record_running",
                        [&](const eng::Image& img) { return live(img, "record stop") > live(img, "record start") + 5; }));
    click("record stop");
    ASSERT_TRUE(settled(sweepFile(folders()[0])));
    EXPECT_TRUE(waitFor("record_stopped",
                        [&](const eng::Image& img) { return live(img, "record start") > live(img, "record stop") + 5; }));

    // START ... unplug: the recording ends with the accessory, and demo playback takes over.
    click("record start");
    ASSERT_TRUE(waitUntil([&] { return folders().size() == 2 && sizeOf(sweepFile(folders()[1])) >= 10 * 260; }, 30))
        << "the second recording did not start";
    plugged = false;
    bus.unplug(acc);
    ASSERT_TRUE(settled(sweepFile(folders()[1])));
    EXPECT_TRUE(waitFor("record_unplugged", [&](const eng::Image& img) {
      return std::abs(live(img, "record start") - live(img, "record stop")) < 3;  // both disabled
    }));
    EXPECT_TRUE(clickAndSettle(Point(20, 20), "record_closed", spots["record start"]));

    // Replay the newest in the application: RECORDING, one row below BUILT-IN.
    openMenu("demo icon", "recording_demo", "hardware");
    const Point wheel = spots["wheel"];
    EXPECT_TRUE(clickAndSettle(spots["recording"], "recording_picker", wheel));
    EXPECT_TRUE(clickAndSettle(Point(wheel.x, wheel.y + spots.pickerRow), "recording_row", wheel, 30));
    EXPECT_TRUE(clickAndSettle(Point(20, 20), "recording_chosen", spots["recording"]));
    const eng::Image chosen = shot;
    EXPECT_TRUE(clickAndSettle(Point(20, 20), "recording_replay", spots["recording"]));
    // The replay moves: the trace area changes from one capture to the next.
    const eng::Image first = shot;
    EXPECT_TRUE(waitFor("recording_replay_moves", [&](const eng::Image& img) {
      int n = 0;
      for (int y = 100; y < 500; y += 2)
        for (int x = 100; x < 900; x += 2) {
          const uint8_t* p = first.pixel(x, y);
          const uint8_t* q = img.pixel(x, y);
          n += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 30;
        }
      return n > 50;
    }));
    (void)chosen;
    EXPECT_TRUE(quit());
  }
  EXPECT_NE(tarvo::testing::readFileText(home.path() + "/stdout.txt").find("replaying"), std::string::npos)
      << tarvo::testing::readFileText(home.path() + "/stdout.txt");

  // The accessory's sweep frames, in the order it sent them.
  std::vector<std::vector<uint8_t>> frames;
  std::vector<uint8_t> discover;
  for (size_t at = 0; at < sent.size();) {
    const int n = tarvo::frameLengthFor(tarvo::GENERATION_TARVO2, sent.data() + at, static_cast<int>(sent.size() - at));
    ASSERT_GT(n, 0) << "the accessory's stream cuts into frames";
    const std::vector<uint8_t> f(sent.begin() + static_cast<std::ptrdiff_t>(at), sent.begin() + static_cast<std::ptrdiff_t>(at) + n);
    if (tarvo::frameTypeOf(f[1]) == tarvo::FRAME_SPECTRUM && n == 260) frames.push_back(f);
    if (tarvo::frameTypeOf(f[1]) == tarvo::FRAME_DISCOVER && discover.empty()) discover = f;
    at += static_cast<size_t>(n);
  }
  const std::vector<std::string> list = folders();
  ASSERT_EQ(list.size(), 2u);
  std::vector<std::vector<uint8_t>> recordedFrames[2];
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(list[static_cast<size_t>(k)]);
    const tarvo::RecordingSummary summary = tarvo::inspectRecording(list[static_cast<size_t>(k)]);
    ASSERT_TRUE(summary.playable()) << summary.problem;
    EXPECT_EQ(summary.hardware, 1);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(eng::readWholeFile(sweepFile(list[static_cast<size_t>(k)]), bytes));
    ASSERT_EQ(bytes.size() % 260, 0u);
    for (size_t at = 0; at < bytes.size(); at += 260)
      recordedFrames[k].emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                     bytes.begin() + static_cast<std::ptrdiff_t>(at) + 260);
    const auto firstAt = std::find(frames.begin(), frames.end(), recordedFrames[k].front());
    ASSERT_NE(firstAt, frames.end()) << "the first recorded sweep is one the accessory sent";
    const size_t offset = static_cast<size_t>(firstAt - frames.begin());
    ASSERT_LE(offset + recordedFrames[k].size(), frames.size());
    for (size_t i = 0; i < recordedFrames[k].size(); ++i)
      ASSERT_EQ(recordedFrames[k][i], frames[offset + i]) << "sweep " << i << " is the next one sent";
  }

  // tarvo-cli replay of the first: the same sweeps, decoded, in the same order.
  const std::string csv = home.path() + "/replay.csv";
  const double seconds = static_cast<double>(recordedFrames[0].size()) * 0.2 + 1.0;
  ASSERT_EQ(runProgram({std::string(TARVO_BINARY_DIR) + "/tools/cli/tarvo-cli", "replay", "--recordings", list[0],
                 "--hardware", "1", "--ssid", "off", "--seconds", std::to_string(seconds), "--csv", csv}),
            0);
  tarvo::AnalyzerModel scratch;
  auto decoder = tarvo::createAccessoryProtocol(tarvo::GENERATION_TARVO2, &scratch);
  tarvo::DeviceInfo info;
  ASSERT_EQ(decoder->decodeDiscover(discover.data(), static_cast<int>(discover.size()), &info), 0);
  std::istringstream in(tarvo::testing::readFileText(csv));
  std::string line;
  size_t row = 0;
  while (std::getline(in, line) && row < recordedFrames[0].size()) {
    if (line.empty() || line[0] < '0' || line[0] > '9') continue;
    float values[512];
    int count = 0, band = 0, segment = 0;
    ASSERT_EQ(decoder->decodeSpectrum(recordedFrames[0][row].data(), 260, values, 512, &count, &band, &segment), 0);
    std::vector<std::string> fields;
    std::stringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
    ASSERT_EQ(static_cast<int>(fields.size()) - 1, std::min(count, info.band1BinsShown)) << "row " << row;
    for (size_t i = 1; i < fields.size(); ++i)
      ASSERT_NEAR(std::stod(fields[i]), values[i - 1], 6e-5) << "row " << row << " bin " << i - 1;
    ++row;
  }
  EXPECT_EQ(row, recordedFrames[0].size()) << "every recorded sweep was replayed";
}
#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef TARVO_E2E_USB
  if (!tarvo::test::underUmockdev()) {
    std::vector<char*> args;
    args.push_back(const_cast<char*>("umockdev-wrapper"));
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("umockdev-wrapper", args.data());
    std::fprintf(stderr, "cannot run umockdev-wrapper: %s\n", std::strerror(errno));
    return 1;
  }
#endif
  // A display of its own, always: tests run in parallel would otherwise share one, and both
  // applications' windows are called "Tarvo".
  if (!std::getenv("TARVO_XVFB_CHILD")) unsetenv("DISPLAY");
  eng::testing::reexecUnderXvfbIfNoDisplay(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
