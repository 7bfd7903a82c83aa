// The application end to end with an accessory emulated on the real libusb path (umockdev, as
// the link tests do) and the simulated accessory answering it: in power mode the trigger icon of
// the menu bar is clicked, a level is dialled in on the picker with the mouse wheel, and the next
// configure command on the OUT endpoint must carry that level's code. Then GRAB in the power
// menu and the measure menu. Clicks and keys go through the X server (xdotool).
//
// The application runs in this process (the emulated device answers here) on the main thread;
// the steps run as a timer of its scheduler, each waiting for what it expects (polled), never
// for a fixed time. Captures: build/tests/power_menus/e2e_<step>.png.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "EmulatedUsb.h"
#include "acquisition/protocol/detail/TriggerParameters.h"
#include "app/AppDelegate.h"
#include "core/AnalyzerModel.h"
#include "core/persistence/SettingsPersistence.h"
#include "display/DisplayLayerFactory.h"
#include "display/ScalingPopoverLayer.h"
#include "display/spectrum/SpectrumLayers.h"
#include "engine/Engine.h"
#include "engine/Image.h"
#include "engine/services/UserDefault.h"
#include "engine/testing/Xvfb.h"
#include "menus/framework/MenuBar.h"
#include "menus/framework/MenuController.h"
#include "menus/framework/PickerViewMenu.h"
#include "power/menus/PowerMeasureMenu.h"
#include "power/menus/PowerMenu.h"
#include "power/menus/TriggerMenu.h"
#include "power/rules/TriggerRules.h"
#include "power/view/PowerLayers.h"
#include "tests/support/AppProcess.h"
#include "tests/support/XCapture.h"
#include "tests/support/TestDirs.h"
#include "tools/sim/FakeAccessory.h"

namespace {

using namespace tarvo;
using tarvo::test::Bytes;
using SteadyClock = std::chrono::steady_clock;

int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now().time_since_epoch()).count();
}

int run(std::vector<std::string> args) { return tarvo::testing::runProgram(std::move(args)); }

bool isConfigure(const Bytes& b) { return b.size() >= 4 && b[0] == 0xAA && b[2] == 0x02 && b[3] == 0x53; }

// One step of the script: wait until `ready` holds, then `act`.
struct Step {
  std::string name;
  std::function<bool()> ready;
  std::function<void()> act;
};

class PowerMenusEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    registerSpectrumLayers(displayLayerFactory());
    registerPowerLayers(displayLayerFactory());
    registerScalingPopover(displayLayerFactory());
    MenuRegistry& menus = menuRegistry();
    menus.set(MENU_POWER, [](const MenuContext& c) -> MenuLayer* { return PowerMenu::create(c); });
    menus.set(MENU_POWER_MEASURE, [](const MenuContext& c) -> MenuLayer* { return PowerMeasureMenu::create(c); });
    menus.set(MENU_TRIGGER, [](const MenuContext& c) -> MenuLayer* { return TriggerMenu::create(c); });
    eng::FileUtils::getInstance().setResourceRoot(TARVO_BINARY_DIR);
    eng::FileUtils::getInstance().setWritablePath(dir.file("data"));
  }
  void TearDown() override {
    stop = true;
    if (pump.joinable()) pump.join();
    menuRegistry().clear();
  }

  // Window pixels of a node's centre (the window sits at the screen's corner).
  eng::Vec2 onScreen(const eng::Node* n) const {
    const eng::Vec2 a = n->convertToWorldSpace(eng::Vec2());
    const eng::Vec2 b = n->convertToWorldSpace(eng::Vec2(n->getContentSize().width, n->getContentSize().height));
    const eng::Size win = eng::Director::getInstance()->getWinSize();
    const eng::Size frame = eng::Director::getInstance()->getOpenGLView()->getFrameSize();
    const float sx = win.width > 0 ? frame.width / win.width : 1, sy = win.height > 0 ? frame.height / win.height : 1;
    return eng::Vec2((a.x + b.x) / 2 * sx, frame.height - (a.y + b.y) / 2 * sy);
  }
  void click(const eng::Node* n, const char* button = "1", int repeat = 1) {
    const eng::Vec2 p = onScreen(n);
    EXPECT_EQ(run({"xdotool", "mousemove", std::to_string(int(p.x)), std::to_string(int(p.y)), "click", "--repeat",
                   std::to_string(repeat), "--delay", "20", button}),
              0);
  }
  void capture(const std::string& step) {
    eng::Image shot;
    if (apptest::captureWindow("Tarvo", shot))
      eng::savePng(std::string(TARVO_BINARY_DIR) + "/tests/power_menus/e2e_" + step + ".png", shot, true);
  }
  int configureCount() {
    int n = 0;
    for (const Bytes& b : accessory->outTransfers()) n += isConfigure(b);
    return n;
  }
  template <class T>
  T* top(AppDelegate& app) const {
    MenuController* c = app.menus();
    return c && !c->isInTransition() ? dynamic_cast<T*>(c->topMenu()) : nullptr;
  }

  tarvo::testing::TempDir dir;
  tarvo::test::EmulatedUsbBus bus;
  tarvo::test::EmulatedAccessory* accessory = nullptr;
  std::thread pump;
  std::atomic<bool> stop{false};
};

