// Recordings: what the accessory sent, written by the one RecordingWriter, replays through
// demo playback as the same sweeps in the same order; a recording cut at any byte replays up to
// its last whole frame; a full disk ends a recording with a reason; the folder list and the
// application's recorder (start, stop, unplug, quit).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "acquisition/pipeline/AccessoryCommunicationDelegate.h"
#include "acquisition/recording/AccessoryRecorder.h"
#include "acquisition/recording/RecordingFolders.h"
#include "acquisition/recording/RecordingWriter.h"
#include "tools/sim/FakeAccessory.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using Sweep = std::vector<float>;

// Every stored sweep of 2.4 GHz, in order.
class SweepSink : public DataLogSink {
 public:
  void sweepStored(int band, const float* values, int count, int64_t) override {
    if (band == BAND_2G4) sweeps.emplace_back(values, values + count);
  }
  std::vector<Sweep> sweeps;
};

// Commands go to the fake accessory; its answers wait until the cycle is over.
class FakeLink : public CommandQueue {
 public:
  FakeLink(sim::FakeAccessory& fake, eng::ManualClock& clock) : fake_(fake), clock_(clock) {}
  bool enqueue(std::vector<uint8_t> bytes, int) override {
    if (bytes.empty()) return false;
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

// A live session on virtual time: every chunk goes to the packet handler and then to `onChunk`
// (the writer or the recorder), as the link's data hook does in the application.
struct LiveSession {
  explicit LiveSession(GenerationCode generation) : fake(generation), delegate(model, clock), link(fake, clock) {
    model.demo.demoHardware = 255;
    delegate.setDataLogSink(&sink);
    delegate.deviceAdded(&link, &device);
  }
  ~LiveSession() { delegate.setDataLogSink(nullptr); }
  void run(double seconds, const std::function<void(const uint8_t*, int, int)>& onChunk, int chunk = 700) {
    for (int i = 0; i < static_cast<int>(seconds * 10); ++i) {
      delegate.runCycle();
      for (int step = 0; step < 4; ++step) {
        clock.advanceMs(25);
        const auto bytes = link.take();
        for (size_t at = 0; at < bytes.size(); at += static_cast<size_t>(chunk)) {
          const int n = static_cast<int>(std::min<size_t>(chunk, bytes.size() - at));
          delegate.dataReceived(&link, &device, bytes.data() + at, n);
          onChunk(bytes.data() + at, n, delegate.decoderGeneration());
        }
      }
    }
  }

  sim::FakeAccessory fake;
  AnalyzerModel model;
  eng::ManualClock clock;
  SweepSink sink;
  AccessoryCommunicationDelegate delegate;
  FakeLink link;
  int device = 0;
};

// Demo playback of a folder on virtual time until `count` sweeps were stored (or the time is up).
std::vector<Sweep> replay(const std::string& folder, int hardware, size_t count, double maxSeconds = 60) {
  AnalyzerModel model;
  model.demo.demoHardware = static_cast<uint8_t>(hardware);
  model.demo.demoSignal = DEMO_SIGNAL_WIFI;
  model.demo.demoSsid = 0;
  model.spectrum.ssidEnabled = 0;
  eng::ManualClock clock(1'000'000);
  SweepSink sink;
  AccessoryCommunicationDelegate delegate(model, clock);
  delegate.setDataLogSink(&sink);
  delegate.setDemoRecording(folder);
  for (int i = 0; i < static_cast<int>(maxSeconds * 10) && sink.sweeps.size() < count; ++i) {
    delegate.runCycle();
    clock.advanceMs(CONTROLLER_CYCLE_MS);
  }
  delegate.setDataLogSink(nullptr);
  return sink.sweeps;
}

class RecordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tarvo-recording-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Records `seconds` of a second-generation accessory in spectrum mode into dir_/name; returns
  // the sweeps the application stored meanwhile.
  std::vector<Sweep> recordSecondGeneration(const std::string& name, double seconds) {
    LiveSession live(GENERATION_TARVO2);
    live.model.spectrum.ssidEnabled = 0;
    RecordingWriter writer;
    writer.start((dir_ / name).string());
    live.run(seconds, [&](const uint8_t* b, int n, int g) { writer.add(b, n, g); });
    EXPECT_EQ(writer.stop(), "");
    return live.sink.sweeps;
  }

  fs::path dir_;
};

TEST_F(RecordingTest, ARecordingReplaysTheSameSweepsInTheSameOrder) {
  const std::vector<Sweep> live = recordSecondGeneration("rec", 6.0);
  ASSERT_GT(live.size(), 20u);
  const RecordingSummary summary = inspectRecording((dir_ / "rec").string());
  ASSERT_TRUE(summary.playable()) << summary.problem;
  EXPECT_EQ(summary.hardware, 1);
  EXPECT_EQ(summary.signal, DEMO_SIGNAL_WIFI);
  EXPECT_EQ(summary.sweeps2G4, static_cast<long>(live.size()));

  const std::vector<Sweep> played = replay((dir_ / "rec").string(), 1, live.size() + 2);
  ASSERT_GE(played.size(), live.size() + 2);
  for (size_t i = 0; i < live.size(); ++i) ASSERT_EQ(played[i], live[i]) << "sweep " << i;
  EXPECT_EQ(played[live.size()], live[0]) << "after the last frame playback starts again";
}

TEST_F(RecordingTest, ARecordingCutAtAnyByteReplaysUpToItsLastWholeFrame) {
  const std::vector<Sweep> live = recordSecondGeneration("whole", 4.0);
  const fs::path data = dir_ / "whole/packets/Tarvo2/Tarvo2_spectrumWifi.bin";
  const auto full = static_cast<long>(fs::file_size(data));
  ASSERT_EQ(full, static_cast<long>(live.size()) * 260);

  std::vector<long> cuts = {0, 1, 259, 260, 261, 3 * 260 + 100, full - 1, full};
  std::mt19937 random(29);
  for (int i = 0; i < 6; ++i) cuts.push_back(std::uniform_int_distribution<long>(0, full)(random));
  for (long cut : cuts) {
    SCOPED_TRACE("cut at byte " + std::to_string(cut));
    const fs::path copy = dir_ / ("cut" + std::to_string(cut));
    fs::remove_all(copy);
    fs::copy(dir_ / "whole", copy, fs::copy_options::recursive);
    fs::resize_file(copy / "packets/Tarvo2/Tarvo2_spectrumWifi.bin", static_cast<uintmax_t>(cut));

    const long whole = cut / 260;
    const RecordingSummary summary = inspectRecording(copy.string());
    EXPECT_EQ(summary.sweeps2G4, whole);
    if (whole == 0) {
      EXPECT_EQ(summary.status, RecordingSummary::Status::DAMAGED);
      EXPECT_TRUE(replay(copy.string(), 1, 1, 3.0).empty()) << "nothing to play, and no crash";
      continue;
    }
    ASSERT_TRUE(summary.playable()) << summary.problem;
    const std::vector<Sweep> played = replay(copy.string(), 1, static_cast<size_t>(whole) + 1);
    ASSERT_EQ(played.size(), static_cast<size_t>(whole) + 1);
    for (long i = 0; i < whole; ++i) ASSERT_EQ(played[static_cast<size_t>(i)], live[static_cast<size_t>(i)]);
    EXPECT_EQ(played.back(), live[0]) << "the partial frame is never played";
  }
}

TEST_F(RecordingTest, DamagedAndUnknownFoldersAreListedAsSuchNewestFirst) {
  recordSecondGeneration("20260101_120000", 2.0);
  fs::copy(dir_ / "20260101_120000", dir_ / "20261213_090000", fs::copy_options::recursive);
  fs::copy(dir_ / "20260101_120000", dir_ / "20261201_080000", fs::copy_options::recursive);
  fs::resize_file(dir_ / "20261201_080000/packets/Tarvo2/Tarvo2_discover.bin", 30);  // cut in the discover response
  fs::copy(dir_ / "20260101_120000", dir_ / "20261202_080000", fs::copy_options::recursive);
  fs::resize_file(dir_ / "20261202_080000/packets/Tarvo2/Tarvo2_settings.bin", 2);
  fs::create_directories(dir_ / "20261203_080000/other");  // no packets at all
  std::ofstream(dir_ / "20261204_080000") << "a file, not a folder";

  const std::vector<RecordingSummary> list = listRecordings(dir_.string());
  ASSERT_EQ(list.size(), 5u);
  const char* order[] = {"20261213_090000", "20261203_080000", "20261202_080000", "20261201_080000",
                         "20260101_120000"};
  for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].name, order[i]);
  EXPECT_TRUE(list[0].playable());
  EXPECT_EQ(list[1].status, RecordingSummary::Status::UNKNOWN);
  EXPECT_EQ(list[1].pickerTitle(), "20261203_080000 UNKNOWN LAYOUT");
  EXPECT_EQ(list[2].status, RecordingSummary::Status::DAMAGED);
  EXPECT_EQ(list[3].status, RecordingSummary::Status::DAMAGED);
  EXPECT_EQ(list[3].pickerTitle(), "20261201_080000 DAMAGED");
  // A second-generation sweep every 0.2 s in playback.
  EXPECT_EQ(list[0].pickerTitle(), "20261213_090000 Tarvo-Pro " + formatRecordingLength(list[0].seconds));
  EXPECT_NEAR(list[0].seconds, list[0].sweeps2G4 * 0.2, 1e-3);
  EXPECT_TRUE(listRecordings((dir_ / "missing").string()).empty());

  // Playing a damaged folder stores nothing and does not crash: a cut discover response or
  // acknowledgement, fed again every cycle, never completes into a frame of stitched halves.
  EXPECT_TRUE(replay((dir_ / "20261201_080000").string(), 1, 1, 2.0).empty());
  EXPECT_TRUE(replay((dir_ / "20261202_080000").string(), 1, 1, 2.0).empty());
}

