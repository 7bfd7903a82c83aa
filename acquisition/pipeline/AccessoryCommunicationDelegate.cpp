/*
 * Turns the byte stream of an attached accessory, or of demo playback, into model data, and drives
 * the link state machine that asks for that data. dataReceived appends bytes under handlerMutex_;
 * scanBuffer cuts them into frames, picks a decoder from the first discover-like frame and
 * dispatches each frame to a handler that updates the model or the link state. A controller thread
 * calls runCycle every CONTROLLER_CYCLE_MS under cycleMutex_. runCycle runs liveCycle while a link
 * and device are set, and otherwise demo playback with this object as its feed. Handlers and
 * controller share link_: state moves through advance, and flags such as discovered, discardBuffer
 * and resetStores hand requests between them.
 */
#include "acquisition/pipeline/AccessoryCommunicationDelegate.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "accesspoints/model/AccessPointList.h"
#include "accesspoints/model/Utilization.h"
#include "acquisition/protocol/AccessoryProtocolFactory.h"
#include "power/measure/PulseMeasurement.h"

namespace tarvo {

namespace {

// Full discover-response length of a generation (0 for an unknown one).
int discoverLengthOf(int generation) {
  // scanBuffer holds a discover frame until this many bytes are present; 0 never holds one.
  switch (generation) {
    case GENERATION_TARVO:
      return GEN1_FRAME_LENGTHS.discover;
    case GENERATION_TARVO2:
      return GEN2_FRAME_LENGTHS.discover;
    case GENERATION_TARVO25:
      return DUALBAND_FRAME_LENGTHS.discover;
    default:
      return 0;
  }
}

// A settings period in whole seconds; NaN and negatives are 0.
int64_t wholeSeconds(float seconds) {
  // The negated test also catches NaN. Values below one second give 0, 2.9 gives 2, and the cap
  // keeps 1000 * s from overflowing.
  if (!(seconds >= 1.0f)) return 0;
  return seconds > 1.0e6f ? 1'000'000 : static_cast<int64_t>(seconds);
}

bool isWaterfall(const AnalyzerModel& m) { return m.spectrum.displayMode == 1; }

// Roll-mode decimation: keep one sample, then skip d.
int32_t rollDecimation(const AnalyzerModel& model, const DeviceInfo& info) {
  if (info.rollTimebaseCode < 0) return 0;
  const bool firstGeneration = info.generationCode == GENERATION_TARVO;
  // The first generation indexes the timebase table with rollTimebaseCount, the others with
  // rollTimebaseCode. An index outside the table keeps every sample.
  const int r = firstGeneration ? info.rollTimebaseCount : info.rollTimebaseCode;
  if (r < 0 || r >= static_cast<int>(info.timebaseTable.size())) return 0;
  // Example: 0.5 s per division over a table entry of 0.1 gives 5, so one sample is kept and five
  // are skipped.
  const float q = model.secondsPerDivision() / info.timebaseTable[r];
  int32_t d = 0;
  if (q >= 1.0e6f)
    d = 1'000'000;
  else if (q >= 0.0f)  // false for NaN
    d = static_cast<int32_t>(q);
  if (firstGeneration && model.power.timebaseIndex == info.rollTimebaseCount - 1) d *= 2;
  return d;
}

// Seconds between two samples of a capture of `samples` samples.
float secondsPerSample(const AnalyzerModel& model, const DeviceInfo& info, int samples) {
  // Falls back to the capture's own length, at least 1, so the division never divides by zero.
  const int perTrace = info.powerSamplesPerTrace > 0 ? info.powerSamplesPerTrace : std::max(samples, 1);
  return model.secondsPerDivision() * static_cast<float>(TIMEBASE_DIVISIONS) / static_cast<float>(perTrace);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction and callbacks

AccessoryCommunicationDelegate::AccessoryCommunicationDelegate(AnalyzerModel& model, eng::Clock& clock,
                                                               DecoderFactory factory)
    : model_(model), clock_(clock), factory_(std::move(factory)), log_(&noLog_) {
  // The default factory captures the model by reference; the model must outlive this delegate.
  if (!factory_) factory_ = [&model](int code) { return createAccessoryProtocol(code, &model); };
  frameBuffer_.reserve(1000);
  // One buffer sized for the larger capacity serves both spectrum and power decoding.
  decoded_.resize(std::max(SPECTRUM_DECODE_CAPACITY, POWER_DECODE_CAPACITY));
}

// Joins the controller thread so no cycle runs on a destroyed delegate.
AccessoryCommunicationDelegate::~AccessoryCommunicationDelegate() { stopController(); }

// A null sink restores noLog_, so log_.load() is never null.
void AccessoryCommunicationDelegate::setDataLogSink(DataLogSink* sink) { log_ = sink ? sink : &noLog_; }

bool AccessoryCommunicationDelegate::shouldConnect(bool preapproved, bool identityMatches) const {
  if (model_.runtime.connectionsBlocked) return false;
  return preapproved || identityMatches;
}

void AccessoryCommunicationDelegate::deviceAdded(CommandQueue* link, const void* device) {
  // cycleMutex_ keeps any controller cycle out while link fields change. handlerMutex_ is taken
  // inside it, the same order liveCycle uses.
  std::lock_guard cycle(cycleMutex_);
  {
    std::lock_guard handler(handlerMutex_);
    resetAccumulators();
  }
  // Bytes left over from demo playback must not prefix the accessory's stream, and whatever
  // demo playback discovered is not this accessory.
  link_.discardBuffer = true;
  link_.discovered = false;
  // The next runCycle sees link and device set and switches from demo playback to liveCycle,
  // starting from discovery.
  link_.link = link;
  link_.device = device;
  model_.setConnected(true);
  link_.state = STATE_START_DISCOVERY;
  link_.lastScanCheckMs = 0;
  link_.scanStartMs = 0;
  link_.scanDue = false;
  link_.scanFrames = 0;
  model_.runtime.scanInProgress = false;
}

void AccessoryCommunicationDelegate::deviceRemoved(CommandQueue*, const void*, int) {
  std::lock_guard cycle(cycleMutex_);
  {
    std::lock_guard handler(handlerMutex_);
    resetAccumulators();
  }
  // With link and device cleared, the next runCycle falls back to demo playback.
  link_.link = nullptr;
  link_.device = nullptr;
  link_.discardBuffer = true;
  link_.state = STATE_START_DISCOVERY;
  model_.setConnected(false);
  link_.lastScanCheckMs = 0;
  link_.scanStartMs = 0;
  link_.scanDue = false;
  // The data log ends with the link.
  log_.load()->stopLog();
  model_.runtime.dataLogState = DATALOG_IDLE;
  model_.runtime.scanInProgress = false;
  link_.scanFrames = 0;
}

// ---------------------------------------------------------------------------------------------
// Packet handler

void AccessoryCommunicationDelegate::resetAccumulators() {
  powerAccum_.clear();
  band1Accum_.clear();
  band2Accum_.clear();
}

size_t AccessoryCommunicationDelegate::bufferedBytes() {
  std::lock_guard lock(handlerMutex_);
  return frameBuffer_.size();
}

// Lets demo playback cut scan frames with the live framing rules; with no decoder it always
// reports an incomplete frame.
int AccessoryCommunicationDelegate::frameLengthNow(const uint8_t* bytes, int available) {
  std::lock_guard lock(handlerMutex_);
  if (!decoder_) return PROTOCOL_INCOMPLETE;
  return decoder_->frameLength(bytes, available);
}

int AccessoryCommunicationDelegate::decoderGeneration() {
  std::lock_guard lock(handlerMutex_);
  return decoder_ ? decoderGeneration_ : 0;
}

void AccessoryCommunicationDelegate::dataReceived(CommandQueue*, const void*, const uint8_t* bytes, int length) {
  // Null or empty input is ignored without taking the lock.
  if (!bytes || length <= 0) return;
  std::lock_guard lock(handlerMutex_);
  // exchange clears the request, so one request drops the old bytes once, before the new bytes are
  // appended.
  if (link_.discardBuffer.exchange(false)) frameBuffer_.clear();
  frameBuffer_.insert(frameBuffer_.end(), bytes, bytes + length);
  scanBuffer();
}

void AccessoryCommunicationDelegate::scanBuffer() {
  const uint8_t* buf = frameBuffer_.data();
  const int n = static_cast<int>(frameBuffer_.size());
  // h is the head; every byte before it is consumed and erased at the end, and the bytes from h on
  // wait for more input.
  int h = 0;
  while (h < n) {
    if (buf[h] != FRAME_SYNC) {
      ++h;
      continue;
    }
    // A head needs its sync, type and generation bytes before anything is decided.
    if (n - h < 3) break;  // wait for more input
    if (!link_.discovered) {
      // Before discovery, heads whose byte 1 is below 0x60 are skipped one byte at a time.
      if (buf[h + 1] < 0x60) {
        ++h;
        continue;
      }
      // A frame that may be a discover response: its byte 2 names the generation.
      decoder_.reset();
      decoderGeneration_ = 0;
      if (factory_) decoder_ = factory_(buf[h + 2]);
      if (!decoder_) {  // not a supported accessory: drop everything pending
        h = n;
        break;
      }
      decoderGeneration_ = buf[h + 2];
      decoder_->setScreenLog(model_.screenLog.load());
    }
    if (!decoder_) {
      h = n;
      break;
    }
    const uint8_t* at = buf + h;
    const int available = n - h;
    const int type = frameTypeOf(at[1]);
    // The framing rules measure a discover response that is not complete yet as a 3-byte frame
    // and a stop acknowledgement of fewer than 4 bytes as unknown; either would depend on where
    // the link happened to cut the stream, so such a head waits for the rest.
    if (type == FRAME_DISCOVER && available < discoverLengthOf(decoderGeneration_)) break;
    if (type == FRAME_STOP_ACK && decoderGeneration_ != GENERATION_TARVO && available < STOP_ACK_LENGTH) break;

    // A positive length is dispatched only when the whole frame is present. The error codes skip
    // two bytes, one byte or the rest of the buffer.
    const int length = decoder_->frameLength(at, available);
    if (length > 0) {
      if (length > available) break;
      dispatch(at, length);
      h += length;
    } else if (length == PROTOCOL_TOO_SHORT) {
      h += 2;
    } else if (length == PROTOCOL_NO_BUFFER) {
      h += 1;
    } else if (length == PROTOCOL_UNSUPPORTED) {
      h = n;
      break;
    } else if (decoderGeneration_ == GENERATION_TARVO && type == FRAME_SCAN) {
      // The first generation has no scan frames, so this one would never complete and would
      // hold everything behind it: drop its sync byte and go on.
      h += 1;
    } else {
      break;  // incomplete: wait for more input
    }
  }
  // Clamped so the erase range stays inside the buffer.
  h = std::min(h, n);
  frameBuffer_.erase(frameBuffer_.begin(), frameBuffer_.begin() + h);
}

void AccessoryCommunicationDelegate::dispatch(const uint8_t* frame, int length) {
  // Frames of an unknown type are consumed without effect.
  switch (frameTypeOf(frame[1])) {
    case FRAME_CONFIGURE_ACK:
      onAcknowledge(frame, length);
      break;
    case FRAME_DISCOVER:
      onDiscover(frame, length);
      break;
    case FRAME_STOP_ACK:
      onStopAcknowledge(frame, length);
      break;
    case FRAME_SPECTRUM:
      onSpectrum(frame, length);
      break;
    case FRAME_POWER:
      onPower(frame, length);
      break;
    case FRAME_SCAN:
      onScan(frame, length);
      break;
    default:
      break;
  }
}

void AccessoryCommunicationDelegate::onAcknowledge(const uint8_t* frame, int length) {
  // The accumulators and roll countdown restart, and the state is set without checking the one it
  // leaves.
  if (decoder_->isAck(frame, length) != PROTOCOL_OK) return;
  resetAccumulators();
  rollCountdown_ = 0;
  link_.state = STATE_ACKNOWLEDGED;
}

void AccessoryCommunicationDelegate::onDiscover(const uint8_t* frame, int length) {
  // Discover responses count only while one is awaited; later ones are ignored.
  if (link_.state != STATE_AWAIT_DISCOVER) return;
  DeviceInfo info;
  if (decoder_->decodeDiscover(frame, length, &info) != PROTOCOL_OK) return;
  model_.setDeviceInfo(info);
  link_.discovered = true;
  link_.state = STATE_DISCOVERED;
  // Negative indices mean unset; they get defaults only when the device reports the matching
  // table.
  if (!info.timebaseTable.empty() && model_.power.timebaseIndex < 0) model_.power.timebaseIndex = 14;
  if (!info.amplitudeScaleTable.empty() && model_.power.powerScaleIndex < 0) model_.power.powerScaleIndex = 0;
  // Leave a mode the accessory cannot do.
  if (model_.isSpectrumMode()) {
    // A spectrum mode with no spectrum or scan capability on either band switches to power mode,
    // and power mode without power capability switches to spectrum mode. Either switch is flagged
    // as made by the device.
    if (!info.band1SpectrumCapable && !info.band2SpectrumCapable && !info.band1ScanCapable &&
        !info.band2ScanCapable) {
      model_.common.spectrumMode = 0;
      model_.runtime.modeChangedByDevice = true;
    }
  } else if (!info.powerCapable) {
    model_.common.spectrumMode = 1;
    model_.runtime.modeChangedByDevice = true;
  }
}

void AccessoryCommunicationDelegate::onStopAcknowledge(const uint8_t* frame, int length) {
  if (decoder_->isStopAck(frame, length) != PROTOCOL_OK) return;
  int32_t state = link_.state;
  // A stop acknowledgement counts only while a stop is pending.
  if (state == STATE_STOP || state == STATE_AWAIT_STOP_ACK) link_.advance(state, STATE_STOPPED);
}

bool AccessoryCommunicationDelegate::collectSegment(Accumulator& acc, int segments, int segment,
                                                    const float* values, int count, std::vector<float>& out) {
  // Example with 3 segments: 0 and 1 accumulate; segment 2 completes the set, which is reordered
  // into out, and true is returned. A new 0 discards any unfinished set.
  if (segment == 0 && !acc.order.empty()) acc.clear();
  // A segment number past the count is ignored.
  if (segment >= segments) return false;
  acc.order.push_back(static_cast<uint8_t>(segment));
  acc.values.insert(acc.values.end(), values, values + count);
  if (static_cast<int>(acc.order.size()) < segments) return false;
  out.assign(acc.values.begin(), acc.values.end());
  decoder_->reorderSegments(out.data(), static_cast<int>(out.size()), acc.order.data(),
                            static_cast<int>(acc.order.size()));
  // A completed sweep or trace starts the next one afresh, so a stream that repeats a segment
  // without its 0 can neither grow the accumulator nor mix old segments into a new sweep.
  acc.clear();
  return true;
}

void AccessoryCommunicationDelegate::onSpectrum(const uint8_t* frame, int length) {
  const int pause = model_.runtime.acquisitionPause;
  // Sweeps arriving while paused or after a single capture are dropped.
  if (pause != ACQ_RUN && pause != ACQ_SINGLE_ARMED) return;
  int count = 0, bandNumber = 0, segment = 255;
  if (decoder_->decodeSpectrum(frame, length, decoded_.data(), SPECTRUM_DECODE_CAPACITY, &count, &bandNumber,
                               &segment) < 0)
    return;
  count = std::min(count, SPECTRUM_DECODE_CAPACITY);
  // A segment left at 255 means the decoder did not set one, and the frame is dropped.
  if (count <= 0 || segment == 255) return;
  if (bandNumber != 1 && bandNumber != 2) return;
  const int band = bandNumber == 2 ? BAND_5G : BAND_2G4;
  const int64_t now = clock_.nowMs();

  bool stored = false;
  {
    ModelLock lock(model_, LOCK_SPECTRUM);
    // Fewer than 2 packets per sweep means each frame is a whole sweep.
    const int segments = decoder_->packetsPerSweep(bandNumber);
    const float* sweep = decoded_.data();
    int sweepSize = count;
    if (segments >= 2) {
      Accumulator& acc = band == BAND_5G ? band2Accum_ : band1Accum_;
      if (collectSegment(acc, segments, segment, decoded_.data(), count, sweep_)) {
        sweep = sweep_.data();
        sweepSize = static_cast<int>(sweep_.size());
      } else {
        sweepSize = 0;
      }
    }
    if (sweepSize > 0) {
      SpectrumStore& store = model_.spectrumStore(band);
      // Never stores more bins than a store row holds.
      const int k = std::min(sweepSize, store.rowBins);
      store.sweepHistory.append(sweep, k);
      store.newSweep = true;
      store.lastSweepBins = k;

      const auto info = model_.deviceInfo();
      heatMaps_[band].rowAppended(store, info->amplitudeLevels(band), k, info->minDbm(band), info->maxDbm(band));
      // Utilisation is recomputed under the AP list lock, nested inside the spectrum lock.
      if (band == BAND_2G4 && info->band1ScanCapable) {
        ModelLock apList(model_, LOCK_AP_LIST);
        updateUtilization(model_, false);
      }
      // The logged bin count is clamped to [0, k] so the log never reads past the sweep.
      log_.load()->sweepStored(band, sweep, std::clamp(info->binsShown(band), 0, k), now);
      stored = true;
    }
  }
  // In single-shot mode the first stored sweep ends the capture, outside the model lock.
  if (stored && model_.runtime.acquisitionPause == ACQ_SINGLE_ARMED) {
    model_.runtime.acquisitionPause = ACQ_SINGLE_CAPTURED;
    requestStop();
  }
}

void AccessoryCommunicationDelegate::onPower(const uint8_t* frame, int length) {
  const int pause = model_.runtime.acquisitionPause;
  if (pause != ACQ_RUN && pause != ACQ_SINGLE_ARMED) return;
  int count = 0, segment = 255;
  bool triggered = false;
  if (decoder_->decodePower(frame, length, decoded_.data(), POWER_DECODE_CAPACITY, &count, &segment, &triggered) < 0)
    return;
  count = std::min(count, POWER_DECODE_CAPACITY);
  const bool roll = model_.isRollMode();
  const bool autoTrigger = model_.power.triggerAuto != 0;
  if (count < 1 || segment == 255) return;

  const int64_t now = clock_.nowMs();
  // The status follows time since the last trigger: 2.5 s gives 2, 12 s gives 1, and under 2 s
  // leaves it unchanged.
  if (triggered) {
    link_.lastTriggerMs = now;
    model_.runtime.triggerStatus = 0;
  } else {
    const double elapsed = static_cast<double>(now - link_.lastTriggerMs) / 1000.0;
    if (elapsed >= 10.0)
      model_.runtime.triggerStatus = 1;
    else if (elapsed >= 2.0)
      model_.runtime.triggerStatus = 2;
  }
  // In normal trigger mode, untriggered frames only update the trigger status.
  if (!roll && !autoTrigger && !triggered) return;

  bool stored = false;
  size_t rollSize = 0;
  {
    ModelLock lock(model_, LOCK_POWER);
    const auto info = model_.deviceInfo();
    if (!roll) {
      const float* trace = decoded_.data();
      int traceSize = count;
      if (decoder_->packetsPerTrace() >= 2) {
        if (collectSegment(powerAccum_, decoder_->packetsPerTrace(), segment, decoded_.data(), count, sweep_)) {
          trace = sweep_.data();
          traceSize = static_cast<int>(sweep_.size());
        } else {
          traceSize = 0;
        }
      }
      if (traceSize > 0) {
        auto& traces = model_.powerTraces();
        traces.emplace_back(trace, trace + traceSize);
        // The power view prunes expired captures; while nothing does (no power view shown, the
        // frame loop halted in the background) the oldest go here instead of piling up.
        while (traces.size() > static_cast<size_t>(POWER_TRACES_MAX)) traces.pop_front();
        model_.powerDataChanged = true;
        // Pulses are measured on each stored trace with the sample spacing of its length.
        measurePulses(secondsPerSample(model_, *info, traceSize), model_.powerMeasurements, trace, traceSize);
        log_.load()->powerTraceStored(trace, traceSize, now);
        stored = true;
      }
    } else {
      const int32_t skip = rollDecimation(model_, *info);
      std::vector<float>& samples = model_.rollSamples();
      const size_t before = samples.size();
      // rollCountdown_ carries across frames. With skip 2, samples 0, 3, 6… are kept however the
      // frames are cut.
      for (int i = 0; i < count; ++i) {
        if (rollCountdown_ <= 0) {
          samples.push_back(decoded_[i]);
          rollCountdown_ = skip;
        } else {
          --rollCountdown_;
        }
      }
      const int kept = static_cast<int>(samples.size() - before);
      if (kept > 0) {
        model_.powerDataChanged = true;
        // The log gets the new samples before the oldest are trimmed (they may be among them).
        const std::vector<float> fresh(samples.end() - kept, samples.end());
        if (samples.size() > static_cast<size_t>(ROLL_SAMPLES_MAX))
          samples.erase(samples.begin(), samples.end() - ROLL_SAMPLES_MAX);
        const int total = static_cast<int>(samples.size());
        // Pulses are measured over the newest trace-length window of the roll buffer.
        const int window = info->powerSamplesPerTrace > 0 ? std::min(info->powerSamplesPerTrace, total) : total;
        measurePulses(secondsPerSample(model_, *info, window), model_.powerMeasurements,
                      samples.data() + (total - window), window);
        log_.load()->rollSamplesStored(fresh.data(), kept, now);
        stored = true;
      }
      rollSize = samples.size();
    }
  }
  if (stored) {
    model_.runtime.frozenPowerView.active = false;
    // A single shot captures on the first trace, or in roll mode only once the roll buffer is
    // full.
    if (model_.runtime.acquisitionPause == ACQ_SINGLE_ARMED &&
        (!roll || rollSize >= static_cast<size_t>(ROLL_SAMPLES_MAX))) {
      model_.runtime.acquisitionPause = ACQ_SINGLE_CAPTURED;
      requestStop();
    }
  }
}

void AccessoryCommunicationDelegate::onScan(const uint8_t* frame, int length) {
  std::unique_ptr<AccessPointBatch> list;
  if (decoder_->decodeScan(frame, length, &list) < 0) return;
  const size_t records = list ? list->size() : 0;
  const int32_t state = link_.state;
  const int64_t now = clock_.nowMs();

  // Frames with records, or any frame outside plain streaming, count toward the scan cycle.
  if (records > 0 || state != STATE_STREAMING) {
    const uint32_t frames = link_.scanFrames + 1;
    if (frames == 1) link_.scanStartMs = now;
    link_.scanFrames = frames;
    // A cycle ends with a frame holding fewer than SCAN_FRAME_FULL_RECORDS records or with its
    // second frame. A full first frame waits for a second.
    if (records < static_cast<size_t>(SCAN_FRAME_FULL_RECORDS) || frames >= 2) {
      // The scan cycle is over; where the controller paces scans, back to sweeping.
      link_.scanFrames = 0;
      const auto info = model_.deviceInfo();
      if (model_.isSpectrumMode() && !info->fixedScanCycle) {
        const bool waterfall = isWaterfall(model_);
        const bool timed = model_.spectrum.ssidEnabled != 0 && model_.spectrum.ssidRefreshSeconds > 0.0f;
        if (waterfall || timed) {
          link_.scanDue = false;
          link_.reconfigure.raise();
          link_.state = STATE_STOP;
        }
      }
    }
  }
  // An empty scan while streaming moves to the after-empty streaming state and restarts the frame
  // count.
  if (records == 0 && state == STATE_STREAMING) {
    link_.advance(STATE_STREAMING, STATE_STREAMING_AFTER_EMPTY_SCAN);
    link_.scanFrames = 0;
  }
  // A batch is merged whenever the decoder returned one (an empty batch still counts as a
  // merged scan); in EDIT mode of the utilisation table scans are dropped.
  if (list && !model_.runtime.apListFrozen) {
    mergeScan(model_, std::move(*list), now);
    // scanCount counts every merged batch, empty ones included.
    model_.runtime.scanCount = model_.runtime.scanCount + 1;
    {
      ModelLock lock(model_, LOCK_SPECTRUM | LOCK_AP_LIST);
      updateUtilization(model_, true);
    }
    model_.runtime.apListChanged = true;
    model_.runtime.apTableChanged = true;
  }
}

// ---------------------------------------------------------------------------------------------
// Controller

void AccessoryCommunicationDelegate::requestStop() {
  if (!link_.discovered) return;
  // Cancelling the pending reconfiguration keeps stoppedStep from leaving the stopped state.
  link_.reconfigure.cancel();
  link_.state = STATE_STOP;
}

void AccessoryCommunicationDelegate::requestReconfigure(bool resetFirst) {
  if (!link_.discovered) return;
  // The flags before the state: the controller in state 11 sees either both or neither.
  link_.reconfigureFull.raise();
  link_.reconfigure.raise();
  // A reset already pending (a fresh discovery) is kept.
  if (resetFirst) link_.resetStores = true;
  link_.state = STATE_STOP;
}

void AccessoryCommunicationDelegate::stopAcquisition() {
  model_.runtime.acquisitionPause = ACQ_STOPPED;
  requestStop();
}

void AccessoryCommunicationDelegate::runAcquisition() {
  model_.runtime.acquisitionPause = ACQ_RUN;
  // Before discovery only the pause state changes; streaming starts after the acknowledgement.
  if (link_.discovered) link_.state = STATE_REQUEST_DATA;
}

void AccessoryCommunicationDelegate::singleShot() {
  model_.runtime.acquisitionPause = ACQ_SINGLE_ARMED;
  // Armed even before discovery; once discovered, it reconfigures with a store reset.
  if (!link_.discovered) return;
  link_.resetStores = true;
  link_.state = STATE_CONFIGURE;
}

void AccessoryCommunicationDelegate::startController() {
  // The flag stops a second thread. A finished earlier thread is joined before restarting.
  if (link_.threadRunning) return;
  if (thread_.joinable()) thread_.join();
  link_.stopThread = false;
  link_.threadRunning = true;
  thread_ = std::thread([this] {
    using namespace std::chrono;
    while (!link_.stopThread) {
      const auto t0 = steady_clock::now();
      runCycle();
      std::unique_lock lock(wakeMutex_);
      // Cycles are timed from their start, so a long cycle shortens the wait. stopController's
      // notify ends the wait at once.
      wake_.wait_until(lock, t0 + milliseconds(CONTROLLER_CYCLE_MS), [this] { return link_.stopThread.load(); });
    }
    link_.threadRunning = false;
  });
}

void AccessoryCommunicationDelegate::stopController() {
  {
    // Set under wakeMutex_ so the waiting predicate cannot miss the notify.
    std::lock_guard lock(wakeMutex_);
    link_.stopThread = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void AccessoryCommunicationDelegate::runCycle() {
  std::lock_guard cycle(cycleMutex_);
  CommandQueue* link = link_.link;
  const void* device = link_.device;
  // The choice is made afresh each cycle, under the same lock deviceAdded and deviceRemoved hold.
  if (link && device)
    liveCycle(link);
  else
    demo_.runCycle(*this);
}

void AccessoryCommunicationDelegate::acknowledgedStep() {
  log_.load()->configureAcknowledged();
  // Taken before the reset: a reset asked for meanwhile stays for the next acknowledgement.
  if (link_.resetStores.exchange(false)) {
    ModelLock lock(model_, LOCK_ALL);
    model_.resetSpectrumData();
    model_.resetPowerData();
    model_.resetCursorSamples();
  }
  const int64_t now = clock_.nowMs();
  model_.runtime.triggerStatus = 2;
  link_.lastTriggerMs = now;
  link_.lastScanCheckMs = now;
  // A refresh of 0 makes the scan due at once, so requestData scans continuously.
  link_.scanDue = model_.isSpectrumMode() && model_.spectrum.ssidEnabled != 0 && !isWaterfall(model_) &&
                  model_.spectrum.ssidRefreshSeconds == 0.0f;
}

void AccessoryCommunicationDelegate::stoppedStep() {
  // The requests are read before the state moves and cleared after, each only as the raise that
  // was read: a menu request that lands in between (it raises the flags, then sets state 9)
  // keeps its flags and leaves state 11 again after its stop.
  const uint32_t reconfigure = link_.reconfigure.token();
  // With no reconfiguration raised, the link stays stopped.
  if (reconfigure == 0) return;
  const uint32_t full = link_.reconfigureFull.token();
  if (stoppedSeam_) stoppedSeam_(STOPPED_FLAGS_READ);
  // Moved meanwhile (a stop, a run, a reconfiguration): nothing was acted on, nothing is cleared.
  if (!link_.advance(STATE_STOPPED, full ? STATE_CONFIGURE : STATE_REQUEST_DATA)) return;
  if (stoppedSeam_) stoppedSeam_(STOPPED_STATE_LEFT);
  link_.reconfigureFull.consume(full);
  link_.reconfigure.consume(reconfigure);
}

void AccessoryCommunicationDelegate::queueCommand(CommandQueue* link, int tag, int length,
                                                  const std::function<int(uint8_t*, int)>& build) {
  if (length <= 0) return;
  std::vector<uint8_t> command(static_cast<size_t>(length));
  const int written = build(command.data(), length);
  // The output is trimmed to what the builder wrote, never more than length.
  if (written <= 0) return;  // nothing queued; the machine goes on as if sent
  command.resize(std::min(written, length));
  link->enqueue(std::move(command), tag);
}

void AccessoryCommunicationDelegate::liveCycle(CommandQueue* link) {
  const int64_t now = clock_.nowMs();
  int32_t state = link_.state;
  // Until a response is accepted the discover command goes out every cycle.
  if (!link_.discovered && state != STATE_START_DISCOVERY) link_.advance(state, STATE_START_DISCOVERY);
  state = link_.state;

  const auto info = model_.deviceInfo();
  const bool ssid = model_.spectrum.ssidEnabled != 0;
  const bool waterfall = isWaterfall(model_);
  const bool fixedCycle = info->fixedScanCycle;

  // SSID timer: where the controller paces scans, interrupt the sweeps every interval and end
  // a scan cycle whose second frame does not come.
  if (link_.discovered && model_.isSpectrumMode() && ssid && !waterfall && !fixedCycle &&
      (state == STATE_STREAMING || state == STATE_STREAMING_AFTER_EMPTY_SCAN)) {
    const int64_t s = wholeSeconds(model_.spectrum.ssidRefreshSeconds);
    if (s > 0) {
      // Example: a 5 s refresh with lastScanCheckMs 10000 stops for a scan at 15000. The second
      // branch ends a scan cycle stuck after its first frame.
      if (now >= link_.lastScanCheckMs + 1000 * s && !link_.scanDue) {
        if (link_.advance(state, STATE_STOP)) {
          link_.reconfigure.raise();
          link_.scanDue = true;
        }
      } else if (link_.scanDue && link_.scanFrames >= 1 && now >= link_.scanStartMs + SCAN_CYCLE_TIMEOUT_MS) {
        if (link_.advance(state, STATE_STOP)) {
          link_.reconfigure.raise();
          link_.scanDue = false;
        }
      }
    }
  }
  // The scan timer does not run under the waterfall.
  if (ssid && !fixedCycle && waterfall) link_.lastScanCheckMs = now;

  state = link_.state;
  switch (state) {
    case STATE_START_DISCOVERY:
      link_.discovered = false;
      // Sent every cycle: the undiscovered fallback above turns awaiting back into starting.
      queueCommand(link, TAG_DISCOVER, SHORT_COMMAND_LENGTH,
                   [](uint8_t* out, int cap) { return buildShortCommand(COMMAND_DISCOVER, out, cap); });
      link_.advance(state, STATE_AWAIT_DISCOVER);
      break;
    case STATE_DISCOVERED:
      link_.discovered = true;
      link_.resetStores = true;
      // The first generation gets one sweep request before its first power request.
      link_.primeSweep = info->generationCode == GENERATION_TARVO;
      link_.advance(state, STATE_CONFIGURE);
      break;
    case STATE_CONFIGURE: {
      std::vector<uint8_t> command;
      bool haveDecoder = false;
      {
        std::lock_guard lock(handlerMutex_);
        if (decoder_) {
          haveDecoder = true;
          const int length = decoder_->configureLength();
          if (length > 0) {
            command.resize(static_cast<size_t>(length));
            const int written = decoder_->buildConfigure(command.data(), length, &model_);
            command.resize(written > 0 ? static_cast<size_t>(std::min(written, length)) : 0);
          }
        }
      }
      // A lost decoder sends the link back to discovery.
      if (!haveDecoder) {
        link_.advance(state, STATE_START_DISCOVERY);
        break;
      }
      if (!command.empty()) link->enqueue(std::move(command), TAG_CONFIGURE);
      // With no acknowledgement after CONFIGURE_RETRY_CYCLES cycles, the configuration is sent
      // again.
      link_.countdown = CONFIGURE_RETRY_CYCLES;
      link_.advance(state, STATE_AWAIT_ACK);
      break;
    }
    case STATE_AWAIT_ACK:
      if (--link_.countdown <= 0) link_.advance(state, STATE_CONFIGURE);
      break;
    case STATE_ACKNOWLEDGED:
      acknowledgedStep();
      link_.advance(state, STATE_REQUEST_DATA);
      break;
    case STATE_REQUEST_DATA:
      requestData(link);
      break;
    case STATE_STOP: {
      model_.runtime.scanInProgress = false;
      bool repeats = true;
      std::vector<uint8_t> command;
      {
        std::lock_guard lock(handlerMutex_);
        if (decoder_ && !decoder_->repeatsRequests()) {
          repeats = false;
          const int length = decoder_->stopRequestLength();
          if (length > 0) {
            command.resize(static_cast<size_t>(length));
            const int written = decoder_->buildStopRequest(command.data(), length);
            command.resize(written > 0 ? static_cast<size_t>(std::min(written, length)) : 0);
          }
        }
      }
      // Decoders that repeat requests, or no decoder at all, need no stop command and go straight
      // to stopped.
      if (repeats) {
        link_.advance(state, STATE_STOPPED);
      } else {
        if (!command.empty()) link->enqueue(std::move(command), TAG_DATA_REQUEST);
        link_.advance(state, STATE_AWAIT_STOP_ACK);
      }
      break;
    }
    case STATE_STOPPED:
      stoppedStep();
      break;
    default:  // 1, 7, 8, 10: waiting
      break;
  }
}

void AccessoryCommunicationDelegate::requestData(CommandQueue* link) {
  const int64_t now = clock_.nowMs();
  std::vector<std::vector<uint8_t>> commands;
  bool repeats = false;
  {
    std::lock_guard lock(handlerMutex_);
    // Commands are built under handlerMutex_ and enqueued after it is released.
    if (!decoder_) return;
    AccessoryProtocol& decoder = *decoder_;
    repeats = decoder.repeatsRequests();

    const auto info = model_.deviceInfo();
    const bool ssid = model_.spectrum.ssidEnabled != 0;
    const bool waterfall = isWaterfall(model_);
    const bool fixedCycle = info->fixedScanCycle;

    const int pause = model_.runtime.acquisitionPause;
    if (pause == ACQ_STOPPED || pause == ACQ_SINGLE_CAPTURED) {
      // The scan flag survives only for a fixed scan cycle under the waterfall.
      if (!(ssid && fixedCycle && waterfall)) model_.runtime.scanInProgress = false;
      link_.advance(STATE_REQUEST_DATA, STATE_STOP);
      return;
    }
    // Other pause values wait in this state without requesting anything.
    if (pause != ACQ_RUN && pause != ACQ_SINGLE_ARMED) return;

    auto build = [&](int length, auto&& builder) {
      if (length <= 0) return;
      std::vector<uint8_t> command(static_cast<size_t>(length));
      const int written = builder(command.data(), length);
      if (written <= 0) return;
      command.resize(static_cast<size_t>(std::min(written, length)));
      commands.push_back(std::move(command));
    };
    auto sweepRequest = [&] {
      build(decoder.sweepRequestLength(), [&](uint8_t* o, int c) { return decoder.buildSweepRequest(o, c); });
    };

    bool scanning = false;
    if (model_.isSpectrumMode()) {
      bool sweep = true;
      bool scan = ssid;
      if (ssid && !fixedCycle && !waterfall) {
        // Controller-paced scans sweep until the timer marks a scan due. A refresh of 0 scans
        // without sweeping.
        if (!link_.scanDue && model_.spectrum.ssidRefreshSeconds != 0.0f) {
          scan = false;  // sweeps until the scan timer fires
        } else {
          scan = true;
          sweep = false;
          scanning = true;
          link_.lastScanCheckMs = now;
          link_.scanStartMs = 0;
        }
      }
      // The waterfall never requests scans and keeps the scan timer from running.
      if (waterfall) {
        scanning = false;
        link_.lastScanCheckMs = now;
        link_.scanStartMs = 0;
      } else if (scan && decoder.canScan()) {
        build(decoder.scanRequestLength(), [&](uint8_t* o, int c) { return decoder.buildScanRequest(o, c); });
      }
      if (sweep && decoder.canSweep()) sweepRequest();
    } else if (decoder.canCapturePower()) {
      if (link_.primeSweep) {
        sweepRequest();
        link_.primeSweep = false;
      }
      build(decoder.powerRequestLength(), [&](uint8_t* o, int c) { return decoder.buildPowerRequest(o, c); });
    }
    model_.runtime.scanInProgress = scanning;
  }
  for (auto& command : commands) link->enqueue(std::move(command), TAG_DATA_REQUEST);
  // Decoders that repeat requests stay here and send again every cycle; others move to streaming
  // once.
  link_.advance(STATE_REQUEST_DATA, repeats ? STATE_REQUEST_DATA : STATE_STREAMING);
}

}  // namespace tarvo
