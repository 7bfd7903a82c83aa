// The link's rules, run against a scripted transport (no USB stack): what is taken, how it is
// opened and closed, what is sent when, how removal and pausing are handled, and that an idle
// link sleeps instead of spinning.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "LinkHarness.h"
#include "ScriptedTransport.h"
#include "acquisition/pipeline/CommandQueue.h"
#include "link/UsbIds.h"

namespace tarvo::test {
namespace {

using namespace std::chrono_literals;

constexpr uint16_t VID = ACCESSORY_VENDOR_ID;
constexpr uint16_t PID = ACCESSORY_PRODUCT_ID;
const Bytes DISCOVER = {0xAA, 0x03, 0x03};

// Each test gets its own ScriptedTransport, built with hotplug on unless a subclass passes false.
// `link` is created only in start(), so a test can plug devices or change the transport before the
// link sees anything. `link` is declared last, so it is destroyed before the transport it refers
// to.
class LinkTest : public ::testing::Test {
 protected:
  explicit LinkTest(bool hotplug = true) : transport(hotplug) {}

  // The diagnostic streams and the recorder are set before start(), so the first pass's output and
  // events are already captured. ASSERT_TRUE in this void helper only leaves the helper, not the
  // test.
  void start() {
    link = std::make_unique<AccessoryCommunication>(transport);
    link->setDiagnosticStreams(out.file(), err.file());
    recorder.attach(*link);
    ASSERT_TRUE(link->start());
  }
  // Several tests call link->stop() themselves, so this relies on stop() being harmless on a link
  // that is already stopped.
  void TearDown() override {
    if (link) link->stop();
  }
  // The string indices 1, 2 and 3 are the ones the link asks for. A device plugged without them
  // stalls every string request (see StringFailuresPrintTheirCodes).
  std::shared_ptr<ScriptedDeviceState> plugAccessory(uint8_t address, uint8_t port = 1) {
    auto d = transport.plug(VID, PID, address, port);
    // locked() runs the lambda under the transport's lock and hands back its result; lambdas with
    // nothing to return give 0.
    transport.locked([&] {
      d->strings = {{1, "Maker"}, {2, "Analyser"}, {3, "SN0042"}};
      return 0;
    });
    return d;
  }
  // Copies are taken under the lock because the link thread keeps appending to the same vectors.
  std::vector<std::string> callsOf(const std::shared_ptr<ScriptedDeviceState>& d) {
    return transport.locked([&] { return d->calls; });
  }
  std::vector<Bytes> writesOf(const std::shared_ptr<ScriptedDeviceState>& d) {
    return transport.locked([&] { return d->writes; });
  }

  ScriptedTransport transport;
  CapturedStream out, err;
  LinkRecorder recorder;
  std::unique_ptr<AccessoryCommunication> link;
};

class PollingLinkTest : public LinkTest {
 protected:
  PollingLinkTest() : LinkTest(false) {}
};

// ---------------------------------------------------------------------------------------------
// Opening and closing

TEST_F(LinkTest, OpensWithStringLinesConfigurationInterfaceAndAltSetting) {
  auto d = plugAccessory(5);
  start();
  ASSERT_TRUE(recorder.waitFor(LinkEvent::ADDED, 1));
  link->stop();

  // Exactly one open: later passes must see the device as already attached instead of opening it
  // again.
  EXPECT_EQ(transport.locked([&] { return d->opens; }), 1);
  auto calls = callsOf(d);
  // The open sequence is configuration 1, claim interface 1, then alternate setting 1, in that
  // order. The close sequence at the end needs at least two more entries.
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0], "config 1");
  EXPECT_EQ(calls[1], "claim 1");
  EXPECT_EQ(calls[2], "alt 1 1");
  // Closing (stop) puts the interface back to alternate setting 0 and releases it.
  ASSERT_GE(calls.size(), 5u);
  EXPECT_EQ(calls[calls.size() - 2], "alt 1 0");
  EXPECT_EQ(calls.back(), "release 1");
  EXPECT_EQ(transport.locked([&] { return d->closes; }), 1);

