/*
 * Inspects recording folders on disk and names new ones. inspectRecording finds the generation by
 * the first discover file present. It checks the discover and settings frames against that
 * generation's length rules and decoder, then counts whole frames in the data files of the first
 * signal that has any. From those counts and the decoded periods it derives a play length.
 * listRecordings runs it on every visible sub-folder and sorts the results newest first.
 * recordingFolderName and newRecordingFolder produce the <YYYYMMDD>_<hhmmss> names that
 * timeFromName reads back.
 */
#include "acquisition/recording/RecordingFolders.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "acquisition/demo/DemoPlayback.h"
#include "acquisition/protocol/AccessoryProtocol.h"
#include "acquisition/protocol/AccessoryProtocolFactory.h"
#include "core/AnalyzerModel.h"
#include "engine/services/FileUtils.h"

namespace tarvo {

namespace {

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Returns -1 for a missing path or anything that is not a regular file, so a directory with a data
// file's name counts as absent.
long long fileSize(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<long long>(st.st_size);
}

// Integer division drops a trailing partial frame: a 1000-byte file with 300-byte frames counts 3.
long wholeFrames(const std::string& path, int frameSize) {
  if (frameSize <= 0) return 0;
  const long long size = fileSize(path);
  return size > 0 ? static_cast<long>(size / frameSize) : 0;
}

// Local time of a "<YYYYMMDD>_<hhmmss>" name (anything may follow), or 0.
int64_t timeFromName(const std::string& name) {
  // sscanf must fill all seven fields and the separator must be '_'. Otherwise the name carries no
  // time.
  int y, mo, d, h, mi, s;
  char sep;
  if (name.size() < 15 || std::sscanf(name.c_str(), "%4d%2d%2d%c%2d%2d%2d", &y, &mo, &d, &sep, &h, &mi, &s) != 7 ||
      sep != '_')
    return 0;
  // This is a range check only. A day 31 in a shorter month is passed on to mktime, which
  // normalises it, and seconds up to 60 allow a leap second.
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return 0;
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  // -1 lets mktime decide whether daylight saving applied at that local time.
  t.tm_isdst = -1;
  const std::time_t when = std::mktime(&t);
  // mktime's failure value becomes 0, the same "no time" as an unparseable name.
  return when == static_cast<std::time_t>(-1) ? 0 : static_cast<int64_t>(when);
}

RecordingSummary damaged(RecordingSummary r, const std::string& problem) {
  r.status = RecordingSummary::Status::DAMAGED;
  r.problem = problem;
  return r;
}

}  // namespace

std::string formatRecordingLength(double seconds) {
  // Negative, NaN and infinite lengths show as 0:00. lround rounds to the nearest second, so 59.5
  // shows as 1:00.
  const long total = seconds > 0 && std::isfinite(seconds) ? std::lround(seconds) : 0;
  char text[32];
  // From an hour on the hours get their own field: 3725 seconds gives 1:02:05.
  if (total >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  return text;
}

std::string RecordingSummary::pickerTitle() const {
  switch (status) {
    case Status::OK: return name + " " + generationRow(hardware).demoLabel + " " + formatRecordingLength(seconds);
    case Status::DAMAGED: return name + " DAMAGED";
    default: return name + " UNKNOWN LAYOUT";
  }
}

RecordingSummary inspectRecording(const std::string& folder) {
  RecordingSummary r;
  r.folder = folder;
  std::string trimmed = folder;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  r.name = trimmed.substr(trimmed.find_last_of('/') + 1);
  r.startedUnix = timeFromName(r.name);

  // Which generation: the first packets/<Gen>/<Gen>_discover.bin there is.
  std::string prefix;
  // Rows are tried in order, so a folder holding discover files of several generations is read as
  // the lowest matching row's.
  for (int row = 0; row < GENERATION_ROW_COUNT; ++row) {
    const std::string p = trimmed + "/" + generationRow(row).demoPacketPrefix;
    if (exists(p + "discover.bin")) {
      r.hardware = row;
      prefix = p;
      break;
    }
  }
  if (r.hardware < 0) {
    r.problem = "no packets/<accessory>/ discover response";
    return r;  // UNKNOWN
  }
  // The discover file's modification time is used only when the name gave no time.
  struct stat st;
  if (r.startedUnix == 0 && ::stat((prefix + "discover.bin").c_str(), &st) == 0)
    r.startedUnix = static_cast<int64_t>(st.st_mtime);

  const int code = generationRow(r.hardware).code;
  std::vector<uint8_t> discover;
  // The discover file must be exactly one frame. Its third byte must be this generation's code,
  // and the length rule must measure the whole file.
  if (!eng::readWholeFile(prefix + "discover.bin", discover) || discover.size() < 3 ||
      discover[0] != FRAME_SYNC || frameTypeOf(discover[1]) != FRAME_DISCOVER || discover[2] != code ||
      frameLengthFor(code, discover.data(), static_cast<int>(discover.size())) != static_cast<int>(discover.size()))
    return damaged(r, "the discover response is not one whole frame of this accessory");
  // The decoder is given a local scratch model rather than a live one.
  AnalyzerModel scratch;
  auto decoder = createAccessoryProtocol(code, &scratch);
  DeviceInfo info;
  if (!decoder || decoder->decodeDiscover(discover.data(), static_cast<int>(discover.size()), &info) != PROTOCOL_OK)
    return damaged(r, "the discover response does not decode");

  std::vector<uint8_t> settings;
  // Only the start of the settings file must be a whole acknowledgement; bytes after it are
  // tolerated, unlike in the discover file.
  if (!eng::readWholeFile(prefix + "settings.bin", settings) || settings.size() < CONFIGURE_ACK_LENGTH ||
      settings[0] != FRAME_SYNC || frameTypeOf(settings[1]) != FRAME_CONFIGURE_ACK ||
      frameLengthFor(code, settings.data(), static_cast<int>(settings.size())) <= 0)
    return damaged(r, "no whole configure acknowledgement");

  const DemoFrameSizes sizes = demoFrameSizes(r.hardware);
  // Signals are tried in this fixed order and the first with any whole frame wins. The other
  // signals' files are never counted.
  for (int signal : {DEMO_SIGNAL_WIFI, DEMO_SIGNAL_NONE, DEMO_SIGNAL_DECT, DEMO_SIGNAL_DSS}) {
    const long s1 = wholeFrames(prefix + "spectrum" + demoSignalFileName(signal, false), sizes.band1Sweep);
    const long s2 = wholeFrames(prefix + "spectrum" + demoSignalFileName(signal, true), sizes.band2Sweep);
    const long p = wholeFrames(prefix + "power" + demoSignalFileName(signal, false), sizes.power);
    if (s1 + s2 + p == 0) continue;
    r.signal = signal;
    r.sweeps2G4 = s1;
    r.sweeps5G = s2;
    r.powerFrames = p;
    break;
  }
  if (r.signal < 0) return damaged(r, "no whole sweep or power frame");
  // Only presence matters: any non-empty SSID file counts, even one without a whole frame.
  r.scans = fileSize(prefix + "ssid.bin") > 0;
  r.device = info;
  // The play length is that of the longest of the three files. For example, 120 sweeps at period
  // 0.25 and 10 power frames at period 2 give 30.
  r.seconds = std::max({r.sweeps2G4 * static_cast<double>(info.band1SweepPeriod),
                        r.sweeps5G * static_cast<double>(info.band2SweepPeriod),
                        r.powerFrames * static_cast<double>(info.powerPeriod)});
  r.status = RecordingSummary::Status::OK;
  return r;
}

std::vector<RecordingSummary> listRecordings(const std::string& root) {
  std::vector<RecordingSummary> list;
  DIR* dir = ::opendir(root.c_str());
  if (!dir) return list;
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    // Skips ".", ".." and hidden entries; the stat check then drops anything that is not a
    // directory.
    if (name.empty() || name[0] == '.') continue;
    if (isDirectory(root + "/" + name)) names.push_back(name);
  }
  ::closedir(dir);
  for (const std::string& name : names) list.push_back(inspectRecording(root + "/" + name));
  // Newest first. Equal times, including two with no time, fall back to the name in descending
  // order.
  std::sort(list.begin(), list.end(), [](const RecordingSummary& a, const RecordingSummary& b) {
    if (a.startedUnix != b.startedUnix) return a.startedUnix > b.startedUnix;
    return a.name > b.name;
  });
  return list;
}

std::string recordingsRoot() { return eng::FileUtils::getInstance().getWritablePath() + "recordings"; }

std::string recordingFolderName(std::time_t when) {
  std::tm local{};
  // The reentrant form writes into the local tm rather than a shared static buffer.
  localtime_r(&when, &local);
  char name[32];
  std::snprintf(name, sizeof name, "%04d%02d%02d_%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return name;
}

std::string newRecordingFolder(const std::string& root, std::time_t when) {
  const std::string base = root + "/" + recordingFolderName(when);
  std::string path = base;
  // Tries base, then base_2, base_3 and so on. The search ends after base_999 whether or not that
  // name exists.
  for (int n = 2; exists(path) && n < 1000; ++n) path = base + "_" + std::to_string(n);
  return path;
}

}  // namespace tarvo
