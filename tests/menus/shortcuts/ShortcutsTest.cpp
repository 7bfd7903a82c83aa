// The keyboard shortcuts against the controls they stand for: each key must leave the model and
// the requests to the acquisition controller exactly as its menu control does (one table of
// cases, each run twice from the same start); a refused one shows the same alert; while an
// alert is shown only Escape acts; the help overlay; the window's keys.
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <functional>
#include <string>
#include <vector>

#include "core/Relaxed.h"
#include "display/guides/ChannelGuideLayer.h"
#include "menus/settings/SettingsMenu.h"
#include "menus/shortcuts/ShortcutDispatcher.h"
#include "menus/spectrum/SpectrumActions.h"
#include "menus/spectrum/SpectrumColorMenu.h"
#include "menus/spectrum/SpectrumCursors.h"
#include "menus/spectrum/SpectrumMenu.h"
#include "tests/menus/spectrum/SpectrumMenuFixture.h"

namespace {

using eng::KeyCode;
using eng::KeyEvent;
using tarvo::MenuBar;
using tarvo::Shortcut;

// Logs each window request as a string so the sequence can be compared. zoom(-1) is logged as
// "zoom-1".
struct RecordingWindow : tarvo::WindowControl {
  std::vector<std::string> calls;
  void toggleFullScreen() override { calls.push_back("fullscreen"); }
  void quit() override { calls.push_back("quit"); }
  void zoom(int step) override { calls.push_back("zoom" + std::to_string(step)); }
};

// Everything a shortcut may change: the settings records byte for byte, the run and data-log
// state, and how much acquired data there is.
struct Snapshot {
  // Records are appended in a fixed order (common, spectrum, cursors, power) into one byte vector.
  // Two snapshots are equal only if every byte matches.
  std::vector<uint8_t> bytes;
  int pause = 0, dataLog = 0;
  int sweeps24 = 0, sweeps5 = 0;
  // The defaulted == also gives != in C++20, which the table loop uses.
  bool operator==(const Snapshot&) const = default;
};

// gtest prints a Snapshot through this on failure. A " | " separator starts each group of 16
// bytes: byte 0 gets " | ", bytes 1 to 15 get " ", byte 16 gets " | " again.
void PrintTo(const Snapshot& s, std::ostream* os) {
  *os << "{pause " << s.pause << ", data log " << s.dataLog << ", sweeps " << s.sweeps24 << "/" << s.sweeps5
      << ", settings";
  for (size_t i = 0; i < s.bytes.size(); ++i) *os << (i % 16 ? " " : " | ") << int(s.bytes[i]);
  *os << "}";
}

// Grows the vector by sizeof(R) and serializes the record into the new tail, after any records
// already appended.
template <class R>
void append(std::vector<uint8_t>& out, const R& record) {
  const size_t at = out.size();
  out.resize(at + sizeof(R));
  tarvo::recordToBytes(record, out.data() + at);
}

// Only these four records and four counters take part. Anything a shortcut changes outside them
// goes unseen by the comparisons below.
Snapshot snapshot(const tarvo::AnalyzerModel& m) {
  Snapshot s;
  append(s.bytes, m.common);
  append(s.bytes, m.spectrum);
  append(s.bytes, m.cursors);
  append(s.bytes, m.power);
  s.pause = m.runtime.acquisitionPause;
  s.dataLog = m.runtime.dataLogState;
  s.sweeps24 = m.band24.sweepHistory.size();
  s.sweeps5 = m.band5.sweepHistory.size();
  return s;
}

// The spectrum fixture plus a real ShortcutDispatcher bound to the controller and a recording
// window, and a channel guide in the scene for the G key's control.
class ShortcutsTest : public spectrumtest::SpectrumMenuTest {
 protected:
  void SetUp() override {
    SpectrumMenuTest::SetUp();
    // The dispatcher gets the controller by reference and the window by address. Both live at
    // least as long as the dispatcher: the controller by the fixture and the window as a member.
    shortcuts = std::make_unique<tarvo::ShortcutDispatcher>(*controller, &window);
    shortcuts->install();
    // The channel guide over the plot (its icon is the guide's control).
    guide = tarvo::ChannelGuideLayer::create(model);
    guide->setContentSize(eng::Size(800, 400));
    guide->setPosition(eng::Vec2(80, 150));
    scene->addChild(guide.get(), 10);
    frames(1);
  }
  // Releases the guide and the dispatcher before the base fixture tears down, in reverse order of
  // SetUp.
  void TearDown() override {
    guide.reset();
    shortcuts.reset();
    SpectrumMenuTest::TearDown();
  }

