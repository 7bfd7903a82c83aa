// Frame cost of the power view in the main scene at 960 x 640, and the cost of taking in one
// new capture.
//
//   BM_PowerView_GL/samples/persistence   power mode (grid, power trace, read-outs, overlay)
//                                         into an offscreen framebuffer (llvmpipe), glFinish
//                                         included; a new capture every 6 frames (10 per
//                                         second), so 2 s of persistence keeps about 20 on
//                                         screen; two measurements in the read-out panel
//   BM_PowerView_Headless/...             the same frame without GL
//   BM_PowerUpdate_NewCapture/samples     PowerLayer::update with one new capture (1000 samples:
//                                         one vertex each; 400: the spline)
// The packet handler's side (appending the capture) is not timed.
#include <GL/glew.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <vector>

#include "core/AnalyzerModel.h"
#include "display/MainScene.h"
#include "display/ScalingPopoverLayer.h"
#include "engine/Engine.h"
#include "engine/services/Clock.h"
#include "engine/testing/Xvfb.h"
#include "power/view/PowerLayer.h"
#include "power/view/PowerLayers.h"

using namespace tarvo;

namespace {

double processCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

DeviceInfo powerAccessory(int samples) {
  DeviceInfo info;
  info.generationCode = GENERATION_TARVO2;
  info.powerCapable = true;
  info.powerMinDbm = -60;
  info.powerMaxDbm = 0;
  info.timebaseTable = {10, 5, 2, 1, 0.5f, 0.2f, 0.1f, 0.05f, 0.02f, 0.01f, 0.005f, 0.002f, 0.001f, 0.0005f};
  info.rollTimebaseCount = 4;
  info.amplitudeScaleTable = {7.5f};
  info.powerSamplesPerTrace = samples;
  info.powerPacketsPerTrace = 1;
  info.powerPeriod = 0.1f;
  return info;
}

// A pulse with noise, shifted a little from capture to capture.
std::vector<float> pulse(int samples, int k) {
  std::vector<float> v(size_t(samples), 0);
  uint32_t seed = 12345u + uint32_t(k) * 7919u;
  for (int i = 0; i < samples; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const float noise = float(seed >> 8) / float(1u << 24) * 3 - 1.5f;
    const int start = samples / 5 + (k % 7) * samples / 100;
    v[size_t(i)] = (i > start && i < start + samples / 2 ? -20.0f : -50.0f) + noise;
  }
  return v;
}

void addCapture(AnalyzerModel& m, int samples, int k) {
  ModelLock lock(m, LOCK_POWER);
  m.powerTraces().push_back(pulse(samples, k));
  m.powerDataChanged = true;
}

void runPowerView(benchmark::State& state, bool gl) {
  eng::FileUtils::getInstance().setResourceRoot(TARVO_BINARY_DIR);
  eng::Director* d = eng::Director::getInstance();
  eng::RefPtr<eng::GLView> view;
  if (gl) {
    view = eng::GLView::createOffscreen(eng::Size(960, 640));
    if (!view) {
      state.SkipWithError("no GL context");
      return;
    }
    d->setOpenGLView(view.get());
  } else {
    d->initHeadless(eng::Size(960, 640));
  }
  const int samples = int(state.range(0));
  {
    AnalyzerModel model;
    eng::ManualClock clock;
    model.setDeviceInfo(powerAccessory(samples));
    model.runtime.displaySizeClass = 3;
    model.common.spectrumMode = 0;
    model.power.timebaseIndex = 12;
    model.power.persistSeconds = float(state.range(1));
    model.power.measurementSlots[0] = 17;
    model.power.measurementSlots[1] = 19;
    DisplayLayerFactory factory;
    registerPowerLayers(factory);
    registerScalingPopover(factory);
    eng::RefPtr<MainScene> scene = MainScene::create(model, clock);
    scene->setLayerFactory(factory);
    d->runWithScene(scene.get());
    int k = 0;
    // Fill the screen: 3 s of captures at 10 per second.
    for (int f = 0; f < 180; ++f) {
      if (f % 6 == 0) addCapture(model, samples, k++);
      d->stepFrame(1.f / 60);
    }
    if (gl) glFinish();  // the warm-up frames are rendered before the clock starts
    const double cpu0 = processCpuSeconds();
    int64_t frames = 0;
    for (auto _ : state) {
      if (frames % 6 == 0) {
        state.PauseTiming();
        addCapture(model, samples, k++);
        state.ResumeTiming();
      }
      d->stepFrame(1.f / 60);
      if (gl) glFinish();
      ++frames;
    }
    state.counters["process_cpu_ms_per_frame"] = (processCpuSeconds() - cpu0) * 1e3 / double(std::max<int64_t>(frames, 1));
    ModelLock lock(model, LOCK_POWER);
    state.counters["captures_on_screen"] = double(model.live.processedHistory.size());
    state.counters["draw_calls"] = double(d->getRenderer()->lastFrameStats().drawCalls);
  }
  d->reset();
}

void BM_PowerView_GL(benchmark::State& s) { runPowerView(s, true); }
void BM_PowerView_Headless(benchmark::State& s) { runPowerView(s, false); }
BENCHMARK(BM_PowerView_GL)->Args({1000, 2})->Args({240, 2})->Args({1000, 0})->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_PowerView_Headless)->Args({1000, 2})->Unit(benchmark::kMicrosecond)->MinTime(0.5);

void BM_PowerUpdate_NewCapture(benchmark::State& state) {
  eng::FileUtils::getInstance().setResourceRoot(TARVO_BINARY_DIR);
  eng::Director* d = eng::Director::getInstance();
  d->initHeadless(eng::Size(960, 640));
  const int samples = int(state.range(0));
  {
    AnalyzerModel model;
    model.setDeviceInfo(powerAccessory(samples));
    model.common.spectrumMode = 0;
    model.power.timebaseIndex = 12;
    eng::RefPtr<PowerLayer> layer = PowerLayer::create(model);
    layer->setContentSize(eng::Size(958, 563));
    layer->update(1.f / 60);
    const std::vector<float> c = pulse(samples, 1);
    for (auto _ : state) {
      state.PauseTiming();
      {
        ModelLock lock(model, LOCK_POWER);
        if (model.powerTraces().size() > 20) {  // what the fade would have pruned
          model.live.history.pop_front();
          model.live.processedHistory.pop_front();
          model.live.alpha.pop_front();
        }
        model.powerTraces().push_back(c);
        model.powerDataChanged = true;
      }
      state.ResumeTiming();
      layer->update(1.f / 60);
    }
    state.counters["vertices"] = double(model.live.processedHistory.back().size());
  }
  d->reset();
}
BENCHMARK(BM_PowerUpdate_NewCapture)->Arg(1000)->Arg(400)->Arg(240)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  eng::testing::reexecUnderXvfbIfNoDisplay(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
