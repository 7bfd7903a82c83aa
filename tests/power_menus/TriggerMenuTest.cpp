// TriggerMenu: every control's model write and the reconfiguration it asks for, the numeric
// picker (presets, values, refusals), the level code the accessory gets for a level entered here,
// and the menu greyed out without an accessory or at a roll time base.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "PowerMenusFixture.h"
#include "acquisition/protocol/detail/TriggerParameters.h"

using namespace tarvo;
using powermenutest::PowerMenusTest;

namespace {

using Calls = std::vector<std::string>;
// Expected contents of the acquisition stub's call log: NONE when a press changes nothing,
// RECONFIGURE when a changed setting must reach the accessory, which is exactly one "reconfigure"
// call per press.
const Calls NONE{};
const Calls RECONFIGURE{"reconfigure"};

// Fixture keeps the trigger menu it opened last in `menu`, so a test can reach it after opening.
class TriggerMenuTest : public PowerMenusTest {
 protected:
  // Opens the menu through the registry with the fixture's open<>, which toggles it and waits 0.6
  // s for the fade. It yields nullptr, with a failed expectation, when the top menu is not a
  // TriggerMenu.
  TriggerMenu* openTrigger() {
    menu = open<TriggerMenu>(MENU_TRIGGER);
    return menu;
  }
  TriggerMenu* menu = nullptr;
};

}  // namespace

