// The packet handler of AccessoryCommunicationDelegate: reassembles frames from the byte
// stream, recognises the accessory, decodes and stores sweeps, power traces and scans, and
// moves the controller on acknowledgements. The controller is in AcquisitionController.cpp.
#include <algorithm>
#include <cmath>

#include "accesspoints/model/AccessPointList.h"
#include "accesspoints/model/Utilization.h"
#include "acquisition/pipeline/AccessoryCommunicationDelegate.h"
#include "acquisition/pipeline/SettingsRules.h"
#include "power/measure/PulseMeasurement.h"

namespace tarvo {

namespace {

// Full discover-response length of a generation (0 for an unknown one).
int discoverLengthOf(int generation) {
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

// Roll-mode decimation: keep one sample, then skip d.
int32_t rollDecimation(const AnalyzerModel& model, const DeviceInfo& info) {
  if (info.rollTimebaseCode < 0) return 0;
  const bool firstGeneration = info.generationCode == GENERATION_TARVO;
  const int r = firstGeneration ? info.rollTimebaseCount : info.rollTimebaseCode;
  if (r < 0 || r >= static_cast<int>(info.timebaseTable.size())) return 0;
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
  const int perTrace = info.powerSamplesPerTrace > 0 ? info.powerSamplesPerTrace : std::max(samples, 1);
  return model.secondsPerDivision() * static_cast<float>(TIMEBASE_DIVISIONS) / static_cast<float>(perTrace);
}

}  // namespace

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
  if (!bytes || length <= 0) return;
  std::lock_guard lock(handlerMutex_);
  if (link_.discardBuffer.exchange(false)) frameBuffer_.clear();
  frameBuffer_.insert(frameBuffer_.end(), bytes, bytes + length);
  scanBuffer();
}

void AccessoryCommunicationDelegate::scanBuffer() {
  const uint8_t* buf = frameBuffer_.data();
  const int n = static_cast<int>(frameBuffer_.size());
  int h = 0;
  while (h < n) {
    if (buf[h] != FRAME_SYNC) {
      ++h;
      continue;
    }
    if (n - h < 3) break;  // wait for more input
    if (!link_.discovered) {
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
  h = std::min(h, n);
  frameBuffer_.erase(frameBuffer_.begin(), frameBuffer_.begin() + h);
}

void AccessoryCommunicationDelegate::dispatch(const uint8_t* frame, int length) {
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
  if (decoder_->isAck(frame, length) != PROTOCOL_OK) return;
  resetAccumulators();
  rollCountdown_ = 0;
  link_.state = STATE_ACKNOWLEDGED;
}

void AccessoryCommunicationDelegate::onDiscover(const uint8_t* frame, int length) {
  if (link_.state != STATE_AWAIT_DISCOVER) return;
  DeviceInfo info;
  if (decoder_->decodeDiscover(frame, length, &info) != PROTOCOL_OK) return;
  model_.setDeviceInfo(info);
  link_.discovered = true;
  link_.state = STATE_DISCOVERED;
  if (!info.timebaseTable.empty() && model_.power.timebaseIndex < 0) model_.power.timebaseIndex = 14;
  if (!info.amplitudeScaleTable.empty() && model_.power.powerScaleIndex < 0) model_.power.powerScaleIndex = 0;
  // Leave a mode the accessory cannot do.
  if (model_.isSpectrumMode()) {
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
  if (state == STATE_STOP || state == STATE_AWAIT_STOP_ACK) link_.advance(state, STATE_STOPPED);
}

bool AccessoryCommunicationDelegate::collectSegment(Accumulator& acc, int segments, int segment,
                                                    const float* values, int count, std::vector<float>& out) {
  if (segment == 0 && !acc.order.empty()) acc.clear();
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
  if (pause != ACQ_RUN && pause != ACQ_SINGLE_ARMED) return;
  int count = 0, bandNumber = 0, segment = 255;
  if (decoder_->decodeSpectrum(frame, length, decoded_.data(), SPECTRUM_DECODE_CAPACITY, &count, &bandNumber,
                               &segment) < 0)
    return;
  count = std::min(count, SPECTRUM_DECODE_CAPACITY);
  if (count <= 0 || segment == 255) return;
  if (bandNumber != 1 && bandNumber != 2) return;
  const int band = bandNumber == 2 ? BAND_5G : BAND_2G4;
  const int64_t now = clock_.nowMs();

  bool stored = false;
  {
    ModelLock lock(model_, LOCK_SPECTRUM);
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
      const int k = std::min(sweepSize, store.rowBins);
      store.sweepHistory.append(sweep, k);
      store.newSweep = true;
      store.lastSweepBins = k;

      const auto info = model_.deviceInfo();
      heatMaps_[band].rowAppended(store, info->amplitudeLevels(band), k, info->minDbm(band), info->maxDbm(band));
      if (band == BAND_2G4 && info->band1ScanCapable) {
        ModelLock apList(model_, LOCK_AP_LIST);
        updateUtilization(model_, false);
      }
      log_.load()->sweepStored(band, sweep, std::clamp(info->binsShown(band), 0, k), now);
      stored = true;
    }
  }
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
        measurePulses(secondsPerSample(model_, *info, traceSize), model_.powerMeasurements, trace, traceSize);
        log_.load()->powerTraceStored(trace, traceSize, now);
        stored = true;
      }
    } else {
      const int32_t skip = rollDecimation(model_, *info);
      std::vector<float>& samples = model_.rollSamples();
      const size_t before = samples.size();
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

  if (records > 0 || state != STATE_STREAMING) {
    const uint32_t frames = link_.scanFrames + 1;
    if (frames == 1) link_.scanStartMs = now;
    link_.scanFrames = frames;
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
  if (records == 0 && state == STATE_STREAMING) {
    link_.advance(STATE_STREAMING, STATE_STREAMING_AFTER_EMPTY_SCAN);
    link_.scanFrames = 0;
  }
  // A batch is merged whenever the decoder returned one (an empty batch still counts as a
  // merged scan); in EDIT mode of the utilisation table scans are dropped.
  if (list && !model_.runtime.apListFrozen) {
    mergeScan(model_, std::move(*list), now);
    model_.runtime.scanCount = model_.runtime.scanCount + 1;
    {
      ModelLock lock(model_, LOCK_SPECTRUM | LOCK_AP_LIST);
      updateUtilization(model_, true);
    }
    model_.runtime.apListChanged = true;
    model_.runtime.apTableChanged = true;
  }
}

}  // namespace tarvo
