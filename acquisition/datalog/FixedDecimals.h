// The data log's number form: a float at four decimals, as "%.4f" prints the double of it in
// the C locale ("-0.0000" for a negative that rounds to zero, "nan", "-nan", "inf", "-inf").
#pragma once

namespace tarvo {

// Room one value may take: -FLT_MAX at four decimals is 45 characters.
constexpr int FIXED4_LONGEST = 45;

// Writes `values` separated by "," from `at`, stopping before a value that would not fit before
// `end`; returns where the text ends. Room for FIXED4_LONGEST + 1 characters per value is always
// enough.
char* writeFixed4Row(char* at, char* end, const float* values, int count);

}  // namespace tarvo