  EXPECT_NE(out.text().find("    Serial Number: SN0042\n"
                            "    Manufacturer: Maker\n"
                            "    Product: Analyser\n"),
            std::string::npos)
      << out.text();
}

TEST_F(LinkTest, StringFailuresPrintTheirCodes) {
  // A stall reaches the link as LIBUSB_ERROR_PIPE, which is -9 in libusb. Each of the three
  // strings is reported with that code and in the order Serial Number, Manufacturer, Product.
  auto d = transport.plug(VID, PID, 5);  // no strings: each request stalls
  start();
  ASSERT_TRUE(recorder.waitFor(LinkEvent::ADDED, 1));
  link->stop();
  EXPECT_NE(out.text().find("    Unable to get Serial Number: -9\n"
                            "    Unable to get Manufacturer: -9\n"
                            "    Unable to get Product Description: -9\n"),
            std::string::npos)
      << out.text();
}

TEST_F(LinkTest, EnumerationLinesArePrintedWhenTheDeviceSetChanges) {
  // A foreign device at address 2 on port 3. Its serial index is set to 0, so its enumeration line
  // ends in "Serial : 0" while the accessory's ends in "Serial : 3".
  auto other = transport.plug(0x1234, 0x5678, 2, 3);
  transport.locked([&] {
    other->summary.deviceClass = 9;
    other->summary.deviceSubClass = 1;
    other->summary.serialNumberIndex = 0;
    return 0;
  });
  start();
  // Three passes with only the foreign device listed, so its line has been printed before the
  // accessory appears.
  ASSERT_TRUE(recorder.waitUntil([&] { return transport.enumerations() >= 3; }));
  auto d = plugAccessory(7);
  ASSERT_TRUE(recorder.waitFor(LinkEvent::ADDED, 1));
  // More passes with an unchanged device set; none of them may print the lines again.
  ASSERT_TRUE(recorder.waitUntil([&] { return transport.enumerations() >= 10; }));
  link->stop();

  // 4660 and 22136 are 0x1234 and 0x5678 printed in decimal.
  const std::string first = "Bus: 1 Address: 2 Vid: 4660 Pid : 22136 Class : 9 Subclass : 1Serial : 0\n";
  const std::string second = "Bus: 1 Address: 7 Vid: " + std::to_string(VID) +
                             " Pid : 7 Class : 0 Subclass : 0Serial : 3\n";
  std::string text = out.text();
  // Once alone, then once with the accessory; not again on the passes in between.
  size_t a = text.find(first);
  ASSERT_NE(a, std::string::npos) << text;
  // The first copy of the foreign line after the initial one must be the one directly followed by
  // the accessory's line, and it must be the last copy. So the set is printed when it changes and
  // not on the passes in between.
  ASSERT_EQ(text.find(first + second, a + first.size()), text.rfind(first)) << text;
  EXPECT_EQ(text.find(second), text.rfind(second)) << text;
}

struct OpenFailureRow {
  const char* name;
  int openResult;
  int claimResult;
  int expected;
  const char* stderrMentions;
};

