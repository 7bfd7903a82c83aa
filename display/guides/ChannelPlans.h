// Channel plans of the channel guide: which channels a radio standard has, where each one lies
// in frequency, the span the guide covers for the standard, and the geometry of the guide's
// bars, selection and card. No engine types: the guide layers and the spectrum measure menu
// both use these, and the tests check them without a display.
//
// Frequencies are kHz in single precision, as the guide computes them. A standard outside the
// table (anything but 1 to 11) has no channels and a span of 0 to 0; a channel that is not in
// its standard's list has both edges 0.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tarvo {

class AnalyzerModel;

struct ChannelExtent {
  float lowKHz = 0.0f;
  float highKHz = 0.0f;
};

struct GuideSpan {
  float lowKHz = 0.0f;
  float highKHz = 0.0f;
};

// The channels of a standard, in the order the guide lays them out (empty for NONE and for any
// value outside the table).
std::span<const int> channelList(int standard);
// Whether `channel` is one of the standard's channels.
bool hasChannel(int standard, int channel);
ChannelExtent channelExtentKHz(int standard, int channel);
// 2400000 to 2500000 kHz for standards 1 to 7, 5145000 to 5860000 for 8 to 11, else 0 to 0.
GuideSpan guideSpanKHz(int standard);
// Rows the bars of a standard take before they repeat (5, 9 or 1; 1 outside the table).
int barRows(int standard);
// "802.11b :: " and so on; empty outside the table.
const char* popoverPrefix(int standard);
// The card's title: the prefix followed by the decimal channel number.
std::string popoverTitle(int standard, int channel);
// A card value: the frequency in MHz with no decimals followed by "MHz" ("--" for no number).
std::string popoverFrequencyText(float mhz);

// The standard shown for a band setting: channelGuideBand1 for band 0, channelGuideBand2 for
// band 1, NONE for anything else. Values outside the table count as NONE.
int guideStandardFor(int band, int guideBand1, int guideBand2);
int currentGuideStandard(const AnalyzerModel& model);

// --- geometry (layer points, origin bottom-left) ---------------------------------------------

// Sizes by display size class (anything outside 0 to 3 is taken as 3).
struct GuideSizes {
  float barHeight, gap, titleFont, smallTitleFont;
};
GuideSizes guideSizes(int sizeClass);

struct PopoverSizes {
  float fontSize, rowSpacing, marginLeft, marginTop, marginRight, marginBottom, backgroundInset;
};
PopoverSizes popoverSizes(int sizeClass);

// x = kHz × xScale + xOffset maps the standard's span onto a layer of width W.
struct GuideScale {
  float xScale = 0.0f;
  float xOffset = 0.0f;
  float x(float kHz) const { return kHz * xScale + xOffset; }
};
GuideScale guideScale(int standard, float width);

// One channel bar: its channel, top-left corner and size.
struct BarPlacement {
  int channel = 0;
  float left = 0.0f, top = 0.0f, width = 0.0f, height = 0.0f;
};
// Bar i of the standard's list on a W × H layer; bars repeat their row every barRows(standard).
// Edges are taken to whole hundreds of kHz.
BarPlacement barPlacement(int standard, int index, float width, float height, float barHeight, float gap);

// The selected channel's shading edges: everything left of x1 and right of x2 is shaded.
struct SelectionEdges {
  float x1 = 0.0f, x2 = 0.0f;
};
SelectionEdges selectionEdges(int standard, int channel, float width);

// The channel whose bar centre is nearest to x (the first on ties); -1 when the standard has no
// channels or x is not a number.
int nearestChannel(int standard, float x, float width);

// Where the card goes beside a selection: left of it when it fits there, else right of it when
// it fits there, else at the left edge. anchorRight means the card's right edge is at x.
struct CardPlacement {
  bool anchorRight = false;
  float x = 0.0f;
};
CardPlacement cardPlacement(float x1, float x2, float cardWidth, float layerWidth);

}  // namespace tarvo
