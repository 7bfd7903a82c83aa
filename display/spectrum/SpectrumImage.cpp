/*
 * Renders a spectrum picture into a PNG: a top margin with title, date and colour legend, the plot
 * rows, and a frequency axis below, with text drawn through FreeType. begin builds and writes the
 * whole top margin. Then either addSweep runs once per waterfall row or writeHeatMap runs once for
 * all heat-map rows, and finish pads missing rows, writes the bottom margin and closes the file.
 * Every picture row also passes through drawLeftAxisInto, so tick labels several rows tall are
 * drawn one row slice at a time. fail keeps the first error, frees libpng, closes the file and
 * deletes it while the image is open.
 */
#include "display/spectrum/SpectrumImage.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <map>

#include "display/spectrum/ColorTable.h"
#include "display/spectrum/TraceProcessing.h"
#include "display/spectrum/WaterfallProcessing.h"

namespace tarvo {

namespace {

// Margins around the plot in pixels; the plot itself is spec.bins pixels wide and spec.rows pixels
// tall.
constexpr int LEFT_MARGIN = 56;
constexpr int RIGHT_MARGIN = 24;
constexpr int TOP_MARGIN = 74;
constexpr int BOTTOM_MARGIN = 40;
// The right margin grows to keep the picture this wide, e.g. 100 bins give a right margin of 460 -
// 56 - 100 = 304.
constexpr int MIN_WIDTH = 460;  // room for the title and the legend beside a narrow plot

constexpr int TITLE_SIZE = 14;
constexpr int LABEL_SIZE = 12;
constexpr int TITLE_BASELINE = 17;
constexpr int DATE_BASELINE = 35;
constexpr int LEGEND_TOP = 43;
constexpr int LEGEND_HEIGHT = 10;
constexpr int LEGEND_LABEL_BASELINE = 68;
constexpr int LEGEND_MAX_WIDTH = 256;

constexpr uint8_t MARGIN_RGB[3] = {24, 24, 24};
constexpr uint8_t PLOT_RGB[3] = {0, 0, 0};
constexpr uint8_t TEXT_RGB[3] = {230, 230, 230};
constexpr uint8_t AXIS_RGB[3] = {140, 140, 140};

void put(uint8_t* rgb, const uint8_t c[3]) {
  rgb[0] = c[0];
  rgb[1] = c[1];
  rgb[2] = c[2];
}

// A step out of 1, 2, 5 x 10^k seconds (or minutes) whose spacing is at least `minPixels`.
double niceStep(double unitsPerPixel, double minPixels, const std::vector<double>& steps) {
  // Returns the first listed step whose spacing reaches minPixels, and past the list keeps
  // doubling the last one. E.g. 0.5 s per pixel and 40 px need 20 s, giving 30; at 100 units per
  // pixel, 3600 is only 36 px, so the result is 7200.
  for (double s : steps)
    if (s / unitsPerPixel >= minPixels) return s;
  double s = steps.back();
  while (s / unitsPerPixel < minPixels) s *= 2;
  return s;
}

std::string clockText(double seconds) {
  // Rounded to whole seconds, with an hours field from 3600 on, e.g. 3725 gives "1:02:05" and 125
  // gives "2:05".
  const long t = std::lround(seconds);
  char text[32];
  if (t >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", t / 3600, t / 60 % 60, t % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", t / 60, t % 60);
  return text;
}

std::string numberText(double v) {
  char text[32];
  // %g drops trailing zeros, so -90 prints as "-90" and 2412.5 as "2412.5".
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

}  // namespace

// --- text --------------------------------------------------------------------------------------

struct SpectrumImageWriter::Text {
  // The rendered bitmap as 8-bit coverage; left and top place it relative to the pen and the
  // baseline, and advance moves the pen in whole pixels.
  struct Glyph {
    std::vector<uint8_t> alpha;
    int width = 0, rows = 0, left = 0, top = 0, advance = 0;
  };
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // One rendered ASCII set per pixel size; characters that fail to load keep zero size and zero
  // advance.
  std::map<int, std::array<Glyph, 128>> cache;

