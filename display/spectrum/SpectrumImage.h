// SpectrumImage: a heat map or a waterfall as a PNG file, drawn in software (GL-free), at full
// resolution: one pixel column per bin and, for the waterfall, one pixel row per sweep however
// many there are. Colours come from the display's own rules (buildColorTable, the waterfall's
// WaterfallColorScale, the heat map's count-to-colour and density rules), so an exported picture
// matches what the view shows.
//
// Layout (pixels): a top margin with the title, the date and the colour-map legend; the plot;
// a bottom margin with the frequency axis. The left margin carries the time axis (waterfall:
// m:ss from the first sweep, which is the top row) or the amplitude axis (heat map: dBm, the
// lowest level at the bottom). Text is drawn with FreeType from the font given; without a
// usable font the picture has no text but is otherwise complete.
//
// The waterfall streams: begin() writes everything above the plot, addSweep() one row per
// sweep, finish() pads missing rows and writes the axis below; only one row and the margins
// are held. The heat map is given whole (its counts are small).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace tarvo {

enum class SpectrumImageView { HEAT_MAP, WATERFALL };

struct SpectrumImageSpec {
  SpectrumImageView view = SpectrumImageView::WATERFALL;
  int bins = 0;            // plot columns
  int rows = 0;            // waterfall: sweeps; heat map: amplitude levels
  double startMHz = 0;     // frequency of the first and of the last bin
  double endMHz = 0;
  float bottomDbm = -85;   // waterfall: the colour thresholds; heat map: dBm of level 0 ...
  float topDbm = -37;      // ... and of the top level
  double secondsPerRow = 0;  // waterfall: the time one sweep stands for
  int colorMap = 0;          // 0 RAINBOW, 1 FIRE, 2 X-RAY, 3 GREEN, other: grey
  std::string title;         // first line of the top margin
  std::string date;          // second line
  std::string fontPath;      // TrueType file; empty: no text
};

struct SpectrumImageLayout {
  int left = 0, top = 0, right = 0, bottom = 0;  // margins around the plot
  int width = 0, height = 0;                     // of the whole picture
};
// The picture's geometry: width = left + bins + right, height = top + rows + bottom.
SpectrumImageLayout spectrumImageLayout(const SpectrumImageSpec& spec);

// Largest plot the writer accepts (PNG allows more, but nothing needs it).
constexpr int SPECTRUM_IMAGE_MAX_BINS = 4096;
constexpr int SPECTRUM_IMAGE_MAX_ROWS = 10'000'000;

class SpectrumImageWriter {
 public:
  SpectrumImageWriter();
  ~SpectrumImageWriter();
  SpectrumImageWriter(const SpectrumImageWriter&) = delete;
  SpectrumImageWriter& operator=(const SpectrumImageWriter&) = delete;

  // Creates the file and writes everything above the plot. Empty, or what went wrong.
  std::string begin(const std::string& path, const SpectrumImageSpec& spec);
  // Waterfall: the next sweep (oldest first); values past `count`, below the bottom threshold
  // or not a number stay background. Rows beyond spec.rows are ignored. False after a failure.
  bool addSweep(const float* values, int count);
  // Heat map: counts[level × bins + bin] of `sweeps` sweeps (level 0 the lowest), written at once.
  bool writeHeatMap(const uint32_t* counts, uint64_t sweeps);
  // Pads missing plot rows with background, writes the axis below the plot and closes the
  // file. Empty, or what went wrong (the file is removed then).
  std::string finish();

  int rowsWritten() const { return plotRows_; }

  struct Text;  // the FreeType face (private)

 private:
  bool writeRow(const uint8_t* rgb);
  bool writePlotRow(const uint8_t* plotRgb);
  void fail(const std::string& what);
  void drawLeftAxisInto(uint8_t* row, int y);

  SpectrumImageSpec spec_;
  SpectrumImageLayout layout_;
  std::string path_;
  std::FILE* file_ = nullptr;
  void* png_ = nullptr;   // png_structp
  void* info_ = nullptr;  // png_infop
  std::unique_ptr<Text> text_;
  std::string failure_;
  std::vector<uint8_t> row_;      // one whole picture row, RGB
  std::vector<uint8_t> plotRow_;  // one plot row, RGB
  std::vector<uint8_t> table_;    // colour table, RGB
  int plotRows_ = 0;
  bool open_ = false;
};

}  // namespace tarvo
