// The link-thread side (the simulated accessory answering queued commands and streaming its
// frames, delivered in arbitrary chunks) and the real controller thread run together for four
// seconds while the main thread changes settings, reads the stores like the display does and
// swaps the accessory for another one. Then demo playback on the controller thread, one run per
// hardware row, with the menus acting and an accessory plugged in and out again. Run it under
// ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include "TestFrames.h"
#include "acquisition/pipeline/AccessoryCommunicationDelegate.h"
#include "engine/services/FileUtils.h"
#include "tools/sim/FakeAccessory.h"
#include "tools/sim/Recordings.h"

namespace tarvo {
namespace {

using namespace tarvo::testing;
using namespace std::chrono_literals;

// The trace layer consumes a published heat map in place.
void consumeHeatMap(SpectrumStore& s) {
  if (s.heatMapDirty && !s.heatMap.empty()) {
    s.heatMap[0] += 1;
    s.heatMapDirty = false;
  }
}

// The link thread's side: one queued command per pass goes to the simulated accessory, then
// whatever it answered or streamed is handed over in pieces of at most one bulk read.
class SimulatedLink : public CommandQueue {
 public:
  bool enqueue(std::vector<uint8_t> bytes, int tag) override {
    if (bytes.empty()) return false;
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(bytes));
    (void)tag;
    return true;
  }

  // A different accessory is plugged in (link thread only).
  void plug(GenerationCode generation) {
    sim::FakeAccessoryOptions options;
    options.generation = generation;
    options.scanFirstDelayMs = 300;
    options.scanIntervalMs = 700;
    options.scanDurationMs = 200;
    accessory_ = std::make_unique<sim::FakeAccessory>(options);
    std::lock_guard lock(mutex_);
    queue_.clear();
  }

  void pass(AccessoryCommunicationDelegate& d, std::mt19937& rng) {
    std::vector<uint8_t> command;
    {
      std::lock_guard lock(mutex_);
      if (!queue_.empty()) {
        command = std::move(queue_.front());
        queue_.pop_front();
      }
    }
    const int64_t now = eng::systemClock().nowMs();
    Bytes out;
    if (!command.empty()) out = accessory_->handleCommand(command.data(), command.size(), now);
    const Bytes streamed = accessory_->pendingFrames(now);
    out.insert(out.end(), streamed.begin(), streamed.end());
    std::uniform_int_distribution<int> piece(1, 2048);
    for (size_t at = 0; at < out.size();) {
      const size_t n = std::min<size_t>(piece(rng), out.size() - at);
      d.dataReceived(this, this, out.data() + at, static_cast<int>(n));
      at += n;
    }
  }

  // The link thread's loop until `stop`: follows `attached` (a fresh accessory of `generation`
  // plugged in, or pulled out) and makes a pass every millisecond while one is attached.
  void serve(AccessoryCommunicationDelegate& d, const std::atomic<bool>& stop, const std::atomic<bool>& attached,
             GenerationCode generation, unsigned seed) {
    std::mt19937 rng(seed);
    bool wasAttached = attached;
    while (!stop) {
      const bool now = attached;
      if (now != wasAttached) {
        if (now) {
          plug(generation);
          d.deviceAdded(this, this);
        } else {
          d.deviceRemoved(this, this, 0);
        }
        wasAttached = now;
      }
      if (now) pass(d, rng);
      std::this_thread::sleep_for(1ms);
    }
  }

