/*
 * Maps the power menus' settings to picker wheels and titles without the engine: attenuator names,
 * the external attenuation picker and the measurement slot rows. The external picker has four
 * wheels (sign, whole dB, hundredths, a single unit row); externalPreset rounds a stored value
 * onto them and externalValue rebuilds it as sign times whole plus hundredths. Measurement rows go
 * through one fixed table in both directions, with row 0 meaning an empty slot.
 */
#include "power/rules/PowerMenuRules.h"

#include <algorithm>
#include <cmath>

#include "core/ValueFormat.h"
#include "power/measure/PulseMeasurement.h"

namespace tarvo::powermenu {

namespace {

// Row order of the measurement picker; row 0 holds the empty-slot id, so rowForMeasurementId
// searches from row 1 and falls back to 0.
constexpr int ROW_IDS[MEASUREMENT_ROWS] = {
    MEASUREMENT_SLOT_EMPTY, MEASURE_MIN,         MEASURE_MAX,           MEASURE_MEAN,
    MEASURE_PEAK_TO_PEAK,   MEASURE_RMS,         MEASURE_DUTY_POSITIVE, MEASURE_DUTY_NEGATIVE,
    MEASURE_PULSE_POSITIVE, MEASURE_PULSE_NEGATIVE, MEASURE_CYCLE_MEAN, MEASURE_CYCLE_RMS,
    MEASURE_FREQUENCY,      MEASURE_PERIOD,      MEASURE_RISE_TIME,     MEASURE_FALL_TIME,
};

// externalValue indexes rows 0 to 2 only after this check: exactly four entries, each inside its
// wheel's row count.
bool validRows(const std::vector<int>& rows) {
  if (rows.size() != EXTERNAL_COMPONENTS) return false;
  for (int c = 0; c < EXTERNAL_COMPONENTS; ++c)
    if (rows[c] < 0 || rows[c] >= externalRows(c)) return false;
  return true;
}

}  // namespace

std::string attenuatorName(int index) {
  if (index < 0 || index >= ATTENUATOR_COUNT) return "UNKNOWN";
  // Steps of 4 dB per index: index 3 gives "12 dBm".
  return std::to_string(index * 4) + " dBm";
}

int externalRows(int component) {
  switch (component) {
    case 0:
      return 2;
    case 1:
    case 2:
      return 100;
    case 3:
      return 1;
    default:
      return 0;
  }
}

std::string externalTitle(int component, int row) {
  if (row < 0 || row >= externalRows(component)) return "--";
  switch (component) {
    case 0:
      return row == 0 ? "-" : "+";
    case 1:
    case 2:
      return formatC("%02d", row);
    default:
      return "dBm";
  }
}

std::vector<int> externalPreset(float db) {
  // NaN opens at zero, and zero counts as positive (sign row 1).
  const double value = std::isnan(db) ? 0.0 : db;
  const int sign = value >= 0 ? 1 : 0;
  // Adding 0.005 before flooring rounds to the nearest hundredth: -3.456 gives x = 3.461, whole 3,
  // hundredths 46, so {0, 3, 46, 0}.
  const double x = std::fabs(value) + 0.005;
  // Magnitudes above 99.985 dB saturate at the largest value the wheels can show.
  if (x > 99.99) return {sign, 99, 99, 0};
  if (x >= 0.01) {
    const int whole = static_cast<int>(std::floor(x));
    const int hundredths = std::clamp(static_cast<int>(std::floor((x - whole) * 100.0)), 0, 99);
    return {sign, whole, hundredths, 0};
  }
  // Below 0.005 dB the value rounds to zero but keeps its sign row.
  return {sign, 0, 0, 0};
}

std::optional<float> externalValue(const std::vector<int>& rows) {
  if (!validRows(rows)) return std::nullopt;
  // The unit wheel is not read: {0, 3, 46, 0} gives -3.46.
  const double v = rows[1] + rows[2] * 0.01;
  return static_cast<float>(rows[0] == 0 ? -v : v);
}

std::string externalTitle(float db) { return formatFixed2(db) + " dBm"; }

int measurementIdForRow(int row) { return row >= 0 && row < MEASUREMENT_ROWS ? ROW_IDS[row] : -1; }

int rowForMeasurementId(int id) {
  for (int r = 1; r < MEASUREMENT_ROWS; ++r)
    if (ROW_IDS[r] == id) return r;
  return 0;
}

std::string measurementRowTitle(int row) {
  const int id = measurementIdForRow(row);
  // A negative id only comes from a row outside the table.
  return id < 0 ? "UNKNOWN" : measurementButtonTitle(id);
}

std::string measurementButtonTitle(int id) {
  if (id == MEASUREMENT_SLOT_EMPTY) return "None";
  const char* name = measurementMenuName(id);
  return name ? name : "UNKNOWN";
}

}  // namespace tarvo::powermenu
