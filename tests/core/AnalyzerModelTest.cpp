/*
 * Checks AnalyzerModel's defaults, the fixed byte layout of its stored records, its timebase,
 * attenuation, power-unit and SSID-interval helpers, and that its resets restore new-model
 * contents. Snapshot turns a whole model into one byte vector, so a reset model can be compared
 * with a new one field by field. SweepHistory is checked as a ring of rows with a change stamp.
 * ModelLock and the settings records are run from several threads to show that lock subsets do not
 * deadlock and that copies do not see torn values.
 */
#include "core/AnalyzerModel.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <type_traits>
#include <vector>

namespace tarvo {
namespace {

// Device info with the full timebase table, four roll-mode timebases and eight calibrated internal
// attenuations; the timebase, roll and attenuation tests depend on these counts.
DeviceInfo firstGenerationLike() {
  DeviceInfo d;
  d.generationCode = 2;
  d.timebaseTable.assign(TIMEBASE_TABLE.begin(), TIMEBASE_TABLE.end());
  d.rollTimebaseCount = 4;
  d.internalAttenuations = {0.5f, 4.0f, 8.0f, 12.0f, 16.0f, 20.0f, 24.0f, 28.0f};
  d.internalAttenuationCount = 8;
  return d;
}

TEST(AnalyzerModel, FreshModelDefaults) {
  AnalyzerModel m;
  EXPECT_EQ(m.graticule, 31);
  EXPECT_EQ(m.alerts, 3);
  EXPECT_EQ(m.common.spectrumMode, 1);
  EXPECT_EQ(m.spectrum.traceTypes[0], 6);
  EXPECT_FLOAT_EQ(m.spectrum.waterfallTopDbm, -37.0f);
  EXPECT_EQ(m.spectrum.traceColors[1][0], 255);
  EXPECT_EQ(m.spectrum.utilizationSortKey, 11);
  EXPECT_EQ(m.power.timebaseIndex, 15);
  EXPECT_FLOAT_EQ(m.power.triggerLevelDbm, -30.56f);
  EXPECT_EQ(m.power.measurementSlots[5], 255);
  EXPECT_EQ(m.powerChannel.enabled, 1);
  EXPECT_EQ(m.referenceChannel.enabled, 0);
  EXPECT_EQ(m.referenceChannel.color[0], 255);
  EXPECT_EQ(m.powerChannel.color[1], 255);
  EXPECT_EQ(m.demo.demoHardware, 2);
  EXPECT_FLOAT_EQ(m.cursors.cursorPositions[1], 200.0f);
  EXPECT_EQ(m.runtime.triggerStatus, 2);
  EXPECT_TRUE(m.runtime.apListChanged);
  EXPECT_EQ(m.reference.timeScaleIndex, -1);
  EXPECT_EQ(m.band24.lastSweepBins, -1);
  EXPECT_EQ(m.band5.rowBins, 512);
  EXPECT_EQ(m.band24.peakTables[4][4].index, -1);
  EXPECT_TRUE(std::isnan(m.powerMeasurements[22]));
  EXPECT_TRUE(std::isnan(m.markerSlots[19].value));
  // A new model holds default-constructed device info.
  EXPECT_EQ(*m.deviceInfo(), DeviceInfo{});
}

// Byte offsets checked here: band at 4, traceTypes[0] at 9, a guide value of 3 at 68,
// ssidRefreshSeconds at 80 and utilizationSortDescending at 87; byte 1 is padding and must be
// zero.
TEST(AnalyzerModel, StoredRecordsAreByteImages) {
  // A record copied to bytes and back is identical, and fields land at their stored offsets.
  AnalyzerModel m;
  m.spectrum.ssidRefreshSeconds = 12.5f;
  m.spectrum.utilizationSortDescending = 0;
  uint8_t bytes[sizeof(SpectrumSettings)];
  recordToBytes(m.spectrum, bytes);
  float f;
  // The float is read with memcpy because the byte array gives no float alignment.
  std::memcpy(&f, bytes + 80, 4);
  EXPECT_FLOAT_EQ(f, 12.5f);
  EXPECT_EQ(bytes[87], 0);
  EXPECT_EQ(bytes[9], 6);  // traceTypes[0]
  EXPECT_EQ(bytes[1], 0);  // padding is zero
  int32_t guide;
  std::memcpy(&guide, bytes + 68, 4);
  EXPECT_EQ(guide, 3);

  // Writing byte 4 directly and reading the record back shows that recordFromBytes takes band from
  // that offset.
  bytes[4] = 1;  // band
  SpectrumSettings back;
  recordFromBytes(back, bytes);
  EXPECT_EQ(back.band, 1);
  EXPECT_FLOAT_EQ(back.ssidRefreshSeconds, 12.5f);

  // In the power record the trigger level sits at offset 28.
  uint8_t power[sizeof(PowerSettings)];
  recordToBytes(m.power, power);
  std::memcpy(&f, power + 28, 4);
  EXPECT_FLOAT_EQ(f, -30.56f);
  EXPECT_EQ(power[32], 1);
  EXPECT_EQ(power[38], 255);
}

// Beyond the settings records, resetSettings also clears the reference trace state: validity,
// time-scale index, roll points and history.
TEST(AnalyzerModel, ResetSettingsRestoresDefaults) {
  AnalyzerModel m;
  m.spectrum.band = 1;
  m.common.spectrumMode = 0;
  m.referenceChannel.enabled = 1;
  m.reference.isValid = true;
  m.reference.timeScaleIndex = 3;
  m.reference.history.push_back({1.0f});
  m.resetSettings();
  EXPECT_EQ(m.spectrum.band, 0);
  EXPECT_EQ(m.common.spectrumMode, 1);
  EXPECT_EQ(m.referenceChannel.enabled, 0);
  EXPECT_FALSE(m.reference.isValid);
  EXPECT_EQ(m.reference.timeScaleIndex, -1);
  EXPECT_EQ(m.reference.maxRollPointsNeeded, 0);
  EXPECT_TRUE(m.reference.history.empty());
}

TEST(AnalyzerModel, RollModeAndSecondsPerDivision) {
  AnalyzerModel m;
  EXPECT_FALSE(m.isRollMode());
  // Without device info the timebase table is empty, so the model reports no roll mode and 0
  // seconds per division.
  EXPECT_FLOAT_EQ(m.secondsPerDivision(), 0.0f);
  m.setDeviceInfo(firstGenerationLike());
  struct Case {
    int index;
    bool roll;
    float spd;
  } cases[] = {{2, true, 0.2f}, {3, true, 0.1f}, {4, false, 0.04f}, {-5, true, 1.0f}, {40, false, 0.000002f}};
  for (const auto& c : cases) {
    m.power.timebaseIndex = c.index;
    EXPECT_EQ(m.isRollMode(), c.roll) << c.index;
    EXPECT_FLOAT_EQ(m.secondsPerDivision(), c.spd) << c.index;
  }
}

// nextTimebase returns false on an empty table and at the last index 17, leaving the index
// unchanged; nextPowerScale likewise fails on a one-entry scale table.
TEST(AnalyzerModel, NextTimebaseStopsAtTheEnd) {
  AnalyzerModel m;
  EXPECT_FALSE(m.nextTimebase());  // empty table
  m.setDeviceInfo(firstGenerationLike());
  m.power.timebaseIndex = 16;
  EXPECT_TRUE(m.nextTimebase());
  EXPECT_EQ(m.power.timebaseIndex, 17);
  EXPECT_FALSE(m.nextTimebase());
  EXPECT_EQ(m.power.timebaseIndex, 17);
  DeviceInfo d = firstGenerationLike();
  d.amplitudeScaleTable = {1.0f};
  m.setDeviceInfo(d);
  EXPECT_FALSE(m.nextPowerScale());
}

// While disconnected the offset is 0. When connected, index 2 gives 10 dB external plus 8 dB
// internal = 18 dB, and an index outside the eight entries, above or below, adds no internal part.
TEST(AnalyzerModel, AttenuationOffsetOnlyWhileConnected) {
  AnalyzerModel m;
  m.setDeviceInfo(firstGenerationLike());
  m.common.externalAttenuationDb = 10.0f;
  m.common.internalAttenuationIndex = 2;
  EXPECT_FLOAT_EQ(m.attenuationOffsetDb(), 0.0f);
  m.setConnected(true);
  EXPECT_FLOAT_EQ(m.attenuationOffsetDb(), 18.0f);
  m.common.internalAttenuationIndex = 8;  // past the calibrated entries
  EXPECT_FLOAT_EQ(m.attenuationOffsetDb(), 10.0f);
  m.common.internalAttenuationIndex = -3;  // corrupt setting
  EXPECT_FLOAT_EQ(m.attenuationOffsetDb(), 10.0f);
}

// NaN passes through both converters; 0 dBm is 1 mW, -30 dBm is 0.001 mW and 100 mW is 20 dBm.
TEST(AnalyzerModel, PowerConverters) {
  EXPECT_TRUE(std::isnan(AnalyzerModel::dBmToMilliwatt(notAvailable())));
  EXPECT_TRUE(std::isnan(AnalyzerModel::milliwattToDbm(notAvailable())));
  EXPECT_FLOAT_EQ(AnalyzerModel::dBmToMilliwatt(0.0f), 1.0f);
  EXPECT_FLOAT_EQ(AnalyzerModel::dBmToMilliwatt(-30.0f), 0.001f);
  EXPECT_NEAR(AnalyzerModel::milliwattToDbm(100.0f), 20.0f, 1e-5);
}

TEST(AnalyzerModel, SsidIntervalClamp) {
  AnalyzerModel m;
  // The interval is clamped to the range 0 to 120 s, and NaN becomes 0.
  for (auto [in, out] : std::vector<std::pair<float, float>>{{-1, 0}, {0, 0}, {45, 45}, {500, 120}, {NAN, 0}}) {
    m.setSsidRefreshSeconds(in);
    EXPECT_FLOAT_EQ(m.spectrum.ssidRefreshSeconds, out) << in;
  }
}

// The data resets empty the sweep and power stores and raise the changed flags. The optimization
// selection survives while the skip count is zeroed.
TEST(AnalyzerModel, ResetsEmptyTheStores) {
  AnalyzerModel m;
  std::vector<float> row(256, -50.0f);
  m.band24.sweepHistory.append(row.data(), 245);
  m.band24.lastSweepBins = 245;
  m.band24.newSweep = false;
  m.accessPoints.push_back(std::make_unique<AccessPoint>());
  m.scanStatistics.optimizationSelection[0] = {1, 2, 3, 4, 5, 6};
  m.scanStatistics.utilizationSkipCount = 9;
  m.runtime.scanCount = 4;
  m.runtime.apListChanged = false;
  m.live.history.push_back(row);
  m.rollSamples().push_back(1.0f);
  m.powerMeasurements[0] = 1.0f;
  m.powerDataChanged = false;
  {
    // Both resets are called here with every model lock held.
    ModelLock lock(m, LOCK_ALL);
    m.resetSpectrumData();
    m.resetPowerData();
  }
  EXPECT_TRUE(m.band24.sweepHistory.empty());
  EXPECT_EQ(m.band24.lastSweepBins, -1);
  EXPECT_TRUE(m.band24.newSweep);
  EXPECT_TRUE(m.band24.heatMapDirty);
  EXPECT_TRUE(m.accessPoints.empty());
  EXPECT_EQ(m.scanStatistics.utilizationSkipCount, 0);
  EXPECT_EQ(m.scanStatistics.optimizationSelection[0][0], 1);  // kept
  EXPECT_EQ(m.runtime.scanCount, 0u);
  EXPECT_TRUE(m.runtime.apListChanged);
  EXPECT_TRUE(m.powerTraces().empty());
  EXPECT_TRUE(m.rollSamples().empty());
  EXPECT_TRUE(m.powerDataChanged);
  EXPECT_TRUE(std::isnan(m.powerMeasurements[0]));
}

// What a model holds, as bytes (floats by their bits, so NaN equals NaN), for comparing a reset
// model with a new one.
class Snapshot {
 public:
  // Appends an object's raw bytes, so floats compare by their bits and a NaN equals the same NaN;
  // the static_assert restricts it to trivially copyable types.
  template <class T>
  Snapshot& add(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    const auto* b = reinterpret_cast<const uint8_t*>(&v);
    bytes_.insert(bytes_.end(), b, b + sizeof v);
    return *this;
  }
  template <class Record>
  Snapshot& record(const Record& r) {
    uint8_t b[sizeof(Record)];
    recordToBytes(r, b);
    bytes_.insert(bytes_.end(), b, b + sizeof b);
    return *this;
  }
  template <class V>
  Snapshot& values(const V& v) {
    add(v.size());
    for (const auto& x : v) add(x);
    return *this;
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Atomics are read with load(). For processed histories and access points only the sizes go in, so
// their contents are not compared. The screenLog pointer is compared as a value.
std::vector<uint8_t> snapshotOf(AnalyzerModel& m) {
  Snapshot s;
  s.add(m.graticule.load()).add(m.alerts.load());
  s.record(m.cursors).record(m.common).record(m.spectrum).record(m.power).record(m.powerChannel);
  s.record(m.referenceChannel).record(m.demo).add(m.cursorSamples).add(m.markerSlots);
  for (SpectrumStore* st : {&m.band24, &m.band5}) {
    s.add(st->sweepHistory.size()).values(st->sweepHistory.flatten()).add(st->lastSweepBins).add(st->historyDepth);
    for (auto* t : {&st->rawTrace, &st->decayTrace, &st->maxHoldTrace, &st->minHoldTrace, &st->averageTrace})
      s.values(*t);
    s.add(st->processedBins).add(st->peakTables).values(st->heatMap).add(st->heatMapBins).add(st->heatMapLevels);
    s.add(st->newSweep.load()).add(st->tracesProcessed.load()).add(st->heatMapDirty.load());
    s.add(st->heatMapAccumulated.load()).add(st->heatMapChanged.load());
  }
  s.add(m.accessPoints.size()).add(m.scanStatistics);
  for (PowerHistory* p : {&m.live, &m.reference}) {
    s.add(p->history.size());
    for (const auto& trace : p->history) s.values(trace);
    s.add(p->processedHistory.size()).values(p->alpha).values(p->rollingHistory);
    s.add(p->processedRollingHistory.size()).add(p->maxRollPointsNeeded).add(p->timeScaleIndex);
    s.add(p->amplitudeScaleIndex).add(p->isValid);
  }
  s.add(m.powerDataChanged.load()).add(m.powerMeasurements);
  const RuntimeState& r = m.runtime;
  s.add(r.touchCaptured.load()).add(r.displaySizeClass.load()).add(r.accessoryConnected.load());
  s.add(r.apListChanged.load()).add(r.apTableChanged.load()).add(r.scanCount.load()).add(r.triggerStatus.load());
  s.add(r.dataLogState.load()).add(r.acquisitionPause.load()).add(r.apListFrozen.load());
  s.add(r.scanInProgress.load()).add(r.connectionsBlocked.load()).add(r.modeChangedByDevice.load());
  const FrozenPowerView& f = r.frozenPowerView;
  s.add(f.active.load()).add(f.frozenDelay.load()).add(f.frozenAmplitudeScaleIndex.load());
  s.add(f.frozenTimeScaleIndex.load()).add(f.viewDelay.load()).add(f.viewAmplitudeScaleIndex.load());
  s.add(f.viewTimeScaleIndex.load()).add(m.screenLog.load());
  return s.bytes();
}

// A sink that discards posts; setting it as the model's screenLog changes the snapshot, so reset
// has to restore that pointer too.
struct NoScreenLog : ScreenLogSink {
  void post(const char*) override {}
};

// The second round shows that a model already reset once can be filled and reset again with the
// same result.
TEST(AnalyzerModel, ResetEqualsANewModel) {
  // A model after a session (settings changed, every store filled, run-time flags moved) and
  // reset holds exactly what a new one does: the fuzz targets run input after input on one model.
  AnalyzerModel fresh;
  const std::vector<uint8_t> expected = snapshotOf(fresh);
  NoScreenLog screen;

  AnalyzerModel m;
  for (int round = 0; round < 2; ++round) {
    m.graticule = 7;
    m.alerts = 0;
    m.cursors.cursorPositions[3] = 5.0f;
    m.common.spectrumMode = 0;
    m.spectrum.band = 1;
    m.spectrum.ssidRefreshSeconds = 0.0f;
    m.power.timebaseIndex = 2;
    m.power.triggerAuto = 0;
    m.powerChannel.verticalOffset = 3.0f;
    m.referenceChannel.enabled = 1;
    m.demo.demoSignal = 4;
    m.cursorSamples.sampleCount = 3;
    m.markerSlots[2] = {5, 1.0f};
    std::vector<float> row(512, -42.0f);
    for (SpectrumStore* st : {&m.band24, &m.band5}) {
      // 600 appends pass the ring's depth, so the history has wrapped before the reset.
      for (int i = 0; i < 600; ++i) st->sweepHistory.append(row.data(), st->rowBins);
      st->lastSweepBins = st->rowBins;
      st->rawTrace[0] = 1.0f;
      st->processedBins = 12;
      st->peakTables[1][2] = {3, 4.0f};
      st->heatMap.assign(256 * 512, 3);
      st->heatMapBins = 512;
      st->heatMapLevels = 256;
      st->newSweep = false;
      st->tracesProcessed = true;
      st->heatMapDirty = false;
      st->heatMapAccumulated = true;
      st->heatMapChanged = false;
    }
    m.accessPoints.push_back(std::make_unique<AccessPoint>());
    m.scanStatistics.optimizationSelection[0] = {1, 2, 3, 4, 5, 6};
    m.scanStatistics.utilizationSkipCount = 2;
    m.live.history.push_back(row);
    m.live.processedHistory.push_back({Vertex2{}});
    m.live.alpha.push_back(0.5f);
    m.rollSamples().assign(2000, 1.0f);
    m.live.processedRollingHistory.push_back(Vertex2{});
    m.reference.history.push_back(row);
    m.reference.isValid = true;
    m.powerDataChanged = true;
    m.powerMeasurements[4] = 2.0f;
    m.runtime.touchCaptured = true;
    m.runtime.displaySizeClass = 2;
    m.runtime.accessoryConnected = true;
    m.runtime.apListChanged = false;
    m.runtime.apTableChanged = false;
    m.runtime.scanCount = 9;
    m.runtime.triggerStatus = 0;
    m.runtime.dataLogState = DATALOG_LOGGING;
    m.runtime.acquisitionPause = ACQ_SINGLE_CAPTURED;
    m.runtime.frozenPowerView.active = true;
    m.runtime.frozenPowerView.viewTimeScaleIndex = 3;
    m.runtime.apListFrozen = true;
    m.runtime.scanInProgress = true;
    m.runtime.connectionsBlocked = true;
    m.runtime.modeChangedByDevice = true;
    m.screenLog = &screen;
    m.setDeviceInfo(firstGenerationLike());
    // This guards the test: if the changes did not reach the snapshot, the equality after reset
    // would prove nothing.
    ASSERT_NE(snapshotOf(m), expected);

    m.reset();
    EXPECT_EQ(snapshotOf(m), expected) << "round " << round;
    EXPECT_EQ(*m.deviceInfo(), DeviceInfo{});
  }
}

TEST(SweepHistory, RingKeepsTheNewestRowsInOrder) {
  // Four values per row, three rows deep. Five rows are appended, so rows 0 and 1 are overwritten.
  // row(0) is the oldest kept, row 2, while rowByAge(0) is the newest, row 4, whose short
  // two-value input is zero-filled.
  SweepHistory h(4, 3);
  for (int i = 0; i < 5; ++i) {
    const float v[4] = {float(i), float(i), float(i), float(i)};
    h.append(v, i == 4 ? 2 : 4);
  }
  ASSERT_EQ(h.size(), 3);
  EXPECT_EQ(h.row(0)[0], 2.0f);
  EXPECT_EQ(h.rowByAge(0)[0], 4.0f);
  EXPECT_EQ(h.rowByAge(0)[2], 0.0f);  // short row is zero-filled
  EXPECT_EQ(h.rowByAge(2)[3], 2.0f);
  const std::vector<float> flat = h.flatten();
  ASSERT_EQ(flat.size(), 12u);
  // flatten lists rows oldest first, so index 4 is the first value of the second kept row, row 3.
  EXPECT_EQ(flat[4], 3.0f);
}

TEST(SweepHistory, StaysAtItsDepth) {
  SweepHistory h(256, SpectrumStore::HISTORY_DEPTH);
  std::vector<float> row(256, 1.0f);
  // 600 appends leave exactly 510 rows.
  for (int i = 0; i < 600; ++i) h.append(row.data(), 256);
  EXPECT_EQ(h.size(), 510);
}

// What is worked out from the rows is kept while the stamp stays: every change must move it,
// and two histories (a new store after a reset, the other band) must never share one.
TEST(SweepHistory, StampMovesWithEveryChangeAndIsNeverShared) {
  SweepHistory a(4, 3), b(4, 3);
  // Stamps are non-zero and differ between histories from creation.
  EXPECT_NE(a.stamp(), 0u);
  EXPECT_NE(a.stamp(), b.stamp());
  const float v[4] = {1, 2, 3, 4};
  std::vector<uint64_t> seen = {a.stamp(), b.stamp()};
  for (int i = 0; i < 5; ++i) {  // past the depth too, where the ring overwrites in place
    a.append(v, 4);
    seen.push_back(a.stamp());
  }
  a.clear();
  seen.push_back(a.stamp());
  b.append(v, 4);
  seen.push_back(b.stamp());
  std::sort(seen.begin(), seen.end());
  // After sorting, any duplicate stamp would sit next to its twin; adjacent_find finding none
  // means every stamp is distinct.
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
  const uint64_t kept = b.stamp();
  EXPECT_EQ(b.rowByAge(0)[3], 4.0f);  // reading leaves it
  EXPECT_EQ(b.flatten().size(), 4u);
  EXPECT_EQ(b.stamp(), kept);
}

TEST(ModelLock, TakesSubsetsInOrderAcrossThreads) {
  // Two threads take overlapping subsets many times; the fixed order means no deadlock and
  // the counters guarded by each mutex stay exact.
  AnalyzerModel m;
  // Plain ints, guarded only by the locks; an exact count shows that every increment happened
  // under its mutex.
  int spectrumCount = 0, powerCount = 0;
  auto worker = [&](unsigned set) {
    for (int i = 0; i < 2000; ++i) {
      ModelLock lock(m, set);
      if (set & LOCK_SPECTRUM) ++spectrumCount;
      if (set & LOCK_POWER) ++powerCount;
    }
  };
  std::thread a(worker, LOCK_SPECTRUM | LOCK_POWER);
  std::thread b(worker, LOCK_ALL);
  std::thread c(worker, LOCK_POWER);
  a.join();
  b.join();
  c.join();
  // Spectrum is counted by threads a and b (2 × 2000), power by all three (3 × 2000).
  EXPECT_EQ(spectrumCount, 4000);
  EXPECT_EQ(powerCount, 6000);
}

TEST(RelaxedSettings, ConcurrentFieldAccessAndRecordCopies) {
  // One thread writes fields while another copies the whole record; every copied field is one
  // of the values written (no torn floats), and ThreadSanitizer sees no race.
  AnalyzerModel m;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 20000; ++i) {
      m.spectrum.holdTime = (i % 2) ? 1.0f : 2.0f;
      m.spectrum.band = i % 2;
    }
    done = true;
  });
  int copies = 0;
  // Copies continue until the writer is done and at least 100 copies have been made, capped at
  // 100000 copies.
  while (!done || copies < 100) {
    alignas(4) uint8_t bytes[sizeof(SpectrumSettings)];
    recordToBytes(m.spectrum, bytes);
    SpectrumSettings s;
    recordFromBytes(s, bytes);
    const float h = s.holdTime;
    EXPECT_TRUE(h == 1.0f || h == 2.0f);
    ++copies;
    if (copies > 100000) break;
  }
  writer.join();
  // One returned device info is held while another thread replaces it 200 times.
  auto shared = m.deviceInfo();
  std::thread publisher([&] {
    for (int i = 0; i < 200; ++i) m.setDeviceInfo(firstGenerationLike());
  });
  // The size is either 0 for the default info or 18 for the full table, so anything larger means a
  // torn read.
  for (int i = 0; i < 200; ++i) EXPECT_LE(m.deviceInfo()->timebaseTable.size(), 18u);
  publisher.join();
}

}  // namespace
}  // namespace tarvo