  // One key press through the input, then one frame for the action and the page refresh.
  void key(const KeyEvent& e) {
    input().keyPressed(e);
    frames(1);
  }
  // The character form; mods defaults to none, so key(U'c') is a bare "c".
  void key(char32_t c, unsigned mods = eng::KEYMOD_NONE) { key(KeyEvent::ofCharacter(c, mods)); }

  // The model as each case starts: spectrum mode, running, a dual-band accessory attached
  // (unless the case says otherwise), some sweeps in both bands.
  void start() {
    // Spectrum and cursor settings are reset by copying a fresh model's records through bytes. The
    // buffer is resized between the two, since the records differ in size.
    closeEverything();
    tarvo::AnalyzerModel fresh;
    std::vector<uint8_t> bytes(sizeof(tarvo::SpectrumSettings));
    tarvo::recordToBytes(fresh.spectrum, bytes.data());
    tarvo::recordFromBytes(model.spectrum, bytes.data());
    bytes.resize(sizeof(tarvo::CursorSettings));
    tarvo::recordToBytes(fresh.cursors, bytes.data());
    tarvo::recordFromBytes(model.cursors, bytes.data());
    model.common.spectrumMode = 1;
    model.runtime.acquisitionPause = tarvo::ACQ_RUN;
    model.runtime.dataLogState = tarvo::DATALOG_IDLE;
    accessory({.band2Spectrum = true, .scan = true});
    model.band24.sweepHistory.clear();
    model.band5.sweepHistory.clear();
    // One sweep per band, each rowBins wide, so that CLEAR WAVEFORM and its key have something to
    // remove.
    const std::vector<float> row(model.band24.rowBins, -80.0f);
    model.band24.sweepHistory.append(row.data(), int(row.size()));
    const std::vector<float> row5(model.band5.rowBins, -80.0f);
    model.band5.sweepHistory.append(row5.data(), int(row5.size()));
    // Clears calls made while the state was prepared, so only the control's or the key's requests
    // are compared.
    acquisition.calls.clear();
    frames(2);
  }
  void closeEverything() {
    while (tarvo::AlertViewLayer* alert = tarvo::AlertViewLayer::frontmost()) alert->pressButton(-1);
    shortcuts->hideHelp();
    controller->closeAll(false);
    frames(2);
  }
  eng::Node* barButton(MenuBar::Item item) { return controller->menuBar()->button(item); }
  template <class T>
  T* openMenu() {
    return open<T>();
  }
  // Replaces the device info with one whose band-1 spectrum is always capable, and sets the
  // connection. The default connected = true keeps the accessory attached.
  void accessoryWith(bool power, bool band2, bool connected = true) {
    tarvo::DeviceInfo info;
    info.band1SpectrumCapable = true;
    info.band2SpectrumCapable = band2;
    info.powerCapable = power;
    model.setDeviceInfo(info);
    model.setConnected(connected);
  }
  // The message of the alert on screen ("" when none).
  static std::string alertMessage() {
    tarvo::AlertViewLayer* alert = tarvo::AlertViewLayer::frontmost();
    if (!alert) return "";
    return alert->messageLabel() ? alert->messageLabel()->getString() : "(no message)";
  }