// Each row builds its own polling transport, so the device is offered again on each idle poll.
// That gives the three OPEN_FAILED events the wait below needs.
TEST_F(PollingLinkTest, OpenFailuresAreReportedRetriedAndExplainedOnce) {
  const OpenFailureRow rows[] = {
      {"no permission", LIBUSB_ERROR_ACCESS, 0, LIBUSB_ERROR_ACCESS, "70-tarvo.rules"},
      {"interface busy", 0, LIBUSB_ERROR_BUSY, LIBUSB_ERROR_BUSY, "LIBUSB_ERROR_BUSY"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ScriptedTransport t(false);
    CapturedStream o, e;
    LinkRecorder rec;
    auto d = t.plug(VID, PID, 9);
    t.locked([&] {
      d->openResult = row.openResult;
      d->claimResult = row.claimResult;
      return 0;
    });
    AccessoryCommunication l(t);
    l.setDiagnosticStreams(o.file(), e.file());
    rec.attach(l);
    ASSERT_TRUE(l.start());
    ASSERT_TRUE(rec.waitFor(LinkEvent::OPEN_FAILED, 3));  // offered again on later passes
    l.stop();

    EXPECT_EQ(rec.count(LinkEvent::ADDED), 0);
    EXPECT_EQ(rec.count(LinkEvent::REMOVED), 0);
    // With no ADDED or REMOVED, every recorded event is an OPEN_FAILED, and each must carry the
    // row's libusb code.
    for (const auto& ev : rec.events()) EXPECT_EQ(ev.code, row.expected);
    std::string text = e.text();
    // Three or more failures, but only one stderr line: the explanation is printed once, not on
    // every retry.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find(row.stderrMentions), std::string::npos) << text;
    // For the permission case the line also has to mention udevadm, besides the rules file name.
    if (row.openResult == LIBUSB_ERROR_ACCESS) {
      EXPECT_NE(text.find("udevadm"), std::string::npos) << text;
    }
    // A handle that was opened before the claim failed is closed again.
    t.locked([&] {
      EXPECT_EQ(d->opens, d->closes);
      return 0;
    });
  }
}

// ---------------------------------------------------------------------------------------------
// Choosing a device

TEST_F(LinkTest, FilterSeesDevicesInEnumerationOrderAndTheFirstAcceptedIsTaken) {
  // Address 2 is enumerated first but has foreign ids, so it is offered to the filter and refused
  // by the match. Address 3 is the first accessory and is taken; address 4 waits.
  auto other = transport.plug(0x1234, 0x0007, 2);
  auto first = plugAccessory(3);
  auto second = plugAccessory(4);
  start();
  ASSERT_TRUE(recorder.waitFor(LinkEvent::ADDED, 1));
  std::this_thread::sleep_for(50ms);  // many passes while the first stays attached

  auto events = recorder.events();
  EXPECT_EQ(recorder.count(LinkEvent::ADDED), 1);
  EXPECT_EQ(events[0].device.address, 3);
  auto offers = recorder.offers();
  // Offers follow enumeration order, so the foreign device is offered before the first accessory.
  ASSERT_GE(offers.size(), 2u);
  EXPECT_EQ(offers[0].address, 2);
  EXPECT_EQ(offers[1].address, 3);
  EXPECT_EQ(transport.locked([&] { return second->opens; }), 0);
  EXPECT_EQ(transport.locked([&] { return other->opens; }), 0);

  // The second is taken once the first goes away.
  transport.unplug(first);
  // Once address 3 is gone, the next pass takes address 4, giving the second ADDED.
  ASSERT_TRUE(recorder.waitFor(LinkEvent::ADDED, 2));
  EXPECT_EQ(recorder.events().back().device.address, 4);
}

// The recorder is never attached here, so the link runs with no filter. The waitUntil is used only
// as a bounded wait for two passes.
TEST_F(LinkTest, WithoutAFilterNoDeviceIsTaken) {
  auto d = plugAccessory(3);
  link = std::make_unique<AccessoryCommunication>(transport);
  link->setDiagnosticStreams(out.file(), err.file());
  ASSERT_TRUE(link->start());
  ASSERT_TRUE(recorder.waitUntil([&] { return transport.enumerations() >= 2; }));
  link->stop();
  EXPECT_EQ(transport.locked([&] { return d->opens; }), 0);
}

TEST_F(LinkTest, FilterRejectionLeavesDevicesAlone) {
  // A filter that refuses everything. Besides no open, liveDevices() must fall to 0, so no
  // rejected device wrapper is kept between passes.
  recorder.filter = [](BrenicAccessoryDevice*) { return false; };
  auto d = plugAccessory(3);
  start();
  ASSERT_TRUE(recorder.waitUntil([&] { return transport.enumerations() >= 2; }));
  link->stop();
  EXPECT_EQ(transport.locked([&] { return d->opens; }), 0);
  EXPECT_EQ(transport.liveDevices(), 0);
}

TEST_F(LinkTest, PreapprovedDeviceIsAcceptedWhateverItsIds) {
  // The filter rule itself: ids, or the preapproved flag.
  ScriptedTransport t;
  auto d = t.plug(0x1111, 0x2222, 1);
  UsbDeviceList list;
  ASSERT_EQ(t.enumerate(list), 1);
  // The rule is checked directly on a wrapper around the enumerated device, without any link.
  // 0x1111:0x2222 matches nothing until preapproved is set.
  BrenicAccessoryDevice device(std::move(list[0]), out.file());
  EXPECT_FALSE(device.matchesAccessory());
  device.preapproved = 1;
  EXPECT_TRUE(device.matchesAccessory());
}

// ---------------------------------------------------------------------------------------------
// The write queue

TEST_F(LinkTest, EnqueueRefusesEmptyCommandsAndLeavesTheBufferWithTheCaller) {
  AccessoryCommunication l(transport);
  struct Row {
    const char* name;
    bool withBuffer;
    int32_t length;
  } rows[] = {{"length 0", true, 0}, {"negative length", true, -3}, {"no buffer", false, 3}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The three refused rows: zero length, negative length and a null buffer.
    std::unique_ptr<uint8_t[]> data = row.withBuffer ? bufferOf(DISCOVER) : nullptr;
    uint8_t* raw = data.get();
    EXPECT_FALSE(l.enqueue(std::move(data), row.length, TAG_DISCOVER));
    // enqueue takes the buffer by rvalue but moves from it only on success. After a refusal the
    // caller still owns the same pointer; after the accepted call at 394 it is null.
    EXPECT_EQ(data.get(), raw);  // not taken
  }
  EXPECT_EQ(l.queuedCount(), 0u);
  auto data = bufferOf(DISCOVER);
  EXPECT_TRUE(l.enqueue(std::move(data), 3, TAG_DISCOVER));
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(l.queuedCount(), 1u);
}

TEST_F(LinkTest, CommandsQueuedBeforeAnyDeviceGoToTheFirstThatOpensOnePerPassInOrder) {
  start();
  // Three commands queued before any device exists. The WRITTEN events must later carry their tags
  // in this order, which is what the {1, 2, 3} check at 431 compares against.
  ASSERT_TRUE(link->enqueue(bufferOf(DISCOVER), 3, TAG_DISCOVER));
  ASSERT_TRUE(link->enqueue(bufferOf({0xAA, 0x04, 0x02, 0x01}), 4, TAG_CONFIGURE));
  ASSERT_TRUE(link->enqueue(bufferOf({0xAA, 0x03, 0x05}), 3, TAG_DATA_REQUEST));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(link->queuedCount(), 3u);  // kept while nothing is attached

  auto d = plugAccessory(6);
  ASSERT_TRUE(recorder.waitFor(LinkEvent::WRITTEN, 3));
  link->stop();

  auto writes = writesOf(d);
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0], DISCOVER);
  EXPECT_EQ(writes[1], (Bytes{0xAA, 0x04, 0x02, 0x01}));
  EXPECT_EQ(writes[2], (Bytes{0xAA, 0x03, 0x05}));
  // One command, then one read, per pass.
  std::vector<std::string> io;
  // Only writes ("W") and reads ("R") are kept; the configuration and claim entries are dropped.
  // The first six must alternate, so one queued command is sent per pass and followed by a read.
  for (const auto& c : callsOf(d)) {
    if (c == "W" || c == "R") io.push_back(c);
  }
  ASSERT_GE(io.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(io.begin(), io.begin() + 6),
            (std::vector<std::string>{"W", "R", "W", "R", "W", "R"}));
  std::vector<int> tags;
  for (const auto& e : recorder.events()) {
    if (e.kind == LinkEvent::WRITTEN) {
      tags.push_back(e.code);
      EXPECT_EQ(e.result, 0);
    }
  }
  EXPECT_EQ(tags, (std::vector<int>{1, 2, 3}));
}