TEST_F(TriggerMenuTest, ControlsWriteTheModelAndAskForTheConfigureCommand) {
  using Get = std::function<eng::Node*(TriggerMenu*)>;
  using Set = std::function<void(AnalyzerModel&)>;
  using Check = std::function<void(TriggerMenu*, const AnalyzerModel&)>;
  // One table row. `before` edits the freshly reset model before the menu is built. `presses` are
  // getters called at press time, so controls rebuilt by an earlier press are looked up again.
  // `calls` is the expected log. `after` is an optional check that is skipped when nullptr.
  struct Case {
    const char* what;
    Set before;
    std::vector<Get> presses;
    Calls calls;
    Check after;
  };
  // Getter for AUTO/NORMAL segment i. The cases show index 0 writes triggerAuto 1 (AUTO) and index
  // 1 writes 0 (NORMAL).
  auto seg = [](int i) -> Get { return [i](TriggerMenu* m) { return m->autoSegment(i); }; };
  const Case cases[] = {
      {"NORMAL", [](AnalyzerModel& m) { m.power.triggerAuto = 1; }, {seg(1)}, RECONFIGURE,
       [](TriggerMenu* t, const AnalyzerModel& m) {
         EXPECT_EQ(m.power.triggerAuto, 0);
         EXPECT_TRUE(chosen(t->autoSegment(1)));
         EXPECT_FALSE(chosen(t->autoSegment(0)));
       }},
      {"AUTO", [](AnalyzerModel& m) { m.power.triggerAuto = 0; }, {seg(0)}, RECONFIGURE,
       [](TriggerMenu* t, const AnalyzerModel& m) {
         EXPECT_EQ(m.power.triggerAuto, 1);
         EXPECT_TRUE(chosen(t->autoSegment(0)));
       }},
      {"AUTO again: nothing to send", [](AnalyzerModel& m) { m.power.triggerAuto = 1; }, {seg(0)}, NONE,
       [](TriggerMenu*, const AnalyzerModel& m) { EXPECT_EQ(m.power.triggerAuto, 1); }},
      {"DIGITAL rebuilds the type rows", [](AnalyzerModel&) {}, {[](TriggerMenu* m) { return m->typeSegment(1); }},
       RECONFIGURE,
       [](TriggerMenu* t, const AnalyzerModel& m) {
         EXPECT_EQ(m.power.triggerOnPower, 0);
         EXPECT_EQ(t->builtType(), TriggerMenu::TYPE_DIGITAL);
         // After the rebuild to digital rows, the power rows are gone, so the level button no
         // longer exists.
         EXPECT_EQ(t->levelButton(), nullptr);
         ASSERT_NE(t->logicSegment(3), nullptr);
         EXPECT_EQ(t->logicSegment(3)->getTitleText(), "A -> B");
         EXPECT_TRUE(chosen(t->logicSegment(0)));
         EXPECT_EQ(title(t->channelButton(0)), "A:D1");
         EXPECT_EQ(title(t->channelButton(1)), "B:D2");
         // Logic segment 0 is the reset default, so after the rebuild channel B's button is built
         // greyed.
         EXPECT_FALSE(live(t->channelButton(1))) << "\"A\" alone does not use B";
         EXPECT_TRUE(chosen(t->typeSegment(1)));
       }},
      {"FALLING", [](AnalyzerModel& m) { m.power.powerTriggerEdge = 1; },
       {[](TriggerMenu* m) { return m->edgeSegment(0); }}, RECONFIGURE,
       [](TriggerMenu* t, const AnalyzerModel& m) {
         EXPECT_EQ(m.power.powerTriggerEdge, 0);
         EXPECT_TRUE(chosen(t->edgeSegment(0)));
       }},
      {"RISING again", [](AnalyzerModel& m) { m.power.powerTriggerEdge = 1; },
       {[](TriggerMenu* m) { return m->edgeSegment(1); }}, NONE, nullptr},
      {"GROUND: the bottom of the power range", [](AnalyzerModel&) {},
       {[](TriggerMenu* m) { return m->groundButton(); }}, RECONFIGURE,
       [](TriggerMenu* t, const AnalyzerModel& m) {
         // GROUND takes the device's powerMinDbm, which resetModel sets to -40.
         EXPECT_FLOAT_EQ(m.power.triggerLevelDbm, -40.0f);
         EXPECT_TRUE(chosen(t->groundButton()));
         EXPECT_EQ(t->groundButton()->getTitleColor(), TITLE_SELECTED);
         EXPECT_EQ(title(t->levelButton()), "-40.00dBm");
       }},
      {"GROUND without a power range does nothing",
       [](AnalyzerModel& m) {
         // Reinstalls a copy of the device info whose minimum is NaN, so GROUND has no bottom to
         // write.
         DeviceInfo info = *m.deviceInfo();
         info.powerMinDbm = std::numeric_limits<float>::quiet_NaN();
         m.setDeviceInfo(info);
       },
       {[](TriggerMenu* m) { return m->groundButton(); }}, NONE,
       [](TriggerMenu* t, const AnalyzerModel& m) {
         // -30.56 dBm is the level left by resetSettings, untouched because GROUND found no range.
         EXPECT_FLOAT_EQ(m.power.triggerLevelDbm, -30.56f);
         EXPECT_FALSE(chosen(t->groundButton()));
         EXPECT_EQ(t->groundButton()->getTitleColor(), TITLE_NORMAL);
       }},
      {"A&B", [](AnalyzerModel& m) { m.power.triggerOnPower = 0; },
       {[](TriggerMenu* m) { return m->logicSegment(1); }}, RECONFIGURE,
       [](TriggerMenu* t, const AnalyzerModel& m) {
         EXPECT_EQ(m.power.digitalLogic, 1);
         EXPECT_TRUE(live(t->channelButton(1))) << "B takes part now";
       }},
      {"> moves the pending channel only", [](AnalyzerModel& m) { m.power.triggerOnPower = 0; },
       {[](TriggerMenu* m) { return m->nextButton(0); }}, NONE,
       [](TriggerMenu* t, const AnalyzerModel& m) {
         // ">" only advances the pending index from 0 to 1, shown one-based as D2. The stored line
         // stays 0, so nothing is sent.
         EXPECT_EQ(m.power.digitalLineA, 0);
         EXPECT_EQ(t->pendingChannel(0), 1);
         EXPECT_EQ(title(t->channelButton(0)), "A:D2");
         EXPECT_FALSE(chosen(t->channelButton(0))) << "pending differs from stored: grey";
         EXPECT_EQ(t->channelButton(0)->getTitleColor(), TITLE_NORMAL);
       }},
      {"< wraps from D1 to D4, the channel button stores it",
       [](AnalyzerModel& m) { m.power.triggerOnPower = 0; },
       {[](TriggerMenu* m) { return m->previousButton(0); }, [](TriggerMenu* m) { return m->channelButton(0); }},
       RECONFIGURE,
       [](TriggerMenu* t, const AnalyzerModel& m) {
         // "<" from index 0 wraps to 3 (D4). The second press, on the channel button, stores the
         // pending index and triggers the one reconfigure.
         EXPECT_EQ(m.power.digitalLineA, 3);
         EXPECT_EQ(title(t->channelButton(0)), "A:D4");
         EXPECT_TRUE(chosen(t->channelButton(0)));
       }},
      {"the channel button without a change sends nothing", [](AnalyzerModel& m) { m.power.triggerOnPower = 0; },
       {[](TriggerMenu* m) { return m->channelButton(0); }}, NONE, nullptr},
      {"RISE of B", [](AnalyzerModel& m) {
         // A logic value under which B's row is live, as the write to digitalEdgeB shows.
         m.power.triggerOnPower = 0;
         m.power.digitalLogic = 2;
       },
       {[](TriggerMenu* m) { return m->edgeButton(1, 1); }}, RECONFIGURE,
       [](TriggerMenu* t, const AnalyzerModel& m) {
         EXPECT_EQ(m.power.digitalEdgeB, 1);
         // A keeps its reset value of 1.
         EXPECT_EQ(m.power.digitalEdgeA, 1) << "A untouched";
         EXPECT_TRUE(chosen(t->edgeButton(1, 1)));
       }},
      {"FALL of A", [](AnalyzerModel& m) { m.power.triggerOnPower = 0; },
       {[](TriggerMenu* m) { return m->edgeButton(0, 0); }}, RECONFIGURE,
       [](TriggerMenu*, const AnalyzerModel& m) { EXPECT_EQ(m.power.digitalEdgeA, 0); }},
      {"B's row is dead while the condition is \"A\"", [](AnalyzerModel& m) { m.power.triggerOnPower = 0; },
       {[](TriggerMenu* m) { return m->nextButton(1); }, [](TriggerMenu* m) { return m->edgeButton(1, 1); }}, NONE,
       [](TriggerMenu* t, const AnalyzerModel& m) {
         // The ">" of B still moves B's pending channel to 1, but the edge press on B's dead row
         // writes nothing and sends nothing.
         EXPECT_EQ(t->pendingChannel(1), 1);
         EXPECT_EQ(m.power.digitalEdgeB, 0);
       }},
  };
  // Each case starts from reset settings and a freshly built menu. The call log is cleared after
  // opening so only the presses are compared. closeAll(false) plus a frame leaves no menu for the
  // next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetModel();
    c.before(model);
    TriggerMenu* t = openTrigger();
    ASSERT_NE(t, nullptr);
    acquisition.calls.clear();
    for (const Get& get : c.presses) press(get(t));
    EXPECT_EQ(acquisition.calls, c.calls);
    if (c.after) c.after(t, model);
    // One menu means no press opened a picker on top of the trigger menu.
    EXPECT_EQ(controller->menuCount(), 1u) << "no picker opened";
    controller->closeAll(false);
    frames(1);
  }
}

