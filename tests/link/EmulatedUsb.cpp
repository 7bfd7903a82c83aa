/*
 * Emulates USB devices for tests that run under umockdev. Each EmulatedAccessory answers the
 * usbdevfs ioctls for one device node: control transfers get string descriptors, bulk OUT
 * transfers are recorded and may be answered through a responder, and bulk IN URBs are parked
 * until data is queued. The accessory also records what the client did (opens, configuration,
 * claimed interfaces, alternate settings). A URB moves from submit into `done_`, or into
 * `parkedIn_` until served, discarded or disconnected, and it leaves `done_` only through a reap.
 * The ioctl callbacks and the test-side calls share these queues under `m_`. EmulatedUsbBus owns
 * the testbed and the accessories, plugging and unplugging them.
 */
#include "EmulatedUsb.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fcntl.h>
#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace tarvo::test {

namespace {

// Two lowercase hex digits per byte, high nibble first, with no separators, so {0x12, 0xab}
// becomes "12ab".
std::string hex(const Bytes& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t b : bytes) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

// Device descriptor + configuration 1: interface 0 (vendor class, no endpoints), interface 1
// alternate 0 (no endpoints) and alternate 1 with bulk OUT 0x03 and bulk IN 0x84, 64-byte
// packets (full speed).
Bytes descriptors(const EmulatedDeviceIdentity& s) {
  // The vendor and product IDs are stored low byte first, so an idVendor of 0x1234 becomes the
  // bytes 0x34, 0x12.
  Bytes d = {0x12, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x40,
             uint8_t(s.idVendor & 0xFF), uint8_t(s.idVendor >> 8),
             uint8_t(s.idProduct & 0xFF), uint8_t(s.idProduct >> 8),
             0x00, 0x01, 0x01, 0x02, 0x03, 0x01};
  const Bytes config = {
      0x09, 0x02, 50, 0x00, 0x02, 0x01, 0x00, 0x80, 0x32,  // 50 bytes, 2 interfaces, config 1
      0x09, 0x04, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00,  // interface 0
      0x09, 0x04, 0x01, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00,  // interface 1 alt 0
      0x09, 0x04, 0x01, 0x01, 0x02, 0xFF, 0x00, 0x00, 0x00,  // interface 1 alt 1, 2 endpoints
      0x07, 0x05, 0x03, 0x02, 0x40, 0x00, 0x00,              // bulk OUT 0x03
      0x07, 0x05, 0x84, 0x02, 0x40, 0x00, 0x00,              // bulk IN 0x84
  };
  // The configuration follows the device descriptor directly, so one blob carries both for the
  // sysfs "descriptors" attribute.
  d.insert(d.end(), config.begin(), config.end());
  return d;
}

Bytes stringDescriptor(const std::string& text) {
  // The length byte counts the 2 header bytes plus 2 per character, and each char is sent as its
  // byte followed by a zero high byte. So "OK" becomes {6, 3, 'O', 0, 'K', 0}.
  Bytes d = {uint8_t(2 + 2 * text.size()), 0x03};
  for (char c : text) {
    d.push_back(static_cast<uint8_t>(c));
    d.push_back(0);
  }
  return d;
}

// Returns null when umockdev cannot map the client memory, after logging and freeing the error. On
// success the caller holds a reference to the result, which every caller here releases with
// g_object_unref or hands on to a queue.
UMockdevIoctlData* resolve(UMockdevIoctlData* data, size_t offset, size_t length) {
  GError* error = nullptr;
  UMockdevIoctlData* r = umockdev_ioctl_data_resolve(data, offset, length, &error);
  if (error) {
    std::fprintf(stderr, "emulated usb: cannot resolve ioctl data: %s\n", error->message);
    g_error_free(error);
  }
  return r;
}

// The resolved block holds a copy of the client's usbdevfs_urb, and writes to it are what the
// client sees on completion.
usbdevfs_urb* urbOf(UMockdevIoctlData* d) { return reinterpret_cast<usbdevfs_urb*>(d->data); }

}  // namespace

