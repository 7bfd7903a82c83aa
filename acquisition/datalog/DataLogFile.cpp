/*
 * Writes the CSV data log. Each stored frame reaches frameStored through the DataLogSink entry
 * points; it reads the model's dataLogState, opens or closes the file on a start or stop request,
 * and, while logging, builds that frame's text in one reused buffer before writing and flushing
 * it. The frame's text is an optional section or mode header, then a time field and the values.
 * All file state is guarded by one mutex, and every *Locked helper expects its caller to hold it.
 * A failed write closes the file, so rows are dropped until the log is opened again.
 */
#include "acquisition/datalog/DataLogFile.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>

#include "acquisition/datalog/FixedDecimals.h"
#include "core/ValueFormat.h"
#include "engine/services/FileUtils.h"

namespace tarvo {

namespace {

const char* const SPECTRUM_MODE_HEADER = "Spectrum Mode :: Frequency: MHz :: Amplitude: dBm";

// Local calendar time of a wall-clock time in milliseconds.
std::tm localTime(int64_t ms) {
  // Floors rather than truncates, so -1 ms becomes (-1 - 999) / 1000 = -1 s, not 0.
  std::time_t t = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  std::tm tm{};
  // Falls back to UTC fields when the local conversion fails.
  if (!localtime_r(&t, &tm)) gmtime_r(&t, &tm);
  return tm;
}

// Row label, then `lead`, then count values of startMHz + i * numerator / denominator; for example
// i = 1 with 100/255 gives 2400.392, printed "2400.4".
std::string buildFrequencyRow(const char* lead, int count, double startMHz, double numerator, double denominator,
                              bool wholeMHz) {
  std::string row = "Freq (MHz):,";
  row += lead;
  for (int i = 0; i < count; ++i) {
    if (i) row += ',';
    // Double precision and the C library's own %.1f rounding, as the accessory's tools expect.
    row += wholeMHz ? formatC("%d", static_cast<int>(startMHz) + i)
                    : formatC("%.1f", startMHz + i * numerator / denominator);
  }
  row += '\n';
  return row;
}

// Milliseconds between two roll-mode samples: one trace's time span over its sample count,
// truncated. 0 when the capability record gives nothing sensible.
int64_t rollSampleSpacingMs(float secondsPerDivision, int32_t samplesPerTrace) {
  if (samplesPerTrace <= 0) return 0;
  const double ms = static_cast<double>(secondsPerDivision) * 1000.0 * TIMEBASE_DIVISIONS / samplesPerTrace;
  // The negated comparison also rejects NaN, which fails every comparison.
  if (!(ms >= 0.0) || ms > 1e12) return 0;
  return static_cast<int64_t>(ms);
}

}  // namespace

DataLogFile& DataLogFile::getInstance() {
  // Created on first call and never destroyed, so its destructor does not run at process exit.
  static DataLogFile* instance = new DataLogFile(AnalyzerModel::getInstance(), eng::systemClock());
  return *instance;
}

DataLogFile::DataLogFile(AnalyzerModel& model, const eng::Clock& clock) : model_(model), clock_(clock) {}

DataLogFile::~DataLogFile() {
  std::lock_guard<std::mutex> lock(mutex_);
  closeLocked();
}

void DataLogFile::setDirectory(const std::string& directory) {
  std::lock_guard<std::mutex> lock(mutex_);
  directory_ = directory;
}

void DataLogFile::setOutputPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  outputPath_ = path;
}

bool DataLogFile::isOpen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return file_ != nullptr;
}

std::string DataLogFile::path() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return path_;
}

int64_t DataLogFile::logStartMs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return logStartMs_;
}

// ---------------------------------------------------------------------------------------------
// Opening and closing

std::string DataLogFile::newFilePathLocked(int64_t nowMs, std::string& stamp) const {
  std::string dir = directory_.empty() ? eng::FileUtils::getInstance().getWritablePath() : directory_;
  // A trailing slash is added so the file name joins the directory rather than extending its last
  // component.
  if (!dir.empty() && dir.back() != '/') dir += '/';
  const std::tm tm = localTime(nowMs);
  // tm_year counts from 1900 and tm_mon from 0, hence the +1900 and +1.
  stamp = formatC("%d%.2d%.2d_%.2d%.2d%.2d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
  return dir + "Tarvo_" + stamp;
}

bool DataLogFile::openLocked(int64_t nowMs) {
  // An open file is kept as it is, with its path and start time.
  if (file_) return true;
  std::string path;
  std::FILE* f = nullptr;
  if (!outputPath_.empty()) {
    path = outputPath_;
    // "w" truncates an existing file at this path.
    f = std::fopen(path.c_str(), "w");
  } else {
    // Two logs started within one second would share a name; the second must not truncate the
    // first, so an existing name gets a numbered sibling.
    std::string stamp;
    const std::string base = newFilePathLocked(nowMs, stamp);
    path = base + ".csv";
    for (int n = 2; n < 1000; ++n) {
      // "wx" fails with EEXIST on an existing name; any other error ends the search, and after
      // _999 f stays null.
      f = std::fopen(path.c_str(), "wx");
      if (f || errno != EEXIST) break;
      path = base + "_" + std::to_string(n) + ".csv";
    }
  }
  if (!f) {
    std::fprintf(stderr, "data log: cannot create %s (%s); rows are dropped\n", path.c_str(), std::strerror(errno));
    return false;
  }
  file_ = f;
  path_ = path;
  // The start time is set only by a successful open.
  logStartMs_ = nowMs;
  return true;
}

void DataLogFile::closeLocked() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  // logStartMs_ is left as it is here; stopLog and the stop branch reset it, but a failed write
  // does not.
  path_.clear();
}