TEST_F(TriggerMenuTest, ShownTitlesAndTheTypeRowsOfTheStoredSettings) {
  model.power.triggerDelay = 0.0015f;
  model.power.triggerHoldoff = 0.0f;
  TriggerMenu* t = openTrigger();
  // A delay of 0.0015 s reads in milliseconds, while a zero hold-off reads in seconds.
  EXPECT_EQ(title(t->delayButton()), "1.50 ms");
  EXPECT_EQ(title(t->holdoffButton()), "0.00 s");
  EXPECT_EQ(title(t->levelButton()), "-30.56dBm");
  EXPECT_EQ(t->builtType(), TriggerMenu::TYPE_POWER);
  EXPECT_TRUE(chosen(t->autoSegment(0)));
  EXPECT_TRUE(chosen(t->typeSegment(0)));
  EXPECT_TRUE(chosen(t->edgeSegment(1)));
  EXPECT_FALSE(chosen(t->groundButton()));
  // The separator spans the row, two device pixels high.
  EXPECT_NEAR(t->separator()->getContentSize().width, t->rowWidth(), 0.5f);
  EXPECT_FLOAT_EQ(t->separator()->getContentSize().height, 2.0f);
  // Rows lie inside the menu, top to bottom in the order built.
  EXPECT_GT(centre(t->autoSegment(0)).y, centre(t->delayButton()).y);
  EXPECT_GT(centre(t->delayButton()).y, centre(t->holdoffButton()).y);
  EXPECT_GT(centre(t->typeSegment(0)).y, centre(t->levelButton()).y);
  EXPECT_GT(centre(t->levelButton()).y, centre(t->groundButton()).y);
  EXPECT_TRUE(world(t).containsPoint(centre(t->groundButton())));
  // In watts the level reads in watts.
  model.common.unitsMilliwatt = 1;
  t->setNeedsRefresh();
  frames(1);
  EXPECT_EQ(title(t->levelButton()), "0.88 \u00B5W");
}