int openFileDescriptors() {
  // Probed with fcntl: umockdev's preload also wraps directory reads, so /proc/self/fd
  // listings are not to be trusted under it.
  int n = 0;
  // Only descriptors 0 … 4095 are probed, so any descriptor numbered higher is not counted.
  for (int fd = 0; fd < 4096; ++fd) n += (fcntl(fd, F_GETFD) != -1);
  return n;
}

bool underUmockdev() {
  const char* preload = std::getenv("LD_PRELOAD");
  // The preload library in LD_PRELOAD is taken as the sign that the ioctl emulation is active.
  return preload && std::strstr(preload, "libumockdev-preload") != nullptr;
}

int runTestsUnderUmockdev(int argc, char** argv, const char* program) {
  // Outside umockdev the program re-executes itself through umockdev-wrapper with its own argv.
  // execvp returns only when that launch failed.
  if (!underUmockdev()) {
    std::vector<char*> args;
    args.push_back(const_cast<char*>("umockdev-wrapper"));
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("umockdev-wrapper", args.data());
    std::fprintf(stderr, "%s: cannot run umockdev-wrapper: %s\n", program, std::strerror(errno));
    return 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

// ---------------------------------------------------------------------------------------------

EmulatedAccessory::EmulatedAccessory(const EmulatedDeviceIdentity& identity, int devnum, int port)
    : identity_(identity), devnum_(devnum), port_(port) {
  // A devnum of 5 gives the node /dev/bus/usb/001/005, and port 2 gives a syspath ending in
  // usb1/1-2.
  syspath_ = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(port_);
  char node[32];
  std::snprintf(node, sizeof node, "/dev/bus/usb/001/%03d", devnum_);
  devnode_ = node;
  handler_ = umockdev_ioctl_base_new();
  // Both signals carry `this` as user data, and the destructor disconnects them by that same data
  // before dropping the handler.
  g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(&EmulatedAccessory::onIoctl), this);
  g_signal_connect(handler_, "client-connected", G_CALLBACK(&EmulatedAccessory::onConnected), this);
}

EmulatedAccessory::~EmulatedAccessory() {
  // Parked and completed URBs each hold a reference taken at submit, released here. Handlers are
  // disconnected before the final unref so no callback can reach this object afterwards.
  for (auto* d : parkedIn_) g_object_unref(d);
  for (auto* d : done_) g_object_unref(d);
  g_signal_handlers_disconnect_by_data(handler_, this);
  g_object_unref(handler_);
}

std::string EmulatedAccessory::description() const {
  char numbers[256];
  std::snprintf(numbers, sizeof numbers,
                "N: bus/usb/001/%03d\n"
                "E: DEVNAME=%s\n"
                "E: DEVTYPE=usb_device\n"
                "E: DRIVER=usb\n"
                "E: PRODUCT=%x/%x/100\n"
                "E: TYPE=0/0/0\n"
                "E: BUSNUM=001\n"
                "E: DEVNUM=%03d\n"
                "E: SUBSYSTEM=usb\n",
                devnum_, devnode_.c_str(), identity_.idVendor, identity_.idProduct, devnum_);
  // substr(4) removes the leading "/sys", since the "P:" line of umockdev's text format names the
  // device path without it.
  std::string s = "P: " + syspath_.substr(4) + "\n" + numbers;
  s += "A: bConfigurationValue=1\n";
  s += "A: busnum=1\n";
  s += "A: devnum=" + std::to_string(devnum_) + "\n";
  s += "A: speed=12\n";
  s += "H: descriptors=" + hex(descriptors(identity_)) + "\n";
  return s;
}

void EmulatedAccessory::setResponder(std::function<Bytes(const Bytes&)> responder) {
  // The responder is later called from submit while `m_` is held. A responder that calls any
  // method of this accessory that locks `m_` would therefore deadlock on the non-recursive mutex.
  std::lock_guard<std::mutex> g(m_);
  responder_ = std::move(responder);
}

void EmulatedAccessory::queueIn(Bytes chunk) {
  std::lock_guard<std::mutex> g(m_);
  pendingIn_.push_back(std::move(chunk));
  // A read that is already parked is served at once, so queued data never waits for the client's
  // next submit.
  serveParkedLocked();
}

// These accessors return copies taken under `m_`, so tests can read them while the client thread
// keeps issuing ioctls.
int EmulatedAccessory::opens() {
  std::lock_guard<std::mutex> g(m_);
  return opens_;
}
int EmulatedAccessory::configuration() {
  std::lock_guard<std::mutex> g(m_);
  return configuration_;
}
std::vector<int> EmulatedAccessory::claimed() {
  std::lock_guard<std::mutex> g(m_);
  return claimed_;
}
std::vector<std::pair<int, int>> EmulatedAccessory::altSettings() {
  std::lock_guard<std::mutex> g(m_);
  return altSettings_;
}
std::vector<Bytes> EmulatedAccessory::outTransfers() {
  std::lock_guard<std::mutex> g(m_);
  return outTransfers_;
}
int EmulatedAccessory::inSubmits() {
  std::lock_guard<std::mutex> g(m_);
  return inSubmits_;
}
std::vector<unsigned long> EmulatedAccessory::unknownRequests() {
  std::lock_guard<std::mutex> g(m_);
  return unknown_;
}

void EmulatedAccessory::onConnected(UMockdevIoctlBase*, UMockdevIoctlClient*, gpointer self) {
  auto* a = static_cast<EmulatedAccessory*>(self);
  std::lock_guard<std::mutex> g(a->m_);
  // Each client connection to the node counts as one open.
  a->opens_++;
}

gboolean EmulatedAccessory::onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client,
                                    gpointer self) {
  // Static trampoline: GLib signals pass the accessory back as user data.
  return static_cast<EmulatedAccessory*>(self)->handle(client);
}

