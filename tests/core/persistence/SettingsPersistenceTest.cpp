/*
 * Exercises loadConfiguration and saveConfiguration against an eng::UserDefault store kept in a
 * file. The store holds slots 0 to 3 under "configN.<name>" keys: a version number, integer
 * settings, fixed-size record blobs and length-prefixed float-vector history lists. Each test gets
 * a fresh store in a temporary directory from the fixture, then either writes raw keys or saves a
 * model. It then loads into an AnalyzerModel and compares single fields or whole Snapshots of the
 * record bytes. The inputs cover an unwritten slot, a later version, the old 84-byte spectrum
 * layout, mis-sized and random blobs, a junk database file, and a writer killed in the middle of
 * saving.
 */
#include "core/persistence/SettingsPersistence.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "tests/support/TestDirs.h"

namespace tarvo {
namespace {

using eng::Data;
using tarvo::testing::TempDir;
using tarvo::testing::writeFileBytes;

// Serialises the record with recordToBytes into a 4-byte aligned stack buffer of exactly
// sizeof(Record) bytes and copies it into a Data. Two records then compare equal exactly when the
// bytes the store would keep are equal.
template <class Record>
Data bytesOf(const Record& r) {
  alignas(4) uint8_t b[sizeof(Record)];
  recordToBytes(r, b);
  return Data(b, b + sizeof(Record));
}

// Sets every field of the record through recordFromBytes from sizeof(Record) random bytes. Float
// fields can therefore come out as NaN or infinity, and the comparisons built on bytesOf still
// work because they compare bytes, not values.
template <class Record>
void fillFromBytes(Record& r, std::mt19937& rng) {
  alignas(4) uint8_t b[sizeof(Record)];
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  recordFromBytes(r, b);
}

// Copies n raw bytes in host byte order to offset, growing the blob first when it is too short.
// Passing blob.size() as the offset appends.
void put(Data& blob, size_t offset, const void* value, size_t n) {
  if (blob.size() < offset + n) blob.resize(offset + n);
  std::memcpy(blob.data() + offset, value, n);
}
void putFloat(Data& blob, size_t offset, float v) { put(blob, offset, &v, 4); }
void putInt(Data& blob, size_t offset, int32_t v) { put(blob, offset, &v, 4); }

// Builds the history-list encoding: for each vector an int32 count followed by that many floats.
// For example, {{1, 2}, {3}} gives 4 + 8 + 4 + 4 = 20 bytes.
Data listBlob(std::initializer_list<std::vector<float>> vectors) {
  Data out;
  for (const auto& v : vectors) {
    putInt(out, out.size(), static_cast<int32_t>(v.size()));
    for (float f : v) putFloat(out, out.size(), f);
  }
  return out;
}

// Every stored record of a model, as the bytes the store keeps.
struct Snapshot {
  // The two integer settings are copied by value and each record by its bytes. The reference
  // history lists are not fixed records, so they are left out and compared field by field where a
  // test needs them.
  int graticule, alerts;
  Data cursors, common, spectrum, power, powerChannel, referenceChannel, demo;
  explicit Snapshot(const AnalyzerModel& m)
      : graticule(m.graticule),
        alerts(m.alerts),
        cursors(bytesOf(m.cursors)),
        common(bytesOf(m.common)),
        spectrum(bytesOf(m.spectrum)),
        power(bytesOf(m.power)),
        powerChannel(bytesOf(m.powerChannel)),
        referenceChannel(bytesOf(m.referenceChannel)),
        demo(bytesOf(m.demo)) {}
  // The defaulted comparison compares every member in declaration order, so one differing record
  // blob makes two snapshots unequal.
  bool operator==(const Snapshot&) const = default;
};

// Each test gets its own temporary directory, a store opened on a file inside it and a default
// model. Members initialise in declaration order, so dir must come before path and path before
// store.
class SettingsPersistenceTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string path = dir.file("settings.sqlite3");
  eng::UserDefault store{path};
  AnalyzerModel model;

