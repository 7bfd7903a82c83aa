// DemoFeed: what demo playback drives while no accessory is attached. The acquisition
// delegate implements it; demo playback needs nothing else of it.
#pragma once

#include <cstdint>

#include "acquisition/pipeline/LinkState.h"
#include "core/AnalyzerModel.h"

namespace tarvo {

class DemoFeed {
 public:
  virtual ~DemoFeed() = default;

  virtual AnalyzerModel& model() = 0;
  virtual LinkState& linkState() = 0;
  virtual int64_t nowMs() const = 0;

  // Hands recorded accessory bytes to the packet handler.
  virtual void deliver(const uint8_t* bytes, int length) = 0;
  // Frame length of the current decoder at `bytes`, or negative without a decoder.
  virtual int frameLengthNow(const uint8_t* bytes, int available) = 0;
  // The controller's work on a configure acknowledgement (state 5) and in the stopped state
  // (state 11), shared with the live branch.
  virtual void acknowledgedStep() = 0;
  virtual void stoppedStep() = 0;
};

}  // namespace tarvo
