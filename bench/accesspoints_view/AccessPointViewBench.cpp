// Costs of the access-point views with 500 access points in the list (960 x 640, size class 3).
//
//   BM_SsidTableReload        the scene's refresh of the SSID table: sort by RSSI under
//                             apListMutex, rebuild the rows, reload the visible cells, titles
//   BM_UtilizationTableReload the same for the utilisation table (sort by grade)
//   BM_SsidTableFrame_GL      one frame of the scene with the SSID table open while the table
//                             scrolls a little every frame (cells are refilled and recycled),
//                             into an offscreen framebuffer (llvmpipe), glFinish included
//   BM_SsidTableFrame_Headless the same frame without GL
//   BM_MarkersFrame_GL        one frame of trace view with 500 SSID markers (250 per band;
//                             the 2.4 GHz layer draws its 250) and the trace layer
// The frame budget at 60 frames per second is 16.7 ms.
#include <GL/glew.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "accesspoints/model/AccessPointList.h"
#include "accesspoints/view/AccessPointLayers.h"
#include "accesspoints/view/SSIDTableLayer.h"
#include "core/AnalyzerModel.h"
#include "core/LockOrder.h"
#include "display/MainScene.h"
#include "display/spectrum/SpectrumLayers.h"
#include "engine/Engine.h"
#include "engine/services/Clock.h"

using namespace tarvo;

namespace {

double processCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// Whole-process CPU per frame (llvmpipe's threads included) and the renderer's last frame.
void frameCounters(benchmark::State& state, double cpu0, int64_t frames) {
  state.counters["process_cpu_ms_per_frame"] = (processCpuSeconds() - cpu0) * 1e3 / double(std::max<int64_t>(frames, 1));
  const auto& stats = eng::Director::getInstance()->getRenderer()->lastFrameStats();
  state.counters["draw_calls"] = double(stats.drawCalls);
}

AccessPointBatch fiveHundred() {
  AccessPointBatch batch;
  for (int i = 0; i < 500; ++i) {
    auto ap = std::make_unique<AccessPoint>();
    ap->bssid = {0x02, 0, 0, 0, uint8_t(i >> 8), uint8_t(i)};
    ap->band = i % 2;
    ap->channel = uint16_t(ap->band == 0 ? 1 + i % 13 : 36 + 4 * (i % 8));
    ap->rssi = -30.0f - float(i % 61);
    ap->bandwidthMHz = (i % 3 == 0) ? 40 : 20;
    ap->secondaryChannel = 1;
    ap->phyModes = PHY_B | PHY_G | PHY_N;
    ap->security = i % 5;
    ap->cipher = 4;
    ap->grade = float(i % 101);
    const int n = std::snprintf(reinterpret_cast<char*>(ap->ssid.data()), ap->ssid.size(), "Network-%03d", i);
    ap->ssidLength = uint8_t(n);
    batch.push_back(std::move(ap));
  }
  return batch;
}

struct Setup {
  AnalyzerModel model;
  eng::ManualClock clock;
  eng::RefPtr<eng::GLView> view;
  MainScene* scene = nullptr;

  Setup(benchmark::State& state, bool gl, bool markers) {
    eng::FileUtils::getInstance().setResourceRoot(TARVO_BINARY_DIR);
    eng::Director* d = eng::Director::getInstance();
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
    DeviceInfo info;
    info.generationCode = GENERATION_TARVO25;
    info.band1SpectrumCapable = info.band2SpectrumCapable = true;
    info.band1MinDbm = info.band2MinDbm = -100;
    info.band1MaxDbm = info.band2MaxDbm = -10;
    model.setDeviceInfo(info);
    model.runtime.displaySizeClass = 3;
    model.spectrum.ssidEnabled = markers ? 1 : 0;
    mergeScan(model, fiveHundred(), clock.nowMs());
    DisplayLayerFactory factory;
    registerSpectrumLayers(factory);
    registerAccessPointLayers(factory);
    scene = MainScene::create(model, clock);
    scene->setLayerFactory(factory);
    d->runWithScene(scene);
    for (int i = 0; i < 5; ++i) d->stepFrame(1.f / 60);
  }
  ~Setup() { eng::Director::getInstance()->reset(); }
};

void BM_SsidTableReload(benchmark::State& state) {
  Setup s(state, false, false);
  s.scene->showSSIDTable();
  for (auto _ : state) s.scene->refreshSSIDTable();
}

void BM_UtilizationTableReload(benchmark::State& state) {
  Setup s(state, false, false);
  s.scene->showUtilizationTable();
  for (auto _ : state) s.scene->refreshUtilizationTable();
}

void tableFrames(benchmark::State& state, bool gl) {
  Setup s(state, gl, false);
  if (!s.scene) return;
  s.scene->showSSIDTable();
  auto* table = dynamic_cast<SSIDTableLayer*>(s.scene->ssidTable());
  eng::Director* d = eng::Director::getInstance();
  d->stepFrame(1.f / 60);
  eng::ui::TableView* view = table->tableView();
  const float top = view->minContainerOffset().y;
  float y = top;
  const double cpu0 = processCpuSeconds();
  int64_t frames = 0;
  for (auto _ : state) {
    ++frames;
    y += 13;  // half a row per frame: cells leave and enter
    if (y > 0) y = top;
    view->setContentOffset({0, y});
    d->stepFrame(1.f / 60);
    if (gl) glFinish();
  }
  frameCounters(state, cpu0, frames);
  state.counters["live_cells"] = double(view->liveCellCount());
}

void BM_SsidTableFrame_GL(benchmark::State& s) { tableFrames(s, true); }
void BM_SsidTableFrame_Headless(benchmark::State& s) { tableFrames(s, false); }

void BM_MarkersFrame_GL(benchmark::State& state) {
  Setup s(state, true, true);
  if (!s.scene) return;
  eng::Director* d = eng::Director::getInstance();
  const double cpu0 = processCpuSeconds();
  int64_t frames = 0;
  for (auto _ : state) {
    d->stepFrame(1.f / 60);
    glFinish();
    ++frames;
  }
  frameCounters(state, cpu0, frames);
}

BENCHMARK(BM_SsidTableReload)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UtilizationTableReload)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SsidTableFrame_Headless)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SsidTableFrame_GL)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MarkersFrame_GL)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
