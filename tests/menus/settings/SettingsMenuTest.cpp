// SettingsMenu headless: one table of controls (model before, taps, model after, widget looks),
// the persistence slider's mapping, the configuration stores, and the screenshot's failure path.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <tuple>

#include "SettingsFixture.h"
#include "core/LockOrder.h"
#include "core/persistence/SettingsPersistence.h"
#include "engine/Image.h"
#include "display/spectrum/SpectrumExport.h"
#include "menus/settings/DataLogPickerViewMenu.h"
#include "menus/settings/SettingsMenu.h"

namespace settingstest {
namespace {

using tarvo::AnalyzerModel;
using tarvo::SettingsMenu;
using Pick = std::function<eng::ui::Button*(SettingsMenu*)>;

// One row of the controls table: `before` adjusts the model after the loop's reset, the taps are
// pressed in order on a menu opened after `before`, `after` checks the model, and `looks` checks
// each widget. A null `before` or `after` is skipped; a non-empty `title` needs at least one entry
// in `looks`, because its widget comes from `looks.front()`.
struct ControlCase {
  const char* name;
  std::function<void(AnalyzerModel&)> before;
  std::vector<Pick> taps;
  std::function<void(const AnalyzerModel&)> after;
  std::vector<std::pair<Pick, Look>> looks;
  std::string title;  // of the element or occasion button named by the first look, when set
};

// Widgets are picked through functions rather than stored pointers because every case creates its
// own SettingsMenu. A pick resolves against that case's menu at the moment it is pressed or
// checked.
Pick lines = [](SettingsMenu* m) { return m->linesButton(); };
Pick dots = [](SettingsMenu* m) { return m->dotsButton(); };
Pick gPrev = [](SettingsMenu* m) { return m->graticulePrevious(); };
Pick gElem = [](SettingsMenu* m) { return m->graticuleButton(); };
Pick gNext = [](SettingsMenu* m) { return m->graticuleNext(); };
Pick aPrev = [](SettingsMenu* m) { return m->alertPrevious(); };
Pick aElem = [](SettingsMenu* m) { return m->alertButton(); };
Pick aNext = [](SettingsMenu* m) { return m->alertNext(); };
Pick dbm = [](SettingsMenu* m) { return m->dbmButton(); };
Pick mw = [](SettingsMenu* m) { return m->milliwattButton(); };
Pick start = [](SettingsMenu* m) { return m->startButton(); };
Pick stop = [](SettingsMenu* m) { return m->stopButton(); };

// Used as a case's `before` step. The loop sets connected to false for every case, so only cases
// that pass this (or call it) see an accessory.
void connected(AnalyzerModel& m) { m.setConnected(true); }

// The graticule rows trace one bit mask that the names spell out: crosshairs 1, MAJOR TICS 2,
// MINOR GRID 16, and GRATICULE covering all of 31. For example, 31 with > then the element clears
// 1 to leave 30; < back to GRATICULE then sets 31 again, since not every bit was set. 29 shows
// GRATICULE live because it is chosen only at 31. The alert rows work the same way: ON STARTUP 1,
// ON DISCONNECT 2, ALERTS 3, and three > return to ALERTS.
TEST_F(SettingsTest, ControlsWriteTheModelAndRefreshShowsIt) {
  const std::vector<ControlCase> cases = {
      {"dots", nullptr, {dots}, [](const AnalyzerModel& m) { EXPECT_EQ(m.common.graticuleDots, 1); },
       {{dots, Look::CHOSEN}, {lines, Look::LIVE}}, ""},
      {"lines again", [](AnalyzerModel& m) { m.common.graticuleDots = 1; }, {lines},
       [](const AnalyzerModel& m) { EXPECT_EQ(m.common.graticuleDots, 0); },
       {{lines, Look::CHOSEN}, {dots, Look::LIVE}}, ""},
      {"31: crosshairs off leaves 30", [](AnalyzerModel& m) { m.graticule = 31; }, {gNext, gElem},
       [](const AnalyzerModel& m) { EXPECT_EQ(m.graticule, 30); }, {{gElem, Look::LIVE}}, "CROSSHAIRS"},
      {"30: GRATICULE sets 31 again", [](AnalyzerModel& m) { m.graticule = 31; }, {gNext, gElem, gPrev, gElem},
       [](const AnalyzerModel& m) { EXPECT_EQ(m.graticule, 31); }, {{gElem, Look::CHOSEN}}, "GRATICULE"},
      {"0: GRATICULE sets 31", [](AnalyzerModel& m) { m.graticule = 0; }, {gElem},
       [](const AnalyzerModel& m) { EXPECT_EQ(m.graticule, 31); }, {{gElem, Look::CHOSEN}}, "GRATICULE"},
      {"31: GRATICULE clears all", [](AnalyzerModel& m) { m.graticule = 31; }, {gElem},
       [](const AnalyzerModel& m) { EXPECT_EQ(m.graticule, 0); }, {{gElem, Look::LIVE}}, "GRATICULE"},
      {"29 shows GRATICULE unselected", [](AnalyzerModel& m) { m.graticule = 29; }, {},
       [](const AnalyzerModel& m) { EXPECT_EQ(m.graticule, 29); }, {{gElem, Look::LIVE}}, "GRATICULE"},
      {"< wraps to MINOR GRID, which flips 16", [](AnalyzerModel& m) { m.graticule = 31; }, {gPrev, gElem},
       [](const AnalyzerModel& m) { EXPECT_EQ(m.graticule, 15); }, {{gElem, Look::LIVE}}, "MINOR GRID"},
      {"MAJOR TICS sets 2", [](AnalyzerModel& m) { m.graticule = 0; }, {gNext, gNext, gElem},
       [](const AnalyzerModel& m) { EXPECT_EQ(m.graticule, 2); }, {{gElem, Look::CHOSEN}}, "MAJOR TICS"},
      {"alerts: ON STARTUP off", [](AnalyzerModel& m) { m.alerts = 3; }, {aNext, aElem},
       [](const AnalyzerModel& m) { EXPECT_EQ(m.alerts, 2); }, {{aElem, Look::LIVE}}, "ON STARTUP"},
      {"alerts: < wraps to ON DISCONNECT", [](AnalyzerModel& m) { m.alerts = 0; }, {aPrev, aElem},
       [](const AnalyzerModel& m) { EXPECT_EQ(m.alerts, 2); }, {{aElem, Look::CHOSEN}}, "ON DISCONNECT"},
      {"alerts: 1 -> ALERTS sets 3", [](AnalyzerModel& m) { m.alerts = 1; }, {aElem},
       [](const AnalyzerModel& m) { EXPECT_EQ(m.alerts, 3); }, {{aElem, Look::CHOSEN}}, "ALERTS"},
      {"alerts: three > come back", [](AnalyzerModel& m) { m.alerts = 3; }, {aNext, aNext, aNext, aElem},
       [](const AnalyzerModel& m) { EXPECT_EQ(m.alerts, 0); }, {{aElem, Look::LIVE}}, "ALERTS"},
      {"mW", nullptr, {mw}, [](const AnalyzerModel& m) { EXPECT_EQ(m.common.unitsMilliwatt, 1); },
       {{mw, Look::CHOSEN}, {dbm, Look::LIVE}}, ""},
      {"dBm", [](AnalyzerModel& m) { m.common.unitsMilliwatt = 1; }, {dbm},
       [](const AnalyzerModel& m) { EXPECT_EQ(m.common.unitsMilliwatt, 0); },
       {{dbm, Look::CHOSEN}, {mw, Look::LIVE}}, ""},
      // Data log: only with an accessory; the buttons follow dataLogState.
      {"demo: both disabled, START does nothing", nullptr, {start},
       [](const AnalyzerModel& m) { EXPECT_EQ(m.runtime.dataLogState, tarvo::DATALOG_IDLE); },
       {{start, Look::DISABLED}, {stop, Look::DISABLED}}, ""},
      {"demo while logging: both disabled", [](AnalyzerModel& m) { m.runtime.dataLogState = tarvo::DATALOG_LOGGING; },
       {}, nullptr, {{start, Look::DISABLED}, {stop, Look::DISABLED}}, ""},
      {"START requests the log", connected, {start},
       [](const AnalyzerModel& m) { EXPECT_EQ(m.runtime.dataLogState, tarvo::DATALOG_START_REQUESTED); },
       {{start, Look::DISABLED}, {stop, Look::LIVE}}, ""},
      {"logging: STOP requests the end",
       [](AnalyzerModel& m) {
         connected(m);
         m.runtime.dataLogState = tarvo::DATALOG_LOGGING;
       },
       {stop}, [](const AnalyzerModel& m) { EXPECT_EQ(m.runtime.dataLogState, tarvo::DATALOG_STOP_REQUESTED); },
       {{start, Look::LIVE}, {stop, Look::DISABLED}}, ""},
      {"logging: START is disabled and does nothing",
       [](AnalyzerModel& m) {
         connected(m);
         m.runtime.dataLogState = tarvo::DATALOG_LOGGING;
       },
       {start}, [](const AnalyzerModel& m) { EXPECT_EQ(m.runtime.dataLogState, tarvo::DATALOG_LOGGING); },
       {{start, Look::DISABLED}, {stop, Look::LIVE}}, ""},
      {"idle with an accessory", connected, {}, nullptr, {{start, Look::LIVE}, {stop, Look::DISABLED}}, ""},
  };
  // Every case starts from the same state: no menu, default settings, no accessory and an idle
  // data log. It then applies its own `before` and opens a fresh menu, so that menu's first
  // refresh reads the prepared model.
  for (const ControlCase& c : cases) {
    SCOPED_TRACE(c.name);
    controller->closeAll(false);
    // One frame after closeAll lets the closing finish before the next menu is pushed.
    frames(1);
    model.resetSettings();
    model.setConnected(false);
    model.runtime.dataLogState = tarvo::DATALOG_IDLE;
    if (c.before) c.before(model);
    SettingsMenu* menu = open(SettingsMenu::create(controller->context()));
    ASSERT_NE(menu, nullptr);
    for (const Pick& p : c.taps) press(p(menu));
    if (c.after) c.after(model);
    // Looks are compared as names, so a failure prints "live"/"chosen"/"disabled" instead of enum
    // numbers.
    for (const auto& [pick, look] : c.looks) EXPECT_STREQ(name(lookOf(pick(menu))), name(look));
    if (!c.title.empty()) {
      EXPECT_EQ(c.looks.front().first(menu)->getTitleText(), c.title);
    }
    // `calls` is never cleared between cases, so this one check also covers every earlier case of
    // the table.
    EXPECT_TRUE(calls.calls.empty()) << "no control of this page talks to the controller";
  }
}

// RECORD: live only with an accessory, START / STOP write recordState and let the recorder act
// at once; the buttons follow the state the recorder leaves (it ends a recording on unplug).
TEST_F(SettingsTest, RecordRowRequestsAndFollowsTheRecorder) {
  // The fixture's model starts without an accessory, so both record buttons are disabled and a
  // press on START changes nothing.
  SettingsMenu* menu = open(SettingsMenu::create(controller->context()));
  EXPECT_STREQ(name(lookOf(menu->recordStartButton())), "disabled");
  EXPECT_STREQ(name(lookOf(menu->recordStopButton())), "disabled");
  press(menu->recordStartButton());
  EXPECT_EQ(model.runtime.recordState, tarvo::RECORD_IDLE) << "nothing to record in demo playback";

  // No reopen or tap follows: a single frame must be enough for the open page to show the new
  // connection state.
  model.setConnected(true);  // the page follows by itself
  frames(1);
  EXPECT_STREQ(name(lookOf(menu->recordStartButton())), "live");
  EXPECT_STREQ(name(lookOf(menu->recordStopButton())), "disabled");
  press(menu->recordStartButton());
  EXPECT_EQ(model.runtime.recordState, tarvo::RECORD_START_REQUESTED);
  // START both writes RECORD_START_REQUESTED and tells the acquisition control at once, which the
  // Recording double logs as "record".
  EXPECT_EQ(calls.calls, std::vector<std::string>{"record"});
  EXPECT_STREQ(name(lookOf(menu->recordStartButton())), "disabled");
  EXPECT_STREQ(name(lookOf(menu->recordStopButton())), "live");
  // Stands in for the recorder taking the request, so that STOP is tried from the recording state.
  model.runtime.recordState = tarvo::RECORD_RECORDING;  // the recorder took it
  press(menu->recordStopButton());
  EXPECT_EQ(model.runtime.recordState, tarvo::RECORD_STOP_REQUESTED);
  EXPECT_EQ(calls.calls, (std::vector<std::string>{"record", "record"}));
  // Stands in for the recorder ending the recording on unplug. The next frame must bring START
  // back without any tap.
  model.runtime.recordState = tarvo::RECORD_IDLE;  // the accessory went away
  frames(1);
  EXPECT_STREQ(name(lookOf(menu->recordStartButton())), "live");
  EXPECT_EQ(model.runtime.dataLogState, tarvo::DATALOG_IDLE) << "the data log is another row";
}

// EXPORT writes the view on screen (heat map here) as a PNG into the data folder and says so;
// without sweeps it says why not; the power view has nothing to export.
TEST_F(SettingsTest, ExportWritesTheCurrentViewOrSaysWhyNot) {
  // Mode 0 is the power view in this test: EXPORT is disabled there. The menu is closed and
  // reopened below, so the page is built for the other mode.
  model.common.spectrumMode = 0;
  SettingsMenu* menu = open(SettingsMenu::create(controller->context()));
  EXPECT_STREQ(name(lookOf(menu->exportButton())), "disabled");
  controller->closeAll(false);
  frames(1);

  // Mode 1 with no sweeps yet: EXPORT is live but must answer with the failure alert and write
  // nothing.
  model.common.spectrumMode = 1;
  menu = open(SettingsMenu::create(controller->context()));
  EXPECT_STREQ(name(lookOf(menu->exportButton())), "live");
  press(menu->exportButton());
  tarvo::AlertViewLayer* alert = tarvo::AlertViewLayer::frontmost();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->titleLabel()->getString(), "Cannot export picture");
  alert->pressButton(0);
  frames(1);

