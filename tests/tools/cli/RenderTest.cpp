// tarvo-cli render: a ten-minute recording drawn at full resolution. The picture's size is the
// plot (one column per bin, one row per sweep) plus the margins; the plot's pixels come from the
// display's colour table only; the axes, the legend and the text are where the layout says.
// Bad input (damaged folder, missing band, bad arguments) gives a clear error and no file.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <set>

#include "CliRun.h"
#include "acquisition/protocol/AccessoryProtocolFactory.h"
#include "acquisition/recording/RecordingFolders.h"
#include "core/AnalyzerModel.h"
#include "display/spectrum/WaterfallProcessing.h"
#include "engine/services/FileUtils.h"
#include "display/spectrum/ColorTable.h"
#include "tools/cli/RecordingRender.h"
#include "tools/sim/Recordings.h"

namespace tarvo::cli {
namespace {

namespace fs = std::filesystem;
using namespace tarvo::clitest;

// Packed RGB, three bytes per pixel, top row first; at(x, y) reads the bytes at (y * width + x) *
// 3.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  Rgb at(int x, int y) const {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return {p[0], p[1], p[2]};
  }
};

// Uses libpng's simplified API with a row stride of 0, meaning packed rows; a failure in either
// step returns a picture with width 0, so the size assertions fail.
Picture readPng(const std::string& path) {
  Picture p;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
  image.format = PNG_FORMAT_RGB;
  p.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) return {};
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  return p;
}