// maxBytesPerWrite caps what one scripted transfer accepts. results are consumed one per transfer,
// and 0 means success. expectedTransfers counts OUT transfers for the 10-byte command.
struct WriteRow {
  const char* name;
  int maxBytesPerWrite;
  std::deque<int> results;
  size_t expectedTransfers;
  int expectedResult;
};

TEST_F(LinkTest, WritesRepeatOnTheRestUntilSentOrFailedAndTheItemIsDroppedEitherWay) {
  const Bytes command = {0xAA, 0x0A, 0x02, 1, 2, 3, 4, 5, 6, 7};
  // Traced: with a cap of 4, "failure ends it" sends 4 bytes, then gets PIPE on the second
  // transfer, so 2 transfers. With a cap of 0, the first transfer moves nothing and the link gives
  // up with LIBUSB_ERROR_IO.
  const WriteRow rows[] = {
      {"one transfer", 64, {}, 1, 0},
      {"short transfers", 4, {}, 3, 0},  // 4 + 4 + 2
      {"failure ends it", 4, {0, LIBUSB_ERROR_PIPE}, 2, LIBUSB_ERROR_PIPE},
      {"time-out ends it", 64, {LIBUSB_ERROR_TIMEOUT}, 1, LIBUSB_ERROR_TIMEOUT},
      {"no progress ends it", 0, {}, 1, LIBUSB_ERROR_IO},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ScriptedTransport t;
    LinkRecorder rec;
    auto d = t.plug(VID, PID, 3);
    t.locked([&] {
      d->maxBytesPerWrite = row.maxBytesPerWrite;
      d->writeResults = row.results;
      return 0;
    });
    AccessoryCommunication l(t);
    l.setDiagnosticStreams(out.file(), err.file());
    rec.attach(l);
    // Queued before start() with tag 2, so the first pass that opens the device sends it.
    ASSERT_TRUE(l.enqueue(bufferOf(command), static_cast<int32_t>(command.size()), 2));
    ASSERT_TRUE(l.start());
    ASSERT_TRUE(rec.waitFor(LinkEvent::WRITTEN, 1));
    std::this_thread::sleep_for(20ms);  // later passes must not send it again
    l.stop();
    auto writes = t.locked([&] { return d->writes; });
    EXPECT_EQ(writes.size(), row.expectedTransfers);
    EXPECT_EQ(rec.count(LinkEvent::WRITTEN), 1);
    // events()[0] is ADDED, so [1] is the single WRITTEN, carrying the final result and the tag.
    EXPECT_EQ(rec.events()[1].result, row.expectedResult);
    EXPECT_EQ(rec.events()[1].code, 2);
    // The item is gone from the queue whether the write finished or failed, so it is never
    // retried.
    EXPECT_EQ(l.queuedCount(), 0u);
  }
}

