/*
 * Channel tables and formulas of the guide. Each standard from 1 to 11 maps to a fixed channel
 * list, and a formula for each standard gives a channel's edges in kHz. guideScale maps those
 * edges onto layer x. Bars, selection edges and nearest-channel centres all truncate edges to
 * hundreds of kHz and add 1000 kHz past the high edge in the same way, so the shading of a
 * selection lines up with that channel's bar.
 */
#include "display/guides/ChannelPlans.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "core/AnalyzerModel.h"
#include "core/ValueFormat.h"

namespace tarvo {

namespace {

constexpr int FIRST_STANDARD = 1;
constexpr int LAST_STANDARD = 11;
// This guards the PREFIXES index and the standard chosen for a band.
bool inTable(int standard) { return standard >= FIRST_STANDARD && standard <= LAST_STANDARD; }

constexpr std::array<int, 14> CHANNELS_B = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
constexpr std::array<int, 13> CHANNELS_G = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
constexpr std::array<int, 9> CHANNELS_BELOW = {1, 2, 3, 4, 5, 6, 7, 8, 9};
constexpr std::array<int, 9> CHANNELS_ABOVE = {5, 6, 7, 8, 9, 10, 11, 12, 13};
constexpr std::array<int, 16> CHANNELS_ZIGBEE = {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26};
// This plan numbers from 0, so a channel indexes CUSTOM_CENTRES_KHZ directly.
constexpr std::array<int, 11> CHANNELS_CUSTOM = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
constexpr std::array<int, 25> CHANNELS_5G_20 = {36,  40,  44,  48,  52,  56,  60,  64,  100, 104, 108, 112, 116,
                                                120, 124, 128, 132, 136, 140, 144, 149, 153, 157, 161, 165};
constexpr std::array<int, 12> CHANNELS_5G_40 = {38, 46, 54, 62, 102, 110, 118, 126, 134, 142, 151, 159};
constexpr std::array<int, 6> CHANNELS_5G_80 = {42, 58, 106, 122, 138, 155};
constexpr std::array<int, 2> CHANNELS_5G_160 = {50, 114};

// Centres of the custom plan's channels 0 to 10, kHz.
constexpr std::array<float, 11> CUSTOM_CENTRES_KHZ = {2404199, 2410147, 2422044, 2424844, 2441989, 2449338,
                                                      2461935, 2469633, 2474531, 2476981, 2479430};

// Centre of 2.4 GHz channel c and of 5 GHz channel c, in kHz (single precision).
float centre24(int c) { return (2412.0f + 5.0f * float(c - 1)) * 1000.0f; }
// Channel 36 gives (5000 + 180) × 1000 = 5180000 kHz.
float centre5(int c) { return (5000.0f + 5.0f * float(c)) * 1000.0f; }
// Channel 11 gives 2405000 kHz and channel 26 gives 2480000 kHz.
float zigbeeCentre(int c) { return (2405.0f + 5.0f * float(c - 11)) * 1000.0f; }

constexpr float MHZ = 1000.0f;
// This caps the high edge of the two 40 MHz plans.
constexpr float FORTY_MHZ_CEILING_KHZ = 2482000.0f;

// Truncates to a multiple of 100 kHz: 2403699 becomes 2403600.
float hundreds(float kHz) { return std::trunc(kHz / 100.0f) * 100.0f; }

}  // namespace

// The spans view arrays with static storage, so they stay valid after the call.
std::span<const int> channelList(int standard) {
  switch (standard) {
    case 1: return CHANNELS_B;
    case 2:
    case 3: return CHANNELS_G;
    case 4: return CHANNELS_BELOW;
    case 5: return CHANNELS_ABOVE;
    case 6: return CHANNELS_ZIGBEE;
    case 7: return CHANNELS_CUSTOM;
    case 8: return CHANNELS_5G_20;
    case 9: return CHANNELS_5G_40;
    case 10: return CHANNELS_5G_80;
    case 11: return CHANNELS_5G_160;
    default: return {};
  }
}

bool hasChannel(int standard, int channel) {
  for (int c : channelList(standard))
    if (c == channel) return true;
  return false;
}

ChannelExtent channelExtentKHz(int standard, int channel) {
  if (!hasChannel(standard, channel)) return {};
  const int c = channel;
  switch (standard) {
    case 1:
      // Channel 14 has fixed edges instead of the formula.
      if (c == 14) return {2473.0f * MHZ, 2495.0f * MHZ};
      // Channel 1: 2412000 ± 11000 gives 2401000 to 2423000.
      return {centre24(c) - 11 * MHZ, centre24(c) + 11 * MHZ};
    case 2:
    case 3: return {centre24(c) - 10 * MHZ, centre24(c) + 10 * MHZ};
    // Spans from channel c's low edge to channel c+4's high edge: c = 1 gives 2402000 to 2442000,
    // and c = 9 gives 2442000 to min(2482000, cap) = 2482000.
    case 4: return {centre24(c) - 10 * MHZ, std::min(centre24(c + 4) + 10 * MHZ, FORTY_MHZ_CEILING_KHZ)};
    // Mirrors the below plan: c = 5 gives 2402000 to 2442000, and c = 13 gives 2442000 to 2482000.
    case 5: return {centre24(c - 4) - 10 * MHZ, std::min(centre24(c) + 10 * MHZ, FORTY_MHZ_CEILING_KHZ)};
    case 6: return {zigbeeCentre(c) - 1.5f * MHZ, zigbeeCentre(c) + 1.5f * MHZ};
    // Custom channels are 1 MHz wide about their tabled centre.
    case 7: return {CUSTOM_CENTRES_KHZ[size_t(c)] - 500.0f, CUSTOM_CENTRES_KHZ[size_t(c)] + 500.0f};
    case 8: return {centre5(c) - 10 * MHZ, centre5(c) + 10 * MHZ};
    // Channel 38: 5190000 ± 20000 gives 5170000 to 5210000.
    case 9: return {centre5(c) - 20 * MHZ, centre5(c) + 20 * MHZ};
    case 10: return {centre5(c) - 40 * MHZ, centre5(c) + 40 * MHZ};
    case 11: return {centre5(c) - 80 * MHZ, centre5(c) + 80 * MHZ};
    default: return {};
  }
}

GuideSpan guideSpanKHz(int standard) {
  if (standard >= 1 && standard <= 7) return {2400000.0f, 2500000.0f};
  if (standard >= 8 && standard <= 11) return {5145000.0f, 5860000.0f};
  return {};
}

int barRows(int standard) {
  switch (standard) {
    case 1:
    case 2:
    case 3: return 5;
    case 4:
    case 5: return 9;
    default: return 1;
  }
}

const char* popoverPrefix(int standard) {
  static const char* const PREFIXES[] = {
      "",
      "802.11b :: ",
      "802.11g :: ",
      "802.11n :: ",
      "802.11n (B) :: ",
      "802.11n (A):: ",
      "Zigbee :: ",
      "ZEL Custom :: ",
      "802.11a/n :: ",
      "802.11n/ac :: ",
      "802.11ac :: ",
      "802.11ac :: ",
  };
  // Index 0 holds an empty prefix, so the standard number indexes the table directly.
  return inTable(standard) ? PREFIXES[standard] : "";
}

std::string popoverTitle(int standard, int channel) { return popoverPrefix(standard) + std::to_string(channel); }

std::string popoverFrequencyText(float mhz) {
  // Infinity and NaN both show "--".
  if (!std::isfinite(mhz)) return "--";
  // Rounds to whole MHz: 2401.6 gives "2402MHz".
  return formatC("%.0f", double(mhz)) + "MHz";
}

int guideStandardFor(int band, int guideBand1, int guideBand2) {
  int s = 0;
  if (band == BAND_2G4) s = guideBand1;
  else if (band == BAND_5G) s = guideBand2;
  // A stored value outside 1 to 11 shows no guide.
  return inTable(s) ? s : 0;
}

int currentGuideStandard(const AnalyzerModel& model) {
  return guideStandardFor(model.spectrum.band, model.spectrum.channelGuideBand1, model.spectrum.channelGuideBand2);
}

GuideSizes guideSizes(int sizeClass) {
  switch (sizeClass) {
    // Values in order: barHeight, gap, titleFont, smallTitleFont.
    case 0: return {25, 3, 12, 7};
    case 1: return {25, 5, 16, 10};
    case 2: return {35, 5, 20, 12};
    default: return {35, 5, 16, 12};
  }
}

PopoverSizes popoverSizes(int sizeClass) {
  const bool small = sizeClass == 0 || sizeClass == 1;
  // Values in order: font size, row spacing, left, top, right and bottom margins, background
  // inset; classes 0 and 1 are small.
  return {small ? 16.0f : 18.0f, 5, 10, 14, 10, 14, small ? 5.0f : 2.0f};
}

GuideScale guideScale(int standard, float width) {
  const GuideSpan span = guideSpanKHz(standard);
  GuideScale s;
  // The span plus 1000 kHz fills the width. For 2.4 GHz on 800 points, xScale = 800 / 101000 and
  // xOffset puts 2400000 kHz at x = 0. A standard outside the table has a zero span, giving width
  // / 1000 and offset 0.
  s.xScale = width / (span.highKHz - span.lowKHz + 1000.0f);
  s.xOffset = -s.xScale * span.lowKHz;
  return s;
}

BarPlacement barPlacement(int standard, int index, float width, float height, float barHeight, float gap) {
  const std::span<const int> list = channelList(standard);
  // An index outside the list gives an all-zero placement with channel 0.
  if (index < 0 || size_t(index) >= list.size()) return {};
  const int channel = list[size_t(index)];
  const GuideScale scale = guideScale(standard, width);
  const ChannelExtent e = channelExtentKHz(standard, channel);
  const float a = hundreds(e.lowKHz), b = hundreds(e.highKHz);
  const int row = index % barRows(standard);
  BarPlacement p;
  p.channel = channel;
  p.left = scale.x(a);
  // Measured down from the layer top: row r lies r bar heights and r+1 gaps below it. Height 200,
  // bar 25, gap 3 and row 2 give 200 − 50 − 9 = 141.
  p.top = height - float(row) * barHeight - float(row + 1) * gap;
  p.width = (b - a + 1000.0f) * scale.xScale;
  p.height = barHeight;
  return p;
}

SelectionEdges selectionEdges(int standard, int channel, float width) {
  const GuideScale scale = guideScale(standard, width);
  const ChannelExtent e = channelExtentKHz(standard, channel);
  // x2 equals the bar's right edge, left + width.
  return {scale.x(hundreds(e.lowKHz)), scale.x(hundreds(e.highKHz) + 1000.0f)};
}

int nearestChannel(int standard, float x, float width) {
  if (std::isnan(x)) return -1;
  const GuideScale scale = guideScale(standard, width);
  int best = -1;
  float bestDistance = std::numeric_limits<float>::infinity();
  for (int c : channelList(standard)) {
    const ChannelExtent e = channelExtentKHz(standard, c);
    // The midpoint of the channel's bar in layer x.
    const float centre = (hundreds(e.lowKHz) + hundreds(e.highKHz) + 1000.0f) / 2.0f * scale.xScale + scale.xOffset;
    const float d = std::fabs(centre - x);
    // Strict comparison keeps the earlier channel on a tie.
    if (d < bestDistance) {
      bestDistance = d;
      best = c;
    }
  }
  return best;
}

CardPlacement cardPlacement(float x1, float x2, float cardWidth, float layerWidth) {
  // The card goes left when x1 leaves room for the card plus 2 points. With x1 = 150 and a
  // 120-point card, 150 ≥ 122, so the right edge goes at 148.
  if (x1 >= cardWidth + 2.0f) return {true, x1 - 2.0f};
  if (x2 + 2.0f + cardWidth <= layerWidth) return {false, x2 + 2.0f};
  // If neither side fits, the card's left edge goes at x = 0, over the selection.
  return {false, 0.0f};
}

}  // namespace tarvo
