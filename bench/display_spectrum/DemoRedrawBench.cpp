// Ten seconds of the real demo per view, paced like the application's frame loop (60 Hz
// interval, sleep to the next tick), into an offscreen 960 × 640 framebuffer under Mesa's
// software rasteriser: the whole process's CPU over the ten seconds in percent of one core
// (llvmpipe's threads and the demo's controller thread included) and the frames per second
// actually rendered.
//
//   BM_Demo/view/onChangeOnly/prefix
//     view 0  dual band, WIFI, trace view: RAW + MAX HOLD + HEAT MAP
//     view 1  dual band, WIFI, waterfall view
//     view 2  second generation, power view (triggered captures fading with persistence)
//     view 3  dual band, WIFI, trace view with the acquisition paused (no new data, no input),
//             measured from half a second after the pause (the SSID markers may still glide)
//     view 4  the same, measured from ten seconds after the pause: the paused steady state
//     onChangeOnly 0 renders every frame (the loop as it was), 1 only frames that change
//     prefix 1 restores the unchanged start of a rendered frame from a snapshot (off by
//            default: under the software rasteriser the copy costs as much as it saves)
//     accessPoints 1: with the access-point layers (SSID markers and table) as the application
//            plugs them in; 0 without them (to see what the markers cost)
//     traceCache (power view) 1: a frame that only brings new captures composites the texture
//            of the last full drawing and draws the new ones (PowerLayer); 0: every capture
//            drawn in every rendered frame, as before
//
// All cases run in one program run, so "before" (0) and "after" (1) come from the same
// machine state.
#include <GL/glew.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <thread>

#include "accesspoints/view/AccessPointLayers.h"
#include "acquisition/pipeline/AccessoryCommunicationDelegate.h"
#include "core/AnalyzerModel.h"
#include "display/MainScene.h"
#include "display/ScalingPopoverLayer.h"
#include "display/cursors/CursorLayers.h"
#include "display/guides/GuideLayers.h"
#include "display/spectrum/SpectrumLayers.h"
#include "power/view/PowerLayer.h"
#include "power/view/PowerLayers.h"
#include "engine/Engine.h"
#include "engine/services/Clock.h"
#include "engine/testing/Xvfb.h"

using namespace tarvo;

