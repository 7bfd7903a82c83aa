/*
 * Holds the model's storage and queries. SweepHistory is a ring of fixed-width rows that takes a
 * new process-unique stamp on every change. The spectrum and power resets empty the data but keep
 * the buffers. ModelLock takes the requested mutexes in a fixed order. AnalyzerModel's reset calls
 * the partial resets while holding all three locks. Its timebase, scale and attenuation queries
 * each read one deviceInfo snapshot, so the index and the table it indexes always come from the
 * same record.
 */
#include "core/AnalyzerModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarvo {

// ---------------------------------------------------------------------------------------------
// SweepHistory

namespace {
// A single static counter feeds every history, and its first value is 1. The atomic fetch_add
// keeps stamps unique across threads, and relaxed ordering is enough because only uniqueness is
// needed.
uint64_t nextHistoryStamp() {
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}
}  // namespace

// The size_t cast makes rowBins * depth multiply in size_t rather than int. All cells start at
// zero.
SweepHistory::SweepHistory(int rowBins, int depth)
    : rowBins_(rowBins), depth_(depth), cells_(static_cast<size_t>(rowBins) * depth, 0.0f), stamp_(nextHistoryStamp()) {}

// The cells keep their old values; only size_ and head_ limit which rows are read. The new stamp
// invalidates any result cached from the old rows.
void SweepHistory::clear() {
  size_ = 0;
  head_ = 0;
  stamp_ = nextHistoryStamp();
}

// index counts from the oldest row and is not checked; callers keep it below size(). Example:
// depth 510, head 500, index 20 gives slot 10.
const float* SweepHistory::row(int index) const {
  const int slot = (head_ + index) % depth_;
  return cells_.data() + static_cast<size_t>(slot) * rowBins_;
}

// While the ring is not full, the new row goes in the slot after the newest. Once full, the oldest
// slot is overwritten and head moves on. Example: depth 3, full, head 1: slot 1 is written, head
// becomes 2, and row(0) is now slot 2.
void SweepHistory::append(const float* values, int count) {
  int slot;
  if (size_ < depth_) {
    slot = (head_ + size_) % depth_;
    ++size_;
  } else {
    slot = head_;
    head_ = (head_ + 1) % depth_;
  }
  float* dst = cells_.data() + static_cast<size_t>(slot) * rowBins_;
  // A negative count copies nothing and the whole row is zeroed; a count above rowBins is cut to
  // rowBins.
  const int n = std::clamp(count, 0, rowBins_);
  if (n > 0) std::memcpy(dst, values, sizeof(float) * n);
  if (n < rowBins_) std::memset(dst + n, 0, sizeof(float) * static_cast<size_t>(rowBins_ - n));
  stamp_ = nextHistoryStamp();
}

std::vector<float> SweepHistory::flatten() const {
  std::vector<float> out;
  out.reserve(static_cast<size_t>(size_) * rowBins_);
  for (int i = 0; i < size_; ++i) out.insert(out.end(), row(i), row(i) + rowBins_);
  return out;
}

// ---------------------------------------------------------------------------------------------
// SpectrumStore

SpectrumStore::SpectrumStore(int bins) : rowBins(bins), sweepHistory(bins, HISTORY_DEPTH) { reset(); }

void SpectrumStore::reset() {
  sweepHistory.clear();
  lastSweepBins = -1;
  historyDepth = HISTORY_DEPTH;
  newSweep = true;
  // Zeroed in one memset each (all-zero bits are 0.0f): assign's element loop cost more than the
  // rest of a reset in instrumented builds.
  for (auto* t : {&rawTrace, &decayTrace, &maxHoldTrace, &minHoldTrace, &averageTrace}) {
    // resize only value-initialises elements it adds, so the memset clears values kept from the
    // previous contents.
    t->resize(static_cast<size_t>(rowBins));
    if (!t->empty()) std::memset(t->data(), 0, t->size() * sizeof(float));
  }
  processedBins = 0;
  for (auto& table : peakTables) table.fill(PeakEntry{});
  tracesProcessed = false;
  heatMap.clear();
  heatMapBins = 0;
  heatMapLevels = 0;
  // With no publisher named, no counter patches the emptied map in place. The dirty and changed
  // flags make the trace layer and the waterfall rebuild it.
  heatMapPublishedBy = nullptr;
  heatMapDirty = true;
  heatMapAccumulated = false;
  heatMapChanged = true;
}

// This also resets the reference-only fields, which resetPowerData never touches.
void PowerHistory::clear() {
  history.clear();
  processedHistory.clear();
  alpha.clear();
  rollingHistory.clear();
  processedRollingHistory.clear();
  maxRollPointsNeeded = 0;
  timeScaleIndex = -1;
  amplitudeScaleIndex = -1;
  isValid = false;
}

// ---------------------------------------------------------------------------------------------
// ModelLock

ModelLock::ModelLock(AnalyzerModel& model, unsigned set) : model_(model), set_(set) {
  // The order is spectrum, then AP list, then power; the destructor unlocks in reverse.
  if (set_ & LOCK_SPECTRUM) lockPolling(model_.spectrumMutex);
  if (set_ & LOCK_AP_LIST) lockPolling(model_.apListMutex);
  if (set_ & LOCK_POWER) lockPolling(model_.powerMutex);
}

ModelLock::~ModelLock() {
  if (set_ & LOCK_POWER) model_.powerMutex.unlock();
  if (set_ & LOCK_AP_LIST) model_.apListMutex.unlock();
  if (set_ & LOCK_SPECTRUM) model_.spectrumMutex.unlock();
}

