// AccessoryRecorder: the application's RECORD control, on the USB link.
//
// The settings menu writes the model's recordState (1 start requested, 3 stop requested) and
// asks the recorder to act at once (apply); every chunk the accessory sends also lets it act.
// Starting opens a new folder <root>/<YYYYMMDD>_<hhmmss> with a RecordingWriter that keeps
// every kind of frame (sweeps of both bands, power frames, scans), so a recording follows the
// user through mode and band changes; it begins with the discover response and configure
// acknowledgement the accessory sent last. The recording ends on STOP, when the accessory goes
// away (deviceRemoved, like the data log) and when the recorder is destroyed at quit; a write
// failure (full disk) ends it too and is reported on standard error. recordState is then 0.
//
// Threads: dataReceived and deviceRemoved run on the link thread, apply on the main thread as
// well; one internal mutex (a leaf) serialises them.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "acquisition/recording/RecordingWriter.h"
#include "core/AnalyzerModel.h"

namespace tarvo {

class AccessoryRecorder {
 public:
  // `root` empty: recordingsRoot() ($XDG_DATA_HOME/tarvo/recordings).
  explicit AccessoryRecorder(AnalyzerModel& model, std::string root = {});
  ~AccessoryRecorder();
  AccessoryRecorder(const AccessoryRecorder&) = delete;
  AccessoryRecorder& operator=(const AccessoryRecorder&) = delete;

  // A chunk from the accessory (after the packet handler) and the handler's decoder generation.
  void dataReceived(const uint8_t* bytes, int count, int generation);
  // Acts on a pending start or stop request.
  void apply();
  // The accessory went away: the recording ends, and the next accessory starts afresh.
  void deviceRemoved();

  // The folder of the running (or last) recording; empty before the first.
  std::string folder() const;
  // What ended the last recording badly, empty when it ended well.
  std::string problem() const;

 private:
  void applyLocked();
  void stopLocked();

  AnalyzerModel& model_;
  std::string root_;
  mutable std::mutex mutex_;
  RecordingWriter writer_;
  std::string problem_;
};

}  // namespace tarvo
