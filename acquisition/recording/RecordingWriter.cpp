/*
 * Cuts the accessory's byte stream into whole frames and writes the kinds a RecordingContent
 * selects into a demo-layout folder. add buffers bytes, realigns on a discover response when the
 * generation changes, and hands each complete frame to frame. frame keeps the latest discover
 * response and configure acknowledgement until the first kept data frame. keep then opens the
 * folder, writes those two frames as files and appends to one file per kind. fail records the
 * first error message and closes every file. stop reports that message or the reason nothing was
 * written, and the conversation state outlives stop until forgetConversation.
 */
#include "acquisition/recording/RecordingWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "acquisition/demo/DemoPlayback.h"
#include "acquisition/protocol/AccessoryProtocol.h"
#include "engine/services/FileUtils.h"

namespace tarvo {

namespace {

// Stream bytes kept while no generation is known (before the discover response).
constexpr size_t MAX_UNFRAMED_BYTES = 65536;

int discoverLength(int generation) {
  switch (generation) {
    case GENERATION_TARVO: return GEN1_FRAME_LENGTHS.discover;
    case GENERATION_TARVO2: return GEN2_FRAME_LENGTHS.discover;
    case GENERATION_TARVO25: return DUALBAND_FRAME_LENGTHS.discover;
    default: return 0;
  }
}

}  // namespace

RecordingContent RecordingContent::forMode(bool powerMode, int band, bool ssid) {
  RecordingContent c;
  c.sweeps2G4 = !powerMode && band != BAND_5G;
  c.sweeps5G = !powerMode && band == BAND_5G;
  c.power = powerMode;
  c.scans = !powerMode && ssid;
  return c;
}

RecordingWriter::RecordingWriter(RecordingContent keep, int signal) : keep_(keep), signal_(signal) {}

RecordingWriter::~RecordingWriter() { closeFiles(); }

void RecordingWriter::add(const uint8_t* bytes, int length, int generation) {
  if (!bytes || length <= 0) return;
  buffer_.insert(buffer_.end(), bytes, bytes + length);
  // Generation 0 means the accessory is not identified yet, so no length rule can be applied.
  if (generation == 0) {
    // Nothing can be cut yet; keep the newest bytes only.
    if (buffer_.size() > MAX_UNFRAMED_BYTES) buffer_.erase(buffer_.begin(), buffer_.end() - MAX_UNFRAMED_BYTES);
    return;
  }
  size_t at = 0;
  if (generation_ != generation) {
    // The packet handler has just accepted a discover response: the conversation starts at
    // it, and whatever came before (a half frame, noise) must not swallow it.
    for (size_t p = 0; p + 1 < buffer_.size(); ++p) {
      if (buffer_[p] != FRAME_SYNC || frameTypeOf(buffer_[p + 1]) != FRAME_DISCOVER) continue;
      const int n = frameLengthFor(generation, buffer_.data() + p, static_cast<int>(buffer_.size() - p));
      if (n > 0) {
        at = p;
        break;
      }
    }
    if (folderOpen_) {
      // Another accessory generation cannot continue this recording.
      fail("the accessory changed while recording");
    }
    // The stored response and acknowledgement belong to the previous generation and would head the
    // folder wrongly.
    discover_.clear();
    settings_.clear();
  }
  generation_ = generation;
  while (at < buffer_.size()) {
    // Capped at 1 << 30 so the size fits the int that frameLengthFor takes.
    const int available = static_cast<int>(std::min<size_t>(buffer_.size() - at, 1 << 30));
    const int n = frameLengthFor(generation, buffer_.data() + at, available);
    if (n == PROTOCOL_INCOMPLETE || n > available) break;  // the rest of the frame is still to come
    // The length rules measure an incomplete discover response as an acknowledgement; the
    // recording waits for the whole response instead.
    if (n > 0 && frameTypeOf(buffer_[at + 1]) == FRAME_DISCOVER && n < discoverLength(generation) &&
        available < discoverLength(generation))
      break;
    if (n <= 0) {  // not a frame start: resynchronise one byte on
      ++at;
      continue;
    }
    // frame sees each whole frame once; at then moves past it.
    frame(buffer_.data() + at, n);
    at += static_cast<size_t>(n);
  }
  // Only consumed bytes are dropped, so a partial frame stays at the front for the next chunk.
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(at));
  // At most one fflush per chunk, and only when keep wrote something.
  flush();
}