  // Writes a slot by hand, as another build would leave it: the version key and one named record
  // blob, without going through saveConfiguration.
  void writeSlot(int slot, int version, const char* name, const Data& blob) {
    const std::string p = "config" + std::to_string(slot) + ".";
    store.setIntegerForKey((p + "version").c_str(), version);
    store.setDataForKey((p + name).c_str(), blob);
  }
};

// Loading a slot that was never written replaces every setting in the model with defaults,
// including the reference history, and writes the slot straight away.
TEST_F(SettingsPersistenceTest, NeverWrittenSlotYieldsDefaultsAndIsWrittenAtOnce) {
  model.graticule = 5;
  model.spectrum.holdTime = 9.0f;
  model.power.timebaseIndex = 3;
  model.reference.history.push_back({1, 2, 3});
  model.reference.isValid = true;

  ASSERT_TRUE(loadConfiguration(model, 3, store));
  // A default-constructed model supplies the expected default values.
  const AnalyzerModel fresh;
  EXPECT_EQ(Snapshot(model), Snapshot(fresh));
  EXPECT_TRUE(model.reference.history.empty());
  EXPECT_FALSE(model.reference.isValid);
  EXPECT_EQ(model.reference.timeScaleIndex, -1);

  // Saved to the file, not just to memory, and only that slot.
  eng::UserDefault reopened(path);
  // Reopening the path shows the write reached the file. The slot is stamped with format version
  // 1, and the spectrum record is stored at its current 88-byte size.
  EXPECT_EQ(reopened.getIntegerForKey("config3.version", -1), 1);
  EXPECT_EQ(reopened.getDataForKey("config3.spectrum_settings").size(), 88u);
  EXPECT_FALSE(reopened.hasKey("config0.version"));
}

// Only slots 0 to 3 exist. Slots -1, 4 and 100 fail for both load and save, leave the model alone
// and create no keys.
TEST_F(SettingsPersistenceTest, SlotsOutsideZeroToThreeAreRefused) {
  model.graticule = 5;
  for (int slot : {-1, 4, 100}) {
    SCOPED_TRACE(slot);
    EXPECT_FALSE(loadConfiguration(model, slot, store));
    EXPECT_FALSE(saveConfiguration(model, slot, store));
  }
  // graticule still holds 5, so a refused load resets nothing.
  EXPECT_EQ(model.graticule, 5);
  EXPECT_FALSE(store.hasKey("config4.version"));
  EXPECT_FALSE(store.hasKey("config-1.version"));
}

// A version newer than 1 cannot be read: the slot is reset to defaults and written back as version
// 1.
TEST_F(SettingsPersistenceTest, LaterFormatVersionResetsAndRewritesTheSlot) {
  model.alerts = 0;
  store.setIntegerForKey("config1.version", 2);
  store.setIntegerForKey("config1.alerts", 1);
  ASSERT_TRUE(loadConfiguration(model, 1, store));
  // 3 is the default alerts value; the stored 1 is discarded along with the rest of the slot.
  EXPECT_EQ(model.alerts, 3);
  EXPECT_EQ(store.getIntegerForKey("config1.version", -1), 1);
  EXPECT_EQ(store.getIntegerForKey("config1.alerts", -1), 3);
}

// Version 0 stored the spectrum record in 84 bytes. Loading it maps each old field to its new
// place, but takes neither the stored traceTypes[2], holdTime, decayDb or averageTime, nor
// channelGuideBand2, which the old record lacks. The model keeps its current values for those.
TEST_F(SettingsPersistenceTest, VersionZeroKeepsHoldDecayAverageAndThe5GHzGuide) {
  // An 84-byte record with a distinct value in every field it carries.
  Data v0(84, 0);
  v0[0] = 1;                   // displayMode WATERFALL
  putInt(v0, 4, 1);            // band
  v0[8] = 0;                   // ssidEnabled
  v0[9] = 2;                   // traceTypes[0]
  v0[10] = 4;                  // traceTypes[1]
  v0[11] = 5;                  // traceTypes[2]: not taken
  putFloat(v0, 12, 111.0f);    // holdTime: not taken
  putFloat(v0, 16, 222.0f);    // decayDb: not taken
  putFloat(v0, 20, 333.0f);    // averageTime: not taken
  putInt(v0, 24, 2);           // colorMapA
  putInt(v0, 28, 3);           // colorMapB
  putInt(v0, 32, 1);           // waterfallOption
  putFloat(v0, 36, -20.5f);    // waterfallTopDbm
  putFloat(v0, 40, -99.25f);   // waterfallBottomDbm
  // Each of bytes 44 to 66 holds its own offset. traceColors[4][2] therefore reads 44 + 4 × 3 + 2
  // = 58, peaksOnTopTrace reads 59, and measureSettings[0..6] read 60 to 66.
  for (int i = 44; i <= 66; ++i) v0[i] = static_cast<uint8_t>(i);  // colours, peaks on top, measure counts
  putInt(v0, 68, 6);           // channelGuideBand1
  v0[72] = 1;                  // guideOption
  putFloat(v0, 76, 60.0f);     // ssidRefreshSeconds
  v0[80] = 4;                  // ssidSortKey
  v0[81] = 0;                  // ssidSortDescending
  v0[82] = 9;                  // utilizationSortKey
  v0[83] = 0;                  // utilizationSortDescending

  // These current model values differ from the defaults, so the expectations below can show they
  // survive the load rather than being reset.
  model.spectrum.traceTypes[2] = 3;
  model.spectrum.holdTime = 3.5f;
  model.spectrum.decayDb = 7.0f;
  model.spectrum.averageTime = 4.25f;
  model.spectrum.channelGuideBand2 = 9;
  // The version-0 slot holds only the spectrum record; every other key is absent, and the load
  // still succeeds.
  writeSlot(1, 0, "spectrum_settings", v0);
  ASSERT_TRUE(loadConfiguration(model, 1, store));

  const SpectrumSettings& s = model.spectrum;
  EXPECT_EQ(s.displayMode, 1);
  EXPECT_EQ(s.band, 1);
  EXPECT_EQ(s.ssidEnabled, 0);
  EXPECT_EQ(s.traceTypes[0], 2);
  EXPECT_EQ(s.traceTypes[1], 4);
  // The 5 stored at byte 11 is not taken; the model's 3 remains.
  EXPECT_EQ(s.traceTypes[2], 3);
  EXPECT_EQ(s.holdTime, 3.5f);
  EXPECT_EQ(s.decayDb, 7.0f);
  EXPECT_EQ(s.averageTime, 4.25f);
  EXPECT_EQ(s.colorMapA, 2);
  EXPECT_EQ(s.colorMapB, 3);
  EXPECT_EQ(s.waterfallOption, 1);
  EXPECT_EQ(s.waterfallTopDbm, -20.5f);
  EXPECT_EQ(s.waterfallBottomDbm, -99.25f);
  EXPECT_EQ(s.traceColors[0][0], 44);
  EXPECT_EQ(s.traceColors[4][2], 58);
  EXPECT_EQ(s.peaksOnTopTrace, 59);
  EXPECT_EQ(s.measureSettings[0], 60);
  EXPECT_EQ(s.measureSettings[6], 66);
  EXPECT_EQ(s.channelGuideBand1, 6);
  // The old record has no second guide band, so the model's 9 survives.
  EXPECT_EQ(s.channelGuideBand2, 9);
  EXPECT_EQ(s.guideOption, 1);
  EXPECT_EQ(s.ssidRefreshSeconds, 60.0f);
  EXPECT_EQ(s.ssidSortKey, 4);
  EXPECT_EQ(s.ssidSortDescending, 0);
  EXPECT_EQ(s.utilizationSortKey, 9);
  EXPECT_EQ(s.utilizationSortDescending, 0);

  // An 88-byte record in a version-0 slot is not the old layout: it is ignored.
  AnalyzerModel other;
  // Size, not content, decides the layout. An 88-byte blob under version 0 is not the 84-byte
  // layout, so the spectrum record keeps its defaults while the load as a whole succeeds.
  writeSlot(2, 0, "spectrum_settings", Data(88, 1));
  ASSERT_TRUE(loadConfiguration(other, 2, store));
  EXPECT_EQ(bytesOf(other.spectrum), bytesOf(AnalyzerModel().spectrum));
}

// The SSID refresh interval is clamped on load in both layouts. 0 stays 0, and values from 20 to
// 120 stay. Values below 20, negatives and NaN become 20, and anything above 120, infinity
// included, becomes 120.
TEST_F(SettingsPersistenceTest, SsidIntervalIsZeroOrBetweenTwentyAndTheMenuMaximum) {
  struct Case {
    const char* name;
    float stored;
    float loaded;
  } cases[] = {
      {"5 s is too short", 5.0f, 20.0f},
      {"0 means continuously", 0.0f, 0.0f},
      {"just below 20", 19.99f, 20.0f},
      {"20 stays", 20.0f, 20.0f},
      {"45 stays", 45.0f, 45.0f},
      {"negative", -30.0f, 20.0f},
      {"NaN", std::numeric_limits<float>::quiet_NaN(), 20.0f},
      {"beyond the menu", 1e9f, 120.0f},
      {"infinity", std::numeric_limits<float>::infinity(), 120.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case runs against both layouts. The interval sits at byte 76 in the 84-byte version-0
    // record and at byte 80 in the current 88-byte record.
    for (int version : {0, 1}) {
      SCOPED_TRACE(version);
      AnalyzerModel m;
      // Starting from the default record's bytes means the interval is the only field that differs
      // from a valid blob.
      Data blob = bytesOf(m.spectrum);
      if (version == 0) {
        // Truncation gives the 84-byte length that version 0 requires; only the interval at the
        // old offset is checked.
        blob.resize(84);
        putFloat(blob, 76, c.stored);
      } else {
        putFloat(blob, 80, c.stored);
      }
      writeSlot(1, version, "spectrum_settings", blob);
      ASSERT_TRUE(loadConfiguration(m, 1, store));
      EXPECT_EQ(m.spectrum.ssidRefreshSeconds, c.loaded);
    }
  }
}

// History lists decode one vector at a time and stop at the first vector that is incomplete. That
// is a negative count, a count running past the end of the blob, or a count cut short; the whole
// vectors before it are kept.
TEST_F(SettingsPersistenceTest, HistoryListsStopAtTheFirstIncompleteVector) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Data truncated = listBlob({{1, 2}, {3, 4, 5}});
  // The two vectors take 4 + 8 + 4 + 12 = 28 bytes. Dropping 2 cuts into the last float of the
  // second vector, so only {1, 2} survives.
  truncated.resize(truncated.size() - 2);
  Data negative = listBlob({{7}});
  // A count of -1 followed by one float: decoding ends after {7}.
  putInt(negative, negative.size(), -1);
  putFloat(negative, negative.size(), 8);
  Data huge = listBlob({{9}});
  // A count of INT32_MAX with no bytes after it cannot be satisfied, so decoding ends after {9}.
  putInt(huge, huge.size(), std::numeric_limits<int32_t>::max());
  Data danglingCount = listBlob({{1}});
  // One stray byte is less than the 4 bytes a count needs.
  danglingCount.push_back(3);  // part of a count

  struct Case {
    const char* name;
    Data blob;
    std::deque<std::vector<float>> expected;
  } cases[] = {
      {"counts 3 and 2 with 20 bytes of floats", listBlob({{1.5f, -2.5f, 3.5f}, {-90.0f, 0.25f}}),
       {{1.5f, -2.5f, 3.5f}, {-90.0f, 0.25f}}},
      {"empty blob is an empty list", {}, {}},
      {"a vector of zero values is a vector", listBlob({{}, {4}}), {{}, {4}}},
      {"last vector cut short", truncated, {{1, 2}}},
      {"negative count", negative, {{7}}},
      {"count far beyond the blob", huge, {{9}}},
      {"a dangling partial count", danglingCount, {{1}}},
      {"NaN values are data", listBlob({{nan}}), {{nan}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnalyzerModel m;
    store.setIntegerForKey("config1.version", 1);
    // The same blob goes under both list keys. history reads it as float vectors; processedHistory
    // reads the floats as x, y pairs.
    store.setDataForKey("config1.referenceHistory.history", c.blob);
    store.setDataForKey("config1.referenceHistory.processedHistory", c.blob);
    ASSERT_TRUE(loadConfiguration(m, 1, store));
    ASSERT_EQ(m.reference.history.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
      ASSERT_EQ(m.reference.history[i].size(), c.expected[i].size());
      for (size_t j = 0; j < c.expected[i].size(); ++j) {
        const float got = m.reference.history[i][j], want = c.expected[i][j];
        // NaN never equals itself, so NaN on both sides counts as a match. NaN values are kept as
        // data, not rejected.
        EXPECT_TRUE(got == want || (std::isnan(got) && std::isnan(want))) << i << "," << j;
      }
    }
    // The processed list holds x, y pairs: an odd value count leaves the last value out.
    ASSERT_EQ(m.reference.processedHistory.size(), c.expected.size());
    // Each processed vector holds n / 2 points rounded down. For example, {1.5, -2.5, 3.5} gives
    // one point and drops 3.5.
    for (size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_EQ(m.reference.processedHistory[i].size(), c.expected[i].size() / 2);
  }
}

// Saving a model with random record contents to slot 2 and loading it from a reopened store
// reproduces every record byte and every history list. Saving the loaded model into a second store
// then writes identical values under every key.
TEST_F(SettingsPersistenceTest, Slot2RoundTripReproducesEveryStoredByte) {
  // A fixed seed gives the same random records on every run.
  std::mt19937 rng(20240611);
  AnalyzerModel a;
  // Arbitrary ints, one of them negative, show that graticule and alerts are stored whole.
  a.graticule = 0x5A5A1234;
  a.alerts = -7;
  fillFromBytes(a.cursors, rng);
  fillFromBytes(a.common, rng);
  fillFromBytes(a.spectrum, rng);
  a.spectrum.ssidRefreshSeconds = 45.0f;  // the one field loading brings into range
  fillFromBytes(a.power, rng);
  fillFromBytes(a.powerChannel, rng);
  fillFromBytes(a.referenceChannel, rng);
  fillFromBytes(a.demo, rng);
  a.reference.history = {{-40.0f, -41.5f, -39.25f}, {}, {1e-30f}};
  // Two vectors of pairs, two points and then one, read back below through .x and .y.
  a.reference.processedHistory = {{{0, -40}, {1, -41.5f}}, {{2.5f, 3.5f}}};
  a.reference.alpha = {1.0f, 0.5f, 0.25f};
  a.reference.rollingHistory = {-60, -61, -62, -63};
  a.reference.processedRollingHistory = {{0, -60}, {1, -61}};
  a.reference.maxRollPointsNeeded = 2000;
  a.reference.timeScaleIndex = 2;
  a.reference.amplitudeScaleIndex = 0;
  a.reference.isValid = true;
  ASSERT_TRUE(saveConfiguration(a, 2, store));

  eng::UserDefault reopened(path);
  AnalyzerModel b;
  ASSERT_TRUE(loadConfiguration(b, 2, reopened));
  EXPECT_EQ(Snapshot(b), Snapshot(a));
  EXPECT_EQ(b.reference.history, a.reference.history);
  ASSERT_EQ(b.reference.processedHistory.size(), 2u);
  EXPECT_EQ(b.reference.processedHistory[0][1].y, -41.5f);
  EXPECT_EQ(b.reference.processedHistory[1][0].x, 2.5f);
  EXPECT_EQ(b.reference.alpha, a.reference.alpha);
  EXPECT_EQ(b.reference.rollingHistory, a.reference.rollingHistory);
  ASSERT_EQ(b.reference.processedRollingHistory.size(), 2u);
  EXPECT_EQ(b.reference.processedRollingHistory[1].y, -61.0f);
  EXPECT_EQ(b.reference.maxRollPointsNeeded, 2000);
  EXPECT_EQ(b.reference.timeScaleIndex, 2);
  EXPECT_EQ(b.reference.amplitudeScaleIndex, 0);
  EXPECT_TRUE(b.reference.isValid);

  // Saving what was loaded writes the same bytes under every key.
  TempDir other;
  eng::UserDefault second(other.file("s.sqlite3"));
  ASSERT_TRUE(saveConfiguration(b, 2, second));
  for (const char* key :
       {"cursors", "common_settings", "spectrum_settings", "power_setting", "power_channel0", "reference_channel0",
        "demo", "referenceHistory.history", "referenceHistory.processedHistory", "referenceHistory.alpha",
        "referenceHistory.rollingHistory", "referenceHistory.processedRollingHistory"}) {
    const std::string k = std::string("config2.") + key;
    // The fallbacks differ ({9} and {8}), so a key missing from either store fails the check
    // instead of matching on fallbacks.
    EXPECT_EQ(second.getDataForKey(k.c_str(), {9}), reopened.getDataForKey(k.c_str(), {8})) << key;
  }
  for (const char* key : {"version", "graticule", "alerts", "referenceHistory.maxRollPointsNeeded",
                          "referenceHistory.timeScaleIndex", "referenceHistory.amplitudeScaleIndex"}) {
    const std::string k = std::string("config2.") + key;
    // As above, -99 and -98 keep a missing integer key from passing.
    EXPECT_EQ(second.getIntegerForKey(k.c_str(), -99), reopened.getIntegerForKey(k.c_str(), -98)) << key;
  }
  EXPECT_EQ(reopened.getDataForKey("config2.spectrum_settings").size(), 88u);
  // Other slots are untouched.
  EXPECT_FALSE(reopened.hasKey("config0.version"));
  // Saving slot 2 wrote no keys for any other slot.
  EXPECT_FALSE(reopened.hasKey("config1.cursors"));
}

// A record blob whose size differs from its record's size is ignored. The model keeps its current
// values for that record, not the defaults, and the other keys still load.
TEST_F(SettingsPersistenceTest, RecordBlobsOfTheWrongSizeAreIgnored) {
  struct Case {
    const char* key;
    size_t expected;
  } cases[] = {{"cursors", 44},       {"common_settings", 16}, {"spectrum_settings", 88}, {"power_setting", 44},
               {"power_channel0", 12}, {"reference_channel0", 12}, {"demo", 3}};
  for (const Case& c : cases) {
    // Four sizes per record: empty, one short, one over and double. For the 44-byte cursors record
    // these are 0, 43, 45 and 88.
    for (size_t size : {size_t{0}, c.expected - 1, c.expected + 1, c.expected * 2}) {
      SCOPED_TRACE(std::string(c.key) + " of " + std::to_string(size) + " bytes");
      AnalyzerModel m;
      m.cursors.cursorPositions[0] = 1.0f;  // current values that are not the defaults
      m.common.externalAttenuationDb = 2.0f;
      m.spectrum.decayDb = 3.0f;
      m.power.persistSeconds = 4.0f;
      m.powerChannel.verticalOffset = 5.0f;
      m.referenceChannel.verticalOffset = 6.0f;
      m.demo.demoSignal = 3;
      const Snapshot before(m);
      // A fresh store for each case keeps the mis-sized blob of one case out of the next.
      TempDir d;
      eng::UserDefault s(d.file("s.sqlite3"));
      // Version 1 makes the slot readable as a whole, so the only thing rejected is the mis-sized
      // blob.
      s.setIntegerForKey("config0.version", 1);
      s.setIntegerForKey("config0.graticule", 17);
      s.setDataForKey((std::string("config0.") + c.key).c_str(), Data(size, 0x11));
      ASSERT_TRUE(loadConfiguration(m, 0, s));
      Snapshot expected = before;
      expected.graticule = 17;  // the keys that are fine still load
      EXPECT_EQ(Snapshot(m), expected);
    }
  }
}

// Whatever bytes a slot holds (hand-edited, another build, a damaged copy), loading succeeds,
// keeps the SSID interval in range and leaves a model that saves and loads again.
TEST_F(SettingsPersistenceTest, ArbitraryBlobContentsNeverBreakLoading) {
  // Every blob key a slot has. Each round fills each of them with random bytes of a random length.
  const char* keys[] = {"cursors", "common_settings", "spectrum_settings", "power_setting", "power_channel0",
                        "reference_channel0", "demo", "referenceHistory.history",
                        "referenceHistory.processedHistory", "referenceHistory.alpha",
                        "referenceHistory.rollingHistory", "referenceHistory.processedRollingHistory"};
  // The sizes include every record's exact size (3, 12, 16, 44, 88) and the old 84, so random
  // contents are sometimes accepted as records and not only rejected.
  const size_t sizes[] = {0, 3, 4, 12, 16, 44, 84, 88, 89, 1000};
  std::mt19937 rng(7);
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE(round);
    AnalyzerModel m;
    // The version is chosen at random between 0 and 1, so both layouts see random data.
    const int version = static_cast<int>(rng() % 2);
    store.setIntegerForKey("config1.version", version);
    for (const char* key : keys) {
      Data blob(sizes[rng() % std::size(sizes)]);
      for (auto& b : blob) b = static_cast<uint8_t>(rng());
      store.setDataForKey((std::string("config1.") + key).c_str(), blob);
    }
    ASSERT_TRUE(loadConfiguration(m, 1, store));
    const float ssid = m.spectrum.ssidRefreshSeconds;
    // Even from random bytes, the interval ends up 0 or between 20 and 120.
    EXPECT_TRUE(ssid == 0.0f || (ssid >= 20.0f && ssid <= 120.0f)) << ssid;
    // Whatever the stored band held, currentBand() reports 0 or 1.
    EXPECT_TRUE(m.currentBand() == 0 || m.currentBand() == 1);
    // Saving the loaded model to slot 3 and loading it again must give equal snapshots. Because
    // the comparison is on bytes, NaN fields also count as reproduced.
    EXPECT_TRUE(saveConfiguration(m, 3, store));
    AnalyzerModel again;
    ASSERT_TRUE(loadConfiguration(again, 3, store));
    EXPECT_EQ(Snapshot(again), Snapshot(m));
  }
}

// A file that is not a database is moved aside unchanged when the store opens, with a message on
// stderr. Loading then works on a new file and gives defaults.
TEST_F(SettingsPersistenceTest, CorruptDatabaseFileStartsFromDefaultsAndKeepsTheOldFile) {
  TempDir d;
  const std::string p = d.file("settings.sqlite3");
  // 4096 copies of one byte make a file that is not a database.
  const std::string junk(4096, '\x5c');
  writeFileBytes(p, junk);
  ::testing::internal::CaptureStderr();
  eng::UserDefault s(p);
  model.graticule = 1;
  ASSERT_TRUE(loadConfiguration(model, 0, s));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(Snapshot(model), Snapshot(AnalyzerModel()));
  EXPECT_FALSE(err.empty());
  // movedAsidePath names where the damaged file went; its contents must match the junk written.
  ASSERT_FALSE(s.movedAsidePath().empty());
  EXPECT_EQ(tarvo::testing::readFileText(s.movedAsidePath()), junk);

  // The slot was rewritten into a fresh, readable file.
  eng::UserDefault reopened(p);
  EXPECT_EQ(reopened.getIntegerForKey("config0.version", -1), 1);
  // The rebuilt file opens normally, so nothing is moved aside this time.
  EXPECT_TRUE(reopened.movedAsidePath().empty());
}

// Saving from a process that is killed at any moment leaves a slot that loads as one whole
// earlier save: every field that the child sets to its generation agrees.
TEST_F(SettingsPersistenceTest, KilledWhileSavingLeavesOneWholeConfiguration) {
  // Highest generation loaded so far. Each round's loaded generation may not fall below it.
  int last = 0;
  for (int round = 0; round < 3; ++round) {
    // The child saves generation after generation to slot 1 until it is killed. The parent kills
    // it after 40, 65 and then 90 ms.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      eng::UserDefault s(path);
      AnalyzerModel m;
      // Each child continues from the graticule the previous one left, so generation numbers keep
      // rising across rounds.
      for (int g = s.getIntegerForKey("config1.graticule", 0) + 1;; ++g) {
        m.graticule = g;
        m.alerts = g;
        m.cursors.cursorPositions[7] = static_cast<float>(g);
        m.power.timebaseIndex = g;
        m.reference.history.assign(8, std::vector<float>(500, static_cast<float>(g)));
        // A failed save exits with status 2, which then fails the WIFSIGNALED check in the parent.
        if (!saveConfiguration(m, 1, s)) ::_exit(2);
      }
    }
    ::usleep(40000 + round * 25000);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    eng::UserDefault s(path);
    // A writer killed in the middle of a save must not leave a file that is moved aside on
    // reopening.
    EXPECT_TRUE(s.movedAsidePath().empty());
    // Killed before its first save completed: the slot is still unwritten (loading it now would
    // write the defaults).
    if (s.getIntegerForKey("config1.version", -1) == -1) continue;
    AnalyzerModel m;
    ASSERT_TRUE(loadConfiguration(m, 1, s));
    const int g = m.graticule;
    // The load may return the same generation as the last round when a kill lands before the next
    // save completes, hence greater-or-equal.
    EXPECT_GE(g, last);
    last = g;
    // Every field the child set to g agrees, so the loaded slot is one whole save and not a mix of
    // two.
    EXPECT_EQ(m.alerts, g);
    EXPECT_EQ(m.cursors.cursorPositions[7], static_cast<float>(g));
    EXPECT_EQ(m.power.timebaseIndex, g);
    ASSERT_EQ(m.reference.history.size(), 8u);
    EXPECT_EQ(m.reference.history[7][499], static_cast<float>(g));
  }
  // At least one round must have completed a save.
  EXPECT_GT(last, 0);
}

}  // namespace
}  // namespace tarvo
