// The main scene on the deterministic frame step: when it rebuilds, what it builds, the
// watermark, the 5 GHz guard, aging, label texts and layout, graticule changes and resizes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "DisplayFixture.h"
#include "core/ValueFormat.h"

using namespace tarvo;
using displaytest::FakeTable;
using displaytest::SceneTest;

namespace {

// Device info that allows spectrum on both bands, so the 5 GHz band is not forced back to 2.4 GHz.
DeviceInfo dualBand() {
  DeviceInfo info;
  info.band1SpectrumCapable = true;
  info.band2SpectrumCapable = true;
  return info;
}

}  // namespace

// --- rebuild cycle ---------------------------------------------------------------------------

TEST_F(SceneTest, RebuildsOnFirstFrameAndNeverOnSteadyFrames) {
  MainScene* s = runScene();
  // Rebuilds done while entering are counted first, so the checks below isolate the rebuilds
  // caused by frames.
  const uint64_t afterEnter = s->rebuildCount();
  frames(1);
  EXPECT_EQ(s->rebuildCount(), afterEnter + 1) << "the first frame rebuilds (needs-layout starts set)";
  frames(120);
  EXPECT_EQ(s->rebuildCount(), afterEnter + 1) << "two seconds of steady frames";
}

// Every change to one of the mode-key settings (spectrum mode, display mode, band, SSID markers)
// causes exactly one rebuild on the next frame and none after it.
TEST_F(SceneTest, EachChangeOfTheModeKeyRebuildsOnce) {
  model.setDeviceInfo(dualBand());
  MainScene* s = runScene();
  // Two frames let the initial rebuild happen before counting starts.
  frames(2);
  struct Row {
    const char* name;
    std::function<void(AnalyzerModel&)> change;
  };
  const Row rows[] = {
      {"spectrumMode off", [](AnalyzerModel& m) { m.common.spectrumMode = 0; }},
      {"spectrumMode on", [](AnalyzerModel& m) { m.common.spectrumMode = 1; }},
      {"waterfall view", [](AnalyzerModel& m) { m.spectrum.displayMode = 1; }},
      {"trace view", [](AnalyzerModel& m) { m.spectrum.displayMode = 0; }},
      {"5 GHz band", [](AnalyzerModel& m) { m.spectrum.band = BAND_5G; }},
      {"2.4 GHz band", [](AnalyzerModel& m) { m.spectrum.band = BAND_2G4; }},
      {"SSID markers off", [](AnalyzerModel& m) { m.spectrum.ssidEnabled = 0; }},
      {"SSID markers on", [](AnalyzerModel& m) { m.spectrum.ssidEnabled = 1; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const uint64_t before = s->rebuildCount();
    row.change(model);
    frames(1);
    EXPECT_EQ(s->rebuildCount(), before + 1);
    // Thirty more frames show the new key was stored and is not seen as changed again.
    frames(30);
    EXPECT_EQ(s->rebuildCount(), before + 1);
  }
}

// Units, cursors, graticule, trace types and the connection are outside the mode key, so changing
// them causes no rebuild.
TEST_F(SceneTest, SettingsOutsideTheModeKeyDoNotRebuild) {
  MainScene* s = runScene();
  frames(2);
  const uint64_t before = s->rebuildCount();
  model.common.unitsMilliwatt = 1;
  model.cursors.cursorsShown = 1;
  model.graticule = 5;
  model.spectrum.traceTypes[1] = TRACE_MAX_HOLD;
  model.setConnected(true);
  frames(10);
  EXPECT_EQ(s->rebuildCount(), before);
}

TEST_F(SceneTest, ResizeRebuildsOnTheNextFrameOnly) {
  MainScene* s = runScene();
  frames(2);
  const uint64_t before = s->rebuildCount();
  eng::Director::getInstance()->setDesignSize(eng::Size(1280, 800));
  frames(1);  // visit notices the resize after this frame's update
  EXPECT_EQ(s->rebuildCount(), before);
  frames(1);
  EXPECT_EQ(s->rebuildCount(), before + 1);
  frames(30);
  EXPECT_EQ(s->rebuildCount(), before + 1);
  // The new grid covers the plot area of the new size.
  EXPECT_EQ(s->grid()->getContentSize(), eng::Size(1280, 800 - 75));
}

// --- what a rebuild builds -------------------------------------------------------------------

TEST_F(SceneTest, LayersOfEachViewInDrawOrder) {
  struct Row {
    const char* name;
    int spectrumMode, displayMode, ssidEnabled;
    std::vector<std::string> order;
  };
  // A display mode other than 0 or 1 builds no layers at all, not even grid and overlay.
  const Row rows[] = {
      {"trace view", 1, 0, 1, {"grid", "trace", "ssid", "cursors", "guide", "overlay"}},
      {"trace view without markers", 1, 0, 0, {"grid", "trace", "cursors", "guide", "overlay"}},
      {"waterfall view", 1, 1, 1, {"grid", "waterfall", "cursors", "threshold", "guide", "overlay"}},
      {"power mode", 0, 0, 1, {"grid", "power", "cursors", "powerUI", "overlay"}},
      {"unknown view", 1, 7, 1, {}},
  };
  // The rows run in sequence on one scene. Each change is picked up by a single frame, after which
  // the layers are listed by name in draw order.
  MainScene* s = runScene();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    model.common.spectrumMode = row.spectrumMode;
    model.spectrum.displayMode = row.displayMode;
    model.spectrum.ssidEnabled = row.ssidEnabled;
    frames(1);
    EXPECT_EQ(displayLayerOrder(s), row.order);
  }
}

// The grid covers the plot area above the 75-point readout strip. The other layers get that area
// inset by one point on each side: 960 × 565 at (0, 75) becomes 958 × 563 at (1, 76).
TEST_F(SceneTest, LayersSitOnTheInnerPlotAreaAndTheGridOnThePlotArea) {
  MainScene* s = runScene();
  frames(1);
  ASSERT_TRUE(s->grid());
  EXPECT_EQ(s->grid()->getPosition(), eng::Vec2(0, 75));
  EXPECT_EQ(s->grid()->getContentSize(), eng::Size(960, 565));
  EXPECT_EQ(lastArea, eng::Rect(1, 76, 958, 563));
  EXPECT_EQ(s->overlay()->getPosition(), eng::Vec2(1, 76));
  EXPECT_EQ(s->overlay()->getContentSize(), eng::Size(958, 563));
  EXPECT_TRUE(s->overlay()->spectrumMode());
  EXPECT_TRUE(s->overlay()->band24());
  EXPECT_FALSE(s->overlay()->waterfall());
}

TEST_F(SceneTest, WithoutFactoryEntriesOnlyGridAndOverlayAreBuilt) {
  factory = DisplayLayerFactory{};
  MainScene* s = runScene();
  frames(1);
  EXPECT_EQ(displayLayerOrder(s), (std::vector<std::string>{"grid", "overlay"}));
}

// Turning the SSID markers off rebuilds the scene and removes the marker layer. The open SSID
// table stays the same node and remains a child of the scene.
TEST_F(SceneTest, TogglingSsidMarkersKeepsTheSsidTable) {
  MainScene* s = runScene();
  frames(1);
  s->showSSIDTable();
  eng::Node* table = s->ssidTable();
  ASSERT_TRUE(table);
  model.spectrum.ssidEnabled = 0;
  frames(1);
  EXPECT_EQ(s->ssidTable(), table);
  EXPECT_EQ(table->getParent(), s);
  EXPECT_FALSE(s->ssidMarkerLayer());
}

TEST_F(SceneTest, EnteringPowerModeClosesTheTables) {
  MainScene* s = runScene();
  frames(1);
  s->showUtilizationTable();
  model.runtime.apListFrozen = true;  // the utilisation table's edit mode
  ASSERT_TRUE(s->utilizationTable());
  // Entering power mode closes both tables and clears the frozen-list flag along with them.
  model.common.spectrumMode = 0;
  frames(1);
  EXPECT_FALSE(s->ssidTable());
  EXPECT_FALSE(s->utilizationTable());
  EXPECT_FALSE(model.runtime.apListFrozen) << "scans would stay dropped with no table left to end edit mode";
}

// --- watermark and 5 GHz guard ---------------------------------------------------------------

TEST_F(SceneTest, WatermarkShowsOnlyWithoutAnAccessory) {
  MainScene* s = runScene();
  ASSERT_TRUE(s->watermark()) << "demo.png from the build tree's resources";
  EXPECT_EQ(s->watermark()->getLocalZOrder(), 65);
  // The plot area's centre: x = 960 / 2 = 480, y = 75 + 565 / 2 = 357.5.
  EXPECT_EQ(s->watermark()->getPosition(), eng::Vec2(480, 320 + 37.5f)) << "centred on the plot area";
  frames(1);
  EXPECT_EQ(s->watermark()->getOpacity(), 65);
  model.setConnected(true);
  frames(1);
  EXPECT_EQ(s->watermark()->getOpacity(), 0);
  EXPECT_TRUE(menus.connected);
  model.setConnected(false);
  frames(1);
  EXPECT_EQ(s->watermark()->getOpacity(), 65);
}

TEST_F(SceneTest, FiveGigahertzOnASingleBandAccessoryFallsBackInTheSameFrame) {
  DeviceInfo single;
  single.generationCode = GENERATION_TARVO2;
  single.band1SpectrumCapable = true;
  model.setDeviceInfo(single);
  MainScene* s = runScene();
  frames(2);
  const uint64_t before = s->rebuildCount();
  model.spectrum.band = BAND_5G;
  frames(1);
  EXPECT_EQ(int(model.spectrum.band), BAND_2G4);
  EXPECT_EQ(s->rebuildCount(), before) << "the band reads 2.4 GHz again before the key is compared";
  EXPECT_TRUE(s->overlay()->band24());
  // Exactly one alert, and ten more frames add none, so the fallback warns once.
  ASSERT_EQ(menus.alerts.size(), 1u);
  EXPECT_EQ(menus.alerts[0],
            "5.4 Ghz is not supported!!|This accessory does not support 5GHz. Switching to 2.4Ghz view.|OK");
  frames(10);
  EXPECT_EQ(menus.alerts.size(), 1u);
}

// A saved 5 GHz view survives the frames before the accessory (or the demo) is discovered, and
// falls back only once a single-band accessory has described itself.
TEST_F(SceneTest, FiveGigahertzWaitsForDiscoveryBeforeFallingBack) {
  model.spectrum.band = BAND_5G;
  runScene();
  // With no device info yet, the saved 5 GHz band stays and no alert appears.
  frames(5);
  EXPECT_EQ(int(model.spectrum.band), BAND_5G);
  EXPECT_TRUE(menus.alerts.empty());
  DeviceInfo dual;
  dual.generationCode = GENERATION_TARVO25;
  dual.band1SpectrumCapable = dual.band2SpectrumCapable = true;
  model.setDeviceInfo(dual);
  frames(2);
  EXPECT_EQ(int(model.spectrum.band), BAND_5G);
  EXPECT_TRUE(menus.alerts.empty());
  DeviceInfo single;
  single.generationCode = GENERATION_TARVO2;
  single.band1SpectrumCapable = true;
  model.setDeviceInfo(single);
  frames(1);
  EXPECT_EQ(int(model.spectrum.band), BAND_2G4);
  EXPECT_EQ(menus.alerts.size(), 1u);
}

TEST_F(SceneTest, ModeChangedByTheDeviceRebuildsTheMenuBar) {
  runScene();
  frames(1);
  model.runtime.modeChangedByDevice = true;
  frames(2);
  EXPECT_EQ(menus.rebuilds, 1);
  EXPECT_FALSE(model.runtime.modeChangedByDevice);
}

// --- aging -----------------------------------------------------------------------------------

class AgingTest : public SceneTest {
 protected:
  // Adds an access point whose BSSID ends in id, so ids() can report which entries remain by that
  // last byte.
  void addAccessPoint(uint8_t id, int64_t lastSeenMs) {
    auto ap = std::make_unique<AccessPoint>();
    ap->bssid = {0, 0, 0, 0, 0, id};
    ap->lastSeenMs = lastSeenMs;
    model.accessPoints.push_back(std::move(ap));
  }
  std::vector<int> ids() {
    std::vector<int> out;
    for (auto& ap : model.accessPoints) out.push_back(ap->bssid[5]);
    return out;
  }
};

// While a table is open, aging runs once every 10 s of frame time. It removes entries last seen
// 180000 ms or more before now, so 179999 ms stays.
TEST_F(AgingTest, EntriesSeen180000MsAgoGoAndThoseSeen179999MsAgoStay) {
  MainScene* s = runScene();
  frames(1);
  s->showSSIDTable();
  // Ten seconds of frames end exactly when the clock reads "now".
  const int64_t now = clock.nowMs() + 10000;
  addAccessPoint(1, now - 180000);
  addAccessPoint(2, now - 179999);
  addAccessPoint(3, now - 200000);
  clock.setMs(now);
  // 99 frames of 0.1 s add up to 9.9 s, short of the period. Two more frames pass it, and entries
  // 1 and 3 go.
  frames(99, 0.1f);
  EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3})) << "not yet 10 s";
  frames(2, 0.1f);
  EXPECT_EQ(ids(), (std::vector<int>{2}));
}