void RecordingWriter::frame(const uint8_t* f, int length) {
  // A frame too short to carry a type gets -1 and falls through every branch below unused.
  const int type = length >= 2 ? frameTypeOf(f[1]) : -1;
  if (type == FRAME_DISCOVER) {
    // Before the first data frame the newest response counts (a recording started later in a
    // conversation); afterwards the files hold the one the recording began with.
    if (!folderOpen_ && length == discoverLength(generation_)) {
      discover_.assign(f, f + length);
      settings_.clear();
    }
    return;
  }
  if (discover_.empty()) return;  // traffic from before this conversation
  if (type == FRAME_CONFIGURE_ACK) {
    if (!folderOpen_) settings_.assign(f, f + length);
    return;
  }
  // Data frames are dropped until an acknowledgement exists, because opening the folder writes it
  // as the settings file.
  if (settings_.empty()) return;
  // The sweep band is told by frame length alone: a frame of band1Sweep length goes to the 2.4 GHz
  // file.
  const DemoFrameSizes sizes = demoFrameSizes(generationRowOf(generation_));
  if (type == FRAME_SPECTRUM) {
    if (length == sizes.band1Sweep && keep_.sweeps2G4) {
      keep(SWEEPS_2G4, f, length);
    } else if (length == sizes.band2Sweep && keep_.sweeps5G) {
      keep(SWEEPS_5G, f, length);
    } else if (recording()) {
      ++skipped_;  // another band's sweep, or an empty sweep demo playback could not feed
    }
  } else if (type == FRAME_POWER) {
    if (length == sizes.power && keep_.power) {
      keep(POWER, f, length);
    } else if (recording()) {
      ++skipped_;
    }
  } else if (type == FRAME_SCAN && keep_.scans) {
    keep(SCANS, f, length);
  }
}

void RecordingWriter::keep(Kind kind, const uint8_t* f, int length) {
  if (!recording()) return;
  if (kind == SCANS && !folderOpen_) return;  // a recording starts with a data frame
  // The folder is opened by the first kept sweep or power frame; a failed open drops the frame.
  if (!folderOpen_ && !openFolder()) return;
  Output& out = outputs_[kind];
  // Each kind's file is created on its first frame and listed in written_.
  if (!out.file) {
    const std::string path = pathOf(kind);
    out.file = std::fopen(path.c_str(), "wb");
    if (!out.file) return fail("cannot create \"" + path + "\": " + std::strerror(errno));
    written_.push_back(path);
  }
  if (std::fwrite(f, 1, static_cast<size_t>(length), out.file) != static_cast<size_t>(length))
    return fail("cannot write \"" + pathOf(kind) + "\": " + std::strerror(errno));
  // Tells flush there is data to push to disk after this chunk.
  dirty_ = true;
  if (kind == SCANS) {
    ++scanFrames_;
  } else {
    ++dataFrames_;
  }
}

std::string RecordingWriter::prefix() const {
  return folder_ + "/" + generationRow(generationRowOf(generation_)).demoPacketPrefix;
}

std::string RecordingWriter::pathOf(Kind kind) const {
  switch (kind) {
    case SWEEPS_2G4: return prefix() + "spectrum" + demoSignalFileName(signal_, false);
    case SWEEPS_5G: return prefix() + "spectrum" + demoSignalFileName(signal_, true);
    case POWER: return prefix() + "power" + demoSignalFileName(signal_, false);
    default: return prefix() + "ssid.bin";
  }
}