  RecordingWindow window;
  std::unique_ptr<tarvo::ShortcutDispatcher> shortcuts;
  eng::RefPtr<tarvo::ChannelGuideLayer> guide;
};

// `setup` runs after start() in both runs. `control` is the touch; `key` must give the same
// result.
struct Case {
  const char* name;
  std::function<void()> setup;    // after start()
  std::function<void()> control;  // the touch on the menu control
  KeyEvent key;
  bool acts = true;  // false: the control is disabled, and neither may change anything
};

TEST_F(ShortcutsTest, EachShortcutDoesWhatItsControlDoes) {
  using tarvo::ACQ_RUN, tarvo::ACQ_STOPPED, tarvo::ACQ_SINGLE_ARMED;
  // Returns a closure, so each case stores the tap to run later instead of running it while the
  // table is built.
  auto tapBar = [this](MenuBar::Item item) { return [this, item] { tap(centre(barButton(item))); }; };
  // Holds the run button 0.2 s longer than the long-press threshold, then releases it at the same
  // point.
  auto holdRun = [this] {
    const eng::Vec2 p = centre(barButton(MenuBar::RUN));
    input().touchesBegan(0, p);
    seconds(MenuBar::LONG_PRESS_SECONDS + 0.2f);
    input().touchesEnded(0, p);
  };
  const Case cases[] = {
      {"Space pauses like the run button", nullptr, tapBar(MenuBar::RUN), KeyEvent(KeyCode::SPACE)},
      {"Space runs again like the run button", [this] { model.runtime.acquisitionPause = ACQ_STOPPED; },
       tapBar(MenuBar::RUN), KeyEvent(KeyCode::SPACE)},
      {"Space arms another single shot", [this] { model.runtime.acquisitionPause = tarvo::ACQ_SINGLE_CAPTURED; },
       tapBar(MenuBar::RUN), KeyEvent(KeyCode::SPACE)},
      {"S goes to single shot like the held run button", nullptr, holdRun, KeyEvent::ofCharacter(U's')},
      {"S goes back to continuous", [this] { model.runtime.acquisitionPause = ACQ_SINGLE_ARMED; }, holdRun,
       KeyEvent::ofCharacter(U's')},
      {"M switches to power mode like Switch To", [this] { accessoryWith(true, true); }, tapBar(MenuBar::SWITCH),
       KeyEvent::ofCharacter(U'm')},
      {"M switches back to spectrum mode", [this] { model.common.spectrumMode = 0; }, tapBar(MenuBar::SWITCH),
       KeyEvent::ofCharacter(U'm')},
      {"W shows the waterfall like WATERFALL", nullptr,
       [this] { press(openMenu<tarvo::SpectrumMenu>()->viewButton(1)); }, KeyEvent::ofCharacter(U'w')},
      {"W shows the traces like REAL WAVE", [this] { model.spectrum.displayMode = 1; },
       [this] { press(openMenu<tarvo::SpectrumMenu>()->viewButton(0)); }, KeyEvent::ofCharacter(U'w')},
      {"B chooses 5 GHz like its button", nullptr, [this] { press(openMenu<tarvo::SpectrumMenu>()->bandButton(1)); },
       KeyEvent::ofCharacter(U'b')},
      {"B chooses 2.4 GHz like its button", [this] { model.spectrum.band = 1; },
       [this] { press(openMenu<tarvo::SpectrumMenu>()->bandButton(0)); }, KeyEvent::ofCharacter(U'b')},
      {"B does nothing where 5 GHz is disabled", [this] { accessoryWith(true, false); },
       [this] { press(openMenu<tarvo::SpectrumMenu>()->bandButton(1)); }, KeyEvent::ofCharacter(U'b'), false},
      {"P takes the next colour map like its button", nullptr,
       [this] { press(openMenu<tarvo::SpectrumColorMenu>()->mapButton(1)); }, KeyEvent::ofCharacter(U'p')},
      {"P wraps from GREEN to RAINBOW", [this] { tarvo::selectColorMap(model, 3); },
       [this] { press(openMenu<tarvo::SpectrumColorMenu>()->mapButton(0)); }, KeyEvent::ofCharacter(U'p')},
      {"C shows the cursors like ON", [this] { model.cursors.cursorsShown = 0; },
       [this] { press(openMenu<tarvo::SpectrumCursors>()->shownButton(1)); }, KeyEvent::ofCharacter(U'c')},
      {"C hides the cursors like OFF", [this] { model.cursors.cursorsShown = 1; },
       [this] { press(openMenu<tarvo::SpectrumCursors>()->shownButton(0)); }, KeyEvent::ofCharacter(U'c')},
      {"Delete clears like CLEAR WAVEFORM", nullptr,
       [this] { press(openMenu<tarvo::SpectrumMenu>()->clearButton()); }, KeyEvent(KeyCode::DELETE)},
      {"L starts the data log like START", nullptr,
       [this] { press(openMenu<tarvo::SettingsMenu>()->startButton()); }, KeyEvent::ofCharacter(U'l')},
      {"L stops the data log like STOP", [this] { model.runtime.dataLogState = tarvo::DATALOG_LOGGING; },
       [this] { press(openMenu<tarvo::SettingsMenu>()->stopButton()); }, KeyEvent::ofCharacter(U'l')},
      {"L does nothing without an accessory, as START is disabled", [this] { model.setConnected(false); },
       [this] { press(openMenu<tarvo::SettingsMenu>()->startButton()); }, KeyEvent::ofCharacter(U'l'), false},
      {"G expands the channel guide like its icon", [this] { model.spectrum.guideOption = 0; },
       [this] { tap(centre(guide->icon())); }, KeyEvent::ofCharacter(U'g')},
      {"G collapses the channel guide like its icon", [this] { model.spectrum.guideOption = 1; },
       [this] { tap(centre(guide->icon())); }, KeyEvent::ofCharacter(U'g')},
  };
  // Each case runs twice from the same start: first the control, then the key. The key must leave
  // the same snapshot, the same calls and no alert.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start();
    if (c.setup) c.setup();
    frames(1);
    const Snapshot before = snapshot(model);
    c.control();
    frames(2);
    const Snapshot byControl = snapshot(model);
    const std::vector<std::string> controlCalls = acquisition.calls;
    if (c.acts) {
      // Makes sure the control changed something or sent a request. Otherwise the equality checks
      // after the key would pass with a key that does nothing.
      EXPECT_TRUE(byControl != before || !controlCalls.empty()) << "the control did nothing";
    } else {
      EXPECT_EQ(byControl, before);
      EXPECT_TRUE(controlCalls.empty());
    }

    start();
    if (c.setup) c.setup();
    frames(1);
    // The two runs must start from identical snapshots, or a difference after the key would mean
    // nothing.
    ASSERT_EQ(snapshot(model), before);
    key(c.key);
    frames(2);
    EXPECT_EQ(snapshot(model), byControl);
    EXPECT_EQ(acquisition.calls, controlCalls);
    EXPECT_EQ(alertMessage(), "");
  }
}