TEST(RecordingLength, IsShownAsMinutesAndSeconds) {
  EXPECT_EQ(formatRecordingLength(0), "0:00");
  EXPECT_EQ(formatRecordingLength(65.4), "1:05");
  EXPECT_EQ(formatRecordingLength(3725), "1:02:05");
  EXPECT_EQ(formatRecordingLength(-3), "0:00");
}

TEST_F(RecordingTest, AFullDiskEndsTheRecordingWithTheReasonAndKeepsWholeFrames) {
  const fs::path folder = dir_ / "full";
  fs::create_directories(folder / "packets/Tarvo2");
  fs::create_symlink("/dev/full", folder / "packets/Tarvo2/Tarvo2_spectrumWifi.bin");
  LiveSession live(GENERATION_TARVO2);
  RecordingWriter writer;
  writer.start(folder.string());
  live.run(2.0, [&](const uint8_t* b, int n, int g) { writer.add(b, n, g); });
  EXPECT_FALSE(writer.recording());
  EXPECT_NE(writer.failure().find("No space left on device"), std::string::npos) << writer.failure();
  EXPECT_EQ(writer.stop(), writer.failure());
  EXPECT_EQ(fs::file_size(folder / "packets/Tarvo2/Tarvo2_discover.bin"), 60u);
}

