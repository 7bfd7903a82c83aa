// Captures of the access-point views while the built-in demo plays the WIFI recordings with
// SSID scans on, for the second-generation accessory (demoHardware 1) and the dual-band one
// (demoHardware 2):
//
//   ap_demo_capture OUTDIR [SECONDS]
//
// writes, for each hardware h (gen2, dual) and each band it has:
//   OUTDIR/markers_<h>_<band>.png       trace view with the SSID markers
//   OUTDIR/ssid_table_<h>_<band>.png    the SSID table over it
//   OUTDIR/utilization_<h>.png          the utilisation table (2.4 GHz only), in EDIT mode with
//                                       the strongest access point selected
//   OUTDIR/utilization_alert_<h>.png    the question a tap on an "SSID List" row asks
// Each run drives a fresh acquisition delegate on virtual time for SECONDS (default 40) of
// demo, one frame per 100 ms controller cycle, so scans are merged and markers have risen.
// Without an X display the program runs itself again under xvfb-run.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "acquisition/pipeline/AccessoryCommunicationDelegate.h"
#include "accesspoints/model/Utilization.h"
#include "accesspoints/view/AccessPointLayers.h"
#include "accesspoints/view/AccessPointTableLayer.h"
#include "core/AnalyzerModel.h"
#include "core/LockOrder.h"
#include "display/MainScene.h"
#include "display/spectrum/SpectrumLayers.h"
#include "engine/Engine.h"
#include "engine/services/Clock.h"
#include "bench/support/OffscreenCapture.h"
#include "engine/testing/Xvfb.h"

using namespace tarvo;

int main(int argc, char** argv) {
  eng::testing::reexecUnderXvfbIfNoDisplay(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTDIR [SECONDS]\n", argv[0]);
    return 2;
  }
  const std::string out = argv[1];
  const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 40;

  eng::RefPtr<eng::GLView> view = bench::openOffscreenView();
  if (!view) return 1;
  eng::Director* d = eng::Director::getInstance();

  DisplayLayerFactory factory;
  registerSpectrumLayers(factory);
  registerAccessPointLayers(factory);
  int failures = 0;
  struct Hardware {
    int row;
    const char* name;
    int bands;
  } hardware[] = {{1, "gen2", 1}, {2, "dual", 2}};
  for (const Hardware& hw : hardware) {
    for (int band = 0; band < hw.bands; ++band) {
      auto model = std::make_unique<AnalyzerModel>();
      eng::ManualClock clock;
      model->runtime.displaySizeClass = 3;
      model->demo.demoHardware = uint8_t(hw.row);
      model->demo.demoSignal = DEMO_SIGNAL_WIFI;
      model->spectrum.traceTypes[0] = TRACE_RAW;
      model->spectrum.traceTypes[1] = TRACE_MAX_HOLD;
      model->spectrum.traceTypes[2] = 0;
      model->spectrum.ssidEnabled = 1;
      model->spectrum.ssidRefreshSeconds = 5.0f;
      model->spectrum.band = band;
      model->spectrum.displayMode = 0;
      AccessoryCommunicationDelegate delegate(*model, clock);
      // Discovery first, so the scene's 5 GHz guard sees the dual-band accessory.
      for (int i = 0; i < 50 && model->deviceInfo()->generationCode == 0; ++i) {
        clock.advanceMs(CONTROLLER_CYCLE_MS);
        delegate.runCycle();
      }
      MainScene* scene = MainScene::create(*model, clock);
      scene->setLayerFactory(factory);
      d->runWithScene(scene);
      // The second generation's demo scans start late (demoScanDelay): wait for them too.
      const float scanDelay = std::max(0.0f, model->deviceInfo()->demoScanDelay);
      const int cycles = int((float(seconds) + scanDelay) * 1000 / CONTROLLER_CYCLE_MS);
      for (int c = 0; c < cycles; ++c) {
        clock.advanceMs(CONTROLLER_CYCLE_MS);
        delegate.runCycle();
        d->stepFrame(CONTROLLER_CYCLE_MS / 1000.f);
      }
      size_t aps = 0;
      {
        ModelLock lock(*model, LOCK_AP_LIST);
        aps = model->accessPoints.size();
      }
      const std::string suffix = std::string(hw.name) + (band == BAND_5G ? "_5g" : "_2g4");
      std::printf("%s: %zu access points, %u scans after %d s of demo\n", suffix.c_str(), aps,
                  unsigned(model->runtime.scanCount), cycles * CONTROLLER_CYCLE_MS / 1000);
      if (aps == 0) ++failures;
      if (!bench::captureFrame(out + "/markers_" + suffix + ".png")) ++failures;
      scene->showSSIDTable();
      d->stepFrame(1.f / 60);
      if (!bench::captureFrame(out + "/ssid_table_" + suffix + ".png")) ++failures;
      if (band == BAND_2G4) {
        scene->showUtilizationTable();
        d->stepFrame(1.f / 60);
        {
          // Select the first 2.4 GHz access point and run a pass, as the user and the
          // controller would, so the "Selected for Optimization" section has a row.
          ModelLock lock(*model, LOCK_SPECTRUM | LOCK_AP_LIST);
          for (const auto& ap : model->accessPoints)
            if (ap->band == BAND_2G4) {
              addToSelection(model->scanStatistics, ap->bssid);
              break;
            }
          updateUtilization(*model, true);
        }
        model->runtime.apTableChanged = true;
        d->stepFrame(1.f / 60);
        // EDIT mode through its button, as a user would: the rows are shaded.
        if (auto* table = dynamic_cast<AccessPointTableLayer*>(scene->utilizationTable())) {
          eng::ui::Button* edit = table->topButton();
          const eng::Vec2 p = edit->convertToWorldSpace({edit->getContentSize().width / 2, edit->getContentSize().height / 2});
          d->getEventDispatcher()->touchesBegan(1, p);
          d->stepFrame(1.f / 60);
          d->getEventDispatcher()->touchesEnded(1, p);
          d->stepFrame(1.f / 60);
        }
        if (!bench::captureFrame(out + "/utilization_" + std::string(hw.name) + ".png")) ++failures;
        // A tap on the first row of "SSID List" asks whether to add it.
        if (auto* table = dynamic_cast<AccessPointTableLayer*>(scene->utilizationTable())) {
          if (eng::Node* row = table->tableView()->cellAtIndex(3)) {
            const eng::Vec2 p = row->convertToWorldSpace({row->getContentSize().width / 2, row->getContentSize().height / 2});
            d->getEventDispatcher()->touchesBegan(2, p);
            d->stepFrame(1.f / 60);
            d->getEventDispatcher()->touchesEnded(2, p);
            d->stepFrame(1.f / 60);
            if (!bench::captureFrame(out + "/utilization_alert_" + std::string(hw.name) + ".png")) ++failures;
          }
        }
        model->runtime.apListFrozen = false;
      }
      d->replaceScene(eng::Scene::create());
      d->stepFrame(1.f / 60);
      delegate.stopController();
    }
  }
  d->reset();
  return failures == 0 ? 0 : 1;
}