  // Device info decides the export's layout. The same info is fed to spectrumImageSpecFor below to
  // predict the PNG size.
  tarvo::DeviceInfo info;
  info.generationCode = tarvo::GENERATION_TARVO2;
  info.band1BinsShown = 245;
  info.band1AmplitudeLevels = 216;
  model.setDeviceInfo(info);
  {
    // The braces limit the spectrum lock to the appends. It is released before the tap, which runs
    // a frame.
    tarvo::ModelLock lock(model, tarvo::LOCK_SPECTRUM);
    std::vector<float> sweep(256);
    for (int r = 0; r < 40; ++r) {
      // Each of the 40 sweeps is the ramp (i + r) % 60 shifted by one bin per row, so values lie
      // between -90 and -31. For example, row 0, bin 59 gives -31.
      for (int i = 0; i < 256; ++i) sweep[static_cast<size_t>(i)] = -90.0f + static_cast<float>((i + r) % 60);
      model.spectrumStore(0).sweepHistory.append(sweep.data(), 256);
    }
  }
  press(menu->exportButton());
  alert = tarvo::AlertViewLayer::frontmost();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->titleLabel()->getString(), "Picture exported");
  alert->pressButton(0);
  frames(1);
  std::vector<std::string> names;
  // The folder was created empty in SetUp, so exactly one entry means the export wrote one file
  // and no leftovers.
  for (const auto& e : std::filesystem::directory_iterator(data)) names.push_back(e.path().filename());
  ASSERT_EQ(names.size(), 1u);
  // rfind at position 0 only matches at the start, so this checks the name begins with "Tarvo_".
  EXPECT_EQ(names[0].rfind("Tarvo_", 0), 0u);
  EXPECT_NE(names[0].find("_heatmap.png"), std::string::npos) << names[0];
  eng::Image png;
  ASSERT_TRUE(eng::loadPng(data + names[0], png));
  // The expected size comes from the same layout functions, with 40 rows to match the sweeps
  // appended above.
  const tarvo::SpectrumImageLayout l = tarvo::spectrumImageLayout([&] {
    tarvo::SpectrumImageSpec spec;
    tarvo::spectrumImageSpecFor(*model.deviceInfo(), 0, tarvo::SpectrumImageView::HEAT_MAP, model.spectrum, 40, spec);
    return spec;
  }());
  EXPECT_EQ(png.width, l.width);
  EXPECT_EQ(png.height, l.height);
  EXPECT_TRUE(calls.calls.empty());
}