TEST_F(LinkTest, EnqueueDoesNotWaitForATransferInProgress) {
  auto d = plugAccessory(3);
  std::mutex gate;
  std::atomic<bool> writing{false};
  // The test holds the gate, so the scripted write blocks inside onWrite until it is released at
  // 501.
  gate.lock();
  transport.locked([&] {
    d->onWrite = [&] {
      writing = true;
      std::lock_guard<std::mutex> g(gate);  // blocks until the test opens the gate
    };
    return 0;
  });
  start();
  ASSERT_TRUE(recorder.waitFor(LinkEvent::ADDED, 1));
  ASSERT_TRUE(link->enqueue(bufferOf(DISCOVER), 3, TAG_DISCOVER));
  ASSERT_TRUE(recorder.waitUntil([&] { return writing.load(); }));

  // The link thread is inside the OUT transfer now; the queue must still be free.
  std::atomic<bool> enqueued{false};
  std::thread producer([&] {
    enqueued = link->enqueue(bufferOf({0xAA, 0x03, 0x05}), 3, TAG_DATA_REQUEST);
  });
  // Given a second to finish while the link thread is still stuck in the write.
  bool done = recorder.waitUntil([&] { return enqueued.load(); }, 1000ms);
  // Unlocked before the join. If enqueue were waiting on the link thread, joining first would
  // deadlock the test instead of failing it.
  gate.unlock();
  producer.join();
  EXPECT_TRUE(done) << "enqueue blocked behind the USB write";
  // Once the gate opens, the second command is also sent.
  ASSERT_TRUE(recorder.waitFor(LinkEvent::WRITTEN, 2));
}

// ---------------------------------------------------------------------------------------------
// Reading

