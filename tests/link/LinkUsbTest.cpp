// The link on the real libusb code path, against accessories emulated with umockdev
// (EmulatedUsb.h): enumeration, opening with string descriptors, configuration, interface and
// alternate setting, bulk traffic both ways, hotplug arrival and removal.
//
// Until the packet handler lands, the accessory side is a tiny scripted responder: the
// discover command AA 03 03 is answered with a 60-byte discover frame (AA 60 06 ...).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "EmulatedUsb.h"
#include "LinkHarness.h"
#include "acquisition/pipeline/CommandQueue.h"
#include "link/LibusbTransport.h"

namespace tarvo::test {
namespace {

using namespace std::chrono_literals;

const Bytes DISCOVER = {0xAA, 0x03, 0x03};

Bytes discoverResponse() {
  Bytes frame(60);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7 + 1);
  frame[0] = 0xAA;
  frame[1] = 0x60;
  frame[2] = 0x06;
  return frame;
}

Bytes scriptedAccessory(const Bytes& command) {
  return command == DISCOVER ? discoverResponse() : Bytes{};
}

class LinkUsbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    transport = std::make_unique<LibusbTransport>();
    link = std::make_unique<AccessoryCommunication>(*transport);
    link->setDiagnosticStreams(out.file(), err.file());
    recorder.attach(*link);
  }
  void TearDown() override {
    // libusb before the emulated devices: link, then the context, then the bus.
    if (link) link->stop();
    link.reset();
    transport.reset();
  }
  int count(LinkEvent::Kind k) { return recorder.count(k); }

  EmulatedUsbBus bus;  // destroyed last
  std::unique_ptr<LibusbTransport> transport;
  CapturedStream out, err;
  LinkRecorder recorder;
  std::unique_ptr<AccessoryCommunication> link;
};

