// RecordingWriter: an attached accessory's byte stream, written as a recording in the layout
// demo playback replays.
//
// The writer cuts the stream into whole frames by the length rules of the generation the
// packet handler recognised, and keeps what a demo recording holds: the newest discover
// response and the newest configure acknowledgement after it (both frozen once the first data
// frame is written), then every data frame of the kinds it was asked to keep, of the sizes
// demo playback feeds (sweeps of either band, power frames), and SSID scan frames. Frames go to
//
//   <folder>/packets/<Gen>/<Gen>_discover.bin, _settings.bin,
//   _spectrum<Signal>.bin, _spectrum5GHz<Signal>.bin, _power<Signal>.bin, _ssid.bin
//
// each a plain concatenation of whole frames of its kind. Nothing is created before the first
// data frame; then the discover and settings files are written and every later frame is
// appended as it arrives (flushed after each chunk), so a recording cut short by a crash or a
// full disk ends at most in one partial frame, which playback never feeds. A failed write ends
// the recording (failure() says why); what was written stays.
//
// Not thread-safe: one thread adds, or the caller serialises.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/DomainTypes.h"

namespace tarvo {

// Which data frames a recording keeps.
struct RecordingContent {
  bool sweeps2G4 = true;
  bool sweeps5G = true;
  bool power = true;
  bool scans = true;
  // One mode and band (tarvo-cli record): the sweeps of `band` or the power frames; scans with
  // `ssid` in spectrum mode.
  static RecordingContent forMode(bool powerMode, int band, bool ssid);
};

class RecordingWriter {
 public:
  explicit RecordingWriter(RecordingContent keep = {}, int signal = DEMO_SIGNAL_WIFI);
  ~RecordingWriter();
  RecordingWriter(const RecordingWriter&) = delete;
  RecordingWriter& operator=(const RecordingWriter&) = delete;

  // A chunk of the accessory's stream. `generation` is the code of the packet handler's
  // current decoder (0 before a discover response was accepted): frames are cut by that
  // generation's length rules. Frames are cut whether or not a recording runs, so one started
  // later begins with the discover response and acknowledgement seen before.
  void add(const uint8_t* bytes, int length, int generation);

  // Records into `folder` from now on (a running recording is stopped first); the counters
  // start again at 0. The folder is created with the first data frame.
  void start(const std::string& folder);
  // Ends the recording and closes its files. Returns an empty string, or what went wrong: the
  // write failure, or why nothing was written ("no discover response was recorded", ...).
  std::string stop();
  // The accessory went away: the next stream starts a new conversation (a running recording
  // is stopped first).
  void forgetConversation();
  bool started() const { return started_; }
  // Started, not stopped, and no write failed.
  bool recording() const { return started_ && failure_.empty(); }

  const std::string& folder() const { return folder_; }
  // The files created so far, in the order they were created.
  const std::vector<std::string>& written() const { return written_; }
  const std::string& failure() const { return failure_; }

  int generation() const { return generation_; }
  bool haveDiscover() const { return !discover_.empty(); }
  bool haveAcknowledge() const { return !settings_.empty(); }
  long dataFrames() const { return dataFrames_; }
  long scanFrames() const { return scanFrames_; }
  long skippedFrames() const { return skipped_; }

 private:
  enum Kind { SWEEPS_2G4, SWEEPS_5G, POWER, SCANS, KIND_COUNT };
  struct Output {
    std::FILE* file = nullptr;
  };
  void frame(const uint8_t* f, int length);
  void keep(Kind kind, const uint8_t* f, int length);
  bool openFolder();
  std::string pathOf(Kind kind) const;
  std::string prefix() const;
  bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
  void fail(const std::string& what);
  void closeFiles();
  void flush();

  RecordingContent keep_;
  int signal_;
  int generation_ = 0;
  std::vector<uint8_t> buffer_;
  std::vector<uint8_t> discover_, settings_;

  bool started_ = false;
  bool folderOpen_ = false;  // discover and settings written
  bool dirty_ = false;       // frames appended since the last flush
  std::string folder_;
  std::string failure_;
  std::vector<std::string> written_;
  Output outputs_[KIND_COUNT];
  long dataFrames_ = 0, scanFrames_ = 0, skipped_ = 0;
};

}  // namespace tarvo