TEST_F(TriggerMenuTest, PickerPresetsAndValues) {
  // `opensAt` holds the rows the four wheels start on and `titles` the labels of those rows.
  // `choose` holds the rows dialled before closing, and `calls` the expected log after the picker
  // closes.
  struct Case {
    const char* what;
    std::function<void(AnalyzerModel&)> before;
    std::function<eng::Node*(TriggerMenu*)> button;
    std::vector<int> opensAt;
    std::vector<std::string> titles;  // of the opening rows
    std::vector<int> choose;
    std::function<void(TriggerMenu*, const AnalyzerModel&)> after;
    Calls calls;
  };
  const Case cases[] = {
      {"delay: -1.50 ms stores -0.0015 s", [](AnalyzerModel&) {}, [](TriggerMenu* t) { return t->delayButton(); },
       {1, 0, 0, 0}, {"+", " 0.", " 0", "ns"}, {0, 1, 50, 2},
       [](TriggerMenu* t, const AnalyzerModel& m) {
         // Rows {0,1,50,2} read "-", 1, 50 and the unit at row 2. Row 2 is "ms", as in the
         // hold-off case, so the result is -1.50 ms, stored in seconds as -0.0015.
         EXPECT_FLOAT_EQ(m.power.triggerDelay, -0.0015f);
         EXPECT_EQ(title(t->delayButton()), "-1.50 ms");
       },
       RECONFIGURE},
      {"hold-off 10 ms", [](AnalyzerModel& m) { m.power.triggerHoldoff = 0.002f; },
       [](TriggerMenu* t) { return t->holdoffButton(); }, {1, 2, 0, 2}, {"+", " 2.", " 0", "ms"}, {1, 10, 0, 2},
       [](TriggerMenu* t, const AnalyzerModel& m) {
         // A stored 0.002 s opens at +2.00 ms. Dialling the whole part to 10 gives 10.00 ms, which
         // is 0.01 s.
         EXPECT_FLOAT_EQ(m.power.triggerHoldoff, 0.01f);
         EXPECT_EQ(title(t->holdoffButton()), "10.00 ms");
       },
       RECONFIGURE},
      {"a stored 150 s opens at 99.99 s", [](AnalyzerModel& m) { m.power.triggerHoldoff = 150.0f; },
       [](TriggerMenu* t) { return t->holdoffButton(); }, {1, 99, 99, 3}, {"+", "99.", "99", "s"}, {1, 99, 99, 3},
       [](TriggerMenu*, const AnalyzerModel& m) { EXPECT_FLOAT_EQ(m.power.triggerHoldoff, 99.99f); }, RECONFIGURE},
      {"level: the default opens at -30.55", [](AnalyzerModel&) {}, [](TriggerMenu* t) { return t->levelButton(); },
       {0, 30, 55, 0}, {"-", "30.", "55", "dBm"}, {0, 20, 30, 0},
       [](TriggerMenu* t, const AnalyzerModel& m) {
         // Per this case's opening titles, sign row 0 is "-" in dBm, and the default opens with 55
         // hundredths although -30.56 is stored. Dialling 20 and 30 stores -20.3.
         EXPECT_FLOAT_EQ(m.power.triggerLevelDbm, -20.3f);
         EXPECT_EQ(title(t->levelButton()), "-20.30dBm");
       },
       RECONFIGURE},
      {"level in watts: 1.00 W is 30 dBm", [](AnalyzerModel& m) { m.common.unitsMilliwatt = 1; },
       [](TriggerMenu* t) { return t->levelButton(); }, {0, 0, 0, 0}, {"+", " 0.", "00", "mW"}, {0, 1, 0, 1},
       [](TriggerMenu* t, const AnalyzerModel& m) {
         // In watts, sign row 0 reads "+". Rows {0,1,0,1} give 1.00 in unit row 1, shown as "1.00
         // W": 10·log10(1000 mW) is 30 dBm.
         EXPECT_NEAR(m.power.triggerLevelDbm, 30.0f, 1e-4);
         EXPECT_EQ(title(t->levelButton()), "1.00 W");
       },
       RECONFIGURE},
      {"level in watts: 0 W has no level, the stored one stays", [](AnalyzerModel& m) { m.common.unitsMilliwatt = 1; },
       [](TriggerMenu* t) { return t->levelButton(); }, {0, 0, 0, 0}, {"+", " 0.", "00", "mW"}, {0, 0, 0, 0},
       [](TriggerMenu*, const AnalyzerModel& m) { EXPECT_FLOAT_EQ(m.power.triggerLevelDbm, -30.56f); }, NONE},
  };
  // Each case presses the button, waits 0.6 s for the picker to fade in, and checks its four
  // wheels. The trigger menu itself supplies each wheel's row titles. After choose() the trigger
  // menu must be on top again and out of its edit state.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetModel();
    c.before(model);
    TriggerMenu* t = openTrigger();
    ASSERT_NE(t, nullptr);
    acquisition.calls.clear();
    press(c.button(t));
    seconds(0.6f);
    PickerViewMenu* p = picker();
    ASSERT_NE(p, nullptr) << "the picker opened";
    EXPECT_EQ(p->componentCount(), 4);
    EXPECT_EQ(p->selectedRows(), c.opensAt);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(t->titleForRow(k, c.opensAt[k]), c.titles[k]) << k;
    choose(c.choose);
    EXPECT_EQ(controller->topMenu(), t) << "back in the trigger menu";
    EXPECT_EQ(acquisition.calls, c.calls);
    c.after(t, model);
    EXPECT_EQ(t->editKind(), trigger::EDIT_NONE);
    controller->closeAll(false);
    frames(1);
  }
}

