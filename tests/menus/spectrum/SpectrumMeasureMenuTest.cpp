// The measure menu: the peak rows under every trace combination and in WATERFALL, the peak
// sliders, and the three pickers. Nothing here reconfigures the accessory.
#include "menus/spectrum/SpectrumMeasureMenu.h"
#include "tests/menus/spectrum/SpectrumMenuFixture.h"

namespace {

using tarvo::AnalyzerModel;
using tarvo::SpectrumMeasureMenu;

class MeasureMenuTest : public spectrumtest::SpectrumMenuTest {};

// Trace kinds 1 to 5 are RAW, DECAY, AVG., MAX and MIN; 6 (the heat map), 0, anything above 6, and
// each repeat of a kind show NONE with a dimmed slider and a count of 0.
TEST_F(MeasureMenuTest, PeakRowsFollowTheTracesAndTheView) {
  struct Case {
    const char* name;
    std::array<uint8_t, 3> traces;
    uint8_t view;
    std::array<const char*, 3> labels;
    std::array<bool, 3> live;
    std::array<int, 3> counts;
  };
  const Case cases[] = {
      {"defaults: heat map and two NONE", {6, 0, 0}, 0,
       {"PEAKS \n(NONE):", "PEAKS \n(NONE):", "PEAKS \n(NONE):"}, {false, false, false}, {0, 0, 0}},
      {"three kinds", {1, 3, 5}, 0, {"PEAKS \n(RAW):", "PEAKS \n(AVG.):", "PEAKS \n(MIN):"}, {true, true, true},
       {1, 3, 5}},
      {"a repeated kind counts as NONE", {2, 2, 4}, 0, {"PEAKS \n(DECAY):", "PEAKS \n(NONE):", "PEAKS \n(MAX):"},
       {true, false, true}, {2, 0, 4}},
      {"repeated further down", {4, 1, 4}, 0, {"PEAKS \n(MAX):", "PEAKS \n(RAW):", "PEAKS \n(NONE):"},
       {true, true, false}, {4, 1, 0}},
      {"out-of-range kind", {9, 2, 0}, 0, {"PEAKS \n(NONE):", "PEAKS \n(DECAY):", "PEAKS \n(NONE):"},
       {false, true, false}, {0, 2, 0}},
      {"WATERFALL: the two axes and an unused row", {1, 2, 3}, 1,
       {"PEAKS \n(HORZ):", "PEAKS \n(VERT):", "PEAKS \n(NONE):"}, {true, true, false}, {6, 7, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model.resetSettings();
    for (int i = 0; i < 3; ++i) model.spectrum.traceTypes[i] = c.traces[i];
    // Filling measureSettings with 1 to 7 makes every count show which index it was read from:
    // kind k reads index k-1, and WATERFALL's two axes read indices 5 and 6.
    for (int i = 0; i < 7; ++i) model.spectrum.measureSettings[i] = static_cast<uint8_t>(i + 1);
    model.spectrum.displayMode = c.view;
    SpectrumMeasureMenu* menu = open<SpectrumMeasureMenu>();
    for (int r = 0; r < 3; ++r) {
      SCOPED_TRACE(r);
      EXPECT_EQ(menu->peakLabel(r)->getString(), c.labels[r]);
      EXPECT_TRUE(c.live[r] ? live(menu->peakSlider(r)) : dimmed(menu->peakSlider(r)));
      EXPECT_EQ(menu->peakValue(r)->getString(), std::to_string(c.counts[r]));
      // The slider shows 20 % per peak up to 5 peaks, so WATERFALL's vertical count of 7 shows 100
      // %.
      EXPECT_EQ(menu->peakSlider(r)->getPercent(), std::min(c.counts[r], 5) * 20);
    }
    controller->closeAll(false);
    frames(2);
  }
}

// Slider percent becomes a count in steps of 20 (19 gives 0, 40 gives 2, 60 gives 3), clamped to 0
// to 5. It is written only to the index of the row's kind, and every other index must keep its
// reset value of 5.
TEST_F(MeasureMenuTest, PeakSlidersWriteTheCountOfTheirKind) {
  struct Case {
    const char* name;
    std::array<uint8_t, 3> traces;
    uint8_t view;
    int row, percent;
    int index;  // measureSettings index written, -1 none
    int count;
  };
  const Case cases[] = {
      {"100 % gives 5", {2, 2, 0}, 0, 0, 100, 1, 5},
      {"19 % gives 0", {2, 2, 0}, 0, 0, 19, 1, 0},
      {"40 % gives 2", {1, 4, 0}, 0, 1, 40, 3, 2},
      {"WATERFALL horizontal", {1, 2, 3}, 1, 0, 60, 5, 3},
      {"WATERFALL vertical", {1, 2, 3}, 1, 1, 20, 6, 1},
      {"WATERFALL third row is dead", {1, 2, 3}, 1, 2, 100, -1, 0},
      {"repeated DECAY row is dead", {2, 2, 0}, 0, 1, 100, -1, 0},
      {"heat map row is dead", {6, 1, 0}, 0, 0, 0, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model.resetSettings();
    for (int i = 0; i < 3; ++i) model.spectrum.traceTypes[i] = c.traces[i];
    model.spectrum.displayMode = c.view;
    acquisition.calls.clear();
    SpectrumMeasureMenu* menu = open<SpectrumMeasureMenu>();
    slide(menu->peakSlider(c.row), c.percent);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(model.spectrum.measureSettings[i], i == c.index ? c.count : 5) << i;
    // A dead row writes nothing, so only live rows have their value label checked.
    if (c.index >= 0) {
      EXPECT_EQ(menu->peakValue(c.row)->getString(), std::to_string(c.count));
    }
    EXPECT_TRUE(acquisition.calls.empty());
    controller->closeAll(false);
    frames(2);
  }
  EXPECT_EQ(SpectrumMeasureMenu::peakCountForPercent(-10), 0);
  EXPECT_EQ(SpectrumMeasureMenu::peakCountForPercent(99), 4);
  // 99 % gives 4 rather than 5, and out-of-range input is clamped at both ends.
  EXPECT_EQ(SpectrumMeasureMenu::peakCountForPercent(500), 5);
}

// Each picker opens with the row for the stored value selected and stores the chosen row's value.
// Peaks on top and the 2.4 GHz guide store the row number. The 5 GHz guide maps row r from 1 up to
// r + 7 (row 3 stores 10, and 11 presets row 4). A value with no row presets row 0.
TEST_F(MeasureMenuTest, PickersPresetTheCurrentValueAndStoreTheChoice) {
  struct Case {
    const char* name;
    int button;  // 0 peaks on top, 1 2.4 GHz guide, 2 5 GHz guide
    std::function<void(AnalyzerModel&)> before;
    int rows, preset, chosen;
    std::function<int(const AnalyzerModel&)> field;
    int stored;
    const char* title;  // the button's title afterwards
  };
  const Case cases[] = {
      {"on top: MAX HOLD", 0, [](AnalyzerModel&) {}, 6, 0, 4,
       [](const AnalyzerModel& m) { return int(m.spectrum.peaksOnTopTrace); }, 4, "MAX HOLD"},
      {"on top from an odd value", 0, [](AnalyzerModel& m) { m.spectrum.peaksOnTopTrace = 6; }, 6, 0, 2,
       [](const AnalyzerModel& m) { return int(m.spectrum.peaksOnTopTrace); }, 2, "DECAY"},
      {"2.4 GHz guide: Zigbee", 1, [](AnalyzerModel&) {}, 8, 3, 6,
       [](const AnalyzerModel& m) { return int(m.spectrum.channelGuideBand1); }, 6, "802.15.4 - Zigbee"},
      {"2.4 GHz guide from a 5 GHz standard", 1, [](AnalyzerModel& m) { m.spectrum.channelGuideBand1 = 10; }, 8, 0,
       0, [](const AnalyzerModel& m) { return int(m.spectrum.channelGuideBand1); }, 0, "NONE"},
      {"5 GHz guide: 80 MHz stores 10", 2, [](AnalyzerModel&) {}, 5, 0, 3,
       [](const AnalyzerModel& m) { return int(m.spectrum.channelGuideBand2); }, 10, "802.11ac - 80MHz"},
      {"5 GHz guide from 160 MHz", 2, [](AnalyzerModel& m) { m.spectrum.channelGuideBand2 = 11; }, 5, 4, 1,
       [](const AnalyzerModel& m) { return int(m.spectrum.channelGuideBand2); }, 8, "802.11a/n - 20MHz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model.resetSettings();
    c.before(model);
    acquisition.calls.clear();
    SpectrumMeasureMenu* menu = open<SpectrumMeasureMenu>();
    eng::ui::Button* button = c.button == 0 ? menu->peaksOnTopButton() : menu->guideButton(c.button - 1);
    press(button);
    // The test waits 0.6 s after the press before the picker is read.
    seconds(0.6f);
    ASSERT_NE(picker(), nullptr);
    EXPECT_EQ(picker()->rowCount(0), c.rows);
    EXPECT_EQ(picker()->selectedRows(), std::vector<int>{c.preset});
    choose({c.chosen});
    EXPECT_EQ(c.field(model), c.stored);
    EXPECT_EQ(button->getTitleText(), c.title);
    EXPECT_TRUE(acquisition.calls.empty());
    controller->closeAll(false);
    frames(2);
  }
}

// Component 0 of the 5 GHz guide picker gives the titles for its five rows in order.
TEST_F(MeasureMenuTest, GuidePickerTitles) {
  SpectrumMeasureMenu* menu = open<SpectrumMeasureMenu>();
  press(menu->guideButton(1));
  const char* titles[5] = {"NONE", "802.11a/n - 20MHz", "802.11n/ac - 40MHz", "802.11ac - 80MHz", "802.11ac - 160MHz"};
  for (int r = 0; r < 5; ++r) EXPECT_EQ(menu->titleForRow(0, r), titles[r]);
}

}  // namespace
