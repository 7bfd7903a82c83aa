// tarvo-cli render over simulated second-generation recordings of 10 and 40 minutes (3000 and
// 12000 sweeps). Counters: sweeps drawn, the heap's peak above what was in use when the render
// started (every operator new in this process is counted), and the bytes the recording's sweeps
// would take as floats. A streaming render keeps the peak flat while the recording grows.
//
//   ./build/bench/render/bench_render
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "tools/cli/RecordingRender.h"
#include "tools/sim/Recordings.h"

// GCC sees malloc/free pairs inside the replaced operators and mistakes them for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {

std::atomic<long long> g_inUse{0};
std::atomic<long long> g_peak{0};

void noteAllocated(void* p) {
  if (!p) return;
  const long long now = g_inUse.fetch_add(static_cast<long long>(malloc_usable_size(p))) +
                        static_cast<long long>(malloc_usable_size(p));
  long long peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}

}  // namespace

void* operator new(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  noteAllocated(p);
  return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept {
  if (!p) return;
  g_inUse.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

namespace fs = std::filesystem;

// A second-generation recording of `minutes` of Wi-Fi sweeps in a temporary folder.
std::string recording(int minutes) {
  const fs::path folder = fs::temp_directory_path() / ("tarvo-bench-render-" + std::to_string(::getpid()) + "-" +
                                                       std::to_string(minutes));
  if (fs::exists(folder)) return folder.string();
  tarvo::sim::RecordingOptions options;
  options.sweepSeconds = minutes * 60.0;
  for (const tarvo::sim::RecordingFile& file : tarvo::sim::recordingLayout()) {
    if (file.generation != tarvo::GENERATION_TARVO2) continue;
    const bool wanted = file.kind == tarvo::sim::RecordingKind::Discover ||
                        file.kind == tarvo::sim::RecordingKind::Settings ||
                        (file.kind == tarvo::sim::RecordingKind::Spectrum && file.scene == tarvo::sim::SceneKind::Wifi);
    if (!wanted) continue;
    const fs::path path = folder / file.path;
    fs::create_directories(path.parent_path());
    const tarvo::sim::Bytes bytes = tarvo::sim::buildRecording(file, options);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return folder.string();
}

void render(benchmark::State& state, tarvo::SpectrumImageView view) {
  const int minutes = static_cast<int>(state.range(0));
  tarvo::cli::RenderOptions o;
  o.recordings = recording(minutes);
  o.view = view;
  o.out = (fs::temp_directory_path() / ("tarvo-bench-render-" + std::to_string(::getpid()) + ".png")).string();
  tarvo::cli::RenderStats stats;
  long long peakAbove = 0;
  for (auto _ : state) {
    const long long base = g_inUse.load();
    g_peak = base;
    const std::string failure = tarvo::cli::renderRecording(o, &stats);
    if (!failure.empty()) {
      state.SkipWithError(failure.c_str());
      break;
    }
    peakAbove = std::max(peakAbove, g_peak.load() - base);
  }
  state.counters["sweeps"] = static_cast<double>(stats.sweeps);
  state.counters["peak_heap_MB"] = static_cast<double>(peakAbove) / 1e6;
  state.counters["sweeps_as_floats_MB"] = static_cast<double>(stats.sweeps) * 245 * 4 / 1e6;
  std::remove(o.out.c_str());
}

void BM_RenderWaterfall(benchmark::State& state) { render(state, tarvo::SpectrumImageView::WATERFALL); }
void BM_RenderHeatMap(benchmark::State& state) { render(state, tarvo::SpectrumImageView::HEAT_MAP); }

// The recordings go when the program ends.
struct Cleanup {
  ~Cleanup() {
    for (int minutes : {10, 40})
      fs::remove_all(fs::temp_directory_path() /
                     ("tarvo-bench-render-" + std::to_string(::getpid()) + "-" + std::to_string(minutes)));
  }
} cleanup;

BENCHMARK(BM_RenderWaterfall)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RenderHeatMap)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