TEST_F(LinkTest, ReadChunksReachTheDataCallbackIncludingBytesBeforeATimeout) {
  auto d = plugAccessory(3);
  Bytes frame(60, 0);
  frame[0] = 0xAA;
  frame[1] = 0x60;
  frame[2] = 0x06;
  // The responder answers only the discover bytes. The scripted reads come first, in order: a
  // time-out carrying two bytes, an empty time-out, then an I/O error.
  transport.locked([&] {
    d->responder = [&](const Bytes& outBytes) { return outBytes == DISCOVER ? frame : Bytes{}; };
    // A read that timed out after part of a transfer had arrived.
    d->readResults.push_back({LIBUSB_ERROR_TIMEOUT, Bytes{0xAA, 0x03}});
    d->readResults.push_back({LIBUSB_ERROR_TIMEOUT, Bytes{}});
    d->readResults.push_back({LIBUSB_ERROR_IO, Bytes{}});
    return 0;
  });
  start();
  // The first DATA is the two bytes from the timed-out read, delivered before any command is
  // queued.
  ASSERT_TRUE(recorder.waitFor(LinkEvent::DATA, 1));
  ASSERT_TRUE(link->enqueue(bufferOf(DISCOVER), 3, TAG_DISCOVER));
  ASSERT_TRUE(recorder.waitFor(LinkEvent::DATA, 2));
  link->stop();

  Bytes expected = {0xAA, 0x03};
  // Expected data is those 2 bytes followed by the 60-byte frame, 62 bytes in all. The I/O error
  // read adds no removal.
  expected.insert(expected.end(), frame.begin(), frame.end());
  EXPECT_EQ(recorder.received(), expected);
  EXPECT_EQ(recorder.count(LinkEvent::DATA), 2);    // empty reads deliver nothing
  EXPECT_EQ(recorder.count(LinkEvent::REMOVED), 1); // only the one from stop()
}

// ---------------------------------------------------------------------------------------------
// Removal, pause, stop

TEST_F(LinkTest, UnplugGivesExactlyOneRemovalWithReasonZero) {
  for (bool transfersNoticeFirst : {false, true}) {
    SCOPED_TRACE(transfersNoticeFirst ? "transfers fail before the enumeration drops it"
                                      : "the enumeration drops it");
    ScriptedTransport t;
    LinkRecorder rec;
    AccessoryCommunication l(t);
    l.setDiagnosticStreams(out.file(), err.file());
    rec.attach(l);
    auto d = t.plug(VID, PID, 3);
    ASSERT_TRUE(l.start());
    ASSERT_TRUE(rec.waitFor(LinkEvent::ADDED, 1));
    // The read count is taken after the unplug, so the check below bounds the reads issued after
    // the link could notice it.
    int readsBefore = 0;
    t.unplug(d, transfersNoticeFirst);
    readsBefore = t.locked([&] {
      return static_cast<int>(std::count(d->calls.begin(), d->calls.end(), "R"));
    });
    ASSERT_TRUE(rec.waitFor(LinkEvent::REMOVED, 1));
    int readsAfter = t.locked([&] {
      return static_cast<int>(std::count(d->calls.begin(), d->calls.end(), "R"));
    });
    // Within one pass: at most the read that was under way, or the one that found it gone.
    EXPECT_LE(readsAfter - readsBefore, 1);
    std::this_thread::sleep_for(50ms);  // still listed (first case): must not be re-taken
    // In the transfers-fail case the device is still listed until this second unplug takes it out
    // of the enumeration.
    if (transfersNoticeFirst) t.unplug(d);
    std::this_thread::sleep_for(20ms);
    l.stop();
    EXPECT_EQ(rec.count(LinkEvent::REMOVED), 1);
    EXPECT_EQ(rec.count(LinkEvent::ADDED), 1);
    EXPECT_EQ(rec.count(LinkEvent::OPEN_FAILED), 0);
    EXPECT_EQ(rec.events().back().code, 0);
    EXPECT_EQ(t.locked([&] { return d->closes; }), 1);
    // A device that is gone is not asked for alternate setting 0 (see BrenicAccessoryDevice).
    auto calls = t.locked([&] { return d->calls; });
    // The device is gone, so no alternate-setting reset is attempted, but the interface is still
    // released as the last call.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "alt 1 0"), 0);
    EXPECT_EQ(calls.back(), "release 1");
  }
}

