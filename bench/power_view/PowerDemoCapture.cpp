// Captures of the power view in the main scene while the built-in demo plays the power
// recordings of the first- and second-generation accessories.
//
//   power_demo_capture OUTDIR [SECONDS]
//
// writes OUTDIR/power_gen1_triggered.png, power_gen1_roll.png, power_gen2_triggered.png and
// power_gen2_roll.png, with Max and Mean in the read-out panel. Each capture runs a fresh
// acquisition delegate on virtual time (the demo's discover, configure and store reset, then the
// recordings through the packet handler); the scene steps one frame per 100 ms controller
// cycle. The demo selects the triggered time base of its recordings when it has discovered the
// accessory; for the roll captures the time base is then moved to the second roll entry, as
// the power menu would, so the packet handler streams the same frames as roll samples.
// Without an X display the program runs itself again under xvfb-run.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "acquisition/pipeline/AccessoryCommunicationDelegate.h"
#include "core/AnalyzerModel.h"
#include "display/MainScene.h"
#include "display/ScalingPopoverLayer.h"
#include "engine/Engine.h"
#include "engine/services/Clock.h"
#include "bench/support/OffscreenCapture.h"
#include "engine/testing/Xvfb.h"
#include "power/view/PowerLayers.h"

using namespace tarvo;

int main(int argc, char** argv) {
  eng::testing::reexecUnderXvfbIfNoDisplay(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTDIR [SECONDS]\n", argv[0]);
    return 2;
  }
  const std::string out = argv[1];
  const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;

  eng::RefPtr<eng::GLView> view = bench::openOffscreenView();
  if (!view) return 1;
  eng::Director* d = eng::Director::getInstance();

  DisplayLayerFactory factory;
  registerPowerLayers(factory);
  registerScalingPopover(factory);
  int failures = 0;
  for (int hardware : {0, 1}) {
    for (bool roll : {false, true}) {
      auto model = std::make_unique<AnalyzerModel>();
      eng::ManualClock clock;
      model->runtime.displaySizeClass = 3;
      model->common.spectrumMode = 0;
      model->demo.demoHardware = uint8_t(hardware);
      model->power.measurementSlots[0] = 17;  // Max
      model->power.measurementSlots[1] = 19;  // Mean
      AccessoryCommunicationDelegate delegate(*model, clock);
      MainScene* scene = MainScene::create(*model, clock);
      scene->setLayerFactory(factory);
      d->runWithScene(scene);
      bool switched = false;
      const int cycles = seconds * 10;
      for (int c = 0; c < cycles; ++c) {
        clock.advanceMs(CONTROLLER_CYCLE_MS);
        delegate.runCycle();
        if (roll && !switched && (delegate.linkState().state == STATE_STREAMING || delegate.linkState().state == STATE_REQUEST_DATA) &&
            model->deviceInfo()->rollTimebaseCount > 1) {
          model->power.timebaseIndex = 1;
          switched = true;
        }
        d->stepFrame(CONTROLLER_CYCLE_MS / 1000.f);
      }
      size_t traces = 0, rollSamples = 0;
      {
        ModelLock lock(*model, LOCK_POWER);
        traces = model->live.processedHistory.size();
        rollSamples = model->rollSamples().size();
      }
      const std::string name = std::string("power_gen") + (hardware == 0 ? "1" : "2") + (roll ? "_roll" : "_triggered") + ".png";
      std::printf("%s: %zu captures on screen, %zu roll samples, time base %d\n", name.c_str(), traces, rollSamples,
                  int(model->power.timebaseIndex));
      if ((roll ? rollSamples : traces) == 0 || !bench::captureFrame(out + "/" + name)) ++failures;
      d->replaceScene(eng::Scene::create());
      d->stepFrame(1.f / 60);
    }
  }
  d->reset();
  return failures == 0 ? 0 : 1;
}