// percent -> seconds, and what the page shows for a setting.
TEST_F(SettingsTest, PersistSliderEndsAndRoundTrip) {
  // The first three rows fit a straight line from 0.1 s to 20 s. 50 % gives 0.1 + 0.5 × 19.9 =
  // 10.05 s, which the page shows with one decimal as "10.1s".
  struct Row {
    int percent;
    float seconds;
    const char* text;
  };
  for (const Row& r : {Row{0, 0.1f, "0.1s"}, Row{100, 20.0f, "20.0s"}, Row{50, 10.05f, "10.1s"}}) {
    SCOPED_TRACE(r.percent);
    EXPECT_NEAR(SettingsMenu::persistSecondsForPercent(r.percent), r.seconds, 1e-4);
    EXPECT_EQ(SettingsMenu::persistText(SettingsMenu::persistSecondsForPercent(r.percent)), r.text);
  }
  // Out-of-range percents clamp to the two ends instead of extrapolating.
  EXPECT_FLOAT_EQ(SettingsMenu::persistSecondsForPercent(-5), 0.1f);
  EXPECT_FLOAT_EQ(SettingsMenu::persistSecondsForPercent(150), 20.0f);
  // NaN and values above the range map back to the slider's ends, 0 and 100.
  EXPECT_EQ(SettingsMenu::persistPercent(std::nanf("")), 0);
  EXPECT_EQ(SettingsMenu::persistPercent(500.f), 100);
  // Every percent the slider can set shows as itself after the refresh.
  for (int p = 0; p <= 100; ++p) EXPECT_EQ(SettingsMenu::persistPercent(SettingsMenu::persistSecondsForPercent(p)), p);

  // Touches at the slider's two ends.
  SettingsMenu* menu = open(SettingsMenu::create(controller->context()));
  // Taps half a pixel inside each end of the slider in world coordinates, at its vertical middle,
  // so each touch lands on the track.
  const eng::Rect r = world(menu->persistSlider());
  for (auto [x, seconds, text] : {std::tuple{r.getMinX() + 0.5f, 0.1f, "0.1s"}, std::tuple{r.getMaxX() - 0.5f, 20.0f, "20.0s"}}) {
    tap(eng::Vec2(x, r.getMidY()));
    frames(1);
    EXPECT_NEAR(model.power.persistSeconds, seconds, 1e-4);
    EXPECT_EQ(menu->persistValue()->getString(), text);
  }
}