bool DataLogFile::startLog() { return startLog(clock_.nowMs()); }

bool DataLogFile::startLog(int64_t nowMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  return openLocked(nowMs);
}

void DataLogFile::stopLog() {
  std::lock_guard<std::mutex> lock(mutex_);
  closeLocked();
  logStartMs_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Text pieces

std::string DataLogFile::modeHeader(FrameKind kind) const {
  if (kind != FrameKind::POWER) return std::string(SPECTRUM_MODE_HEADER) + "\n";
  const auto info = model_.deviceInfo();
  // One eighth of the power range per division; for example -80 to 0 dBm gives 10 dBm/div.
  const float span = (info->powerMaxDbm - info->powerMinDbm) * 0.125f;
  const std::string perDivision = std::isnan(span) ? "--" : formatSI(2, span);
  return "time:," + formatSI(0, model_.secondsPerDivision()) + ",s/div," + " Power:," + perDivision + ",dBm/div,\n";
}

std::string DataLogFile::frequencyRow(int band, int generationCode) {
  // Built once, on first use, and shared by every later call; for example ROW_5G's last value is
  // 5145 + 511 * 715 / 511 = 5860.0.
  static const std::string COARSE_2G4 = buildFrequencyRow(" ", 96, 2400.0, 1.0, 1.0, true);
  static const std::string FINE_2G4 = buildFrequencyRow("", 245, 2400.0, 100.0, 255.0, false);
  static const std::string ROW_5G = buildFrequencyRow(" ", 512, 5145.0, 715.0, 511.0, false);
  if (band == BAND_5G) return ROW_5G;
  if (band == BAND_2G4) {
    if (generationCode == GENERATION_TARVO) return COARSE_2G4;
    if (generationCode == GENERATION_TARVO2 || generationCode == GENERATION_TARVO25) return FINE_2G4;
  }
  // Any other band or generation gets no frequency line at all.
  return {};
}

std::string DataLogFile::sectionHeader(FrameKind kind, bool includeModeHeader) const {
  std::string text = kind == FrameKind::POWER ? "Power\n" : "Spectrum\n";
  if (includeModeHeader) text += modeHeader(kind);
  if (kind != FrameKind::POWER)
    text += frequencyRow(kind == FrameKind::SWEEP_5G ? BAND_5G : BAND_2G4, model_.deviceInfo()->generationCode);
  return text;
}

std::string DataLogFile::timeFieldLocked(bool absolute, int64_t nowMs, int64_t offsetMs) {
  if (absolute) {
    const std::tm tm = localTime(nowMs);
    return formatC("%d-%.2d-%.2d %.2d:%.2d:%.2d.000,", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                   tm.tm_min, tm.tm_sec);
  }
  // Without a recorded start, this moment becomes the start, so the first relative row reads
  // 0.000.
  if (logStartMs_ == 0) logStartMs_ = nowMs;
  // For example start 1000, now 3500 and offset 250 give "2.750,".
  return formatC("%0.3f,", static_cast<double>(nowMs + offsetMs - logStartMs_) / 1000.0);
}

std::string DataLogFile::timeField(bool absolute, int64_t nowMs, int64_t offsetMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  return timeFieldLocked(absolute, nowMs, offsetMs);
}

std::string DataLogFile::valuesRow(const float* values, int count) {
  std::string row;
  appendValuesRow(row, values, count);
  return row;
}

void DataLogFile::appendValuesRow(std::string& out, const float* values, int count) {
  // Null or empty input still ends the line.
  if (!values || count <= 0) {
    out += '\n';
    return;
  }
  // Written in place: room for the longest value and a comma each, then cut to what was written.
  const size_t start = out.size();
  // For example 3 values reserve 3 * 46 + 1 = 139 bytes past start.
  out.resize(start + static_cast<size_t>(count) * (FIXED4_LONGEST + 1) + 1);
  char* const end = out.data() + out.size() - 1;  // the last place is the newline's
  char* at = writeFixed4Row(out.data() + start, end, values, count);
  *at++ = '\n';
  // Cuts off the unused tail of the reservation.
  out.resize(static_cast<size_t>(at - out.data()));
}

bool DataLogFile::writeLocked(const std::string& text) {
  // With no file or no text, nothing is written and false is returned.
  if (!file_ || text.empty()) return false;
  // Flushed at once, so that a full disk shows here and not at some later close.
  const size_t written = std::fwrite(text.data(), 1, text.size(), file_);
  if (written == text.size() && std::fflush(file_) == 0) return true;
  std::fprintf(stderr, "data log: writing %s failed (%s); log closed\n", path_.c_str(), std::strerror(errno));
  closeLocked();
  return false;
}

bool DataLogFile::writeText(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  return writeLocked(text);
}

// ---------------------------------------------------------------------------------------------
// The logging step after each stored frame

void DataLogFile::frameStored(FrameKind kind, const float* values, int count, int64_t nowMs, bool roll) {
  if (!values || count <= 0) return;  // nothing was stored
  std::lock_guard<std::mutex> lock(mutex_);

  // The menu writes dataLogState at any time; compare-and-swap so its request made while this
  // frame is handled is not overwritten.
  std::atomic_ref<int32_t> state(model_.runtime.dataLogState.raw);
  // Relaxed order suffices because the mutex serialises this method's own writes and only the
  // value itself is exchanged.
  int32_t current = state.load(std::memory_order_relaxed);
  bool first = false;
  bool logging = false;
  if (current == DATALOG_START_REQUESTED) {
    // The open's result is not checked: the state still moves to logging, and with no file the
    // check on file_ below skips the rows.
    openLocked(nowMs);
    // If the menu changed the state since the load, the exchange fails and that new request is
    // acted on at the next frame.
    state.compare_exchange_strong(current, DATALOG_LOGGING, std::memory_order_relaxed);
    first = true;
    logging = true;
  } else if (current == DATALOG_LOGGING) {
    logging = true;
  } else if (current == DATALOG_STOP_REQUESTED) {
    closeLocked();
    logStartMs_ = 0;
    state.compare_exchange_strong(current, DATALOG_IDLE, std::memory_order_relaxed);
  }

  if (logging) {
    // The exchange clears the flag, so each configure acknowledgement yields exactly one mode
    // header.
    const bool includeMode = logNeedsHeader_.exchange(false, std::memory_order_relaxed) || first;
    bool kindChanged = false;
    // lastFrameWasBand2_ is true after a 5 GHz frame, so a 2.4 GHz sweep after a 5 GHz one, a 5
    // GHz after a 2.4 GHz one, or a sweep after power starts a section.
    switch (kind) {
      case FrameKind::POWER: kindChanged = !lastFrameWasPower_; break;
      case FrameKind::SWEEP_2G4: kindChanged = lastFrameWasPower_ || lastFrameWasBand2_; break;
      case FrameKind::SWEEP_5G: kindChanged = lastFrameWasPower_ || !lastFrameWasBand2_; break;
    }
    if (file_) {
      std::string& text = text_;  // its buffer serves every frame
      text.clear();
      if (first || kindChanged)
        text += sectionHeader(kind, includeMode);
      else if (includeMode)
        text += modeHeader(kind);
      // Each roll sample gets its own row, offset k * spacing; for example spacing 10 ms and three
      // samples give offsets 0, 10 and 20 ms, and only the very first sample of a file gets the
      // absolute date.
      if (roll) {
        const int64_t spacing = rollSampleSpacingMs(model_.secondsPerDivision(), model_.deviceInfo()->powerSamplesPerTrace);
        for (int k = 0; k < count; ++k) {
          text += timeFieldLocked(first && k == 0, nowMs, k * spacing);
          appendValuesRow(text, values + k, 1);
        }
      } else {
        text += timeFieldLocked(first, nowMs, 0);
        appendValuesRow(text, values, count);
      }
      // A failed write closes the file but leaves the state at logging, so later frames are
      // skipped until a new start.
      writeLocked(text);
    }
  }

  // Updated for every stored frame, logged or not, so the next section decision compares with the
  // latest data.
  lastFrameWasPower_ = kind == FrameKind::POWER;
  lastFrameWasBand2_ = kind == FrameKind::SWEEP_5G;
}

void DataLogFile::sweepStored(int band, const float* values, int count, int64_t nowMs) {
  // Frames of any other band are ignored.
  if (band != BAND_2G4 && band != BAND_5G) return;
  frameStored(band == BAND_5G ? FrameKind::SWEEP_5G : FrameKind::SWEEP_2G4, values, count, nowMs, false);
}

void DataLogFile::powerTraceStored(const float* samples, int count, int64_t nowMs) {
  frameStored(FrameKind::POWER, samples, count, nowMs, false);
}

void DataLogFile::rollSamplesStored(const float* samples, int count, int64_t nowMs) {
  frameStored(FrameKind::POWER, samples, count, nowMs, true);
}

// Read and cleared by the next logged frame.
void DataLogFile::configureAcknowledged() { logNeedsHeader_.store(true, std::memory_order_relaxed); }

}  // namespace tarvo
