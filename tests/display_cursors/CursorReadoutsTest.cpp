// The cursor read-out texts against hand-computed values, one table per view. The window is
// chosen so that the plot's inner area is 1000 × 800 points: both quantisation steps are then
// exactly one point and every value below can be worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/AnalyzerModel.h"
#include "display/cursors/CursorReadouts.h"

using namespace tarvo;

namespace {

// Visible 1002 × 877 with a 75-point menu bar: inner area 1000 × 800.
const ReadoutArea AREA{1002, 877, 75};

const std::string D = "\xCE\x94";        // Δ
const std::string DEG = "\xC2\xB0";      // °
const std::string MU = "\xCE\xBC";       // μ
const std::string INF = "\xE2\x88\x9E";  // ∞

// One table row: a setup applied on top of a fresh model, plus the texts expected. An empty string
// means the label must not be shown, and an empty xPos also means the X pair is not shown.
struct Case {
  const char* name;
  std::function<void(AnalyzerModel&)> setUp;
  // Expected texts: X labels, then rows 1 to 3 (empty: the pair is not written).
  std::string xPos, xDiff;
  std::string rowPos[3], rowDiff[3];
};

// Slots 0 and 1 are the X pair and slots 2 and 3 the Y pair. Some cases write slots 6–7 separately
// as the X reference pair and slots 4–5 as the Y reference pair.
void positions(AnalyzerModel& m, float x1, float x2, float y1, float y2) {
  m.cursors.cursorPositions[0] = x1;
  m.cursors.cursorPositions[1] = x2;
  m.cursors.cursorPositions[2] = y1;
  m.cursors.cursorPositions[3] = y2;
}

// Spectrum trace view, X cursors at 250.7 (active) and 600.9, RAW and MAX HOLD drawn.
void traceX(AnalyzerModel& m) {
  // Worked base values: at 0.1 MHz a point from 2400 MHz, x 250 reads 2425 MHz and x 600 reads
  // 2460 MHz, and the 350 points between read 35.0 MHz. Row 1 reads sample index 0, so −50.25 −
  // (−60.5) = 10.25. Row 2 reads index 3, so −40 − (−45) = 5.00. The HEAT MAP slot writes no row.
  m.common.spectrumMode = 1;
  m.spectrum.displayMode = 0;
  m.cursors.cursorsShown = 1;
  m.cursors.cursorSelect = 1;
  m.cursors.cursorFlag = 0;
  positions(m, 250.7f, 600.9f, 0, 0);
  m.spectrum.traceTypes[0] = TRACE_RAW;
  m.spectrum.traceTypes[1] = TRACE_MAX_HOLD;
  m.spectrum.traceTypes[2] = TRACE_HEAT_MAP;
  // Any count above zero lets samples be read; the case that sets it to 0 expects dashes.
  m.cursorSamples.sampleCount = 256;
  m.cursorSamples.cursors[0].values[0] = -50.25f;
  m.cursorSamples.cursors[1].values[0] = -60.5f;
  m.cursorSamples.cursors[0].values[3] = -40.0f;
  m.cursorSamples.cursors[1].values[3] = -45.0f;
}

// Spectrum trace view, Y cursors at 400.6 (active) and 200, range −100 to 0 dBm.
void traceY(AnalyzerModel& m) {
  // Over the −100 to 0 dBm range and 800 points each point is 0.125 dB. So y 400 reads −50 dBm and
  // y 200 reads −75 dBm, 25 dB apart. Only row 1 is written.
  m.common.spectrumMode = 1;
  m.spectrum.displayMode = 0;
  m.cursors.cursorsShown = 1;
  m.cursors.cursorSelect = 0;
  m.cursors.cursorFlag = 1;
  positions(m, 0, 0, 400.6f, 200.0f);
  m.spectrum.traceTypes[0] = TRACE_HEAT_MAP;
  m.spectrum.traceTypes[1] = TRACE_AVERAGE;
}

// Power mode: 1 ms per division (10 ms across), no trigger delay: time zero at x = 500.
void power(AnalyzerModel& m) {
  // The device info is copied, so the band-1 amplitude range the test set first survives while the
  // time base and power range change.
  DeviceInfo info = *m.deviceInfo();
  info.timebaseTable = {0.001f};
  info.powerMinDbm = -40;
  info.powerMaxDbm = 0;
  m.setDeviceInfo(info);
  // Worked time: 1 ms a division over 10 divisions gives 0.01 ms a point, with zero at x 500. So x
  // 750 reads 2.50 ms and x 250 reads −2.50 ms, 5.00 ms apart. As a frequency, 1 / 2.5 ms is 400
  // Hz and 1 / 5 ms is 200 Hz.
  m.common.spectrumMode = 0;
  m.power.timebaseIndex = 0;
  // A delay moves zero 100 points a millisecond. A 2 ms delay puts zero at x 300, so x 750 reads
  // 4.50 ms. A −10 ms delay would put zero past the right edge, so zero is held at x 1000 and x
  // 750 reads −2.50 ms.
  m.power.triggerDelay = 0;
  m.cursors.cursorsShown = 1;
  m.cursors.cursorSelect = 1;
  m.cursors.cursorFlag = 0;
  positions(m, 750, 250, 480, 280);
  m.cursorSamples.sampleCount = 400;
  m.cursorSamples.cursors[0].values[0] = -20.5f;
  m.cursorSamples.cursors[1].values[0] = -30.0f;
}

void waterfall(AnalyzerModel& m) {
  DeviceInfo info = *m.deviceInfo();
  // One packet a sweep at 0.1 s sets the age scale. In this setup the full 800-point height spans
  // 50 s, counted from the top.
  info.band1PacketsPerSweep = 1;
  info.band1SweepPeriod = 0.1f;
  m.setDeviceInfo(info);
  // Age runs from the top: y 400 is halfway, 25.0 s, and y 720 is 5 s, so the two are 20.0 s
  // apart. Zoom option 2 divides these by 5, giving 5.00 s and 4.00 s.
  m.common.spectrumMode = 1;
  m.spectrum.displayMode = 1;
  m.cursors.cursorsShown = 1;
  m.cursors.cursorSelect = 1;  // the waterfall shows both pairs whatever is selected
  m.cursors.cursorFlag = 0;
  positions(m, 250, 600, 400, 720);
}

// Single-line cases: in the 5 GHz band 200 points read 143 MHz, and differences keep three
// figures, so 35.0 but 143. Over the grid, PHASE counts 0.72° a point from the middle, so x 250
// reads −180° and 350 points read 252°. RATIO treats the half width as 100 %, giving −50.0 % and
// 70.0 %.
std::vector<Case> cases() {
  return {
      // --- trace view, X cursors -----------------------------------------------------------------
      {"BASE frequency and trace samples", [](AnalyzerModel& m) { traceX(m); },
       "@Hz: 2425 MHz", D + "Hz: 35.0 MHz",
       {"@dBm:-50.25dBm", "@dBm:-40.00dBm", ""}, {D + "dBm:10.25dBm", D + "dBm:5.00dBm", ""}},
      {"the other cursor active", [](AnalyzerModel& m) { traceX(m); m.cursors.activeCursor = 1; },
       "@Hz: 2460 MHz", D + "Hz: 35.0 MHz",
       {"@dBm:-60.50dBm", "@dBm:-45.00dBm", ""}, {D + "dBm:10.25dBm", D + "dBm:5.00dBm", ""}},
      {"an active cursor above 1 counts as 1", [](AnalyzerModel& m) { traceX(m); m.cursors.activeCursor = 9; },
       "@Hz: 2460 MHz", D + "Hz: 35.0 MHz",
       {"@dBm:-60.50dBm", "@dBm:-45.00dBm", ""}, {D + "dBm:10.25dBm", D + "dBm:5.00dBm", ""}},
      {"5 GHz band", [](AnalyzerModel& m) { traceX(m); m.spectrum.band = 1; positions(m, 400, 600, 0, 0); },
       "@Hz: 5431 MHz", D + "Hz: 143 MHz",
       {"@dBm:-50.25dBm", "@dBm:-40.00dBm", ""}, {D + "dBm:10.25dBm", D + "dBm:5.00dBm", ""}},
      {"PHASE over the grid", [](AnalyzerModel& m) { traceX(m); m.cursors.verticalReadout = 1; },
       "@Hz:-180 " + DEG, D + "Hz:252 " + DEG,
       {"@dBm:-50.25dBm", "@dBm:-40.00dBm", ""}, {D + "dBm:10.25dBm", D + "dBm:5.00dBm", ""}},
      {"PHASE over the reference pair",
       [](AnalyzerModel& m) {
         // With the reference pair at 100 and 300, 200 points make one full turn. x 250 is 150
         // points past 100, so it reads 270°, and 350 points read 630°.
         traceX(m);
         m.cursors.verticalReadout = 1;
         m.cursors.verticalReference = 1;
         m.cursors.cursorPositions[6] = 100;
         m.cursors.cursorPositions[7] = 300;
       },
       "@Hz:270 " + DEG, D + "Hz:630 " + DEG,
       {"@dBm:-50.25dBm", "@dBm:-40.00dBm", ""}, {D + "dBm:10.25dBm", D + "dBm:5.00dBm", ""}},
      {"RATIO over the grid", [](AnalyzerModel& m) { traceX(m); m.cursors.verticalReadout = 2; },
       "@Hz:-50.0 %", D + "Hz:70.0 %",
       {"@dBm:-50.25dBm", "@dBm:-40.00dBm", ""}, {D + "dBm:10.25dBm", D + "dBm:5.00dBm", ""}},
      {"RATIO over the reference pair",
       [](AnalyzerModel& m) {
         // The same pair makes 200 points equal to 100 %. 150 points past 100 read 75.0 %, and 350
         // points read 175 %.
         traceX(m);
         m.cursors.verticalReadout = 2;
         m.cursors.verticalReference = 1;
         m.cursors.cursorPositions[6] = 100;
         m.cursors.cursorPositions[7] = 300;
       },
       "@Hz:75.0 %", D + "Hz:175 %",
       {"@dBm:-50.25dBm", "@dBm:-40.00dBm", ""}, {D + "dBm:10.25dBm", D + "dBm:5.00dBm", ""}},
      {"RATIO over a reference pair at one position",
       [](AnalyzerModel& m) {
         // A reference pair with no span is expected to read dashes rather than a number, for both
         // the position and the difference.
         traceX(m);
         m.cursors.verticalReadout = 2;
         m.cursors.verticalReference = 1;
         m.cursors.cursorPositions[6] = 300;
         m.cursors.cursorPositions[7] = 300;
       },
       "@Hz:--%", D + "Hz:--%",
       {"@dBm:-50.25dBm", "@dBm:-40.00dBm", ""}, {D + "dBm:10.25dBm", D + "dBm:5.00dBm", ""}},
      {"watt units", [](AnalyzerModel& m) {
         // −33 dBm is about 501 nW and −20 dBm is 10 μW. The 9.50 μW difference is taken between
         // linear powers, not dB values. Turning MAX HOLD off removes row 2.
         traceX(m);
         m.common.unitsMilliwatt = 1;
         m.spectrum.traceTypes[1] = TRACE_NONE;
         m.cursorSamples.cursors[0].values[0] = -33.0f;  // 501 nW
         m.cursorSamples.cursors[1].values[0] = -20.0f;  // 10 μW
       },
       "@Hz: 2425 MHz", D + "Hz: 35.0 MHz", {"@W:501 nW", "", ""}, {D + "W:9.50 " + MU + "W", "", ""}},
      {"attenuation offset of a connected accessory", [](AnalyzerModel& m) {
         // With the accessory connected, its 10 dB is added to each sample read. Differences stay
         // the same because both ends shift alike.
         traceX(m);
         m.setConnected(true);
         m.common.externalAttenuationDb = 10.0f;
       },
       "@Hz: 2425 MHz", D + "Hz: 35.0 MHz",
       {"@dBm:-40.25dBm", "@dBm:-30.00dBm", ""}, {D + "dBm:10.25dBm", D + "dBm:5.00dBm", ""}},

      // --- trace view, Y cursors -----------------------------------------------------------------
      {"Y BASE amplitude", [](AnalyzerModel& m) { traceY(m); },
       "", "", {"@dBm:-50.00dBm", "", ""}, {D + "dBm:25.00dBm", "", ""}},
      {"Y BASE with the attenuation offset", [](AnalyzerModel& m) {
         // The 20 dB offset lifts y 400 from −50 dBm to −30 dBm, and the 25 dB gap is unchanged.
         traceY(m);
         m.setConnected(true);
         m.common.externalAttenuationDb = 20.0f;
       },
       "", "", {"@dBm:-30.00dBm", "", ""}, {D + "dBm:25.00dBm", "", ""}},
      {"Y BASE in watts", [](AnalyzerModel& m) {
         // −43 dBm is 50.1 nW and −73 dBm about 0.05 nW, so their linear difference still rounds
         // to 50.1 nW.
         traceY(m);
         m.common.unitsMilliwatt = 1;
         positions(m, 0, 0, 456, 216);  // −43 and −73 dBm
       },
       "", "", {"@W:50.1 nW", "", ""}, {D + "W:50.1 nW", "", ""}},
      {"Y RATIO over the height", [](AnalyzerModel& m) { traceY(m); m.cursors.horizontalReadout = 2; },
       "", "", {"@dBm:50.00%", "", ""}, {D + "dBm:25.00%", "", ""}},
      {"Y RATIO over the height in watt units", [](AnalyzerModel& m) {
         // The ratio over the height is 400 / 800 = 50 % and 200 / 800 = 25 %. In dBm units it
         // prints two decimals with no space; in watt units it prints three figures with a space.
         traceY(m);
         m.cursors.horizontalReadout = 2;
         m.common.unitsMilliwatt = 1;
       },
       "", "", {"@W:50.0 %", "", ""}, {D + "W:25.0 %", "", ""}},
      {"Y RATIO over the reference pair", [](AnalyzerModel& m) {
         // The pair at 100 and 500 makes 400 points equal to 100 %. y 400 is 300 points past 100,
         // giving 75 %, and the 200-point gap gives 50 %.
         traceY(m);
         m.cursors.horizontalReadout = 2;
         m.cursors.horizontalReference = 1;
         m.cursors.cursorPositions[4] = 100;
         m.cursors.cursorPositions[5] = 500;
       },
       "", "", {"@dBm:75.00%", "", ""}, {D + "dBm:50.00%", "", ""}},
      {"Y RATIO over a reference pair at one position", [](AnalyzerModel& m) {
         // A zero-span Y reference pair is expected to give dashes, as the X one does.
         traceY(m);
         m.cursors.horizontalReadout = 2;
         m.cursors.horizontalReference = 1;
         m.cursors.cursorPositions[4] = 100;
         m.cursors.cursorPositions[5] = 100;
       },
       "", "", {"@dBm:--%", "", ""}, {D + "dBm:--%", "", ""}},
      {"Y read-out 1 leaves the labels alone", [](AnalyzerModel& m) { traceY(m); m.cursors.horizontalReadout = 1; },
       "", "", {"", "", ""}, {"", "", ""}},

      // --- power mode ----------------------------------------------------------------------------
      {"power time", [](AnalyzerModel& m) { power(m); },
       "@t: 2.50 ms", D + "t: 5.00 ms", {"@dBm:-20.50dBm", "", ""}, {D + "dBm:9.50dBm", "", ""}},
      {"power time with a trigger delay", [](AnalyzerModel& m) { power(m); m.power.triggerDelay = 0.002f; },
       "@t: 4.50 ms", D + "t: 5.00 ms", {"@dBm:-20.50dBm", "", ""}, {D + "dBm:9.50dBm", "", ""}},
      {"power time zero held at the right edge", [](AnalyzerModel& m) { power(m); m.power.triggerDelay = -0.01f; },
       "@t: -2.50 ms", D + "t: 5.00 ms", {"@dBm:-20.50dBm", "", ""}, {D + "dBm:9.50dBm", "", ""}},
      {"power frequency", [](AnalyzerModel& m) { power(m); m.cursors.verticalReference = 1; },
       "@t: 400 Hz", D + "t: 200 Hz", {"@dBm:-20.50dBm", "", ""}, {D + "dBm:9.50dBm", "", ""}},
      {"power frequency of one time reads infinity", [](AnalyzerModel& m) {
         // Both X cursors at 750 leave no time between them, so the difference reads infinity
         // while the position still reads 400 Hz.
         power(m);
         m.cursors.verticalReference = 1;
         positions(m, 750, 750, 0, 0);
       },
       "@t: 400 Hz", D + "t: " + INF + " Hz", {"@dBm:-20.50dBm", "", ""}, {D + "dBm:9.50dBm", "", ""}},
      {"power frequency at time zero", [](AnalyzerModel& m) {
         // At x 500 the time is zero and the position reads 0 Hz, not infinity. The 2.5 ms between
         // x 500 and x 250 reads 400 Hz.
         power(m);
         m.cursors.verticalReference = 1;
         positions(m, 500, 250, 0, 0);
       },
       "@t: 0 Hz", D + "t: 400 Hz", {"@dBm:-20.50dBm", "", ""}, {D + "dBm:9.50dBm", "", ""}},
      {"power without a time-base table", [](AnalyzerModel& m) {
         // Without a table the same 250 points read 250 ms, which is 1 ms a point instead of 0.01
         // ms.
         power(m);
         DeviceInfo info = *m.deviceInfo();
         info.timebaseTable.clear();
         m.setDeviceInfo(info);
       },
       "@t: 250 ms", D + "t: 500 ms", {"@dBm:-20.50dBm", "", ""}, {D + "dBm:9.50dBm", "", ""}},
      {"power PHASE names time", [](AnalyzerModel& m) { power(m); m.cursors.verticalReadout = 1; },
       "@t:180 " + DEG, D + "t:360 " + DEG, {"@dBm:-20.50dBm", "", ""}, {D + "dBm:9.50dBm", "", ""}},
      {"power in watts", [](AnalyzerModel& m) {
         // The watt figures match the trace view: 501 nW, and 10 μW − 501 nW ≈ 9.50 μW.
         power(m);
         m.common.unitsMilliwatt = 1;
         m.cursorSamples.cursors[0].values[0] = -33.0f;
         m.cursorSamples.cursors[1].values[0] = -20.0f;
       },
       "@t: 2.50 ms", D + "t: 5.00 ms", {"@W:501 nW", "", ""}, {D + "W:9.50 " + MU + "W", "", ""}},
      {"power Y BASE with the channel's vertical offset", [](AnalyzerModel& m) {
         // The −40 to 0 dBm power range over 800 points is 0.05 dB a point. The offset of 80
         // points gives (480 − 80) × 0.05 − 40 = −20 dBm. The 200 points between the Y cursors are
         // 10 dB.
         power(m);
         m.cursors.cursorSelect = 0;
         m.cursors.cursorFlag = 1;
         m.powerChannel.verticalOffset = 80;
       },
       "", "", {"@dBm:-20.00dBm", "", ""}, {D + "dBm:10.00dBm", "", ""}},
      {"power Y BASE of the reference channel", [](AnalyzerModel& m) {
         // With the reference channel active, its offset of 0 applies: 480 × 0.05 − 40 = −16 dBm.
         power(m);
         m.cursors.cursorSelect = 0;
         m.cursors.cursorFlag = 1;
         m.powerChannel.verticalOffset = 80;
         m.referenceChannel.verticalOffset = 0;
         m.power.activeChannel = 1;
       },
       "", "", {"@dBm:-16.00dBm", "", ""}, {D + "dBm:10.00dBm", "", ""}},

      // --- waterfall -----------------------------------------------------------------------------
      {"waterfall frequency and age", [](AnalyzerModel& m) { waterfall(m); },
       "@Hz: 2425 MHz", D + "Hz: 35.0 MHz", {"@t: 25.0 s", "", ""}, {D + "t: 20.0 s", "", ""}},
      {"waterfall zoomed by 5", [](AnalyzerModel& m) { waterfall(m); m.spectrum.waterfallOption = 2; },
       "@Hz: 2425 MHz", D + "Hz: 35.0 MHz", {"@t: 5.00 s", "", ""}, {D + "t: 4.00 s", "", ""}},
      {"waterfall bottom edge is the full-height time", [](AnalyzerModel& m) {
         // y 0 is the bottom edge and reads the full 50 s. y 800 reads 0 s, so the difference is
         // also 50 s.
         waterfall(m);
         positions(m, 250, 600, 0, 800);
       },
       "@Hz: 2425 MHz", D + "Hz: 35.0 MHz", {"@t: 50.0 s", "", ""}, {D + "t: 50.0 s", "", ""}},

      // --- bad input -----------------------------------------------------------------------------
      {"a cursor that is not a number", [](AnalyzerModel& m) { traceX(m); m.cursors.cursorPositions[0] = NAN; },
       "@Hz: --Hz", D + "Hz: --Hz", {"@dBm:--dBm", "@dBm:--dBm", ""}, {D + "dBm:--dBm", D + "dBm:--dBm", ""}},
      {"a cursor outside the plot", [](AnalyzerModel& m) { traceX(m); m.cursors.cursorPositions[1] = 5000; },
       "@Hz: 2425 MHz", D + "Hz: --Hz", {"@dBm:-50.25dBm", "@dBm:-40.00dBm", ""},
       {D + "dBm:--dBm", D + "dBm:--dBm", ""}},
      {"a Y cursor below the plot", [](AnalyzerModel& m) { traceY(m); m.cursors.cursorPositions[2] = -40; },
       "", "", {"@dBm:--dBm", "", ""}, {D + "dBm:--dBm", "", ""}},
      {"samples that are not numbers", [](AnalyzerModel& m) {
         // Cursor 0 is active. Its NaN RAW sample fails row 1's position and difference. Cursor
         // 1's infinite sample at index 3 fails only row 2's difference, so row 2's position still
         // reads −40 dBm.
         traceX(m);
         m.cursorSamples.cursors[0].values[0] = NAN;
         m.cursorSamples.cursors[1].values[3] = INFINITY;
       },
       "@Hz: 2425 MHz", D + "Hz: 35.0 MHz", {"@dBm:--dBm", "@dBm:-40.00dBm", ""},
       {D + "dBm:--dBm", D + "dBm:--dBm", ""}},
      {"no samples taken yet", [](AnalyzerModel& m) { traceX(m); m.cursorSamples.sampleCount = 0; },
       "@Hz: 2425 MHz", D + "Hz: 35.0 MHz", {"@dBm:--dBm", "@dBm:--dBm", ""}, {D + "dBm:--dBm", D + "dBm:--dBm", ""}},
      {"an amplitude range that is not a number", [](AnalyzerModel& m) {
         // A NaN lower bound leaves the Y amplitude unreadable, so both texts are expected as
         // dashes.
         traceY(m);
         DeviceInfo info = *m.deviceInfo();
         info.band1MinDbm = NAN;
         m.setDeviceInfo(info);
       },
       "", "", {"@dBm:--dBm", "", ""}, {D + "dBm:--dBm", "", ""}},
  };
}

// Each case starts from a fresh model whose band-1 range is set to −100 to 0 dBm before the case's
// setup runs. Setups that copy the device info therefore keep that range.
TEST(CursorReadouts, EveryViewAndUnitAgainstHandComputedValues) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    AnalyzerModel m;
    DeviceInfo info;
    info.band1MinDbm = -100;
    info.band1MaxDbm = 0;
    m.setDeviceInfo(info);
    c.setUp(m);
    CursorReadouts out;
    computeCursorReadouts(m, AREA, out);
    // The shown flag is checked against whether a text is expected, and the texts are compared
    // only when the label is shown.
    EXPECT_EQ(out.x.shown, !c.xPos.empty());
    if (out.x.shown) {
      EXPECT_EQ(out.x.position, c.xPos);
      EXPECT_EQ(out.x.difference, c.xDiff);
    }
    for (int r = 0; r < 3; ++r) {
      EXPECT_EQ(out.rows[r].shown, !c.rowPos[r].empty()) << "row " << r + 1;
      if (!out.rows[r].shown) continue;
      EXPECT_EQ(out.rows[r].position, c.rowPos[r]) << "row " << r + 1;
      EXPECT_EQ(out.rows[r].difference, c.rowDiff[r]) << "row " << r + 1;
    }
  }
}