namespace {

double processCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

enum View { TRACE = 0, WATERFALL = 1, POWER = 2, PAUSED = 3, PAUSED_SETTLED = 4 };

PowerLayer* findPowerLayer(eng::Node* n) {
  if (auto* p = dynamic_cast<PowerLayer*>(n)) return p;
  for (eng::Node* c : n->getChildren())
    if (PowerLayer* p = findPowerLayer(c)) return p;
  return nullptr;
}


void BM_Demo(benchmark::State& state) {
  eng::FileUtils::getInstance().setResourceRoot(TARVO_BINARY_DIR);
  eng::RefPtr<eng::GLView> view = eng::GLView::createOffscreen(eng::Size(960, 640));
  if (!view) {
    state.SkipWithError("no GL context");
    return;
  }
  eng::Director* d = eng::Director::getInstance();
  d->setOpenGLView(view.get());
  d->setAnimationInterval(1.0 / 60);
  const View v = View(state.range(0));
  {
    AnalyzerModel model;
    model.runtime.displaySizeClass = 3;
    const bool power = v == POWER;
    model.demo.demoHardware = power ? 1 : 2;
    model.demo.demoSignal = DEMO_SIGNAL_WIFI;
    model.common.spectrumMode = power ? 0 : 1;
    model.spectrum.traceTypes[0] = TRACE_RAW;
    model.spectrum.traceTypes[1] = TRACE_MAX_HOLD;
    model.spectrum.traceTypes[2] = TRACE_HEAT_MAP;
    model.spectrum.band = 0;
    model.spectrum.displayMode = v == WATERFALL ? 1 : 0;
    AccessoryCommunicationDelegate delegate(model, eng::systemClock());
    delegate.startController();
    for (int i = 0; i < 200 && model.deviceInfo()->generationCode == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The layers the application plugs in (app/main.cpp).
    DisplayLayerFactory factory;
    registerSpectrumLayers(factory);
    registerCursorLayers(factory);
    registerChannelGuideLayers(factory);
    registerPowerLayers(factory);
    registerScalingPopover(factory);
    if (state.range(4) != 0) registerAccessPointLayers(factory);
    MainScene* scene = MainScene::create(model, eng::systemClock());
    scene->setLayerFactory(factory);
    d->runWithScene(scene);
    d->setRedrawOnlyOnChange(state.range(1) != 0);
    d->getRenderer()->setPrefixCaching(state.range(2) != 0);
    const bool traceCache = state.range(3) != 0;

    using clock = std::chrono::steady_clock;
    const auto interval = std::chrono::microseconds(1000000 / 60);
    auto step = [&](float dt) {
      d->stepFrame(dt);
      // Only a rendered frame touches GL; wait for it so that its work is in this frame.
      if (d->wasLastFrameRendered()) glFinish();
    };
    // Two seconds to settle: the demo discovers, fills the history, the layers build.
    for (int f = 0; f < 120; ++f) {
      step(1.f / 60);
      std::this_thread::sleep_for(interval);
    }
    if (v == PAUSED || v == PAUSED_SETTLED) {
      model.runtime.acquisitionPause = ACQ_STOPPED;
      for (int f = 0; f < (v == PAUSED ? 30 : 600); ++f) {
        step(1.f / 60);
        std::this_thread::sleep_for(interval);
      }
    }
    // The layers exist once the demo's accessory was discovered.
    PowerLayer* powerLayer = findPowerLayer(scene);
    if (powerLayer) powerLayer->setTraceCaching(traceCache);
    const uint64_t full0 = powerLayer ? powerLayer->fullDrawings() : 0;
    const uint64_t incremental0 = powerLayer ? powerLayer->incrementalDrawings() : 0;
    for (auto _ : state) {
      const auto start = clock::now();
      const double cpu0 = processCpuSeconds();
      const uint64_t rendered0 = d->getRenderedFrames();
      int late = 0;
      auto last = start;
      for (int f = 0; f < 600; ++f) {
        const auto now = clock::now();
        step(std::chrono::duration<float>(now - last).count());
        last = now;
        const auto due = start + interval * (f + 1);
        if (clock::now() > due) ++late;
        std::this_thread::sleep_until(due);
      }
      const double wall = std::chrono::duration<double>(clock::now() - start).count();
      state.counters["cpu_percent_of_one_core"] = 100.0 * (processCpuSeconds() - cpu0) / wall;
      const double rendered = double(d->getRenderedFrames() - rendered0);
      state.counters["rendered_fps"] = rendered / wall;
      state.counters["cpu_ms_per_rendered_frame"] =
          rendered > 0 ? (processCpuSeconds() - cpu0) * 1e3 / rendered : 0.0;
      state.counters["late_frames"] = late;
      if (powerLayer) {
        state.counters["power_full_drawings"] = double(powerLayer->fullDrawings() - full0);
        state.counters["power_incremental"] = double(powerLayer->incrementalDrawings() - incremental0);
      }
    }
    delegate.stopController();
  }
  d->reset();
}
BENCHMARK(BM_Demo)
    ->ArgNames({"view", "onChangeOnly", "prefix", "traceCache", "accessPoints"})
    ->ArgsProduct({{TRACE, WATERFALL, POWER, PAUSED}, {0, 1}, {0}, {1}, {1}})
    ->Args({TRACE, 1, 0, 1, 0})
    ->Args({PAUSED_SETTLED, 1, 0, 1, 1})
    ->Args({POWER, 1, 1, 1, 1})
    ->Args({POWER, 1, 0, 0, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  eng::testing::reexecUnderXvfbIfNoDisplay(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
