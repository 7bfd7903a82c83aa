// How the controller, the packet handler and demo playback read the settings that pace the
// accessory: the display mode and the SSID refresh period.
#pragma once

#include <cstdint>

#include "core/AnalyzerModel.h"

namespace tarvo {

// A settings period in whole seconds; NaN and negatives are 0.
inline int64_t wholeSeconds(float seconds) {
  if (!(seconds >= 1.0f)) return 0;
  return seconds > 1.0e6f ? 1'000'000 : static_cast<int64_t>(seconds);
}

inline bool isWaterfall(const AnalyzerModel& m) { return m.spectrum.displayMode == 1; }

}  // namespace tarvo