TEST(CursorReadouts, ColoursFollowWhatTheRowsRead) {
  AnalyzerModel m;
  traceX(m);
  // Colours are set at traceColors indices 0 and 3. Row 2 comes from the slot drawing MAX HOLD and
  // is expected in the index-3 colour, so a row's colour follows the trace it reads, not its
  // slot's position.
  const uint8_t raw[3] = {10, 20, 30}, maxHold[3] = {40, 50, 60};
  for (int i = 0; i < 3; ++i) {
    m.spectrum.traceColors[0][i] = raw[i];
    m.spectrum.traceColors[3][i] = maxHold[i];
  }
  CursorReadouts out;
  computeCursorReadouts(m, AREA, out);
  EXPECT_EQ(out.x.color, (ReadoutColor{10, 20, 30}));  // the X labels take the RAW colour
  EXPECT_EQ(out.rows[0].color, (ReadoutColor{10, 20, 30}));
  EXPECT_EQ(out.rows[1].color, (ReadoutColor{40, 50, 60}));

  // Y cursors: row 1 takes the first slot that draws a trace (slot 2, AVERAGE).
  traceY(m);
  // The model still carries traceX's samples and its HEAT MAP in slot index 2, because traceY does
  // not reset them. Putting MAX HOLD in slot index 1 makes row 1 take the index-3 colour.
  m.spectrum.traceTypes[1] = TRACE_MAX_HOLD;
  computeCursorReadouts(m, AREA, out);
  EXPECT_EQ(out.rows[0].color, (ReadoutColor{40, 50, 60}));

  // Power mode: the active channel's colour.
  power(m);
  for (int i = 0; i < 3; ++i) {
    m.powerChannel.color[i] = uint8_t(1 + i);
    m.referenceChannel.color[i] = uint8_t(100 + i);
  }
  computeCursorReadouts(m, AREA, out);
  EXPECT_EQ(out.x.color, (ReadoutColor{1, 2, 3}));
  EXPECT_EQ(out.rows[0].color, (ReadoutColor{1, 2, 3}));
  // With the reference channel active, row 1 switches to that channel's colour.
  m.power.activeChannel = 1;
  computeCursorReadouts(m, AREA, out);
  EXPECT_EQ(out.rows[0].color, (ReadoutColor{100, 101, 102}));

  // Waterfall: the scene's own red and orange.
  waterfall(m);
  computeCursorReadouts(m, AREA, out);
  EXPECT_EQ(out.x.color, READOUT_RED);
  EXPECT_EQ(out.rows[0].color, READOUT_ORANGE);
}

TEST(CursorReadouts, AWindowWithoutAPlotReadsDashes) {
  AnalyzerModel m;
  traceX(m);
  CursorReadouts out;
  // The plot's inner width is the visible width less 2, and its height is the visible height less
  // the menu bar and 2. So 1002 × 877 gives 1000 × 800, while these windows leave a width of 0,
  // and heights of −2 and 0.
  computeCursorReadouts(m, ReadoutArea{2, 75, 75}, out);
  EXPECT_EQ(out.x.position, "@Hz: --Hz");
  traceY(m);
  computeCursorReadouts(m, ReadoutArea{2, 77, 75}, out);
  EXPECT_EQ(out.rows[0].position, "@dBm:--dBm");
}

}  // namespace
