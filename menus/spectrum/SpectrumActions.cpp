/*
 * Free functions that change the spectrum settings in the model. The band choice also asks the
 * acquisition controller to reconfigure. Clearing the data and changing the colour map take the
 * model lock before they touch the stores.
 */
#include "menus/spectrum/SpectrumActions.h"

#include "core/AnalyzerModel.h"
#include "core/LockOrder.h"
#include "menus/framework/AcquisitionControl.h"

namespace tarvo {

void selectSpectrumBand(AnalyzerModel& m, AcquisitionControl& acquisition, int band) {
  m.common.spectrumMode = 1;
  m.spectrum.band = band;
  // This passes true, while the SSID and internal-attenuation changes in SpectrumMenu pass false.
  acquisition.requestReconfigure(true);
}

bool spectrumBandAvailable(const AnalyzerModel& m, int band) {
  if (band == 0) return true;
  const auto info = m.deviceInfo();
  // Band 1 needs device info that reports band2SpectrumCapable. With no device info it is
  // unavailable, and so is any band number other than 0 or 1.
  return band == 1 && info && info->band2SpectrumCapable;
}

void selectSpectrumView(AnalyzerModel& m, int view) {
  m.common.spectrumMode = 1;
  m.spectrum.displayMode = static_cast<uint8_t>(view);
}

void clearSpectrumData(AnalyzerModel& m) {
  // Both locks are taken because the reset clears the stored spectra and the access-point list
  // together.
  ModelLock lock(m, LOCK_SPECTRUM | LOCK_AP_LIST);
  m.resetSpectrumData();
}

void selectColorMap(AnalyzerModel& m, int map) {
  m.spectrum.colorMapB = map;
  m.spectrum.colorMapA = map;
  // Only the heat-map redraw requests run under the lock. The two colour-map fields are written
  // before it is taken.
  ModelLock lock(m, LOCK_SPECTRUM);
  for (SpectrumStore* store : {&m.band24, &m.band5}) store->requestHeatMapRedraw();
}

void showCursors(AnalyzerModel& m, bool shown) { m.cursors.cursorsShown = static_cast<uint8_t>(shown ? 1 : 0); }

}  // namespace tarvo
