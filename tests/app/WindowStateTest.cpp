// The window's state beside the settings: what is stored comes back, what could not be right
// (a size out of range, a position off every display, a zoom out of range) falls back, the
// configuration records are not touched, and the zoom steps.
#include <gtest/gtest.h>

#include <vector>

#include "app/WindowState.h"
#include "core/AnalyzerModel.h"
#include "core/persistence/SettingsPersistence.h"
#include "engine/services/UserDefault.h"
#include "tests/support/TestDirs.h"

namespace {

using tarvo::WindowState;

// A single 1920 × 1080 display at the origin; the position cases below are judged against it
// unless a case brings its own list.
const std::vector<eng::Rect> ONE_SCREEN = {eng::Rect(0, 0, 1920, 1080)};

// Builds a state as if it had been saved, always with positioned set to true, so a loaded
// positioned of false can only come from the checks in loadWindowState.
WindowState stored(int w, int h, int x, int y, bool full, int zoom) {
  WindowState s;
  s.placement.width = w;
  s.placement.height = h;
  s.placement.positioned = true;
  s.placement.x = x;
  s.placement.y = y;
  s.placement.fullScreen = full;
  s.zoomPercent = zoom;
  return s;
}

// The first store is flushed and closed in the inner scope, then a second store opens the same
// file, so the values must have reached the file and not just the first store's memory.
TEST(WindowState, WhatIsStoredComesBackAfterAFlush) {
  tarvo::testing::TempDir dir;
  {
    eng::UserDefault store(dir.file("settings.sqlite3"));
    tarvo::saveWindowState(store, stored(1200, 700, 300, 200, true, 150));
    ASSERT_TRUE(store.flush());
  }
  eng::UserDefault store(dir.file("settings.sqlite3"));
  const WindowState s = tarvo::loadWindowState(store, ONE_SCREEN);
  EXPECT_EQ(s.placement.width, 1200);
  EXPECT_EQ(s.placement.height, 700);
  EXPECT_TRUE(s.placement.positioned);
  EXPECT_EQ(s.placement.x, 300);
  EXPECT_EQ(s.placement.y, 200);
  EXPECT_TRUE(s.placement.fullScreen);
  EXPECT_EQ(s.zoomPercent, 150);
}

// An empty store yields 960 × 640, unpositioned, not full screen and zoom 0, the same zoom an
// out-of-range stored zoom falls back to below.
TEST(WindowState, AFreshStoreGivesTheDefaultWindow) {
  tarvo::testing::TempDir dir;
  eng::UserDefault store(dir.file("settings.sqlite3"));
  const WindowState s = tarvo::loadWindowState(store, ONE_SCREEN);
  EXPECT_EQ(s.placement.width, 960);
  EXPECT_EQ(s.placement.height, 640);
  EXPECT_FALSE(s.placement.positioned);
  EXPECT_FALSE(s.placement.fullScreen);
  EXPECT_EQ(s.zoomPercent, 0);
}

// Each case stores a state and loads it against a display list. Position faults drop only
// positioned and keep the size, size faults also reset the size to 960 × 640, and zoom faults
// reset only the zoom to 0. For example, x = 1900 on the 1920-wide screen leaves 20 of the
// window's 800 columns visible, and y = -580 with height 600 leaves 20 of 600 rows, and both are
// rejected.
TEST(WindowState, ImplausibleValuesFallBack) {
  struct Case {
    const char* name;
    WindowState in;
    std::vector<eng::Rect> displays;
    int width, height;
    bool positioned;
    int zoom;
  };
  // The second display lies to the right of the first, covering x from 1920 to 3200, so x = 2000
  // is on a display only when this list is used.
  const std::vector<eng::Rect> twoScreens = {eng::Rect(0, 0, 1920, 1080), eng::Rect(1920, 0, 1280, 1024)};
  const Case cases[] = {
      {"kept", stored(800, 600, 100, 100, false, 90), ONE_SCREEN, 800, 600, true, 90},
      {"on the second screen", stored(800, 600, 2000, 100, false, 200), twoScreens, 800, 600, true, 200},
      {"its screen is gone", stored(800, 600, 2000, 100, false, 100), ONE_SCREEN, 800, 600, false, 100},
      {"only a sliver on screen", stored(800, 600, 1900, 100, false, 100), ONE_SCREEN, 800, 600, false, 100},
      {"above the screen", stored(800, 600, 100, -580, false, 100), ONE_SCREEN, 800, 600, false, 100},
      {"no displays known", stored(800, 600, 100, 100, false, 100), {}, 800, 600, false, 100},
      {"too small", stored(100, 50, 100, 100, false, 100), ONE_SCREEN, 960, 640, false, 100},
      {"absurdly large", stored(100000, 600, 0, 0, false, 100), ONE_SCREEN, 960, 640, false, 100},
      {"negative size", stored(-800, -600, 0, 0, false, 100), ONE_SCREEN, 960, 640, false, 100},
      {"zoom too small", stored(800, 600, 0, 0, false, 50), ONE_SCREEN, 800, 600, true, 0},
      {"zoom too large", stored(800, 600, 0, 0, false, 400), ONE_SCREEN, 800, 600, true, 0},
  };
  // A new directory and store for each case, so no stored value carries over from an earlier case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tarvo::testing::TempDir dir;
    eng::UserDefault store(dir.file("settings.sqlite3"));
    // There is no flush here: the state is loaded from the same store object it was saved to.
    tarvo::saveWindowState(store, c.in);
    const WindowState s = tarvo::loadWindowState(store, c.displays);
    EXPECT_EQ(s.placement.width, c.width);
    EXPECT_EQ(s.placement.height, c.height);
    EXPECT_EQ(s.placement.positioned, c.positioned);
    EXPECT_EQ(s.zoomPercent, c.zoom);
  }
}