// Each direction is set up so the device lacks the target mode: spectrum mode without power
// capability, and power mode without band-1 spectrum.
TEST_F(ShortcutsTest, ARefusedModeSwitchShowsTheMenuBarsAlert) {
  for (bool toPower : {true, false}) {
    SCOPED_TRACE(toPower ? "to power" : "to spectrum");
    start();
    tarvo::DeviceInfo info;
    info.band1SpectrumCapable = toPower;
    info.powerCapable = !toPower;
    model.setDeviceInfo(info);
    model.common.spectrumMode = toPower ? 1 : 0;
    frames(1);
    tap(centre(barButton(MenuBar::SWITCH)));
    frames(1);
    const std::string byControl = alertMessage();
    const Snapshot afterControl = snapshot(model);
    EXPECT_NE(byControl, "");
    // Closes the control's alert so the key has to raise its own. `calls` is not cleared in
    // between, so the check at the end covers both the tap and the key.
    closeEverything();
    key(U'm');
    EXPECT_EQ(alertMessage(), byControl);
    EXPECT_EQ(snapshot(model), afterControl);
    EXPECT_TRUE(acquisition.calls.empty());
  }
}

TEST_F(ShortcutsTest, WhileAnAlertIsShownOnlyEscapeActs) {
  start();
  std::vector<eng::KeyEvent> heardBehind;
  // A listener behind the alert records every key it hears and returns false.
  auto* behind = eng::EventListenerKeyboard::create();
  behind->onKeyEvent = [&](const eng::KeyEvent& e) {
    heardBehind.push_back(e);
    return false;
  };
  input().addKeyboardListener(behind);
  controller->showAlert("", "Something to read", "OK");
  frames(1);
  ASSERT_EQ(alertMessage(), "Something to read");
  const Snapshot before = snapshot(model);
  // Every chord of every entry except CLOSE must change neither the model, nor the acquisition
  // calls, nor the window, nor the help, and the alert must stay.
  for (const tarvo::ShortcutEntry& entry : tarvo::shortcutTable()) {
    if (entry.action == Shortcut::CLOSE) continue;
    for (const tarvo::KeyChord& chord : entry.chords) {
      SCOPED_TRACE(entry.keys);
      // Builds the event from the chord's code, modifiers and character, as the dispatcher matches
      // all three.
      KeyEvent e(chord.code, chord.modifiers);
      e.character = chord.character;
      key(e);
      EXPECT_EQ(snapshot(model), before);
      EXPECT_TRUE(acquisition.calls.empty());
      EXPECT_TRUE(window.calls.empty());
      EXPECT_FALSE(shortcuts->isHelpShown());
      EXPECT_EQ(alertMessage(), "Something to read");
    }
  }
  // Arrows are tried as well, checking that keys outside the table are also held back from the
  // layers behind.
  for (KeyCode arrow : {KeyCode::LEFT, KeyCode::RIGHT, KeyCode::UP, KeyCode::DOWN}) key(KeyEvent(arrow));
  EXPECT_TRUE(heardBehind.empty()) << "keys reached the layers behind the alert";
  key(KeyEvent(KeyCode::ESCAPE));
  EXPECT_EQ(alertMessage(), "");
  // Afterwards the keys act again, and reach the layers.
  key(KeyEvent(KeyCode::LEFT));
  EXPECT_EQ(heardBehind.size(), 1u);
  key(U'c');
  EXPECT_NE(snapshot(model), before);
  // `heardBehind` is captured by reference, so the listener is removed before the vector goes out
  // of scope.
  input().removeKeyboardListener(behind);
}

