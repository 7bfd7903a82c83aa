// The real binary under Xvfb, driven with xdotool through the spectrum menus: the spectrum menu
// from the menu bar, WATERFALL and back, trace 2 set to MAX HOLD through the picker (mouse
// wheel), FIRE in the colour menu, the cursors switched on and the first vertical cursor dragged,
// and the measure menu. The model is checked through the settings the application saves when it
// quits; every step waits for what it expects on screen (polling captures), never for a fixed
// time.
//
// Where to click is learnt first from the same menus laid out headless in this process over the
// same menu bar (960 × 640, desktop size class), so the test follows layout changes.
//
// Captures: build/tests/menus/spectrum/e2e_<step>.png.
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/persistence/SettingsPersistence.h"
#include "engine/Image.h"
#include "engine/services/UserDefault.h"
#include "engine/testing/Xvfb.h"
#include "menus/spectrum/SpectrumColorMenu.h"
#include "menus/spectrum/SpectrumCursors.h"
#include "menus/spectrum/SpectrumMeasureMenu.h"
#include "menus/spectrum/SpectrumMenu.h"
#include "tests/support/AppProcess.h"
#include "tests/menus/framework/MenuFixture.h"
#include "tests/support/TestDirs.h"

namespace {

using Clock = std::chrono::steady_clock;
using tarvo::MenuBar;

constexpr int W = 960, H = 640;

// A point in window pixels (origin top left).
struct Px {
  int x = 0, y = 0;
};
// A rectangle in window pixels.
struct Box {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Pixels that differ by more than `tol` (sum over the channels) between two captures in a box.
int changed(const eng::Image& a, const eng::Image& b, const Box& r, int tol = 60) {
  return tarvo::testing::changedPixels(a, b, tarvo::testing::PixelBox{r.x0, r.y0, r.x1, r.y1}, tol);
}

// Blue-dominant pixels: the RAINBOW heat map has many, the FIRE map none.
int bluish(const eng::Image& a, const Box& r) {
  int n = 0;
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) {
      const uint8_t* p = a.pixel(x, y);
      if (p[2] > 120 && p[2] > p[0] + 40) ++n;
    }
  return n;
}

class SpectrumMenusEndToEnd : public menutest::MenuTest {
 protected:
  void TearDown() override {
    app.kill();
    menutest::MenuTest::TearDown();
  }

  // --- the headless probe --------------------------------------------------------------------
  Px px(const eng::Node* n) {
    const eng::Vec2 c = centre(n);
    return Px{static_cast<int>(c.x + 0.5f), static_cast<int>(H - c.y + 0.5f)};
  }
  Box box(const eng::Node* n) {
    const eng::Rect r = world(n);
    return Box{static_cast<int>(r.getMinX()), static_cast<int>(H - r.getMaxY()), static_cast<int>(r.getMaxX()),
               static_cast<int>(H - r.getMinY())};
  }
  void pressBar(MenuBar::Item item) {
    tap(centre(controller->menuBar()->button(item)));
    seconds(0.7f);
  }
  void probe() {
    using namespace tarvo;
    registry.set(MENU_SPECTRUM, [](const MenuContext& c) -> MenuLayer* { return SpectrumMenu::create(c); });
    registry.set(MENU_CURSORS, [](const MenuContext& c) -> MenuLayer* { return SpectrumCursors::create(c); });
    registry.set(MENU_COLOR, [](const MenuContext& c) -> MenuLayer* { return SpectrumColorMenu::create(c); });
    for (MenuBar::Item i : {MenuBar::MODE, MenuBar::CURSORS, MenuBar::MEASURE, MenuBar::COLORS})
      icon[i] = px(controller->menuBar()->button(i));

    pressBar(MenuBar::MODE);
    auto* spectrum = dynamic_cast<SpectrumMenu*>(controller->topMenu());
    ASSERT_NE(spectrum, nullptr);
    ASSERT_TRUE(world(spectrum->scrollView()).containsPoint(centre(spectrum->traceButton(1))))
        << "trace 2 reachable without scrolling";
    spectrumBox = box(spectrum);
    realWave = px(spectrum->viewButton(0));
    waterfall = px(spectrum->viewButton(1));
    trace2 = px(spectrum->traceButton(1));
    tap(centre(spectrum->traceButton(1)));
    seconds(0.7f);
    auto* picker = dynamic_cast<PickerViewMenu*>(controller->topMenu());
    ASSERT_NE(picker, nullptr);
    wheel = px(picker->wheel(0));
    pickerBox = box(picker);
    controller->closeAll(false);
    seconds(0.7f);

    pressBar(MenuBar::COLORS);
    auto* colors = dynamic_cast<SpectrumColorMenu*>(controller->topMenu());
    ASSERT_NE(colors, nullptr);
    fire = px(colors->mapButton(1));
    colorBox = box(colors);
    controller->closeAll(false);
    seconds(0.7f);

    pressBar(MenuBar::CURSORS);
    auto* cursors = dynamic_cast<SpectrumCursors*>(controller->topMenu());
    ASSERT_NE(cursors, nullptr);
    cursorsOn = px(cursors->shownButton(1));
    controller->closeAll(false);
    seconds(0.7f);
  }

