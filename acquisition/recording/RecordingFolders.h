// Recording folders: what one holds, and the list the demo menu offers.
//
// A recording folder has the demo-recording layout (RecordingWriter.h): packets/<Gen>/ with the
// discover response, the configure acknowledgement and data files of one generation. It is
// playable when the discover file is exactly one discover response of a known generation, the
// settings file begins with a whole acknowledgement, and at least one sweep or power file holds
// a whole frame. A trailing partial frame (a recording cut short) is not counted and never
// played. Anything else is listed as damaged (the files of a known generation are there but
// unusable) or of an unknown layout (no packets/<Gen>/ discover file at all).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "core/DomainTypes.h"

namespace tarvo {

struct RecordingSummary {
  enum class Status { OK, DAMAGED, UNKNOWN };
  Status status = Status::UNKNOWN;
  std::string folder;    // as given
  std::string name;      // its last path component
  int hardware = -1;     // the demoHardware row of its generation, -1 when unknown
  int signal = -1;       // the signal name its data files carry (the first with frames of WIFI, NONE, DECT, DSS)
  long sweeps2G4 = 0;    // whole frames in each data file of that signal
  long sweeps5G = 0;
  long powerFrames = 0;
  bool scans = false;    // an SSID file is there
  double seconds = 0;    // one pass of demo playback over its longest data file
  int64_t startedUnix = 0;  // from a <YYYYMMDD>_<hhmmss> name (local time), else the discover file's time
  std::string problem;      // why it is damaged or unknown
  DeviceInfo device;        // what its discover response describes (playable recordings)

  bool playable() const { return status == Status::OK; }
  // The demo menu's picker row: "<name> <generation> <m:ss>", or "<name> DAMAGED" /
  // "<name> UNKNOWN LAYOUT".
  std::string pickerTitle() const;
};

RecordingSummary inspectRecording(const std::string& folder);

// The sub-folders of `root` (not files, not hidden entries), newest first; an unreadable or
// missing root gives an empty list.
std::vector<RecordingSummary> listRecordings(const std::string& root);

// <writable directory>recordings (no trailing "/").
std::string recordingsRoot();
// "<YYYYMMDD>_<hhmmss>" in local time.
std::string recordingFolderName(std::time_t when);
// A path below `root` named after `when` that does not exist yet ("_2", "_3", ... appended when
// needed). Nothing is created.
std::string newRecordingFolder(const std::string& root, std::time_t when);

// "m:ss" (or "h:mm:ss" from an hour on) of whole seconds.
std::string formatRecordingLength(double seconds);

}  // namespace tarvo
