/*
 * Turns an access point's band, channel, bandwidth and phy modes into a marker outline measured in
 * MHz from the band's left edge, and moves its drawn level toward the latest RSSI frame by frame.
 * markerShape hands each band to its own shape builder, which relies on dominantMode and the 5 GHz
 * channel lists. animateMarker keeps markerStartDbm, markerDbm and markerTargetDbm consistent with
 * one another. The height and label helpers then place the marker and its SSID inside a layer.
 */
#include "accesspoints/presentation/MarkerShapes.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tarvo {

namespace {

constexpr std::array<int, 12> LIST_40 = {38, 46, 54, 62, 102, 110, 118, 126, 134, 142, 151, 159};
constexpr std::array<int, 6> LIST_80 = {42, 58, 106, 122, 138, 155};

// Centres from the band's left edge.
double centre2G4(int channel) { return channel == 14 ? 84.0 : 5.0 * channel + 7.0; }
// Channel 36 gives 35 (5180 MHz) and channel 38 gives 45.
double centre5G(double channel) { return 5.0 * channel - 145.0; }

bool absent(int32_t aux) { return aux == 0 || aux == 255; }

MarkerShape trapezoid(double centre, double base, double top) { return {MarkerKind::Trapezoid, centre, base, top}; }

std::optional<MarkerShape> shape2G4(const AccessPoint& ap) {
  const int c = ap.channel;
  if (c < 1 || c > 14) return std::nullopt;
  const double centre = centre2G4(c);
  const uint8_t mode = dominantMode(ap.phyModes);
  if (mode == PHY_B) return MarkerShape{MarkerKind::HalfEllipse, centre, 22.0, 0.0};
  if (mode == PHY_G || mode == PHY_N) {
    switch (ap.bandwidthMHz) {
      case 10:
        return trapezoid(centre, 10.0, 10.0);
      case 40: {
        double x = centre;
        // Channel 3 with its secondary channel above moves from 22 to 32; channels outside the
        // allowed range keep their own centre.
        if (ap.secondaryChannel == 1 && c <= 9) x = 5.0 * c + 17.0;
        else if (ap.secondaryChannel == 2 && c >= 5 && c <= 13) x = 5.0 * c - 3.0;
        return trapezoid(x, 44.0, 42.0);
      }
      default:
        return trapezoid(centre, 22.0, 20.0);
    }
  }
  return trapezoid(centre, 22.0, 20.0);
}

std::optional<MarkerShape> shape5G(const AccessPoint& ap) {
  const int c = ap.channel;
  if (c < 36 || c > 165) return std::nullopt;
  const auto rect = [](double centre, double width) { return trapezoid(centre, width, width); };
  if (ap.bandwidthMHz == 20) return rect(centre5G(c), 20.0);
  if (ap.bandwidthMHz != 40) return std::nullopt;
  // An altB that is present reduces a 40 MHz entry to a 20 MHz rectangle on its own channel.
  if (!absent(ap.altB)) return rect(centre5G(c), 20.0);
  if (absent(ap.altA)) {
    double x = centre5G(c);
    // List channels such as 38 are already 40 MHz centres; otherwise 36 with its secondary above
    // shifts from 35 to 45, the centre of 38.
    if (!inFiveGigahertz40List(c)) {
      if (ap.secondaryChannel == 1) x += 10.0;
      else if (ap.secondaryChannel == 2) x -= 10.0;
    }
    return rect(x, 40.0);
  }
  const int a = ap.altA;
  if (inFiveGigahertz80List(c)) return rect(centre5G(c), 80.0);
  if (inFiveGigahertz80List(a)) return rect(centre5G(a), 80.0);
  if (!inFiveGigahertz40List(c) || !inFiveGigahertz40List(a)) return std::nullopt;
  if (a == c) return rect(centre5G(c), 40.0);
  // Two different 40 MHz list channels, such as 38 and 46, give an 80 MHz rectangle centred
  // between them at 42 (65 MHz).
  return rect(centre5G((c + a) / 2.0), 80.0);
}

}  // namespace

uint8_t dominantMode(uint8_t phyModes) {
  for (uint8_t bit : {PHY_AC, PHY_N, PHY_A, PHY_G, PHY_B})
    if (phyModes & bit) return bit;
  return 0;
}

bool inFiveGigahertz40List(int channel) { return std::find(LIST_40.begin(), LIST_40.end(), channel) != LIST_40.end(); }
bool inFiveGigahertz80List(int channel) { return std::find(LIST_80.begin(), LIST_80.end(), channel) != LIST_80.end(); }

std::optional<MarkerShape> markerShape(const AccessPoint& ap, int layerBand) {
  if (ap.band != layerBand) return std::nullopt;
  if (layerBand == BAND_2G4) return shape2G4(ap);
  if (layerBand == BAND_5G) return shape5G(ap);
  return std::nullopt;
}

void animateMarker(AccessPoint& ap, float dt, float snapDbm) {
  if (!std::isfinite(ap.rssi) || !std::isfinite(ap.markerDbm) || !std::isfinite(ap.markerStartDbm)) return;
  if (!(dt > 0.0f)) return;
  if (ap.markerTargetDbm != ap.rssi) {
    ap.markerTargetDbm = ap.rssi;
    ap.markerStartDbm = ap.markerDbm;
  }
  if (ap.markerDbm == ap.markerTargetDbm) return;
  const float target = ap.markerTargetDbm;
  // The step is proportional to the whole distance from the start, so a rise from -90 to -60 moves
  // 10 dB per second and arrives in three seconds.
  const float step = (target - ap.markerStartDbm) * dt / MARKER_RISE_SECONDS;
  float next = ap.markerDbm + step;
  // Never past the target: a long frame lands on it instead of overshooting.
  if ((step > 0 && next > target) || (step < 0 && next < target) || step == 0) next = target;
  // The snap runs after the clamp, so a zero snapDbm only lands on values that are already equal.
  if (std::abs(target - next) <= snapDbm) next = target;
  ap.markerDbm = next;
  // A falling marker restarts its glide from here on the next frame (dt / 3 of what is left).
  if (ap.markerDbm > ap.markerTargetDbm) ap.markerTargetDbm = ap.markerDbm;
}

float markerHeightFraction(float markerDbm, float lo, float hi) {
  if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo) || std::isnan(markerDbm)) return 0.0f;
  // A level of -70 in the range -100 to -20 gives 30 / 80 = 0.375.
  return (std::clamp(markerDbm, lo, hi) - lo) / (hi - lo);
}

float markerLabelCentreY(float labelHeight, float markerHeight, float layerHeight) {
  // A label that would reach the top edge is pinned so that its top touches that edge.
  if (labelHeight + markerHeight >= layerHeight) return layerHeight - labelHeight / 2;
  return markerHeight + labelHeight / 2;
}

float markerLabelFontSize(int sizeClass) {
  switch (sizeClass) {
    case 0:
      return 10.0f;
    case 2:
      return 15.0f;
    default:
      return 13.0f;
  }
}

}  // namespace tarvo
