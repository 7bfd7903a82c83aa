/*
 * Holds the static shortcut table and answers lookups against it: shortcutFor() walks the entries
 * in table order and their chords in turn, returning the first action whose chord matches, and
 * shortcutMarkdown() renders the same entries as rows. The table is built once, on the first call
 * of shortcutTable().
 */
#include "menus/shortcuts/ShortcutTable.h"

namespace tarvo {

using eng::KeyCode;

bool KeyChord::matches(const eng::KeyEvent& e) const {
  // Modifiers must be equal, not merely included, so Ctrl+C or Shift+C never matches a plain C
  // chord.
  if (e.code != code || e.modifiers != modifiers) return false;
  // The character counts only for CHARACTER chords; for named keys such as F1 it is not read.
  return code != KeyCode::CHARACTER || e.character == character;
}

namespace {

// Named-key chords carry character 0, which matches() never reads.
KeyChord key(KeyCode code, unsigned mods = eng::KEYMOD_NONE) { return {code, 0, mods}; }
KeyChord ch(char32_t c, unsigned mods = eng::KEYMOD_NONE) { return {KeyCode::CHARACTER, c, mods}; }

constexpr unsigned SHIFT = eng::KEYMOD_SHIFT, CTRL = eng::KEYMOD_CTRL;

}  // namespace

const std::vector<ShortcutEntry>& shortcutTable() {
  // MOVE_CURSOR has no chords, so it shows in the help and Markdown but no key maps to it. HELP
  // and ZOOM_IN list several chords so the key is caught whether the character arrives with Shift
  // or without.
  static const std::vector<ShortcutEntry> table = {
      {Shortcut::RUN_PAUSE, {key(KeyCode::SPACE)}, "Space", "Run / pause (another shot in single-shot mode)"},
      {Shortcut::SINGLE_SHOT, {ch(U's')}, "S", "Single shot / continuous"},
      {Shortcut::SWITCH_MODE, {ch(U'm')}, "M", "Switch between spectrum and power mode"},
      {Shortcut::TOGGLE_VIEW, {ch(U'w')}, "W", "Trace / waterfall view"},
      {Shortcut::TOGGLE_BAND, {ch(U'b')}, "B", "2.4 GHz / 5 GHz band"},
      {Shortcut::NEXT_COLOR_MAP, {ch(U'p')}, "P", "Next colour map"},
      {Shortcut::TOGGLE_CURSORS, {ch(U'c')}, "C", "Cursors on / off"},
      {Shortcut::MOVE_CURSOR, {}, "Arrow keys", "Move the active cursor"},
      {Shortcut::TOGGLE_GUIDE, {ch(U'g')}, "G", "Channel guide on / off"},
      {Shortcut::CLEAR_WAVEFORM, {key(KeyCode::DELETE)}, "Delete", "Clear the waveform"},
      {Shortcut::SCREENSHOT, {key(KeyCode::F12)}, "F12", "Screenshot"},
      {Shortcut::TOGGLE_DATA_LOG, {ch(U'l')}, "L", "Data log start / stop"},
      {Shortcut::CLOSE, {key(KeyCode::ESCAPE)}, "Esc", "Close the alert, this help or the menus"},
      {Shortcut::HELP, {key(KeyCode::F1), ch(U'/', SHIFT), ch(U'?'), ch(U'?', SHIFT)}, "F1 or ?", "Show these keys"},
      {Shortcut::FULL_SCREEN, {key(KeyCode::F11)}, "F11", "Full screen on / off"},
      {Shortcut::ZOOM_IN,
       {ch(U'=', CTRL), ch(U'=', CTRL | SHIFT), ch(U'+', CTRL), ch(U'+', CTRL | SHIFT)},
       "Ctrl + +",
       "Zoom in"},
      {Shortcut::ZOOM_OUT, {ch(U'-', CTRL)}, "Ctrl + -", "Zoom out"},
      {Shortcut::ZOOM_RESET, {ch(U'0', CTRL)}, "Ctrl + 0", "Zoom to the display's scale"},
      {Shortcut::QUIT, {ch(U'q', CTRL)}, "Ctrl + Q", "Quit"},
  };
  return table;
}

std::optional<Shortcut> shortcutFor(const eng::KeyEvent& event) {
  for (const ShortcutEntry& entry : shortcutTable())
    for (const KeyChord& chord : entry.chords)
      if (chord.matches(event)) return entry.action;
  // Unmatched keys give nullopt, which handleKey() passes on to the other listeners.
  return std::nullopt;
}

std::string shortcutMarkdown() {
  // Header and separator rows first, then one row per entry in table order.
  std::string out = "| keys | what |\n|---|---|\n";
  for (const ShortcutEntry& entry : shortcutTable()) {
    out += "| ";
    out += entry.keys;
    out += " | ";
    out += entry.description;
    out += " |\n";
  }
  return out;
}

}  // namespace tarvo
