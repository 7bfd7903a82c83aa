// The part of the utilisation pass that reads the sweep rows: the finite levels of a bin span
// of the 2.4 GHz history, summed over its newest rows.
#pragma once

#include "accesspoints/model/ChannelGeometry.h"
#include "core/AnalyzerModel.h"

namespace tarvo {

struct SpanLevels {
  BinSpan bins;
  double sum;  // of the finite levels, newest row first, each row's bins in order
  long count;  // how many levels were finite
};

// The levels of `bins` (inside the row) over the newest `rows` rows of the history (at most its
// size). A NaN or infinite level is left out, so a corrupt calibration cannot poison a mean.
SpanLevels sumSpanLevels(const SweepHistory& history, int rows, const BinSpan& bins);

}  // namespace tarvo