// 300 frames of 0.1 s add up to 30 s. With neither table open, even an entry 500000 ms old stays.
TEST_F(AgingTest, WithNeitherTableOpenNothingIsAged) {
  runScene();
  frames(1);
  addAccessPoint(1, clock.nowMs() - 500000);
  frames(300, 0.1f);
  EXPECT_EQ(ids(), (std::vector<int>{1}));
}

// While the list is frozen nothing ages. Once the flag clears, the next frames remove the stale
// entry.
TEST_F(AgingTest, EditModeOfTheUtilisationTableStopsAging) {
  MainScene* s = runScene();
  frames(1);
  s->showUtilizationTable();
  model.runtime.apListFrozen = true;
  addAccessPoint(1, clock.nowMs() - 500000);
  frames(300, 0.1f);
  EXPECT_EQ(ids(), (std::vector<int>{1}));
  model.runtime.apListFrozen = false;
  frames(2, 0.1f);
  EXPECT_TRUE(ids().empty());
}

// apListChanged is consumed: five frames give one reload of the open table and leave the flag
// false.
TEST_F(AgingTest, ChangedListReloadsTheOpenTableOncePerChange) {
  MainScene* s = runScene();
  frames(1);
  s->showSSIDTable();
  auto* table = dynamic_cast<FakeTable*>(s->ssidTable());
  ASSERT_TRUE(table);
  // One frame after opening lets any first reload happen before counting.
  frames(1);
  const int before = table->reloads;
  model.runtime.apListChanged = true;
  frames(5);
  EXPECT_EQ(table->reloads, before + 1);
  EXPECT_FALSE(model.runtime.apListChanged);
}

