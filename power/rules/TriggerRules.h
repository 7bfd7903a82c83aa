// The trigger menu's numeric picker without the engine: four wheels (sign, whole part,
// hundredths, unit) for a time (delay, hold-off) or a level (in dBm, or in watts when the user
// reads powers in watts), the rows a stored value opens at, and the value a choice stands for.
//
// Times and levels in dBm open at their own magnitude (99.99 of a unit at most). A level in
// watts opens in the unit its wheel names: below 100 mW in "mW", else in "W" (99.99 W at most),
// so the value shown is the value chosen back.
//
// A choice that does not make a value (a wheel without a row, a row outside a wheel, or 0 W,
// which has no level in dBm) gives no value: the menu keeps the stored one.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarvo::trigger {

enum EditKind : int { EDIT_NONE = 0, EDIT_DELAY = 1, EDIT_HOLDOFF = 2, EDIT_LEVEL = 3 };

constexpr int PICKER_COMPONENTS = 4;
constexpr float PICKER_MAX = 99.99f;

// Wheels of the picker for an edit kind (4 for kinds 1-3, else 0), rows of a wheel and their
// titles ("--" for a row the wheel does not have).
int pickerComponents(int kind);
int pickerRows(int kind, bool watts, int component);
std::string pickerTitle(int kind, bool watts, int component, int row);

// The rows a stored value opens at: a time in seconds, a level in dBm (shown in dBm, or in
// watts when `watts`).
std::vector<int> timePreset(float seconds);
std::vector<int> levelPreset(float levelDbm, bool watts);

// The value the chosen rows stand for: seconds for kinds 1 and 2, dBm for kind 3.
std::optional<float> pickedValue(int kind, bool watts, const std::vector<int>& rows);

// "0.00 s", "1.50 ms": the titles of the delay and hold-off buttons.
std::string timeTitle(float seconds);
// "-30.56dBm", or "881.05 nW" in watts.
std::string levelTitle(float levelDbm, bool watts);

}  // namespace tarvo::trigger
