/*
 * Parses and checks the acquisition options shared by the record and replay subcommands.
 * parseAcquisitionOption handles the four choice options and parseSecondsOption the periods.
 * checkAcquisitionOptions runs after all options are read, because a mode and band clash only
 * shows once both are known.
 */
#include "tools/cli/AcquisitionOptions.h"

#include <cerrno>
#include <cstdlib>

namespace tarvo::cli {

namespace {

// Indexed by signal number, so the same table serves parsing and signalOptionName, and a name and
// its number map to each other.
const char* const SIGNAL_NAMES[DEMO_SIGNAL_COUNT] = {"none", "wifi", "dect", "dsss"};

}  // namespace

const char* signalOptionName(int signal) {
  return signal >= 0 && signal < DEMO_SIGNAL_COUNT ? SIGNAL_NAMES[signal] : "";
}

bool parseAcquisitionOption(const std::string& name, const std::string& v, AcquisitionOptions& o,
                            std::string& complaint) {
  complaint.clear();
  if (name == "--mode") {
    if (v == "spectrum") o.powerMode = false;
    else if (v == "power") o.powerMode = true;
    else complaint = "--mode must be spectrum or power, not \"" + v + "\"";
  } else if (name == "--band") {
    if (v == "2.4" || v == "0") o.band = BAND_2G4;
    else if (v == "5" || v == "1") o.band = BAND_5G;
    else complaint = "--band must be 2.4 or 5, not \"" + v + "\"";
  } else if (name == "--ssid") {
    if (v == "on") o.ssid = true;
    else if (v == "off") o.ssid = false;
    else complaint = "--ssid must be on or off, not \"" + v + "\"";
  } else if (name == "--signal") {
    int s = -1;
    for (int k = 0; k < DEMO_SIGNAL_COUNT; ++k)
      if (v == SIGNAL_NAMES[k] || v == std::to_string(k)) s = k;
    if (s < 0)
      complaint = "--signal must be none, wifi, dect, dsss or 0..3, not \"" + v + "\"";
    else
      o.signal = s;
  } else {
    return false;
  }
  return true;
}

std::string parseSecondsOption(const std::string& name, const std::string& v, double& seconds) {
  char* end = nullptr;
  errno = 0;
  const double s = std::strtod(v.c_str(), &end);
  // The negated test !(s > 0.0) also rejects NaN. end must reach the terminator, so "5s" fails.
  if (v.empty() || errno != 0 || *end != '\0' || !(s > 0.0) || s > MAX_OPTION_SECONDS)
    return name + " must be a number above 0 and at most 86400, not \"" + v + "\"";
  seconds = s;
  return {};
}

std::string checkAcquisitionOptions(const AcquisitionOptions& o) {
  if (o.powerMode && o.band != BAND_2G4) return "--band 5 applies to spectrum mode only";
  return {};
}

}  // namespace tarvo::cli