  // --- the real binary -----------------------------------------------------------------------
  // Captures until `ok` holds or 15 s pass (or the application ends); the last capture is kept
  // in `shot` and saved.
  bool waitFor(const std::string& step, const std::function<bool(const eng::Image&)>& ok) {
    return tarvo::testing::waitForWindow(
        shot, [&](const eng::Image& s) { return !app.running() || ok(s); }, std::chrono::seconds(15),
        std::string(TARVO_BINARY_DIR) + "/tests/menus/spectrum/e2e_" + step + ".png", W, H) &&
        app.running();
  }
  // Waits until the box has changed from `before` and then holds still over two captures.
  bool waitSettled(const std::string& step, const eng::Image& before, const Box& r, int minChanged) {
    eng::Image last;
    return waitFor(step, [&](const eng::Image& s) {
      const bool settled = last.width == W && changed(last, s, r) < 20 && changed(before, s, r) > minChanged;
      last = s;
      return settled;
    });
  }
  // Starts the application and waits for its menu bar (a start that ends early is tried again);
  // the window is then at the screen's corner.
  bool startApp(const std::string& home) {
    const bool up = app.startAndShow(home, {}, tarvo::testing::menuBarShown, shot);
    if (shot.width > 0)
      eng::savePng(std::string(TARVO_BINARY_DIR) + "/tests/menus/spectrum/e2e_start.png", shot, true);
    return up;
  }
  void click(Px p) { EXPECT_TRUE(tarvo::testing::clickAt(p.x, p.y)); }
  void key(const char* name) { EXPECT_TRUE(tarvo::testing::pressKey(name)); }

