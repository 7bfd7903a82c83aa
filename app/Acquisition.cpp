#include "app/Acquisition.h"

#include <cstdio>

#if TARVO_APP_WITH_ACQUISITION
#include "acquisition/datalog/DataLogFile.h"
#include "acquisition/recording/AccessoryRecorder.h"
#include "acquisition/wiring/LinkWiring.h"
#include "menus/framework/AcquisitionControl.h"
#include "power/view/PowerViewSeams.h"
#endif

namespace tarvo {

#if TARVO_APP_WITH_ACQUISITION

namespace {

// The menus' requests go straight to the controller's request flags (and RECORD to the
// recorder).
class ControllerRequests : public AcquisitionControl {
 public:
  ControllerRequests(AccessoryCommunicationDelegate& delegate, AccessoryRecorder& recorder)
      : delegate_(delegate), recorder_(recorder) {}
  void requestStop() override { delegate_.requestStop(); }
  void requestReconfigure(bool resetFirst) override { delegate_.requestReconfigure(resetFirst); }
  void runAcquisition() override { delegate_.runAcquisition(); }
  void singleShot() override { delegate_.singleShot(); }
  void restartDemoDiscovery() override { delegate_.requestDemoRestart(); }
  void playDemoRecording(const std::string& folder) override {
    delegate_.setDemoRecording(folder);
    if (folder.empty()) {
      std::printf("Tarvo: demo playback replaying the built-in recordings\n");
    } else {
      std::printf("Tarvo: demo playback replaying the recording %s\n", folder.c_str());
    }
    std::fflush(stdout);
  }
  std::string demoRecording() const override { return delegate_.demoRecording(); }
  void recordStateChanged() override { recorder_.apply(); }

 private:
  AccessoryCommunicationDelegate& delegate_;
  AccessoryRecorder& recorder_;
};

class LinkAndPipeline : public Acquisition {
 public:
  LinkAndPipeline(AnalyzerModel& model, eng::Clock& clock)
      : delegate_(model, clock), recorder_(model), link_(), queue_(link_), requests_(delegate_, recorder_) {
    delegate_.setDataLogSink(&DataLogFile::getInstance());
    // RECORD: every chunk also goes to the recorder, which ends its recording with the link
    // (and, when this object goes at quit, in its destructor).
    LinkWiringHooks hooks;
    AccessoryCommunicationDelegate* d = &delegate_;
    AccessoryRecorder* r = &recorder_;
    hooks.data = [d, r](const uint8_t* bytes, int count) { r->dataReceived(bytes, count, d->decoderGeneration()); };
    hooks.removed = [r] { r->deviceRemoved(); };
    hooks.openFailed = [r](int) { r->deviceRemoved(); };
    wireLinkToDelegate(link_, queue_, delegate_, std::move(hooks));
    // Level, delay and pinch gestures of the power view send the new settings to the accessory.
    setPowerReconfigureRequest([d](bool resetFirst) { d->requestReconfigure(resetFirst); });
  }
  ~LinkAndPipeline() override {
    setPowerReconfigureRequest(nullptr);
    // The link first, so no callback reaches the delegate while it stops its controller.
    link_.stop();
    delegate_.stopController();
  }
  bool startThreads() {
    delegate_.startController();
    return link_.start();
  }
  void setLinkPaused(bool paused) override { link_.setPaused(paused); }
  AcquisitionControl* control() override { return &requests_; }

 private:
  AccessoryCommunicationDelegate delegate_;
  AccessoryRecorder recorder_;
  AccessoryCommunication link_;
  LinkCommandQueue queue_;
  ControllerRequests requests_;
};

}  // namespace

bool Acquisition::available() { return true; }

std::unique_ptr<Acquisition> Acquisition::start(AnalyzerModel& model, eng::Clock& clock) {
  auto acquisition = std::make_unique<LinkAndPipeline>(model, clock);
  if (!acquisition->startThreads()) std::fprintf(stderr, "Tarvo: the USB link thread could not be started\n");
  return acquisition;
}

#else

bool Acquisition::available() { return false; }

std::unique_ptr<Acquisition> Acquisition::start(AnalyzerModel&, eng::Clock&) {
  std::fprintf(stderr, "Tarvo: built without the USB link and the acquisition pipeline; no data is acquired\n");
  return nullptr;
}

#endif

}  // namespace tarvo
