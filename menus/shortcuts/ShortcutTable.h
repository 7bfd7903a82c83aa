// The keyboard shortcuts: which keys do what, and the texts the help overlay and the README
// show for them.
//
// Letters act without modifiers only (Ctrl+C is not C). "?" is Shift+"/" on most layouts and
// is taken either way; Ctrl with "+" is also Ctrl with "=" (the same key without Shift) and the
// keypad's "+". The arrow keys belong to the cursor layer, which moves the active cursor with
// them; the table lists them for the help.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/Touch.h"

namespace tarvo {

enum class Shortcut {
  RUN_PAUSE,       // the run button pressed
  SINGLE_SHOT,     // the run button held: continuous ⇄ single shot
  SWITCH_MODE,     // Switch To
  TOGGLE_VIEW,     // REAL WAVE ⇄ WATERFALL
  TOGGLE_BAND,     // 2.4 ⇄ 5 GHz
  NEXT_COLOR_MAP,  // RAINBOW → FIRE → X-RAY → GREEN → RAINBOW
  TOGGLE_CURSORS,  // OFF ⇄ ON
  MOVE_CURSOR,     // the arrow keys (the cursor layer acts)
  TOGGLE_GUIDE,    // the channel guide's icon
  CLEAR_WAVEFORM,  // CLEAR WAVEFORM
  SCREENSHOT,      // SCREENSHOT
  TOGGLE_DATA_LOG, // DATA LOG START ⇄ STOP
  CLOSE,           // Escape: the alert, the help, the menus
  HELP,            // the help overlay
  FULL_SCREEN,
  QUIT,
  ZOOM_IN,
  ZOOM_OUT,
  ZOOM_RESET,
};

// One key with the exact modifiers it needs.
struct KeyChord {
  eng::KeyCode code;
  char32_t character = 0;  // for CHARACTER
  unsigned modifiers = eng::KEYMOD_NONE;
  bool matches(const eng::KeyEvent& e) const;
};

struct ShortcutEntry {
  Shortcut action;
  std::vector<KeyChord> chords;
  const char* keys;         // as the help shows them
  const char* description;  // what it does
};

// In the order the help lists them.
const std::vector<ShortcutEntry>& shortcutTable();
// The shortcut a key press stands for, if any.
std::optional<Shortcut> shortcutFor(const eng::KeyEvent& event);
// The table as Markdown rows ("| keys | description |"), for the README.
std::string shortcutMarkdown();

}  // namespace tarvo