// Saving the window state after a configuration must leave every record of slot 0 byte for byte as
// it was, and the slot must still load.
TEST(WindowState, TheConfigurationRecordsKeepTheirBytes) {
  tarvo::testing::TempDir dir;
  eng::UserDefault store(dir.file("settings.sqlite3"));
  tarvo::AnalyzerModel model;
  ASSERT_TRUE(tarvo::saveConfiguration(model, 0, store));
  // Every record of slot 0 as the store holds it.
  const char* keys[] = {"config0.common_settings", "config0.spectrum_settings", "config0.cursors",
                        "config0.power_setting", "config0.power_channel0", "config0.reference_channel0"};
  std::vector<eng::Data> before;
  for (const char* k : keys) {
    before.push_back(store.getDataForKey(k));
    // Each record must be non-empty, otherwise an empty record compared with an empty one would
    // pass without checking anything.
    ASSERT_FALSE(before.back().empty()) << k;
  }
  tarvo::saveWindowState(store, stored(1000, 700, 10, 20, true, 125));
  ASSERT_TRUE(store.flush());
  for (size_t i = 0; i < std::size(keys); ++i) EXPECT_EQ(store.getDataForKey(keys[i]), before[i]) << keys[i];
  tarvo::AnalyzerModel loaded;
  tarvo::loadConfiguration(loaded, 0, store);
  EXPECT_EQ(loaded.common.spectrumMode, model.common.spectrumMode);
}

TEST(WindowState, ZoomSteps) {
  // Steps are clamped at both ends: 200 does not go up and 75 does not go down.
  EXPECT_EQ(tarvo::nextZoomPercent(100, +1), 110);
  EXPECT_EQ(tarvo::nextZoomPercent(100, -1), 90);
  EXPECT_EQ(tarvo::nextZoomPercent(200, +1), 200);
  EXPECT_EQ(tarvo::nextZoomPercent(75, -1), 75);
  // 133 is not a step, so it moves to the nearest step in the requested direction: 150 going up
  // and 125 going down.
  EXPECT_EQ(tarvo::nextZoomPercent(133, +1), 150);  // a display scale between steps
  EXPECT_EQ(tarvo::nextZoomPercent(133, -1), 125);
  // The count of 20 ends the loop if a step ever stalls below 200, so a failure shows as a wrong
  // count and not as a hang.
  int z = 75, steps = 0;
  while (z < 200 && steps < 20) z = tarvo::nextZoomPercent(z, +1), ++steps;
  // Eight steps from 75 reach 200, so the walk visits nine values including both ends.
  EXPECT_EQ(steps, 8);
  EXPECT_EQ(tarvo::zoomPercentForScale(1.0f), 100);
  EXPECT_EQ(tarvo::zoomPercentForScale(2.0f), 200);
  EXPECT_EQ(tarvo::zoomPercentForScale(1.5f), 150);
  // A scale of 1.33 maps to 125 rather than 150, a scale above the range is clamped to 200, and a
  // scale of 0 gives 100.
  EXPECT_EQ(tarvo::zoomPercentForScale(1.33f), 125);
  EXPECT_EQ(tarvo::zoomPercentForScale(3.0f), 200);
  EXPECT_EQ(tarvo::zoomPercentForScale(0.0f), 100);
}

}  // namespace
