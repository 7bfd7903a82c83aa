// The acquisition controller of AccessoryCommunicationDelegate: construction, the link's
// connection callbacks, the menus' requests and the 100 ms cycle that walks the states of
// LinkState.h (or runs demo playback). The packet handler is in PacketHandler.cpp.
#include <algorithm>
#include <chrono>
#include <memory>

#include "acquisition/pipeline/AccessoryCommunicationDelegate.h"
#include "acquisition/pipeline/SettingsRules.h"
#include "acquisition/protocol/AccessoryProtocolFactory.h"

namespace tarvo {

// ---------------------------------------------------------------------------------------------
// Construction and callbacks

AccessoryCommunicationDelegate::AccessoryCommunicationDelegate(AnalyzerModel& model, eng::Clock& clock,
                                                               DecoderFactory factory)
    : model_(model), clock_(clock), factory_(std::move(factory)), log_(&noLog_) {
  // Without a factory, each decoder is created with a pointer to the same model this delegate
  // serves; a factory passed in replaces this default entirely.
  if (!factory_) factory_ = [&model](int code) { return createAccessoryProtocol(code, &model); };
  // Reserved once so the reassembly buffer rarely reallocates as chunks arrive; reset() clears it
  // but keeps this capacity.
  frameBuffer_.reserve(1000);
  // One scratch buffer serves both frame kinds, so it is sized to the larger capacity: max(512,
  // 1000) gives 1000 floats.
  decoded_.resize(std::max(SPECTRUM_DECODE_CAPACITY, POWER_DECODE_CAPACITY));
}

// The controller thread calls runCycle on this object, so it is joined before any member is
// destroyed.
AccessoryCommunicationDelegate::~AccessoryCommunicationDelegate() { stopController(); }

// A null sink falls back to the member no-op log, so every later log_.load() can be called without
// a null check.
void AccessoryCommunicationDelegate::setDataLogSink(DataLogSink* sink) { log_ = sink ? sink : &noLog_; }

void AccessoryCommunicationDelegate::reset() {
  // The thread is joined before cycleMutex_ is taken: runCycle takes that mutex every cycle, so
  // joining while holding it could wait forever.
  stopController();
  // The locks are taken in the documented order, cycle before handler.
  std::lock_guard cycle(cycleMutex_);
  std::lock_guard handler(handlerMutex_);
  frameBuffer_.clear();
  decoder_.reset();
  decoderGeneration_ = 0;
  resetAccumulators();
  rollCountdown_ = 0;
  for (HeatMapCounter& counter : heatMaps_) counter.invalidate();
  demo_.reset();
  // Rebuilt in place, so a field added to LinkState later is reset too.
  std::destroy_at(&link_);
  // The controller thread is already joined at this point, so it cannot run a cycle against the
  // half-rebuilt link state.
  std::construct_at(&link_);
}

bool AccessoryCommunicationDelegate::shouldConnect(bool preapproved, bool identityMatches) const {
  // A block wins over both inputs, so even a preapproved device is refused.
  if (model_.runtime.connectionsBlocked) return false;
  return preapproved || identityMatches;
}

void AccessoryCommunicationDelegate::deviceAdded(CommandQueue* link, const void* device) {
  // runCycle reads link_.link and link_.device under this same mutex, so a cycle sees either the
  // old pair or the new one, never a mix.
  std::lock_guard cycle(cycleMutex_);
  {
    std::lock_guard handler(handlerMutex_);
    // Segments already collected from the previous source must not combine with the new
    // accessory's frames into one sweep or trace.
    resetAccumulators();
  }
  // Bytes left over from demo playback must not prefix the accessory's stream, and whatever
  // demo playback discovered is not this accessory.
  link_.discardBuffer = true;
  link_.discovered = false;
  link_.link = link;
  link_.device = device;
  model_.setConnected(true);
  // The next live cycle sends the discover command. The scan fields below go back to zero, and
  // acknowledgedStep restarts the scan timer once the accessory acknowledges its configuration.
  link_.state = STATE_START_DISCOVERY;
  link_.lastScanCheckMs = 0;
  link_.scanStartMs = 0;
  link_.scanDue = false;
  link_.scanFrames = 0;
  model_.runtime.scanInProgress = false;
}

// The arguments are ignored: whatever link is held is dropped.
void AccessoryCommunicationDelegate::deviceRemoved(CommandQueue*, const void*, int) {
  std::lock_guard cycle(cycleMutex_);
  {
    std::lock_guard handler(handlerMutex_);
    resetAccumulators();
  }
  // With both pointers null, the next runCycle takes the demo branch.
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
// Controller

void AccessoryCommunicationDelegate::requestStop() {
  // Before discovery there is nothing to stop, and the controller keeps its discovery loop.
  if (!link_.discovered) return;
  // Cancelling the pending reconfiguration makes stoppedStep return early, so the accessory stays
  // in the stopped state until a menu request moves it.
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
  // The pause is set first, so a requestData that runs before the stop lands also sees ACQ_STOPPED
  // and heads to STATE_STOP by itself.
  model_.runtime.acquisitionPause = ACQ_STOPPED;
  requestStop();
}

void AccessoryCommunicationDelegate::runAcquisition() {
  model_.runtime.acquisitionPause = ACQ_RUN;
  // Before discovery only the pause changes; requestData reads it once the link is discovered.
  if (link_.discovered) link_.state = STATE_REQUEST_DATA;
}

void AccessoryCommunicationDelegate::singleShot() {
  model_.runtime.acquisitionPause = ACQ_SINGLE_ARMED;
  if (!link_.discovered) return;
  // The stores are cleared on the next acknowledgement, so the single capture starts from empty
  // stores under a fresh configuration.
  link_.resetStores = true;
  link_.state = STATE_CONFIGURE;
}

void AccessoryCommunicationDelegate::startController() {
  // threadRunning stays true until the loop's last line, so a call made while the thread runs does
  // nothing.
  if (link_.threadRunning) return;
  // A thread that has already left its loop is still joinable. Assigning a new std::thread over it
  // would call std::terminate.
  if (thread_.joinable()) thread_.join();
  link_.stopThread = false;
  link_.threadRunning = true;
  thread_ = std::thread([this] {
    using namespace std::chrono;
    while (!link_.stopThread) {
      const auto t0 = steady_clock::now();
      runCycle();
      std::unique_lock lock(wakeMutex_);
      // The wait ends 100 ms after the cycle began, so the period holds whatever the cycle took: a
      // 30 ms cycle waits 70 ms. The predicate returns at once when stopThread is set.
      wake_.wait_until(lock, t0 + milliseconds(CONTROLLER_CYCLE_MS), [this] { return link_.stopThread.load(); });
    }
    link_.threadRunning = false;
  });
}

void AccessoryCommunicationDelegate::stopController() {
  {
    std::lock_guard lock(wakeMutex_);
    // stopThread is stored under wakeMutex_, so it cannot fall between the thread's predicate
    // check and its wait. A store there would lose the notification and delay the stop by up to
    // one period.
    link_.stopThread = true;
  }
  wake_.notify_all();
  // The joinable check makes repeated calls harmless, such as the destructor running after reset.
  if (thread_.joinable()) thread_.join();
}

void AccessoryCommunicationDelegate::runCycle() {
  std::lock_guard cycle(cycleMutex_);
  CommandQueue* link = link_.link;
  const void* device = link_.device;
  // A live cycle needs both pointers, and deviceRemoved clears both, so demo playback runs
  // whenever no accessory is attached.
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
  // The SSID interval is measured from the acknowledgement.
  link_.lastScanCheckMs = now;
  // This is true only in spectrum mode with SSID on, outside the waterfall, and with a refresh of
  // 0. In that case requestData asks for a scan instead of a sweep.
  link_.scanDue = model_.isSpectrumMode() && model_.spectrum.ssidEnabled != 0 && !isWaterfall(model_) &&
                  model_.spectrum.ssidRefreshSeconds == 0.0f;
}

void AccessoryCommunicationDelegate::stoppedStep() {
  // The requests are read before the state moves and cleared after, each only as the raise that
  // was read: a menu request that lands in between (it raises the flags, then sets state 9)
  // keeps its flags and leaves state 11 again after its stop.
  const uint32_t reconfigure = link_.reconfigure.token();
  // With no reconfiguration pending, a plain stop stays in the stopped state.
  if (reconfigure == 0) return;
  // A full reconfiguration goes back to configure. A bare reconfigure, raised by the SSID timer,
  // only requests data again.
  const uint32_t full = link_.reconfigureFull.token();
  if (stoppedSeam_) stoppedSeam_(STOPPED_FLAGS_READ);
  // Moved meanwhile (a stop, a run, a reconfiguration): nothing was acted on, nothing is cleared.
  if (!link_.advance(STATE_STOPPED, full ? STATE_CONFIGURE : STATE_REQUEST_DATA)) return;
  if (stoppedSeam_) stoppedSeam_(STOPPED_STATE_LEFT);
  // Each consume clears only the raise that was read. A raise landing after the read stays set for
  // the next pass.
  link_.reconfigureFull.consume(full);
  link_.reconfigure.consume(reconfigure);
}

void AccessoryCommunicationDelegate::queueCommand(CommandQueue* link, int tag, int length,
                                                  const std::function<int(uint8_t*, int)>& build) {
  // A nonpositive length means nothing is built or queued.
  if (length <= 0) return;
  std::vector<uint8_t> command(static_cast<size_t>(length));
  const int written = build(command.data(), length);
  if (written <= 0) return;  // nothing queued; the machine goes on as if sent
  // The clamp keeps a builder that reports more than the capacity from padding the command with
  // zero bytes.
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
    // A refresh whose whole seconds are 0 skips this timer. With a refresh of 5 and a last check
    // at 10000 ms, the stream stops at 15000 ms with scanDue set, so the next request is a scan.
    const int64_t s = wholeSeconds(model_.spectrum.ssidRefreshSeconds);
    if (s > 0) {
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

  // Read again because the timer may have moved the state to STATE_STOP.
  state = link_.state;
  switch (state) {
    case STATE_START_DISCOVERY:
      link_.discovered = false;
      queueCommand(link, TAG_DISCOVER, SHORT_COMMAND_LENGTH,
                   [](uint8_t* out, int cap) { return buildShortCommand(COMMAND_DISCOVER, out, cap); });
      link_.advance(state, STATE_AWAIT_DISCOVER);
      break;
    case STATE_DISCOVERED:
      link_.discovered = true;
      // Every fresh discovery clears the stores at its first acknowledgement. Only the Tarvo
      // generation gets one sweep request ahead of its first power request.
      link_.resetStores = true;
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
      // With no decoder to build a configure command, the controller goes back to discovery.
      if (!haveDecoder) {
        link_.advance(state, STATE_START_DISCOVERY);
        break;
      }
      if (!command.empty()) link->enqueue(std::move(command), TAG_CONFIGURE);
      // If no acknowledgement arrives within CONFIGURE_RETRY_CYCLES cycles of 100 ms, the
      // configure command is sent again.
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
        // A decoder that repeats requests, or no decoder at all, needs no stop command and goes
        // straight to stopped. Any other decoder sends a stop request and waits for its
        // acknowledgement.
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
    // With no decoder the state stays put, and the request is tried again next cycle.
    if (!decoder_) return;
    AccessoryProtocol& decoder = *decoder_;
    repeats = decoder.repeatsRequests();

    const auto info = model_.deviceInfo();
    const bool ssid = model_.spectrum.ssidEnabled != 0;
    const bool waterfall = isWaterfall(model_);
    const bool fixedCycle = info->fixedScanCycle;

    const int pause = model_.runtime.acquisitionPause;
    // A stopped run or a captured single shot sends nothing and stops. scanInProgress is kept only
    // for a fixed-cycle SSID scan under the waterfall.
    if (pause == ACQ_STOPPED || pause == ACQ_SINGLE_CAPTURED) {
      if (!(ssid && fixedCycle && waterfall)) model_.runtime.scanInProgress = false;
      link_.advance(STATE_REQUEST_DATA, STATE_STOP);
      return;
    }
    // Any other pause value leaves the state unchanged and sends nothing.
    if (pause != ACQ_RUN && pause != ACQ_SINGLE_ARMED) return;

    // Commands are only collected under handlerMutex_; they are enqueued after it is released.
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
        // With a nonzero refresh, sweeps run until the timer sets scanDue. With a refresh of 0,
        // every request is a scan.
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
      if (waterfall) {
        scanning = false;
        link_.lastScanCheckMs = now;
        link_.scanStartMs = 0;
      } else if (scan && decoder.canScan()) {
        build(decoder.scanRequestLength(), [&](uint8_t* o, int c) { return decoder.buildScanRequest(o, c); });
      }
      if (sweep && decoder.canSweep()) sweepRequest();
    } else if (decoder.canCapturePower()) {
      // The priming sweep goes out once, ahead of the first power request after discovery.
      if (link_.primeSweep) {
        sweepRequest();
        link_.primeSweep = false;
      }
      build(decoder.powerRequestLength(), [&](uint8_t* o, int c) { return decoder.buildPowerRequest(o, c); });
    }
    model_.runtime.scanInProgress = scanning;
  }
  for (auto& command : commands) link->enqueue(std::move(command), TAG_DATA_REQUEST);
  // A repeating decoder stays in this state and requests again next cycle. Moving from
  // REQUEST_DATA keeps a stop that landed meanwhile.
  link_.advance(STATE_REQUEST_DATA, repeats ? STATE_REQUEST_DATA : STATE_STREAMING);
}

}  // namespace tarvo