 private:
  std::mutex mutex_;
  std::deque<std::vector<uint8_t>> queue_;
  std::unique_ptr<sim::FakeAccessory> accessory_;
};

TEST(PipelineThreads, LinkAndControllerRunTogether) {
  AnalyzerModel model;
  model.spectrum.ssidRefreshSeconds = 1.0f;
  AccessoryCommunicationDelegate delegate(model, eng::systemClock());
  SimulatedLink link;

  std::atomic<bool> stop{false};
  std::atomic<bool> attached{true};
  link.plug(GENERATION_TARVO25);
  delegate.deviceAdded(&link, &link);
  // Plugged in again, it is another accessory: the decoder is replaced.
  std::thread linkThread([&] { link.serve(delegate, stop, attached, GENERATION_TARVO2, 3); });
  delegate.startController();

  int maxRows = 0;
  size_t maxAccessPoints = 0;
  std::mt19937 rng(11);
  // At least 4 s and at least through the last scripted step, however slowly a loaded machine
  // gets there.
  const auto end = std::chrono::steady_clock::now() + 4s;
  // The undisturbed part lasts until sweeps and access points were seen (a loaded machine may
  // need more than its 2 s for that), within a generous deadline.
  const auto undisturbedDeadline = std::chrono::steady_clock::now() + 30s;
  for (int i = 0; i <= 180 || std::chrono::steady_clock::now() < end; ++i) {
    {
      ModelLock lock(model, LOCK_SPECTRUM | LOCK_AP_LIST);
      maxRows = std::max(maxRows, model.band24.sweepHistory.size() + model.band5.sweepHistory.size());
      maxAccessPoints = std::max(maxAccessPoints, model.accessPoints.size());
      consumeHeatMap(model.band5);
    }
    if (i == 99 && (maxRows < 4 || maxAccessPoints == 0) && std::chrono::steady_clock::now() < undisturbedDeadline)
      i = 98;
    // 2 s undisturbed: dual-band sweeps, then a scan cycle once the 1 s SSID timer fired. Then
    // the menus act, and the accessory is swapped for a second-generation one.
    switch (i) {
      case 100:
        model.spectrum.displayMode = 1;
        break;
      case 110:
        model.spectrum.displayMode = 0;
        delegate.requestReconfigure(rng() % 2 == 0);
        break;
      case 120:
        model.spectrum.band = 1;
        delegate.stopAcquisition();
        break;
      case 125:
        model.spectrum.band = 0;
        delegate.runAcquisition();
        break;
      case 130:
        attached = false;  // for a moment: demo playback takes over
        break;
      case 135:
        attached = true;
        break;
      case 170:
        delegate.requestReconfigure(false);
        break;
      default:
        break;
    }
    std::this_thread::sleep_for(20ms);
  }
  // The second accessory is discovered a few controller cycles after it came back; on a loaded
  // machine that can take longer than the scripted run, so wait for it (generously).
  const auto discoveryDeadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < discoveryDeadline &&
         !(delegate.linkState().discovered && model.deviceInfo()->generationCode == GENERATION_TARVO2))
    std::this_thread::sleep_for(20ms);
  delegate.stopController();
  stop = true;
  linkThread.join();

  EXPECT_FALSE(delegate.linkState().threadRunning);
  EXPECT_TRUE(delegate.linkState().discovered);
  EXPECT_EQ(model.deviceInfo()->generationCode, GENERATION_TARVO2);
  EXPECT_GE(maxRows, 4);
  EXPECT_GT(maxAccessPoints, 0u);
}

// --- demo playback on the controller thread -------------------------------------------------

// What the main thread saw of the stores, read like the display reads them.
struct Seen {
  int rows24 = 0;
  int rows5 = 0;
  size_t captures = 0;  // power traces plus roll samples
  size_t accessPoints = 0;
  bool connected = false;
  int generation = 0;

  void keepMost(const Seen& s) {
    rows24 = std::max(rows24, s.rows24);
    rows5 = std::max(rows5, s.rows5);
    captures = std::max(captures, s.captures);
    accessPoints = std::max(accessPoints, s.accessPoints);
    connected = connected || s.connected;
    if (s.generation != 0) generation = s.generation;
  }
};

Seen look(AnalyzerModel& model) {
  Seen s;
  s.connected = model.isConnected();
  s.generation = model.deviceInfo()->generationCode;
  ModelLock lock(model, LOCK_ALL);
  s.rows24 = model.band24.sweepHistory.size();
  s.rows5 = model.band5.sweepHistory.size();
  s.captures = model.powerTraces().size() + model.rollSamples().size();
  s.accessPoints = model.accessPoints.size();
  consumeHeatMap(model.band24);
  consumeHeatMap(model.band5);
  return s;
}

// Short recordings of every hardware row, written once into a temporary resource root.
class DemoPlaybackThreads : public ::testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/tarvo-demo-threads-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    sim::RecordingOptions options;
    options.sweepSeconds = 8.0;
    options.gen1Captures = 6;
    options.gen2Captures = 6;
    options.gen2ScanCycles = 2;
    options.dualScanCycles = 3;
    std::string error;
    ASSERT_TRUE(sim::writeRecordings(root_ + "/res", options, &error)) << error;
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(root_); }
  void SetUp() override {
    previousRoot_ = eng::FileUtils::getInstance().resourceRoot();
    eng::FileUtils::getInstance().setResourceRoot(root_);
  }
  void TearDown() override { eng::FileUtils::getInstance().setResourceRoot(previousRoot_); }

  static std::string root_;
  std::string previousRoot_;
};
std::string DemoPlaybackThreads::root_;

