// The fake accessory as a test partner: the conversation per generation, its pace, its trigger,
// and the faults it can inject. Configure commands are put together here from the byte layouts.
#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <thread>

#include "acquisition/protocol/AccessoryProtocol.h"
#include "tools/sim/FakeAccessory.h"

namespace tarvo::sim {
namespace {

// Three-byte commands sent as they are; each builder below also puts the command's total length in
// its second byte.
const Bytes DISCOVER{0xAA, 0x03, 0x03};
const Bytes SWEEP{0xAA, 0x03, 0x05};
const Bytes POWER{0xAA, 0x03, 0x01};
const Bytes SCAN{0xAA, 0x03, 0x07};
const Bytes STOP{0xAA, 0x03, 0x06};

// Big-endian: put32(b, 12, 500) writes 00 00 01 F4 into bytes 12 to 15.
void put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// First generation, 32 bytes. mode: 0 NORMAL, 1 AUTO, 2 roll.
Bytes gen1Configure(uint8_t seq, bool power, int timebaseByte, int mode, int level, bool rising, uint32_t hold,
                    uint32_t pre) {
  Bytes b(32, 0);
  b[0] = 0xAA, b[1] = 0x20, b[2] = 0x02, b[3] = 0x53;
  b[4] = static_cast<uint8_t>(level >> 8), b[5] = static_cast<uint8_t>(level);
  b[6] = static_cast<uint8_t>(timebaseByte);
  b[9] = rising ? 1 : 0;
  b[10] = static_cast<uint8_t>(mode);
  b[14] = 255;
  b[22] = seq;
  b[23] = power ? 1 : 0;
  put32(b, 24, hold);
  put32(b, 28, pre);
  return b;
}

// Second generation, 20 bytes.
Bytes gen2Configure(uint8_t seq, int timebaseIndex, int mode, int level, bool rising, uint32_t hold, uint32_t pre,
                    int digitalLogic = 0) {
  Bytes b(20, 0);
  b[0] = 0xAA, b[1] = 0x14, b[2] = 0x02, b[3] = 0x53;
  b[4] = seq;
  b[5] = static_cast<uint8_t>(17 - timebaseIndex);
  b[6] = static_cast<uint8_t>(level >> 8), b[7] = static_cast<uint8_t>(level);
  b[8] = rising ? 1 : 0;
  b[9] = static_cast<uint8_t>(mode);
  b[10] = static_cast<uint8_t>(digitalLogic);
  put32(b, 12, hold);
  put32(b, 16, pre);
  return b;
}

// Carries only a sequence number and the band to sweep.
Bytes dualConfigure(uint8_t seq, int band) { return {0xAA, 0x08, 0x02, 0x53, seq, static_cast<uint8_t>(band), 0, 0}; }

// Splits a stream of frames with the shared framing rules; fails the test on garbage.
std::vector<Bytes> frames(int gen, const Bytes& stream) {
  std::vector<Bytes> out;
  size_t at = 0;
  while (at < stream.size()) {
    const int n = frameLengthFor(gen, stream.data() + at, static_cast<int>(stream.size() - at));
    EXPECT_GT(n, 0) << "at offset " << at;
    if (n <= 0) break;
    out.emplace_back(stream.begin() + at, stream.begin() + at + n);
    at += n;
  }
  return out;
}

// The top three bits of the second byte: 5 sweep, 1 power, 7 scan.
int typeOf(const Bytes& f) { return f[1] >> 5; }

Bytes send(FakeAccessory& fake, const Bytes& command, int64_t now) {
  return fake.handleCommand(command.data(), command.size(), now);
}

// A configure is acknowledged as AA 40 followed by its sequence number; gen 2 does not answer
// stop, and all three commands are logged.
TEST(FakeAccessory, AnswersDiscoverConfigureAndStopPerGeneration) {
  struct Case {
    int gen;
    Bytes configure;
    bool stopAcked;
  };
  const Case cases[] = {
      {2, gen1Configure(7, false, 15, 1, 0, true, 1, 120), false},
      {6, gen2Configure(7, 15, 1, 0, true, 1, 500), true},
      {7, dualConfigure(7, 0), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gen);
    FakeAccessory fake(static_cast<GenerationCode>(c.gen));
    const Bytes d = send(fake, DISCOVER, 0);
    EXPECT_EQ(d, encodeDiscover(fake.profile()));
    EXPECT_EQ(d[2], c.gen);
    EXPECT_EQ(send(fake, c.configure, 10), (Bytes{0xAA, 0x40, 7}));
    EXPECT_TRUE(fake.configuration().received);
    EXPECT_EQ(send(fake, STOP, 20), c.stopAcked ? encodeStopAck() : Bytes{});
    EXPECT_EQ(fake.commands().size(), 3u);
  }
}

TEST(FakeAccessory, ReassemblesSplitCommandsAndSkipsGarbage) {
  FakeAccessory fake(GENERATION_TARVO2);
  const Bytes configure = gen2Configure(3, 15, 1, 100, true, 1, 500);
  // The fake must pass over the noise byte and the sync byte whose length cannot be valid, answer
  // the discover, and keep the first nine configure bytes until the rest arrive.
  Bytes stream{0x00, 0xAA, 0x01, 0x55};  // noise, then a sync with an impossible length
  stream.insert(stream.end(), DISCOVER.begin(), DISCOVER.end());
  stream.insert(stream.end(), configure.begin(), configure.begin() + 9);
  const Bytes first = fake.handleCommand(stream.data(), stream.size(), 0);
  EXPECT_EQ(first, encodeDiscover(fake.profile()));
  const Bytes second = fake.handleCommand(configure.data() + 9, configure.size() - 9, 0);
  EXPECT_EQ(second, (Bytes{0xAA, 0x40, 3}));
  EXPECT_EQ(fake.configuration().levelCode, 100);
  EXPECT_EQ(fake.configuration().timebaseIndex, 15);
  EXPECT_EQ(fake.configuration().preTriggerCount, 500u);
}

TEST(FakeAccessory, IgnoresAConfigureOfTheWrongLength) {
  FakeAccessory fake(GENERATION_TARVO25);
  // The 20-byte command is ignored, with no acknowledgement and no configuration kept.
  const Bytes gen2Sized = gen2Configure(1, 15, 1, 0, true, 1, 500);  // 20 bytes to an 8-byte device
  EXPECT_TRUE(send(fake, gen2Sized, 0).empty());
  EXPECT_FALSE(fake.configuration().received);
  EXPECT_EQ(send(fake, dualConfigure(2, 1), 0), (Bytes{0xAA, 0x40, 2}));
  EXPECT_EQ(fake.configuration().band, 1);
}

TEST(FakeAccessory, LaterGenerationsStreamSweepsUntilStopped) {
  FakeAccessory fake(GENERATION_TARVO2);
  send(fake, DISCOVER, 0);
  send(fake, gen2Configure(1, 15, 1, 0, true, 1, 500), 0);
  send(fake, SWEEP, 1000);
  EXPECT_TRUE(fake.pendingFrames(1199).empty());
  // With a request at 1000 ms and one 260-byte sweep every 200 ms, five are due by 2000 ms and
  // none by 1199.
  const auto got = frames(6, fake.pendingFrames(2000));  // sweeps due at 1200, 1400, ... 2000
  ASSERT_EQ(got.size(), 5u);
  for (const Bytes& f : got) {
    EXPECT_EQ(typeOf(f), 5);
    EXPECT_EQ(f.size(), 260u);
  }
  EXPECT_EQ(send(fake, STOP, 2100), encodeStopAck());
  EXPECT_TRUE(fake.pendingFrames(5000).empty());
  EXPECT_EQ(fake.sweepsSent(), 5);
}

TEST(FakeAccessory, FirstGenerationSendsOneSweepPerRequest) {
  FakeAccessory fake(GENERATION_TARVO);
  send(fake, DISCOVER, 0);
  send(fake, gen1Configure(1, false, 15, 1, 0, true, 1, 120), 0);
  send(fake, SWEEP, 0);
  const auto one = frames(2, fake.pendingFrames(1000));
  // One request gives one sweep of two frames; the low bits of the second byte number the segment,
  // 0 then 1.
  ASSERT_EQ(one.size(), 2u);  // both segments of one sweep
  EXPECT_EQ(one[0][1], 0xA0);
  EXPECT_EQ(one[1][1], 0xA1);
  EXPECT_TRUE(fake.pendingFrames(5000).empty());  // no new request, no new sweep
  // Requests every 100 ms, as the controller repeats them: one sweep each.
  for (int t = 5000; t < 6000; t += 100) {
    // Ten requests from 5000 to 5900 ms plus the first give eleven sweeps.
    send(fake, SWEEP, t);
    fake.pendingFrames(t + 100);
  }
  EXPECT_EQ(fake.sweepsSent(), 11);
  // Five requests at once bank only two sweeps.
  for (int i = 0; i < 5; ++i) send(fake, SWEEP, 7000);
  // However many requests arrive together, at most two sweeps (four frames) are banked.
  EXPECT_EQ(frames(2, fake.pendingFrames(9000)).size(), 4u);
}

TEST(FakeAccessory, DualBandSweepsTheConfiguredBandAtItsPace) {
  FakeAccessory fake(GENERATION_TARVO25);
  send(fake, DISCOVER, 0);
  send(fake, dualConfigure(1, 1), 0);
  send(fake, SWEEP, 0);
  // Band 1 every 1.25 s from 0 gives frames at 1250, 2500, 3750 and 5000 ms: four 516-byte frames
  // with the band in byte 2.
  const auto five = frames(7, fake.pendingFrames(5000));  // every 1.25 s
  ASSERT_EQ(five.size(), 4u);
  for (const Bytes& f : five) {
    EXPECT_EQ(f.size(), 516u);
    EXPECT_EQ(f[2], 1);
  }
  send(fake, STOP, 5000);
  send(fake, dualConfigure(2, 0), 5000);
  send(fake, SWEEP, 5000);
  // Band 0 every 0.25 s from 5000 gives 5250, 5500, 5750 and 6000 ms.
  const auto two = frames(7, fake.pendingFrames(6000));  // every 0.25 s
  ASSERT_EQ(two.size(), 4u);
  EXPECT_EQ(two[0].size(), 260u);
  EXPECT_EQ(two[0][2], 0);
}

TEST(FakeAccessory, DualBandScanRequestGivesOneCycle) {
  FakeAccessoryOptions o;
  o.generation = GENERATION_TARVO25;
  o.scanDurationMs = 1500;
  FakeAccessory fake(o);
  send(fake, DISCOVER, 0);
  send(fake, dualConfigure(1, 0), 0);
  send(fake, SCAN, 100);
  // A request at 100 ms with a 1500 ms scan completes at 1600 ms, so nothing is due at 1599.
  EXPECT_TRUE(fake.pendingFrames(1599).empty());
  const auto cycle = frames(7, fake.pendingFrames(1600));
  ASSERT_FALSE(cycle.empty());
  ASSERT_LE(cycle.size(), 2u);
  if (cycle.size() == 2) {
    EXPECT_EQ(cycle[0][2], 20);
  }
  size_t records = 0;
  for (const Bytes& f : cycle) {
    EXPECT_EQ(typeOf(f), 7);
    records += f[2];
    // Each 64-byte record starts at 4 + 64 x j and its bytes must sum to 0 modulo 256.
    for (size_t j = 0; j < f[2]; ++j)
      EXPECT_EQ(std::accumulate(f.begin() + 4 + 64 * j, f.begin() + 4 + 64 * (j + 1), 0u) % 256, 0u);
  }
  EXPECT_GE(records, 15u);
  EXPECT_TRUE(fake.pendingFrames(60000).empty());  // one cycle per request
  EXPECT_FALSE(fake.scanning());
}

TEST(FakeAccessory, SecondGenerationPacesScansItself) {
  FakeAccessoryOptions o;
  o.generation = GENERATION_TARVO2;
  o.scanFirstDelayMs = 2000;
  o.scanIntervalMs = 10000;
  FakeAccessory fake(o);
  send(fake, DISCOVER, 0);
  send(fake, gen2Configure(1, 15, 1, 0, true, 1, 500), 0);
  send(fake, SCAN, 0);
  send(fake, SWEEP, 0);
  Bytes all;
  for (int t = 1000; t <= 22000; t += 1000) {
    const Bytes b = fake.pendingFrames(t);
    all.insert(all.end(), b.begin(), b.end());
  }
  const auto got = frames(6, all);
  int scans = 0, sweeps = 0;
  for (const Bytes& f : got) (typeOf(f) == 7 ? scans : sweeps) += 1;
  // Scans at 2, 12 and 22 s, and sweeps every 200 ms over 22 s: 22000 / 200 = 110.
  EXPECT_EQ(scans, 3);  // at 2 s, 12 s and 22 s
  EXPECT_EQ(sweeps, 110);
}

TEST(FakeAccessory, CorruptsEveryNthRecordWhenAsked) {
  FakeAccessoryOptions o;
  o.generation = GENERATION_TARVO2;
  o.corruptEveryNthRecord = 3;
  o.scanFirstDelayMs = 0;
  FakeAccessory fake(o);
  // No discover or configure is needed; with a first delay of 0 the scan is due at once.
  send(fake, SCAN, 0);
  const auto got = frames(6, fake.pendingFrames(0));
  ASSERT_EQ(got.size(), 1u);
  const Bytes& f = got[0];
  for (size_t j = 0; j < f[2]; ++j) {
    const unsigned sum = std::accumulate(f.begin() + 4 + 64 * j, f.begin() + 4 + 64 * (j + 1), 0u) % 256;
    // Records 3, 6, 9 and so on (j + 1 a multiple of 3) must sum to 1 instead of 0.
    EXPECT_EQ(sum, (j + 1) % 3 == 0 ? 1u : 0u) << j;
  }
}

TEST(FakeAccessory, TriggeredCapturesCarryTheFlagAtTheConfiguredEdge) {
  FakeAccessoryOptions o;
  o.generation = GENERATION_TARVO2;
  o.scene = SceneKind::Dect;
  FakeAccessory fake(o);
  // 10 us/div, level code 134 (-36.5 dBm), rising, 852 samples after the trigger (edge at 148).
  send(fake, gen2Configure(1, 15, 1, 134, true, 10000, 852), 0);
  send(fake, POWER, 0);
  const auto got = frames(6, fake.pendingFrames(2000));
  // One 1254-byte frame every 0.1 s over 2 s is 20 frames; bit 0x10 of the second byte is the
  // trigger flag and samples start at byte 4.
  ASSERT_EQ(got.size(), 20u);  // every 0.1 s
  int triggered = 0;
  for (const Bytes& f : got) {
    ASSERT_EQ(f.size(), 1254u);
    if (!(f[1] & 0x10)) continue;
    ++triggered;
    EXPECT_LT(f[4 + 147], 134);
    EXPECT_GE(f[4 + 148], 134);
  }
  EXPECT_GT(triggered, 14);
}

TEST(FakeAccessory, UnreachableLevelGivesFreeRunningInAutoAndNothingInNormal) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode == 1 ? "AUTO" : "NORMAL");
    FakeAccessoryOptions o;
    o.generation = GENERATION_TARVO2;
    o.scene = SceneKind::Wifi;
    FakeAccessory fake(o);
    send(fake, gen2Configure(1, 15, mode, 250, true, 1, 500), 0);  // -7.5 dBm: above every pulse
    send(fake, POWER, 0);
    const auto got = frames(6, fake.pendingFrames(1000));
    // AUTO free-runs with one frame every 0.1 s and no flag; NORMAL sends nothing while the level
    // is never reached.
    EXPECT_EQ(got.size(), mode == 1 ? 10u : 0u);
    for (const Bytes& f : got) EXPECT_EQ(f[1] & 0x10, 0);
  }
}

