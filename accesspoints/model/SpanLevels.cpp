/*
 * Sums the finite levels of one bin span over the newest rows of a sweep history, returning the
 * span together with the sum and how many levels counted.
 */
#include "accesspoints/model/SpanLevels.h"

#include <cmath>

namespace tarvo {

SpanLevels sumSpanLevels(const SweepHistory& history, int rows, const BinSpan& bins) {
  double sum = 0.0;
  long count = 0;
  for (int age = 0; age < rows; ++age) {
    const float* row = history.rowByAge(age);
    for (int bin = bins.first; bin <= bins.last; ++bin) {
      const float level = row[bin];
      if (!std::isfinite(level)) continue;
      sum += level;
      ++count;
    }
  }
  return {bins, sum, count};
}

}  // namespace tarvo
