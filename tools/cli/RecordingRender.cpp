/*
 * Renders a whole recording of one band into a PNG, as a waterfall or a heat map. renderRecording
 * checks the folder with inspectRecording and builds the image spec from the recorded device and
 * the colour settings. It then replays the recorded discover, settings and sweep frames through
 * the packet handler, driven by a manual clock. Decoded sweeps reach PictureSink, which feeds
 * either the image writer row by row or a heat-map accumulator that is written out at the end. If
 * no sweep decodes, the output file is removed.
 */
#include "tools/cli/RecordingRender.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "acquisition/demo/DemoPlayback.h"
#include "acquisition/pipeline/AccessoryCommunicationDelegate.h"
#include "acquisition/recording/RecordingFolders.h"
#include "display/spectrum/ColorTable.h"
#include "display/spectrum/SpectrumExport.h"
#include "engine/services/FileUtils.h"

namespace tarvo::cli {

const char* const RENDER_USAGE =
    "usage: tarvo-cli render --recordings <folder> --view heatmap|waterfall --band 2.4|5 --out <file.png>\n"
    "                        [--colormap rainbow|fire|xray|green] [--top <dBm>] [--bottom <dBm>]\n"
    "  draws the whole recording at full resolution: one pixel column per bin and, for the\n"
    "  waterfall, one pixel row per sweep (the first sweep at the top), with the frequency and\n"
    "  time (or amplitude) axes, the colour-map legend and the recording's date. --top and\n"
    "  --bottom are the waterfall's colour thresholds (default -37 and -85 dBm, as on screen).\n";

namespace {

bool parseFloat(const std::string& text, float& out) {
  // Empty text is rejected here because strtof would leave end at the terminator and return 0,
  // which would pass the check below.
  if (text.empty()) return false;
  char* end = nullptr;
  const float v = std::strtof(text.c_str(), &end);
  // The whole text must be the number. Infinities and NaN, which strtof accepts, are refused.
  if (*end != '\0' || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// Every stored sweep of the band goes to the picture at once.
class PictureSink : public DataLogSink {
 public:
  PictureSink(int band, long expected, SpectrumImageWriter& writer, HeatMapAccumulator* heat)
      : band_(band), expected_(expected), writer_(writer), heat_(heat) {}
  // Sweeps of the other band, and any beyond expected, are ignored, so the image gets at most
  // expected rows. The time argument is unused.
  void sweepStored(int band, const float* values, int count, int64_t) override {
    if (band != band_ || drawn >= expected_) return;
    if (heat_) {
      heat_->add(values, count);
    } else {
      writer_.addSweep(values, count);
    }
    ++drawn;
  }
  long drawn = 0;

 private:
  int band_;
  long expected_;
  SpectrumImageWriter& writer_;
  HeatMapAccumulator* heat_;
};

std::string dateText(int64_t unixSeconds) {
  // A start time of zero or below gives the placeholder rather than a 1970 date.
  if (unixSeconds <= 0) return "recorded: date unknown";
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  localtime_r(&t, &local);
  char text[64];
  std::strftime(text, sizeof text, "recorded %Y-%m-%d %H:%M:%S", &local);
  return text;
}

}  // namespace

std::string parseRenderOptions(const std::vector<std::string>& args, RenderOptions& o) {
  bool haveView = false, haveBand = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // There are no positional arguments: every argument is an option followed by its value.
    if (a.rfind("--", 0) != 0) return "unexpected argument \"" + a + "\"";
    if (i + 1 >= args.size()) return a + " needs a value";
    const std::string& v = args[++i];
    if (a == "--recordings") {
      o.recordings = v;
    } else if (a == "--out") {
      o.out = v;
    } else if (a == "--view") {
      if (v == "heatmap") {
        o.view = SpectrumImageView::HEAT_MAP;
      } else if (v == "waterfall") {
        o.view = SpectrumImageView::WATERFALL;
      } else {
        return "--view must be heatmap or waterfall, not \"" + v + "\"";
      }
      haveView = true;
    } else if (a == "--band") {
      if (v == "2.4" || v == "0") {
        o.band = BAND_2G4;
      } else if (v == "5" || v == "1") {
        o.band = BAND_5G;
      } else {
        return "--band must be 2.4 or 5, not \"" + v + "\"";
      }
      haveBand = true;
    } else if (a == "--colormap") {
      const char* names[] = {"rainbow", "fire", "xray", "green"};
      // Starts at -1 so an unknown name is caught. An index from 0 to 3 is the colour-map number.
      o.colorMap = -1;
      for (int k = 0; k < 4; ++k)
        if (v == names[k]) o.colorMap = k;
      if (o.colorMap < 0) return "--colormap must be rainbow, fire, xray or green, not \"" + v + "\"";
    } else if (a == "--top" || a == "--bottom") {
      float& dbm = a == "--top" ? o.topDbm : o.bottomDbm;
      if (!parseFloat(v, dbm)) return a + " must be a number of dBm, not \"" + v + "\"";
      (a == "--top" ? o.haveTop : o.haveBottom) = true;
    } else if (a == "--font") {
      o.fontPath = v;
    } else {
      return "unknown option \"" + a + "\"";
    }
  }
  if (o.recordings.empty()) return "--recordings <folder> is required";
  if (o.out.empty()) return "--out <file.png> is required";
  if (!haveView) return "--view heatmap|waterfall is required";
  if (!haveBand) return "--band 2.4|5 is required";
  // Checked here only when both are given. A single one is checked against the other's default in
  // renderRecording.
  if (o.haveTop && o.haveBottom && !(o.topDbm > o.bottomDbm)) return "--top must be above --bottom";
  return {};
}

std::string renderRecording(const RenderOptions& o, RenderStats* stats) {
  const RecordingSummary summary = inspectRecording(o.recordings);
  if (summary.status == RecordingSummary::Status::UNKNOWN)
    return "\"" + o.recordings + "\" is not a recording: " + summary.problem;
  if (!summary.playable()) return "the recording \"" + o.recordings + "\" is damaged: " + summary.problem;
  const DeviceInfo& info = summary.device;
  const long frames = o.band == BAND_5G ? summary.sweeps5G : summary.sweeps2G4;
  if (frames == 0)
    return std::string("the recording holds no ") + (o.band == BAND_5G ? "5 GHz" : "2.4 GHz") + " sweeps";
  // Stored frames are packets. For example, 300 packets at 3 per sweep give 100 sweeps. A packet
  // count of 0 per sweep is treated as 1.
  const long expected = frames / std::max<int>(info.packetsPerSweep(o.band), 1);
  // At least 1 ms, so the clock below always moves forward.
  const double period = std::max(static_cast<double>(info.sweepPeriod(o.band)), 0.001);
  if (expected == 0) return "the recording holds no whole sweep";

  auto model = std::make_unique<AnalyzerModel>();
  SpectrumSettings& settings = model->spectrum;
  if (o.colorMap >= 0) settings.colorMapA = settings.colorMapB = o.colorMap;
  if (o.haveTop) settings.waterfallTopDbm = o.topDbm;
  if (o.haveBottom) settings.waterfallBottomDbm = o.bottomDbm;
  // For example, --top -90 alone fails here against the default bottom of -85.
  if (!(settings.waterfallTopDbm > settings.waterfallBottomDbm)) return "the top threshold must be above the bottom one";

  SpectrumImageSpec spec;
  // The row count is capped at SPECTRUM_IMAGE_MAX_ROWS. A false result means the device lacks the
  // band.
  if (!spectrumImageSpecFor(info, o.band, o.view, settings, static_cast<int>(std::min<long>(expected, SPECTRUM_IMAGE_MAX_ROWS)), spec))
    return "this accessory has no such band";
  spec.date = dateText(summary.startedUnix);
  spec.fontPath = o.fontPath.empty() ? eng::FileUtils::getInstance().fullPathForFilename("fonts/roboto/Roboto-Regular.ttf")
                                     : o.fontPath;
  SpectrumImageWriter writer;
  if (std::string failure = writer.begin(o.out, spec); !failure.empty()) return failure;
  std::unique_ptr<HeatMapAccumulator> heat;
  // The heat map counts amplitude levels per bin across the device's dBm range. The waterfall uses
  // the writer alone.
  if (o.view == SpectrumImageView::HEAT_MAP)
    heat = std::make_unique<HeatMapAccumulator>(spec.bins, info.amplitudeLevels(o.band), info.minDbm(o.band),
                                                info.maxDbm(o.band));

  // The packet handler decodes the recording as demo playback would feed it (discover response,
  // acknowledgement, then the sweep frames in order), read from the file one frame at a time.
  model->common.spectrumMode = 1;
  model->spectrum.band = o.band;
  model->spectrum.ssidEnabled = 0;
  // The clock counts milliseconds from the recording's start. It starts at least at 1 ms, even
  // when the date is unknown.
  eng::ManualClock clock(std::max<int64_t>(summary.startedUnix, 1) * 1000);
  PictureSink sink(o.band, expected, writer, heat.get());
  AccessoryCommunicationDelegate delegate(*model, clock);
  delegate.setDataLogSink(&sink);
  const std::string prefix = o.recordings + "/" + generationRow(summary.hardware).demoPacketPrefix;
  std::vector<uint8_t> bytes;
  // The link state is set to await discovery before the recorded discover response is delivered.
  // Missing files are skipped, and an undiscovered link skips the sweeps.
  delegate.linkState().state = STATE_AWAIT_DISCOVER;
  if (eng::readWholeFile(prefix + "discover.bin", bytes)) delegate.deliver(bytes.data(), static_cast<int>(bytes.size()));
  if (eng::readWholeFile(prefix + "settings.bin", bytes)) delegate.deliver(bytes.data(), static_cast<int>(bytes.size()));
  const DemoFrameSizes sizes = demoFrameSizes(summary.hardware);
  // 5 GHz sweeps use the second band's frame size, and 2.4 GHz sweeps the first.
  const int frameSize = o.band == BAND_5G ? sizes.band2Sweep : sizes.band1Sweep;
  const std::string dataPath = prefix + "spectrum" + demoSignalFileName(summary.signal, o.band == BAND_5G);
  // The sweep file is opened only for a discovered link. Otherwise drawn stays 0 and the render
  // fails below.
  if (std::FILE* f = delegate.linkState().discovered ? std::fopen(dataPath.c_str(), "rb") : nullptr) {
    std::vector<uint8_t> frame(static_cast<size_t>(frameSize));
    for (long n = 0; n < frames && sink.drawn < expected; ++n) {
      // A short read ends the loop, so a truncated last frame is dropped.
      if (std::fread(frame.data(), 1, frame.size(), f) != frame.size()) break;
      // The clock is advanced before each frame, so successive sweeps are stamped one period
      // apart: 250 ms for a 0.25 s period.
      clock.advanceMs(static_cast<int64_t>(period * 1000.0));
      delegate.deliver(frame.data(), frameSize);
    }
    std::fclose(f);
  }
  // Detached before the sink goes out of scope.
  delegate.setDataLogSink(nullptr);
  // The heat map is written once, from the counts of every drawn sweep.
  if (heat) writer.writeHeatMap(heat->counts().data(), heat->sweeps());
  if (stats) {
    stats->sweeps = sink.drawn;
    stats->expected = expected;
    stats->layout = spectrumImageLayout(spec);
  }
  if (sink.drawn == 0) {
    writer.finish();
    // The writer is finished first, then its file is deleted, so no empty picture is left behind.
    std::remove(o.out.c_str());
    return "no sweep of the recording could be decoded";
  }
  // Returns the writer's complaint, or empty on success.
  return writer.finish();
}

}  // namespace tarvo::cli