// Escape with one menu open leaves no menu.
TEST_F(ShortcutsTest, EscapeClosesTheMenus) {
  start();
  openMenu<tarvo::SpectrumMenu>();
  ASSERT_EQ(controller->menuCount(), 1u);
  key(KeyEvent(KeyCode::ESCAPE));
  EXPECT_EQ(controller->menuCount(), 0u);
}

// The open menu is not reopened: its own refresh must show the display mode the W key set.
TEST_F(ShortcutsTest, AnOpenMenuShowsWhatAShortcutChanged) {
  start();
  tarvo::SpectrumMenu* menu = openMenu<tarvo::SpectrumMenu>();
  ASSERT_FALSE(menu->viewButton(1)->isHighlighted());
  key(U'w');
  ASSERT_EQ(model.spectrum.displayMode, 1);
  EXPECT_TRUE(menu->viewButton(1)->isHighlighted());
  EXPECT_FALSE(menu->viewButton(0)->isHighlighted());
}

// One key label per table entry, in table order: Space first, Quit last.
TEST_F(ShortcutsTest, HelpOverlayListsTheKeysAndAnyKeyClosesIt) {
  start();
  key(KeyEvent(KeyCode::F1));
  ASSERT_TRUE(shortcuts->isHelpShown());
  tarvo::HelpOverlayLayer* help = shortcuts->helpOverlay();
  EXPECT_EQ(help->keyLabels().size(), tarvo::shortcutTable().size());
  EXPECT_EQ(help->keyLabels().front()->getString(), "Space");
  EXPECT_EQ(help->descriptionLabels().back()->getString(), "Quit");
  // The panel fits the window.
  const eng::Rect panel = world(help->panel());
  // The panel must lie between 0 and 640 in world Y.
  EXPECT_GE(panel.getMinY(), 0);
  EXPECT_LE(panel.getMaxY(), 640);
  key(KeyEvent(KeyCode::ESCAPE));
  ASSERT_FALSE(shortcuts->isHelpShown());
  // Escape, "?" and F1 close it and do nothing else.
  for (KeyEvent closer : {KeyEvent(KeyCode::ESCAPE), KeyEvent::ofCharacter(U'/', eng::KEYMOD_SHIFT),
                          KeyEvent(KeyCode::F1)}) {
    key(KeyEvent::ofCharacter(U'/', eng::KEYMOD_SHIFT));
    ASSERT_TRUE(shortcuts->isHelpShown());
    const Snapshot before = snapshot(model);
    key(closer);
    EXPECT_FALSE(shortcuts->isHelpShown());
    EXPECT_EQ(snapshot(model), before);
  }
  // Another shortcut closes it and acts.
  key(KeyEvent(KeyCode::F1));
  // Any other shortcut closes the help and still acts: the cursors flip.
  const int shown = model.cursors.cursorsShown;
  key(U'c');
  EXPECT_FALSE(shortcuts->isHelpShown());
  EXPECT_NE(int(model.cursors.cursorsShown), shown);
  // A tap closes it too.
  key(KeyEvent(KeyCode::F1));
  // A tap at (5, 600) also closes the help.
  tap(eng::Vec2(5, 600));
  frames(1);
  EXPECT_FALSE(shortcuts->isHelpShown());
}

