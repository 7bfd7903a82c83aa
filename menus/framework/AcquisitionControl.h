// AcquisitionControl: what the menus ask of the acquisition controller.
//
// Menu handlers run on the main thread; the controller runs on its own thread. The calls only
// set the controller's atomic request flags and state, so they return at once. The application
// installs the controller (MenuController::setAcquisitionControl); until then, and in tests that
// do not care, NoAcquisitionControl ignores every request.
#pragma once

#include <string>

namespace tarvo {

class AcquisitionControl {
 public:
  virtual ~AcquisitionControl() = default;
  // Stops the data requests.
  virtual void requestStop() = 0;
  // Stops, sends a new configure command built from the model and requests data again;
  // resetFirst clears the acquired data on the acknowledgement.
  virtual void requestReconfigure(bool resetFirst) = 0;
  // Run control of the menu bar (acquisitionPause is already written by the caller).
  virtual void runAcquisition() = 0;
  virtual void singleShot() = 0;
  // Demo playback: the demo hardware changed; replay discovery from its recordings. Nothing
  // while an accessory is attached.
  virtual void restartDemoDiscovery() {}
  // Demo playback replays this recording folder (empty: the built-in recordings), from
  // discovery on; demoRecording() is the folder it plays.
  virtual void playDemoRecording(const std::string& folder) { (void)folder; }
  virtual std::string demoRecording() const { return {}; }
  // RECORD: the model's recordState was just written; the recorder acts on it now.
  virtual void recordStateChanged() {}
};

class NoAcquisitionControl : public AcquisitionControl {
 public:
  void requestStop() override {}
  void requestReconfigure(bool) override {}
  void runAcquisition() override {}
  void singleShot() override {}
};

// The stand-in shared by every controller that has no real one.
AcquisitionControl& noAcquisitionControl();

}  // namespace tarvo