TEST(FakeAccessory, FirstGenerationCaptureIsSixSegmentsWithOneFlag) {
  FakeAccessoryOptions o;
  o.generation = GENERATION_TARVO;
  o.scene = SceneKind::Dss;
  FakeAccessory fake(o);
  // 4 us/div, level code 154 (-31.8 dBm), 216 samples after the trigger (edge at sample 24).
  send(fake, gen1Configure(1, true, 16, 1, 154, true, 240, 216), 0);
  for (int t = 0; t < 1000; t += 100) send(fake, POWER, t);
  const auto got = frames(2, fake.pendingFrames(2000));
  ASSERT_EQ(got.size() % 6, 0u);
  ASSERT_GE(got.size(), 12u);
  for (size_t c = 0; c < got.size(); c += 6) {
    for (int s = 0; s < 6; ++s) {
      // The low four bits number the segment 0 to 5, and every segment carries the flag of the
      // capture's first segment.
      EXPECT_EQ(got[c + s][1] & 0x0F, s);
      EXPECT_EQ(got[c + s][1] & 0x10, got[c][1] & 0x10);
    }
    if (!(got[c][1] & 0x10)) continue;
    // Sample 24 is value 4 of segment 0; sample 23 is value 3 of segment 5.
    EXPECT_GE(got[c][2 + 4], 154);
    EXPECT_LT(got[c + 5][2 + 3], 154);
  }
}

