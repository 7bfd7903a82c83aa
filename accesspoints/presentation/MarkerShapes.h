// The SSID markers over the spectrum, without a display: which entries a band's layer draws,
// the outline of each (in MHz from the band's left edge, so the layer only scales by its width),
// the gliding marker level and where the SSID label goes.
//
// 2.4 GHz (band-0 entries, channels 1 to 14). The centre is the channel's centre frequency
// (2407 + 5 c MHz, channel 14 at 2484 MHz). The dominant mode is the first of ac, n, a, g, b
// present in phyModes:
//   b only                      half-ellipse, radius 11 MHz (22 MHz wide)
//   g or n, 20 MHz (or -1)      trapezoid 22 MHz at the base, 20 at the top
//   g or n, 10 MHz              trapezoid 10 / 10
//   g or n, 40 MHz              trapezoid 44 / 42, centred 10 MHz up for a secondary channel
//                               above (channels up to 9) or 10 MHz down for one below (5 to 13)
//   anything else               trapezoid 22 / 20
// 5 GHz (band-1 entries, channels 36 to 165): open rectangles (base = top) of 20, 40 or 80 MHz,
// placed with the 40 and 80 MHz channel lists and the auxiliary channels altA / altB (0 and 255
// mean absent). Channels outside these ranges and bandwidths without a rule are not drawn (the
// tables still list them).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/DomainTypes.h"

namespace tarvo {

// Width of the band each marker layer shows, in MHz (2400 to 2500, 5145 to 5860).
constexpr double MARKER_SPAN_2G4_MHZ = 100.0;
constexpr double MARKER_SPAN_5G_MHZ = 715.0;
// Seconds a rising marker takes from where it stood to its new level.
constexpr float MARKER_RISE_SECONDS = 3.0f;

enum class MarkerKind { HalfEllipse, Trapezoid };

// One marker outline. The centre is in MHz from the band's left edge (2400 or 5145 MHz).
// A half-ellipse's horizontal radius is baseMHz / 2; a trapezoid runs from the base corners at
// the bottom to the top corners at the marker height, without a bottom line.
struct MarkerShape {
  MarkerKind kind = MarkerKind::Trapezoid;
  double centreMHz = 0;
  double baseMHz = 0;
  double topMHz = 0;
  bool operator==(const MarkerShape&) const = default;
};

// The first of ac (0x10), n (0x04), a (0x08), g (0x02), b (0x01) set in phyModes; 0 for none.
uint8_t dominantMode(uint8_t phyModes);

// Whether a channel is in the 5 GHz 40 MHz or 80 MHz channel list.
bool inFiveGigahertz40List(int channel);
bool inFiveGigahertz80List(int channel);

// The marker of an entry on the layer of `layerBand` (0 = 2.4 GHz, 1 = 5 GHz), or nothing when
// the entry belongs to the other band or its channel or bandwidth has no outline.
std::optional<MarkerShape> markerShape(const AccessPoint& ap, int layerBand);

// One frame of the marker's glide toward the latest RSSI (dt in seconds). A new RSSI restarts
// the glide from where the marker stands; a rise covers its way in MARKER_RISE_SECONDS, a fall
// closes dt / 3 of the remaining distance per frame. The marker never passes its target, even
// after a long frame. A record with a non-finite RSSI or marker level is left alone. A marker
// that comes within `snapDbm` of its target lands on it (the layer passes one pixel's worth, so
// a fall does not creep over the last pixel for seconds, redrawing the screen for nothing).
void animateMarker(AccessPoint& ap, float dt, float snapDbm = 0.0f);

// The marker height as a fraction 0..1 of the plot: markerDbm clamped to [lo, hi]; 0 when the
// range is empty or not a number.
float markerHeightFraction(float markerDbm, float lo, float hi);

// Vertical centre of an SSID label of height labelHeight over a marker of height markerHeight in
// a layer of height layerHeight: just above the marker, or pinned under the top edge when it
// would reach it.
float markerLabelCentreY(float labelHeight, float markerHeight, float layerHeight);

// The label font size for a display size class: 10, 13, 15, 13 for classes 0..3 (13 otherwise).
float markerLabelFontSize(int sizeClass);

}  // namespace tarvo
