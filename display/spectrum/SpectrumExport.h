// SpectrumExport: what a heat map or waterfall picture of one band shows, for the recording
// render of tarvo-cli and the application's EXPORT of the current view (GL-free).
//
//   spectrumImageSpecFor   frequency range, bins shown, amplitude levels and range, seconds per
//                          sweep and colour map of a band, as the display uses them
//   HeatMapAccumulator     the heat map's level counts over any number of sweeps (the packet
//                          handler's level rule), held as levels × bins counters only
//   exportCurrentView      the view on screen (waterfall or heat map of the current band) from
//                          the model's sweep history into a PNG
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/AnalyzerModel.h"
#include "display/spectrum/SpectrumImage.h"

namespace tarvo {

// The picture of `band` as the device describes it; `sweeps` rows for the waterfall. The
// waterfall's colours use the model's thresholds and colour map B, the heat map's colour map A.
// False when the device has no such band.
bool spectrumImageSpecFor(const DeviceInfo& info, int band, SpectrumImageView view, const SpectrumSettings& settings,
                          int sweeps, SpectrumImageSpec& spec);

class HeatMapAccumulator {
 public:
  HeatMapAccumulator(int bins, uint32_t levels, float loDbm, float hiDbm);
  void add(const float* values, int count);
  const std::vector<uint32_t>& counts() const { return counts_; }
  uint64_t sweeps() const { return sweeps_; }

 private:
  int bins_;
  uint32_t levels_;
  float scale_, offset_;
  std::vector<uint32_t> counts_;
  uint64_t sweeps_ = 0;
};

// The current view: the waterfall (view WATERFALL) or else the heat map of the current band,
// over the sweeps the history holds, into `path`. Empty, or what went wrong ("no sweeps yet").
std::string exportCurrentView(AnalyzerModel& model, const std::string& path, const std::string& fontPath,
                              const std::string& date);

}  // namespace tarvo
