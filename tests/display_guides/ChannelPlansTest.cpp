// The channel plans against the 802.11 and 802.15.4 channel formulas, and the guide's geometry
// (bar rows, selection edges, nearest channel, card placement), without a display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/AnalyzerModel.h"
#include "display/guides/ChannelPlans.h"

using namespace tarvo;

namespace {

// 802.11 channel centres: 2.4 GHz 2407 + 5c (channel 14: 2484), 5 GHz 5000 + 5c; 802.15.4 in
// 2.4 GHz: 2405 + 5 (k − 11).
double wifi24(int c) { return c == 14 ? 2484.0 : 2407.0 + 5.0 * c; }
double wifi5(int c) { return 5000.0 + 5.0 * c; }
double zigbee(int k) { return 2405.0 + 5.0 * (k - 11); }

struct Plan {
  int standard;
  std::vector<int> channels;
  // Expected edges in MHz from the channel formulas.
  double (*low)(int);
  double (*high)(int);
  int rows;
  const char* prefix;
};

std::vector<int> range(int from, int to, int step = 1) {
  std::vector<int> v;
  for (int c = from; c <= to; c += step) v.push_back(c);
  return v;
}

std::vector<Plan> plans() {
  std::vector<int> an20 = range(36, 64, 4);
  for (int c : range(100, 144, 4)) an20.push_back(c);
  for (int c : range(149, 165, 4)) an20.push_back(c);
  return {
      // 802.11b: 22 MHz wide, but channel 14 is the odd one out (2473 to 2495).
      {1, range(1, 14), [](int c) { return c == 14 ? 2473.0 : wifi24(c) - 11; },
       [](int c) { return c == 14 ? 2495.0 : wifi24(c) + 11; }, 5, "802.11b :: "},
      {2, range(1, 13), [](int c) { return wifi24(c) - 10; }, [](int c) { return wifi24(c) + 10; }, 5, "802.11g :: "},
      {3, range(1, 13), [](int c) { return wifi24(c) - 10; }, [](int c) { return wifi24(c) + 10; }, 5, "802.11n :: "},
      // 40 MHz: primary plus the secondary four channels above (BELOW) or below (ABOVE), never
      // past 2482 MHz.
      {4, range(1, 9), [](int c) { return wifi24(c) - 10; },
       [](int c) { return std::min(wifi24(c + 4) + 10, 2482.0); }, 9, "802.11n (B) :: "},
      {5, range(5, 13), [](int c) { return wifi24(c - 4) - 10; },
       [](int c) { return std::min(wifi24(c) + 10, 2482.0); }, 9, "802.11n (A):: "},
      {6, range(11, 26), [](int k) { return zigbee(k) - 1.5; }, [](int k) { return zigbee(k) + 1.5; }, 1,
       "Zigbee :: "},
      {8, an20, [](int c) { return wifi5(c) - 10; }, [](int c) { return wifi5(c) + 10; }, 1, "802.11a/n :: "},
      {9, {38, 46, 54, 62, 102, 110, 118, 126, 134, 142, 151, 159}, [](int c) { return wifi5(c) - 20; },
       [](int c) { return wifi5(c) + 20; }, 1, "802.11n/ac :: "},
      {10, {42, 58, 106, 122, 138, 155}, [](int c) { return wifi5(c) - 40; }, [](int c) { return wifi5(c) + 40; }, 1,
       "802.11ac :: "},
      {11, {50, 114}, [](int c) { return wifi5(c) - 80; }, [](int c) { return wifi5(c) + 80; }, 1, "802.11ac :: "},
  };
}

TEST(ChannelPlans, EveryChannelOfEveryStandardFollowsItsChannelFormula) {
  for (const Plan& p : plans()) {
    SCOPED_TRACE("standard " + std::to_string(p.standard));
    const auto list = channelList(p.standard);
    EXPECT_EQ(std::vector<int>(list.begin(), list.end()), p.channels);
    EXPECT_EQ(barRows(p.standard), p.rows);
    for (int c : p.channels) {
      const ChannelExtent e = channelExtentKHz(p.standard, c);
      EXPECT_DOUBLE_EQ(e.lowKHz, p.low(c) * 1000) << "channel " << c;
      EXPECT_DOUBLE_EQ(e.highKHz, p.high(c) * 1000) << "channel " << c;
      EXPECT_EQ(popoverTitle(p.standard, c), p.prefix + std::to_string(c));
    }
  }
}

TEST(ChannelPlans, KnownEdgesInMegahertz) {
  struct Row {
    int standard, channel;
    double low, high;
  } rows[] = {
      {1, 14, 2473, 2495}, {1, 13, 2461, 2483}, {1, 1, 2401, 2423},    {2, 1, 2402, 2422},
      {5, 5, 2402, 2442},  {4, 9, 2442, 2482},  {4, 1, 2402, 2442},    {5, 13, 2442, 2482},
      {6, 26, 2478.5, 2481.5}, {6, 11, 2403.5, 2406.5}, {8, 36, 5170, 5190}, {8, 165, 5815, 5835},
      {9, 159, 5775, 5815}, {10, 155, 5735, 5815}, {11, 50, 5170, 5330}, {11, 114, 5490, 5650},
      {7, 0, 2403.699, 2404.699}, {7, 10, 2478.930, 2479.930},
  };
  for (const Row& r : rows) {
    const ChannelExtent e = channelExtentKHz(r.standard, r.channel);
    EXPECT_NEAR(e.lowKHz / 1000.0, r.low, 1e-6) << r.standard << "/" << r.channel;
    EXPECT_NEAR(e.highKHz / 1000.0, r.high, 1e-6) << r.standard << "/" << r.channel;
  }
}

TEST(ChannelPlans, CustomPlanIsElevenOneMegahertzChannelsAroundItsCentres) {
  const float centres[] = {2404199, 2410147, 2422044, 2424844, 2441989, 2449338,
                           2461935, 2469633, 2474531, 2476981, 2479430};
  ASSERT_EQ(channelList(7).size(), 11u);
  for (int c = 0; c <= 10; ++c) {
    EXPECT_EQ(channelList(7)[size_t(c)], c);
    EXPECT_EQ(channelExtentKHz(7, c).lowKHz, centres[c] - 500);
    EXPECT_EQ(channelExtentKHz(7, c).highKHz, centres[c] + 500);
  }
  EXPECT_EQ(popoverTitle(7, 3), "ZEL Custom :: 3");
}

TEST(ChannelPlans, OutsideTheTableThereIsNothing) {
  // Channels that are not in their standard's list, and standards outside the table.
  const struct {
    int standard, channel;
  } none[] = {{1, 0}, {1, 15}, {2, 14}, {4, 10}, {5, 4}, {6, 10}, {6, 27}, {8, 37}, {8, 145},
              {9, 40}, {7, 11}, {7, -1}, {0, 1}, {12, 1}, {-1, 1}, {1000000, 6}};
  for (const auto& n : none) {
    const ChannelExtent e = channelExtentKHz(n.standard, n.channel);
    EXPECT_EQ(e.lowKHz, 0.0f) << n.standard << "/" << n.channel;
    EXPECT_EQ(e.highKHz, 0.0f) << n.standard << "/" << n.channel;
  }
  for (int s : {0, 12, -1, 99}) {
    EXPECT_TRUE(channelList(s).empty());
    EXPECT_EQ(guideSpanKHz(s).lowKHz, 0.0f);
    EXPECT_EQ(guideSpanKHz(s).highKHz, 0.0f);
    EXPECT_EQ(barRows(s), 1);
    EXPECT_STREQ(popoverPrefix(s), "");
    EXPECT_EQ(nearestChannel(s, 100, 958), -1);
    EXPECT_EQ(barPlacement(s, 0, 958, 574, 35, 5).width, 0.0f);
  }
  EXPECT_EQ(popoverTitle(0, 4), "4");
}

TEST(ChannelPlans, SpansAndTheStandardOfTheBand) {
  for (int s = 1; s <= 7; ++s) {
    EXPECT_EQ(guideSpanKHz(s).lowKHz, 2400000.0f);
    EXPECT_EQ(guideSpanKHz(s).highKHz, 2500000.0f);
  }
  for (int s = 8; s <= 11; ++s) {
    EXPECT_EQ(guideSpanKHz(s).lowKHz, 5145000.0f);
    EXPECT_EQ(guideSpanKHz(s).highKHz, 5860000.0f);
  }
  EXPECT_EQ(guideStandardFor(0, 3, 9), 3);
  EXPECT_EQ(guideStandardFor(1, 3, 9), 9);
  EXPECT_EQ(guideStandardFor(2, 3, 9), 0);
  EXPECT_EQ(guideStandardFor(-1, 3, 9), 0);
  EXPECT_EQ(guideStandardFor(0, 42, 9), 0);  // a damaged setting shows no guide
  AnalyzerModel m;
  m.spectrum.band = 1;
  m.spectrum.channelGuideBand2 = 10;
  EXPECT_EQ(currentGuideStandard(m), 10);
}

TEST(ChannelPlans, SizesByDisplayClass) {
  const struct {
    int sizeClass;
    GuideSizes bars;
    float popoverFont, inset;
  } rows[] = {{0, {25, 3, 12, 7}, 16, 5}, {1, {25, 5, 16, 10}, 16, 5}, {2, {35, 5, 20, 12}, 18, 2},
              {3, {35, 5, 16, 12}, 18, 2}};
  for (const auto& r : rows) {
    const GuideSizes g = guideSizes(r.sizeClass);
    EXPECT_EQ(g.barHeight, r.bars.barHeight);
    EXPECT_EQ(g.gap, r.bars.gap);
    EXPECT_EQ(g.titleFont, r.bars.titleFont);
    EXPECT_EQ(g.smallTitleFont, r.bars.smallTitleFont);
    const PopoverSizes p = popoverSizes(r.sizeClass);
    EXPECT_EQ(p.fontSize, r.popoverFont);
    EXPECT_EQ(p.backgroundInset, r.inset);
    EXPECT_EQ(p.rowSpacing, 5);
    EXPECT_EQ(p.marginLeft, 10);
    EXPECT_EQ(p.marginTop, 14);
    EXPECT_EQ(p.marginRight, 10);
    EXPECT_EQ(p.marginBottom, 14);
  }
}

// --- geometry --------------------------------------------------------------------------------------

constexpr float W = 1010, H = 500;  // 1010 points over 101 MHz: 10 points per MHz on 2.4 GHz

TEST(ChannelGuideGeometry, BarsRepeatTheirRowAndSpanTheirChannel) {
  // 802.11b: rows of 35 with gaps of 5; channels 1 and 6 share the top row, 5 and 10 the fifth.
  const struct {
    int index;
    int channel;
    int row;
  } rows[] = {{0, 1, 0}, {4, 5, 4}, {5, 6, 0}, {9, 10, 4}, {10, 11, 0}, {13, 14, 3}};
  for (const auto& r : rows) {
    const BarPlacement p = barPlacement(1, r.index, W, H, 35, 5);
    EXPECT_EQ(p.channel, r.channel);
    EXPECT_FLOAT_EQ(p.top, H - r.row * 35.0f - (r.row + 1) * 5.0f) << "channel " << r.channel;
    EXPECT_FLOAT_EQ(p.height, 35);
  }
  // Channel 1 spans 2401 to 2423 MHz: 10 points per MHz from 2400, one MHz wider than the channel.
  const BarPlacement one = barPlacement(1, 0, W, H, 35, 5);
  EXPECT_NEAR(one.left, 10, 1e-3);
  EXPECT_NEAR(one.width, 230, 1e-3);
  // The 40 MHz plans take nine rows: every bar has a row of its own.
  for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(barPlacement(4, i, W, H, 35, 5).top, H - i * 35.0f - (i + 1) * 5.0f);
  // Zigbee keeps one row.
  EXPECT_FLOAT_EQ(barPlacement(6, 15, W, H, 35, 5).top, H - 5);
  // Custom channels are cut to whole hundreds of kHz: 2403.699 MHz starts the bar at 2403.6.
  EXPECT_NEAR(barPlacement(7, 0, W, H, 25, 3).left, 36, 1e-3);
}

TEST(ChannelGuideGeometry, SelectionEdgesAndNearestChannel) {
  const SelectionEdges e = selectionEdges(1, 6, W);  // 2426 to 2448 MHz
  EXPECT_NEAR(e.x1, 260, 1e-3);
  EXPECT_NEAR(e.x2, 490, 1e-3);
  // A width that makes one kHz exactly 1/128 point, so the tie is exact: the bar centres of
  // 802.11g channels 1 and 2 (2412.5 and 2417.5 MHz) lie at 97.65625 and 136.71875.
  const float w = 101000.0f / 128.0f;
  EXPECT_EQ(nearestChannel(2, 97.65625f, w), 1);
  EXPECT_EQ(nearestChannel(2, 117.17f, w), 1);
  EXPECT_EQ(nearestChannel(2, 117.1875f, w), 1);  // half-way: the first channel
  EXPECT_EQ(nearestChannel(2, 117.2f, w), 2);
  EXPECT_EQ(nearestChannel(2, -500, w), 1);
  EXPECT_EQ(nearestChannel(2, 5000, w), 13);
  EXPECT_EQ(nearestChannel(2, std::nanf(""), W), -1);
}

TEST(ChannelGuideGeometry, CardOpensLeftThenRightThenAtTheLeftEdge) {
  const struct {
    float x1, x2, card, width;
    bool anchorRight;
    float x;
  } rows[] = {
      {300, 400, 200, 1000, true, 298},   // room on the left: top-right at x1 − 2
      {202, 400, 200, 1000, true, 200},   // exactly enough room on the left
      {201, 400, 200, 1000, false, 402},  // near the left edge: opens to the right
      {100, 798, 200, 1000, false, 800},  // exactly enough room on the right
      {100, 799, 200, 1000, false, 0},    // near both edges: at x = 0
  };
  for (const auto& r : rows) {
    const CardPlacement p = cardPlacement(r.x1, r.x2, r.card, r.width);
    EXPECT_EQ(p.anchorRight, r.anchorRight) << r.x1 << "," << r.x2;
    EXPECT_FLOAT_EQ(p.x, r.x) << r.x1 << "," << r.x2;
  }
}

TEST(ChannelGuideGeometry, CardValuesInWholeMegahertz) {
  EXPECT_EQ(popoverFrequencyText(2473.0f), "2473MHz");
  EXPECT_EQ(popoverFrequencyText(5170.0f), "5170MHz");
  EXPECT_EQ(popoverFrequencyText(std::nanf("")), "--");
}

}  // namespace