// Fills every store the three buttons must clear.
void fillStores(AnalyzerModel& m) {
  // LOCK_ALL covers every store written here. The 600-value row is long enough for the larger of
  // the two appends (100 and 512 values).
  tarvo::ModelLock lock(m, tarvo::LOCK_ALL);
  const std::vector<float> row(600, -80.f);
  m.band24.sweepHistory.append(row.data(), 100);
  m.band5.sweepHistory.append(row.data(), 512);
  m.accessPoints.push_back(std::make_unique<tarvo::AccessPoint>());
  m.powerTraces().push_back(std::vector<float>(10, -30.f));
}

// Reads the same stores under the same lock as fillStores. Every step of the test below must leave
// all four empty.
void expectEmptyStores(AnalyzerModel& m) {
  tarvo::ModelLock lock(m, tarvo::LOCK_ALL);
  EXPECT_EQ(m.band24.sweepHistory.size(), 0);
  EXPECT_EQ(m.band5.sweepHistory.size(), 0);
  EXPECT_TRUE(m.accessPoints.empty());
  EXPECT_TRUE(m.powerTraces().empty());
}

// Reads the raw bytes stored under "config<slot>.<key>", for example "config1.graticule". This
// lets two slots be compared without decoding them.
std::vector<uint8_t> blob(int slot, const std::string& key) {
  return eng::UserDefault::getInstance().getDataForKey(("config" + std::to_string(slot) + "." + key).c_str());
}

