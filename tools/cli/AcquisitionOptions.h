// The options `replay` and `record` share: what the accessory is set to acquire, and periods in
// seconds. Each subcommand parses its own options and hands the shared ones to this helper.
#pragma once

#include <string>

#include "core/DomainTypes.h"

namespace tarvo::cli {

struct AcquisitionOptions {
  bool powerMode = false;  // --mode spectrum|power
  int band = BAND_2G4;     // --band 2.4|5 (or 0|1)
  bool ssid = true;        // --ssid on|off
  int signal = DEMO_SIGNAL_WIFI;  // --signal none|wifi|dect|dsss (or 0..3)
};

// Longest period accepted for --seconds and --timeout: one day.
constexpr double MAX_OPTION_SECONDS = 86400.0;

// When `name` is one of the shared options, applies `value` and returns true; a value it does
// not accept leaves the options as they were and sets `complaint`. Other names return false.
bool parseAcquisitionOption(const std::string& name, const std::string& value, AcquisitionOptions& o,
                            std::string& complaint);

// "none", "wifi", "dect", "dsss" for 0..3.
const char* signalOptionName(int signal);

// A number above 0 and at most MAX_OPTION_SECONDS into `seconds`; otherwise the complaint about
// option `name` (and `seconds` unchanged).
std::string parseSecondsOption(const std::string& name, const std::string& value, double& seconds);

// The complaint when the combination cannot be acquired by any accessory ("--band 5 applies to
// spectrum mode only"), or empty.
std::string checkAcquisitionOptions(const AcquisitionOptions& o);

}  // namespace tarvo::cli