// Worked example with 10 dB of attenuation: -20.00 dBm becomes -30 at the accessory, giving code
// (−30+60)/0.5 = 60 for both edges. -20.30 becomes -30.30, or code 59.4: rising takes 59, falling
// takes 60.
TEST_F(TriggerMenuTest, ALevelEnteredHereReachesTheAccessoryAsItsCode) {
  // Power calibration of the example: a sample's dBm = code x 0.5 - 60; 10 dB external attenuation.
  model.common.externalAttenuationDb = 10.0f;
  TriggerMenu* t = openTrigger();
  struct Case {
    std::vector<int> rows;
    bool rising;
    uint16_t code;
  };
  // +99.99 becomes 89.99, which would be code 299.98 and is clamped to 255. -99.99 becomes
  // -109.99, a negative code clamped to 0.
  const Case cases[] = {
      {{0, 20, 0, 0}, true, 60}, {{0, 20, 0, 0}, false, 60}, {{0, 20, 30, 0}, true, 59}, {{0, 20, 30, 0}, false, 60},
      {{1, 99, 99, 0}, true, 255},  // far above the range: the code is clamped
      {{0, 99, 99, 0}, false, 0},
  };
  for (const Case& c : cases) {
    // The menu stays open across all cases. The edge is set in the model before each picker opens,
    // and the code is computed from the model's attenuation offset.
    model.power.powerTriggerEdge = c.rising ? 1 : 0;
    press(t->levelButton());
    seconds(0.6f);
    choose(c.rows);
    EXPECT_EQ(trigger::levelCode(model.power.triggerLevelDbm, model.attenuationOffsetDb(), 0.5f, -60.0f, c.rising),
              c.code)
        << model.power.triggerLevelDbm << (c.rising ? " rising" : " falling");
  }
}