  Px icon[MenuBar::ITEM_COUNT];
  Px realWave, waterfall, trace2, wheel, fire, cursorsOn;
  Box spectrumBox, pickerBox, colorBox, plot;
  tarvo::testing::AppProcess app;
  eng::Image shot;
};

TEST_F(SpectrumMenusEndToEnd, SpectrumPickerColourAndCursorMenusOnTheRealBinary) {
  ASSERT_TRUE(std::getenv("DISPLAY"));
  ASSERT_TRUE(tarvo::testing::haveProgram("xdotool")) << "xdotool missing (scripts/install-deps)";
  probe();
  if (HasFatalFailure()) return;

  tarvo::testing::TempDir home;
  // The bar is up: the Switch To icon is drawn.
  ASSERT_TRUE(startApp(home.path())) << "no menu bar";
  // The plot right of every menu, where the view shows through the dimming layer.
  plot = Box{std::max({spectrumBox.x1, pickerBox.x1, colorBox.x1}) + 10, 60, W - 10, 540};
  ASSERT_GT(plot.x1 - plot.x0, 100) << "the menus leave part of the plot visible";

  // 1. The spectrum menu from the menu bar.
  eng::Image before = shot;
  click(icon[MenuBar::MODE]);
  ASSERT_TRUE(waitSettled("spectrum_menu", before, spectrumBox, 2000)) << "the spectrum menu opens";

  // 2. WATERFALL and back.
  before = shot;
  click(waterfall);
  // The plot shows dimmed through the dimming layer: small differences.
  EXPECT_TRUE(waitFor("waterfall", [&](const eng::Image& s) { return changed(before, s, plot, 15) > 1500; }))
      << "the view behind the menu turns into the waterfall: " << changed(before, shot, plot, 15);
  const eng::Image waterfallShot = shot;
  click(realWave);
  EXPECT_TRUE(waitFor("real_wave", [&](const eng::Image& s) { return changed(waterfallShot, s, plot, 15) > 1500; }))
      << changed(waterfallShot, shot, plot, 15);

  // 3. Trace 2 through the picker: four wheel steps down from NONE is MAX HOLD.
  before = shot;
  click(trace2);
  ASSERT_TRUE(waitSettled("picker", before, pickerBox, 1000)) << "the picker replaces the menu";
  const eng::Image pickerShot = shot;
  EXPECT_EQ(tarvo::testing::runProgram({"xdotool", "mousemove", std::to_string(wheel.x), std::to_string(wheel.y), "click", "--repeat", "4",
                 "--delay", "60", "5"}),
            0);
  EXPECT_TRUE(waitSettled("picker_max_hold", pickerShot, pickerBox, 100)) << "the wheel turns and stops";
  before = shot;
  click(Px{W - 5, 5});  // outside the picker: it closes and the spectrum menu comes back
  EXPECT_TRUE(waitSettled("trace2_max_hold", before, pickerBox, 500));
  key("Escape");
  // The dimming layer turns the black plot grey: a menu opening or closing changes most of it.
  const int most = (plot.x1 - plot.x0) * (plot.y1 - plot.y0) / 2;
  EXPECT_TRUE(waitFor("closed", [&](const eng::Image& s) { return changed(before, s, plot) > most; }))
      << "the dimming goes: " << changed(before, shot, plot) << " of " << 2 * most;

  // 4. FIRE in the colour menu: the heat map of trace 1 loses its blue.
  const eng::Image rainbow = shot;
  click(icon[MenuBar::COLORS]);
  ASSERT_TRUE(waitSettled("color_menu", rainbow, colorBox, 1000));
  const eng::Image colorMenu = shot;
  click(fire);
  key("Escape");
  EXPECT_TRUE(waitFor("fire", [&](const eng::Image& s) {
    return changed(colorMenu, s, plot) > most && bluish(s, plot) < bluish(rainbow, plot) / 4;
  })) << "blue pixels " << bluish(rainbow, plot) << " -> " << bluish(shot, plot);

  // 5. Cursors on, then a drag across the plot from the first vertical cursor (100 points into
  // the inner plot area, which starts one point in).
  before = shot;
  click(icon[MenuBar::CURSORS]);
  ASSERT_TRUE(waitFor("cursor_menu", [&](const eng::Image& s) { return changed(before, s, plot) > most; }))
      << changed(before, shot, plot);
  const eng::Image cursorMenu = shot;
  click(cursorsOn);
  key("Escape");
  EXPECT_TRUE(waitFor("cursors_on", [&](const eng::Image& s) { return changed(cursorMenu, s, plot) > most; }))
      << changed(cursorMenu, shot, plot);
  EXPECT_EQ(tarvo::testing::runProgram({"xdotool", "mousemove", "101", "300", "mousedown", "1", "mousemove", "180", "300", "mousemove", "260",
                 "300", "mouseup", "1"}),
            0);
  const eng::Image cursorsOnShot = shot;
  EXPECT_TRUE(waitFor("cursor_dragged", [&](const eng::Image& s) {
    // The line left its old place (above the spectrum, where only the grid is drawn).
    return changed(cursorsOnShot, s, Box{90, 60, 112, 250}) > 100;
  }));

  // 6. The measure menu, looked at only.
  before = shot;
  click(icon[MenuBar::MEASURE]);
  EXPECT_TRUE(waitFor("measure_menu", [&](const eng::Image& s) { return changed(before, s, plot) > most; }));
  key("Escape");

  // Quit: the working settings are saved.
  ASSERT_TRUE(app.terminate());
  EXPECT_TRUE(app.exitedCleanly()) << app.howItEnded();

  eng::UserDefault store(home.path() + "/config/tarvo/settings.sqlite3");
  tarvo::AnalyzerModel saved;
  ASSERT_TRUE(tarvo::loadConfiguration(saved, 0, store));
  EXPECT_EQ(saved.spectrum.displayMode, 0) << "back to REAL WAVE";
  EXPECT_EQ(saved.spectrum.traceTypes[1], tarvo::TRACE_MAX_HOLD);
  EXPECT_EQ(saved.spectrum.traceTypes[0], tarvo::TRACE_HEAT_MAP) << "trace 1 untouched";
  EXPECT_EQ(saved.spectrum.colorMapA, 1);
  EXPECT_EQ(saved.spectrum.colorMapB, 1);
  EXPECT_EQ(saved.cursors.cursorsShown, 1);
  EXPECT_NEAR(saved.cursors.cursorPositions[0], 259, 4) << "the first vertical cursor followed the drag";
  EXPECT_FLOAT_EQ(saved.cursors.cursorPositions[1], 200) << "the other one stayed";
}

}  // namespace

int main(int argc, char** argv) {
  eng::testing::reexecUnderXvfbIfNoDisplay(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