// SAVE, RESET and LOAD each clear the acquired data; LOAD brings back what SAVE stored, byte for
// byte (compared through a second save into another slot).
TEST_F(SettingsTest, SaveResetLoadClearTheStoresAndRestoreEverySetting) {
  // The menu is opened before the settings change. The page must therefore pick up LOAD and RESET
  // by its own refresh.
  SettingsMenu* menu = open(SettingsMenu::create(controller->context()));
  model.graticule = 5;
  model.alerts = 1;
  model.common.graticuleDots = 1;
  model.common.unitsMilliwatt = 1;
  model.power.persistSeconds = 7.5f;
  model.spectrum.band = 1;
  model.cursors.cursorsShown = 1;
  model.demo.demoHardware = 1;
  model.demo.demoSignal = 3;
  fillStores(model);
  // SAVE must store the settings above and also clear the acquired data filled just before.
  press(menu->saveButton(2));
  expectEmptyStores(model);
  // Per its message, slot 1 is written straight from the model as a reference. After LOAD, slot 3
  // is written the same way, and the two are compared key by key.
  ASSERT_TRUE(tarvo::saveConfiguration(model, 1)) << "reference copy of what CONFIG 2 holds";

  fillStores(model);
  press(menu->resetButton());
  expectEmptyStores(model);
  // 31 and 0 are the defaults that RESET brings back, and the mW button turns normal on the open
  // page.
  EXPECT_EQ(model.graticule, 31);
  EXPECT_EQ(model.common.unitsMilliwatt, 0);
  EXPECT_EQ(menu->milliwattButton()->getTitleColor(), tarvo::TITLE_NORMAL) << "the page shows the reset";

  fillStores(model);
  // LOAD clears the stores as well and restores the settings, including the persistence text
  // "7.5s" on the page.
  press(menu->loadButton(2));
  expectEmptyStores(model);
  EXPECT_EQ(model.graticule, 5);
  EXPECT_FLOAT_EQ(model.power.persistSeconds, 7.5f);
  EXPECT_EQ(menu->persistValue()->getString(), "7.5s");
  EXPECT_EQ(menu->milliwattButton()->getTitleColor(), tarvo::TITLE_SELECTED);
  ASSERT_TRUE(tarvo::saveConfiguration(model, 3));
  // These nine keys cover every record the configuration holds. Equal bytes between slots 1 and 3
  // show that LOAD restored each setting exactly.
  for (const char* key : {"graticule", "alerts", "cursors", "common_settings", "spectrum_settings", "power_setting",
                          "power_channel0", "reference_channel0", "demo"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(blob(1, key), blob(3, key));
  }
  EXPECT_EQ(eng::UserDefault::getInstance().getIntegerForKey("config3.graticule", -1), 5);

  // A slot never written loads the defaults (and the stores are cleared all the same).
  fillStores(model);
  // A load known to give 5 first. The load after it can then only reach 31 through the defaults,
  // not by leaving the model as it was.
  press(menu->loadButton(1 + 2));  // slot 3 was written above: use it as a control
  EXPECT_EQ(model.graticule, 5);
  // Overwrites this version key with -1 before the load. The expectation below is the same default
  // 31 that RESET gave, with the stores cleared all the same.
  eng::UserDefault::getInstance().setIntegerForKey("config1.version", -1);
  press(menu->loadButton(1));
  EXPECT_EQ(model.graticule, 31);
  expectEmptyStores(model);
  EXPECT_TRUE(calls.calls.empty());
}

// MANAGE FILES pushes a second menu over the settings page. After the fade-in, the top menu must
// be the file picker.
TEST_F(SettingsTest, ManageFilesStacksTheFileManager) {
  SettingsMenu* menu = open(SettingsMenu::create(controller->context()));
  press(menu->manageFilesButton());
  seconds(0.6f);
  // Two menus, so the settings page stays underneath and the picker did not replace it.
  ASSERT_EQ(controller->menuCount(), 2u);
  EXPECT_NE(dynamic_cast<tarvo::DataLogPickerViewMenu*>(controller->topMenu()), nullptr);
}

// Headless there is no frame to read: the capture fails, and the page says so instead of
// pretending. The menus are gone at once, before the frame that would be captured.
TEST_F(SettingsTest, ScreenshotClosesTheMenusAtOnceAndReportsAFailedCapture) {
  // Only the tap and no frame: the checks below see the state before any frame could be captured.
  SettingsMenu* menu = open(SettingsMenu::create(controller->context()));
  tap(centre(menu->screenshotButton()));
  EXPECT_EQ(controller->menuCount(), 0u);
  EXPECT_EQ(controller->dimmingLayer(), nullptr);
  // Two frames let the failed capture report itself as an alert.
  frames(2);
  tarvo::AlertViewLayer* alert = tarvo::AlertViewLayer::frontmost();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->titleLabel()->getString(), "Cannot save screenshot");
  alert->pressButton(0);
  frames(1);
  EXPECT_EQ(tarvo::AlertViewLayer::frontmost(), nullptr);
  // Nothing was written under a screenshot's name.
  std::vector<std::string> names;
  // Nothing at all may appear in the data folder, neither a file nor a temporary.
  for (const auto& e : std::filesystem::directory_iterator(data)) names.push_back(e.path().filename());
  EXPECT_TRUE(names.empty());
}