// Three chords give zoom(1): Ctrl + "=", Ctrl + Shift + "=", and Ctrl + "+". Ctrl + "-" gives -1,
// Ctrl + "0" gives 0, F11 gives full screen, and Ctrl + Q gives quit.
TEST_F(ShortcutsTest, WindowKeysGoToTheWindow) {
  start();
  key(KeyEvent(KeyCode::F11));
  key(U'q', eng::KEYMOD_CTRL);
  key(U'=', eng::KEYMOD_CTRL);
  key(U'=', eng::KEYMOD_CTRL | eng::KEYMOD_SHIFT);
  key(U'+', eng::KEYMOD_CTRL);
  key(U'-', eng::KEYMOD_CTRL);
  key(U'0', eng::KEYMOD_CTRL);
  EXPECT_EQ(window.calls,
            (std::vector<std::string>{"fullscreen", "quit", "zoom1", "zoom1", "zoom1", "zoom-1", "zoom0"}));
  // Held: the zoom repeats, nothing else does.
  window.calls.clear();
  // A repeated zoom key still zooms, while a repeated F11 is ignored, so one call is logged.
  KeyEvent held = KeyEvent::ofCharacter(U'-', eng::KEYMOD_CTRL);
  held.repeat = true;
  key(held);
  KeyEvent heldF11(KeyCode::F11);
  heldF11.repeat = true;
  key(heldF11);
  EXPECT_EQ(window.calls, (std::vector<std::string>{"zoom-1"}));
}

TEST_F(ShortcutsTest, LettersWithModifiersAreNotShortcuts) {
  start();
  const Snapshot before = snapshot(model);
  // Each shortcut letter with Ctrl, Alt, Super or Shift alone must change nothing and send no
  // request.
  for (unsigned mods : {unsigned(eng::KEYMOD_CTRL), unsigned(eng::KEYMOD_ALT), unsigned(eng::KEYMOD_SUPER),
                        unsigned(eng::KEYMOD_SHIFT)})
    for (char32_t c : {U'c', U'w', U'b', U'p', U'm', U's', U'l', U'g'}) key(c, mods);
  EXPECT_EQ(snapshot(model), before);
  EXPECT_TRUE(acquisition.calls.empty());
}

// Compares every pair of chords across all entries. A chord must never appear twice, even within
// one entry.
TEST(ShortcutTable, EveryKeyHasOneMeaning) {
  std::vector<std::pair<const tarvo::KeyChord*, Shortcut>> all;
  for (const tarvo::ShortcutEntry& e : tarvo::shortcutTable())
    for (const tarvo::KeyChord& c : e.chords) all.emplace_back(&c, e.action);
  for (size_t i = 0; i < all.size(); ++i)
    for (size_t j = i + 1; j < all.size(); ++j) {
      const tarvo::KeyChord& a = *all[i].first;
      const tarvo::KeyChord& b = *all[j].first;
      EXPECT_FALSE(a.code == b.code && a.character == b.character && a.modifiers == b.modifiers)
          << "the same key twice in the table";
    }
  // The README lists every shortcut, as the help does.
  std::ifstream in(std::string(TARVO_SOURCE_DIR) + "/README.md");
  const std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(readme.empty());
  std::istringstream rows(tarvo::shortcutMarkdown());
  for (std::string row; std::getline(rows, row);) EXPECT_NE(readme.find(row), std::string::npos) << row;
}

}  // namespace