// --- label texts -----------------------------------------------------------------------------

TEST_F(SceneTest, ScaleLabelTexts) {
  DeviceInfo withTimebase = dualBand();
  withTimebase.timebaseTable = {0.001f, 0.01f, 0.1f};
  // Time base entries of 1, 10 and 100 ms, none of them roll entries.
  withTimebase.rollTimebaseCount = 0;
  struct Row {
    const char* name;
    DeviceInfo info;
    std::function<void(AnalyzerModel&)> set;
    const char* amplitude;
    const char* horizontal;
  };
  // Expected texts: waterfall seconds per division are 6.25 s, 3.12 s and 1.25 s (6.25 / 5) for
  // options 0, 1 and 2. A power time base index past the table shows the last entry, 100 ms, and
  // an empty table shows dashes.
  const Row rows[] = {
      {"2.4 GHz trace", dualBand(), [](AnalyzerModel&) {}, "A:10.00dBm/div", "Hz:10.00 MHz/div"},
      {"5 GHz trace", dualBand(), [](AnalyzerModel& m) { m.spectrum.band = BAND_5G; }, "A:10.00dBm/div",
       "Hz:71.50 MHz/div"},
      {"milliwatt units", dualBand(), [](AnalyzerModel& m) { m.common.unitsMilliwatt = 1; }, "A:10.00 mW/div",
       "Hz:10.00 MHz/div"},
      {"waterfall", dualBand(), [](AnalyzerModel& m) { m.spectrum.displayMode = 1; }, "A:6.25 s/div",
       "Hz:10.00 MHz/div"},
      {"waterfall zoom 2", dualBand(),
       [](AnalyzerModel& m) {
         m.spectrum.displayMode = 1;
         m.spectrum.waterfallOption = 1;
       },
       "A:3.12 s/div", "Hz:10.00 MHz/div"},
      {"waterfall zoom 5", dualBand(),
       [](AnalyzerModel& m) {
         m.spectrum.displayMode = 1;
         m.spectrum.waterfallOption = 2;
       },
       "A:1.25 s/div", "Hz:10.00 MHz/div"},
      {"power without a time table", dualBand(), [](AnalyzerModel& m) { m.common.spectrumMode = 0; },
       "A:5.00dBm/div", "T:--sec/div"},
      {"power at 10 ms", withTimebase,
       [](AnalyzerModel& m) {
         m.common.spectrumMode = 0;
         m.power.timebaseIndex = 1;
       },
       "A:5.00dBm/div", "T:10 msec/div"},
      {"power index past the table", withTimebase,
       [](AnalyzerModel& m) {
         m.common.spectrumMode = 0;
         m.power.timebaseIndex = 40;
       },
       "A:5.00dBm/div", "T:100 msec/div"},
  };
  // Each row starts from reset settings and a freshly initialised headless director, so the scene
  // is built with that row's settings from its first frame.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    model.resetSettings();
    model.setDeviceInfo(row.info);
    row.set(model);
    eng::Director::getInstance()->reset();
    eng::Director::getInstance()->initHeadless(eng::Size(960, 640));
    MainScene* s = runScene();
    frames(2);
    EXPECT_EQ(s->readoutLabel(MainScene::AMPLITUDE_SCALE)->getString(), row.amplitude);
    EXPECT_EQ(s->readoutLabel(MainScene::HORIZONTAL_SCALE)->getString(), row.horizontal);
  }
}

