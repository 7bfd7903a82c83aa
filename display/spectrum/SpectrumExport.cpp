/*
 * Describes the heat-map or waterfall picture of one band and exports the model's current view as
 * a PNG. exportCurrentView copies the band's sweep history under the spectrum lock, builds a
 * SpectrumImageSpec with spectrumImageSpecFor, then drives a SpectrumImageWriter in the order
 * begin, rows, finish. For the waterfall it hands the writer one sweep per picture row. For the
 * heat map it first folds every sweep into a HeatMapAccumulator's level counts and hands the
 * writer those counts in one call.
 */
#include "display/spectrum/SpectrumExport.h"

#include <algorithm>

#include "acquisition/pipeline/HeatMap.h"
#include "acquisition/pipeline/SettingsRules.h"
#include "core/LockOrder.h"
#include "display/spectrum/WaterfallProcessing.h"

namespace tarvo {

bool spectrumImageSpecFor(const DeviceInfo& info, int band, SpectrumImageView view, const SpectrumSettings& settings,
                          int sweeps, SpectrumImageSpec& spec) {
  // No plan for this generation code and band means the device has no such band, so the spec stays
  // untouched and the call returns false.
  const FrequencyPlan* plan = frequencyPlanFor(info.generationCode, band);
  if (!plan) return false;
  // The smaller of the device's and the plan's bin counts, e.g. device 200 and plan 256 give 200
  // bins.
  const int bins = std::min(info.binsShown(band), plan->binsShown);
  if (bins < 1) return false;
  spec.view = view;
  spec.bins = bins;
  spec.startMHz = plan->frequencyMHz(0);
  // The end frequency is that of the last bin shown, not of the plan's last bin.
  spec.endMHz = plan->frequencyMHz(bins - 1);
  const int row = generationRowOf(info.generationCode);
  const std::string bandName = band == BAND_5G ? "5 GHz" : "2.4 GHz";
  // The generation row's demo label when the generation code is known, otherwise the word
  // "accessory".
  const std::string who = row >= 0 ? generationRow(row).demoLabel : "accessory";
  if (view == SpectrumImageView::WATERFALL) {
    // The waterfall gets one picture row per sweep; the heat map below gets one row per amplitude
    // level instead.
    spec.rows = sweeps;
    spec.topDbm = settings.waterfallTopDbm;
    spec.bottomDbm = settings.waterfallBottomDbm;
    spec.secondsPerRow = waterfallSecondsPerRow(info, band);
    spec.colorMap = settings.colorMapB;
    spec.title = who + "  " + bandName + "  waterfall, " + std::to_string(sweeps) + " sweeps";
  } else {
    spec.rows = static_cast<int>(heatMapLevelsFor(info.amplitudeLevels(band)));
    spec.bottomDbm = info.minDbm(band);
    spec.topDbm = info.maxDbm(band);
    spec.colorMap = settings.colorMapA;
    spec.title = who + "  " + bandName + "  heat map";
  }
  return true;
}

HeatMapAccumulator::HeatMapAccumulator(int bins, uint32_t levels, float loDbm, float hiDbm)
    : bins_(std::max(bins, 0)), levels_(heatMapLevelsFor(levels)) {
  const HeatMapScale s = heatMapScaleFor(levels_, loDbm, hiDbm);
  scale_ = s.scale;
  offset_ = s.offset;
  // Counters are level-major: the cell of (level, bin) is at level * bins_ + bin.
  counts_.assign(static_cast<size_t>(levels_) * bins_, 0);
}

void HeatMapAccumulator::add(const float* values, int count) {
  if (!values) return;
  // Only the first min(count, bins_) values are counted; a short sweep adds nothing for its
  // missing bins but still counts as a sweep.
  const int n = std::min(count, bins_);
  const HeatMapScale s{scale_, offset_};
  for (int bin = 0; bin < n; ++bin) ++counts_[static_cast<size_t>(heatMapLevel(values[bin], s, levels_)) * bins_ + bin];
  ++sweeps_;
}

std::string exportCurrentView(AnalyzerModel& model, const std::string& path, const std::string& fontPath,
                              const std::string& date) {
  const auto info = model.deviceInfo();
  const int band = model.currentBand();
  const SpectrumImageView view = isWaterfall(model) ? SpectrumImageView::WATERFALL : SpectrumImageView::HEAT_MAP;
  const SpectrumSettings settings = model.spectrum;
  // A copy of the rows under the lock (at most the history's depth); drawn without it.
  std::vector<float> rows;
  int count = 0, rowBins = 0;
  {
    // The lock is held only while copying; flatten yields the sweeps back to back, each rowBins
    // values wide.
    ModelLock lock(model, LOCK_SPECTRUM);
    const SweepHistory& history = model.spectrumStore(band).sweepHistory;
    count = history.size();
    rowBins = history.rowBins();
    rows = history.flatten();
  }
  // Returns before the writer is created, so no file is made for an empty history.
  if (count == 0) return "no sweeps yet";
  SpectrumImageSpec spec;
  if (!spectrumImageSpecFor(*info, band, view, settings, count, spec)) return "this accessory has no such band";
  spec.fontPath = fontPath;
  spec.date = date;
  SpectrumImageWriter writer;
  // A failing begin returns its message; a file begin had already created is removed by the
  // writer.
  if (std::string failure = writer.begin(path, spec); !failure.empty()) return failure;
  if (view == SpectrumImageView::WATERFALL) {
    // Row r starts at r * rowBins in the copy, but only spec.bins values of it are read.
    for (int r = 0; r < count; ++r) writer.addSweep(rows.data() + static_cast<size_t>(r) * rowBins, spec.bins);
  } else {
    // The accumulator uses the device's level count and dBm range, the same ones the spec's
    // heat-map rows came from.
    HeatMapAccumulator heat(spec.bins, info->amplitudeLevels(band), info->minDbm(band), info->maxDbm(band));
    for (int r = 0; r < count; ++r) heat.add(rows.data() + static_cast<size_t>(r) * rowBins, spec.bins);
    writer.writeHeatMap(heat.counts().data(), heat.sweeps());
  }
  // finish pads any missing rows, writes the frequency axis and closes the file; it returns empty
  // on success.
  return writer.finish();
}

}  // namespace tarvo