TEST_F(TriggerMenuTest, RollTimeBaseAndNoAccessoryGreyOutEveryControlAndKeepTheValues) {
  model.power.triggerDelay = 0.0015f;
  TriggerMenu* t = openTrigger();
  // The widget list is rebuilt at every step, because a type change while open rebuilds the rows
  // and the old widgets are no longer the shown ones.
  auto controls = [&] {
    std::vector<eng::ui::Widget*> w = {t->autoSegment(0), t->autoSegment(1), t->delayButton(), t->holdoffButton(),
                                       t->typeSegment(0), t->typeSegment(1)};
    if (t->builtType() == TriggerMenu::TYPE_POWER) {
      for (eng::ui::Widget* x : {static_cast<eng::ui::Widget*>(t->levelButton()), static_cast<eng::ui::Widget*>(t->edgeSegment(0)),
                                 static_cast<eng::ui::Widget*>(t->edgeSegment(1)), static_cast<eng::ui::Widget*>(t->groundButton())})
        w.push_back(x);
    } else {
      for (int i = 0; i < 4; ++i) w.push_back(t->logicSegment(i));
      for (int c = 0; c < 2; ++c)
        for (eng::ui::Widget* x : {t->previousButton(c), t->channelButton(c), t->nextButton(c), t->edgeButton(c, 0),
                                   t->edgeButton(c, 1)})
          w.push_back(x);
    }
    return w;
  };
  struct Step {
    const char* what;
    std::function<void()> change;
    bool live;
  };
  // Steps run in order and keep their changes. The digital type is chosen while disconnected, so
  // the last step checks that the digital rows come back live.
  const Step steps[] = {
      {"roll time base", [&] { model.power.timebaseIndex = powermenutest::ROLL_1S; }, false},
      {"back to 1 ms/div", [&] { model.power.timebaseIndex = powermenutest::TRIGGERED_1MS; }, true},
      {"accessory gone", [&] { model.setConnected(false); }, false},
      {"digital rows while gone",
       [&] {
         model.power.triggerOnPower = 0;
         model.power.digitalLogic = 1;
       },
       false},
      {"accessory back", [&] { model.setConnected(true); }, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.change();
    frames(1);  // the open menu notices by itself
    for (eng::ui::Widget* w : controls()) EXPECT_EQ(live(w), s.live) << static_cast<eng::ui::Button*>(w)->getTitleText();
    EXPECT_EQ(title(t->delayButton()), "1.50 ms") << "titles follow the values even when greyed out";
    // Presses on greyed controls are NORMAL, the type that is not built, and the delay button.
    // None may log a call, open a picker, or move triggerAuto off its reset value of 1.
    if (!s.live) {
      // Touches on greyed-out controls change nothing.
      acquisition.calls.clear();
      press(t->autoSegment(1));
      press(t->typeSegment(t->builtType() == TriggerMenu::TYPE_POWER ? 1 : 0));
      press(t->delayButton());
      EXPECT_TRUE(acquisition.calls.empty());
      EXPECT_EQ(controller->menuCount(), 1u);
      EXPECT_EQ(model.power.triggerAuto, 1);
    }
  }
  // Nothing along the way rewrote the stored delay or level.
  EXPECT_FLOAT_EQ(model.power.triggerDelay, 0.0015f);
  EXPECT_FLOAT_EQ(model.power.triggerLevelDbm, -30.56f);
}

TEST_F(TriggerMenuTest, PendingChannelsStartFromTheStoredOnes) {
  model.power.triggerOnPower = 0;
  model.power.digitalLogic = 3;
  model.power.digitalLineA = 2;
  // 0x13 is 19; modulo 4 gives 3, which is shown one-based as D4 and becomes B's pending channel.
  model.power.digitalLineB = 0x13;  // a damaged record: shown modulo 4
  TriggerMenu* t = openTrigger();
  EXPECT_EQ(title(t->channelButton(0)), "A:D3");
  EXPECT_EQ(t->pendingChannel(1), 3);
  EXPECT_EQ(title(t->channelButton(1)), "B:D4");
  // The pending 3 differs from the stored 19, so B's button is greyed until pressed. Pressing it
  // stores 3.
  EXPECT_FALSE(chosen(t->channelButton(1)));
  press(t->channelButton(1));
  EXPECT_EQ(model.power.digitalLineB, 3) << "stored as shown";
}