// No accessory: the controller thread replays the recordings of one hardware row while the main
// thread works the menus (signal, stop and run, power mode or the 5 GHz band, single shot) and
// reads the stores. Then an accessory of another generation is plugged in on the link thread and
// pulled out again: demo playback must take over with its own hardware once more.
TEST_P(DemoPlaybackThreads, MenusAndAPassingAccessory) {
  const int row = GetParam();
  const GenerationCode demoGeneration = generationRow(row).code;
  const GenerationCode pluggedGeneration = generationRow((row + 1) % GENERATION_ROW_COUNT).code;
  const bool dualBand = demoGeneration == GENERATION_TARVO25;

  AnalyzerModel model;
  model.demo.demoHardware = static_cast<uint8_t>(row);
  model.demo.demoSignal = DEMO_SIGNAL_WIFI;
  model.spectrum.ssidRefreshSeconds = 1.0f;
  AccessoryCommunicationDelegate delegate(model, eng::systemClock());
  SimulatedLink link;

  std::atomic<bool> stop{false};
  std::atomic<bool> attached{false};
  std::thread linkThread(
      [&] { link.serve(delegate, stop, attached, pluggedGeneration, static_cast<unsigned>(row) + 5); });
  delegate.startController();

  // The script, in milliseconds since the start; each step opens a phase of its own.
  enum Phase { SPECTRUM, OTHER_SIGNAL, STOPPED, RUNNING, POWER_OR_5GHZ, SINGLE, RUN_AGAIN, BACK, LIVE, DEMO_AGAIN };
  const std::vector<std::pair<int, std::function<void()>>> script = {
      {0, [] {}},
      {1800, [&] {
         model.demo.demoSignal = DEMO_SIGNAL_DSS;
         delegate.requestReconfigure(true);
       }},
      {2300, [&] { delegate.stopAcquisition(); }},
      {2500, [&] { delegate.runAcquisition(); }},
      {2700, [&] {
         if (dualBand)
           model.spectrum.band = BAND_5G;
         else
           model.common.spectrumMode = 0;
         delegate.requestReconfigure(true);
       }},
      {4700, [&] { delegate.singleShot(); }},
      {5100, [&] { delegate.runAcquisition(); }},
      {5200, [&] {
         model.spectrum.band = BAND_2G4;
         model.common.spectrumMode = 1;
         delegate.requestReconfigure(true);
       }},
      {5600, [&] { attached = true; }},
      {6600, [&] { attached = false; }},
  };
  std::vector<Seen> seen(script.size());
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + 8s;
  size_t phase = 0;
  script[0].second();
  for (auto now = start; now < end; now = std::chrono::steady_clock::now()) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
    while (phase + 1 < script.size() && ms >= script[phase + 1].first) script[++phase].second();
    seen[phase].keepMost(look(model));
    std::this_thread::sleep_for(10ms);
  }
  delegate.stopController();
  stop = true;
  linkThread.join();

  EXPECT_GT(seen[SPECTRUM].rows24, 0);
  EXPECT_GT(seen[OTHER_SIGNAL].rows24, 0);
  if (dualBand) {
    // Only the dual-band recordings replay scans this early (the others wait 110 s).
    EXPECT_GT(seen[SPECTRUM].accessPoints, 0u) << "scan frames replayed";
    EXPECT_GT(seen[POWER_OR_5GHZ].rows5, 0);
  } else {
    EXPECT_GT(seen[POWER_OR_5GHZ].captures, 0u);
  }
  EXPECT_TRUE(seen[LIVE].connected);
  EXPECT_EQ(seen[LIVE].generation, static_cast<int>(pluggedGeneration));

  // After the accessory left: the demo hardware is discovered again and its sweeps flow.
  EXPECT_FALSE(delegate.linkState().threadRunning);
  EXPECT_TRUE(delegate.linkState().discovered);
  EXPECT_FALSE(model.isConnected());
  EXPECT_EQ(static_cast<int>(model.deviceInfo()->generationCode), static_cast<int>(demoGeneration));
  EXPECT_GT(seen[DEMO_AGAIN].rows24, 0);
  EXPECT_EQ(delegate.bufferedBytes(), 0u) << "demo playback feeds whole frames only";
}

