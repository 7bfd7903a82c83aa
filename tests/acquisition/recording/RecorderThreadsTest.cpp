// The application's recorder on two threads, as it runs: the link thread hands it every chunk
// (the simulated accessory's answers on virtual time) while the main thread presses START and
// STOP and finally unplugs. Every folder it leaves replays; nothing races (ThreadSanitizer).
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "acquisition/pipeline/AccessoryCommunicationDelegate.h"
#include "acquisition/recording/AccessoryRecorder.h"
#include "acquisition/recording/RecordingFolders.h"
#include "tools/sim/FakeAccessory.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

// Each command goes straight to the simulated accessory at the clock's current virtual time, and
// its reply is buffered. take() adds any frames due by now and hands over everything collected,
// leaving the buffer empty.
class FakeLink : public CommandQueue {
 public:
  FakeLink(sim::FakeAccessory& fake, eng::ManualClock& clock) : fake_(fake), clock_(clock) {}
  bool enqueue(std::vector<uint8_t> bytes, int) override {
    const auto reply = fake_.handleCommand(bytes.data(), bytes.size(), clock_.nowMs());
    pending_.insert(pending_.end(), reply.begin(), reply.end());
    return true;
  }
  std::vector<uint8_t> take() {
    auto due = fake_.pendingFrames(clock_.nowMs());
    pending_.insert(pending_.end(), due.begin(), due.end());
    return std::exchange(pending_, {});
  }

 private:
  sim::FakeAccessory& fake_;
  eng::ManualClock& clock_;
  std::vector<uint8_t> pending_;
};

TEST(RecorderThreads, StartAndStopFromTheMainThreadWhileTheLinkDelivers) {
  // mkdtemp replaces the X's in place with a unique existing directory name.
  char pattern[] = "/tmp/tarvo-recorder-threads-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  {
    sim::FakeAccessory fake(GENERATION_TARVO2);
    AnalyzerModel model;
    model.demo.demoHardware = 255;
    model.spectrum.ssidEnabled = 0;
    eng::ManualClock clock;
    AccessoryCommunicationDelegate delegate(model, clock);
    FakeLink link(fake, clock);
    int device = 0;
    AccessoryRecorder recorder(model, dir.string());
    // Attached before the thread starts, so the link thread's first runCycle already has a device.
    delegate.deviceAdded(&link, &device);

    std::atomic<bool> done{false};
    std::atomic<long> chunks{0};
    std::thread linkThread([&] {
      while (!done.load()) {
        delegate.runCycle();
        // Four 25 ms steps advance virtual time 100 ms per cycle. Bytes are cut into 700-byte
        // chunks so frames can arrive split across calls, and each chunk goes to the delegate
        // first, then to the recorder with the generation the delegate reports.
        for (int step = 0; step < 4; ++step) {
          clock.advanceMs(25);
          const auto bytes = link.take();
          for (size_t at = 0; at < bytes.size(); at += 700) {
            const int n = static_cast<int>(std::min<size_t>(700, bytes.size() - at));
            delegate.dataReceived(&link, &device, bytes.data() + at, n);
            recorder.dataReceived(bytes.data() + at, n, delegate.decoderGeneration());
            ++chunks;
          }
        }
        std::this_thread::yield();
      }
      // The unplug is delivered on the link thread after the loop, while the fourth recording is
      // still running.
      delegate.deviceRemoved(&link, &device, 0);
      recorder.deviceRemoved();
    });
    // Polls every millisecond until the link thread has delivered the given number of further
    // chunks.
    auto waitChunks = [&](long more) {
      const long until = chunks.load() + more;
      while (chunks.load() < until) usleep(1000);
    };
    waitChunks(40);
    // Three start/stop rounds plus the recording cut off by the unplug account for the four
    // folders expected below.
    for (int round = 0; round < 3; ++round) {
      model.runtime.recordState = RECORD_START_REQUESTED;
      recorder.apply();
      waitChunks(60);
      model.runtime.recordState = RECORD_STOP_REQUESTED;
      recorder.apply();
      waitChunks(10);
    }
    model.runtime.recordState = RECORD_START_REQUESTED;  // then unplugged while recording
    recorder.apply();
    waitChunks(60);
    done = true;
    linkThread.join();
    // The unplug ends the open recording and returns the state to idle.
    EXPECT_EQ(model.runtime.recordState, RECORD_IDLE);
  }
  const std::vector<RecordingSummary> list = listRecordings(dir.string());
  EXPECT_EQ(list.size(), 4u);
  for (const RecordingSummary& r : list) {
    EXPECT_TRUE(r.playable()) << r.name << ": " << r.problem;
    // Every folder must hold at least one 2.4 GHz sweep.
    EXPECT_GT(r.sweeps2G4, 0) << r.name;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tarvo