TEST(FakeAccessory, RollModeStreamsContiguousFramesInRealTime) {
  FakeAccessoryOptions o;
  o.generation = GENERATION_TARVO2;
  o.scene = SceneKind::Dect;
  FakeAccessory fake(o);
  send(fake, gen2Configure(1, 4, 2, 0, false, 1, 1), 0);  // roll: mode 2, code 13
  EXPECT_TRUE(fake.configuration().roll);
  send(fake, POWER, 0);
  const auto got = frames(6, fake.pendingFrames(4000));
  // Mode 2 is roll; one untriggered 1000-sample frame every 0.4 s over 4 s is ten frames.
  EXPECT_EQ(got.size(), 10u);  // a 1000-sample frame every 0.4 s
  for (const Bytes& f : got) EXPECT_EQ(f[1] & 0x10, 0);

  // First generation: frames of 40 samples every 66.7 ms while the host keeps asking.
  FakeAccessoryOptions o1 = o;
  o1.generation = GENERATION_TARVO;
  FakeAccessory gen1(o1);
  send(gen1, gen1Configure(1, true, 2, 2, 0, false, 1, 0), 0);
  Bytes all;
  for (int t = 0; t <= 1000; t += 100) {
    send(gen1, POWER, t);
    const Bytes b = gen1.pendingFrames(t);
    all.insert(all.end(), b.begin(), b.end());
  }
  EXPECT_EQ(frames(2, all).size(), 16u);  // 0, 66.7, ... 1000 ms
  // Up to eight more frames may follow the last request before it stops, and none are left by 10
  // s.
  EXPECT_TRUE(frames(2, gen1.pendingFrames(3000)).size() <= 8u);  // stops 0.5 s after the last request
  EXPECT_TRUE(gen1.pendingFrames(10000).empty());
}

