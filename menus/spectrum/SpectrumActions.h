// What the spectrum-mode menus do to the model, as functions: the menus' handlers call them,
// and so do the keyboard shortcuts (menus/shortcuts), so a setting has one way of changing.
//
// Each writes the model and asks the acquisition controller for what the accessory must learn;
// none touches a widget (the menus refresh themselves from the model).
#pragma once

namespace tarvo {

class AnalyzerModel;
class AcquisitionControl;

// Band 0 (2.4 GHz) or 1 (5 GHz), in spectrum mode; reconfigures with a store reset.
void selectSpectrumBand(AnalyzerModel& model, AcquisitionControl& acquisition, int band);
// Whether the band can be chosen: 2.4 GHz always, 5 GHz when the accessory (or the demo
// hardware's recordings) measure it.
bool spectrumBandAvailable(const AnalyzerModel& model, int band);
// 0 REAL WAVE (traces), 1 WATERFALL, in spectrum mode.
void selectSpectrumView(AnalyzerModel& model, int view);
// CLEAR WAVEFORM: the acquired spectra and access points of both bands.
void clearSpectrumData(AnalyzerModel& model);
// A colour map (0 ... 3) for both colour-map fields; both bands' heat maps redraw.
void selectColorMap(AnalyzerModel& model, int map);
// Cursors OFF (false) or ON (true).
void showCursors(AnalyzerModel& model, bool shown);

}  // namespace tarvo
