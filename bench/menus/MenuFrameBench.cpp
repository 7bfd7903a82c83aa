// Frame cost of the trace view at 960 x 640 (llvmpipe, offscreen framebuffer, glFinish
// included) with the menu bar and menus over it, fed with the simulator's WIFI scene on the
// 2.4 GHz band.
//
//   variant 0   no menu open: the baseline (menu bar only)
//   variant 1   a full menu open (the framework's sample menu, taller than the screen)
//   variant 2   a picker stacked on the menu
//   variant 3   menus fading all the time: a menu opens (0.5 s fade in) and closes
//                          (0.5 s fade out) over and over
//   variant 4   the dimming layer alone (the full menu open but invisible)
//   variant 5   a short menu (the sample's four rows of controls)
// each with cached:0 (the dimming layer draws everything every frame, as it did) and cached:1
// (a still top menu composited from a texture, DimmingLayer).
//
// The dimming is done either in the shaders (the renderer darkens the scene below while drawing
// it) or by blending the dimming rectangles over the scene (as before); both run in every
// variant, in blocks of their own.
//
// What is timed. The frame loop renders only frames that change the screen: a static open menu
// costs nothing by itself, the frames that cost are those where the trace under it changes. So
// every timed frame brings a new sweep (a rendered frame for sure; `unrendered` counts any that
// was not). Within each run, blocks of 6 frames cycle through: menus shown with the dimming in
// the shaders, hidden (the dimming layer, which holds every menu, made invisible), shown with
// the dimming blended, hidden. The medians give `ratio_to_no_menu` (wall time per frame) and
// `cpu_ratio_to_no_menu` (process CPU per frame, llvmpipe's threads included, which a loaded
// machine disturbs less) for the dimming in the shaders, and `ratio_blended` and
// `cpu_ratio_blended` for the blended dimming; `dimmed_in_shaders` counts the frames of the
// first kind where the renderer could dim in the shaders. The target: at
// most 1.2. Variant 0 shows the noise of the method. Variant 3 times fade frames: with the
// menus shown, every one of its frames is part of a fade (or the moment a menu opens or closes);
// `fades_from_texture` counts the timed frames whose fade was composited from the menu's texture.
//
// Instruction counts (independent of the machine's load): under callgrind with
// TARVO_BENCH_COLLECT=1, only the timed frames are counted, and each block of them is dumped
// with its kind ("shown shaders cached:1", "shown blended cached:1", "hidden cached:1", ...), e.g.
//   TARVO_BENCH_FRAMES=48 TARVO_BENCH_COLLECT=1 valgrind --tool=callgrind --collect-atstart=no
//       --callgrind-out-file=cg.out bench/menus/bench_menus --benchmark_filter=variant:1/
// then sum the "summary:" lines of the dumps by their "desc: Trigger: Client Request:" line; the
// ratio shown / hidden is the load-free figure (the same number of frames of each kind).
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <time.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "acquisition/protocol/AccessoryProtocol.h"
#include "acquisition/protocol/AccessoryProtocolFactory.h"
#include "core/AnalyzerModel.h"
#include "core/LockOrder.h"
#include "display/MainScene.h"
#include "display/spectrum/SpectrumLayers.h"
#include "engine/Engine.h"
#include "engine/services/Clock.h"
#include "engine/testing/Xvfb.h"
#include "menus/framework/DimmingLayer.h"
#include "menus/framework/MenuController.h"
#include "menus/framework/PickerViewMenu.h"
#include "menus/framework/SampleMenu.h"
#include "tools/sim/AccessoryProfile.h"
#include "tools/sim/FrameEncoder.h"
#include "tools/sim/Scenes.h"

using namespace tarvo;

namespace {

constexpr int SWEEP_EVERY = 15;
constexpr int FADE_FRAMES = 30;
constexpr int BLOCK_FRAMES = 6;

// CPU time of the whole process (llvmpipe's render threads included), in milliseconds.
double processCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
  return v[v.size() / 2];
}

struct Wheels : PickerViewDataSource, PickerViewDelegate {
  int numberOfComponents() override { return 2; }
  int numberOfRows(int c) override { return c == 0 ? 1000 : 10; }
  std::string titleForRow(int c, int r) override { return std::to_string(c) + "." + std::to_string(r); }
  void pickerDidClose(PickerViewMenu*) override {}
};

// The trace view with RAW, MAX HOLD and HEAT MAP over a full history, the real menu bar.
struct Scene {
  AnalyzerModel model;
  eng::ManualClock clock;
  MenuRegistry registry;
  MenuController menus{model, clock, registry};
  eng::RefPtr<MainScene> scene;
  std::vector<std::vector<float>> sweeps;
  int next = 0;