// The controller runs its cycles back to back (demo playback acknowledges every stop at once)
// while the main thread keeps asking for reconfigurations the way the menus do, at random
// moments. After each request the controller must reach the data requests again: a request
// that lands while it leaves the stopped state is never lost.
TEST_P(DemoPlaybackThreads, ReconfigureRequestsDuringStopsAreNeverLost) {
  AnalyzerModel model;
  model.demo.demoHardware = static_cast<uint8_t>(GetParam());
  model.spectrum.ssidEnabled = 0;
  AccessoryCommunicationDelegate delegate(model, eng::systemClock());
  // Widens the moments where the controller leaves the stopped state, so the requests land
  // there often.
  delegate.setStoppedStepSeam([](AccessoryCommunicationDelegate::StoppedStepPoint) {
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  });
  std::atomic<bool> stop{false};
  std::thread controller([&] {
    while (!stop) delegate.runCycle();
  });
  auto streaming = [&] {
    const int32_t s = delegate.linkState().state;
    return s == STATE_REQUEST_DATA || s == STATE_STREAMING;
  };
  auto waitFor = [](const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return true;
  };
  if (!waitFor(streaming)) {
    stop = true;
    controller.join();
    FAIL() << "demo playback never started: state " << delegate.linkState().state.load() << ", discovered "
           << delegate.linkState().discovered.load();
  }

  std::mt19937 rng(static_cast<unsigned>(GetParam()) + 11);
  std::uniform_int_distribution<int> spin(0, 20000);
  int lost = 0;
  for (int i = 0; i < 200 && lost == 0; ++i) {
    delegate.requestReconfigure(i % 2 == 0);
    // A second request at a random moment: sometimes while the first one's stop is handled.
    for (int k = spin(rng); k > 0; --k) std::atomic_signal_fence(std::memory_order_seq_cst);
    delegate.requestReconfigure(false);
    if (!waitFor(streaming)) ++lost;
  }
  EXPECT_EQ(lost, 0) << "stuck in state " << delegate.linkState().state.load();
  // Data flows again: a fresh reset, then sweeps arrive.
  delegate.requestReconfigure(true);
  EXPECT_TRUE(waitFor([&] {
    ModelLock lock(model, LOCK_SPECTRUM);
    return !model.band24.sweepHistory.empty();
  })) << "no sweep after the last reconfiguration";
  stop = true;
  controller.join();
}

// The demo menu switches the hardware while the controller thread plays: each switch replays
// discovery from the new recordings (decoder and capability record follow), sweeps flow again,
// and no frame of the new recordings ever reaches the old decoder half-way.
class DemoHardwareSwitch : public DemoPlaybackThreads {};

TEST_F(DemoHardwareSwitch, SwitchingHardwareWhilePlaybackRuns) {
  AnalyzerModel model;
  model.demo.demoHardware = 0;
  model.demo.demoSignal = DEMO_SIGNAL_WIFI;
  AccessoryCommunicationDelegate delegate(model, eng::systemClock());
  delegate.startController();
  // Polls until the demo plays `row`: its generation discovered, streaming, sweeps stored.
  auto playing = [&](int row) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
      const Seen s = look(model);
      const int32_t state = delegate.linkState().state;
      if (s.generation == static_cast<int>(generationRow(row).code) && delegate.linkState().discovered &&
          (state == STATE_STREAMING || state == STATE_REQUEST_DATA) && s.rows24 > 0)
        return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  };
  ASSERT_TRUE(playing(0));
  for (int row : {2, 1, 0, 2}) {
    SCOPED_TRACE(row);
    model.demo.demoHardware = static_cast<uint8_t>(row);
    delegate.requestDemoRestart();
    EXPECT_TRUE(playing(row));
  }
  // The same hardware again, without the request: nothing restarts.
  const int generation = model.deviceInfo()->generationCode;
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(model.deviceInfo()->generationCode, generation);
  EXPECT_TRUE(delegate.linkState().discovered);
  delegate.stopController();
  EXPECT_EQ(delegate.bufferedBytes(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Rows, DemoPlaybackThreads, ::testing::Range(0, GENERATION_ROW_COUNT),
                         [](const auto& info) { return std::string("hardware") + std::to_string(info.param); });

}  // namespace
}  // namespace tarvo
