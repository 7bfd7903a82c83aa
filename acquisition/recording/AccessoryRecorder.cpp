/*
 * Drives one RecordingWriter from the model's recordState. Each public entry point takes the mutex
 * before touching the writer. applyLocked turns a start request into a fresh writer folder and a
 * stop request into stopLocked. stopLocked resets recordState to idle and keeps the writer's
 * complaint. State moves out of a requested value by compare-exchange, so a request the menu
 * writes at the same moment is not overwritten.
 */
#include "acquisition/recording/AccessoryRecorder.h"

#include <atomic>
#include <cstdio>
#include <ctime>

#include "acquisition/recording/RecordingFolders.h"
#include "engine/services/FileUtils.h"

namespace tarvo {

namespace {

// Moves recordState from `from` to `to` unless the menu changed it meanwhile.
bool advanceState(AnalyzerModel& model, int32_t from, int32_t to) {
  // A false return means recordState was no longer `from`. Only that one word is exchanged, so
  // relaxed ordering is enough.
  return std::atomic_ref<int32_t>(model.runtime.recordState.raw).compare_exchange_strong(from, to,
                                                                                        std::memory_order_relaxed);
}

}  // namespace

AccessoryRecorder::AccessoryRecorder(AnalyzerModel& model, std::string root)
    : model_(model), root_(std::move(root)), writer_(RecordingContent{}, DEMO_SIGNAL_WIFI) {}

AccessoryRecorder::~AccessoryRecorder() {
  std::lock_guard lock(mutex_);
  stopLocked();
}

void AccessoryRecorder::dataReceived(const uint8_t* bytes, int count, int generation) {
  std::lock_guard lock(mutex_);
  applyLocked();
  writer_.add(bytes, count, generation);
  // A writer failure leaves the state at RECORDING while the writer no longer records. Stopping
  // here returns recordState to idle and keeps the complaint.
  if (model_.runtime.recordState == RECORD_RECORDING && !writer_.recording()) stopLocked();
}

void AccessoryRecorder::apply() {
  std::lock_guard lock(mutex_);
  applyLocked();
}

void AccessoryRecorder::deviceRemoved() {
  std::lock_guard lock(mutex_);
  stopLocked();
  writer_.forgetConversation();
}

std::string AccessoryRecorder::folder() const {
  std::lock_guard lock(mutex_);
  return writer_.folder();
}

std::string AccessoryRecorder::problem() const {
  std::lock_guard lock(mutex_);
  return problem_;
}

void AccessoryRecorder::applyLocked() {
  const int32_t state = model_.runtime.recordState;
  if (state == RECORD_START_REQUESTED) {
    if (!model_.isConnected()) {
      // A start with no accessory connected falls back to idle without creating any folder.
      advanceState(model_, RECORD_START_REQUESTED, RECORD_IDLE);
      return;
    }
    // The folder is named after the current wall-clock second. newRecordingFolder appends a suffix
    // when that name is taken.
    const std::string root = root_.empty() ? recordingsRoot() : root_;
    writer_.start(newRecordingFolder(root, std::time(nullptr)));
    problem_.clear();
    if (!advanceState(model_, RECORD_START_REQUESTED, RECORD_RECORDING)) applyLocked();  // stopped meanwhile
  } else if (state == RECORD_STOP_REQUESTED) {
    stopLocked();
  }
}

void AccessoryRecorder::stopLocked() {
  // Idle is written first, even when the writer never started, so any stop request is cleared.
  model_.runtime.recordState = RECORD_IDLE;
  if (!writer_.started()) return;
  const std::string complaint = writer_.stop();
  if (!complaint.empty()) {
    problem_ = complaint;
    std::fprintf(stderr, "Tarvo: the recording %s ended: %s\n", writer_.folder().c_str(), complaint.c_str());
  }
}

}  // namespace tarvo
