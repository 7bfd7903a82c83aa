#include "acquisition/pipeline/HeatMap.h"

#include <algorithm>
#include <cstring>

namespace tarvo {

HeatMapScale heatMapScaleFor(uint32_t levels, float loDbm, float hiDbm) {
  HeatMapScale s;
  s.scale = static_cast<float>(levels - 1) / (hiDbm - loDbm);
  s.offset = -loDbm * s.scale;
  return s;
}

namespace {
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
}  // namespace

void HeatMapCounter::computeLevels(const float* __restrict row, uint8_t* __restrict levels) const {
  // Locals, so the byte stores cannot alias the members and the loop converts in vectors.
  const int k = bins_;
  const HeatMapScale scale = scale_;
  const uint32_t count = levels_;
  for (int j = 0; j < k; ++j) levels[j] = static_cast<uint8_t>(heatMapLevel(row[j], scale, count));
}

void HeatMapCounter::count(uint16_t* cells, const uint8_t* levels, int delta) const {
  const int k = bins_;
  const uint16_t d = static_cast<uint16_t>(delta);
  for (int j = 0; j < k; ++j) cells[static_cast<size_t>(levels[j]) * k + j] += d;
}

void HeatMapCounter::recount(int windowRows) {
  // Sized once and zeroed in one memset: an element-wise fill of up to 256 x 512 cells cost more
  // than the rest of a sweep in instrumented builds.
  counts_.resize(static_cast<size_t>(levels_) * bins_);
  if (!counts_.empty()) std::memset(counts_.data(), 0, counts_.size() * sizeof(uint16_t));
  for (int age = 0; age < windowRows; ++age) count(counts_.data(), levelRow(slotOfAge(age)), 1);
}

void HeatMapCounter::published(SpectrumStore& store) {
  store.heatMapBins = bins_;
  store.heatMapLevels = static_cast<int32_t>(levels_);
  // A fresh copy holds raw counts whatever a redraw request said about the previous one.
  store.heatMapAccumulated = false;
  store.heatMapPublishedBy = this;
  store.heatMapDirty = true;
  store.heatMapChanged = true;
}

void HeatMapCounter::publish(SpectrumStore& store) {
  // Copies into the capacity the store already holds. The same size as last time (every sweep
  // but the first): memcpy, as the two never overlap (under AddressSanitizer memmove is a byte
  // loop); a new size: assign, which neither zero-fills first.
  if (store.heatMap.size() == counts_.size()) {
    if (!counts_.empty()) std::memcpy(store.heatMap.data(), counts_.data(), counts_.size() * sizeof(uint16_t));
  } else {
    store.heatMap.assign(counts_.begin(), counts_.end());
  }
  published(store);
}

void HeatMapCounter::rowAppended(SpectrumStore& store, uint32_t levels, int bins, float loDbm, float hiDbm) {
  const SweepHistory& history = store.sweepHistory;
  levels = heatMapLevelsFor(levels);
  bins = std::clamp(bins, 0, history.rowBins());
  const HeatMapScale scale = heatMapScaleFor(levels, loDbm, hiDbm);
  const size_t cellCount = static_cast<size_t>(levels) * bins;
  const int windowRows = std::min(HEAT_MAP_WINDOW_ROWS, history.size());

  // The remembered levels and counts follow on from the last update only when nothing else
  // changed in between: same geometry and scale, exactly one row more in the history, and the
  // store not reset (a reset empties the published map and its dimensions).
  const int expectedSize = std::min(historySize_ + 1, history.depth());
  const bool follows = valid_ && levels == levels_ && bins == bins_ && sameBits(scale.scale, scale_.scale) &&
                       sameBits(scale.offset, scale_.offset) && history.size() == expectedSize &&
                       store.heatMapBins == bins && store.heatMapLevels == static_cast<int32_t>(levels) &&
                       counts_.size() == cellCount;

  bool inPlace = false;
  if (!follows) {
    levels_ = levels;
    bins_ = bins;
    scale_ = scale;
    levelRows_.assign(static_cast<size_t>(HEAT_MAP_WINDOW_ROWS) * bins_, 0);
    head_ = 0;
    for (int age = 0; age < windowRows; ++age) computeLevels(history.rowByAge(age), levelRow(slotOfAge(age)));
    recount(windowRows);
  } else {
    // The published map follows along when it still holds the last published counts: the same
    // cells change in it as in the counts, which costs two rows of bins instead of a copy of
    // levels x bins cells.
    uint16_t* const shown = store.heatMapPublishedBy == this && store.heatMap.size() == cellCount
                                ? store.heatMap.data()
                                : nullptr;
    // The slot after the newest holds the oldest row of the window, the one that leaves it.
    head_ = (head_ + 1) % HEAT_MAP_WINDOW_ROWS;
    uint8_t* slot = levelRow(head_);
    if (history.size() > HEAT_MAP_WINDOW_ROWS) {
      count(counts_.data(), slot, -1);
      if (shown) count(shown, slot, -1);
    }
    computeLevels(history.rowByAge(0), slot);
    count(counts_.data(), slot, 1);
    if (shown) count(shown, slot, 1);
    inPlace = shown != nullptr;
  }
  historySize_ = history.size();
  valid_ = true;
  if (inPlace)
    published(store);
  else
    publish(store);
}

}  // namespace tarvo