// ---------------------------------------------------------------------------------------------
// AnalyzerModel

AnalyzerModel& AnalyzerModel::getInstance() {
  static AnalyzerModel* instance = new AnalyzerModel();  // never destroyed
  return *instance;
}

// The empty DeviceInfo means deviceInfo() returns a record, not null, before any setDeviceInfo.
AnalyzerModel::AnalyzerModel() {
  deviceInfo_.store(std::make_shared<const DeviceInfo>());
  powerMeasurements.fill(notAvailable());
  resetSettings();
}

void AnalyzerModel::resetSettings() {
  graticule = 31;
  alerts = 3;
  cursors = CursorSettings{};
  common = CommonSettings{};
  spectrum = SpectrumSettings{};
  power = PowerSettings{};
  powerChannel = ChannelStyle{};
  referenceChannel = ChannelStyle{};
  referenceChannel.enabled = 0;
  referenceChannel.color[0] = 255;
  referenceChannel.color[1] = 255;
  referenceChannel.color[2] = 255;
  demo = DemoSettings{};
  reference.clear();
}

void AnalyzerModel::resetSpectrumData() {
  band24.reset();
  band5.reset();
  accessPoints.clear();
  scanStatistics.utilizationSkipCount = 0;  // the optimisation selection is kept
  runtime.scanCount = 0;
  runtime.apListChanged = true;
  runtime.apTableChanged = true;
}

void AnalyzerModel::resetPowerData() {
  live.history.clear();
  live.processedHistory.clear();
  live.alpha.clear();
  live.rollingHistory.clear();
  live.processedRollingHistory.clear();
  powerDataChanged = true;
  // The read-out reads these without a lock, field by field, as relaxed atomics.
  for (float& m : powerMeasurements) std::atomic_ref<float>(m).store(notAvailable(), std::memory_order_relaxed);
}

void AnalyzerModel::resetCursorSamples() { cursorSamples = CursorSamples{}; }

void AnalyzerModel::reset() {
  // Holding all three locks meets the lock preconditions of resetSpectrumData and resetPowerData.
  ModelLock lock(*this, LOCK_ALL);
  resetSettings();
  resetSpectrumData();
  resetPowerData();
  resetCursorSamples();
  markerSlots = {};
  scanStatistics = ScanStatistics{};
  // resetPowerData sets this flag, so a fresh model's false value is restored afterwards.
  powerDataChanged = false;
  runtime = RuntimeState{};
  screenLog = nullptr;
  setDeviceInfo(DeviceInfo{});
}

namespace {
// Callers rule out size 0 first. Example: index 15 with 14 entries gives 13; -2 gives 0.
int clampedTimebaseIndex(int index, size_t size) {
  return std::min(std::max(index, 0), static_cast<int>(size) - 1);
}
}  // namespace

bool AnalyzerModel::isRollMode() const {
  const auto info = deviceInfo();
  if (info->timebaseTable.empty()) return false;
  // With rollTimebaseCount 4, indexes 0 to 3 are roll time bases.
  return clampedTimebaseIndex(power.timebaseIndex, info->timebaseTable.size()) < info->rollTimebaseCount;
}

float AnalyzerModel::secondsPerDivision() const {
  const auto info = deviceInfo();
  if (info->timebaseTable.empty()) return 0.0f;
  return info->timebaseTable[clampedTimebaseIndex(power.timebaseIndex, info->timebaseTable.size())];
}

bool AnalyzerModel::nextTimebase() {
  const auto info = deviceInfo();
  const int next = power.timebaseIndex + 1;
  // Unlike the queries, this does not clamp. At the last entry it returns false and leaves the
  // index as it was.
  if (info->timebaseTable.empty() || next < 0 || next >= static_cast<int>(info->timebaseTable.size())) return false;
  power.timebaseIndex = next;
  return true;
}

bool AnalyzerModel::nextPowerScale() {
  const auto info = deviceInfo();
  const int next = power.powerScaleIndex + 1;
  if (info->amplitudeScaleTable.empty() || next < 0 || next >= static_cast<int>(info->amplitudeScaleTable.size()))
    return false;
  power.powerScaleIndex = next;
  return true;
}

float AnalyzerModel::attenuationOffsetDb() const {
  // With no accessory connected, no offset applies. The internal entry is added only when the
  // index is within both the count and the table size.
  if (!runtime.accessoryConnected) return 0.0f;
  const auto info = deviceInfo();
  float offset = common.externalAttenuationDb;
  const int index = common.internalAttenuationIndex;
  const int count = std::min<int>(info->internalAttenuationCount, static_cast<int>(info->internalAttenuations.size()));
  if (index >= 0 && index < count) offset += info->internalAttenuations[index];
  return offset;
}

float AnalyzerModel::dBmToMilliwatt(float dbm) {
  if (std::isnan(dbm)) return dbm;
  // NaN passes through. milliwattToDbm of 0 gives -inf, and a negative input gives NaN.
  return std::pow(10.0f, dbm / 10.0f);
}

float AnalyzerModel::milliwattToDbm(float mw) {
  if (std::isnan(mw)) return mw;
  return 10.0f * std::log10(mw);
}

void AnalyzerModel::setSsidRefreshSeconds(float seconds) {
  // std::clamp would pass NaN through, since every comparison with NaN is false.
  if (std::isnan(seconds)) seconds = 0.0f;
  spectrum.ssidRefreshSeconds = std::clamp(seconds, 0.0f, 120.0f);
}

}  // namespace tarvo
