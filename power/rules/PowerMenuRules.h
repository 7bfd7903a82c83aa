// The power and power-measure menus without the engine: attenuator names, the external
// attenuation picker, and the sixteen measurement choices of a read-out slot.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::powermenu {

// --- internal attenuator -----------------------------------------------------------------------
constexpr int ATTENUATOR_COUNT = 8;
// "0 dBm" ... "28 dBm" for 0 ... 7, "UNKNOWN" for any other index.
std::string attenuatorName(int index);

// --- external attenuation picker: sign, whole dB, hundredths, unit ----------------------------
constexpr int EXTERNAL_COMPONENTS = 4;
int externalRows(int component);
std::string externalTitle(int component, int row);
// Opens at the stored value rounded to hundredths (99.99 dB at most).
std::vector<int> externalPreset(float db);
// No value for a wheel without a row or a row outside its wheel.
std::optional<float> externalValue(const std::vector<int>& rows);
// "10.00 dBm".
std::string externalTitle(float db);

// --- measurement slots -----------------------------------------------------------------------
constexpr int MEASUREMENT_ROWS = 16;
// The id a picker row stands for (255 for row 0 "None"); -1 for a row outside 0 ... 15.
int measurementIdForRow(int row);
// The row of an id; ids without a row (and 255) open at row 0.
int rowForMeasurementId(int id);
// Title of a picker row ("UNKNOWN" outside the rows) and of a slot button for the id it holds
// ("None" for 255, "UNKNOWN" for an id no measurement has).
std::string measurementRowTitle(int row);
std::string measurementButtonTitle(int id);

}  // namespace tarvo::powermenu