// Moves queued IN data into parked IN URBs. Caller holds m_.
void EmulatedAccessory::serveParkedLocked() {
  // Pairs the oldest parked read with the oldest chunk. A read gets at most its buffer length, and
  // the rest of the chunk stays at the front for the next read. For example, a 100-byte chunk and
  // 64-byte buffers give 64 bytes, then 36. A read never mixes bytes of two chunks.
  while (!parkedIn_.empty() && !pendingIn_.empty()) {
    UMockdevIoctlData* d = parkedIn_.front();
    parkedIn_.pop_front();
    usbdevfs_urb* urb = urbOf(d);
    Bytes& chunk = pendingIn_.front();
    int n = std::min<int>(urb->buffer_length, static_cast<int>(chunk.size()));
    std::memcpy(urb->buffer, chunk.data(), static_cast<size_t>(n));
    urb->actual_length = n;
    urb->status = 0;
    chunk.erase(chunk.begin(), chunk.begin() + n);
    if (chunk.empty()) pendingIn_.pop_front();
    done_.push_back(d);
  }
}

bool EmulatedAccessory::fillControl(unsigned char* buffer, int length, int* actual) {
  *actual = 0;
  // The buffer starts with the 8-byte setup packet, and any reply goes after it. A false result
  // makes submit stall the transfer with -EPIPE.
  if (length < 8) return false;
  const uint8_t requestType = buffer[0], request = buffer[1];
  // Bytes 2 and 3 are wValue, carrying the descriptor index (low byte) and type (high byte);
  // wLength is little-endian in bytes 6 and 7.
  const uint8_t index = buffer[2], type = buffer[3];
  const int wLength = buffer[6] | (buffer[7] << 8);
  if (requestType != 0x80 || request != 0x06 || type != 0x03) return false;  // GET_DESCRIPTOR(string)
  Bytes reply;
  switch (index) {
    case 0: reply = {0x04, 0x03, 0x09, 0x04}; break;  // English (US)
    case 1: reply = stringDescriptor(identity_.manufacturer); break;
    case 2: reply = stringDescriptor(identity_.product); break;
    case 3: reply = stringDescriptor(identity_.serial); break;
    default: return false;
  }
  // The reply is cut to whichever is smallest: its own size, wLength, or the room after the setup
  // packet. A wLength of 2 on the product string yields only its length and type bytes.
  int n = std::min({static_cast<int>(reply.size()), wLength, length - 8});
  std::memcpy(buffer + 8, reply.data(), static_cast<size_t>(n));
  *actual = n;
  return true;
}

