// What the power menus compute without the engine: the trigger picker's wheels, the rows a value
// opens at and the value a choice stands for; the attenuation picker; the measurement choices;
// the reference grab and clear.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "core/AnalyzerModel.h"
#include "core/LockOrder.h"
#include "power/measure/PulseMeasurement.h"
#include "power/rules/PowerMenuRules.h"
#include "power/rules/ReferenceTrace.h"
#include "power/rules/TriggerRules.h"

using namespace tarvo;
using namespace tarvo::trigger;
using Rows = std::vector<int>;

namespace {
// NaN and INF feed every preset function, so non-finite input must land on fixed rows. NaN opens
// at +0.00 and INF clamps to +99.99, for times as well as for external attenuation.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();
}  // namespace

// --- trigger picker ------------------------------------------------------------------------------

TEST(TriggerPicker, WheelsRowsAndTitles) {
  // Each case pins one wheel and row. The kind picks delay, hold-off or level, and watts switches
  // the level wheels from dBm to mW/W. Component is the wheel index 0..3 (sign, whole, hundredths,
  // unit), and rows is that wheel's row count.
  struct Case {
    const char* what;
    int kind;
    bool watts;
    int component, row;
    int rows;
    std::string title;
  };
  const Case cases[] = {
      {"time sign -", EDIT_DELAY, false, 0, 0, 2, "-"},
      {"time sign +", EDIT_HOLDOFF, false, 0, 1, 2, "+"},
      {"time whole 0", EDIT_DELAY, false, 1, 0, 100, " 0."},
      {"time whole 99", EDIT_DELAY, false, 1, 99, 100, "99."},
      {"time hundredths right-aligned", EDIT_DELAY, false, 2, 5, 100, " 5"},
      {"time unit ns", EDIT_DELAY, false, 3, 0, 4, "ns"},
      {"time unit micro (Greek mu)", EDIT_DELAY, false, 3, 1, 4, "\u03BCs"},
      {"time unit s", EDIT_HOLDOFF, false, 3, 3, 4, "s"},
      {"time unit beyond", EDIT_DELAY, false, 3, 4, 4, "--"},
      {"dBm sign", EDIT_LEVEL, false, 0, 0, 2, "-"},
      {"dBm hundredths zero-filled", EDIT_LEVEL, false, 2, 5, 100, "05"},
      {"dBm unit", EDIT_LEVEL, false, 3, 0, 1, "dBm"},
      {"dBm unit beyond", EDIT_LEVEL, false, 3, 1, 1, "--"},
      {"W sign only +", EDIT_LEVEL, true, 0, 0, 1, "+"},
      {"W sign beyond", EDIT_LEVEL, true, 0, 1, 1, "--"},
      {"W hundredths", EDIT_LEVEL, true, 2, 7, 100, "07"},
      {"W unit mW", EDIT_LEVEL, true, 3, 0, 2, "mW"},
      {"W unit W", EDIT_LEVEL, true, 3, 1, 2, "W"},
      {"negative row", EDIT_DELAY, false, 1, -1, 100, "--"},
      {"fifth wheel", EDIT_DELAY, false, 4, 0, 0, "--"},
      {"no kind", EDIT_NONE, false, 0, 0, 0, "--"},
      {"unknown kind", 7, false, 1, 3, 0, "--"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The expected wheel count is computed, not tabled: kinds 1 to 3 have four wheels, and every
    // other kind, EDIT_NONE and 7 included, has none.
    EXPECT_EQ(pickerComponents(c.kind), c.kind >= 1 && c.kind <= 3 ? 4 : 0);
    // Hundredths titles differ by kind: time right-aligns with a space (" 5") while level
    // zero-fills ("05"). A negative row, a row past its wheel, a fifth wheel or an unknown kind
    // all give "--".
    EXPECT_EQ(pickerRows(c.kind, c.watts, c.component), c.rows);
    EXPECT_EQ(pickerTitle(c.kind, c.watts, c.component, c.row), c.title);
  }
}

// Rows are {sign, whole, hundredths, unit}, with sign 0 "-" and 1 "+", and unit 0..3 ns, µs, ms,
// s. The unit is the smallest whose whole part fits 0..99. So 0.0015 s is 1.50 ms, giving
// {1,1,50,2}; 9.999e-8 s stays at 99.99 ns; 0.5 s becomes 0.50 s because 500 ms overflows the
// wheel.
TEST(TriggerPicker, TimePresets) {
  struct Case {
    float seconds;
    Rows rows;
  };
  // 1e-12 s is below a hundredth of a ns and opens at +0.00 ns. Magnitudes beyond 99.99 s clamp to
  // 99 and 99 in seconds but keep their sign, so -150 gives {0,99,99,3}.
  const Case cases[] = {
      {0.0f, {1, 0, 0, 0}},          {1e-12f, {1, 0, 0, 0}},       {-0.0015f, {0, 1, 50, 2}},
      {0.0015f, {1, 1, 50, 2}},      {5e-8f, {1, 50, 0, 0}},       {9.999e-8f, {1, 99, 99, 0}},
      {2.5e-6f, {1, 2, 50, 1}},      {0.0999f, {1, 99, 90, 2}},   {0.5f, {1, 0, 50, 3}},
      {12.34f, {1, 12, 34, 3}},      {99.99f, {1, 99, 99, 3}},     {150.0f, {1, 99, 99, 3}},
      {-150.0f, {0, 99, 99, 3}},     {INF, {1, 99, 99, 3}},        {NaN, {1, 0, 0, 0}},
      {0.002f, {1, 2, 0, 2}},        {0.01f, {1, 10, 0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(timePreset(c.seconds), c.rows);
  }
}

// In dBm the unit wheel has one row, 0. In watts the dBm value becomes power with unit 0 mW and 1
// W. For example 13 dBm is 10^1.3 ≈ 19.95 mW, giving {0,19,95,0}, and 30 dBm is 1000 mW, which
// overflows into 1.00 W.
TEST(TriggerPicker, LevelPresets) {
  struct Case {
    const char* what;
    float dbm;
    bool watts;
    Rows rows;
  };
  // Hundredths are cut rather than rounded: -30.56f is stored just under 30.56 in magnitude, so it
  // opens at 55, not 56.
  const Case cases[] = {
      {"default -30.56 (no rounding term)", -30.56f, false, {0, 30, 55, 0}},
      {"-20", -20.0f, false, {0, 20, 0, 0}},
      {"+5.5", 5.5f, false, {1, 5, 50, 0}},
      {"beyond the wheels", -150.0f, false, {0, 99, 99, 0}},
      {"NaN", NaN, false, {1, 0, 0, 0}},
      // In watts the value is shown in the unit its wheel names.
      {"10 dBm = 10.00 mW", 10.0f, true, {0, 10, 0, 0}},
      {"-30 dBm = 0.00 mW", -30.0f, true, {0, 0, 0, 0}},
      {"13 dBm = 19.95 mW", 13.0f, true, {0, 19, 95, 0}},
      {"30 dBm = 1.00 W", 30.0f, true, {0, 1, 0, 1}},
      {"60 dBm = 1000 W, at most 99.99", 60.0f, true, {0, 99, 99, 1}},
      {"NaN in watts", NaN, true, {0, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(levelPreset(c.dbm, c.watts), c.rows);
  }
}

// pickedValue turns rows back into seconds or dBm, or into nullopt when the rows stand for no
// value. The tolerance is 1e-5 relative plus 1e-9 absolute, so 5e-8 s and 0.0 dBm both compare.
TEST(TriggerPicker, ValuesChosen) {
  struct Case {
    const char* what;
    int kind;
    bool watts;
    Rows rows;
    std::optional<float> value;
  };
  // Watts convert back to dBm: 10.00 mW gives 10 and 1.00 W gives 30. 0.00 mW has no finite dBm,
  // so it is refused. Also refused: a negative row, unit row 1 on the one-unit dBm wheel, three
  // rows, and EDIT_NONE.
  const Case cases[] = {
      {"-1.50 ms delay", EDIT_DELAY, false, {0, 1, 50, 2}, -0.0015f},
      {"+2.00 ms hold-off", EDIT_HOLDOFF, false, {1, 2, 0, 2}, 0.002f},
      {"99.99 s", EDIT_HOLDOFF, false, {1, 99, 99, 3}, 99.99f},
      {"50 ns", EDIT_DELAY, false, {1, 50, 0, 0}, 5e-8f},
      {"2.5 us", EDIT_DELAY, false, {1, 2, 50, 1}, 2.5e-6f},
      {"-20.30 dBm", EDIT_LEVEL, false, {0, 20, 30, 0}, -20.3f},
      {"+0.00 dBm", EDIT_LEVEL, false, {1, 0, 0, 0}, 0.0f},
      {"10.00 mW = 10 dBm", EDIT_LEVEL, true, {0, 10, 0, 0}, 10.0f},
      {"1.00 W = 30 dBm", EDIT_LEVEL, true, {0, 1, 0, 1}, 30.0f},
      // Refused: nothing stored.
      {"0 W has no level", EDIT_LEVEL, true, {0, 0, 0, 0}, std::nullopt},
      {"an empty wheel", EDIT_DELAY, false, {1, -1, 0, 2}, std::nullopt},
      {"a row beyond its wheel", EDIT_LEVEL, false, {1, 5, 0, 1}, std::nullopt},
      {"three wheels", EDIT_DELAY, false, {1, 5, 0}, std::nullopt},
      {"no kind", EDIT_NONE, false, {1, 5, 0, 0}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<float> v = pickedValue(c.kind, c.watts, c.rows);
    // ASSERT ends the case before *v or *c.value is dereferenced when only one of them holds a
    // value.
    ASSERT_EQ(v.has_value(), c.value.has_value());
    if (v) {
      EXPECT_NEAR(*v, *c.value, std::fabs(*c.value) * 1e-5f + 1e-9f);
    }
  }
}

TEST(TriggerPicker, EveryPresetChosenBackGivesTheValueItShows) {
  // A value opened and chosen again unchanged stays within half a hundredth of its unit.
  for (float s : {0.0f, 0.0015f, -0.0015f, 2.5e-6f, 7.77e-8f, 0.25f, 42.0f}) {
    SCOPED_TRACE(s);
    // timePreset feeds straight into pickedValue. 0.0 has a relative tolerance of zero, so it
    // rests on the 1e-12 absolute term.
    const auto v = pickedValue(EDIT_DELAY, false, timePreset(s));
    ASSERT_TRUE(v);
    EXPECT_NEAR(*v, s, std::fabs(s) * 0.005f + 1e-12f);
  }
  // Hundredths of a mW or W: a level of 1 mW and above comes back within 0.05 dB.
  for (float dbm : {0.0f, 5.0f, 10.0f, 13.0f, 30.0f, 35.5f}) {
    SCOPED_TRACE(dbm);
    // The 0.05 dB bound comes from rounding: a hundredth of a unit on 1.00 mW is 1 %, and
    // 10·log10(1.01) ≈ 0.043 dB.
    const auto v = pickedValue(EDIT_LEVEL, true, levelPreset(dbm, true));
    ASSERT_TRUE(v);
    EXPECT_NEAR(*v, dbm, 0.05f);
  }
  // Below 0.01 mW the wheels show 0.00 mW, which has no level: choosing it keeps the stored one.
  EXPECT_FALSE(pickedValue(EDIT_LEVEL, true, levelPreset(-25.0f, true)));
}

TEST(TriggerPicker, ButtonTitles) {
  // Button titles pick the unit as the presets do. Time and watts put a space before the unit; dBm
  // has none ("-30.56dBm").
  EXPECT_EQ(timeTitle(0.0f), "0.00 s");
  EXPECT_EQ(timeTitle(0.0015f), "1.50 ms");
  EXPECT_EQ(timeTitle(-0.0015f), "-1.50 ms");
  EXPECT_EQ(levelTitle(-30.56f, false), "-30.56dBm");
  EXPECT_EQ(levelTitle(10.0f, true), "10.00 mW");
  EXPECT_EQ(levelTitle(30.0f, true), "1.00 W");
}

// --- power menu ------------------------------------------------------------------------------

TEST(PowerMenuRules, AttenuatorNames) {
  // Index i names 4·i dBm for i from 0 to 7.
  const char* names[] = {"0 dBm", "4 dBm", "8 dBm", "12 dBm", "16 dBm", "20 dBm", "24 dBm", "28 dBm"};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(powermenu::attenuatorName(i), names[i]);
  // Any index outside 0..7, whether negative, just past the end or far past it, gives "UNKNOWN".
  for (int i : {-1, 8, 1000}) EXPECT_EQ(powermenu::attenuatorName(i), "UNKNOWN");
}

TEST(PowerMenuRules, ExternalAttenuationPicker) {
  using namespace powermenu;
  struct Case {
    float db;
    Rows rows;
  };
  // externalPreset uses the same four wheels with a single dBm unit but rounds to the nearest
  // hundredth: 0.004 gives 0 and 0.006 gives 1. It clamps to ±99.99 with the sign kept, and NaN
  // opens at +0.00.
  const Case presets[] = {
      {-3.25f, {0, 3, 25, 0}}, {10.0f, {1, 10, 0, 0}}, {150.0f, {1, 99, 99, 0}}, {-150.0f, {0, 99, 99, 0}},
      {0.0f, {1, 0, 0, 0}},    {0.004f, {1, 0, 0, 0}}, {0.006f, {1, 0, 1, 0}},   {NaN, {1, 0, 0, 0}},
      {INF, {1, 99, 99, 0}},   {99.99f, {1, 99, 99, 0}},
  };
  for (const Case& c : presets) {
    SCOPED_TRACE(c.db);
    EXPECT_EQ(externalPreset(c.db), c.rows);
  }
  // The two-argument externalTitle is a wheel title with zero-filled digits. The one-argument form
  // is the button title, with a space before dBm.
  EXPECT_EQ(externalTitle(0, 0), "-");
  EXPECT_EQ(externalTitle(0, 1), "+");
  EXPECT_EQ(externalTitle(1, 3), "03");
  EXPECT_EQ(externalTitle(2, 25), "25");
  EXPECT_EQ(externalTitle(3, 0), "dBm");
  EXPECT_EQ(externalTitle(3, 1), "--");
  EXPECT_EQ(externalTitle(10.0f), "10.00 dBm");
  EXPECT_FLOAT_EQ(*externalValue({0, 3, 25, 0}), -3.25f);
  EXPECT_FLOAT_EQ(*externalValue({1, 99, 99, 0}), 99.99f);
  // Refused: whole row 100, past 0..99; only three rows; and a negative sign row.
  EXPECT_FALSE(externalValue({1, 100, 0, 0}));
  EXPECT_FALSE(externalValue({1, 5, 0}));
  EXPECT_FALSE(externalValue({-1, 5, 0, 0}));
}

TEST(PowerMenuRules, MeasurementChoices) {
  using namespace powermenu;
  // Ids are not in row order, and row 0 stands for "None" with id 255. Each row and id map both
  // ways, and row titles and button titles use the same names.
  const struct {
    int row, id;
    const char* title;
  } rows[] = {
      {0, 255, "None"},           {1, 18, "Min"},
      {2, 17, "Max"},             {3, 19, "Mean"},
      {4, 13, "Peak To Peak"},    {5, 21, "RMS"},
      {6, 5, "Duty Cycle (+)"},   {7, 6, "Duty Cycle (-)"},
      {8, 7, "Pulse Width (+)"},  {9, 8, "Pulse Width (-)"},
      {10, 20, "Cycle Mean"},     {11, 22, "Cycle RMS"},
      {12, 1, "Frequency"},       {13, 0, "Period"},
      {14, 3, "Rise Time"},       {15, 4, "Fall Time"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.title);
    EXPECT_EQ(measurementIdForRow(r.row), r.id);
    EXPECT_EQ(rowForMeasurementId(r.id), r.row);
    EXPECT_EQ(measurementRowTitle(r.row), r.title);
    EXPECT_EQ(measurementButtonTitle(r.id), r.title);
  }
  // Rows outside 0..15 map to id -1.
  EXPECT_EQ(measurementIdForRow(16), -1);
  EXPECT_EQ(measurementIdForRow(-1), -1);
  EXPECT_EQ(measurementRowTitle(16), "UNKNOWN");
  // Ids without a row (older configurations) show their names and open at "None".
  const struct {
    int id;
    const char* title;
  } others[] = {{2, "Delay"},           {9, "Burst Width"},     {10, "Phase"}, {11, "Overshoot (+)"},
                {12, "Overshoot (-)"},  {14, "Amplitude"},      {15, "High"},  {16, "Low"},
                {23, "UNKNOWN"},        {200, "UNKNOWN"}};
  for (const auto& o : others) {
    SCOPED_TRACE(o.id);
    // Ids without a row keep their names on the button but open the picker at row 0. Unknown ids
    // such as 23 and 200 show "UNKNOWN".
    EXPECT_EQ(measurementButtonTitle(o.id), o.title);
    EXPECT_EQ(rowForMeasurementId(o.id), 0);
  }
}

// --- reference -------------------------------------------------------------------------------

namespace {

// Five fading captures (oldest first), their vertex lists and fades, and a roll stream.
void fillLive(AnalyzerModel& m) {
  // Capture i holds 240 samples at -40+i dBm, so the newest is -36. Its vertices sit at x = i, so
  // the newest is at 4.
  for (int i = 0; i < 5; ++i) {
    m.live.history.push_back(std::vector<float>(240, -40.0f + i));
    m.live.processedHistory.push_back(std::vector<Vertex2>(240, Vertex2{float(i), float(i)}));
    // Alphas run 0.1, 0.3, 0.5, 0.7, 0.9, so none is 1. A reference alpha of 1 can only come from
    // the grab.
    m.live.alpha.push_back(0.2f * float(i + 1) - 0.1f);
  }
  m.live.rollingHistory.assign(100, -35.0f);
  m.live.processedRollingHistory.assign(100, Vertex2{1, 2});
}

}  // namespace

TEST(ReferenceTrace, GrabKeepsOnlyTheNewestCaptureAndClearEmptiesIt) {
  AnalyzerModel m;
  DeviceInfo info;
  // The grab copies 240 samples per trace into maxRollPointsNeeded, timebaseIndex into
  // timeScaleIndex, and powerScaleIndex into amplitudeScaleIndex.
  info.powerSamplesPerTrace = 240;
  m.setDeviceInfo(info);
  m.power.timebaseIndex = 7;
  m.power.powerScaleIndex = 2;
  fillLive(m);
  grabReference(m);
  const PowerHistory& r = m.reference;
  ASSERT_EQ(r.history.size(), 1u);
  EXPECT_EQ(r.history.back(), std::vector<float>(240, -36.0f)) << "the newest";
  ASSERT_EQ(r.processedHistory.size(), 1u);
  EXPECT_FLOAT_EQ(r.processedHistory.back()[0].x, 4.0f);
  ASSERT_EQ(r.alpha.size(), 1u);
  EXPECT_FLOAT_EQ(r.alpha.back(), 1.0f) << "the reference is drawn whole, however far the live copy had faded";
  EXPECT_EQ(r.rollingHistory.size(), 100u);
  EXPECT_EQ(r.processedRollingHistory.size(), 100u);
  EXPECT_EQ(r.maxRollPointsNeeded, 240);
  EXPECT_EQ(r.timeScaleIndex, 7);
  EXPECT_EQ(r.amplitudeScaleIndex, 2);
  EXPECT_TRUE(r.isValid);
  EXPECT_EQ(m.live.history.size(), 5u) << "the live display is left alone";

  // A second grab replaces the first.
  m.live.history.clear();
  // With all three live lists empty, a second grab still replaces the reference and leaves it
  // valid even though it holds no capture.
  m.live.processedHistory.clear();
  m.live.alpha.clear();
  grabReference(m);
  EXPECT_TRUE(m.reference.history.empty());
  EXPECT_TRUE(m.reference.isValid);

  clearReference(m);
  // r refers to m.reference, so these checks see the cleared state. Clearing sets both indices to
  // -1 and maxRollPointsNeeded to 0.
  EXPECT_TRUE(r.history.empty() && r.processedHistory.empty() && r.alpha.empty() && r.rollingHistory.empty() &&
              r.processedRollingHistory.empty());
  EXPECT_EQ(r.timeScaleIndex, -1);
  EXPECT_EQ(r.amplitudeScaleIndex, -1);
  EXPECT_EQ(r.maxRollPointsNeeded, 0);
  EXPECT_FALSE(r.isValid);
}

TEST(ReferenceTrace, GrabWaitsForThePowerLock) {
  AnalyzerModel m;
  fillLive(m);
  // grabbed is atomic because the worker writes it while the main thread reads it.
  std::atomic<bool> grabbed{false};
  std::thread t;
  {
    ModelLock lock(m, LOCK_POWER);
    t = std::thread([&] {
      grabReference(m);
      grabbed = true;
    });
    // The main thread holds LOCK_POWER for 20 ms while the worker's grab should block. Leaving the
    // scope releases the lock, and join waits for the grab to finish.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(grabbed) << "the grab copies only under powerMutex";
  }
  t.join();
  EXPECT_TRUE(grabbed);
  EXPECT_TRUE(m.reference.isValid);
}
