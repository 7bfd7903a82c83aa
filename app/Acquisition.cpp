#include "app/Acquisition.h"

#include <cstdio>

#if TARVO_APP_WITH_ACQUISITION
#include "acquisition/datalog/DataLogFile.h"
#include "acquisition/wiring/LinkWiring.h"
#include "menus/framework/AcquisitionControl.h"
#include "power/view/PowerViewSeams.h"
#endif

namespace tarvo {

#if TARVO_APP_WITH_ACQUISITION

namespace {

// The menus' requests go straight to the controller's request flags.
class ControllerRequests : public AcquisitionControl {
 public:
  explicit ControllerRequests(AccessoryCommunicationDelegate& delegate) : delegate_(delegate) {}
  void requestStop() override { delegate_.requestStop(); }
  void requestReconfigure(bool resetFirst) override { delegate_.requestReconfigure(resetFirst); }
  void runAcquisition() override { delegate_.runAcquisition(); }
  void singleShot() override { delegate_.singleShot(); }
  void restartDemoDiscovery() override { delegate_.requestDemoRestart(); }

 private:
  AccessoryCommunicationDelegate& delegate_;
};

class LinkAndPipeline : public Acquisition {
 public:
  LinkAndPipeline(AnalyzerModel& model, eng::Clock& clock)
      : delegate_(model, clock), link_(), queue_(link_), requests_(delegate_) {
    delegate_.setDataLogSink(&DataLogFile::getInstance());
    wireLinkToDelegate(link_, queue_, delegate_);
    // Level, delay and pinch gestures of the power view send the new settings to the accessory.
    AccessoryCommunicationDelegate* d = &delegate_;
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
