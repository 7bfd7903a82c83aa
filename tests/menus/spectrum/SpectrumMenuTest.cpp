// The spectrum menu: every control against the model and the acquisition controller, the
// widget states refresh derives, the slider mappings, the pickers and the two alerts.
#include <array>
#include <cmath>
#include <functional>

#include "core/LockOrder.h"
#include "display/MainScene.h"
#include "engine/Platform.h"
#include "menus/spectrum/SpectrumMenu.h"
#include "tests/menus/spectrum/SpectrumMenuFixture.h"

namespace {

using spectrumtest::Caps;
using tarvo::AlertViewLayer;
using tarvo::AnalyzerModel;
using tarvo::SpectrumMenu;

// Gives the cases in this file the shared helpers under a local name; the scene tests further down
// derive from the shared fixture instead.
class SpectrumMenuTest : public spectrumtest::SpectrumMenuTest {};

// --- controls: model before, model after, what the controller was asked, the alert -----------

TEST_F(SpectrumMenuTest, ControlsWriteTheModelAndReconfigureOnlyWhereTheAccessoryMustLearn) {
  // One control case: the capabilities to fake, a model tweak applied after the reset, the widget
  // to press, checks on the model afterwards, the exact acquisition call log expected, and the
  // alert title expected (nullptr when no alert may appear).
  struct Case {
    const char* name;
    Caps caps;
    std::function<void(AnalyzerModel&)> before;
    std::function<eng::ui::Widget*(SpectrumMenu*)> control;
    std::function<void(const AnalyzerModel&)> after;
    std::vector<std::string> calls;
    const char* alert;  // nullptr: none
  };
  // Caps fields go in the order band2Spectrum, scan, attenuator, fixedScanCycle, so dual has the 5
  // GHz band, scanning and the attenuator, and scanning has scanning only.
  const Caps plain{}, dual{true, true, true, false}, scanning{false, true, false, false};
  const Case cases[] = {
      {"2.4 GHz", dual, [](AnalyzerModel& m) { m.spectrum.band = 1; m.common.spectrumMode = 0; },
       [](SpectrumMenu* s) { return s->bandButton(0); },
       [](const AnalyzerModel& m) { EXPECT_EQ(m.spectrum.band, 0); EXPECT_EQ(m.common.spectrumMode, 1); },
       {"reconfigure+reset"}, nullptr},
      {"5 GHz", dual, [](AnalyzerModel&) {}, [](SpectrumMenu* s) { return s->bandButton(1); },
       [](const AnalyzerModel& m) { EXPECT_EQ(m.spectrum.band, 1); }, {"reconfigure+reset"}, nullptr},
      {"5 GHz without the capability is disabled", plain, [](AnalyzerModel&) {},
       [](SpectrumMenu* s) { return s->bandButton(1); },
       [](const AnalyzerModel& m) { EXPECT_EQ(m.spectrum.band, 0); }, {}, nullptr},
      {"WATERFALL", plain, [](AnalyzerModel&) {}, [](SpectrumMenu* s) { return s->viewButton(1); },
       [](const AnalyzerModel& m) { EXPECT_EQ(m.spectrum.displayMode, 1); }, {}, nullptr},
      {"REAL WAVE", plain, [](AnalyzerModel& m) { m.spectrum.displayMode = 1; },
       [](SpectrumMenu* s) { return s->viewButton(0); },
       [](const AnalyzerModel& m) { EXPECT_EQ(m.spectrum.displayMode, 0); }, {}, nullptr},
      {"OFF with a scanning accessory", scanning, [](AnalyzerModel&) {},
       [](SpectrumMenu* s) { return s->ssidButton(0); },
       [](const AnalyzerModel& m) { EXPECT_EQ(m.spectrum.ssidEnabled, 0); }, {"reconfigure"}, nullptr},
      {"OFF with a non-scanning accessory still alerts", plain, [](AnalyzerModel&) {},
       [](SpectrumMenu* s) { return s->ssidButton(0); },
       [](const AnalyzerModel& m) { EXPECT_EQ(m.spectrum.ssidEnabled, 0); }, {"reconfigure"},
       SpectrumMenu::SSID_ALERT_TITLE},
      {"ON with a non-scanning accessory", plain, [](AnalyzerModel& m) { m.spectrum.ssidEnabled = 0; },
       [](SpectrumMenu* s) { return s->ssidButton(1); },
       [](const AnalyzerModel& m) { EXPECT_EQ(m.spectrum.ssidEnabled, 1); }, {"reconfigure"},
       SpectrumMenu::SSID_ALERT_TITLE},
      {"TABLE with a scanning accessory", scanning, [](AnalyzerModel&) {},
       [](SpectrumMenu* s) { return s->ssidButton(2); },
       [](const AnalyzerModel& m) { EXPECT_EQ(m.spectrum.ssidEnabled, 1); }, {}, nullptr},
      {"TABLE without scanning", plain, [](AnalyzerModel&) {}, [](SpectrumMenu* s) { return s->ssidButton(2); },
       [](const AnalyzerModel&) {}, {}, SpectrumMenu::SSID_ALERT_TITLE},
      {"ACCESS POINT UTILIZATION without scanning", plain, [](AnalyzerModel&) {},
       [](SpectrumMenu* s) { return s->utilizationButton(); }, [](const AnalyzerModel&) {}, {},
       SpectrumMenu::UTILIZATION_ALERT_TITLE},
      {"CLEAR WAVEFORM", plain,
       [](AnalyzerModel& m) {
         // One four-point sweep row is added to each band, so CLEAR WAVEFORM has something to
         // empty in both, not just in the selected band.
         const float row[4] = {-60, -70, -80, -90};
         m.band24.sweepHistory.append(row, 4);
         m.band5.sweepHistory.append(row, 4);
       },
       [](SpectrumMenu* s) { return s->clearButton(); },
       [](const AnalyzerModel& m) {
         // Both histories must be empty, which shows the clear does not depend on which band is
         // selected.
         EXPECT_TRUE(m.band24.sweepHistory.empty());
         EXPECT_TRUE(m.band5.sweepHistory.empty());
       },
       {}, nullptr},
  };
  // Every case starts again from reset settings and a freshly opened menu, so no state carries
  // over from the case before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model.resetSettings();
    accessory(c.caps);
    // The tweak runs after accessory() and before the menu opens, so the menu's first refresh
    // already sees it.
    c.before(model);
    // The log is cleared after setup, so only calls caused by the press are compared.
    acquisition.calls.clear();
    SpectrumMenu* menu = open<SpectrumMenu>();
    press(c.control(menu));
    c.after(model);
    // Exact vector equality, so a missing call, an extra call or a different order all fail; an
    // empty vector means the accessory must not be reconfigured.
    EXPECT_EQ(acquisition.calls, c.calls);
    // Read after the single frame that press() waits, so an alert raised by the press is already
    // frontmost.
    AlertViewLayer* alert = AlertViewLayer::frontmost();
    if (c.alert) {
      ASSERT_NE(alert, nullptr);
      EXPECT_EQ(alert->titleLabel()->getString(), c.alert);
      // Every alert case expects the same message and the same two buttons, OK then Website.
      EXPECT_EQ(alert->messageLabel()->getString(), SpectrumMenu::UNAVAILABLE_MESSAGE);
      ASSERT_EQ(alert->buttons().size(), 2u);
      EXPECT_EQ(alert->buttons()[0]->getTitleText(), "OK");
      EXPECT_EQ(alert->buttons()[1]->getTitleText(), "Website");
      // Tapping OK must remove the alert, so it cannot leak into the next case.
      tap(centre(alert->buttons()[0].get()));
      frames(1);
      EXPECT_EQ(AlertViewLayer::frontmost(), nullptr);
    } else {
      EXPECT_EQ(alert, nullptr);
    }
    // The menu is closed without animation and two frames are run, so the next
    // open<SpectrumMenu>() pushes onto an empty stack.
    controller->closeAll(false);
    frames(2);
  }
}