  ~Text() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
  bool load(const std::string& path) {
    // An empty path or any FreeType failure returns false, and the writer then draws the picture
    // without any text.
    return !path.empty() && FT_Init_FreeType(&library) == 0 && FT_New_Face(library, path.c_str(), 0, &face) == 0;
  }
  const std::array<Glyph, 128>& glyphs(int size) {
    auto it = cache.find(size);
    if (it != cache.end()) return it->second;
    std::array<Glyph, 128>& set = cache[size];
    // Each size is rendered only once, on its first use; the face is switched to that size before
    // rendering.
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
    for (int c = 32; c < 127; ++c) {
      if (FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_RENDER) != 0) continue;
      const FT_GlyphSlot g = face->glyph;
      Glyph& out = set[static_cast<size_t>(c)];
      out.width = static_cast<int>(g->bitmap.width);
      out.rows = static_cast<int>(g->bitmap.rows);
      out.left = g->bitmap_left;
      out.top = g->bitmap_top;
      // advance.x is in 26.6 fixed point, so shifting by 6 gives whole pixels.
      out.advance = static_cast<int>(g->advance.x >> 6);
      out.alpha.resize(static_cast<size_t>(out.width) * out.rows);
      // Copied row by row because the bitmap's pitch need not equal its width.
      for (int r = 0; r < out.rows; ++r)
        std::memcpy(out.alpha.data() + static_cast<size_t>(r) * out.width, g->bitmap.buffer + r * g->bitmap.pitch,
                    static_cast<size_t>(out.width));
    }
    return set;
  }
  int width(const std::string& text, int size) {
    const auto& set = glyphs(size);
    int w = 0;
    // Bytes of 128 and above add no width, matching draw, which skips them.
    for (unsigned char c : text) w += c < 128 ? set[c].advance : 0;
    return w;
  }
  // Draws the part of `text` (baseline at picture row `baseline`, starting at x) that falls on
  // the picture rows [y0, y0 + rows) of `canvas` (width pixels wide, RGB).
  void draw(uint8_t* canvas, int canvasWidth, int y0, int rows, int x, int baseline, const std::string& text, int size,
            const uint8_t rgb[3]) {
    const auto& set = glyphs(size);
    for (unsigned char c : text) {
      if (c >= 128) continue;
      const Glyph& g = set[c];
      const int gy0 = baseline - g.top;
      // Only glyph rows inside the band [y0, y0 + rows) are drawn, so a caller can draw the same
      // text over several calls of one row each.
      for (int r = std::max(0, y0 - gy0); r < g.rows && gy0 + r < y0 + rows; ++r) {
        uint8_t* line = canvas + static_cast<size_t>(gy0 + r - y0) * canvasWidth * 3;
        for (int col = 0; col < g.width; ++col) {
          const int px = x + g.left + col;
          if (px < 0 || px >= canvasWidth) continue;
          const int a = g.alpha[static_cast<size_t>(r) * g.width + col];
          if (a == 0) continue;
          uint8_t* p = line + static_cast<size_t>(px) * 3;
          // Blends the text colour over the canvas by coverage: a of 255 gives the pure text
          // colour and 0 leaves the pixel unchanged.
          for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>((rgb[k] * a + p[k] * (255 - a)) / 255);
        }
      }
      x += g.advance;
    }
  }
};

// --- layout ------------------------------------------------------------------------------------

SpectrumImageLayout spectrumImageLayout(const SpectrumImageSpec& spec) {
  SpectrumImageLayout l;
  l.left = LEFT_MARGIN;
  l.top = TOP_MARGIN;
  l.bottom = BOTTOM_MARGIN;
  l.right = std::max(RIGHT_MARGIN, MIN_WIDTH - LEFT_MARGIN - std::max(spec.bins, 0));
  l.width = l.left + std::max(spec.bins, 0) + l.right;
  l.height = l.top + std::max(spec.rows, 0) + l.bottom;
  return l;
}

// --- writer ------------------------------------------------------------------------------------

SpectrumImageWriter::SpectrumImageWriter() = default;

SpectrumImageWriter::~SpectrumImageWriter() {
  // An image never finished is treated as a failure, which deletes its partial file.
  if (open_) {
    fail("not finished");
  }
}

void SpectrumImageWriter::fail(const std::string& what) {
  // Only the first failure is kept, so the message returned names the cause and not the cleanup
  // after it.
  if (failure_.empty()) failure_ = what;
  if (png_) {
    png_structp png = static_cast<png_structp>(png_);
    png_infop info = static_cast<png_infop>(info_);
    png_destroy_write_struct(&png, &info);
    png_ = info_ = nullptr;
  }
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  // The file is deleted only while the image is open; after a successful finish open_ is already
  // false.
  if (open_) std::remove(path_.c_str());
  open_ = false;
}

bool SpectrumImageWriter::writeRow(const uint8_t* rgb) {
  if (!open_) return false;
  png_structp png = static_cast<png_structp>(png_);
  // libpng reports errors by longjmp to this setjmp, which must sit in the function whose frame is
  // live during png_write_row.
  if (setjmp(png_jmpbuf(png))) {
    fail("cannot write \"" + path_ + "\"");
    return false;
  }
  png_write_row(png, rgb);
  return true;
}

std::string SpectrumImageWriter::begin(const std::string& path, const SpectrumImageSpec& spec) {
  // An unfinished earlier image is abandoned, and its file deleted, before the new one starts.
  if (open_) fail("begun twice");
  failure_.clear();
  spec_ = spec;
  // Size checks come before any file is opened, so these failures leave nothing on disk.
  if (spec.bins < 1 || spec.bins > SPECTRUM_IMAGE_MAX_BINS) return failure_ = "no bins to draw";
  if (spec.rows < 1 || spec.rows > SPECTRUM_IMAGE_MAX_ROWS) return failure_ = "no rows to draw";
  layout_ = spectrumImageLayout(spec);
  path_ = path;
  plotRows_ = 0;

  text_.reset();
  auto text = std::make_unique<Text>();
  // A missing font is no failure; the picture is written without text.
  if (text->load(spec.fontPath)) text_ = std::move(text);

  const bool waterfall = spec.view == SpectrumImageView::WATERFALL;
  // The waterfall uses a fixed number of colour entries, while the heat map gets one colour per
  // picture row, that is per level.
  std::vector<Rgb> table = buildColorTable(spec.colorMap, waterfall ? WATERFALL_COLOR_ENTRIES : spec.rows,
                                           waterfall ? ColorTableForm::WATERFALL : ColorTableForm::HEAT_MAP);
  table_.resize(table.size() * 3);
  for (size_t i = 0; i < table.size(); ++i) {
    table_[i * 3] = table[i].r;
    table_[i * 3 + 1] = table[i].g;
    table_[i * 3 + 2] = table[i].b;
  }

  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) return failure_ = "cannot create \"" + path + "\": " + std::strerror(errno);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  png_ = png;
  info_ = info;
  // open_ is set before the checks so that fail also deletes the file just created.
  open_ = true;
  if (!png || !info) {
    fail("out of memory");
    return failure_;
  }
  if (setjmp(png_jmpbuf(png))) {
    fail("cannot write \"" + path + "\"");
    return failure_;
  }
  png_init_io(png, file_);
  png_set_IHDR(png, info, static_cast<png_uint_32>(layout_.width), static_cast<png_uint_32>(layout_.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 6);
  png_write_info(png, info);

  row_.assign(static_cast<size_t>(layout_.width) * 3, 0);
  plotRow_.assign(static_cast<size_t>(spec.bins) * 3, 0);

  // The top margin, drawn whole.
  const int w = layout_.width;
  std::vector<uint8_t> top(static_cast<size_t>(w) * layout_.top * 3);
  for (size_t i = 0; i < top.size(); i += 3) put(&top[i], MARGIN_RGB);
  // At most LEGEND_MAX_WIDTH, at least 64 where the picture allows it, e.g. 40 bins in a 460 px
  // picture give min(256, 64, 396) = 64.
  const int legendWidth = std::min({LEGEND_MAX_WIDTH, std::max(spec.bins, 64), w - layout_.left - 8});
  const int entries = static_cast<int>(table_.size() / 3);
  for (int y = LEGEND_TOP; y < LEGEND_TOP + LEGEND_HEIGHT; ++y)
    for (int i = 0; i < legendWidth; ++i) {
      // Spreads the table linearly over the legend so its first and last pixels show the first and
      // last entries, e.g. 256 entries over 64 pixels map i = 63 to entry 255.
      const int e = legendWidth > 1 ? i * (entries - 1) / (legendWidth - 1) : 0;
      std::memcpy(&top[(static_cast<size_t>(y) * w + layout_.left + i) * 3], &table_[static_cast<size_t>(e) * 3], 3);
    }
  if (text_) {
    const int x = 8;
    text_->draw(top.data(), w, 0, layout_.top, x, TITLE_BASELINE, spec.title, TITLE_SIZE, TEXT_RGB);
    text_->draw(top.data(), w, 0, layout_.top, x, DATE_BASELINE, spec.date, LABEL_SIZE, TEXT_RGB);
    const std::string low = waterfall ? numberText(spec.bottomDbm) + " dBm" : "fewer sweeps";
    const std::string high = waterfall ? numberText(spec.topDbm) + " dBm" : "more sweeps";
    text_->draw(top.data(), w, 0, layout_.top, layout_.left, LEGEND_LABEL_BASELINE, low, LABEL_SIZE, TEXT_RGB);
    text_->draw(top.data(), w, 0, layout_.top, layout_.left + legendWidth - text_->width(high, LABEL_SIZE),
                LEGEND_LABEL_BASELINE, high, LABEL_SIZE, TEXT_RGB);
    const std::string axis = waterfall ? "time" : "dBm";
    text_->draw(top.data(), w, 0, layout_.top, layout_.left - 6 - text_->width(axis, LABEL_SIZE),
                LEGEND_LABEL_BASELINE, axis, LABEL_SIZE, TEXT_RGB);
  }
  // The left axis also runs through the top margin, so labels of ticks near the first plot row are
  // drawn in full.
  for (int y = 0; y < layout_.top; ++y) {
    uint8_t* line = &top[static_cast<size_t>(y) * w * 3];
    drawLeftAxisInto(line, y);
    if (!writeRow(line)) return failure_;
  }
  return {};
}

// Tick marks and labels of the left axis on picture row y.
void SpectrumImageWriter::drawLeftAxisInto(uint8_t* row, int y) {
  const int plotY = y - layout_.top;
  // The vertical axis line, one pixel left of the plot, is drawn only on plot rows.
  if (plotY >= 0 && plotY < spec_.rows) put(row + static_cast<size_t>(layout_.left - 1) * 3, AXIS_RGB);
  // Ticks: plot rows and their labels.
  std::vector<std::pair<int, std::string>> ticks;
  if (spec_.view == SpectrumImageView::WATERFALL) {
    const double s = spec_.secondsPerRow > 0 ? spec_.secondsPerRow : 1.0;
    // Waterfall ticks are at least 40 px apart, e.g. 0.5 s per row needs 20 s, giving a 30 s step.
    const double step = niceStep(s, 40, {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600});
    // Only ticks within 12 rows of this row are considered, which is as far as a label reaches.
    const long first = static_cast<long>(std::floor((plotY - 12) * s / step));
    const long last = static_cast<long>(std::ceil((plotY + 12) * s / step));
    for (long k = std::max(0L, first); k <= last; ++k) {
      // Tick k sits at row round(k * step / s), e.g. step 30 and s 0.5 give rows 0, 60, 120.
      const int r = static_cast<int>(std::lround(k * step / s));
      if (r < spec_.rows) ticks.emplace_back(r, clockText(k * step));
    }
  } else {
    const double span = static_cast<double>(spec_.topDbm) - spec_.bottomDbm;
    if (spec_.rows > 1 && span > 0) {
      // Row 0 shows topDbm and the last row bottomDbm, with rows - 1 intervals between them.
      const double dbPerRow = span / (spec_.rows - 1);
      const double step = niceStep(dbPerRow, 24, {1, 2, 5, 10, 20, 50});
      for (double v = std::ceil(spec_.bottomDbm / step) * step; v <= spec_.topDbm + 1e-9; v += step) {
        // E.g. bottom -100, top -20 and 81 rows give 1 dB per row and a step of 50, so -100 falls
        // on row 80 and -50 on row 30.
        const int r = spec_.rows - 1 - static_cast<int>(std::lround((v - spec_.bottomDbm) / dbPerRow));
        if (std::abs(r - plotY) <= 12) ticks.emplace_back(r, numberText(v));
      }
    }
  }
  for (const auto& [r, label] : ticks) {
    // The 4-pixel tick mark is drawn only on the tick's own row; its label spans the rows around
    // it.
    if (r == plotY)
      for (int x = layout_.left - 5; x < layout_.left - 1; ++x) put(row + static_cast<size_t>(x) * 3, AXIS_RGB);
    if (text_) {
      const int x = layout_.left - 7 - text_->width(label, LABEL_SIZE);
      // Draws this picture row's slice of the label, with the baseline 4 rows below the tick row.
      text_->draw(row, layout_.width, y, 1, x, layout_.top + r + 4, label, LABEL_SIZE, TEXT_RGB);
    }
  }
}

bool SpectrumImageWriter::writePlotRow(const uint8_t* plotRgb) {
  const int y = layout_.top + plotRows_;
  // The row is refilled with margin colour each time, since the previous row's label pixels are
  // still in it.
  for (size_t i = 0; i < row_.size(); i += 3) put(&row_[i], MARGIN_RGB);
  std::memcpy(&row_[static_cast<size_t>(layout_.left) * 3], plotRgb, plotRow_.size());
  drawLeftAxisInto(row_.data(), y);
  ++plotRows_;
  return writeRow(row_.data());
}

bool SpectrumImageWriter::addSweep(const float* values, int count) {
  // A call that does nothing returns whether the image is still open; sweeps beyond spec.rows are
  // dropped.
  if (!open_ || spec_.view != SpectrumImageView::WATERFALL || plotRows_ >= spec_.rows) return open_;
  const WaterfallColorScale scale(spec_.topDbm, spec_.bottomDbm);
  const int n = std::min(std::max(count, 0), spec_.bins);
  uint8_t* p = plotRow_.data();
  for (int i = 0; i < spec_.bins; ++i, p += 3) {
    // Bins past count, or all bins when values is null, get NaN, which goes through scale.hidden
    // like any other value.
    const float v = i < n && values ? values[i] : NAN;
    if (scale.hidden(v)) {
      put(p, PLOT_RGB);
    } else {
      std::memcpy(p, &table_[static_cast<size_t>(scale.entryFor(v)) * 3], 3);
    }
  }
  return writePlotRow(plotRow_.data());
}

bool SpectrumImageWriter::writeHeatMap(const uint32_t* counts, uint64_t sweeps) {
  // Accepted only once, before any plot row has been written.
  if (!open_ || spec_.view != SpectrumImageView::HEAT_MAP || plotRows_ != 0 || !counts) return false;
  const int levels = spec_.rows, bins = spec_.bins;
  // The display counts the newest HEAT_MAP_WINDOW of sweeps; the whole recording is scaled to
  // that window so the colours mean the same.
  constexpr double WINDOW = 50.0;
  // E.g. 200 sweeps scale a count of 8 to round(8 * 50 / 200) = 2.
  const double toWindow = sweeps > 0 ? WINDOW / static_cast<double>(sweeps) : 0.0;
  std::vector<uint32_t> raw(static_cast<size_t>(levels) * bins), accumulated(raw.size());
  for (size_t c = 0; c < raw.size(); ++c) raw[c] = static_cast<uint32_t>(std::lround(counts[c] * toWindow));
  for (int bin = 0; bin < bins; ++bin) {
    uint32_t sum = 0;
    // Sums from the top level down, so each cell holds its own count plus those of every level
    // drawn above it in the picture.
    for (int level = levels - 1; level >= 0; --level) {
      sum += raw[static_cast<size_t>(level) * bins + bin];
      accumulated[static_cast<size_t>(level) * bins + bin] = sum;
    }
  }
  // Cells reaching HEAT_MAP_FULL_COUNT take the table's last colour instead of their computed
  // index.
  const uint8_t* last = &table_[table_.size() - 3];
  for (int level = levels - 1; level >= 0; --level) {
    uint8_t* p = plotRow_.data();
    for (int bin = 0; bin < bins; ++bin, p += 3) {
      const size_t c = static_cast<size_t>(level) * bins + bin;
      const uint32_t a = accumulated[c];
      put(p, PLOT_RGB);
      if (a == 0) continue;
      const int index = std::clamp(heatMapColorIndex(a, levels), 0, levels - 1);
      const uint8_t* col = a >= HEAT_MAP_FULL_COUNT ? last : &table_[static_cast<size_t>(index) * 3];
      // The glow picture, then the density picture over it.
      const int glow = HEAT_MAP_GLOW_ALPHA, density = heatMapDensityAlpha(raw[c]);
      for (int k = 0; k < 3; ++k) {
        // Blends twice, glow alpha over black and then the density alpha of the cell's own scaled
        // count, like the display's two stacked pictures.
        const int under = (col[k] * glow + p[k] * (255 - glow)) / 255;
        p[k] = static_cast<uint8_t>((col[k] * density + under * (255 - density)) / 255);
      }
    }
    if (!writePlotRow(plotRow_.data())) return false;
  }
  return true;
}

std::string SpectrumImageWriter::finish() {
  // Without a begin, or after a failure, returns the stored failure or "not begun".
  if (!open_) return failure_.empty() ? "not begun" : failure_;
  // Rows that never came stay background.
  for (size_t i = 0; i < plotRow_.size(); i += 3) put(&plotRow_[i], PLOT_RGB);
  while (plotRows_ < spec_.rows)
    if (!writePlotRow(plotRow_.data())) return failure_;

  // The frequency axis below the plot.
  const int w = layout_.width;
  std::vector<uint8_t> bottom(static_cast<size_t>(w) * layout_.bottom * 3);
  for (size_t i = 0; i < bottom.size(); i += 3) put(&bottom[i], MARGIN_RGB);
  // The horizontal axis line on the first bottom row, from the left axis column to the last plot
  // column.
  for (int x = layout_.left - 1; x < layout_.left + spec_.bins; ++x) put(&bottom[static_cast<size_t>(x) * 3], AXIS_RGB);
  const double span = spec_.endMHz - spec_.startMHz;
  if (spec_.bins > 1 && span > 0) {
    const double mhzPerPixel = span / (spec_.bins - 1);
    const double step = niceStep(mhzPerPixel, 60, {1, 2, 5, 10, 20, 25, 50, 100, 200, 250, 500});
    for (double f = std::ceil(spec_.startMHz / step) * step; f <= spec_.endMHz + 1e-9; f += step) {
      // E.g. 2400 to 2500 MHz over 401 bins is 0.25 MHz per pixel, so the step is 20 MHz and 2420
      // lands 80 px right of the plot's left edge.
      const int x = layout_.left + static_cast<int>(std::lround((f - spec_.startMHz) / mhzPerPixel));
      for (int y = 1; y < 5; ++y) put(&bottom[(static_cast<size_t>(y) * w + x) * 3], AXIS_RGB);
      if (text_) {
        const std::string label = numberText(f);
        text_->draw(bottom.data(), w, 0, layout_.bottom, x - text_->width(label, LABEL_SIZE) / 2, 18, label,
                    LABEL_SIZE, TEXT_RGB);
      }
    }
  }
  if (text_) {
    const std::string axis = "frequency (MHz)";
    text_->draw(bottom.data(), w, 0, layout_.bottom, layout_.left + spec_.bins / 2 - text_->width(axis, LABEL_SIZE) / 2,
                35, axis, LABEL_SIZE, TEXT_RGB);
  }
  for (int y = 0; y < layout_.bottom; ++y) {
    uint8_t* line = &bottom[static_cast<size_t>(y) * w * 3];
    // The left axis continues into the bottom margin so labels of ticks near the last plot row are
    // completed.
    drawLeftAxisInto(line, layout_.top + spec_.rows + y);
    if (!writeRow(line)) return failure_;
  }

  png_structp png = static_cast<png_structp>(png_);
  png_infop info = static_cast<png_infop>(info_);
  // A libpng error inside png_write_end jumps back here, and the incomplete file is deleted.
  if (setjmp(png_jmpbuf(png))) {
    fail("cannot write \"" + path_ + "\"");
    return failure_;
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  png_ = info_ = nullptr;
  // fclose flushes buffered data, so its result is checked before the image counts as written.
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!closed) {
    fail("cannot write \"" + path_ + "\": " + std::strerror(errno));
    return failure_;
  }
  // open_ is cleared only after a successful close, so any earlier failure still deletes the file.
  open_ = false;
  return {};
}

}  // namespace tarvo
