// tarvo-cli record: live accessory traffic in the demo-recording layout.
//
// The frames are written by the application's own recording writer
// (acquisition/recording/RecordingWriter.h), limited to the recorded mode and band (and, in
// spectrum mode with SSID scans, the scan frames), so that demo playback and
// `tarvo-cli replay --recordings <folder>` replay them.
//
// recordSession drives a real accessory: the USB link finds and opens it, the acquisition
// controller discovers and configures it and requests data for the chosen mode and band, and
// every chunk that arrives goes both to the packet handler and to the writer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "acquisition/recording/RecordingWriter.h"
#include "tools/cli/AcquisitionOptions.h"

namespace tarvo {
class UsbTransport;
}

namespace tarvo::cli {

// The shared options; the signal names the data files (None, Wifi, Dect, Dsss).
struct RecordOptions : AcquisitionOptions {
  std::string folder;
  double seconds = 10.0;   // recorded after the first data frame
  double timeoutSeconds = 10.0;  // to find and open the accessory, and for each answer
};

// Parses tarvo-cli record's arguments; an empty string or the complaint.
std::string parseRecordOptions(const std::vector<std::string>& args, RecordOptions& o);

// Records from the first accessory the transport offers. Progress goes to `out`, errors to
// `err`. Returns the exit code: 0 done, 1 no accessory / cannot open / no answer / write error.
int recordSession(UsbTransport& transport, const RecordOptions& o, FILE* out, FILE* err);

extern const char* const RECORD_USAGE;

}  // namespace tarvo::cli
