// The acquisition controller's state machine against a scripted link, one table row per
// conversation: each step acts (cycles, frames from the accessory, time, menu requests) and
// names the state it must leave and the commands queued meanwhile.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "PipelineHarness.h"

namespace tarvo {
namespace {

using namespace tarvo::testing;

// Each Op is one action of the switch in WalksTheStates: Cycle, Feed and AdvanceMs drive the
// harness, the menu ops call the delegate, Reconnect reruns connect, and Set and Check run the
// step's own callbacks instead.
enum class Op { Cycle, Feed, AdvanceMs, Stop, Reconfigure, ReconfigureAndReset, SingleShot, Run, Reconnect, Set, Check };

// One action plus its expectations; the state is compared only when it is at least 0, and the
// queued commands only when sent is not null.
struct Step {
  Op op;
  // Feed, the menu ops, Set and Check ignore count.
  int count = 1;  // cycles, or milliseconds
  Bytes frame{};
  int state = -1;           // expected state afterwards; -1: not checked
  // The default "" means no command may be queued during the step, so a step that leaves sent
  // alone still asserts silence; only check() turns the comparison off. The tables write several
  // commands as space-separated names, e.g. "scan sweep".
  const char* sent = "";    // commands queued during the step; nullptr: not checked
  std::function<void(AnalyzerModel&)> act{};
  std::function<void(PipelineHarness&)> check{};
};

// With no sent given, the cycles must queue nothing.
Step cycle(int n, int state, const char* sent = "") { return {Op::Cycle, n, {}, state, sent}; }
// A fed frame must queue no command of its own.
Step feed(Bytes frame, int state) { return {Op::Feed, 1, std::move(frame), state, ""}; }
// Only the clock moves: no state check, but sent stays "", so time alone must queue nothing.
Step advance(int ms) { return {Op::AdvanceMs, ms, {}, -1, ""}; }
Step request(Op op, int state) { return {op, 1, {}, state, ""}; }
// The change happens between steps, and no command may be queued by it.
Step set(std::function<void(AnalyzerModel&)> f) { return {Op::Set, 1, {}, -1, "", std::move(f)}; }
// sent is nullptr, so whatever a check feeds or triggers is never compared against the link's
// commands.
Step check(std::function<void(PipelineHarness&)> f) { return {Op::Check, 1, {}, -1, nullptr, {}, std::move(f)}; }

// Only the generation is set; every other discovery field keeps its DiscoverSpec default.
DiscoverSpec gen(int generation) {
  DiscoverSpec s;
  s.generation = generation;
  return s;
}

// One row of the table; settings, when set, edits the model before the harness connects.
struct Conversation {
  const char* name;
  int generation;
  std::function<void(AnalyzerModel&)> settings;
  std::vector<Step> steps;
};

// A spectrum frame of 256 equal codes; the conversations feed it only to count history rows, never
// to check values.
Bytes sweepOf(int generation) { return spectrumFrame(generation, 0, 0, std::vector<uint8_t>(256, 90)); }

// Discovery and configuration, ending in state 6 with the acknowledgement handled.
std::vector<Step> bringUp(int generation) {
  // The last cycle queues nothing, so the first data request goes out on the next cycle, which is
  // why conversations begin their own steps with a cycle that expects "sweep" or "scan sweep".
  return {cycle(1, STATE_AWAIT_DISCOVER, "discover"), feed(discoverFrame(gen(generation)), STATE_DISCOVERED),
          cycle(1, STATE_CONFIGURE), cycle(1, STATE_AWAIT_ACK, "configure"), feed(ackFrame(), STATE_ACKNOWLEDGED),
          cycle(1, STATE_REQUEST_DATA)};
}

// a is taken by value, so the caller's vector is copied and extended, never changed in place.
std::vector<Step> join(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Reads the 2.4 GHz store's history under the spectrum lock; the other band is not counted.
void historyRows(PipelineHarness& h, int rows) {
  ModelLock lock(h.model, LOCK_SPECTRUM);
  EXPECT_EQ(h.model.band24.sweepHistory.size(), rows);
}

// Worked timings: after "configure", 49 silent cycles keep STATE_AWAIT_ACK and the 50th drops back
// to STATE_CONFIGURE; a 30 s refresh stays quiet at 29999 ms and stops at 30000; a scan whose
// second frame is missing waits 249 ms quietly and stops at 250 ms; history rows clear only on the
// acknowledgement that follows a reset request, not when the request is made.
const Conversation CONVERSATIONS[] = {
    {"DiscoverRepeatedUntilAnswered",
     6,
     {},
     {cycle(1, STATE_AWAIT_DISCOVER, "discover"), cycle(1, STATE_AWAIT_DISCOVER, "discover"),
      cycle(3, STATE_AWAIT_DISCOVER, "discover discover discover"),
      feed(discoverFrame(gen(6)), STATE_DISCOVERED), cycle(1, STATE_CONFIGURE, ""),
      cycle(1, STATE_AWAIT_ACK, "configure"), cycle(3, STATE_AWAIT_ACK, "")}},

    {"ConfigureResentAfterFiftyCycles",
     7,
     {},
     {cycle(1, STATE_AWAIT_DISCOVER, "discover"), feed(discoverFrame(gen(7)), STATE_DISCOVERED),
      cycle(2, STATE_AWAIT_ACK, "configure"), cycle(49, STATE_AWAIT_ACK, ""), cycle(1, STATE_CONFIGURE, ""),
      cycle(1, STATE_AWAIT_ACK, "configure"), feed(ackFrame(), STATE_ACKNOWLEDGED), cycle(1, STATE_REQUEST_DATA),
      cycle(1, STATE_STREAMING, "sweep")}},

    {"StoreResetOnlyOnTheAcknowledgementAfterAResetRequest",
     6,
     [](AnalyzerModel& m) { m.spectrum.ssidEnabled = 0; },
     join(bringUp(6),
          {check([](PipelineHarness& h) { historyRows(h, 0); }), cycle(1, STATE_STREAMING, "sweep"),
           feed(sweepOf(6), STATE_STREAMING), feed(sweepOf(6), STATE_STREAMING),
           request(Op::Reconfigure, STATE_STOP), cycle(1, STATE_AWAIT_STOP_ACK, "stop"),
           feed(stopAckFrame(), STATE_STOPPED), cycle(1, STATE_CONFIGURE), cycle(1, STATE_AWAIT_ACK, "configure"),
           feed(ackFrame(), STATE_ACKNOWLEDGED), cycle(1, STATE_REQUEST_DATA),
           check([](PipelineHarness& h) { historyRows(h, 2); }), cycle(1, STATE_STREAMING, "sweep"),
           request(Op::ReconfigureAndReset, STATE_STOP), cycle(1, STATE_AWAIT_STOP_ACK, "stop"),
           feed(stopAckFrame(), STATE_STOPPED), cycle(2, STATE_AWAIT_ACK, "configure"),
           check([](PipelineHarness& h) { historyRows(h, 2); }), feed(ackFrame(), STATE_ACKNOWLEDGED),
           cycle(1, STATE_REQUEST_DATA), check([](PipelineHarness& h) { historyRows(h, 0); })})},

    {"StopAndReconfigure",
     6,
     {},
     join(bringUp(6),
          {cycle(1, STATE_STREAMING, "scan sweep"), request(Op::Stop, STATE_STOP),
           cycle(1, STATE_AWAIT_STOP_ACK, "stop"), cycle(2, STATE_AWAIT_STOP_ACK, ""),
           feed(stopAckFrame(), STATE_STOPPED), cycle(3, STATE_STOPPED, ""), request(Op::Reconfigure, STATE_STOP),
           cycle(1, STATE_AWAIT_STOP_ACK, "stop"), feed(stopAckFrame(), STATE_STOPPED), cycle(1, STATE_CONFIGURE),
           cycle(1, STATE_AWAIT_ACK, "configure")})},

    {"FirstGenerationStopsWithoutACommand",
     2,
     [](AnalyzerModel& m) { m.common.spectrumMode = 1; },
     join(bringUp(2), {cycle(1, STATE_REQUEST_DATA, "sweep"), cycle(1, STATE_REQUEST_DATA, "sweep"),
                       request(Op::Stop, STATE_STOP), cycle(1, STATE_STOPPED, ""), cycle(2, STATE_STOPPED, "")})},

    {"SsidTimerInterleavesScansWithSweeps",
     7,
     [](AnalyzerModel& m) { m.spectrum.ssidRefreshSeconds = 30.0f; },
     join(bringUp(7),
          {cycle(1, STATE_STREAMING, "sweep"), advance(29999), cycle(1, STATE_STREAMING, ""), advance(1),
           cycle(1, STATE_AWAIT_STOP_ACK, "stop"), feed(stopAckFrame(), STATE_STOPPED),
           cycle(1, STATE_REQUEST_DATA, ""), cycle(1, STATE_STREAMING, "scan"),
           check([](PipelineHarness& h) { EXPECT_TRUE(h.model.runtime.scanInProgress); }),
           feed(scanFrame(scanRecords(3)), STATE_STOP), cycle(1, STATE_AWAIT_STOP_ACK, "stop"),
           feed(stopAckFrame(), STATE_STOPPED), cycle(1, STATE_REQUEST_DATA, ""),
           cycle(1, STATE_STREAMING, "sweep"),
           check([](PipelineHarness& h) { EXPECT_FALSE(h.model.runtime.scanInProgress); })})},

    {"ScanCycleEndsWhenTheSecondFrameDoesNotCome",
     7,
     [](AnalyzerModel& m) { m.spectrum.ssidRefreshSeconds = 5.0f; },
     join(bringUp(7),
          {cycle(1, STATE_STREAMING, "sweep"), advance(5000), cycle(1, STATE_AWAIT_STOP_ACK, "stop"),
           feed(stopAckFrame(), STATE_STOPPED), cycle(2, STATE_STREAMING, "scan"),
           feed(scanFrame(scanRecords(20)), STATE_STREAMING), advance(249), cycle(1, STATE_STREAMING, ""),
           advance(1), cycle(1, STATE_AWAIT_STOP_ACK, "stop"), feed(stopAckFrame(), STATE_STOPPED),
           cycle(2, STATE_STREAMING, "sweep")})},

    {"WaterfallSuppressesScans",
     7,
     [](AnalyzerModel& m) {
       // With displayMode 1, a whole minute past the 5 s refresh queues neither stop nor scan,
       // unlike ScanCycleEndsWhenTheSecondFrameDoesNotCome, where 5000 ms is enough.
       m.spectrum.displayMode = 1;
       // The same refresh that triggers a scan cycle after 5000 ms in the conversation above.
       m.spectrum.ssidRefreshSeconds = 5.0f;
     },
     join(bringUp(7), {cycle(1, STATE_STREAMING, "sweep"), advance(60000), cycle(3, STATE_STREAMING, "")})},

    {"WaterfallOnTheSecondGenerationSweepsOnly",
     6,
     [](AnalyzerModel& m) { m.spectrum.displayMode = 1; },
     join(bringUp(6), {cycle(1, STATE_STREAMING, "sweep")})},

    {"SingleShotGoesThroughConfigure",
     6,
     {},
     join(bringUp(6),
          {cycle(1, STATE_STREAMING, "scan sweep"), feed(sweepOf(6), STATE_STREAMING),
           request(Op::SingleShot, STATE_CONFIGURE), cycle(1, STATE_AWAIT_ACK, "configure"),
           check([](PipelineHarness& h) { historyRows(h, 1); }), feed(ackFrame(), STATE_ACKNOWLEDGED),
           cycle(1, STATE_REQUEST_DATA), check([](PipelineHarness& h) { historyRows(h, 0); }),
           cycle(1, STATE_STREAMING, "scan sweep"), feed(sweepOf(6), STATE_STOP),
           check([](PipelineHarness& h) {
             // The sweep after the single shot's acknowledgement is the capture: it sets the pause
             // to captured and moves the state to STATE_STOP as it is fed.
             EXPECT_EQ(h.model.runtime.acquisitionPause, ACQ_SINGLE_CAPTURED);
             // The history was cleared on the single shot's acknowledgement, so the one row is the
             // captured sweep; the sweep fed later while stopped must leave it at one.
             historyRows(h, 1);
           }),
           cycle(1, STATE_AWAIT_STOP_ACK, "stop"), feed(stopAckFrame(), STATE_STOPPED),
           feed(sweepOf(6), STATE_STOPPED), check([](PipelineHarness& h) { historyRows(h, 1); }),
           request(Op::Run, STATE_REQUEST_DATA), cycle(1, STATE_STREAMING, "scan sweep"),
           feed(sweepOf(6), STATE_STREAMING), check([](PipelineHarness& h) { historyRows(h, 2); })})},

    {"PausedAcquisitionStops",
     6,
     {},
     join(bringUp(6), {set([](AnalyzerModel& m) { m.runtime.acquisitionPause = ACQ_STOPPED; }),
                       cycle(1, STATE_STOP, ""), cycle(1, STATE_AWAIT_STOP_ACK, "stop"),
                       feed(stopAckFrame(), STATE_STOPPED), request(Op::Run, STATE_REQUEST_DATA), cycle(1, STATE_STREAMING, "scan sweep")})},

    {"FirstGenerationPrimesASweepBeforePower",
     2,
     [](AnalyzerModel& m) { m.common.spectrumMode = 0; },
     join(bringUp(2),
          {cycle(1, STATE_REQUEST_DATA, "sweep power"), cycle(2, STATE_REQUEST_DATA, "power power"),
           request(Op::Reconfigure, STATE_STOP), cycle(1, STATE_STOPPED, ""), cycle(2, STATE_AWAIT_ACK, "configure"),
           feed(ackFrame(), STATE_ACKNOWLEDGED), cycle(2, STATE_REQUEST_DATA, "power"),
           // A new discovery primes again.
           request(Op::Reconnect, STATE_START_DISCOVERY), cycle(1, STATE_AWAIT_DISCOVER, "discover"),
           feed(discoverFrame(gen(2)), STATE_DISCOVERED), cycle(2, STATE_AWAIT_ACK, "configure"),
           feed(ackFrame(), STATE_ACKNOWLEDGED), cycle(2, STATE_REQUEST_DATA, "sweep power")})},

    {"DualBandAlwaysScanning",
     7,
     [](AnalyzerModel& m) { m.spectrum.ssidRefreshSeconds = 0.0f; },
     join(bringUp(7),
          {cycle(1, STATE_STREAMING, "scan"), feed(scanFrame(scanRecords(3)), STATE_STREAMING),
           advance(120000), cycle(5, STATE_STREAMING, ""), request(Op::Reconfigure, STATE_STOP),
           cycle(1, STATE_AWAIT_STOP_ACK, "stop"), feed(stopAckFrame(), STATE_STOPPED),
           cycle(2, STATE_AWAIT_ACK, "configure"), feed(ackFrame(), STATE_ACKNOWLEDGED),
           cycle(2, STATE_STREAMING, "scan")})},

    {"CorruptSettingsAreReadSafely",
     7,
     [](AnalyzerModel& m) {
       // Every value lies outside what the settings normally hold; the conversation expects the
       // controller to stream plain sweeps anyway.
       m.spectrum.band = 7;
       m.spectrum.displayMode = 200;
       // A NaN refresh period starts no scan: 600000 ms later, two cycles queue nothing.
       m.spectrum.ssidRefreshSeconds = std::numeric_limits<float>::quiet_NaN();
       m.power.timebaseIndex = 1000;
     },
     join(bringUp(7), {cycle(1, STATE_STREAMING, "sweep"), advance(600000), cycle(2, STATE_STREAMING, ""),
                       check([](PipelineHarness& h) {
                         // No sweep was fed before this, so a frame with an empty payload must
                         // still yield exactly one row.
                         h.feed(spectrumFrame(7, 0, 0, {}));
                         historyRows(h, 1);
                       })})},
};

class ControllerConversation : public ::testing::TestWithParam<Conversation> {};

TEST_P(ControllerConversation, WalksTheStates) {
  const Conversation& c = GetParam();
  PipelineHarness h;
  // Settings go in before connect so that discovery and configuration already see them.
  if (c.settings) c.settings(h.model);
  h.connect();
  // A wrong start state would make every later step meaningless, so this aborts the conversation.
  ASSERT_EQ(h.state(), STATE_START_DISCOVERY);
  int index = 0;
  for (const Step& step : c.steps) {
    // Indices count from 0 over the joined vector, so in a conversation built on bringUp, steps 0
    // to 5 are bringUp's own.
    SCOPED_TRACE(::testing::Message() << "step " << index++);
    switch (step.op) {
      case Op::Cycle:
        h.cycles(step.count);
        break;
      case Op::Feed:
        h.feed(step.frame);
        break;
      case Op::AdvanceMs:
        h.clock.advanceMs(step.count);
        break;
      case Op::Stop:
        h.delegate.requestStop();
        break;
      case Op::Reconfigure:
        // false asks for a new configuration and keeps the stores.
        h.delegate.requestReconfigure(false);
        break;
      case Op::ReconfigureAndReset:
        // true also asks for a store reset, which the controller carries out on the following
        // acknowledgement.
        h.delegate.requestReconfigure(true);
        break;
      case Op::SingleShot:
        h.delegate.singleShot();
        break;
      case Op::Run:
        h.delegate.runAcquisition();
        break;
      case Op::Reconnect:
        // A second connect restarts discovery; FirstGenerationPrimesASweepBeforePower shows it
        // makes the first generation prime with "sweep" again.
        h.connect();
        break;
      case Op::Set:
        step.act(h.model);
        break;
      case Op::Check:
        step.check(h);
        break;
    }
    // Both checks follow the action, so a step states where the controller must stand after it.
    if (step.state >= 0) {
      EXPECT_EQ(h.state(), step.state);
    }
    if (step.sent) {
      EXPECT_EQ(h.link.takeNames(), step.sent);
    }
  }
}

// The row names become the test names, so gtest needs each to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, ControllerConversation, ::testing::ValuesIn(CONVERSATIONS),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------

TEST(Controller, CommandsCarryTheirTags) {
  // The conversation runs discovery, configuration, the first data request and a stop, one command
  // after another.
  PipelineHarness h;
  h.connect();
  h.cycles(1);
  h.feed(discoverFrame(gen(6)));
  h.cycles(2);
  h.feed(ackFrame());
  h.cycles(2);
  h.delegate.requestStop();
  h.cycles(1);
  std::vector<std::pair<std::string, int>> got;
  // Each queued command is reduced to its decoded name and the tag it was queued with.
  for (const auto& c : h.link.take()) got.emplace_back(commandName(c.bytes), c.tag);
  // stop is tagged like the data requests, not with a tag of its own.
  const std::vector<std::pair<std::string, int>> expected = {
      {"discover", TAG_DISCOVER}, {"configure", TAG_CONFIGURE}, {"scan", TAG_DATA_REQUEST},
      {"sweep", TAG_DATA_REQUEST}, {"stop", TAG_DATA_REQUEST}};
  EXPECT_EQ(got, expected);
}

TEST(Controller, ConfigureFollowsTheBandSetting) {
  PipelineHarness h;
  h.model.spectrum.band = 1;
  h.connect();
  h.cycles(1);
  h.feed(discoverFrame(gen(7)));
  h.cycles(2);
  // Discover comes first, so the configure command is at index 1.
  auto commands = h.link.take();
  ASSERT_EQ(commands.size(), 2u);
  // Compared byte for byte; band 1 was set before connecting, so this is the command the band
  // setting produces.
  const Bytes expected = {0xAA, 0x08, 0x02, 0x53, 0x01, 0x01, 0x00, 0x00};
  EXPECT_EQ(commands[1].bytes, expected);
}

// Menu requests arriving before any discovery are ignored: the state stays put and no store reset
// is recorded.
TEST(Controller, RequestsNeedADiscoveredAccessory) {
  PipelineHarness h;
  h.connect();
  h.cycles(1);
  h.delegate.requestStop();
  h.delegate.requestReconfigure(true);
  h.delegate.singleShot();
  EXPECT_EQ(h.state(), STATE_AWAIT_DISCOVER);
  EXPECT_FALSE(h.delegate.linkState().resetStores);
}

TEST(Controller, ReconfigureWithoutResetKeepsAPendingReset) {
  PipelineHarness h;
  h.connect();
  h.cycles(1);
  h.feed(discoverFrame(gen(6)));
  h.cycles(1);  // state 2: a fresh discovery asks for a store reset
  ASSERT_TRUE(h.delegate.linkState().resetStores);
  // A request without reset must not clear the reset that discovery already asked for.
  h.delegate.requestReconfigure(false);
  EXPECT_TRUE(h.delegate.linkState().resetStores);
}

// A menu request that lands while the controller leaves the stopped state (after it read the
// pending flags, or after it moved the state on) must survive: a reconfiguration still happens
// and data comes again; a stop still holds.
struct StoppedStepRace {
  const char* name;
  AccessoryCommunicationDelegate::StoppedStepPoint point;
  // false asks for a reconfiguration with reset instead.
  bool stopInstead;  // the menu stops acquisition instead of asking for a reconfiguration
};

// gtest calls this to print the parameter in failure messages, so only the row's name is shown.
void PrintTo(const StoppedStepRace& r, std::ostream* os) { *os << r.name; }

class ControllerStoppedStepRace : public ::testing::TestWithParam<StoppedStepRace> {};

TEST_P(ControllerStoppedStepRace, RequestIsNotLost) {
  const StoppedStepRace& race = GetParam();
  PipelineHarness h;
  // Spectrum mode 1 with the first generation gives a stop without a stop command, so no
  // acknowledgement frame is needed to reach STATE_STOPPED.
  h.model.common.spectrumMode = 1;
  h.bringUp(gen(2));  // the first generation stops without a command: 9 goes straight to 11
  h.cycles(1);
  // From streaming, one cycle with this request reaches STATE_STOPPED, checked just below.
  h.delegate.requestReconfigure(false);
  h.cycles(1);
  ASSERT_EQ(h.state(), STATE_STOPPED);
  // Discards what was queued so far, so the later searches see only the commands queued after the
  // race.
  h.link.take();

  bool injected = false;
  // The delegate calls the seam at points inside its stopped-state step; the request is injected
  // once, at the chosen point only.
  h.delegate.setStoppedStepSeam([&](AccessoryCommunicationDelegate::StoppedStepPoint at) {
    if (injected || at != race.point) return;
    injected = true;
    if (race.stopInstead)
      h.delegate.stopAcquisition();
    else
      h.delegate.requestReconfigure(true);
  });
  // This cycle runs the stopped step, which hits the seam; the assertion proves the race really
  // took place.
  h.cycles(1);
  ASSERT_TRUE(injected);
  // Four cycles give a lost request time to show: a stop must keep the state, and a
  // reconfiguration must be waiting for its acknowledgement.
  h.cycles(4);
  if (race.stopInstead) {
    EXPECT_EQ(h.state(), STATE_STOPPED);
    // No data request at all while the stop holds.
    EXPECT_EQ(h.link.takeNames().find("sweep"), std::string::npos);
    return;
  }
  EXPECT_EQ(h.state(), STATE_AWAIT_ACK) << "the reconfiguration was lost in the stopped state";
  EXPECT_NE(h.link.takeNames().find("configure"), std::string::npos);
  // Two cycles after the acknowledgement reach STATE_REQUEST_DATA, and a sweep must have been
  // requested again.
  h.feed(ackFrame());
  h.cycles(2);
  EXPECT_EQ(h.state(), STATE_REQUEST_DATA);
  EXPECT_NE(h.link.takeNames().find("sweep"), std::string::npos) << "data is requested again";
}

// Both kinds of request at both seam points.
const StoppedStepRace STOPPED_STEP_RACES[] = {
    {"ReconfigureAfterFlagsRead", AccessoryCommunicationDelegate::STOPPED_FLAGS_READ, false},
    {"ReconfigureAfterStateLeft", AccessoryCommunicationDelegate::STOPPED_STATE_LEFT, false},
    {"StopAfterFlagsRead", AccessoryCommunicationDelegate::STOPPED_FLAGS_READ, true},
    {"StopAfterStateLeft", AccessoryCommunicationDelegate::STOPPED_STATE_LEFT, true},
};

INSTANTIATE_TEST_SUITE_P(Points, ControllerStoppedStepRace, ::testing::ValuesIn(STOPPED_STEP_RACES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Controller, DeviceRemovalFallsBackToDemoFromDiscovery) {
  PipelineHarness h;
  h.bringUp(gen(6));
  // A running log must be ended by the removal.
  h.model.runtime.dataLogState = DATALOG_LOGGING;
  // The removal drops the link, returns to discovery, leaves the model disconnected and sets the
  // log back to idle.
  h.delegate.deviceRemoved(&h.link, &h.device, 0);
  EXPECT_EQ(h.state(), STATE_START_DISCOVERY);
  EXPECT_FALSE(h.model.isConnected());
  EXPECT_EQ(h.model.runtime.dataLogState, DATALOG_IDLE);
  EXPECT_EQ(h.delegate.linkState().link.load(), nullptr);
  // A partial frame left from the link is dropped before the next bytes.
  h.feed({0xAA, 0xA0});
  // A second removal, then three bytes of an acknowledgement with no link or device: neither the
  // old partial frame nor these bytes may remain buffered.
  h.delegate.deviceRemoved(&h.link, &h.device, 0);
  h.delegate.dataReceived(nullptr, nullptr, ackFrame().data(), 3);
  EXPECT_EQ(h.delegate.bufferedBytes(), 0u);
}

}  // namespace
}  // namespace tarvo