// A full disk (the file-size limit stands in for it): the PNG writer reports failure and leaves
// neither the final name nor its temporary behind. Run in a child, so the limit stays there.
TEST(ScreenshotFullDisk, FailsAndLeavesNoHalfWrittenFile) {
  // A standalone test without the fixture: only the PNG writer and a temporary directory are
  // involved.
  tarvo::testing::TempDir dir;
  const std::string path = dir.file("Tarvo_20261213_080000.png");
  eng::Image image;
  image.width = 400;
  image.height = 300;
  // 400 × 300 × 4 = 480,000 bytes of RGBA, set against a file-size limit of 4096 bytes in the
  // child.
  image.rgba.resize(size_t(400) * 300 * 4);
  for (size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
  // The limit is set only in the forked child, so the rest of the test process can still write
  // files.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Ignoring SIGXFSZ turns a write past the limit into a failed write instead of killing the
    // child.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string error;
    // The exit code is inverted: 0 means savePng reported failure, which is what the parent
    // expects.
    _exit(eng::savePng(path, image, true, &error) ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal has no exit status to read, so a normal exit is required first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the writer claimed success";
  struct stat st {};
  EXPECT_NE(::lstat(path.c_str(), &st), 0) << "no file under the final name";
  // Checks the temporary under the final name plus ".part", as well as the final name above.
  EXPECT_NE(::lstat((path + ".part").c_str(), &st), 0) << "no temporary left behind";
  // Without the limit the same image is written.
  EXPECT_TRUE(eng::savePng(path, image, true, nullptr));
  EXPECT_EQ(::lstat(path.c_str(), &st), 0);
}

}  // namespace
}  // namespace settingstest
