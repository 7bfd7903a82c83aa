// tarvo-cli replay: demo playback, the acquisition controller and the packet handler run
// headless over a recordings folder, on virtual time (one 100 ms controller cycle per step).
// The CSV data log starts at the first stored frame; an optional JSON summary describes the
// accessory, the sweep counts, the newest sweep, the power measurements and the access points.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/datalog/DataLogFile.h"
#include "acquisition/demo/DemoPlayback.h"
#include "acquisition/pipeline/AccessoryCommunicationDelegate.h"
#include "core/LockOrder.h"
#include "engine/services/FileUtils.h"
#include "power/measure/PulseMeasurement.h"
#include "tools/cli/AcquisitionOptions.h"
#include "tools/cli/JsonWriter.h"
#include "tools/cli/Subcommand.h"

namespace tarvo::cli {

namespace {

// Printed to stdout when --help or -h is the first argument. badArguments also appends it to
// stderr after each argument complaint.
constexpr const char* USAGE =
    "usage: tarvo-cli replay --csv <file> [--json <file>] [--recordings <folder>]\n"
    "                        [--hardware 0|1|2] [--signal none|wifi|dect|dsss|0..3]\n"
    "                        [--mode spectrum|power] [--band 2.4|5] [--ssid on|off]\n"
    "                        [--seconds <accessory seconds>] [--realtime]\n"
    "Plays the demo recordings of one accessory through the controller and the packet handler\n"
    "and writes what they store as the CSV data log (and a JSON summary with --json).\n"
    "  --hardware    whose recordings, named as in the demo menu:\n"
    "                  0  \"Tarvo\"      first generation: 2.4 GHz spectrum and power, no scans\n"
    "                  1  \"Tarvo-Pro\"  second generation: 2.4 GHz spectrum, power, SSID scans\n"
    "                  2  \"Tarvo 5x\"   dual-band generation: 2.4 and 5 GHz spectrum, SSID scans,\n"
    "                                  no power mode\n"
    "                (default 2, as in the application's demo mode)\n"
    "  --seconds     seconds of accessory time to replay; they run as fast as the machine allows\n"
    "                unless --realtime paces them at the accessory's speed (default 10)\n"
    "  --recordings  folder holding packets/Tarvo*/... (default: the built-in recordings)\n"
    "  other defaults: --signal wifi --mode spectrum --band 2.4 --ssid on\n"
    "Scan recordings begin only after the accessory's first scan delay: 110 s of accessory time\n"
    "for hardware 1, at once for hardware 2. A shorter replay lists no access points.\n";

// Signal, mode, band and SSID come from the AcquisitionOptions base, which parseAcquisitionOption
// fills. The fields here belong only to replay.
struct ReplayOptions : AcquisitionOptions {
  std::string csvPath;
  std::string jsonPath;
  std::string recordings;  // empty: the resource root's built-in recordings
  // Taken from a default-constructed DemoSettings, so replay picks the same accessory as the
  // application's demo mode.
  int hardware = DemoSettings{}.demoHardware;  // the application's demo default
  // Accessory seconds, not wall-clock seconds. runReplay turns them into controller cycles: 10 s
  // at 100 ms per cycle gives 100 cycles.
  double seconds = 10.0;
  bool realtime = false;
};

// Runtime failures exit with 1 and print no usage text; argument errors go through badArguments
// and exit with 2.
int fail(const std::string& message) {
  std::fprintf(stderr, "tarvo-cli replay: %s\n", message.c_str());
  return 1;
}

int badArguments(const std::string& message) {
  std::fprintf(stderr, "tarvo-cli replay: %s\n%s", message.c_str(), USAGE);
  return 2;
}

// The whole string must be a base-10 integer in [lo, hi]. strtol skips leading spaces, so " 1"
// passes, but "1x", an empty string, an overflow (errno set) or 3 for 0..2 is rejected. On
// rejection out keeps its earlier value.
bool parseInt(const std::string& text, int lo, int hi, int& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

// Returns an empty string on success, otherwise the complaint.
std::string parseOptions(const std::vector<std::string>& args, ReplayOptions& o) {
  // Every option except --realtime takes the next argument as its value, whatever that argument
  // looks like. "--csv --json" therefore sets the CSV path to "--json". A repeated option
  // overwrites the earlier value.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--realtime") {
      o.realtime = true;
      continue;
    }
    // Bare words are rejected; no positional argument exists.
    if (a.rfind("--", 0) != 0) return "unexpected argument \"" + a + "\"";
    // An option that needs a value but comes last is rejected instead of reading past the end.
    if (i + 1 >= args.size()) return a + " needs a value";
    const std::string& v = args[++i];
    if (a == "--csv") {
      if (v.empty()) return "--csv needs a file name";
      o.csvPath = v;
    } else if (a == "--json") {
      if (v.empty()) return "--json needs a file name";
      o.jsonPath = v;
    } else if (a == "--recordings") {
      if (v.empty()) return "--recordings needs a folder";
      o.recordings = v;
    } else if (a == "--hardware") {
      if (!parseInt(v, 0, GENERATION_ROW_COUNT - 1, o.hardware)) return "--hardware must be 0, 1 or 2, not \"" + v + "\"";
    } else if (std::string complaint; parseAcquisitionOption(a, v, o, complaint)) {
      if (!complaint.empty()) return complaint;
    } else if (a == "--seconds") {
      if (std::string bad = parseSecondsOption(a, v, o.seconds); !bad.empty()) return bad;
    } else {
      return "unknown option \"" + a + "\"";
    }
  }
  // These checks run after the loop, so the order of options on the command line never matters,
  // only their last values.
  if (o.csvPath.empty()) return "--csv <file> is required";
  // A generation whose power frame size is zero has no power recordings. This is checked before
  // the shared acquisition checks and the 5 GHz check.
  if (o.powerMode && demoFrameSizes(o.hardware).power == 0)
    return "hardware " + std::to_string(o.hardware) + " has no power mode";
  if (std::string complaint = checkAcquisitionOptions(o); !complaint.empty()) return complaint;
  // The same rule applies to the second band: a zero 5 GHz sweep size means the hardware cannot be
  // asked for that band.
  if (o.band == BAND_5G && demoFrameSizes(o.hardware).band2Sweep == 0)
    return "hardware " + std::to_string(o.hardware) + " has no 5 GHz band";
  return {};
}

// False when stat fails for any reason (missing path, no permission) as well as for a file that is
// not a directory.
bool isDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Checks that the files this replay feeds exist and hold at least one frame; returns the
// complaint or an empty string.
std::string checkRecordings(const ReplayOptions& o, std::string& folder) {
  // The FileUtils singleton resolves every name below. Setting a root here changes the
  // process-wide settings, so all later lookups through it use that folder.
  eng::FileUtils& files = eng::FileUtils::getInstance();
  if (!o.recordings.empty()) {
    if (!isDirectory(o.recordings)) return "recordings folder \"" + o.recordings + "\" does not exist";
    // Exactly this folder: packets/... directly below it.
    files.setResourceRoot(o.recordings);
    files.setSearchPaths({""});
    folder = o.recordings;
  } else {
    // Only used in messages, to tell the user where a missing or short recording was looked for.
    folder = files.resourceRoot() + "/res";
  }
  const std::string prefix = generationRow(o.hardware).demoPacketPrefix;
  const DemoFrameSizes sizes = demoFrameSizes(o.hardware);
  struct Needed {
    std::string name;
    size_t minimum;
  };
  // Each needed file has a minimum size. Discover and settings need at least one byte; the one
  // data file, chosen by mode first and then band, must hold at least one whole frame of the
  // generation's size.
  std::vector<Needed> needed = {{prefix + "discover.bin", 1}, {prefix + "settings.bin", 1}};
  if (o.powerMode) {
    needed.push_back({prefix + "power" + demoSignalFileName(o.signal, false), static_cast<size_t>(sizes.power)});
  } else if (o.band == BAND_5G) {
    needed.push_back({prefix + "spectrum" + demoSignalFileName(o.signal, true), static_cast<size_t>(sizes.band2Sweep)});
  } else {
    needed.push_back({prefix + "spectrum" + demoSignalFileName(o.signal, false), static_cast<size_t>(sizes.band1Sweep)});
  }
  // Scan frames are replayed with the Wi-Fi recording on the accessories that scan; a
  // recording without them (a short recorded session) still replays its sweeps.
  if (!o.powerMode && o.ssid && o.signal == DEMO_SIGNAL_WIFI && o.hardware != 0 &&
      files.getDataFromFile(prefix + "ssid.bin").empty())
    std::fprintf(stderr, "tarvo-cli replay: no \"%sssid.bin\" in %s: no SSID scans are replayed\n", prefix.c_str(),
                 folder.c_str());
  for (const Needed& n : needed) {
    // An empty full path means no search path holds the file. That is reported before the file is
    // read.
    const std::string full = files.fullPathForFilename(n.name);
    if (full.empty()) return "recording \"" + n.name + "\" is missing in " + folder;
    const std::vector<uint8_t> bytes = files.getDataFromFile(n.name);
    // If a spectrum frame were 100 bytes, a 99-byte recording would be rejected here with both
    // numbers in the message.
    if (bytes.size() < n.minimum)
      return "recording \"" + full + "\" holds " + std::to_string(bytes.size()) + " bytes, less than one frame (" +
             std::to_string(n.minimum) + ")";
  }
  return {};
}

// Forwards everything to the CSV log and keeps what the summary reports.
class SummarySink : public DataLogSink {
 public:
  explicit SummarySink(DataLogFile& file) : file_(file) {}
  void sweepStored(int band, const float* values, int count, int64_t nowMs) override {
    // Every band other than BAND_5G counts in slot 0. The summary calls the slots band0 and band1,
    // and the final line calls them 2.4 GHz and 5 GHz.
    ++sweeps[band == BAND_5G ? 1 : 0];
    newestBand = band;
    // Only the latest sweep is kept; each sweep replaces the last. A negative count leaves it
    // empty rather than making an invalid range.
    newestSweep.assign(values, values + std::max(count, 0));
    file_.sweepStored(band, values, count, nowMs);
  }
  void powerTraceStored(const float* samples, int count, int64_t nowMs) override {
    ++powerTraces;
    file_.powerTraceStored(samples, count, nowMs);
  }
  void rollSamplesStored(const float* samples, int count, int64_t nowMs) override {
    // Adds the sample count, with negative counts counted as zero. The summary reports a total,
    // not a number of calls.
    rollSamples += count > 0 ? count : 0;
    file_.rollSamplesStored(samples, count, nowMs);
  }
  void configureAcknowledged() override { file_.configureAcknowledged(); }
  void stopLog() override { file_.stopLog(); }

