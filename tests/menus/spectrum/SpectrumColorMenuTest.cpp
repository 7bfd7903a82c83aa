// The colour map menu: each choice stores the map in both fields and marks both bands' heat
// maps for redrawing; refresh selects the stored map.
#include "menus/spectrum/SpectrumColorMenu.h"
#include "tests/menus/spectrum/SpectrumMenuFixture.h"

namespace {

using tarvo::SpectrumColorMenu;

class ColorMenuTest : public spectrumtest::SpectrumMenuTest {};

TEST_F(ColorMenuTest, EachMapIsStoredTwiceAndRedrawsBothBands) {
  const char* titles[4] = {"RAINBOW", "FIRE", "X-RAY", "GREEN"};
  for (int map = 0; map < 4; ++map) {
    SCOPED_TRACE(titles[map]);
    model.spectrum.colorMapA = 7;
    model.spectrum.colorMapB = 7;
    for (tarvo::SpectrumStore* s : {&model.band24, &model.band5}) {
      s->heatMapDirty = false;
      s->heatMapChanged = false;
      s->heatMapAccumulated = false;
    }
    acquisition.calls.clear();
    SpectrumColorMenu* menu = open<SpectrumColorMenu>();
    EXPECT_EQ(menu->mapButton(map)->getTitleText(), titles[map]);
    press(menu->mapButton(map));
    EXPECT_EQ(model.spectrum.colorMapA, map);
    EXPECT_EQ(model.spectrum.colorMapB, map);
    for (tarvo::SpectrumStore* s : {&model.band24, &model.band5}) {
      EXPECT_TRUE(s->heatMapDirty);
      EXPECT_TRUE(s->heatMapChanged);
      // The trace layer had already summed the map: it must not sum it again for the new colours.
      EXPECT_TRUE(s->heatMapAccumulated);
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(selected(menu->mapButton(i)), i == map) << i;
    EXPECT_TRUE(acquisition.calls.empty());
    controller->closeAll(false);
    frames(2);
  }
}

TEST_F(ColorMenuTest, RefreshSelectsTheStoredMap) {
  struct Case {
    int stored;
    int selected;  // -1 none
  };
  for (const Case& c : {Case{3, 3}, Case{0, 0}, Case{4, -1}, Case{-1, -1}}) {
    SCOPED_TRACE(c.stored);
    model.spectrum.colorMapB = c.stored;
    SpectrumColorMenu* menu = open<SpectrumColorMenu>();
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(selected(menu->mapButton(i)), i == c.selected) << i;
      EXPECT_TRUE(menu->mapButton(i)->isEnabled());
    }
    EXPECT_FLOAT_EQ(menu->getContentSize().width, 288);
    controller->closeAll(false);
    frames(2);
  }
}

}  // namespace