TEST_F(LinkTest, ADeviceThatFailedItsTransfersIsTakenAgainWhenItReappears) {
  auto d = plugAccessory(3);
  start();
  ASSERT_TRUE(recorder.waitFor(LinkEvent::ADDED, 1));
  transport.unplug(d, true);
  ASSERT_TRUE(recorder.waitFor(LinkEvent::REMOVED, 1));
  // The failed device is taken off the list; the re-plug comes back at a new address and must be
  // opened as a new device.
  transport.unplug(d);
  auto again = plugAccessory(4);  // re-plugged: a new address
  ASSERT_TRUE(recorder.waitFor(LinkEvent::ADDED, 2));
  EXPECT_EQ(recorder.events().back().device.address, 4);
}

TEST_F(LinkTest, PauseReleasesTheDeviceKeepsTheQueueAndResumeTakesItAgain) {
  auto d = plugAccessory(3);
  start();
  ASSERT_TRUE(recorder.waitFor(LinkEvent::ADDED, 1));
  link->setPaused(true);
  // Pausing reports the device removed with reason 0, like an unplug, and closes it.
  ASSERT_TRUE(recorder.waitFor(LinkEvent::REMOVED, 1));
  EXPECT_EQ(recorder.events().back().code, 0);
  ASSERT_TRUE(link->enqueue(bufferOf(DISCOVER), 3, TAG_DISCOVER));
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(recorder.count(LinkEvent::ADDED), 1);  // nothing taken while paused
  EXPECT_EQ(link->queuedCount(), 1u);
  EXPECT_EQ(transport.locked([&] { return d->closes; }), 1);
  auto calls = callsOf(d);
  // The device is still attached, so unlike the unplug case it is put back to alternate setting 0
  // before the release.
  EXPECT_EQ(calls[calls.size() - 2], "alt 1 0");  // still attached: put back to idle

  // Resuming opens it again, giving the second ADDED, and the command kept in the queue during the
  // pause is then written.
  link->setPaused(false);
  ASSERT_TRUE(recorder.waitFor(LinkEvent::WRITTEN, 1));
  EXPECT_EQ(recorder.count(LinkEvent::ADDED), 2);
  EXPECT_EQ(writesOf(d).back(), DISCOVER);
}

TEST_F(LinkTest, StopReportsTheOpenDeviceRemovedAndClosesIt) {
  auto d = plugAccessory(3);
  start();
  ASSERT_TRUE(recorder.waitFor(LinkEvent::ADDED, 1));
  link->stop();
  // After stop the wrapper is released (liveDevices 0), and the same object can be started again
  // and re-takes the same device.
  EXPECT_FALSE(link->running());
  EXPECT_EQ(recorder.count(LinkEvent::REMOVED), 1);
  EXPECT_EQ(transport.locked([&] { return d->closes; }), 1);
  EXPECT_EQ(transport.liveDevices(), 0);
  // And it can run again.
  ASSERT_TRUE(link->start());
  ASSERT_TRUE(recorder.waitFor(LinkEvent::ADDED, 2));
}

TEST_F(LinkTest, HundredPlugCyclesGiveOneAddAndOneRemovalEachAndLeaveNoWrapperBehind) {
  start();
  for (int i = 0; i < 100; ++i) {
    // Addresses run from 2 to 101, one per cycle. Odd cycles make transfers fail first; every
    // cycle then drops the listing at 633.
    auto d = plugAccessory(static_cast<uint8_t>(2 + i % 100));
    ASSERT_TRUE(recorder.waitFor(LinkEvent::ADDED, i + 1)) << "cycle " << i;
    transport.unplug(d, i % 2 == 1);
    ASSERT_TRUE(recorder.waitFor(LinkEvent::REMOVED, i + 1)) << "cycle " << i;
    transport.unplug(d);
  }
  // A pause so any late or duplicate event would show up in the counts.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(recorder.count(LinkEvent::ADDED), 100);
  EXPECT_EQ(recorder.count(LinkEvent::REMOVED), 100);
  EXPECT_EQ(recorder.count(LinkEvent::OPEN_FAILED), 0);
  link->stop();
  EXPECT_EQ(transport.liveDevices(), 0);
}

