/*
 * Replays recorded accessory frames through a DemoFeed while no accessory is attached. runCycle
 * walks the same link states as the live controller and feeds the discover and settings recordings
 * while those responses are awaited. In the streaming states it hands over to streamCycle, which
 * feeds one fixed-size sweep or power frame per device period and variable-length scan frames on
 * their own timers. Each Recording caches a whole file and its read offset until clear() drops
 * them. Any thread may set the recording folder under folderMutex_; it becomes activeFolder_ only
 * at the start of a controller cycle.
 */
#include "acquisition/demo/DemoPlayback.h"

#include "acquisition/demo/DemoFeed.h"
#include "acquisition/pipeline/SettingsRules.h"
#include "engine/services/FileUtils.h"

namespace tarvo {

// Returns {band1Sweep, band2Sweep, power} frame sizes in bytes. A 0 field disables that feed: rows
// 0 and 1 have no 5 GHz sweeps, row 2 has no power frames, and an unknown row feeds nothing.
DemoFrameSizes demoFrameSizes(int demoHardware) {
  switch (demoHardware) {
    case 0:
      return {52, 0, 62};
    case 1:
      return {260, 0, 1254};
    case 2:
      return {260, 516, 0};
    default:
      return {0, 0, 0};
  }
}

std::string demoSignalFileName(int demoSignal, bool band5GHz) {
  static const char* const NAMES[] = {"None.bin", "Wifi.bin", "Dect.bin", "Dsss.bin"};
  // Bounds are checked against DEMO_SIGNAL_COUNT, so a negative or too-large signal gives an empty
  // name. For example, signal 1 with band5GHz gives "5GHzWifi.bin".
  if (demoSignal < 0 || demoSignal >= DEMO_SIGNAL_COUNT) return {};
  return std::string(band5GHz ? "5GHz" : "") + NAMES[demoSignal];
}

namespace {

// now >= last + seconds * 1000, false for a period that is not a number.
bool periodElapsed(int64_t now, int64_t last, float seconds) {
  // Works in double so a large period cannot overflow. For example, last 5000 and 0.5 s are true
  // from now 5500 on; with last at 0 it is true once now reaches the period.
  return static_cast<double>(now) >= static_cast<double>(last) + static_cast<double>(seconds) * 1000.0;
}

}  // namespace

std::vector<uint8_t> DemoPlayback::load(const std::string& name) const {
  // An empty activeFolder_ means the built-in recordings on the resource search paths; otherwise
  // the same name is read below the folder.
  if (activeFolder_.empty()) return eng::FileUtils::getInstance().getDataFromFile(name);
  std::vector<uint8_t> bytes;
  // A failed read is emptied, so callers see a partial file the same way as a missing one.
  if (!eng::readWholeFile(activeFolder_ + "/" + name, bytes)) bytes.clear();
  return bytes;
}

void DemoPlayback::feedWhole(DemoFeed& d, const std::string& name) {
  const std::vector<uint8_t> bytes = load(name);
  // The whole file goes out as one chunk; a missing file feeds nothing, so the state machine keeps
  // waiting.
  if (!bytes.empty()) d.deliver(bytes.data(), static_cast<int>(bytes.size()));
}

void DemoPlayback::setRecordingFolder(const std::string& folder) {
  std::lock_guard lock(folderMutex_);
  folder_ = folder;
  // The flag is set even for an unchanged folder; runCycle restarts discovery only if the folder
  // actually differs.
  folderChanged_ = true;
}

std::string DemoPlayback::recordingFolder() const {
  std::lock_guard lock(folderMutex_);
  return folder_;
}

void DemoPlayback::clear() {
  // Zeroed timers make streamCycle feed its first power or sweep frame at once.
  power_ = {};
  ssid_ = {};
  band1_ = {};
  band2_ = {};
  lastPowerFeedMs_ = 0;
  lastSweepFeedMs_ = 0;
  ssidStartMs_ = 0;
  lastSsidFeedMs_ = 0;
}

void DemoPlayback::reset() {
  clear();
  // A playing_ of -1 disables the hardware-change restart in runCycle until a discovery is
  // replayed again.
  playing_ = -1;
  activeFolder_.clear();
  std::lock_guard lock(folderMutex_);
  folder_.clear();
  folderChanged_ = false;
}

void DemoPlayback::feedFixedFrame(DemoFeed& d, Recording& rec, const std::string& name,
                                  int size) {
  if (size <= 0) return;
  // Loaded lazily on first use after clear(); a missing file is tried again on every call.
  if (rec.bytes.empty()) {
    rec.bytes = load(name);
    rec.offset = 0;
  }
  const size_t frame = static_cast<size_t>(size);
  if (rec.bytes.size() < frame) return;  // missing, empty or shorter than one frame
  // The first test keeps the unsigned subtraction from wrapping. Example with 130 bytes and size
  // 52: offsets 0 and 52 are fed, then at 104 only 26 bytes remain, so 0 is fed again.
  if (rec.offset > rec.bytes.size() || rec.bytes.size() - rec.offset < frame) rec.offset = 0;
  d.deliver(rec.bytes.data() + rec.offset, size);
  rec.offset += frame;
}

void DemoPlayback::feedScanFrame(DemoFeed& d, const std::string& name) {
  if (ssid_.bytes.empty()) {
    ssid_.bytes = load(name);
    ssid_.offset = 0;
  }
  const size_t size = ssid_.bytes.size();
  // At the end of the data this cycle feeds nothing and only rewinds, so the wrap costs one scan
  // interval.
  if (ssid_.offset >= size) {
    ssid_.offset = 0;
    return;
  }
  const uint8_t* at = ssid_.bytes.data() + ssid_.offset;
  const int available = static_cast<int>(size - ssid_.offset);
  // The length comes from the live decoder's framing rules. With no decoder yet, or a length that
  // does not fit, the recording restarts from 0.
  const int length = d.frameLengthNow(at, available);
  if (length > 0 && length <= available) {
    d.deliver(at, length);
    ssid_.offset += static_cast<size_t>(length);
  } else {
    ssid_.offset = 0;
  }
}

void DemoPlayback::runCycle(DemoFeed& d) {
  AnalyzerModel& model = d.model();
  LinkState& link = d.linkState();
  const int hardware = model.demo.demoHardware;
  // An unknown hardware row does nothing this cycle and leaves the link state as it is.
  if (hardware < 0 || hardware >= GENERATION_ROW_COUNT) return;
  const std::string prefix = generationRow(hardware).demoPacketPrefix;
  const int64_t now = d.nowMs();

  bool newFolder = false;
  {
    // The request is taken under the lock and applied only here, so activeFolder_ changes only on
    // the controller thread between feeds.
    std::lock_guard lock(folderMutex_);
    if (folderChanged_) {
      folderChanged_ = false;
      newFolder = folder_ != activeFolder_;
      activeFolder_ = folder_;
    }
  }
  // Another demo hardware or recording folder (or a restart asked for): discovery again, from
  // the new recordings. The hardware is compared too, so a cycle that reads the new value
  // before the request flag never feeds the new recordings to the old decoder.
  if (link.demoRestart.exchange(false) || newFolder || (playing_ >= 0 && hardware != playing_ && link.discovered)) {
    // Cached recordings are dropped so the new files are loaded. The packet handler also drops the
    // bytes it is holding, and discovery restarts.
    clear();
    link.discovered = false;
    link.discardBuffer = true;
  }
  int32_t state = link.state;
  // As in the live branch, an undiscovered link always falls back to starting discovery.
  if (!link.discovered && state != STATE_START_DISCOVERY) {
    link.advance(state, STATE_START_DISCOVERY);
    state = link.state;
  }

  // SSID timer: the same rule as the live branch, without the scan-cycle time-out.
  const auto info = model.deviceInfo();
  const bool ssid = model.spectrum.ssidEnabled != 0;
  const bool waterfall = isWaterfall(model);
  const bool fixedCycle = info->fixedScanCycle;
  if (link.discovered && model.isSpectrumMode() && ssid && !waterfall && !fixedCycle &&
      (state == STATE_STREAMING || state == STATE_STREAMING_AFTER_EMPTY_SCAN)) {
    const int64_t s = wholeSeconds(model.spectrum.ssidRefreshSeconds);
    // wholeSeconds turns, for example, 2.7 into 2, so the stop comes 2000 ms after
    // lastScanCheckMs. It is taken only if the state is still the one read.
    if (s > 0 && !link.scanDue && now >= link.lastScanCheckMs + 1000 * s && link.advance(state, STATE_STOP)) {
      link.reconfigure.raise();
      link.scanDue = true;
    }
  }
  // Under the waterfall the check time keeps moving forward, so the SSID timer never fires.
  if (waterfall && ssid && !fixedCycle) link.lastScanCheckMs = now;

  state = link.state;
  switch (state) {
    case STATE_START_DISCOVERY:
    case STATE_AWAIT_DISCOVER:
      link.discovered = false;
      // Records the hardware whose discover is replayed, for the comparison in the restart test
      // above.
      playing_ = hardware;
      // Each feed starts on an empty reassembly buffer: a recording cut inside its discover
      // response must never have the next copy complete it into a frame of stitched halves.
      if (link.advance(state, STATE_AWAIT_DISCOVER)) {
        link.discardBuffer = true;
        // Both discovery states land here, so the discover recording is fed again each cycle until
        // the handler accepts a response.
        feedWhole(d, prefix + "discover.bin");
      }
      break;
    case STATE_DISCOVERED: {
      link.discovered = true;
      // Makes acknowledgedStep clear the stored spectrum and power data.
      link.resetStores = true;
      // Trigger settings under which the recordings were made.
      PowerSettings& p = model.power;
      // Overwrites the user's trigger settings with the ones the recordings need, chosen by the
      // discovered generation.
      p.triggerOnPower = 1;
      p.triggerHoldoff = 0.001f;
      if (info->generationCode == GENERATION_TARVO) {
        p.triggerLevelDbm = -31.7f;
        p.triggerDelay = 0.000016f;
        p.timebaseIndex = 16;
      } else {
        p.triggerDelay = 0.0000352f;
        p.timebaseIndex = 15;
        p.triggerLevelDbm = info->generationCode == GENERATION_TARVO2 ? -36.31f : -31.7f;
      }
      link.advance(state, STATE_CONFIGURE);
      break;
    }
    case STATE_CONFIGURE:
    case STATE_AWAIT_ACK:
      if (link.advance(state, STATE_AWAIT_ACK)) {
        link.discardBuffer = true;  // the same for a cut acknowledgement
        // Fed each cycle until onAcknowledge moves the state to acknowledged.
        feedWhole(d, prefix + "settings.bin");
      }
      break;
    case STATE_ACKNOWLEDGED:
      d.acknowledgedStep();
      // Restarts every recording and timer, so streaming begins at the first frame at once.
      clear();
      link.advance(state, STATE_REQUEST_DATA);
      break;
    case STATE_REQUEST_DATA:
    case STATE_STREAMING:
    case STATE_STREAMING_AFTER_EMPTY_SCAN: {
      const int pause = model.runtime.acquisitionPause;
      // While paused or after a single capture nothing is fed, and the state stays.
      if (pause == ACQ_RUN || pause == ACQ_SINGLE_ARMED) streamCycle(d, hardware, prefix, now);
      break;
    }
    case STATE_STOP:
    case STATE_AWAIT_STOP_ACK:
      link.advance(state, STATE_STOPPED);  // recordings need no stop acknowledgement
      break;
    case STATE_STOPPED:
      // stoppedStep leaves this state only when a reconfiguration was raised.
      d.stoppedStep();
      break;
    default:
      break;
  }
}

void DemoPlayback::streamCycle(DemoFeed& d, int hardware, const std::string& prefix,
                               int64_t now) {
  AnalyzerModel& model = d.model();
  const auto info = model.deviceInfo();
  const DemoFrameSizes sizes = demoFrameSizes(hardware);
  const int signal = model.demo.demoSignal;

  // Outside spectrum mode only power frames are fed; a zero power size feeds none.
  if (!model.isSpectrumMode()) {
    if (sizes.power > 0 && (lastPowerFeedMs_ == 0 || periodElapsed(now, lastPowerFeedMs_, info->powerPeriod))) {
      feedFixedFrame(d, power_, prefix + "power" + demoSignalFileName(signal, false), sizes.power);
      lastPowerFeedMs_ = now;
    }
    return;
  }

  const int band = model.currentBand();
  if (band == BAND_2G4) {
    // Both bands share lastSweepFeedMs_, so switching bands keeps the sweep timing. A zero band1
    // size is rejected inside feedFixedFrame.
    if (lastSweepFeedMs_ == 0 || periodElapsed(now, lastSweepFeedMs_, info->band1SweepPeriod)) {
      feedFixedFrame(d, band1_, prefix + "spectrum" + demoSignalFileName(signal, false), sizes.band1Sweep);
      lastSweepFeedMs_ = now;
    }
  } else if (sizes.band2Sweep > 0) {
    if (lastSweepFeedMs_ == 0 || periodElapsed(now, lastSweepFeedMs_, info->band2SweepPeriod)) {
      feedFixedFrame(d, band2_, prefix + "spectrum" + demoSignalFileName(signal, true), sizes.band2Sweep);
      lastSweepFeedMs_ = now;
    }
  }

  // Scan frames are fed only for the Wi-Fi demo signal with demoSsid on.
  if (model.spectrum.ssidEnabled != 0 && signal == DEMO_SIGNAL_WIFI && model.demo.demoSsid != 0) {
    // The scan delay counts from the first eligible cycle. lastSsidFeedMs_ starts at 0, so the
    // interval test passes once now reaches the interval.
    if (ssidStartMs_ == 0) ssidStartMs_ = now;
    if (periodElapsed(now, ssidStartMs_, info->demoScanDelay) &&
        periodElapsed(now, lastSsidFeedMs_, info->demoScanInterval)) {
      feedScanFrame(d, prefix + "ssid.bin");
      lastSsidFeedMs_ = now;
    }
  }
}

}  // namespace tarvo
