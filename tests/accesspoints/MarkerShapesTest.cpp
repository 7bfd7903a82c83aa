// Marker outlines, the glide of marker levels and the label placement, without a display.
#include "accesspoints/presentation/MarkerShapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarvo {
namespace {

// Builds a 2.4 GHz entry; the width defaults to 20 MHz and the secondary to 0, which the cases
// treat as none (1 puts it above, 2 below). The channel is narrowed to uint16_t, so 65535 reaches
// markerShape unchanged.
AccessPoint ap2G4(int channel, uint8_t modes, int bandwidth = 20, int secondary = 0) {
  AccessPoint ap;
  ap.band = BAND_2G4;
  ap.channel = static_cast<uint16_t>(channel);
  ap.phyModes = modes;
  ap.bandwidthMHz = bandwidth;
  ap.secondaryChannel = secondary;
  return ap;
}

// Every 5 GHz entry has a/n/ac modes, so only the channel, width, secondary and the two auxiliary
// channels vary; an auxiliary of 0 counts as absent.
AccessPoint ap5G(int channel, int bandwidth, int secondary = 0, int altA = 0, int altB = 0) {
  AccessPoint ap;
  ap.band = BAND_5G;
  ap.channel = static_cast<uint16_t>(channel);
  ap.phyModes = PHY_A | PHY_N | PHY_AC;
  ap.bandwidthMHz = bandwidth;
  ap.secondaryChannel = secondary;
  ap.altA = altA;
  ap.altB = altB;
  return ap;
}

// The expected values give the rank ac, n, a, g, b, so a beats g, and an empty mask yields 0.
TEST(MarkerShapes, DominantModeIsTheFirstOfAcNAGB) {
  EXPECT_EQ(dominantMode(PHY_B), PHY_B);
  EXPECT_EQ(dominantMode(PHY_B | PHY_G), PHY_G);
  EXPECT_EQ(dominantMode(PHY_B | PHY_G | PHY_N), PHY_N);
  EXPECT_EQ(dominantMode(PHY_A | PHY_N), PHY_N);
  EXPECT_EQ(dominantMode(PHY_A | PHY_G), PHY_A);
  EXPECT_EQ(dominantMode(PHY_AC | PHY_N), PHY_AC);
  EXPECT_EQ(dominantMode(0), 0);
}

// Centres are MHz above 2400: channel c sits at 5 c + 7 (channel 6 gives 37) and channel 14 at 84.
// A 40 MHz n marker moves 10 MHz toward its secondary (6 above gives 47, 6 below gives 27). It
// stays on its own centre on channel 10 above, on channel 4 below, or with no secondary. Only the
// n cases widen to base 44 and top 42. A g entry at 80 MHz, an a/ac entry at 40 MHz and a width of
// -1 keep the 22/20 outline.
TEST(MarkerShapes, TwoPointFourGigahertzOutlines) {
  struct Case {
    const char* what;
    AccessPoint ap;
    MarkerKind kind;
    double centre, base, top;
  } cases[] = {
      {"802.11b only: a hump 22 MHz wide", ap2G4(6, PHY_B), MarkerKind::HalfEllipse, 37, 22, 0},
      {"b/g 20 MHz", ap2G4(1, PHY_B | PHY_G), MarkerKind::Trapezoid, 12, 22, 20},
      {"g/n with the unknown width -1", ap2G4(11, PHY_G | PHY_N, -1), MarkerKind::Trapezoid, 62, 22, 20},
      {"n 10 MHz", ap2G4(6, PHY_N, 10), MarkerKind::Trapezoid, 37, 10, 10},
      {"n 40 MHz, secondary above", ap2G4(6, PHY_N, 40, 1), MarkerKind::Trapezoid, 47, 44, 42},
      {"n 40 MHz, secondary below", ap2G4(6, PHY_N, 40, 2), MarkerKind::Trapezoid, 27, 44, 42},
      {"n 40 MHz above on channel 10 stays centred", ap2G4(10, PHY_N, 40, 1), MarkerKind::Trapezoid, 57, 44, 42},
      {"n 40 MHz below on channel 4 stays centred", ap2G4(4, PHY_N, 40, 2), MarkerKind::Trapezoid, 27, 44, 42},
      {"n 40 MHz without a secondary", ap2G4(6, PHY_N, 40, 0), MarkerKind::Trapezoid, 37, 44, 42},
      {"g with an odd width", ap2G4(6, PHY_G, 80), MarkerKind::Trapezoid, 37, 22, 20},
      {"a/ac on the 2.4 GHz list", ap2G4(6, PHY_A | PHY_AC, 40, 1), MarkerKind::Trapezoid, 37, 22, 20},
      {"no mode bits", ap2G4(13, 0), MarkerKind::Trapezoid, 72, 22, 20},
      {"channel 14 at its real centre", ap2G4(14, PHY_B), MarkerKind::HalfEllipse, 84, 22, 0},
      {"channel 14, g", ap2G4(14, PHY_G), MarkerKind::Trapezoid, 84, 22, 20},
  };
  for (const Case& c : cases) {
    const auto shape = markerShape(c.ap, BAND_2G4);
    ASSERT_TRUE(shape) << c.what;
    EXPECT_EQ(shape->kind, c.kind) << c.what;
    EXPECT_DOUBLE_EQ(shape->centreMHz, c.centre) << c.what;
    EXPECT_DOUBLE_EQ(shape->baseMHz, c.base) << c.what;
    // A half ellipse has no top width to check.
    if (c.kind == MarkerKind::Trapezoid) {
      EXPECT_DOUBLE_EQ(shape->topMHz, c.top) << c.what;
    }
  }
}

// Each layer takes only its own band on listed channels. For 2.4 GHz that is 1..14, and for 5 GHz
// it includes 36 and 165 but not 34, 35, 166 or 169. An unknown band value is refused even on a
// layer with that same value.
TEST(MarkerShapes, EachLayerDrawsOnlyItsBandAndKnownChannels) {
  EXPECT_FALSE(markerShape(ap2G4(6, PHY_G), BAND_5G)) << "a 2.4 GHz entry on the 5 GHz layer";
  EXPECT_FALSE(markerShape(ap5G(36, 20), BAND_2G4)) << "a 5 GHz entry on the 2.4 GHz layer";
  for (int channel : {0, 15, 200, 65535}) EXPECT_FALSE(markerShape(ap2G4(channel, PHY_G), BAND_2G4)) << channel;
  for (int channel : {34, 169, 0, 35, 166, 65535}) EXPECT_FALSE(markerShape(ap5G(channel, 20), BAND_5G)) << channel;
  EXPECT_TRUE(markerShape(ap5G(36, 20), BAND_5G));
  EXPECT_TRUE(markerShape(ap5G(165, 20), BAND_5G));
  AccessPoint odd = ap2G4(6, PHY_G);
  odd.band = 7;
  EXPECT_FALSE(markerShape(odd, BAND_2G4));
  EXPECT_FALSE(markerShape(odd, 7));
}

// Channel 36 gives 35, and a 40 MHz pair of 36 and 40 gives their midpoint 45. Channel 36 with
// altA 42 gives 65 at 80 MHz, and channels 38 and 46 give midpoint 42, again 65 at 80 MHz. A
// nonzero altB falls back to 20 MHz at the channel. An 80 MHz or unknown width, or a channel or
// altA off the 40 MHz list, is not drawn.
TEST(MarkerShapes, FiveGigahertzWidthRules) {
  // x(c) = 5 c - 145 MHz from 5145 MHz.
  struct Case {
    const char* what;
    AccessPoint ap;
    bool drawn;
    double centre, width;
  } cases[] = {
      {"20 MHz", ap5G(36, 20), true, 35, 20},
      {"20 MHz whatever the auxiliaries", ap5G(149, 20, 0, 42, 7), true, 600, 20},
      {"40 MHz on a 40 MHz list channel", ap5G(38, 40, 1), true, 45, 40},
      {"40 MHz, secondary above", ap5G(36, 40, 1), true, 45, 40},
      {"40 MHz, secondary below", ap5G(40, 40, 2), true, 45, 40},
      {"40 MHz, no secondary", ap5G(44, 40, 0), true, 75, 40},
      {"40 MHz, auxiliaries 255 count as absent", ap5G(36, 40, 1, 255, 255), true, 45, 40},
      {"altA: channel on the 80 MHz list", ap5G(42, 40, 0, 38), true, 65, 80},
      {"altA on the 80 MHz list", ap5G(36, 40, 0, 42), true, 65, 80},
      {"altA and channel the same 40 MHz channel", ap5G(46, 40, 0, 46), true, 85, 40},
      {"altA and channel two 40 MHz channels: midpoint", ap5G(38, 40, 0, 46), true, 65, 80},
      {"altA off the 40 MHz list", ap5G(36, 40, 0, 40), false, 0, 0},
      {"channel off the 40 MHz list", ap5G(36, 40, 0, 46), false, 0, 0},
      {"altB present: 20 MHz at the channel", ap5G(36, 40, 1, 42, 50), true, 35, 20},
      {"altB present without altA", ap5G(36, 40, 1, 0, 50), true, 35, 20},
      {"80 MHz reported: no rule", ap5G(42, 80), false, 0, 0},
      {"unknown width", ap5G(36, -1), false, 0, 0},
  };
  for (const Case& c : cases) {
    const auto shape = markerShape(c.ap, BAND_5G);
    // The ASSERT ends the case on a mismatch, so the dereferences below only run on a shape that
    // exists.
    ASSERT_EQ(bool(shape), c.drawn) << c.what;
    if (!shape) continue;
    EXPECT_EQ(shape->kind, MarkerKind::Trapezoid) << c.what;
    EXPECT_DOUBLE_EQ(shape->centreMHz, c.centre) << c.what;
    EXPECT_DOUBLE_EQ(shape->baseMHz, c.width) << c.what;
    // Unlike the 2.4 GHz trapezoids, the base and top of a 5 GHz outline are equal.
    EXPECT_DOUBLE_EQ(shape->topMHz, c.width) << c.what << ": an open rectangle";
  }
}

// The target already equals rssi, so the glide counts as begun at start; a test that changes rssi
// afterwards presents a new level.
AccessPoint marker(float start, float rssi) {
  AccessPoint ap;
  ap.markerStartDbm = ap.markerDbm = start;
  ap.markerTargetDbm = rssi;
  ap.rssi = rssi;
  return ap;
}

// A rise is linear: 60 dB in 3 s is one third of a dB per 1/60 s frame. That puts the marker at
// -70 after 90 frames and at -40 after about 180. The 1000-frame cap ends the loop if it never
// lands exactly.
TEST(MarkerAnimation, ANewMarkerRisesFromTheBottomInThreeSeconds) {
  AccessPoint ap = marker(-100, -40);
  const float dt = 1.0f / 60;
  int frames = 0;
  float previous = ap.markerDbm;
  while (ap.markerDbm != ap.rssi && frames < 1000) {
    animateMarker(ap, dt);
    ASSERT_GE(ap.markerDbm, previous) << "rises steadily";
    ASSERT_LE(ap.markerDbm, ap.rssi) << "never overshoots";
    previous = ap.markerDbm;
    ++frames;
    if (frames == 90) {
      EXPECT_NEAR(ap.markerDbm, -70.0f, 0.1f) << "half-way after 1.5 s";
    }
  }
  EXPECT_NEAR(frames, 180, 1) << "3 s at 60 frames per second";
  animateMarker(ap, dt);
  EXPECT_FLOAT_EQ(ap.markerDbm, -40.0f) << "rests at its RSSI";
}

TEST(MarkerAnimation, AFallingMarkerClosesAThirdOfTheDistancePerSecond) {
  AccessPoint ap = marker(-40, -40);
  ap.rssi = -70;
  animateMarker(ap, 0.3f);
  EXPECT_NEAR(ap.markerDbm, -43.0f, 1e-4f) << "0.3 / 3 of 30 dB";
  animateMarker(ap, 0.3f);
  EXPECT_NEAR(ap.markerDbm, -45.7f, 1e-4f) << "0.3 / 3 of the remaining 27 dB";
  for (int i = 0; i < 2000; ++i) animateMarker(ap, 1.0f / 60);
  EXPECT_NEAR(ap.markerDbm, -70.0f, 0.01f);
  EXPECT_GE(ap.markerDbm, -70.0f);
}

// The rise speed comes from the start-to-target span: -100 to -40 moves 20 dB in one second, to
// -80. The new level -50 restarts from -80 with 30 dB to cover, still in 3 s.
TEST(MarkerAnimation, ANewRssiRestartsTheGlideFromWhereTheMarkerStands) {
  AccessPoint ap = marker(-100, -40);
  for (int i = 0; i < 60; ++i) animateMarker(ap, 1.0f / 60);  // one second: -80
  EXPECT_NEAR(ap.markerDbm, -80.0f, 0.05f);
  ap.rssi = -50;  // the next scan
  animateMarker(ap, 1.0f / 60);
  EXPECT_NEAR(ap.markerStartDbm, -80.0f, 0.05f);
  EXPECT_FLOAT_EQ(ap.markerTargetDbm, -50.0f);
  for (int i = 0; i < 178; ++i) animateMarker(ap, 1.0f / 60);
  EXPECT_NEAR(ap.markerDbm, -50.0f, 0.2f) << "the new way also takes 3 s";
}

TEST(MarkerAnimation, AFallWithinAPixelOfItsLevelLandsOnIt) {
  // One pixel = 0.2 dB: the fall ends once the marker is that close, where an unsnapped one still
  // creeps on (by a fraction of a pixel every frame, for seconds).
  AccessPoint snapped = marker(-40, -40), creeping = marker(-40, -40);
  snapped.rssi = creeping.rssi = -70;
  int frames = 0;
  while (snapped.markerDbm != -70.0f && frames < 2000) {
    animateMarker(snapped, 1.0f / 60, 0.2f);
    animateMarker(creeping, 1.0f / 60);
    ASSERT_GE(snapped.markerDbm, -70.0f);
    ++frames;
  }
  // The gap shrinks like e^(-t/3), so 30 dB narrows to 0.2 dB after about 15 s.
  EXPECT_LT(frames, 60 * 16) << "about 3 x ln(30 / 0.2) = 15 s";
  EXPECT_GT(frames, 60 * 14);
  EXPECT_GT(creeping.markerDbm, -70.0f) << "without the snap it has not arrived yet";
  EXPECT_LT(creeping.markerDbm - -70.0f, 0.2f);
  // A rise snaps too, and a marker already there stays.
  AccessPoint rising = marker(-70.1f, -40);
  // The step stays 60 dB / 180 frames, taken from the start and not from -70.1. The marker is
  // still 30 dB short, so it does not snap.
  rising.markerStartDbm = -100;
  animateMarker(rising, 1.0f / 60, 0.2f);
  EXPECT_FLOAT_EQ(rising.markerDbm, -70.1f + 60.0f / 180) << "far from its level: glides as before";
  // -40.15 lies within the 0.2 dB pixel of -40, so one frame lands the marker and the next keeps
  // it there.
  AccessPoint near = marker(-40.15f, -40);
  animateMarker(near, 1.0f / 60, 0.2f);
  EXPECT_FLOAT_EQ(near.markerDbm, -40.0f);
  animateMarker(near, 1.0f / 60, 0.2f);
  EXPECT_FLOAT_EQ(near.markerDbm, -40.0f);
}

// A 10 s frame would carry a rise or fall past its level; both end exactly on the target. A NaN
// RSSI, a zero dt and a negative dt leave markerDbm unchanged.
TEST(MarkerAnimation, LongFramesAndBadNumbersDoNotThrowTheMarkerOff) {
  AccessPoint rising = marker(-100, -40);
  animateMarker(rising, 10.0f);  // a stalled frame
  EXPECT_FLOAT_EQ(rising.markerDbm, -40.0f) << "lands on the target instead of overshooting";
  AccessPoint falling = marker(-40, -40);
  falling.rssi = -90;
  animateMarker(falling, 10.0f);
  EXPECT_FLOAT_EQ(falling.markerDbm, -90.0f);

  AccessPoint nan = marker(-100, -40);
  nan.rssi = std::numeric_limits<float>::quiet_NaN();
  animateMarker(nan, 1.0f / 60);
  EXPECT_FLOAT_EQ(nan.markerDbm, -100.0f) << "a record without a level keeps its marker";
  AccessPoint stopped = marker(-100, -40);
  animateMarker(stopped, 0.0f);
  animateMarker(stopped, -1.0f);
  EXPECT_FLOAT_EQ(stopped.markerDbm, -100.0f);
}

// The fraction is (level - min) / (max - min) clamped to 0..1, so -50 in -100..0 gives 0.5. An
// empty range or a NaN gives 0.
TEST(MarkerGeometry, HeightFractionAndLabelPlacement) {
  EXPECT_FLOAT_EQ(markerHeightFraction(-50, -100, 0), 0.5f);
  EXPECT_FLOAT_EQ(markerHeightFraction(-120, -100, 0), 0.0f);
  EXPECT_FLOAT_EQ(markerHeightFraction(10, -100, 0), 1.0f);
  EXPECT_FLOAT_EQ(markerHeightFraction(-50, -10, -10), 0.0f) << "empty range";
  EXPECT_FLOAT_EQ(markerHeightFraction(-50, std::nanf(""), 0), 0.0f);
  EXPECT_FLOAT_EQ(markerHeightFraction(std::nanf(""), -100, 0), 0.0f);

  // Label 16 high in a 500-high layer.
  EXPECT_FLOAT_EQ(markerLabelCentreY(16, 100, 500), 108) << "just above the marker";
  // The label centre sits half its height (8) above the marker until the label would cross the
  // top. From 484 on it is pinned at 500 - 8 = 492, while 483 still gives 491.
  EXPECT_FLOAT_EQ(markerLabelCentreY(16, 484, 500), 492) << "touching the top: pinned";
  EXPECT_FLOAT_EQ(markerLabelCentreY(16, 500, 500), 492) << "pinned under the top edge";
  EXPECT_FLOAT_EQ(markerLabelCentreY(16, 483, 500), 491);

  // Arguments 0..3 give 10, 13, 15 and 13, so argument 3 falls back to the size of argument 1.
  EXPECT_FLOAT_EQ(markerLabelFontSize(0), 10);
  EXPECT_FLOAT_EQ(markerLabelFontSize(1), 13);
  EXPECT_FLOAT_EQ(markerLabelFontSize(2), 15);
  EXPECT_FLOAT_EQ(markerLabelFontSize(3), 13);
}

}  // namespace
}  // namespace tarvo