// ---------------------------------------------------------------------------------------------
// Idling

TEST_F(LinkTest, WithoutADeviceTheThreadSleepsUntilAHotplugEvent) {
  transport.plug(0x1234, 0x5678, 2);  // something that is not ours
  start();
  std::this_thread::sleep_for(300ms);
  // A spinning 1 ms loop would have enumerated ~300 times; idling re-checks every 500 ms.
  EXPECT_LE(transport.enumerations(), 3);
  // A snapshot of timed-out waits, so the check after plugging shows whether the accessory was
  // found through a hotplug wake-up.
  const int timedOut = transport.waitsTimedOut();
  auto d = plugAccessory(3);
  ASSERT_TRUE(recorder.waitFor(LinkEvent::ADDED, 1));
  EXPECT_EQ(transport.waitsTimedOut(), timedOut);  // found on the event, not the re-check
}

TEST_F(PollingLinkTest, WithoutHotplugTheThreadPollsAtTheIdleInterval) {
  start();
  std::this_thread::sleep_for(300ms);
  // The bound scales with IDLE_POLL_MS. Integer division rounds down, so +2 leaves room for the
  // pass at start and one more.
  EXPECT_LE(transport.enumerations(), 300 / AccessoryCommunication::IDLE_POLL_MS + 2);
  auto d = plugAccessory(3);
  ASSERT_TRUE(recorder.waitFor(LinkEvent::ADDED, 1, 1000ms));
}

TEST_F(PollingLinkTest, AFailingContextIsRetriedAtTheIdleInterval) {
  // With context creation failing, each pass fails early, and the retries must still be spaced at
  // the idle interval rather than spinning.
  transport.setContextFails(true);
  auto d = plugAccessory(3);
  start();
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(recorder.count(LinkEvent::ADDED), 0);
  EXPECT_LE(transport.enumerations(), 150 / AccessoryCommunication::IDLE_POLL_MS + 2);
  // Once the context works again, the already plugged device is taken within a second.
  transport.setContextFails(false);
  ASSERT_TRUE(recorder.waitFor(LinkEvent::ADDED, 1, 1000ms));
}

TEST_F(LinkTest, StopWakesAnIdleThreadAtOnce) {
  start();
  std::this_thread::sleep_for(20ms);  // now waiting for a device change
  link->stop();
  // stop() must wake the idle wait; if it waited out its time-out, waitsTimedOut would be
  // non-zero.
  EXPECT_EQ(transport.waitsTimedOut(), 0);  // woken, not left to run out its 500 ms
}

// ---------------------------------------------------------------------------------------------
// The udev rule names the same ids as the code.

TEST(UdevRule, NamesTheAccessoryIds) {
  std::ifstream in(std::string(TARVO_SOURCE_DIR) + "/packaging/udev/70-tarvo.rules");
  ASSERT_TRUE(in) << "packaging/udev/70-tarvo.rules missing";
  std::stringstream ss;
  ss << in.rdbuf();
  std::string rules = ss.str();
  // Five bytes hold four lowercase hex digits plus the terminator, matching how the rule writes
  // the ids.
  char vid[5], pid[5];
  std::snprintf(vid, sizeof vid, "%04x", ACCESSORY_VENDOR_ID);
  std::snprintf(pid, sizeof pid, "%04x", ACCESSORY_PRODUCT_ID);
  // In std::regex's default grammar '.' does not match a newline, so idVendor, idProduct and
  // TAG+="uaccess" must all appear on one line, in that order.
  std::regex rule(std::string("ATTR\\{idVendor\\}==\"") + vid + "\".*ATTR\\{idProduct\\}==\"" +
                  pid + "\".*TAG\\+=\"uaccess\"");
  EXPECT_TRUE(std::regex_search(rules, rule)) << rules;
}

}  // namespace
}  // namespace tarvo::test