// --- refresh: widget states from the model ---------------------------------------------------

TEST_F(SpectrumMenuTest, RefreshDerivesEveryWidgetStateFromTheModel) {
  // One refresh case: the capabilities, whether an accessory is connected, a model tweak, and
  // checks on the widgets of the opened menu.
  struct Case {
    const char* name;
    Caps caps;
    bool connected;
    std::function<void(AnalyzerModel&)> before;
    std::function<void(SpectrumMenu*)> check;
  };
  // The same capability sets as the control cases; plain has none, so 5 GHz, scanning and the
  // attenuator are all missing.
  const Caps plain{}, dual{true, true, true, false};
  const Case cases[] = {
      {"5 GHz disabled without the capability", plain, true, [](AnalyzerModel&) {},
       [](SpectrumMenu* s) {
         EXPECT_TRUE(selected(s->bandButton(0)));
         // Without band2Spectrum the 5 GHz button must be disabled while 2.4 GHz stays selected.
         EXPECT_TRUE(disabled(s->bandButton(1)));
       }},
      {"band 1 selects 5 GHz", dual, true, [](AnalyzerModel& m) { m.spectrum.band = 1; },
       [](SpectrumMenu* s) {
         EXPECT_TRUE(unselected(s->bandButton(0)));
         EXPECT_TRUE(selected(s->bandButton(1)));
       }},
      {"WATERFALL: OFF and ON disabled, TABLE follows ssidEnabled", plain, true,
       [](AnalyzerModel& m) { m.spectrum.displayMode = 1; },
       [](SpectrumMenu* s) {
         // Under WATERFALL the OFF and ON buttons are disabled, but TABLE and UTILIZATION stay
         // enabled because ssidEnabled is still at its default of on.
         EXPECT_TRUE(selected(s->viewButton(1)));
         EXPECT_TRUE(disabled(s->ssidButton(0)));
         EXPECT_TRUE(disabled(s->ssidButton(1)));
         EXPECT_TRUE(unselected(s->ssidButton(2)));
         EXPECT_TRUE(unselected(s->utilizationButton()));
       }},
      {"WATERFALL with SSID off: TABLE disabled too", plain, true,
       [](AnalyzerModel& m) { m.spectrum.displayMode = 1; m.spectrum.ssidEnabled = 0; },
       [](SpectrumMenu* s) {
         // With SSID off as well, the table buttons are disabled and the refresh slider is dimmed.
         EXPECT_TRUE(disabled(s->ssidButton(2)));
         EXPECT_TRUE(disabled(s->utilizationButton()));
         EXPECT_TRUE(dimmed(s->refreshSlider()));
       }},
      {"SSID on: ON selected, refresh slider live", plain, true, [](AnalyzerModel&) {},
       [](SpectrumMenu* s) {
         EXPECT_TRUE(unselected(s->ssidButton(0)));
         EXPECT_TRUE(selected(s->ssidButton(1)));
         EXPECT_TRUE(live(s->refreshSlider()));
         // Reset settings refresh every 30 s, which this slider shows at 20 %; the SliderMappings
         // back table pins the same value.
         EXPECT_EQ(s->refreshSlider()->getPercent(), 20);  // 30 s
         EXPECT_EQ(s->refreshValue()->getString(), "30s");
       }},
      {"fixed scan cycle dims the refresh slider", Caps{false, true, false, true}, true, [](AnalyzerModel&) {},
       [](SpectrumMenu* s) { EXPECT_TRUE(dimmed(s->refreshSlider())); }},
      {"no DECAY or AVERAGE trace dims all three", plain, true,
       [](AnalyzerModel& m) { m.spectrum.traceTypes[0] = 6; m.spectrum.traceTypes[1] = 4; },
       [](SpectrumMenu* s) {
         // Streaming the index labels which of the three sliders failed.
         for (int i = 0; i < 3; ++i) EXPECT_TRUE(dimmed(s->timeSlider(i))) << i;
         EXPECT_EQ(s->traceButton(0)->getTitleText(), "HEAT MAP");
         EXPECT_EQ(s->traceButton(1)->getTitleText(), "MAX HOLD");
         EXPECT_EQ(s->traceButton(2)->getTitleText(), "NONE");
       }},
      {"a DECAY trace lights HOLD and DECAY", plain, true, [](AnalyzerModel& m) { m.spectrum.traceTypes[2] = 2; },
       [](SpectrumMenu* s) {
         // Kind 2 (DECAY) lights HOLD and DECAY but not AVERAGE; the reset values read 1.00s and
         // 2.00dBm.
         EXPECT_TRUE(live(s->timeSlider(0)));
         EXPECT_TRUE(live(s->timeSlider(1)));
         EXPECT_TRUE(dimmed(s->timeSlider(2)));
         EXPECT_EQ(s->timeValue(0)->getString(), "1.00s");
         EXPECT_EQ(s->timeValue(1)->getString(), "2.00dBm");
       }},
      {"an AVERAGE trace lights AVERAGE only", plain, true, [](AnalyzerModel& m) { m.spectrum.traceTypes[1] = 3; },
       [](SpectrumMenu* s) {
         EXPECT_TRUE(dimmed(s->timeSlider(0)));
         EXPECT_TRUE(live(s->timeSlider(2)));
         // Kind 3 (AVERAGE) lights only the AVERAGE slider; the reset average of 1 s sits at 25 %
         // of its 4 s range.
         EXPECT_EQ(s->timeSlider(2)->getPercent(), 25);
       }},
      {"unknown trace kind and attenuation index", plain, true,
       [](AnalyzerModel& m) { m.spectrum.traceTypes[0] = 9; m.common.internalAttenuationIndex = 8; },
       [](SpectrumMenu* s) {
         // Trace kind 9 and attenuation index 8 are both out of range and read UNKNOWN.
         EXPECT_EQ(s->traceButton(0)->getTitleText(), "UNKNOWN");
         EXPECT_EQ(s->internalAttenuationButton()->getTitleText(), "UNKNOWN");
       }},
      {"attenuation without an accessory", dual, false,
       [](AnalyzerModel& m) { m.common.externalAttenuationDb = -3.25f; m.common.internalAttenuationIndex = 3; },
       [](SpectrumMenu* s) {
         // Without a connected accessory both attenuation buttons are disabled, yet their titles
         // still show the model values: index 3 reads 12 dBm and -3.25 reads -3.25 dBm.
         EXPECT_TRUE(disabled(s->internalAttenuationButton()));
         EXPECT_TRUE(disabled(s->externalAttenuationButton()));
         EXPECT_EQ(s->internalAttenuationButton()->getTitleText(), "12 dBm");
         EXPECT_EQ(s->externalAttenuationButton()->getTitleText(), "-3.25 dBm");
       }},
      {"attenuation with an accessory that has no attenuator", plain, true, [](AnalyzerModel&) {},
       [](SpectrumMenu* s) {
         // A connected accessory without an attenuator disables only the internal button; the
         // external one stays enabled.
         EXPECT_TRUE(disabled(s->internalAttenuationButton()));
         EXPECT_TRUE(unselected(s->externalAttenuationButton()));
       }},
      {"attenuation with an attenuator", dual, true, [](AnalyzerModel&) {},
       [](SpectrumMenu* s) {
         EXPECT_TRUE(unselected(s->internalAttenuationButton()));
         EXPECT_TRUE(unselected(s->externalAttenuationButton()));
         // The reset external attenuation reads 0.00 dBm, with two decimals.
         EXPECT_EQ(s->externalAttenuationButton()->getTitleText(), "0.00 dBm");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model.resetSettings();
    accessory(c.caps, c.connected);
    c.before(model);
    c.check(open<SpectrumMenu>());
    controller->closeAll(false);
    frames(2);
  }
}

// --- sliders ---------------------------------------------------------------------------------

TEST_F(SpectrumMenuTest, SliderMappings) {
  struct Case {
    int percent;
    float refresh, hold, decay, average;
  };
  // Forward mappings at chosen percents: hold is 0.03 s, decay 0.1 dB and average 0.04 s per
  // percent, so 25 % gives 0.75, 2.5 and 1.0. Refresh is 0 at 0 %, 20 s at 5 to 17 %, 30 at 25 %,
  // 110 at 99 % and 120 at 100 %.
  const Case cases[] = {
      {0, 0, 0, 0, 0},        {5, 20, 0.15f, 0.5f, 0.2f},  {16, 20, 0.48f, 1.6f, 0.64f},
      {17, 20, 0.51f, 1.7f, 0.68f}, {25, 30, 0.75f, 2.5f, 1.0f}, {99, 110, 2.97f, 9.9f, 3.96f},
      {100, 120, 3, 10, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    // The refresh values are whole seconds and compared exactly; the other three are float
    // products such as 17 × 0.03 and get a tolerance.
    EXPECT_FLOAT_EQ(SpectrumMenu::refreshSecondsForPercent(c.percent), c.refresh);
    EXPECT_NEAR(SpectrumMenu::holdSecondsForPercent(c.percent), c.hold, 1e-5);
    EXPECT_NEAR(SpectrumMenu::decayDbForPercent(c.percent), c.decay, 1e-5);
    EXPECT_NEAR(SpectrumMenu::averageSecondsForPercent(c.percent), c.average, 1e-5);
  }
  // Stored values back to percents, including what a settings blob may hold.
  struct Back {
    float value;
    int refresh, hold, decay, average;
  };
  // Back to percents: 20 s gives a refresh of 10 %, and 1 gives 33, 10 and 25 % for hold, decay
  // and average. Negative values and NaN give 0, and anything past the top of a range, up to 1e30,
  // gives 100.
  const Back backs[] = {
      {0, 0, 0, 0, 0}, {20, 10, 100, 100, 100}, {30, 20, 100, 100, 100}, {120, 100, 100, 100, 100},
      {1, 0, 33, 10, 25}, {-5, 0, 0, 0, 0}, {std::nanf(""), 0, 0, 0, 0}, {1e30f, 100, 100, 100, 100},
  };
  for (const Back& b : backs) {
    SCOPED_TRACE(b.value);
    EXPECT_EQ(SpectrumMenu::refreshPercentFor(b.value), b.refresh);
    EXPECT_EQ(SpectrumMenu::holdPercentFor(b.value), b.hold);
    EXPECT_EQ(SpectrumMenu::decayPercentFor(b.value), b.decay);
    EXPECT_EQ(SpectrumMenu::averagePercentFor(b.value), b.average);
  }
  // A refresh of 0 s is shown as ALWAYS rather than 0s.
  EXPECT_EQ(SpectrumMenu::refreshText(0), "ALWAYS");
  EXPECT_EQ(SpectrumMenu::refreshText(120), "120s");
}

// Each slider tap must write its model field and its value text and log no acquisition call.
TEST_F(SpectrumMenuTest, SlidersWriteTheModelAndTheValueTextButNeverReconfigure) {
  struct Case {
    const char* name;
    // The selector is -1 for REFRESH and otherwise an index into timeSlider().
    int slider;  // -1 REFRESH, 0 HOLD, 1 DECAY, 2 AVERAGE
    int percent;
    std::function<float(const AnalyzerModel&)> field;
    float value;
    const char* text;
  };
  const Case cases[] = {
      {"REFRESH 5 %", -1, 5, [](const AnalyzerModel& m) { return float(m.spectrum.ssidRefreshSeconds); }, 20, "20s"},
      {"REFRESH 0 %", -1, 0, [](const AnalyzerModel& m) { return float(m.spectrum.ssidRefreshSeconds); }, 0, "ALWAYS"},
      {"REFRESH 100 %", -1, 100, [](const AnalyzerModel& m) { return float(m.spectrum.ssidRefreshSeconds); }, 120,
       "120s"},
      {"HOLD 100 %", 0, 100, [](const AnalyzerModel& m) { return float(m.spectrum.holdTime); }, 3, "3.00s"},
      {"DECAY 0 %", 1, 0, [](const AnalyzerModel& m) { return float(m.spectrum.decayDb); }, 0, "0.00dBm"},
      {"AVERAGE 100 %", 2, 100, [](const AnalyzerModel& m) { return float(m.spectrum.averageTime); }, 4, "4.00s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model.resetSettings();
    // Scanning with the reset SSID setting keeps the refresh slider live; trace 1 as DECAY and
    // trace 2 as AVERAGE light all three time sliders.
    accessory(Caps{false, true, false, false});
    model.spectrum.traceTypes[0] = 2;
    model.spectrum.traceTypes[1] = 3;
    acquisition.calls.clear();
    SpectrumMenu* menu = open<SpectrumMenu>();
    // At 0 % and 100 % slide() taps 0.2 points inside the slider's edge, so the tap still hits the
    // slider.
    slide(c.slider < 0 ? menu->refreshSlider() : menu->timeSlider(c.slider), c.percent);
    EXPECT_NEAR(c.field(model), c.value, 1e-5);
    EXPECT_EQ((c.slider < 0 ? menu->refreshValue() : menu->timeValue(c.slider))->getString(), c.text);
    // Slider changes never reach the acquisition controller, unlike the band and SSID buttons.
    EXPECT_TRUE(acquisition.calls.empty());
    controller->closeAll(false);
    frames(2);
  }
}

// Only trace 1 is changed here, and the test expects the HOLD and AVERAGE sliders dimmed in this
// state, so taps at 100 % must leave both times at 1.0.
TEST_F(SpectrumMenuTest, DimmedSlidersIgnoreTouches) {
  accessory(Caps{});
  model.spectrum.traceTypes[0] = 1;
  SpectrumMenu* menu = open<SpectrumMenu>();
  slide(menu->timeSlider(0), 100);
  slide(menu->timeSlider(2), 100);
  EXPECT_FLOAT_EQ(model.spectrum.holdTime, 1.0f);
  EXPECT_FLOAT_EQ(model.spectrum.averageTime, 1.0f);
}

// --- pickers ---------------------------------------------------------------------------------

TEST_F(SpectrumMenuTest, ExternalAttenuationPresets) {
  struct Case {
    float db;
    std::array<int, 4> rows;
  };
  // Rows are sign (0 is minus, 1 is plus), whole dB, hundredths and unit. Magnitudes above 99.99
  // clamp to 99.99 and keep their sign, 0.004 rounds to +0.00, -0.01 keeps its minus sign, and NaN
  // becomes +0.00.
  const Case cases[] = {
      {-3.25f, {0, 3, 25, 0}}, {150, {1, 99, 99, 0}},  {-150, {0, 99, 99, 0}}, {0, {1, 0, 0, 0}},
      {0.004f, {1, 0, 0, 0}},  {-0.01f, {0, 0, 1, 0}}, {99.99f, {1, 99, 99, 0}}, {12.5f, {1, 12, 50, 0}},
      {std::nanf(""), {1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.db);
    EXPECT_EQ(SpectrumMenu::externalAttenuationRows(c.db), c.rows);
  }
  // The reverse mapping: {0, 3, 25, 0} is -(3 + 25/100) = -3.25.
  EXPECT_FLOAT_EQ(SpectrumMenu::externalAttenuationForRows({0, 3, 25, 0}), -3.25f);
  EXPECT_FLOAT_EQ(SpectrumMenu::externalAttenuationForRows({1, 99, 99, 0}), 99.99f);
  EXPECT_FLOAT_EQ(SpectrumMenu::externalAttenuationForRows({1, 0, 0, 0}), 0.0f);
}

TEST_F(SpectrumMenuTest, ExternalAttenuationPickerShowsTheValueAndWritesTheChoice) {
  accessory(Caps{});
  model.common.externalAttenuationDb = -3.25f;
  SpectrumMenu* menu = open<SpectrumMenu>();
  // The picker opens over the menu, so it is awaited for 0.6 s before picker() reads the top of
  // the stack.
  press(menu->externalAttenuationButton());
  seconds(0.6f);
  tarvo::PickerViewMenu* p = picker();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(menu->editKind(), SpectrumMenu::EDIT_EXT_ATTEN);
  ASSERT_EQ(p->componentCount(), 4);
  EXPECT_EQ(p->selectedRows(), (std::vector<int>{0, 3, 25, 0}));
  const std::vector<int> rows = p->selectedRows();
  // The whole-dB column is shown with two digits, so 3 reads 03.
  const char* titles[4] = {"-", "03", "25", "dBm"};
  // Two sign rows, 0–99 for each number column and a single unit row.
  const int counts[4] = {2, 100, 100, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p->rowCount(i), counts[i]);
    EXPECT_EQ(menu->titleForRow(i, rows[i]), titles[i]);
  }
  acquisition.calls.clear();
  // Sign +, 12 dB and 5 hundredths give 12.05 dB.
  choose({1, 12, 5, 0});
  EXPECT_FLOAT_EQ(model.common.externalAttenuationDb, 12.05f);
  EXPECT_TRUE(acquisition.calls.empty()) << "the external attenuation is the front end's business";
  // Closing the picker puts the spectrum menu back on top, and its button title shows the new
  // value at once.
  EXPECT_EQ(controller->topMenu(), menu);
  EXPECT_EQ(menu->externalAttenuationButton()->getTitleText(), "12.05 dBm");
}

// Unlike the external value, the internal attenuation is sent to the accessory, so exactly one
// reconfigure is expected and the external value must stay unchanged.
TEST_F(SpectrumMenuTest, InternalAttenuationPickerReconfiguresAndLeavesTheExternalOne) {
  accessory(Caps{true, true, true, false});
  model.common.internalAttenuationIndex = 5;
  model.common.externalAttenuationDb = 7.5f;
  SpectrumMenu* menu = open<SpectrumMenu>();
  press(menu->internalAttenuationButton());
  seconds(0.6f);
  ASSERT_NE(picker(), nullptr);
  EXPECT_EQ(picker()->selectedRows(), std::vector<int>{5});
  // Eight presets, indices 0 to 7, where index 3 reads 12 dBm; index 8 is out of range, as the
  // refresh cases show.
  EXPECT_EQ(picker()->rowCount(0), 8);
  EXPECT_EQ(menu->titleForRow(0, 3), "12 dBm");
  acquisition.calls.clear();
  choose({3});
  EXPECT_EQ(model.common.internalAttenuationIndex, 3);
  EXPECT_FLOAT_EQ(model.common.externalAttenuationDb, 7.5f);
  EXPECT_EQ(acquisition.calls, std::vector<std::string>{"reconfigure"});
  EXPECT_EQ(menu->internalAttenuationButton()->getTitleText(), "12 dBm");
}

TEST_F(SpectrumMenuTest, TracePickersSetTheKindOfTheirTrace) {
  // trace is the button index, before the stored kind, preset the row the picker must open on, and
  // chosen the row then picked.
  struct Case {
    int trace;
    int before;
    int preset;
    int chosen;
  };
  // A stored kind of 200 lies past the seven rows, and the picker opens on row 0 for it.
  const Case cases[] = {{0, 6, 6, 1}, {1, 0, 0, 4}, {2, 200, 0, 5}, {1, 2, 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    model.resetSettings();
    // The model stores kinds as uint8_t, hence the cast.
    model.spectrum.traceTypes[c.trace] = static_cast<uint8_t>(c.before);
    SpectrumMenu* menu = open<SpectrumMenu>();
    press(menu->traceButton(c.trace));
    seconds(0.6f);
    ASSERT_NE(picker(), nullptr);
    EXPECT_EQ(picker()->rowCount(0), 7);
    EXPECT_EQ(picker()->selectedRows(), std::vector<int>{c.preset});
    acquisition.calls.clear();
    choose({c.chosen});
    EXPECT_EQ(model.spectrum.traceTypes[c.trace], c.chosen);
    // The button title must match the shared label for the chosen kind.
    EXPECT_EQ(menu->traceButton(c.trace)->getTitleText(), tarvo::traceTypeLabel(c.chosen));
    EXPECT_TRUE(acquisition.calls.empty());
    controller->closeAll(false);
    frames(2);
  }
}

// --- the alerts' Website button --------------------------------------------------------------

struct RecordingLauncher : eng::ProcessLauncher {
  // Each argv passed to run() is recorded so the test can show that no process was started.
  std::vector<std::vector<std::string>> runs;
  int run(const std::vector<std::string>& argv) override {
    runs.push_back(argv);
    // Reports success without starting anything.
    return 0;
  }
};

TEST_F(SpectrumMenuTest, WebsiteClosesTheAlertAndStartsNothing) {
  RecordingLauncher launcher;
  // The launcher is a local, so it is unset again before the test returns.
  eng::setProcessLauncher(&launcher);
  accessory(Caps{});
  SpectrumMenu* menu = open<SpectrumMenu>();
  press(menu->utilizationButton());
  AlertViewLayer* alert = AlertViewLayer::frontmost();
  ASSERT_NE(alert, nullptr);
  // Button 1 is Website, the second button the alert offers.
  tap(centre(alert->buttons()[1].get()));
  frames(2);
  EXPECT_EQ(AlertViewLayer::frontmost(), nullptr);
  EXPECT_TRUE(launcher.runs.empty());
  EXPECT_EQ(controller->topMenu(), menu) << "the menu stays open under the alert";
  eng::setProcessLauncher(nullptr);
}

// The menu that raised the alert is closed and released while the alert stays up.
TEST_F(SpectrumMenuTest, ClosingTheMenuUnderAnOpenAlertLeavesTheAlertSafe) {
  accessory(Caps{});
  SpectrumMenu* menu = open<SpectrumMenu>();
  press(menu->ssidButton(1));
  AlertViewLayer* alert = AlertViewLayer::frontmost();
  ASSERT_NE(alert, nullptr);
  controller->closeAll(false);
  frames(3);
  // Clearing the pool releases the closed menu, so a later call from the alert into the menu would
  // reach freed memory.
  eng::AutoreleasePool::instance().clear();
  alert->pressButton(1);  // the menu is gone: the alert must not call it
  frames(1);
  EXPECT_EQ(AlertViewLayer::frontmost(), nullptr);
}

// --- the two tables, through the main scene --------------------------------------------------

class SpectrumMenuSceneTest : public spectrumtest::SpectrumMenuTest {
 protected:
  // Builds a headless 960 × 640 main scene with the desktop size class and attaches the menu
  // controller to it, so the table buttons can show tables.
  void SetUp() override {
    eng::FileUtils::getInstance().setResourceRoot(TARVO_BINARY_DIR);
    eng::FileUtils::getInstance().setSearchPaths({"res/desktop/sd", "res", ""});
    eng::Director::getInstance()->initHeadless(eng::Size(960, 640));
    model.runtime.displaySizeClass = 3;
    controller = std::make_unique<tarvo::MenuController>(model, clock, registry);
    controller->setAcquisitionControl(&acquisition);
    main = tarvo::MainScene::create(model, clock);
    tarvo::DisplayLayerFactory factory;
    // Both table factories return bare nodes, which is enough to check whether the scene holds a
    // table.
    factory.ssidTable = [](AnalyzerModel&) -> eng::Node* { return eng::Node::create(); };
    factory.utilizationTable = [](AnalyzerModel&) -> eng::Node* { return eng::Node::create(); };
    main->setLayerFactory(factory);
    main->setMenuAttachment(*controller);
    eng::Director::getInstance()->runWithScene(main);
    // Two frames let the scene start before any test opens a menu.
    frames(2);
  }
  tarvo::MainScene* main = nullptr;
};

// Scanning capability prevents the alerts, so the table buttons show their tables instead.
TEST_F(SpectrumMenuSceneTest, TableButtonsShowAndHideTheTablesAndFollowThem) {
  accessory(Caps{false, true, false, false});
  SpectrumMenu* menu = open<SpectrumMenu>();
  // Confirms setMenuAttachment placed the menu controller under this scene.
  ASSERT_EQ(controller->parent(), main);
  EXPECT_TRUE(unselected(menu->ssidButton(2)));
  press(menu->ssidButton(2));
  EXPECT_NE(main->ssidTable(), nullptr);
  EXPECT_TRUE(selected(menu->ssidButton(2)));
  press(menu->utilizationButton());
  // Opening the utilization table removes the SSID table and deselects its button.
  EXPECT_EQ(main->ssidTable(), nullptr) << "one table at a time";
  EXPECT_NE(main->utilizationTable(), nullptr);
  EXPECT_TRUE(selected(menu->utilizationButton()));
  EXPECT_TRUE(unselected(menu->ssidButton(2)));
  // Pressing the selected button again hides its table.
  press(menu->utilizationButton());
  EXPECT_EQ(main->utilizationTable(), nullptr);
  EXPECT_TRUE(unselected(menu->utilizationButton()));
  EXPECT_EQ(AlertViewLayer::frontmost(), nullptr);
  // Showing or hiding tables never reaches the acquisition controller.
  EXPECT_TRUE(acquisition.calls.empty());
}

}  // namespace