// A band1MinDbm of notAvailable() cannot give a per-division value, so dashes take its place.
TEST_F(SceneTest, AmplitudeRangeThatIsNotANumberShowsDashes) {
  DeviceInfo info = dualBand();
  info.band1MinDbm = notAvailable();
  model.setDeviceInfo(info);
  MainScene* s = runScene();
  frames(2);
  EXPECT_EQ(s->readoutLabel(MainScene::AMPLITUDE_SCALE)->getString(), "A:--dBm/div");
}

TEST_F(SceneTest, TriggerLabelFollowsTheTriggerStatus) {
  DeviceInfo info = dualBand();
  info.timebaseTable = {0.001f, 0.01f, 0.1f, 1.0f};
  info.rollTimebaseCount = 1;  // index 0 is the roll time base, 1..3 are triggered
  model.setDeviceInfo(info);
  model.common.spectrumMode = 0;
  model.power.timebaseIndex = 1;
  MainScene* s = runScene();
  struct Row {
    const char* name;
    int status;
    int automatic;
    int timebase;
    const char* text;
  };
  // Status 0 reads TRIG. Status 1 reads AUTO with auto trigger on and TRIG? without it, status 2
  // reads TRIG? either way, and the roll time base at index 0 leaves the label empty.
  const Row rows[] = {
      {"triggered", 0, 1, 1, "TRIG"},       {"10 s without, auto", 1, 1, 1, "AUTO"},
      {"10 s without, normal", 1, 0, 1, "TRIG?"}, {"2 s without", 2, 1, 1, "TRIG?"},
      {"roll time base", 0, 1, 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    model.runtime.triggerStatus = row.status;
    model.power.triggerAuto = uint8_t(row.automatic);
    model.power.timebaseIndex = row.timebase;
    frames(1);
    EXPECT_EQ(s->readoutLabel(MainScene::TRIGGER_STATE)->getString(), row.text);
  }
}

// --- label layout ----------------------------------------------------------------------------

TEST_F(SceneTest, WithCursorsOffTheScaleLabelsKeepFivePointsFromTheEdges) {
  // In every mode, the two scale labels keep 5 points from the screen edges and centre on the
  // readout strip at y = 75 / 2 = 37.5.
  DeviceInfo info = dualBand();
  info.timebaseTable = {0.001f, 0.01f, 0.1f};
  model.setDeviceInfo(info);
  MainScene* s = runScene();
  struct Row {
    const char* name;
    int spectrumMode, band;
  };
  const Row rows[] = {{"2.4 GHz", 1, BAND_2G4}, {"5 GHz", 1, BAND_5G}, {"power", 0, BAND_2G4}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    model.common.spectrumMode = row.spectrumMode;
    model.spectrum.band = row.band;
    frames(2);
    const eng::Rect hz = s->readoutLabel(MainScene::HORIZONTAL_SCALE)->getBoundingBox();
    const eng::Rect a = s->readoutLabel(MainScene::AMPLITUDE_SCALE)->getBoundingBox();
    EXPECT_NEAR(hz.getMaxX(), 960 - 5, 0.01);
    EXPECT_NEAR(a.getMinX(), 5, 0.01);
    EXPECT_NEAR(hz.getMidY(), 37.5, 0.01);
  }
}

TEST_F(SceneTest, HorizontalLabelClearsTheFlyInTab) {
  menus.tabWidth = 40;
  MainScene* s = runScene();
  frames(2);
  // A 40-point fly-in tab moves the horizontal label's right edge to 960 - 40 - 5 = 915.
  EXPECT_NEAR(s->readoutLabel(MainScene::HORIZONTAL_SCALE)->getBoundingBox().getMaxX(), 960 - 40 - 5, 0.01);
}

// Label opacity falls as the menu bar slides out: slide 100 gives 0, 0 gives 255, and 50 gives
// 127. Labels with nothing to show stay at 0 whatever the slide.
TEST_F(SceneTest, LabelOpacityFollowsTheMenuBarSlide) {
  MainScene* s = runScene();
  menus.slide = 100;
  frames(2);
  for (int r = 0; r < MainScene::READOUT_COUNT; ++r)
    EXPECT_EQ(s->readoutLabel(MainScene::Readout(r))->getOpacity(), 0) << "label " << r;
  menus.slide = 0;
  frames(1);
  EXPECT_EQ(s->readoutLabel(MainScene::AMPLITUDE_SCALE)->getOpacity(), 255);
  EXPECT_EQ(s->readoutLabel(MainScene::HORIZONTAL_SCALE)->getOpacity(), 255);
  EXPECT_EQ(s->readoutLabel(MainScene::TRIGGER_STATE)->getOpacity(), 0) << "spectrum mode has no trigger";
  EXPECT_EQ(s->readoutLabel(MainScene::CURSOR_X_POSITION)->getOpacity(), 0) << "cursors are off";
  menus.slide = 50;
  frames(1);
  EXPECT_EQ(s->readoutLabel(MainScene::AMPLITUDE_SCALE)->getOpacity(), 127);
}

// In the stacked layouts, each trace slot holding a trace gets a Y-position row and a Y-difference
// row. The heat map and empty slots get none, and the X rows always show.
TEST_F(SceneTest, CursorRowsFollowTheTraceSlots) {
  model.cursors.cursorsShown = 1;
  model.cursors.cursorSelect = 1;
  menus.wide = false;  // the stacked layouts
  MainScene* s = runScene();
  auto shown = [s](MainScene::Readout r) { return s->readoutLabel(r)->getOpacity() != 0; };
  struct Row {
    const char* name;
    uint8_t types[3];
    bool rows[3];
  };
  const Row rows[] = {
      {"heat map only", {TRACE_HEAT_MAP, 0, 0}, {false, false, false}},
      {"one trace", {TRACE_RAW, 0, 0}, {true, false, false}},
      {"slots 1 and 3", {TRACE_RAW, 0, TRACE_MAX_HOLD}, {true, false, true}},
      {"three traces", {TRACE_RAW, TRACE_DECAY, TRACE_AVERAGE}, {true, true, true}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (int i = 0; i < 3; ++i) model.spectrum.traceTypes[i] = row.types[i];
    frames(1);
    EXPECT_TRUE(shown(MainScene::CURSOR_X_POSITION));
    EXPECT_TRUE(shown(MainScene::CURSOR_X_DIFFERENCE));
    for (int i = 0; i < 3; ++i) {
      // Y-position and Y-difference readouts alternate, two enum values per slot, hence the step
      // of 2 × i.
      EXPECT_EQ(shown(MainScene::Readout(MainScene::CURSOR_Y_POSITION_1 + 2 * i)), row.rows[i]) << "row " << i + 1;
      EXPECT_EQ(shown(MainScene::Readout(MainScene::CURSOR_Y_DIFFERENCE_1 + 2 * i)), row.rows[i]) << "row " << i + 1;
    }
  }
}

// Every visible readout fits inside the 960 × 75 strip below the plot, in each mode and each
// cursor selection.
TEST_F(SceneTest, CursorColumnsStayInsideTheStrip) {
  model.cursors.cursorsShown = 1;
  MainScene* s = runScene();
  struct Row {
    const char* name;
    int spectrumMode, displayMode, select;
  };
  const Row rows[] = {{"trace, X cursors", 1, 0, 1},
                      {"trace, Y cursors", 1, 0, 0},
                      {"waterfall", 1, 1, 1},
                      {"power, X cursors", 0, 0, 1},
                      {"power, Y cursors", 0, 0, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    model.common.spectrumMode = row.spectrumMode;
    model.spectrum.displayMode = row.displayMode;
    model.cursors.cursorSelect = uint8_t(row.select);
    model.cursors.cursorFlag = uint8_t(1 - row.select);
    frames(2);
    float lastMid = -1;
    for (int r = 0; r < MainScene::READOUT_COUNT; ++r) {
      eng::Label* l = s->readoutLabel(MainScene::Readout(r));
      if (l->getOpacity() == 0) continue;
      const eng::Rect b = l->getBoundingBox();
      EXPECT_GE(b.getMinX(), 0) << "label " << r;
      EXPECT_LE(b.getMaxX(), 960) << "label " << r;
      EXPECT_GT(b.getMinY(), 0) << "label " << r;
      EXPECT_LT(b.getMaxY(), 75) << "label " << r;
      lastMid = b.getMidX();
    }
    // At least one label must be visible; otherwise lastMid stays at -1.
    EXPECT_GT(lastMid, 0);
  }
}

// --- graticule -------------------------------------------------------------------------------

TEST_F(SceneTest, GraticuleSwitchChangesRegenerateTheGrid) {
  MainScene* s = runScene();
  frames(1);
  GridLayer* grid = s->grid();
  ASSERT_TRUE(grid);
  // Minor grid 41 + 51 lines, major grid 9 + 11, minor ticks 2 × 51 + 3 × 41, major ticks
  // 2 × 11 + 3 × 9, crosshair 1, border 4: two vertices per line.
  EXPECT_EQ(grid->drawNode()->lineVertexCount(), 2u * (92 + 20 + 225 + 49 + 1 + 4));
  const uint64_t steady = grid->regenerationCount();
  frames(10);
  EXPECT_EQ(grid->regenerationCount(), steady) << "no regeneration without a change";

  model.graticule = 0;
  frames(1);
  // Setting graticule to 0 turns off five switches, one regeneration each. The border is not a
  // switch and stays.
  EXPECT_EQ(grid->regenerationCount(), steady + 5) << "one regeneration per switch that changed";
  EXPECT_EQ(grid->drawNode()->lineVertexCount(), 2u * 4) << "only the border";

  model.graticule = 1 << GridLayer::MINOR_GRID;
  frames(1);
  // Going from 0 to the minor grid alone changes one switch, which means one more regeneration.
  EXPECT_EQ(grid->regenerationCount(), steady + 6);
  EXPECT_EQ(grid->drawNode()->lineVertexCount(), 2u * (92 + 4));
  model.graticule = 1 << GridLayer::CROSSHAIR;
  frames(1);
  EXPECT_EQ(grid->drawNode()->lineVertexCount(), 2u * (1 + 4));
}

// --- acquiring indicator ---------------------------------------------------------------------

TEST_F(SceneTest, AcquiringIndicatorShowsWhileScanningInSpectrumMode) {
  MainScene* s = runScene();
  frames(1);
  model.runtime.scanInProgress = true;
  frames(1);
  ASSERT_TRUE(s->isAcquiringIndicatorShown());
  eng::Node* label = s->acquiringIndicatorLabel();
  EXPECT_NEAR(label->getBoundingBox().getMaxX(), 960 - 5, 0.01);
  // Top-right placement: the right edge is 5 points in, and the centre of a 16-point line sits at
  // 640 - 8 - 1 = 631.
  EXPECT_NEAR(label->getPosition().y, 640 - 16 / 2 - 1, 0.01);
  frames(5);
  EXPECT_EQ(s->acquiringIndicatorLabel(), label) << "built once";
  model.runtime.scanInProgress = false;
  frames(1);
  EXPECT_FALSE(s->isAcquiringIndicatorShown());

  model.runtime.scanInProgress = true;
  model.common.spectrumMode = 0;
  frames(1);
  EXPECT_FALSE(s->isAcquiringIndicatorShown());
  // Power mode hides the indicator and also clears scanInProgress.
  EXPECT_FALSE(model.runtime.scanInProgress);
}

// --- resize ----------------------------------------------------------------------------------

TEST_F(SceneTest, ResizeRescalesCursorsRebuildsTheBarAndReopensTables) {
  // A design size of 1920 × 1205 gives a 1920 × 1130 plot, twice 960 × 565, so every cursor
  // position doubles. The bar is rebuilt and retracted, and the open table is re-created.
  MainScene* s = runScene();
  frames(1);
  s->showSSIDTable();
  eng::Node* oldTable = s->ssidTable();
  const float before[8] = {100, 200, 100, 200, 50, 400, 300, 600};
  for (int i = 0; i < 8; ++i) model.cursors.cursorPositions[i] = before[i];
  const int attaches = menus.attaches;
  // Cleared first, so finding it true afterwards shows that the resize set it.
  model.band24.heatMapDirty = false;

  eng::Director::getInstance()->setDesignSize(eng::Size(1920, 640 + 565));  // twice the plot height
  frames(1);

  const float sx = 2.0f, sy = 2.0f;
  // Positions 0, 1, 6 and 7 are horizontal and scale by sx; positions 2 to 5 scale by sy.
  const bool horizontal[8] = {true, true, false, false, false, false, true, true};
  for (int i = 0; i < 8; ++i)
    EXPECT_FLOAT_EQ(model.cursors.cursorPositions[i], before[i] * (horizontal[i] ? sx : sy)) << "position " << i;
  EXPECT_EQ(menus.attaches, attaches + 1);
  EXPECT_EQ(menus.retracts, 1) << "the bar was not fully out";
  ASSERT_TRUE(s->ssidTable());
  EXPECT_NE(s->ssidTable(), oldTable) << "re-created at the new size";
  EXPECT_EQ(s->watermark()->getPosition(), eng::Vec2(960, 602.5f));
  EXPECT_TRUE(model.band24.heatMapAccumulated);
  EXPECT_TRUE(model.band24.heatMapDirty);
  EXPECT_TRUE(model.band5.heatMapChanged);
  EXPECT_TRUE(model.band24.tracesProcessed);
}

// With the bar fully out (slide 100), a resize retracts nothing. The open utilisation table is
// re-created at the new size, and the closed SSID table stays closed.
TEST_F(SceneTest, ResizeWithTheBarFullyOutKeepsItOut) {
  MainScene* s = runScene();
  frames(1);
  s->showUtilizationTable();
  eng::Node* oldTable = s->utilizationTable();
  menus.slide = 100;
  eng::Director::getInstance()->setDesignSize(eng::Size(1024, 768));
  frames(1);
  EXPECT_EQ(menus.retracts, 0);
  ASSERT_TRUE(s->utilizationTable());
  EXPECT_NE(s->utilizationTable(), oldTable);
  EXPECT_FALSE(s->ssidTable());
}
