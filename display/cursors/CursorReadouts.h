// The cursor read-out texts: position ("@") and difference ("Δ") of the two measurement
// cursors in every view and unit mode, with the colours of what they read. The main scene's
// read-out labels show them (CursorLayers.h plugs them in); the texts are computed here without
// the engine so they can be checked against hand-computed values.
//
// Views and what they read:
//   trace view or power mode, X cursors  frequency / time (BASE), degrees (PHASE) or percent
//                                        (RATIO) on the X labels; the samples under the cursors
//                                        on one amplitude row per trace (power: one row)
//   trace view or power mode, Y cursors  amplitude (BASE) or percent (RATIO) on row 1
//   waterfall view                       frequency on the X labels, age in seconds on row 1
// A value that is not a number, a cursor outside the plot and a missing sample read "--".
#pragma once

#include <cstdint>
#include <string>

namespace tarvo {

class AnalyzerModel;

struct ReadoutColor {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const ReadoutColor&) const = default;
};

// One label pair (position and difference) and its colour; `shown` is false for a pair the
// current mode leaves alone (the labels keep their texts).
struct ReadoutPair {
  bool shown = false;
  std::string position;
  std::string difference;
  ReadoutColor color;
};

struct CursorReadouts {
  ReadoutPair x;        // the X labels
  ReadoutPair rows[3];  // the Y labels, rows 1 to 3
};

// The window the texts are computed for: the visible size and the menu-bar height. The plot's
// inner area is (visible width − 2) × (visible height − menu-bar height − 2).
struct ReadoutArea {
  float visibleWidth = 0.0f;
  float visibleHeight = 0.0f;
  float menuBarHeight = 0.0f;
};

// Fills `out` for the model's current settings, samples and mode (every pair is reset first).
void computeCursorReadouts(const AnalyzerModel& model, const ReadoutArea& area, CursorReadouts& out);

// Label colours the read-outs fall back on where no trace colour applies (the scene's own).
constexpr ReadoutColor READOUT_RED{255, 0, 0};
constexpr ReadoutColor READOUT_ORANGE{255, 127, 0};

}  // namespace tarvo
