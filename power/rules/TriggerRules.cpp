/*
 * Implements the trigger picker's rules: wheel counts and titles for each edit kind, the rows a
 * stored time or dBm level opens at, and the value chosen rows stand for. Times use a unit wheel
 * of four steps of 1000 from nanoseconds to seconds; levels are either dBm directly or power in
 * milliwatts or watts, converted through 10·log10 of milliwatts. Both presets share split, which
 * cuts a magnitude into the whole and hundredths wheels, and pickedValue inverts them.
 */
#include "power/rules/TriggerRules.h"

#include <algorithm>
#include <cmath>

#include "core/ValueFormat.h"

namespace tarvo::trigger {

namespace {

constexpr const char* TIME_UNITS[] = {"ns", "\u03BCs", "ms", "s"};
constexpr const char* WATT_UNITS[] = {"mW", "W"};

// Only kinds 1 to 3 have a picker; any other kind gives no wheels, no rows and no value.
bool isKind(int kind) { return kind == EDIT_DELAY || kind == EDIT_HOLDOFF || kind == EDIT_LEVEL; }

// Whole part and hundredths of a magnitude already within 0 ... 99.99 (plus a rounding term).
void split(double v, int& whole, int& hundredths) {
  // The negated test also turns NaN into zero.
  if (!(v > 0)) v = 0;
  whole = std::clamp(static_cast<int>(std::floor(v)), 0, 99);
  hundredths = std::clamp(static_cast<int>(std::floor((v - whole) * 100.0)), 0, 99);
}

}  // namespace

int pickerComponents(int kind) { return isKind(kind) ? PICKER_COMPONENTS : 0; }

int pickerRows(int kind, bool watts, int component) {
  if (!isKind(kind)) return 0;
  const bool level = kind == EDIT_LEVEL;
  switch (component) {
    case 0:
      // A power in watts is never negative, so its sign wheel has one "+" row.
      return level && watts ? 1 : 2;
    case 1:
    case 2:
      return 100;
    case 3:
      // Four time units for delay and hold-off; mW and W for a level in watts; one "dBm" row
      // otherwise.
      return !level ? 4 : watts ? 2 : 1;
    default:
      return 0;
  }
}

std::string pickerTitle(int kind, bool watts, int component, int row) {
  if (row < 0 || row >= pickerRows(kind, watts, component)) return "--";
  const bool level = kind == EDIT_LEVEL;
  switch (component) {
    case 0:
      if (level && watts) return "+";
      return row == 0 ? "-" : "+";
    case 1:
      return formatC("%2d.", row);
    case 2:
      // Hundredths are zero-padded for levels and space-padded for times.
      return level ? formatC("%02d", row) : formatC("%2d", row);
    default:
      if (!level) return TIME_UNITS[row];
      return watts ? WATT_UNITS[row] : "dBm";
  }
}

std::vector<int> timePreset(float seconds) {
  double value = std::isnan(seconds) ? 0.0 : seconds;
  const int sign = value >= 0 ? 1 : 0;
  const double b = std::fabs(value);
  // Below 1e-11 s the time opens at zero.
  if (b < 1e-11) return {sign, 0, 0, 0};
  if (b >= PICKER_MAX) return {sign, 99, 99, 3};
  int unit;
  double scale;
  // Each threshold is 99.99 of the smaller unit, so whole never passes 99: 0.0015 s goes to unit 2
  // (ms), 1.505 after rounding, giving {1, 1, 50, 2}.
  if (b <= 9.999e-8) {
    unit = 0;
    scale = 1e9;
  } else if (b <= 9.999e-5) {
    unit = 1;
    scale = 1e6;
  } else if (b <= 0.09999) {
    unit = 2;
    scale = 1e3;
  } else {
    unit = 3;
    scale = 1;
  }
  int whole, hundredths;
  split(b * scale + 0.005, whole, hundredths);
  return {sign, whole, hundredths, unit};
}

std::vector<int> levelPreset(float levelDbm, bool watts) {
  double value = std::isnan(levelDbm) ? 0.0 : levelDbm;
  int whole, hundredths;
  if (!watts) {
    const int sign = value >= 0 ? 1 : 0;
    const double b = std::fabs(value);
    if (b >= PICKER_MAX) return {sign, 99, 99, 0};
    // No rounding term here, so dBm is truncated to hundredths: -30.567 gives {0, 30, 56, 0}.
    split(b, whole, hundredths);
    return {sign, whole, hundredths, 0};
  }
  // In the unit the wheel names: mW below 100 mW, W above (99.99 W at most).
  const double mw = std::pow(10.0, std::min(value, 60.0) / 10.0);
  // 100 mW plus the rounding term is not below 100, so it moves to watts: 0.105 gives {0, 0, 10,
  // 1}.
  if (mw + 0.005 < 100.0) {
    split(mw + 0.005, whole, hundredths);
    return {0, whole, hundredths, 0};
  }
  // 99.99 W, about 50 dBm, is the largest value the wheels show.
  if (mw / 1000.0 + 0.005 >= PICKER_MAX) return {0, 99, 99, 1};
  split(mw / 1000.0 + 0.005, whole, hundredths);
  return {0, whole, hundredths, 1};
}

std::optional<float> pickedValue(int kind, bool watts, const std::vector<int>& rows) {
  if (!isKind(kind) || rows.size() != PICKER_COMPONENTS) return std::nullopt;
  for (int c = 0; c < PICKER_COMPONENTS; ++c)
    if (rows[c] < 0 || rows[c] >= pickerRows(kind, watts, c)) return std::nullopt;
  const double magnitude = rows[1] + rows[2] / 100.0;
  const bool negative = rows[0] == 0;
  if (kind != EDIT_LEVEL) {
    // Unit row r scales by 1000^(r - 3): {1, 1, 50, 2} gives 1.5 × 1e-3 = 0.0015 s.
    const double v = std::pow(1000.0, rows[3] - 3) * magnitude;
    return static_cast<float>(negative ? -v : v);
  }
  if (!watts) return static_cast<float>(negative ? -magnitude : magnitude);
  // Unit row 0 (mW) scales by 1e-3 to watts: {0, 0, 10, 1} is 0.1 W, and 10·log10(100 mW) gives 20
  // dBm back.
  const double w = std::pow(1000.0, rows[3] - 1) * magnitude;
  if (!(w > 0)) return std::nullopt;  // 0 W has no level in dBm
  return static_cast<float>(10.0 * std::log10(w * 1000.0));
}

std::string timeTitle(float seconds) { return formatSI(2, seconds) + "s"; }

std::string levelTitle(float levelDbm, bool watts) {
  // dBm becomes milliwatts by 10^(dBm/10), then watts by the factor 0.001.
  if (watts) return formatSI(2, static_cast<float>(std::pow(10.0, levelDbm / 10.0) * 0.001)) + "W";
  return formatFixed2(levelDbm) + "dBm";
}

}  // namespace tarvo::trigger