  long sweeps[BAND_COUNT] = {0, 0};
  // Stays -1 until the first sweep arrives; summaryJson then writes newestSweep as null.
  int newestBand = -1;
  std::vector<float> newestSweep;
  long powerTraces = 0;
  long rollSamples = 0;

 private:
  // A reference: the DataLogFile must outlive the sink. In runReplay the log is declared before
  // the sink.
  DataLogFile& file_;
};

// Indexed like PowerMeasurements: the k-th name labels m[k] in the JSON. Reordering either side
// silently mislabels the values.
const char* const MEASUREMENT_NAMES[POWER_MEASUREMENT_COUNT] = {
    "period",       "frequency",  "delay",   "riseTime",          "fallTime",          "dutyPositive",
    "dutyNegative", "pulsePositive", "pulseNegative", "burstWidth", "phase",           "overshootPositive",
    "overshootNegative", "peakToPeak", "amplitude", "high",      "low",               "max",
    "min",          "mean",       "cycleMean", "rms",             "cycleRms"};

// Writes every DeviceInfo field under its own name, in this fixed key order. The arrays are
// written in full, whatever count field sits beside them.
void writeDeviceInfo(JsonWriter& j, const DeviceInfo& d) {
  j.beginObject();
  j.key("generationCode").number(d.generationCode);
  j.key("infoByte1").number(d.infoByte1);
  j.key("infoByte2").number(d.infoByte2);
  j.key("reserved").number(d.reserved);
  j.key("infoByte4").number(d.infoByte4);
  j.key("infoByte5").number(d.infoByte5);
  j.key("infoByte6").number(d.infoByte6);
  j.key("infoByte7").number(d.infoByte7);
  j.key("band1SpectrumCapable").boolean(d.band1SpectrumCapable);
  j.key("band2SpectrumCapable").boolean(d.band2SpectrumCapable);
  j.key("band1ScanCapable").boolean(d.band1ScanCapable);
  j.key("band2ScanCapable").boolean(d.band2ScanCapable);
  j.key("powerCapable").boolean(d.powerCapable);
  j.key("internalAttenuatorAvailable").boolean(d.internalAttenuatorAvailable);
  j.key("fixedScanCycle").boolean(d.fixedScanCycle);
  j.key("deviceIdText").string(d.deviceIdText);
  j.key("laterGeneration").boolean(d.laterGeneration);
  j.key("internalAttenuations").beginArray();
  for (float a : d.internalAttenuations) j.number(a);
  j.endArray();
  j.key("internalAttenuationCount").number(d.internalAttenuationCount);
  j.key("gen1ExtraWord").integer(d.gen1ExtraWord);
  j.key("powerPacketsPerTrace").number(d.powerPacketsPerTrace);
  j.key("band1PacketsPerSweep").number(d.band1PacketsPerSweep);
  j.key("band2PacketsPerSweep").number(d.band2PacketsPerSweep);
  j.key("gen1Marker").number(d.gen1Marker);
  j.key("band1BinsPerSweep").number(d.band1BinsPerSweep);
  j.key("band2BinsPerSweep").number(d.band2BinsPerSweep);
  j.key("powerSamplesPerTrace").number(d.powerSamplesPerTrace);
  j.key("band1BinsShown").number(d.band1BinsShown);
  j.key("band2BinsShown").number(d.band2BinsShown);
  j.key("band1AmplitudeLevels").number(d.band1AmplitudeLevels);
  j.key("band2AmplitudeLevels").number(d.band2AmplitudeLevels);
  j.key("band1SweepPeriod").number(d.band1SweepPeriod);
  j.key("band2SweepPeriod").number(d.band2SweepPeriod);
  j.key("powerPeriod").number(d.powerPeriod);
  j.key("demoScanDelay").number(d.demoScanDelay);
  j.key("demoScanInterval").number(d.demoScanInterval);
  j.key("timebaseTable").beginArray();
  for (float t : d.timebaseTable) j.number(t);
  j.endArray();
  j.key("rollTimebaseCount").number(d.rollTimebaseCount);
  j.key("rollTimebaseCode").number(d.rollTimebaseCode);
  j.key("amplitudeScaleTable").beginArray();
  for (float t : d.amplitudeScaleTable) j.number(t);
  j.endArray();
  j.key("powerMinDbm").number(d.powerMinDbm);
  j.key("powerMaxDbm").number(d.powerMaxDbm);
  j.key("band1MinDbm").number(d.band1MinDbm);
  j.key("band1MaxDbm").number(d.band1MaxDbm);
  j.key("band2MinDbm").number(d.band2MinDbm);
  j.key("band2MaxDbm").number(d.band2MaxDbm);
  j.endObject();
}

void writeAccessPoint(JsonWriter& j, const AccessPoint& ap) {
  j.beginObject();
  j.key("ssid").string(ap.ssidText());
  j.key("bssid").string(ap.bssidText());
  j.key("lastSeenMs").integer(ap.lastSeenMs);
  j.key("sightings").number(ap.sightings);
  j.key("recordKind").number(ap.recordKind);
  j.key("band").number(ap.band);
  j.key("phyModes").number(ap.phyModes);
  j.key("channel").number(ap.channel);
  j.key("altA").number(ap.altA);
  j.key("altB").number(ap.altB);
  j.key("bandwidthMHz").number(ap.bandwidthMHz);
  j.key("secondaryChannel").number(ap.secondaryChannel);
  j.key("security").number(ap.security);
  j.key("cipher").number(ap.cipher);
  j.key("rssi").number(ap.rssi);
  j.key("utilization").number(ap.utilization);
  j.key("adjacentInterference").number(ap.adjacentInterference);
  j.key("coChannelInterference").number(ap.coChannelInterference);
  j.key("grade").number(ap.grade);
  j.key("bestAlternativeGrade").number(ap.bestAlternativeGrade);
  j.key("suggestedChannel").number(ap.suggestedChannel);
  j.endObject();
}

// Builds the whole summary in memory and ends it with a newline. writeFile stores it in one write
// afterwards.
std::string summaryJson(const ReplayOptions& o, AccessoryCommunicationDelegate& delegate, AnalyzerModel& model,
                        const SummarySink& sink, long cycles) {
  JsonWriter j;
  j.beginObject();
  j.key("replay").beginObject();
  j.key("hardware").number(o.hardware);
  j.key("signal").string(signalOptionName(o.signal));
  j.key("mode").string(o.powerMode ? "power" : "spectrum");
  j.key("band").number(o.band);
  j.key("ssid").boolean(o.ssid);
  // Derived from the cycles actually run, not the requested seconds. --seconds 0.04 rounds to 0
  // cycles, runs 1, and reports 0.1 s.
  j.key("seconds").number(static_cast<double>(cycles) * CONTROLLER_CYCLE_MS / 1000.0);
  j.key("cycles").integer(cycles);
  j.key("discovered").boolean(delegate.linkState().discovered);
  j.key("controllerState").number(delegate.linkState().state);
  j.endObject();

  j.key("deviceInfo");
  writeDeviceInfo(j, *model.deviceInfo());

  j.key("sweepCounts").beginObject();
  j.key("band0").integer(sink.sweeps[0]);
  j.key("band1").integer(sink.sweeps[1]);
  j.endObject();
  j.key("newestSweep");
  // A negative newestBand means the sink never saw a sweep, so the key is present with a null
  // value.
  if (sink.newestBand < 0) {
    j.null();
  } else {
    j.beginObject();
    j.key("band").number(sink.newestBand);
    j.key("values").beginArray();
    for (float v : sink.newestSweep) j.number(v);
    j.endArray();
    j.endObject();
  }
  j.key("powerTraceCount").integer(sink.powerTraces);
  j.key("rollSampleCount").integer(sink.rollSamples);

  const PowerMeasurements m = readMeasurements(model);
  j.key("powerMeasurements").beginObject();
  for (int k = 0; k < POWER_MEASUREMENT_COUNT; ++k) j.key(MEASUREMENT_NAMES[k]).number(m[static_cast<size_t>(k)]);
  j.endObject();

  {
    // The access-point list is read only while LOCK_AP_LIST is held. Null entries are skipped. The
    // lock is released when this block ends, before the outer object closes.
    ModelLock lock(model, LOCK_AP_LIST);
    j.key("accessPoints").beginArray();
    for (const auto& ap : model.accessPoints)
      if (ap) writeAccessPoint(j, *ap);
    j.endArray();
  }
  j.endObject();
  return j.text() + "\n";
}

// "w" creates or truncates the file. fclose is checked too, since buffered bytes are written at
// close and can fail there. Either failure returns false, and errno is left for the caller's
// message.
bool writeFile(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int runReplay(const std::vector<std::string>& args) {
  ReplayOptions o;
  // Help is handled before parsing, so the remaining arguments are ignored.
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(USAGE, stdout);
    return 0;
  }
  if (const std::string complaint = parseOptions(args, o); !complaint.empty()) return badArguments(complaint);
  std::string folder;
  // After this call FileUtils points at the chosen recordings, so everything constructed below
  // reads the same files that were checked.
  if (const std::string complaint = checkRecordings(o, folder); !complaint.empty()) return fail(complaint);

  // The CSV must be writable before anything runs; the log itself opens it at the first frame.
  if (FILE* probe = std::fopen(o.csvPath.c_str(), "w")) {
    std::fclose(probe);
  } else {
    return fail("cannot write \"" + o.csvPath + "\": " + std::strerror(errno));
  }

  // Virtual time starts at the wall clock's whole second, so the log's dates are today's.
  const int64_t startMs = eng::systemClock().nowMs() / 1000 * 1000;
  // Every component below reads this clock. Only the loop advances it, so results do not depend on
  // how fast the machine runs.
  eng::ManualClock clock(startMs);
  AnalyzerModel model;
  // The model is fully set up before the log and the controller are constructed. The data-log
  // state is set to start-requested so that logging begins without a user action.
  model.demo.demoHardware = static_cast<uint8_t>(o.hardware);
  model.demo.demoSignal = static_cast<uint8_t>(o.signal);
  model.demo.demoSsid = o.ssid ? 1 : 0;
  // 0 selects power mode and 1 selects spectrum mode.
  model.common.spectrumMode = o.powerMode ? 0 : 1;
  model.spectrum.band = o.band;
  model.spectrum.ssidEnabled = o.ssid ? 1 : 0;
  model.runtime.dataLogState = DATALOG_START_REQUESTED;

  DataLogFile log(model, clock);
  log.setOutputPath(o.csvPath);
  SummarySink sink(log);
  AccessoryCommunicationDelegate delegate(model, clock);
  // The controller stores through the sink, which forwards to the log after counting.
  delegate.setDataLogSink(&sink);

  // Seconds of accessory time become whole cycles. The loop always runs at least one cycle, even
  // when the rounding gives zero.
  const long cycles = std::lround(o.seconds * 1000.0 / CONTROLLER_CYCLE_MS);
  auto deadline = std::chrono::steady_clock::now();
  for (long i = 0; i < std::max(cycles, 1L); ++i) {
    // The cycle runs before the clock moves, so the first cycle sees startMs.
    delegate.runCycle();
    clock.advanceMs(CONTROLLER_CYCLE_MS);
    if (o.realtime) {
      // The deadline grows from the loop's start instead of from each wake-up, so late wake-ups do
      // not add up. A deadline already past returns at once.
      deadline += std::chrono::milliseconds(CONTROLLER_CYCLE_MS);
      std::this_thread::sleep_until(deadline);
    }
  }
  // Read before the log is stopped. A log that is not open at this point is reported below as a
  // failed write.
  const bool stillOpen = log.isOpen();
  // The sink is detached before stopping, so no further stores can reach it.
  delegate.setDataLogSink(nullptr);
  log.stopLog();

  int status = 0;
  // Anything stored counts, so a power-mode replay with traces but no sweeps succeeds.
  const long stored = sink.sweeps[0] + sink.sweeps[1] + sink.powerTraces + sink.rollSamples;
  // Only the first failing check is reported, in this order: the discover recording rejected,
  // nothing stored, the CSV write broken.
  if (!delegate.linkState().discovered) {
    status = fail("the discover recording in " + folder + " was not accepted; nothing was replayed");
  } else if (stored == 0) {
    status = fail("no sweep or power trace was stored in " + std::to_string(o.seconds) + " s; the CSV is empty");
  } else if (!stillOpen) {
    status = fail("writing \"" + o.csvPath + "\" failed; the CSV is incomplete");
  }

  // The summary is written even when the replay failed. A failure to write it returns 1 at once,
  // and the success line is then not printed.
  if (!o.jsonPath.empty() && !writeFile(o.jsonPath, summaryJson(o, delegate, model, sink, std::max(cycles, 1L)))) {
    return fail("cannot write \"" + o.jsonPath + "\": " + std::strerror(errno));
  }
  if (status == 0)
    std::printf("replayed %ld cycles: %ld 2.4 GHz sweeps, %ld 5 GHz sweeps, %ld power traces, %ld roll samples -> %s\n",
                std::max(cycles, 1L), sink.sweeps[0], sink.sweeps[1], sink.powerTraces, sink.rollSamples,
                o.csvPath.c_str());
  return status;
}

}  // namespace tarvo::cli