TEST_F(LinkUsbTest, AccessoryIsFoundAndOpenedOnceWithItsLayout) {
  EmulatedAccessory& acc = bus.plug();
  ASSERT_TRUE(link->start());
  ASSERT_TRUE(recorder.waitFor(LinkEvent::ADDED, 1));
  std::this_thread::sleep_for(300ms);  // a few passes: nothing is opened twice
  EXPECT_EQ(count(LinkEvent::ADDED), 1);
  EXPECT_EQ(acc.opens(), 1);
  EXPECT_EQ(acc.configuration(), 1);
  EXPECT_EQ(acc.claimed(), std::vector<int>{1});
  ASSERT_FALSE(acc.altSettings().empty());
  EXPECT_EQ(acc.altSettings().front(), std::make_pair(1, 1));
  EXPECT_TRUE(transport->hasHotplug());
  link->stop();

  // Closing: back to alternate setting 0, interface released, node closed.
  EXPECT_EQ(acc.altSettings().back(), std::make_pair(1, 0));
  EXPECT_TRUE(acc.claimed().empty());

  EXPECT_TRUE(acc.unknownRequests().empty());

  const std::string text = out.text();
  EXPECT_NE(text.find("Bus: 1 Address: 2 Vid: " + std::to_string(ACCESSORY_VENDOR_ID) +
                      " Pid : 7 Class : 0 Subclass : 0Serial : 3\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("    Serial Number: TV0001\n"
                      "    Manufacturer: Tarvo Labs\n"
                      "    Product: RF Analyser\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(recorder.events().back().kind, LinkEvent::REMOVED);
  EXPECT_EQ(recorder.events().back().code, 0);
}

TEST_F(LinkUsbTest, DiscoverReachesBulkOutAndTheResponseReachesTheDataCallback) {
  EmulatedAccessory& acc = bus.plug({}, [](EmulatedAccessory& a) { a.setResponder(scriptedAccessory); });
  ASSERT_TRUE(link->start());
  ASSERT_TRUE(recorder.waitFor(LinkEvent::ADDED, 1));
  ASSERT_TRUE(link->enqueue(bufferOf(DISCOVER), 3, TAG_DISCOVER));
  ASSERT_TRUE(recorder.waitFor(LinkEvent::DATA, 1));
  ASSERT_TRUE(recorder.waitUntil([&] { return recorder.received().size() >= 60; }));

  EXPECT_EQ(acc.outTransfers(), std::vector<Bytes>{DISCOVER});
  EXPECT_EQ(recorder.received(), discoverResponse());
  auto events = recorder.events();
  auto written = std::find_if(events.begin(), events.end(),
                              [](const LinkEvent& e) { return e.kind == LinkEvent::WRITTEN; });
  ASSERT_NE(written, events.end());
  EXPECT_EQ(written->code, TAG_DISCOVER);
  EXPECT_EQ(written->result, 0);
}

TEST_F(LinkUsbTest, UnsolicitedInDataIsDeliveredInOrder) {
  EmulatedAccessory& acc = bus.plug();
  ASSERT_TRUE(link->start());
  ASSERT_TRUE(recorder.waitFor(LinkEvent::ADDED, 1));
  Bytes big(3000);  // more than one 2048-byte read
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i);
  acc.queueIn(big);
  ASSERT_TRUE(recorder.waitUntil([&] { return recorder.received().size() >= big.size(); }));
  EXPECT_EQ(recorder.received(), big);
  EXPECT_EQ(count(LinkEvent::DATA), 2);
}

TEST_F(LinkUsbTest, CommandQueuedBeforeAnyDeviceGoesToTheFirstThatOpens) {
  ASSERT_TRUE(link->start());
  ASSERT_TRUE(link->enqueue(bufferOf(DISCOVER), 3, TAG_DISCOVER));
  std::this_thread::sleep_for(50ms);
  EmulatedAccessory& acc = bus.plug({}, [](EmulatedAccessory& a) { a.setResponder(scriptedAccessory); });
  ASSERT_TRUE(recorder.waitFor(LinkEvent::WRITTEN, 1));
  ASSERT_TRUE(recorder.waitUntil([&] { return recorder.received().size() >= 60; }));
  EXPECT_EQ(acc.outTransfers(), std::vector<Bytes>{DISCOVER});
  EXPECT_EQ(recorder.received(), discoverResponse());
}

TEST_F(LinkUsbTest, UnplugGivesExactlyOneRemovalWithReasonZeroWithinOnePass) {
  for (bool kernelFails : {true, false}) {
    SCOPED_TRACE(kernelFails ? "transfers fail as on real hardware" : "only the uevent");
    int before = count(LinkEvent::REMOVED);
    EmulatedAccessory& acc = bus.plug();
    ASSERT_TRUE(link->start());
    ASSERT_TRUE(recorder.waitFor(LinkEvent::ADDED, before + 1));
    std::this_thread::sleep_for(150ms);  // streaming: reads cycling
    int readsAtUnplug = acc.inSubmits();
    bus.unplug(acc, kernelFails);
    ASSERT_TRUE(recorder.waitFor(LinkEvent::REMOVED, before + 1));
    // Within one pass: no read beyond the one under way (or just starting) at the unplug.
    EXPECT_LE(acc.inSubmits() - readsAtUnplug, 1);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(count(LinkEvent::REMOVED), before + 1);
    EXPECT_EQ(count(LinkEvent::OPEN_FAILED), 0);
    EXPECT_EQ(recorder.events().back().kind, LinkEvent::REMOVED);
    EXPECT_EQ(recorder.events().back().code, 0);
  }
}

TEST_F(LinkUsbTest, HundredPlugCyclesEachGiveOneAdditionAndOneRemovalAndLeakNoHandle) {
  ASSERT_TRUE(link->start());
  int fdsBefore = -1;
  // Cycle 0 warms up: libusb sets up its context and hotplug monitor lazily, and the count of
  // open descriptors is taken once that has settled.
  for (int i = 0; i <= 100; ++i) {
    if (i == 1) {
      bus.detachAll();
      std::this_thread::sleep_for(200ms);
      fdsBefore = openFileDescriptors();
    }
    EmulatedDeviceIdentity identity;
    identity.port = 1;  // the same socket, a new address each time, as on a real hub
    EmulatedAccessory& acc = bus.plug(identity, [](EmulatedAccessory& a) { a.setResponder(scriptedAccessory); });
    ASSERT_TRUE(recorder.waitFor(LinkEvent::ADDED, i + 1)) << "cycle " << i;
    ASSERT_TRUE(link->enqueue(bufferOf(DISCOVER), 3, TAG_DISCOVER));
    ASSERT_TRUE(recorder.waitFor(LinkEvent::DATA, i + 1)) << "cycle " << i;
    bus.unplug(acc, i % 2 == 0);
    ASSERT_TRUE(recorder.waitFor(LinkEvent::REMOVED, i + 1)) << "cycle " << i;
    EXPECT_EQ(acc.opens(), 1) << "cycle " << i;
  }
  std::this_thread::sleep_for(200ms);
  // Every device handle was closed: once umockdev has let go of its side of each emulated
  // node (it does so on its own thread after the detach), the process is back to its count.
  bus.detachAll();
  EXPECT_TRUE(recorder.waitUntil([&] { return openFileDescriptors() == fdsBefore; }, 10000ms))
      << openFileDescriptors() << " descriptors open, " << fdsBefore << " before";
  EXPECT_EQ(count(LinkEvent::ADDED), 101);
  EXPECT_EQ(count(LinkEvent::REMOVED), 101);
  EXPECT_EQ(count(LinkEvent::OPEN_FAILED), 0);
}

TEST_F(LinkUsbTest, OfTwoAccessoriesTheFirstEnumeratedIsTakenAndTheOtherIgnored) {
  EmulatedAccessory& a = bus.plug();
  EmulatedAccessory& b = bus.plug();
  ASSERT_TRUE(link->start());
  ASSERT_TRUE(recorder.waitFor(LinkEvent::ADDED, 1));
  std::this_thread::sleep_for(300ms);

  auto offers = recorder.offers();
  ASSERT_FALSE(offers.empty());
  const int firstAddress = offers.front().address;  // enumeration order is libusb's
  EXPECT_EQ(recorder.events().front().device.address, firstAddress);
  EmulatedAccessory& taken = firstAddress == a.devnum() ? a : b;
  EmulatedAccessory& other = firstAddress == a.devnum() ? b : a;
  EXPECT_EQ(taken.opens(), 1);
  EXPECT_EQ(other.opens(), 0);
  EXPECT_EQ(count(LinkEvent::ADDED), 1);

  bus.unplug(taken);
  ASSERT_TRUE(recorder.waitFor(LinkEvent::ADDED, 2));
  EXPECT_EQ(recorder.events().back().device.address, other.devnum());
  EXPECT_EQ(other.opens(), 1);
}

TEST_F(LinkUsbTest, OtherDevicesAreListedButNeverOpened) {
  EmulatedDeviceIdentity foreign;
  foreign.idVendor = 0x1234;
  foreign.idProduct = 0x0007;
  EmulatedAccessory& f = bus.plug(foreign);
  ASSERT_TRUE(link->start());
  std::this_thread::sleep_for(200ms);
  EmulatedAccessory& acc = bus.plug();
  ASSERT_TRUE(recorder.waitFor(LinkEvent::ADDED, 1));
  EXPECT_EQ(recorder.events().front().device.address, acc.devnum());
  EXPECT_EQ(f.opens(), 0);
  link->stop();
  EXPECT_NE(out.text().find("Vid: 4660 Pid : 7"), std::string::npos) << out.text();
}

TEST_F(LinkUsbTest, PauseReleasesTheAccessoryAndResumeTakesItAgain) {
  EmulatedAccessory& acc = bus.plug();
  ASSERT_TRUE(link->start());
  ASSERT_TRUE(recorder.waitFor(LinkEvent::ADDED, 1));
  link->setPaused(true);
  ASSERT_TRUE(recorder.waitFor(LinkEvent::REMOVED, 1));
  // Closed after the callback returned: back to alternate setting 0, interface released.
  ASSERT_TRUE(recorder.waitUntil([&] { return acc.claimed().empty(); }));
  EXPECT_EQ(acc.altSettings().back(), std::make_pair(1, 0));
  ASSERT_TRUE(link->enqueue(bufferOf(DISCOVER), 3, TAG_DISCOVER));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(acc.opens(), 1);
  link->setPaused(false);
  ASSERT_TRUE(recorder.waitFor(LinkEvent::WRITTEN, 1));
  EXPECT_EQ(acc.opens(), 2);
  EXPECT_EQ(acc.outTransfers(), std::vector<Bytes>{DISCOVER});
}

}  // namespace
}  // namespace tarvo::test

#if defined(__SANITIZE_THREAD__)
// umockdev, GLib and libudev race inside themselves (testbed set-up against their worker
// threads, libudev's random-number cache against libusb's monitor thread); that is
// not ours to fix and would drown the link's own reports.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libumockdev.so\nrace:libglib-2.0.so\nrace:libgobject-2.0.so\nrace:libudev.so\n";
}
#endif

int main(int argc, char** argv) { return tarvo::test::runTestsUnderUmockdev(argc, argv, "test_link_usb"); }