  Scene() {
    const sim::AccessoryProfile profile = sim::defaultProfile(GENERATION_TARVO25);
    const sim::Bytes discover = sim::encodeDiscover(profile);
    DeviceInfo info;
    createAccessoryProtocol(GENERATION_TARVO25)->decodeDiscover(discover.data(), int(discover.size()), &info);
    model.setDeviceInfo(info);
    model.runtime.displaySizeClass = 3;
    model.spectrum.band = BAND_2G4;
    model.spectrum.traceTypes[0] = TRACE_RAW;
    model.spectrum.traceTypes[1] = TRACE_MAX_HOLD;
    model.spectrum.traceTypes[2] = TRACE_HEAT_MAP;
    const sim::SpectrumScene wifi(sim::SceneKind::Wifi, BAND_2G4, 1234, profile.hostFloorDbm(BAND_2G4) + 6, 400);
    const sim::BinPlan plan = sim::binPlanFor(GENERATION_TARVO25, BAND_2G4);
    for (int k = 0; k < 400; ++k) sweeps.push_back(wifi.sweep(k, plan));
    for (int i = 0; i < SpectrumStore::HISTORY_DEPTH; ++i) feed();
    DisplayLayerFactory factory;
    registerSpectrumLayers(factory);
    scene = MainScene::create(model, clock);
    scene->setLayerFactory(factory);
    scene->setMenuAttachment(menus);
    eng::Director::getInstance()->runWithScene(scene.get());
  }

  // What the packet handler does on its own thread: a history row and the heat map.
  void feed() {
    const auto info = model.deviceInfo();
    ModelLock lock(model, LOCK_SPECTRUM);
    SpectrumStore& s = model.spectrumStore(BAND_2G4);
    const std::vector<float>& v = sweeps[size_t(next++) % sweeps.size()];
    const int bins = std::min(int(v.size()), s.rowBins);
    s.sweepHistory.append(v.data(), bins);
    s.lastSweepBins = bins;
    s.newSweep = true;
    const uint32_t levels = info->amplitudeLevels(BAND_2G4);
    const float lo = info->minDbm(BAND_2G4), hi = info->maxDbm(BAND_2G4);
    const float scale = float(levels - 1) / (hi - lo), offset = -lo * scale;
    s.heatMap.assign(size_t(levels) * bins, 0);
    for (int age = 0; age < std::min(50, s.sweepHistory.size()); ++age) {
      const float* row = s.sweepHistory.rowByAge(age);
      for (int j = 0; j < bins; ++j) {
        const float x = row[j] * scale + offset;
        const uint32_t level = x > 0 ? std::min(uint32_t(std::lround(x)), levels - 1) : 0;
        ++s.heatMap[size_t(level) * bins + j];
      }
    }
    s.heatMapBins = bins;
    s.heatMapLevels = int32_t(levels);
    s.heatMapDirty = true;
    s.heatMapAccumulated = false;
    s.heatMapChanged = true;
  }
};