bool RecordingWriter::writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    fail("cannot create \"" + path + "\": " + std::strerror(errno));
    return false;
  }
  written_.push_back(path);
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose runs even when fwrite wrote fewer bytes than asked, so the handle is always released.
  if (std::fclose(f) != 0 || !ok) {
    fail("cannot write \"" + path + "\": " + std::strerror(errno));
    return false;
  }
  return true;
}

bool RecordingWriter::openFolder() {
  // No folder is opened while the generation has no row, since prefix needs one.
  if (generationRowOf(generation_) < 0) return false;
  const std::string p = prefix();
  // Cuts the file-name stem after the last '/' to get the directory to create.
  const std::string directory = p.substr(0, p.find_last_of('/'));
  if (!eng::makeDirectories(directory)) {
    fail("cannot create \"" + directory + "\": " + std::strerror(errno));
    return false;
  }
  if (!writeFile(p + "discover.bin", discover_) || !writeFile(p + "settings.bin", settings_)) return false;
  // Set only once both header files are written; a failure leaves it false.
  folderOpen_ = true;
  return true;
}

void RecordingWriter::flush() {
  // Cleared before flushing, so a failing flush is not retried on the next chunk.
  if (!dirty_) return;
  dirty_ = false;
  for (int k = 0; k < KIND_COUNT; ++k) {
    if (outputs_[k].file && std::fflush(outputs_[k].file) != 0)
      return fail("cannot write \"" + pathOf(static_cast<Kind>(k)) + "\": " + std::strerror(errno));
  }
}

void RecordingWriter::fail(const std::string& what) {
  // Keeps only the first message.
  if (failure_.empty()) failure_ = what;
  closeFiles();
}

void RecordingWriter::closeFiles() {
  for (int k = 0; k < KIND_COUNT; ++k) {
    if (!outputs_[k].file) continue;
    // A close error also counts as a write failure, because buffered data is written out at close.
    if (std::fclose(outputs_[k].file) != 0 && failure_.empty())
      failure_ = "cannot write \"" + pathOf(static_cast<Kind>(k)) + "\": " + std::strerror(errno);
    outputs_[k].file = nullptr;
  }
}

void RecordingWriter::start(const std::string& folder) {
  // Starting again first ends the running recording and discards its result.
  if (started_) stop();
  // discover_, settings_ and generation_ are kept, so a recording started mid-conversation opens
  // with the last response and acknowledgement.
  started_ = true;
  folderOpen_ = false;
  folder_ = folder;
  failure_.clear();
  written_.clear();
  dataFrames_ = scanFrames_ = skipped_ = 0;
}

void RecordingWriter::forgetConversation() {
  if (started_) stop();
  buffer_.clear();
  discover_.clear();
  settings_.clear();
  // Back to generation 0, so the next accessory's discover response is treated as a fresh start.
  generation_ = 0;
}

std::string RecordingWriter::stop() {
  // Calling stop when nothing is running returns the last failure again, which may be empty.
  if (!started_) return failure_;
  flush();
  closeFiles();
  started_ = false;
  const bool wrote = folderOpen_;
  folderOpen_ = false;
  if (!failure_.empty()) return failure_;
  if (wrote) return {};
  // With nothing written, the first missing piece is reported in the order of the conversation:
  // discover response, acknowledgement, then data.
  if (generationRowOf(generation_) < 0 || discover_.empty()) return "no discover response was recorded";
  if (settings_.empty()) return "no configure acknowledgement was recorded";
  // Power-only content gives "no power frame was recorded"; any content with a sweep kind gives
  // the sweep message.
  return std::string("no ") + (keep_.power && !keep_.sweeps2G4 && !keep_.sweeps5G ? "power" : "sweep") +
         " frame was recorded";
}

}  // namespace tarvo
