// DemoMenu headless: one table of picker choices (model before, the row chosen, model after,
// what the controller was asked), the picker's rows and presets, and the SSID buttons' looks.
#include <filesystem>

#include "SettingsFixture.h"
#include "menus/settings/DemoMenu.h"

namespace settingstest {
namespace {

using tarvo::DemoMenu;

class DemoMenuTest : public SettingsTest {
 protected:
  DemoMenu* openDemo() { return open(DemoMenu::create(controller->context())); }
  // Opens the picker with `button`, returns it after its fade.
  tarvo::PickerViewMenu* openPicker(eng::ui::Button* button) {
    press(button);
    seconds(0.6f);
    auto* picker = dynamic_cast<tarvo::PickerViewMenu*>(controller->topMenu());
    EXPECT_NE(picker, nullptr);
    return picker;
  }
  // Chooses `row` (a tap-like scroll) and closes the picker by tapping outside it.
  void chooseAndClose(tarvo::PickerViewMenu* picker, int row) {
    // Closes the picker with popMenu rather than a tap outside it; the 0.6 s fade and one more
    // frame let the demo menu apply the choice before the caller checks the model.
    picker->selectRows({row});
    seconds(1.0f);
    controller->popMenu();
    seconds(0.6f);
    frames(1);
  }
};

TEST_F(DemoMenuTest, ChoicesWriteTheModelAndAskTheControllerOnlyOnChange) {
  struct Case {
    const char* name;
    int hardware, signal;
    bool signalPicker;
    int row;
    int hardwareAfter, signalAfter;
    std::vector<std::string> calls;
    const char* hardwareTitle;
    const char* signalTitle;
  };
  // Hardware rows are 0 to 2 and signal rows are NONE, WIFI, DECT, DSS. In the last case hardware
  // 2 offers only two signal rows, so row 3 is ignored, the preset row 1 stays chosen, and as the
  // signal is unchanged there is no call.
  const std::vector<Case> cases = {
      {"same hardware again", 1, 1, false, 1, 1, 1, {}, "Tarvo-Pro", "WIFI"},
      {"another hardware restarts discovery", 1, 1, false, 2, 2, 1, {"restart-demo"}, "Tarvo 5x", "WIFI"},
      {"first generation", 2, 1, false, 0, 0, 1, {"restart-demo"}, "Tarvo", "WIFI"},
      {"same signal again", 1, 2, true, 2, 1, 2, {}, "Tarvo-Pro", "DECT"},
      {"another signal reconfigures with reset", 1, 1, true, 3, 1, 3, {"reconfigure+reset"}, "Tarvo-Pro", "DSS"},
      {"NONE", 0, 3, true, 0, 0, 0, {"reconfigure+reset"}, "Tarvo", "NONE"},
      {"dual band: WIFI of two rows", 2, 0, true, 1, 2, 1, {"reconfigure+reset"}, "Tarvo 5x", "WIFI"},
      {"dual band: a row beyond the two is not taken", 2, 1, true, 3, 2, 1, {}, "Tarvo 5x", "WIFI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from no open menus and an empty call record, so the calls compared belong
    // only to this case.
    controller->closeAll(false);
    frames(1);
    calls.calls.clear();
    model.demo.demoHardware = static_cast<uint8_t>(c.hardware);
    model.demo.demoSignal = static_cast<uint8_t>(c.signal);
    DemoMenu* menu = openDemo();
    tarvo::PickerViewMenu* picker = openPicker(c.signalPicker ? menu->signalButton() : menu->hardwareButton());
    ASSERT_NE(picker, nullptr);
    // editKind names the picker that is open and is EDIT_NONE again once it closes.
    EXPECT_EQ(menu->editKind(), c.signalPicker ? DemoMenu::EDIT_SIGNAL : DemoMenu::EDIT_HARDWARE);
    chooseAndClose(picker, c.row);
    EXPECT_EQ(controller->topMenu(), menu);
    EXPECT_EQ(model.demo.demoHardware, c.hardwareAfter);
    EXPECT_EQ(model.demo.demoSignal, c.signalAfter);
    EXPECT_EQ(calls.calls, c.calls);
    EXPECT_EQ(menu->editKind(), DemoMenu::EDIT_NONE);
    EXPECT_EQ(menu->hardwareButton()->getTitleText(), c.hardwareTitle);
    EXPECT_EQ(menu->signalButton()->getTitleText(), c.signalTitle);
  }
}

// The picker's rows and its preset row per model value.
TEST_F(DemoMenuTest, PickerRowsAndPresets) {
  struct Case {
    bool signalPicker;
    int hardware, signal;
    std::vector<std::string> titles;
    int preset;
    const char* signalTitle;
  };
  const std::vector<std::string> all = {"NONE", "WIFI", "DECT", "DSS"};
  const std::vector<std::string> hw = {"Tarvo", "Tarvo-Pro", "Tarvo 5x"};
  // Hardware 7 presets row 0 and signal 9 shows Unknown on the button; with dual-band hardware,
  // DECT or DSS has no row, so row 0 is preset while the model and the button keep the old value.
  const std::vector<Case> cases = {
      {false, 0, 1, hw, 0, "WIFI"},       {false, 1, 1, hw, 1, "WIFI"},      {false, 2, 1, hw, 2, "WIFI"},
      {false, 7, 1, hw, 0, "WIFI"},       {true, 1, 3, all, 3, "DSS"},       {true, 0, 9, all, 0, "Unknown"},
      // Dual band offers two rows; an earlier DECT or DSS stays in the model and on the button.
      {true, 2, 2, {"NONE", "WIFI"}, 0, "DECT"}, {true, 2, 3, {"NONE", "WIFI"}, 0, "DSS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hardware) + "/" + std::to_string(c.signal));
    controller->closeAll(false);
    frames(1);
    model.demo.demoHardware = static_cast<uint8_t>(c.hardware);
    model.demo.demoSignal = static_cast<uint8_t>(c.signal);
    DemoMenu* menu = openDemo();
    tarvo::PickerViewMenu* picker = openPicker(c.signalPicker ? menu->signalButton() : menu->hardwareButton());
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(picker->componentCount(), 1);
    std::vector<std::string> titles;
    // The titles come from the menu because the demo menu answers titleForRow for its picker.
    for (int r = 0; r < picker->rowCount(0); ++r) titles.push_back(menu->titleForRow(0, r));
    EXPECT_EQ(titles, c.titles);
    EXPECT_EQ(picker->selectedRows(), std::vector<int>{c.preset});
    EXPECT_EQ(model.demo.demoSignal, c.signal) << "opening changes nothing";
    EXPECT_EQ(menu->signalButton()->getTitleText(), c.signalTitle);
  }
}

TEST_F(DemoMenuTest, SsidButtonsLiveOnlyForWifiOnLaterHardware) {
  struct Case {
    int hardware, signal, ssid;
    bool tapOn;
    Look off, on;
    int ssidAfter;
  };
  // The SSID buttons are live only for hardware 1 or 2 with signal 1, the one matching demoSsid
  // showing as chosen; otherwise both are disabled and a tap on ON leaves demoSsid as it was.
  const std::vector<Case> cases = {
      {0, 1, 1, false, Look::DISABLED, Look::DISABLED, 1},  // first generation: whatever demoSsid holds
      {0, 1, 0, true, Look::DISABLED, Look::DISABLED, 0},   // disabled: the tap does nothing
      {1, 2, 1, false, Look::DISABLED, Look::DISABLED, 1},  // not WIFI
      {1, 1, 1, false, Look::LIVE, Look::CHOSEN, 1},
      {2, 1, 0, false, Look::CHOSEN, Look::LIVE, 0},
      {2, 1, 0, true, Look::LIVE, Look::CHOSEN, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hardware) + "/" + std::to_string(c.signal) + "/" + std::to_string(c.ssid));
    controller->closeAll(false);
    frames(1);
    calls.calls.clear();
    model.demo.demoHardware = static_cast<uint8_t>(c.hardware);
    model.demo.demoSignal = static_cast<uint8_t>(c.signal);
    model.demo.demoSsid = static_cast<uint8_t>(c.ssid);
    DemoMenu* menu = openDemo();
    if (c.tapOn) press(menu->ssidOnButton());
    EXPECT_EQ(model.demo.demoSsid, c.ssidAfter);
    EXPECT_STREQ(name(lookOf(menu->ssidOffButton())), name(c.off));
    EXPECT_STREQ(name(lookOf(menu->ssidOnButton())), name(c.on));
    EXPECT_TRUE(calls.calls.empty());
  }
  // OFF after ON.
  press(dynamic_cast<DemoMenu*>(controller->topMenu())->ssidOffButton());
  EXPECT_EQ(model.demo.demoSsid, 0);
}

// The labels line up: every value widget starts at the same x.
TEST_F(DemoMenuTest, ValueWidgetsLineUp) {
  DemoMenu* menu = openDemo();
  // Both value buttons start at the same x within half a point, and the ON button's right edge
  // meets the hardware button's right edge.
  const float x = world(menu->hardwareButton()).getMinX();
  EXPECT_NEAR(world(menu->signalButton()).getMinX(), x, 0.5f);
  EXPECT_NEAR(world(menu->ssidOffButton()).getMinX(), x, 0.5f);
  EXPECT_NEAR(world(menu->ssidOnButton()).getMaxX(), world(menu->hardwareButton()).getMaxX(), 0.5f);
}


// RECORDING: BUILT-IN and the recording folders, newest first with generation and length; a
// playable one is replayed (hardware and signal follow it), a damaged or unknown one is refused
// with an alert; another hardware goes back to the built-in recordings.
TEST_F(DemoMenuTest, RecordingPickerOffersTheFoldersAndRefusesDamagedOnes) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(data) / "recordings";
  // One readable recording copies three packet files from the built-in resources; a second copies
  // one and cuts it to 20 bytes; an empty notes folder has no known layout.
  const fs::path builtIn = fs::path(TARVO_BINARY_DIR) / "res/packets/Tarvo2";
  const fs::path good = root / "20261213_101500";
  fs::create_directories(good / "packets/Tarvo2");
  for (const char* f : {"Tarvo2_discover.bin", "Tarvo2_settings.bin", "Tarvo2_spectrumNone.bin"})
    fs::copy_file(builtIn / f, good / "packets/Tarvo2" / f);
  const fs::path damaged = root / "20261213_111500";
  fs::create_directories(damaged / "packets/Tarvo2");
  fs::copy_file(builtIn / "Tarvo2_discover.bin", damaged / "packets/Tarvo2/Tarvo2_discover.bin");
  fs::resize_file(damaged / "packets/Tarvo2/Tarvo2_discover.bin", 20);
  fs::create_directories(root / "notes");

  model.demo.demoHardware = 2;
  model.demo.demoSignal = 1;
  DemoMenu* menu = openDemo();
  EXPECT_EQ(menu->recordingButton()->getTitleText(), "BUILT-IN");
  tarvo::PickerViewMenu* picker = openPicker(menu->recordingButton());
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(menu->editKind(), DemoMenu::EDIT_RECORDING);
  // The expected length text is taken from inspecting the good recording rather than written out
  // as a number.
  const tarvo::RecordingSummary summary = tarvo::inspectRecording(good.string());
  std::vector<std::string> titles;
  for (int r = 0; r < picker->rowCount(0); ++r) titles.push_back(menu->titleForRow(0, r));
  // BUILT-IN comes first and each folder follows with its status: DAMAGED, the hardware name with
  // its length, or UNKNOWN LAYOUT.
  EXPECT_EQ(titles, (std::vector<std::string>{"BUILT-IN", "20261213_111500 DAMAGED",
                                               "20261213_101500 Tarvo-Pro " +
                                                   tarvo::formatRecordingLength(summary.seconds),
                                               "notes UNKNOWN LAYOUT"}));
  EXPECT_EQ(picker->selectedRows(), std::vector<int>{0});

  // The damaged one: refused, nothing changes.
  chooseAndClose(picker, 1);
  tarvo::AlertViewLayer* alert = tarvo::AlertViewLayer::frontmost();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->titleLabel()->getString(), "Cannot replay recording");
  alert->pressButton(0);
  frames(1);
  EXPECT_TRUE(calls.calls.empty());
  EXPECT_EQ(model.demo.demoHardware, 2);