void BM_Menus_TraceView(benchmark::State& state) {
  eng::FileUtils::getInstance().setResourceRoot(TARVO_BINARY_DIR);
  eng::RefPtr<eng::GLView> view = eng::GLView::createOffscreen(eng::Size(960, 640));
  if (!view) {
    state.SkipWithError("no GL context");
    return;
  }
  eng::Director* d = eng::Director::getInstance();
  d->setOpenGLView(view.get());
  const int variant = int(state.range(0));
  const bool cached = state.range(1) != 0;
  {
    Scene s;
    Wheels wheels;
    int64_t frame = 0;
    auto step = [&] {
      if (frame % SWEEP_EVERY == 0) s.feed();
      s.clock.advanceMs(17);
      d->stepFrame(1.f / 60);
      glFinish();
      ++frame;
    };
    const eng::Rect anchor(150, 0, 75, 75);
    // The dimming layer draws a still top menu from a texture (cached 1) or everything directly
    // every frame (0: as before).
    auto setCaching = [&] {
      if (auto* dim = dynamic_cast<DimmingLayer*>(s.menus.dimmingLayer())) dim->setCachingEnabled(cached);
    };
    auto openMenu = [&] {
      s.menus.pushMenu(menutest::SampleMenu::create(s.menus.context()), anchor);
      setCaching();
    };
    for (int i = 0; i < 30; ++i) step();  // warm up: first rebuild, textures, glyphs

    if (variant == 4 || variant == 5) {
      s.menus.pushMenu(menutest::SampleMenu::create(s.menus.context(), variant == 4 ? 12 : 0), anchor);
      setCaching();
      for (int i = 0; i < 60; ++i) step();
      if (variant == 4) s.menus.topMenu()->setVisible(false);
    }
    if (variant == 1 || variant == 2) {
      openMenu();
      if (variant == 2) {
        PickerViewMenu* p = PickerViewMenu::create(s.menus.context());
        p->setDataSource(&wheels);
        p->setDelegate(&wheels);
        s.menus.pushMenu(p, eng::Rect());
      }
      for (int i = 0; i < 60; ++i) step();  // past the fades
    }
    // Blocks of frames with the menus shown and hidden (the dimming layers, which hold every
    // menu, made invisible) alternate, so a change in the machine's load hits both alike.
    auto showMenus = [&](bool show) {
      for (eng::Node* n : s.scene->getChildren())
        if (n->getLocalZOrder() == MenuController::Z_DIMMING) n->setVisible(show);
    };
    // Callgrind: count the timed frames, dumped block by block with their kind.
    const bool collect = std::getenv("TARVO_BENCH_COLLECT") != nullptr;
    const std::string shownName = "shown shaders cached:" + std::to_string(int(cached));
    const std::string blendedName = "shown blended cached:" + std::to_string(int(cached));
    const std::string hiddenName = "hidden cached:" + std::to_string(int(cached));
    std::vector<double> shownWall, hiddenWall, shownCpu, hiddenCpu, blendedWall, blendedCpu;
    int64_t timed = 0, unrendered = 0, dimmedInShaders = 0, fadesFromTexture = 0;
    eng::Renderer* renderer = d->getRenderer();
    for (auto _ : state) {
      const int phase = int((timed / BLOCK_FRAMES) % 4);
      const bool shown = phase % 2 == 0, inShaders = phase == 0;
      renderer->setDimmingInShaders(inShaders);
      // A block starts with an untimed frame: the first after switching between dimming in the
      // shaders and blending draws the menu's texture again (the dimming under the menu is in
      // it in one case, not in the other), which a steady frame does not.
      if (timed % BLOCK_FRAMES == 0) {
        showMenus(shown);
        step();
      }
      if (variant == 3 && timed % FADE_FRAMES == 0) {
        if (s.menus.menuCount() == 0)
          openMenu();
        else
          s.menus.closeAll(true);
      }
      showMenus(shown);
      if (collect) CALLGRIND_TOGGLE_COLLECT;
      const auto w0 = std::chrono::steady_clock::now();
      const double c0 = processCpuMs();
      s.feed();  // a new sweep: this frame is rendered
      s.clock.advanceMs(17);
      d->stepFrame(1.f / 60);
      glFinish();
      const double cpu = processCpuMs() - c0;
      const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w0).count();
      if (collect) {
        CALLGRIND_TOGGLE_COLLECT;
        if ((timed + 1) % BLOCK_FRAMES == 0)
          CALLGRIND_DUMP_STATS_AT((!shown ? hiddenName : inShaders ? shownName : blendedName).c_str());
      }
      if (!d->wasLastFrameRendered()) ++unrendered;
      if (auto* dim = dynamic_cast<DimmingLayer*>(s.menus.dimmingLayer()); dim && shown && dim->fadedFromTexture())
        ++fadesFromTexture;
      if (shown && inShaders && renderer->lastFrameStats().dimmedInShaders) ++dimmedInShaders;
      (!shown ? hiddenWall : inShaders ? shownWall : blendedWall).push_back(wall);
      (!shown ? hiddenCpu : inShaders ? shownCpu : blendedCpu).push_back(cpu);
      ++timed;
    }
    showMenus(true);
    renderer->setDimmingInShaders(true);
    const double hw = median(hiddenWall), sw = median(shownWall), hc = median(hiddenCpu), sc = median(shownCpu);
    const double bw = median(blendedWall), bc = median(blendedCpu);
    state.counters["ratio_blended"] = hw > 0 ? bw / hw : 0;
    state.counters["cpu_ratio_blended"] = hc > 0 ? bc / hc : 0;
    state.counters["dimmed_in_shaders"] = double(dimmedInShaders);
    state.counters["no_menu_ms"] = hw;
    state.counters["menu_ms"] = sw;
    state.counters["ratio_to_no_menu"] = hw > 0 ? sw / hw : 0;
    state.counters["no_menu_cpu_ms"] = hc;
    state.counters["menu_cpu_ms"] = sc;
    state.counters["cpu_ratio_to_no_menu"] = hc > 0 ? sc / hc : 0;
    state.counters["draw_calls"] = double(d->getRenderer()->lastFrameStats().drawCalls);
    state.counters["unrendered"] = double(unrendered);
    state.counters["fades_from_texture"] = double(fadesFromTexture);
    if (auto* dim = dynamic_cast<DimmingLayer*>(s.menus.dimmingLayer()))
    {
      state.counters["menu_from_texture"] = double(dim->group().reuses());
      state.counters["menu_to_texture"] = double(dim->group().renders());
    }
    s.menus.detach();
  }
  d->reset();
}
}  // namespace

int main(int argc, char** argv) {
  eng::testing::reexecUnderXvfbIfNoDisplay(argc, argv);
  auto* b = benchmark::RegisterBenchmark("BM_Menus_TraceView", BM_Menus_TraceView);
  b->ArgNames({"variant", "cached"})->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
  // A fixed number of timed frames (callgrind runs), else two seconds a variant.
  if (const char* n = std::getenv("TARVO_BENCH_FRAMES"); n && std::atoi(n) > 0)
    b->Iterations(std::atoi(n));
  else
    b->MinTime(2.0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