TEST_F(PowerMenusEndToEnd, TriggerLevelFromThePickerReachesTheAccessoryThenGrabAndMeasure) {
  ASSERT_TRUE(std::getenv("DISPLAY"));
  ASSERT_EQ(run({"sh", "-c", "command -v xdotool >/dev/null"}), 0) << "xdotool missing (scripts/install-deps)";

  // Power mode at a triggered time base, 10 dB of external attenuation, from the last run.
  eng::UserDefault store(dir.file("settings.sqlite3"));
  {
    AnalyzerModel previous;
    previous.common.spectrumMode = 0;
    previous.common.externalAttenuationDb = 10.0f;
    previous.power.measurementSlots[0] = 17;  // Max
    ASSERT_TRUE(saveConfiguration(previous, 0, store));
  }

  sim::FakeAccessory fake(GENERATION_TARVO2);
  accessory = &bus.plug({}, [&](tarvo::test::EmulatedAccessory& a) {
    a.setResponder([&fake](const Bytes& out) { return fake.handleCommand(out.data(), out.size(), steadyMs()); });
  });
  pump = std::thread([this, &fake] {
    while (!stop.load()) {
      const Bytes due = fake.pendingFrames(steadyMs());
      for (size_t at = 0; at < due.size(); at += 2048)
        accessory->queueIn(Bytes(due.begin() + at, due.begin() + std::min(due.size(), at + 2048)));
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });

  AnalyzerModel model;
  AppDelegate::Options o;
  o.model = &model;
  o.store = &store;
  o.reportFirstFrame = false;
  AppDelegate app(o);

  int configuresBefore = 0;
  TriggerMenu* triggerMenu = nullptr;
  PowerMenu* power = nullptr;
  eng::RefPtr<PowerMenu> powerKept;
  const std::vector<int> wanted = {0, 20, 30, 0};  // -20.30 dBm (the sign wheel stays at "-")
  std::vector<Step> steps = {
      {"connected", [&] { return app.menus() && app.menus()->menuBar() && model.isConnected(); },
       [&] {
         EXPECT_EQ(run({"xdotool", "search", "--name", "^Tarvo$", "windowmove", "--sync", "0", "0"}), 0);
         // The accessory starts in spectrum mode: the Switch To icon of the bar goes to power mode.
         if (model.isSpectrumMode()) click(app.menus()->menuBar()->button(MenuBar::SWITCH));
       }},
      {"power_mode",
       [&] { return !model.isSpectrumMode() && !model.isRollMode() && fake.capturingPower() && fake.capturesSent() > 3; },
       [&] {
         capture("power_view");
         click(app.menus()->menuBar()->button(MenuBar::COLORS));  // the trigger icon in power mode
       }},
      {"trigger_menu", [&] { return (triggerMenu = top<TriggerMenu>(app)) != nullptr; },
       [&] {
         EXPECT_TRUE(triggerMenu->levelButton() && triggerMenu->levelButton()->isEnabled()) << "live with an accessory";
         capture("trigger_menu");
         click(triggerMenu->levelButton());
       }},
      {"picker", [&] { return top<PickerViewMenu>(app) != nullptr; },
       [&] {
         PickerViewMenu* p = top<PickerViewMenu>(app);
         // Opens at the stored level (the default, or the demo's if the demo ran before the
         // accessory came).
         const std::vector<int> preset = trigger::levelPreset(model.power.triggerLevelDbm, false);
         EXPECT_EQ(p->selectedRows(), preset);
         capture("picker_open");
         // Wheel up: earlier rows, wheel down: later ones. Sign to "-", whole part to 20, hundredths to 30.
         for (int k : {0, 1, 2}) {
           const int steps = wanted[k] - p->selectedRows()[k];
           if (steps) click(p->wheel(k), steps < 0 ? "4" : "5", std::abs(steps));
         }
       }},
      {"picker_dialled",
       [&] {
         PickerViewMenu* p = top<PickerViewMenu>(app);
         return p && p->selectedRows() == wanted && !p->wheel(1)->isAutoScrolling() && !p->wheel(2)->isAutoScrolling();
       },
       [&] {
         capture("picker_dialled");
         configuresBefore = configureCount();
         EXPECT_EQ(run({"xdotool", "key", "Escape"}), 0);  // closes the menus; the picker's rows are chosen
       }},
      {"configure_sent",
       [&] { return configureCount() > configuresBefore && fake.configuration().received && !app.menus()->menuCount(); },
       [&] {
         EXPECT_FLOAT_EQ(model.power.triggerLevelDbm, -20.3f);
         // The newest configure command on the OUT endpoint, as the accessory read it.
         const sim::ConfigureState c = fake.configuration();
         Bytes last;
         for (const Bytes& b : accessory->outTransfers())
           if (isConfigure(b)) last = b;
         EXPECT_EQ(c.raw, last);
         const auto hp = fake.profile().hostPower();
         EXPECT_EQ(c.levelCode, trigger::levelCode(-20.3f, 10.0f, hp.slope, hp.offset, true));
         EXPECT_LE(hp.dbm(c.levelCode), -30.3f) << "rising: the code at or below level less attenuation";
         EXPECT_GT(hp.dbm(c.levelCode + 1), -30.3f);
         click(app.menus()->menuBar()->button(MenuBar::MODE));  // the power menu
       }},
      {"power_menu", [&] { return (power = top<PowerMenu>(app)) != nullptr; },
       [&] {
         powerKept = power;  // watched until it has left the screen
         click(power->referenceButton(1));  // GRAB
       }},
      {"grabbed",
       [&] {
         ModelLock lock(model, LOCK_POWER);
         return model.reference.isValid && power->referenceButton(2)->isEnabled();
       },
       [&] {
         capture("power_menu_grabbed");
         EXPECT_EQ(run({"xdotool", "key", "Escape"}), 0);
       }},
      {"menu_gone", [&] { return app.menus()->menuCount() == 0 && !powerKept->getParent(); }, [] {}},
      {"reference_view", [] { return true; },  // a few frames later: the menu's last fade is off the screen
       [&] {
         capture("power_view_reference");
         click(app.menus()->menuBar()->button(MenuBar::MEASURE));
       }},
      {"measure_menu", [&] { return top<PowerMeasureMenu>(app) != nullptr; },
       [&] {
         EXPECT_EQ(top<PowerMeasureMenu>(app)->slotButton(0)->getTitleText(), "Max");
         capture("measure_menu");
       }},
  };

  size_t at = 0;
  std::string failed;
  const auto deadline = SteadyClock::now() + std::chrono::seconds(45);
  auto quit = [] {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
  };
  eng::Director::getInstance()->getScheduler()->schedule(
      [&](float) {
        if (at >= steps.size() || !failed.empty()) return;
        if (steps[at].ready()) {
          steps[at].act();
          if (++at == steps.size()) quit();
        } else if (SteadyClock::now() > deadline) {
          failed = steps[at].name + " (connected " + std::to_string(model.isConnected()) + ", spectrum mode " +
                   std::to_string(model.isSpectrumMode()) + ", roll " + std::to_string(model.isRollMode()) +
                   ", captures sent " + std::to_string(fake.capturesSent()) + ", configure commands " +
                   std::to_string(configureCount()) + ", menus " +
                   std::to_string(app.menus() ? app.menus()->menuCount() : 0) + ")";
          capture("timeout_" + steps[at].name);
          quit();
        }
      },
      nullptr, 0.1f, 100000, 0.5f, false, "power-menus-e2e");
  EXPECT_EQ(app.run(), 0);
  EXPECT_TRUE(failed.empty()) << "timed out waiting for: " << failed;
  EXPECT_EQ(at, steps.size());
}

}  // namespace

// Under Xvfb without a display, then under umockdev-wrapper (the emulated device lives here).
int main(int argc, char** argv) {
  eng::testing::reexecUnderXvfbIfNoDisplay(argc, argv);
  if (!tarvo::test::underUmockdev()) {
    std::vector<char*> args;
    args.push_back(const_cast<char*>("umockdev-wrapper"));
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("umockdev-wrapper", args.data());
    std::fprintf(stderr, "power menus end to end: cannot run umockdev-wrapper: %s\n", std::strerror(errno));
    return 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