void EmulatedAccessory::submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
  // The URB struct is resolved first, then its data buffer, so that `urb->buffer` points at
  // readable and writable memory. A negative buffer_length is treated as 0.
  UMockdevIoctlData* d = resolve(arg, 0, sizeof(usbdevfs_urb));
  if (!d) {
    umockdev_ioctl_client_complete(client, -1, EFAULT);
    return;
  }
  usbdevfs_urb* urb = urbOf(d);
  UMockdevIoctlData* buffer =
      resolve(d, offsetof(usbdevfs_urb, buffer), static_cast<size_t>(std::max(urb->buffer_length, 0)));
  if (buffer) g_object_unref(buffer);  // d keeps the resolved child alive

  std::unique_lock<std::mutex> lock(m_);
  // After disconnect every submit fails with ENODEV, and the URB reference taken above is released
  // because no queue keeps it.
  if (disconnected_) {
    lock.unlock();
    g_object_unref(d);
    umockdev_ioctl_client_complete(client, -1, ENODEV);
    return;
  }
  auto* data = static_cast<unsigned char*>(urb->buffer);
  if (urb->type == USBDEVFS_URB_TYPE_CONTROL) {
    int actual = 0;
    // Control transfers complete at once: string descriptors succeed, and any other request
    // stalls.
    urb->status = fillControl(data, urb->buffer_length, &actual) ? 0 : -EPIPE;
    urb->actual_length = actual;
    done_.push_back(d);
  } else if (urb->type == USBDEVFS_URB_TYPE_BULK && urb->endpoint == ACCESSORY_OUT_ENDPOINT) {
    // The whole buffer is recorded as one OUT transfer and always completes at full length. A
    // non-empty responder reply becomes a single IN chunk.
    Bytes out(data, data + urb->buffer_length);
    outTransfers_.push_back(out);
    urb->actual_length = urb->buffer_length;
    urb->status = 0;
    done_.push_back(d);
    if (responder_) {
      Bytes reply = responder_(out);
      if (!reply.empty()) pendingIn_.push_back(std::move(reply));
    }
    serveParkedLocked();
  } else if (urb->type == USBDEVFS_URB_TYPE_BULK &&
             urb->endpoint == (ENDPOINT_DIR_IN | ACCESSORY_IN_ENDPOINT)) {
    // IN reads are counted on each submit and wait in `parkedIn_`, unless data is already pending
    // for them.
    inSubmits_++;
    parkedIn_.push_back(d);
    serveParkedLocked();
  } else {
    urb->status = -EPIPE;  // no such endpoint
    urb->actual_length = 0;
    done_.push_back(d);
  }
  lock.unlock();
  // The submit ioctl itself succeeds in every case reaching here. The outcome reaches the client
  // only through a later reap.
  umockdev_ioctl_client_complete(client, 0, 0);
}

