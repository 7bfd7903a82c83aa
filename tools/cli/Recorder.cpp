/*
 * Records a live accessory into a recording folder. recordSession wires the USB link to the packet
 * handler, and each chunk that arrives is also handed to the writer on the link thread under
 * writerMutex. The main thread polls atomics set by the link hooks, and the writer's progress,
 * every 10 ms. It waits first for the accessory to open, then for the discover response, the
 * acknowledgement and the first data frame, each within the timeout. After that it waits out the
 * recording period.
 */
#include "tools/cli/Recorder.h"

#include <libusb.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "acquisition/demo/DemoPlayback.h"
#include "acquisition/pipeline/AccessoryCommunicationDelegate.h"
#include "acquisition/protocol/AccessoryProtocol.h"
#include "engine/services/Clock.h"
#include "engine/services/FileUtils.h"
#include "acquisition/wiring/LinkWiring.h"
#include "link/AccessoryCommunication.h"

namespace tarvo::cli {

const char* const RECORD_USAGE =
    "usage: tarvo-cli record <folder> [--mode spectrum|power] [--band 2.4|5] [--ssid on|off]\n"
    "                        [--signal none|wifi|dect|dsss] [--seconds N] [--timeout N]\n"
    "  records N seconds (default 10) of an attached accessory into <folder>/packets/...\n"
    "  --signal names the recorded environment (the file name suffix; default wifi; scans\n"
    "  replay with the wifi recording only); --timeout bounds the wait for the accessory and\n"
    "  for each of its answers (default 10 s)\n";

std::string parseRecordOptions(const std::vector<std::string>& args, RecordOptions& o) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Anything not starting with "--" is the folder, and only one is allowed.
    if (a.rfind("--", 0) != 0) {
      if (!o.folder.empty()) return "unexpected argument \"" + a + "\"";
      o.folder = a;
      continue;
    }
    // Every option takes a value, so the next argument is consumed here.
    if (i + 1 >= args.size()) return a + " needs a value";
    const std::string& v = args[++i];
    // Shared options come first. A true return with a complaint means the name was known but its
    // value was not.
    if (std::string complaint; parseAcquisitionOption(a, v, o, complaint)) {
      if (!complaint.empty()) return complaint;
    } else if (a == "--seconds" || a == "--timeout") {
      double& seconds = a == "--seconds" ? o.seconds : o.timeoutSeconds;
      if (std::string bad = parseSecondsOption(a, v, seconds); !bad.empty()) return bad;
    } else {
      return "unknown option \"" + a + "\"";
    }
  }
  if (o.folder.empty()) return "the output <folder> is required";
  // Runs after the loop because mode and band may come in either order.
  if (std::string complaint = checkAcquisitionOptions(o); !complaint.empty()) return complaint;
  return {};
}

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