  // The playable one: replayed; hardware and signal show what it holds (NONE here).
  chooseAndClose(openPicker(menu->recordingButton()), 2);
  EXPECT_EQ(calls.calls, std::vector<std::string>{"play:" + good.string()});
  EXPECT_EQ(model.demo.demoHardware, 1);
  EXPECT_EQ(model.demo.demoSignal, 0);
  EXPECT_EQ(menu->recordingButton()->getTitleText(), "20261213_101500");
  EXPECT_EQ(menu->hardwareButton()->getTitleText(), "Tarvo-Pro");
  EXPECT_EQ(menu->signalButton()->getTitleText(), "NONE");
  // Reopening presets the playing recording's row, and choosing it again adds no call.
  picker = openPicker(menu->recordingButton());
  EXPECT_EQ(picker->selectedRows(), std::vector<int>{2}) << "the playing recording is preset";
  chooseAndClose(picker, 2);
  EXPECT_EQ(calls.calls.size(), 1u) << "the same recording again changes nothing";

  // Another hardware: back to the built-in recordings.
  chooseAndClose(openPicker(menu->hardwareButton()), 2);
  EXPECT_EQ(calls.calls.back(), "play:");
  EXPECT_EQ(menu->recordingButton()->getTitleText(), "BUILT-IN");
  EXPECT_EQ(model.demo.demoHardware, 2);
}

}  // namespace
}  // namespace settingstest