gboolean EmulatedAccessory::handle(UMockdevIoctlClient* client) {
  const unsigned long request = umockdev_ioctl_client_get_request(client);
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);

  // The returned pointer stays valid after the unref only because `arg` still holds the resolved
  // block.
  auto readArg = [&](size_t size) -> void* {
    UMockdevIoctlData* d = resolve(arg, 0, size);
    if (!d) return nullptr;
    void* p = d->data;
    g_object_unref(d);  // arg keeps the resolved block
    return p;
  };

  if (request == USBDEVFS_SUBMITURB) {
    // submit does its own locking and completes the ioctl itself.
    submit(client, arg);
    return TRUE;
  }
  // Both reap variants are non-blocking here. They fail with EAGAIN while nothing is done, or with
  // ENODEV once disconnected and drained. Completed URBs are reaped in completion order.
  if (request == USBDEVFS_REAPURB || request == USBDEVFS_REAPURBNDELAY) {
    UMockdevIoctlData* urb = nullptr;
    bool gone = false;
    {
      std::lock_guard<std::mutex> g(m_);
      if (!done_.empty()) {
        urb = done_.front();
        done_.pop_front();
      }
      gone = disconnected_;
    }
    if (!urb) {
      // The emulated node always polls writable, so libusb asks again at once; a short pause
      // here keeps a parked read from spinning a core.
      if (!gone) g_usleep(1000);
      umockdev_ioctl_client_complete(client, -1, gone ? ENODEV : EAGAIN);
      return TRUE;
    }
    // The reap argument is a pointer slot; set_ptr writes the client-side address of the completed
    // URB into it.
    UMockdevIoctlData* ptr = resolve(arg, 0, sizeof(void*));
    umockdev_ioctl_data_set_ptr(ptr, 0, urb);
    g_object_unref(ptr);
    g_object_unref(urb);
    // The reference `done_` held on this URB is dropped once it has been handed back.
    umockdev_ioctl_client_complete(client, 0, 0);
    return TRUE;
  }
  if (request == USBDEVFS_DISCARDURB) {
    // The ioctl argument is the URB's client address itself, matched against each parked read's
    // `client_addr`.
    const gulong address = *reinterpret_cast<gulong*>(arg->data);
    bool found = false;
    {
      std::lock_guard<std::mutex> g(m_);
      auto it = std::find_if(parkedIn_.begin(), parkedIn_.end(),
                             [&](UMockdevIoctlData* d) { return d->client_addr == address; });
      // Only parked IN reads can be discarded. A discarded read is completed with -ENOENT so that
      // a reap still returns it, and a URB that is already done or unknown gets EINVAL.
      if (it != parkedIn_.end()) {
        urbOf(*it)->status = -ENOENT;
        urbOf(*it)->actual_length = 0;
        done_.push_back(*it);
        parkedIn_.erase(it);
        found = true;
      }
    }
    umockdev_ioctl_client_complete(client, found ? 0 : -1, found ? 0 : EINVAL);
    return TRUE;
  }

  std::unique_lock<std::mutex> lock(m_);
  if (disconnected_) {
    lock.unlock();
    umockdev_ioctl_client_complete(client, -1, ENODEV);
    return TRUE;
  }
  // In each case `m_` is released around readArg and retaken only to store the value, and every
  // request completes the ioctl before returning.
  switch (request) {
    case USBDEVFS_GET_CAPABILITIES: {
      lock.unlock();
      auto* caps = static_cast<uint32_t*>(readArg(sizeof(uint32_t)));
      if (caps) {
        *caps = USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
                USBDEVFS_CAP_REAP_AFTER_DISCONNECT | USBDEVFS_CAP_ZERO_PACKET;
      }
      umockdev_ioctl_client_complete(client, 0, 0);
      return TRUE;
    }
    case USBDEVFS_SETCONFIGURATION: {
      lock.unlock();
      auto* value = static_cast<unsigned int*>(readArg(sizeof(unsigned int)));
      lock.lock();
      // An unreadable argument leaves the recorded configuration unchanged, but the call still
      // succeeds.
      if (value) configuration_ = static_cast<int>(*value);
      lock.unlock();
      umockdev_ioctl_client_complete(client, 0, 0);
      return TRUE;
    }
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_RELEASEINTERFACE: {
      lock.unlock();
      auto* value = static_cast<unsigned int*>(readArg(sizeof(unsigned int)));
      lock.lock();
      if (value) {
        int n = static_cast<int>(*value);
        // Removing before adding keeps each interface listed at most once. A repeated claim moves
        // it to the end, and a release just removes it.
        claimed_.erase(std::remove(claimed_.begin(), claimed_.end(), n), claimed_.end());
        if (request == USBDEVFS_CLAIMINTERFACE) claimed_.push_back(n);
      }
      lock.unlock();
      umockdev_ioctl_client_complete(client, 0, 0);
      return TRUE;
    }
    case USBDEVFS_SETINTERFACE: {
      lock.unlock();
      auto* s = static_cast<usbdevfs_setinterface*>(readArg(sizeof(usbdevfs_setinterface)));
      lock.lock();
      // Every call is appended, duplicates included, so tests see the full order of
      // alternate-setting changes.
      if (s) altSettings_.emplace_back(static_cast<int>(s->interface), static_cast<int>(s->altsetting));
      lock.unlock();
      umockdev_ioctl_client_complete(client, 0, 0);
      return TRUE;
    }
    // Halt clears and resets are accepted without changing any state.
    case USBDEVFS_CLEAR_HALT:
    case USBDEVFS_RESET:
    case USBDEVFS_RESETEP:
      lock.unlock();
      umockdev_ioctl_client_complete(client, 0, 0);
      return TRUE;
    case USBDEVFS_GETDRIVER:
      lock.unlock();
      // ENODATA tells the client that no kernel driver is bound, so it has nothing to detach.
      umockdev_ioctl_client_complete(client, -1, ENODATA);
      return TRUE;
    default:
      // Unhandled requests are recorded for the tests and fail with ENOTTY.
      unknown_.push_back(request);
      lock.unlock();
      umockdev_ioctl_client_complete(client, -1, ENOTTY);
      return TRUE;
  }
}