int recordSession(UsbTransport& transport, const RecordOptions& o, FILE* out, FILE* err) {
  AnalyzerModel model;
  // Spectrum mode is 1 and power mode is 0.
  model.common.spectrumMode = o.powerMode ? 0 : 1;
  model.spectrum.band = o.band;
  model.spectrum.ssidEnabled = o.ssid ? 1 : 0;
  // No demo playback while no accessory is attached: only the accessory's own frames count.
  model.demo.demoHardware = 255;

  AccessoryCommunicationDelegate delegate(model, eng::systemClock());
  RecordingWriter writer(RecordingContent::forMode(o.powerMode, o.band, o.ssid), o.signal);
  writer.start(o.folder);
  std::mutex writerMutex;  // the link thread adds, this thread reads the progress

  AccessoryCommunication link(transport);
  LinkCommandQueue queue(link);
  std::atomic<bool> added{false}, removed{false}, openFailed{false};
  std::atomic<int> openError{0};
  LinkWiringHooks hooks;
  // Once an accessory has been added, later ones are refused, so a session records one device.
  hooks.mayConnect = [&] { return !added.load(); };  // the first accessory only
  hooks.added = [&] { added = true; };
  hooks.openFailed = [&](int error) {
    openError = error;
    openFailed = true;
  };
  hooks.removed = [&] { removed = true; };
  // Runs on the link thread. Each chunk is tagged with the decoder generation the delegate is
  // using at that moment.
  hooks.data = [&](const uint8_t* bytes, int count) {
    std::lock_guard lock(writerMutex);
    writer.add(bytes, count, delegate.decoderGeneration());
  };
  wireLinkToDelegate(link, queue, delegate, std::move(hooks));
  link.setDiagnosticStreams(out, err);

  // Stops the controller before the link. It returns the status so that error paths can end with a
  // single return.
  auto finish = [&](int status) {
    delegate.stopController();
    link.stop();
    return status;
  };
  // Nothing is running yet, so this path returns without calling finish.
  if (!link.start()) {
    std::fprintf(err, "tarvo-cli record: cannot start the USB link thread\n");
    return 1;
  }
  delegate.startController();

  // A fractional period such as 2.5 s is converted to steady_clock ticks.
  const auto timeout = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.timeoutSeconds));
  auto waitFor = [&](const std::function<bool()>& done, Clock::time_point until) {
    while (!done()) {
      // Gives up early when the accessory is removed, or when opening failed and no accessory was
      // ever added.
      if (Clock::now() >= until || removed.load() || (openFailed.load() && !added.load())) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  };

  if (!waitFor([&] { return added.load(); }, Clock::now() + timeout)) {
    // Tells a device that was found but could not be opened apart from no device at all.
    if (openFailed.load()) {
      std::fprintf(err, "tarvo-cli record: the accessory was found but cannot be opened: %s\n",
                   libusb_error_name(openError.load()));
    } else {
      std::fprintf(err, "tarvo-cli record: no accessory found within %g s\n", o.timeoutSeconds);
    }
    return finish(1);
  }
  std::fprintf(out, "recording: accessory opened\n");
  struct Step {
    const char* what;
    std::function<bool()> done;
  };
  const Step steps[] = {
      {"discover response", [&] { std::lock_guard l(writerMutex); return writer.haveDiscover(); }},
      {"configure acknowledgement", [&] { std::lock_guard l(writerMutex); return writer.haveAcknowledge(); }},
      {o.powerMode ? "power frame" : "sweep",
       [&] {
         std::lock_guard l(writerMutex);
         // A writer that stopped recording also ends the wait, so the failure check below reports
         // the write error instead of a timeout.
         return writer.dataFrames() > 0 || !writer.recording();
       }},
  };
  for (const Step& s : steps) {
    const bool arrived = waitFor(s.done, Clock::now() + timeout);
    // The writer's failure is checked before arrival, so a write error is reported as such even if
    // the wait also ran out.
    if (std::lock_guard l(writerMutex); !writer.failure().empty()) {
      std::fprintf(err, "tarvo-cli record: %s\n", writer.failure().c_str());
      return finish(1);
    }
    if (!arrived) {
      std::fprintf(err, "tarvo-cli record: %s; no %s arrived within %g s\n",
                   removed.load() ? "the accessory went away" : "the accessory did not answer", s.what,
                   o.timeoutSeconds);
      return finish(1);
    }
  }
  // The period starts only after the first data frame, so start-up time is not counted in the
  // recording.
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds));
  // Ends at the deadline, on removal, or when the writer stops. The result is ignored, and only
  // removal is reported below.
  waitFor(
      [&] {
        std::lock_guard l(writerMutex);
        return !writer.recording();  // a write failed
      },
      end);
  // A removal here is only a notice: the frames that arrived are kept and the exit code still
  // depends on writer.stop.
  const bool wentAway = removed.load();
  // Stops the controller and the link before the writer is stopped. The exit code comes from
  // writer.stop, not from finish.
  finish(0);
  if (wentAway) std::fprintf(err, "tarvo-cli record: the accessory went away; keeping what arrived\n");

  const std::string complaint = writer.stop();
  if (!complaint.empty()) {
    std::fprintf(err, "tarvo-cli record: %s\n", complaint.c_str());
    return 1;
  }
  std::fprintf(out, "recorded %ld data frames, %ld scan frames (%ld frames of other sizes skipped):\n",
               writer.dataFrames(), writer.scanFrames(), writer.skippedFrames());
  for (const std::string& path : writer.written()) std::fprintf(out, "  %s\n", path.c_str());
  return 0;
}

}  // namespace tarvo::cli