TEST(FakeAccessory, MutedAnswersAndClockJumps) {
  FakeAccessoryOptions o;
  o.generation = GENERATION_TARVO2;
  o.answerConfigure = false;
  o.answerStop = false;
  FakeAccessory fake(o);
  EXPECT_FALSE(send(fake, DISCOVER, 0).empty());
  EXPECT_TRUE(send(fake, gen2Configure(1, 15, 1, 0, true, 1, 500), 0).empty());
  EXPECT_TRUE(send(fake, STOP, 0).empty());
  // A clock that jumps an hour does not produce an hour of backlog.
  send(fake, SWEEP, 0);
  // After a one-hour jump the fake sends only 50 sweeps and sets the next one 200 ms later, so two
  // more are due by 3600400.
  EXPECT_EQ(frames(6, fake.pendingFrames(3600000)).size(), 50u);
  EXPECT_EQ(fake.nextFrameDueMs(), 3600200);
  EXPECT_EQ(frames(6, fake.pendingFrames(3600400)).size(), 2u);
}

// The link thread writes commands while a test thread drains frames (ThreadSanitizer build).
TEST(FakeAccessory, CommandsAndFramesFromTwoThreads) {
  FakeAccessory fake(GENERATION_TARVO2);
  std::atomic<bool> done{false};
  std::atomic<int64_t> clock{0};
  std::thread link([&] {
    for (int i = 0; i < 200; ++i) {
      const int64_t now = clock.fetch_add(10);
      // 200 commands plus a scan every 20th (ten) makes 210; the shared clock moves 10 ms per
      // command.
      send(fake, i % 50 == 0 ? STOP : SWEEP, now);
      if (i % 20 == 0) send(fake, SCAN, now);
    }
    done = true;
  });
  size_t bytes = 0;
  while (!done) {
    bytes += fake.pendingFrames(clock.load()).size();
    (void)fake.configuration();
    (void)fake.nextFrameDueMs();
  }
  link.join();
  bytes += fake.pendingFrames(clock.load() + 1000).size();
  EXPECT_GT(bytes, 0u);
  EXPECT_EQ(fake.commands().size(), 210u);
}

}  // namespace
}  // namespace tarvo::sim
