// The reference trace: a copy of the power display the user grabbed, drawn under the live trace
// (PowerLayer) and saved with the configuration.
#pragma once

namespace tarvo {

class AnalyzerModel;

// Copies the live captures, their vertex lists and fades, and the roll stream into the
// reference, keeping only the newest capture when several are fading; records the time base,
// amplitude scale and roll length it was taken at, and marks it valid. The capture kept is
// drawn at full strength. Takes powerMutex.
void grabReference(AnalyzerModel& model);
// Empties the reference and marks it invalid. Takes powerMutex.
void clearReference(AnalyzerModel& model);

}  // namespace tarvo