void EmulatedAccessory::disconnect() {
  std::lock_guard<std::mutex> g(m_);
  // Sets the flag that fails later submits and other requests with ENODEV. Parked reads complete
  // with -ESHUTDOWN and move to `done_` so pending reaps still return them.
  disconnected_ = true;
  for (auto* d : parkedIn_) {
    urbOf(d)->status = -ESHUTDOWN;
    urbOf(d)->actual_length = 0;
    done_.push_back(d);
  }
  parkedIn_.clear();
}

// ---------------------------------------------------------------------------------------------

EmulatedUsbBus::EmulatedUsbBus() {
  testbed_ = umockdev_testbed_new();
  // Construction throws when no testbed can be made, so a bus object always has a testbed.
  if (!testbed_) throw std::runtime_error("umockdev_testbed_new failed");
}

EmulatedUsbBus::~EmulatedUsbBus() {
  // Handlers are detached while the testbed still exists. The accessories are destroyed only after
  // the testbed reference is dropped.
  detachAll();
  g_object_unref(testbed_);
  devices_.clear();
}

void EmulatedUsbBus::detachAll() {
  for (auto& d : devices_) {
    // Only devices still marked attached are detached, and each is marked so it is never detached
    // twice.
    if (d->attached_) umockdev_testbed_detach_ioctl(testbed_, d->devnode().c_str(), nullptr);
    d->attached_ = false;
  }
}

EmulatedAccessory& EmulatedUsbBus::plug(const EmulatedDeviceIdentity& identity,
                                        const std::function<void(EmulatedAccessory&)>& configure) {
  // An identity port above 0 is used as given, otherwise ports come from a counter. Device numbers
  // always come from their own counter, one per plug, so two plugs never share a node.
  int port = identity.port > 0 ? identity.port : nextPort_++;
  devices_.push_back(std::make_unique<EmulatedAccessory>(identity, nextDevnum_++, port));
  EmulatedAccessory& d = *devices_.back();
  // The configure callback runs before the handler is attached, so a responder or queued data is
  // in place before any client can open the node.
  if (configure) configure(d);
  GError* error = nullptr;
  // The handler goes first, so that a libusb_open right after the add uevent finds it.
  if (!umockdev_testbed_attach_ioctl(testbed_, d.devnode().c_str(), d.handler_, &error)) {
    std::string message = error ? error->message : "unknown";
    if (error) g_error_free(error);
    throw std::runtime_error("attach_ioctl " + d.devnode() + ": " + message);
  }
  // Marked before the description is added, so detachAll still detaches the handler if the next
  // step throws.
  d.attached_ = true;
  if (!umockdev_testbed_add_from_string(testbed_, d.description().c_str(), &error)) {
    std::string message = error ? error->message : "unknown";
    if (error) g_error_free(error);
    throw std::runtime_error("add_from_string: " + message);
  }
  return d;
}

void EmulatedUsbBus::unplug(EmulatedAccessory& device, bool kernelFailsTransfers) {
  // With kernelFailsTransfers, parked reads fail before the remove event. Either way the accessory
  // stays owned by the bus, so the reference stays valid until the bus is destroyed.
  if (kernelFailsTransfers) device.disconnect();
  umockdev_testbed_uevent(testbed_, device.syspath().c_str(), "remove");
  umockdev_testbed_remove_device(testbed_, device.syspath().c_str());
}

}  // namespace tarvo::test