TEST_F(RecordingTest, TheRecorderStartsStopsAndEndsWithTheAccessory) {
  LiveSession live(GENERATION_TARVO2);
  live.model.spectrum.ssidEnabled = 0;
  auto recorder = std::make_unique<AccessoryRecorder>(live.model, dir_.string());
  auto feed = [&](const uint8_t* b, int n, int g) { recorder->dataReceived(b, n, g); };
  live.run(2.0, feed);  // the conversation runs before anyone records
  ASSERT_GT(live.sink.sweeps.size(), 3u);

  // START mid-conversation: the recording still begins with the discover response and the
  // acknowledgement seen before, so it replays.
  live.model.runtime.recordState = RECORD_START_REQUESTED;
  recorder->apply();
  EXPECT_EQ(live.model.runtime.recordState, RECORD_RECORDING);
  const std::string first = recorder->folder();
  EXPECT_EQ(fs::path(first).parent_path(), dir_);
  EXPECT_EQ(fs::path(first).filename().string().size(), 15u) << first;  // YYYYMMDD_hhmmss
  const size_t before = live.sink.sweeps.size();
  live.run(2.0, feed);
  live.model.runtime.recordState = RECORD_STOP_REQUESTED;
  recorder->apply();
  EXPECT_EQ(live.model.runtime.recordState, RECORD_IDLE);
  RecordingSummary s = inspectRecording(first);
  ASSERT_TRUE(s.playable()) << s.problem;
  const std::vector<Sweep> recorded(live.sink.sweeps.begin() + static_cast<std::ptrdiff_t>(before), live.sink.sweeps.end());
  ASSERT_EQ(s.sweeps2G4, static_cast<long>(recorded.size()));
  const std::vector<Sweep> played = replay(first, 1, recorded.size());
  ASSERT_EQ(played.size(), recorded.size());
  EXPECT_EQ(played, recorded);

  // Unplugging ends a recording; the next START makes a new folder.
  live.model.runtime.recordState = RECORD_START_REQUESTED;
  live.run(1.0, feed);  // acted on with the next chunk
  EXPECT_EQ(live.model.runtime.recordState, RECORD_RECORDING);
  const std::string second = recorder->folder();
  EXPECT_NE(second, first);
  recorder->deviceRemoved();
  EXPECT_EQ(live.model.runtime.recordState, RECORD_IDLE);
  EXPECT_TRUE(inspectRecording(second).playable());

  // Without an accessory a start request is dropped.
  live.model.setConnected(false);
  live.model.runtime.recordState = RECORD_START_REQUESTED;
  recorder->apply();
  EXPECT_EQ(live.model.runtime.recordState, RECORD_IDLE);

  // Quit: the recorder goes while recording; what it wrote replays.
  live.model.setConnected(true);
  live.delegate.deviceAdded(&live.link, &live.device);
  live.run(1.0, feed);
  live.model.runtime.recordState = RECORD_START_REQUESTED;
  live.run(1.5, feed);
  const std::string third = recorder->folder();
  EXPECT_NE(third, second);
  recorder.reset();
  EXPECT_EQ(live.model.runtime.recordState, RECORD_IDLE);
  EXPECT_TRUE(inspectRecording(third).playable());
}

}  // namespace
}  // namespace tarvo