// A recording of `seconds` of second-generation (or dual-band) sweeps, as the simulator makes them.
void writeRecording(const fs::path& folder, int generation, double seconds) {
  sim::RecordingOptions options;
  options.sweepSeconds = seconds;
  for (const sim::RecordingFile& file : sim::recordingLayout()) {
    if (file.generation != generation || file.scene != sim::SceneKind::Wifi) {
      if (file.generation != generation || (file.kind != sim::RecordingKind::Discover &&
                                            file.kind != sim::RecordingKind::Settings))
        continue;
    }
    if (file.kind == sim::RecordingKind::Power || file.kind == sim::RecordingKind::Ssid) continue;
    const fs::path path = folder / file.path;
    fs::create_directories(path.parent_path());
    const sim::Bytes bytes = sim::buildRecording(file, options);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

class RenderTest : public ::testing::Test {
 protected:
  // The 600-second recording is built once and shared by every test in the suite, so tests only
  // read it; the damaged copy is made elsewhere.
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/tarvo-render-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    writeRecording(dir_ / "20261213_101500", GENERATION_TARVO2, 600.0);
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  static fs::path dir_;
};
fs::path RenderTest::dir_;

TEST_F(RenderTest, TheWaterfallOfTenMinutesHasOnePixelRowPerSweepAxesAndTheDisplayColours) {
  const fs::path folder = dir_ / "20261213_101500";
  const RecordingSummary summary = inspectRecording(folder.string());
  ASSERT_TRUE(summary.playable()) << summary.problem;
  // 600 s at one sweep every 0.2 s gives 3000 sweeps.
  ASSERT_EQ(summary.sweeps2G4, 3000) << "ten minutes at 0.2 s";

  RenderOptions o;
  ASSERT_EQ(parseRenderOptions({"--recordings", folder.string(), "--view", "waterfall", "--band", "2.4", "--out",
                                (dir_ / "w.png").string()},
                               o),
            "");
  RenderStats stats;
  ASSERT_EQ(renderRecording(o, &stats), "");
  EXPECT_EQ(stats.sweeps, 3000);
  const Picture p = readPng((dir_ / "w.png").string());
  const SpectrumImageLayout& l = stats.layout;
  constexpr int BINS = 245;  // the second generation's bins shown
  // One column per bin between the left and right margins, such as 40 + 245 + 20 = 305 pixels when
  // the margins are 40 and 20.
  ASSERT_EQ(p.width, l.left + BINS + l.right);
  ASSERT_EQ(p.height, l.top + 3000 + l.bottom);
  EXPECT_GT(l.left, 30);
  EXPECT_GT(l.top, 40);
  EXPECT_GT(l.bottom, 20);

  // Every plot pixel is the plot's background or an entry of the display's waterfall table.
  const std::vector<Rgb> table = buildColorTable(0, WATERFALL_COLOR_ENTRIES, ColorTableForm::WATERFALL);
  // Black stands for the plot background and for hidden values; every other colour must come from
  // the table.
  const std::set<std::tuple<int, int, int>> allowed = [&] {
    std::set<std::tuple<int, int, int>> s{{0, 0, 0}};
    for (const Rgb& c : table) s.insert({c.r, c.g, c.b});
    return s;
  }();
  std::set<std::tuple<int, int, int>> seen;
  for (int y = l.top; y < l.top + 3000; ++y)
    for (int x = l.left; x < l.left + BINS; ++x) {
      const Rgb c = p.at(x, y);
      ASSERT_TRUE(allowed.count({c.r, c.g, c.b})) << "pixel " << x << "," << y;
      seen.insert({c.r, c.g, c.b});
    }
  EXPECT_GT(seen.size(), 20u) << "a recording of a Wi-Fi scene shows many levels";
  // The last rows are sweeps too, not padding.
  int lit = 0;
  // Counts the non-black pixels of the final sweep's row.
  for (int x = l.left; x < l.left + BINS; ++x) lit += p.at(x, l.top + 2999) != Rgb{0, 0, 0};
  EXPECT_GT(lit, 0);

  // The first row is the first sweep in the display's waterfall colours (default thresholds).
  {
    std::vector<uint8_t> discover, sweeps;
    const fs::path prefix = folder / "packets/Tarvo2/Tarvo2_";
    ASSERT_TRUE(eng::readWholeFile(prefix.string() + "discover.bin", discover));
    ASSERT_TRUE(eng::readWholeFile(prefix.string() + "spectrumWifi.bin", sweeps));
    AnalyzerModel scratch;
    // Decodes the first, second and last sweeps straight from the recorded file, sweep r starting
    // at r * 260 bytes, and predicts each of their pixels.
    auto decoder = createAccessoryProtocol(GENERATION_TARVO2, &scratch);
    ASSERT_EQ(decoder->decodeDiscover(discover.data(), static_cast<int>(discover.size()), nullptr), 0);
    std::vector<float> values(512);
    for (int row : {0, 1, 2999}) {
      int count = 0, band = 0, segment = 0;
      ASSERT_EQ(decoder->decodeSpectrum(sweeps.data() + static_cast<size_t>(row) * 260, 260, values.data(), 512, &count,
                                        &band, &segment),
                0);
      const SpectrumSettings defaults;
      const WaterfallColorScale scale(defaults.waterfallTopDbm, defaults.waterfallBottomDbm);
      for (int bin = 0; bin < BINS; ++bin) {
        const float v = values[static_cast<size_t>(bin)];
        // A hidden level is drawn black; any other picks the table entry the default scale gives
        // for it.
        const Rgb expected = scale.hidden(v) ? Rgb{0, 0, 0} : table[static_cast<size_t>(scale.entryFor(v))];
        ASSERT_EQ(p.at(l.left + bin, l.top + row), expected) << "sweep " << row << " bin " << bin;
      }
    }
  }
  // The legend runs through the whole table.
  EXPECT_EQ(p.at(l.left, 43), table.front());
  EXPECT_EQ(p.at(l.left + 244, 43), table.back());
  // Axis lines left of and below the plot, a tick at the first sweep and at 2400 MHz.
  const Rgb axis{140, 140, 140};
  // The axis column sits just left of the plot and is checked at the first, middle and last
  // sweeps; the tick reaches four pixels left at the first sweep.
  for (int y : {l.top, l.top + 1500, l.top + 2999}) EXPECT_EQ(p.at(l.left - 1, y), axis) << y;
  EXPECT_EQ(p.at(l.left - 4, l.top), axis);
  // The bottom axis is the row right below the last sweep.
  EXPECT_EQ(p.at(l.left + BINS / 2, l.top + 3000), axis);
  EXPECT_EQ(p.at(l.left, l.top + 3002), axis) << "the 2400 MHz tick";
  // Text: the time labels in the left margin, the title and the date above, the frequencies below.
  auto textPixels = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += p.at(x, y).r > 120 && p.at(x, y) != axis;
    return n;
  };
  EXPECT_GT(textPixels(0, l.top + 1000, l.left - 5, l.top + 2000), 50) << "time labels";
  EXPECT_GT(textPixels(0, 0, p.width, 38), 100) << "title and date";
  EXPECT_GT(textPixels(l.left, l.top + 3006, l.left + BINS, p.height), 100) << "frequency labels";
}

TEST_F(RenderTest, TheHeatMapHasOneRowPerAmplitudeLevel) {
  RenderOptions o;
  ASSERT_EQ(parseRenderOptions({"--recordings", (dir_ / "20261213_101500").string(), "--view", "heatmap", "--band",
                                "2.4", "--out", (dir_ / "h.png").string(), "--colormap", "fire"},
                               o),
            "");
  RenderStats stats;
  ASSERT_EQ(renderRecording(o, &stats), "");
  const Picture p = readPng((dir_ / "h.png").string());
  const SpectrumImageLayout& l = stats.layout;
  // The heat map's height follows the device's amplitude-level count, taken from the recording.
  const int levels = static_cast<int>(inspectRecording((dir_ / "20261213_101500").string()).device.amplitudeLevels(0));
  ASSERT_GT(levels, 100);
  ASSERT_EQ(p.width, l.left + 245 + l.right);
  ASSERT_EQ(p.height, l.top + levels + l.bottom) << "one row per amplitude level";
  // Legend colour checked against the table that buildColorTable gives for index 1 and this level
  // count.
  EXPECT_EQ(p.at(l.left, 43), buildColorTable(1, levels).front()) << "the FIRE legend";
  int lit = 0;
  for (int y = l.top; y < l.top + levels; ++y)
    for (int x = l.left; x < l.left + 245; ++x) lit += p.at(x, y) != Rgb{0, 0, 0};
  // More non-black pixels than ten full rows of the plot.
  EXPECT_GT(lit, 245 * 10);
}

TEST_F(RenderTest, TheCommandReportsBadInputAndLeavesNoFile) {
  const fs::path folder = dir_ / "20261213_101500";
  RunResult r = runCli("render --recordings " + folder.string() + " --view waterfall --band 2.4 --out " +
                       (dir_ / "cli.png").string());
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("rendered 3000 sweeps"), std::string::npos) << r.output;
  EXPECT_TRUE(fs::exists(dir_ / "cli.png"));

  // A copy of the shared recording with its discover file cut to 10 bytes, so the original stays
  // whole for the other tests.
  fs::copy(folder, dir_ / "cut", fs::copy_options::recursive);
  fs::resize_file(dir_ / "cut/packets/Tarvo2/Tarvo2_discover.bin", 10);
  struct Case {
    std::string args;
    int status;
    const char* message;
  };
  // Unusable recordings exit with status 1, bad arguments with status 2.
  const Case cases[] = {
      {"--recordings " + (dir_ / "cut").string() + " --view waterfall --band 2.4", 1, "is damaged"},
      {"--recordings " + (dir_ / "nothing").string() + " --view waterfall --band 2.4", 1, "is not a recording"},
      {"--recordings " + folder.string() + " --view waterfall --band 5", 1, "holds no 5 GHz sweeps"},
      {"--recordings " + folder.string() + " --view spectrum --band 2.4", 2, "--view must be heatmap or waterfall"},
      {"--recordings " + folder.string() + " --view waterfall", 2, "--band 2.4|5 is required"},
      {"--recordings " + folder.string() + " --view waterfall --band 2.4 --top -90 --bottom -20", 2,
       "--top must be above --bottom"},
  };
  for (const Case& c : cases) {
    const fs::path out = dir_ / "bad.png";
    r = runCli("render " + c.args + " --out " + out.string());
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    // Every case writes to the same output path, so a file left by any earlier case would be
    // caught too.
    EXPECT_FALSE(fs::exists(out)) << c.args;
  }
}

}  // namespace
}  // namespace tarvo::cli
