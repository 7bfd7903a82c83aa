// PowerMenu (attenuation pickers, the reference: grab, show, clear, and its survival of a saved
// configuration) and PowerMeasureMenu (six slots of sixteen choices, older ids, the read-out
// panel of the power view following the slots).
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <string>

#include "PowerMenusFixture.h"
#include "core/LockOrder.h"
#include "core/persistence/SettingsPersistence.h"
#include "engine/services/UserDefault.h"
#include "power/view/PowerLayer.h"
#include "power/view/PowerUIAndTouchLayer.h"

using namespace tarvo;
using powermenutest::PowerMenusTest;

namespace {

// These are the expected contents of acquisition.calls: NONE when a choice sends nothing,
// RECONFIGURE when it sends one "reconfigure".
const std::vector<std::string> NONE{};
const std::vector<std::string> RECONFIGURE{"reconfigure"};

class PowerMenuTest : public PowerMenusTest {
 protected:
  // The power view under the menus, as the main scene places it.
  void addPowerView() {
    // Both layers cover the same plot rectangle. The UI layer's z of 20 puts its read-out above
    // the traces at 10.
    const eng::Rect plot(1, 76, 958, 563);
    traces = PowerLayer::create(model);
    traces->setPosition(plot.origin);
    traces->setContentSize(plot.size);
    scene->addChild(traces, 10);
    ui = PowerUIAndTouchLayer::create(model);
    ui->setPosition(plot.origin);
    ui->setContentSize(plot.size);
    scene->addChild(ui, 20);
  }
  // Five captures of the triggered display, oldest first, each 1 dB above the one before.
  void fiveCaptures() {
    // The captures are pushed under the power lock, and powerDataChanged is set. They run from -30
    // to -26 dBm, so the newest is -26.
    ModelLock lock(model, LOCK_POWER);
    for (int i = 0; i < 5; ++i) model.powerTraces().push_back(std::vector<float>(240, -30.0f + i));
    model.powerDataChanged = true;
  }
  PowerLayer* traces = nullptr;
  PowerUIAndTouchLayer* ui = nullptr;
};

}  // namespace

TEST_F(PowerMenuTest, AttenuationPickers) {
  // Each case gives the model before opening, the rows and titles the picker opens at, and the
  // rows chosen. It then gives the attenuations, button title and acquisition calls expected
  // afterwards.
  struct Case {
    const char* what;
    float external;
    int internal;
    bool internalButton;
    std::vector<int> opensAt;
    std::vector<std::string> titles;
    std::vector<int> choose;
    float externalAfter;
    int internalAfter;
    std::string titleAfter;
    std::vector<std::string> calls;
  };
  // Choosing attenuator 3 ("12 dBm") leaves the external 5.5 alone. Choosing the attenuator
  // already set sends NONE. An external -3.25 opens at {0,3,25,0}, and choosing +10.00 stores 10.
  const Case cases[] = {
      {"\"12 dBm\" leaves the external attenuation as it was", 5.5f, 0, true, {0}, {"0 dBm"}, {3}, 5.5f, 3,
       "12 dBm", RECONFIGURE},
      {"the same attenuator again sends nothing", 0, 2, true, {2}, {"8 dBm"}, {2}, 0, 2, "8 dBm", NONE},
      {"-3.25 dB opens at -, 03, 25, dBm", -3.25f, 0, false, {0, 3, 25, 0}, {"-", "03", "25", "dBm"}, {1, 10, 0, 0},
       10.0f, 0, "10.00 dBm", RECONFIGURE},
      {"150 dB opens at 99.99", 150.0f, 0, false, {1, 99, 99, 0}, {"+", "99", "99", "dBm"}, {1, 99, 99, 0}, 99.99f,
       0, "99.99 dBm", RECONFIGURE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetModel();
    model.common.externalAttenuationDb = c.external;
    model.common.internalAttenuationIndex = c.internal;
    PowerMenu* m = open<PowerMenu>(MENU_POWER);
    ASSERT_NE(m, nullptr);
    // Calls are cleared after opening, so only the choice's calls are compared.
    acquisition.calls.clear();
    press(c.internalButton ? m->internalButton() : m->externalButton());
    // 0.6 s of frames pass before the picker is looked up.
    seconds(0.6f);
    PickerViewMenu* p = picker();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->selectedRows(), c.opensAt);
    for (size_t k = 0; k < c.titles.size(); ++k) EXPECT_EQ(m->titleForRow(int(k), c.opensAt[k]), c.titles[k]);
    if (c.internalButton) {
      // The internal picker is one wheel of eight rows, matching attenuatorName's indices 0..7.
      EXPECT_EQ(p->rowCount(0), 8);
    }
    choose(c.choose);
    EXPECT_FLOAT_EQ(model.common.externalAttenuationDb, c.externalAfter);
    EXPECT_EQ(model.common.internalAttenuationIndex, c.internalAfter);
    EXPECT_EQ(title(c.internalButton ? m->internalButton() : m->externalButton()), c.titleAfter);
    EXPECT_EQ(acquisition.calls, c.calls);
    // Everything is closed and a frame runs, so the next case opens a fresh menu on a reset model.
    controller->closeAll(false);
    frames(1);
  }
}

TEST_F(PowerMenuTest, WhichControlsAreLive) {
  struct Case {
    const char* what;
    bool connected, attenuator;
    bool internalLive, externalLive;
  };
  // The internal button needs both the connection and an attenuator; the external one needs only
  // the connection. Liveness aside, index 9 still titles "UNKNOWN", and the reset external
  // attenuation shows "0.00 dBm".
  const Case cases[] = {
      {"connected with an attenuator", true, true, true, true},
      {"connected without one", true, false, false, true},
      {"no accessory", false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetModel();
    DeviceInfo info = *model.deviceInfo();
    info.internalAttenuatorAvailable = c.attenuator;
    model.setDeviceInfo(info);
    model.setConnected(c.connected);
    model.common.internalAttenuationIndex = 9;  // from a damaged record
    PowerMenu* m = open<PowerMenu>(MENU_POWER);
    EXPECT_EQ(live(m->internalButton()), c.internalLive);
    EXPECT_EQ(live(m->externalButton()), c.externalLive);
    EXPECT_EQ(title(m->internalButton()), "UNKNOWN");
    EXPECT_EQ(title(m->externalButton()), "0.00 dBm");
    EXPECT_TRUE(live(m->referenceButton(1))) << "GRAB is always live";
    EXPECT_FALSE(live(m->referenceButton(2))) << "no reference to clear";
    controller->closeAll(false);
    frames(1);
  }
}

TEST_F(PowerMenuTest, GrabKeepsTheNewestOfFiveFadingCapturesAndShowsItAtOnce) {
  addPowerView();
  // The reference channel starts off, so the test sees the grab turn it on.
  model.referenceChannel.enabled = 0;
  fiveCaptures();
  frames(3);  // the view turns them into vertex lists and fades the older ones
  // The five alphas prove the view has processed every capture before the grab.
  ASSERT_EQ(traces->livePass().alphas.size(), 5u);
  PowerMenu* m = open<PowerMenu>(MENU_POWER);
  EXPECT_FALSE(traces->referencePass().shown);
  press(m->referenceButton(1));  // GRAB
  {
    ModelLock lock(model, LOCK_POWER);
    ASSERT_EQ(model.reference.history.size(), 1u);
    EXPECT_FLOAT_EQ(model.reference.history.back()[0], -26.0f) << "the newest";
    EXPECT_EQ(model.reference.processedHistory.size(), 1u);
    EXPECT_TRUE(model.reference.isValid);
    // The reference records the time base it was grabbed at, here the fixture's TRIGGERED_1MS.
    EXPECT_EQ(model.reference.timeScaleIndex, powermenutest::TRIGGERED_1MS);
  }
  EXPECT_EQ(model.referenceChannel.enabled, 1);
  // Drawn in the frame after the touch, besides the live trace.
  EXPECT_TRUE(traces->referencePass().shown);
  // The reference is drawn at alpha 1 although the live copy had faded.
  EXPECT_EQ(traces->referencePass().alphas, std::vector<float>{1.0f});
  EXPECT_TRUE(traces->livePass().shown);
  EXPECT_TRUE(chosen(m->referenceButton(0))) << "REF shows the reference is on";
  EXPECT_TRUE(live(m->referenceButton(2))) << "CLR live";

  // REF only toggles referenceChannel.enabled and the reference pass; the grabbed data stays.
  press(m->referenceButton(0));  // REF: hide
  EXPECT_EQ(model.referenceChannel.enabled, 0);
  EXPECT_FALSE(traces->referencePass().shown);
  EXPECT_FALSE(chosen(m->referenceButton(0)));
  press(m->referenceButton(0));  // REF: show again
  EXPECT_TRUE(traces->referencePass().shown);

  press(m->referenceButton(2));  // CLR
  EXPECT_FALSE(model.reference.isValid);
  EXPECT_TRUE(model.reference.history.empty());
  EXPECT_FALSE(live(m->referenceButton(2))) << "CLR greyed out";
  EXPECT_FALSE(traces->referencePass().shown);
  // No button in this test reaches the acquisition.
  EXPECT_TRUE(acquisition.calls.empty()) << "the reference is the display's business only";
}

TEST_F(PowerMenuTest, TheGrabbedReferenceSurvivesASavedConfiguration) {
  // mkdtemp fills in the XXXXXX, so each run writes its own directory. The file and directory are
  // removed at the end.
  char dir[] = "/tmp/tarvo-powermenus-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/settings.sqlite3";
  fiveCaptures();
  addPowerView();
  frames(2);
  PowerMenu* m = open<PowerMenu>(MENU_POWER);
  press(m->referenceButton(1));
  std::vector<float> grabbed;
  {
    ModelLock lock(model, LOCK_POWER);
    // The newest capture is copied under the lock to compare after the reload.
    grabbed = model.reference.history.back();
  }
  {
    // The store lives only in this block, so it is gone before the frames run and the file is
    // unlinked. Clearing between save and load proves the reference comes from slot 1 of the
    // store.
    eng::UserDefault store(path);
    ASSERT_TRUE(saveConfiguration(model, 1, store));
    press(m->referenceButton(2));  // cleared after saving
    ASSERT_FALSE(model.reference.isValid);
    ASSERT_TRUE(loadConfiguration(model, 1, store));
  }
  frames(2);
  {
    ModelLock lock(model, LOCK_POWER);
    ASSERT_TRUE(model.reference.isValid);
    ASSERT_EQ(model.reference.history.size(), 1u);
    EXPECT_EQ(model.reference.history.back(), grabbed);
  }
  EXPECT_TRUE(traces->referencePass().shown);
  // The load changed the model behind the menu, so the menu is told to refresh and given a frame
  // before CLR is checked.
  m->setNeedsRefresh();
  frames(1);
  EXPECT_TRUE(live(m->referenceButton(2))) << "CLR live again";
  unlink(path.c_str());
  rmdir(dir);
}

TEST_F(PowerMenuTest, MeasureMenuSlotsAndTheReadoutPanel) {
  addPowerView();
  // Slot 0 holds a listed id, slot 1 an id with no row, and slot 4 an unknown id. The rest keep
  // the reset value, which titles "None". Every slot button is live whatever it holds.
  model.power.measurementSlots[0] = 17;  // Max
  model.power.measurementSlots[1] = 2;   // Delay, from an older configuration
  model.power.measurementSlots[4] = 200; // damaged
  PowerMeasureMenu* m = open<PowerMeasureMenu>(MENU_POWER_MEASURE);
  ASSERT_NE(m, nullptr);
  const char* titles[6] = {"Max", "Delay", "None", "None", "UNKNOWN", "None"};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(title(m->slotButton(k)), titles[k]) << k;
    EXPECT_TRUE(live(m->slotButton(k)));
  }
  struct Case {
    int slot;
    int opensAt;
    int choose;
    int id;
    const char* title;
  };
  // editKind is the slot plus one, so kinds 1..6 are the six slots. Each picker is one 16-row
  // wheel opening at rowForMeasurementId: Max at 2, Delay at 0. Choosing row 0 stores 255.
  const Case cases[] = {
      {1, 0, 4, 13, "Peak To Peak"},  // Delay opens at "None"
      {0, 2, 0, 255, "None"},
      {5, 0, 15, 4, "Fall Time"},
      {2, 0, 12, 1, "Frequency"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    acquisition.calls.clear();
    press(m->slotButton(c.slot));
    seconds(0.6f);
    PickerViewMenu* p = picker();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(m->editKind(), c.slot + 1);
    EXPECT_EQ(p->componentCount(), 1);
    EXPECT_EQ(p->rowCount(0), 16);
    EXPECT_EQ(p->selectedRows(), std::vector<int>{c.opensAt});
    choose({c.choose});
    EXPECT_EQ(model.power.measurementSlots[c.slot], c.id);
    EXPECT_EQ(title(m->slotButton(c.slot)), c.title);
    EXPECT_TRUE(acquisition.calls.empty());
  }
  // The read-out panel lists the slots in order: P-P, Freq, Fall Time (slot 4 holds no measurement).
  frames(1);
  // The read-out follows the slots in order and skips slot 0's None and slot 4's 200. That leaves
  // slots 1, 2 and 5.
  ASSERT_EQ(ui->readoutLineCount(), 3u);
  EXPECT_EQ(ui->readoutLabel(0)->getString(), "P-P:");
  EXPECT_EQ(ui->readoutLabel(1)->getString(), "Freq:");
  EXPECT_EQ(ui->readoutLabel(2)->getString(), "Fall Time:");
  // An edit kind outside 1 ... 6 gives an empty picker.
  m->setEditKind(7);
  // Kind 7 gives no wheels, no rows and an "UNKNOWN" title.
  EXPECT_EQ(m->numberOfComponents(), 0);
  EXPECT_EQ(m->numberOfRows(0), 0);
  EXPECT_EQ(m->titleForRow(0, 0), "UNKNOWN");
  m->setEditKind(0);
}

TEST_F(PowerMenuTest, TheOpenMenuFollowsTheAccessoryComingAndGoing) {
  PowerMenu* m = open<PowerMenu>(MENU_POWER);
  ASSERT_TRUE(live(m->externalButton()));
  // Only a frame passes between each change of connection and the check, so the open menu re-reads
  // the connection as frames run. The internal button comes back live too, because the fixture's
  // device has an attenuator.
  model.setConnected(false);
  frames(1);
  EXPECT_FALSE(live(m->externalButton()));
  EXPECT_FALSE(live(m->internalButton()));
  model.setConnected(true);
  frames(1);
  EXPECT_TRUE(live(m->externalButton()));
  EXPECT_TRUE(live(m->internalButton()));
}
