#include "acquisition/datalog/FixedDecimals.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace tarvo {

namespace {

// Every float below 2^49 has an exact value m * 2^e with m < 2^24, so its value in ten-
// thousandths, m * 10000 * 2^e, is an integer below 2^63 when e >= 0 and a fraction of one
// below 2^38 when e < 0: rounding it to the nearest (an exact half to even, as the C library
// and to_chars do) needs nothing but shifts. NaN, the infinities and values from 2^49 on go to
// to_chars, which prints them as "%.4f" does too.
__attribute__((noinline)) char* writeByLibrary(char* at, char* end, float value) {
  const auto result = std::to_chars(at, end, static_cast<double>(value), std::chars_format::fixed, 4);
  return result.ec == std::errc() ? result.ptr : nullptr;
}

// The whole part's digits, written from the last in place; returns the end.
template <typename Unsigned>
inline char* writeWhole(char* at, Unsigned whole) {
  int digits = 1;
  for (Unsigned w = whole; w >= 10; w /= 10) ++digits;
  at += digits;
  char* d = at;
  do {
    *--d = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole);
  return at;
}

// Needs no more than 21 characters here; the caller's check of 25 leaves a margin.
inline char* writeFixed4(char* at, char* end, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const uint32_t exponent = (bits >> 23) & 0xFF;
  if (exponent > 150 + 25 || end - at < 25) return writeByLibrary(at, end, value);
  const uint32_t fraction = bits & 0x7FFFFF;
  const uint64_t mantissa = exponent == 0 ? fraction : (fraction | 0x800000u);
  const int shift = exponent == 0 ? -149 : static_cast<int>(exponent) - 150;
  const uint64_t scaled = mantissa * 10000u;  // below 2^38
  uint64_t q = 0;
  if (shift >= 0) {
    q = scaled << shift;  // shift <= 25: below 2^63
  } else if (shift > -39) {
    // Below 2^38, the value is under half of 2^-shift from shift -39 on: it rounds to 0.
    const int s = -shift;
    q = scaled >> s;
    const uint64_t rest = scaled & ((uint64_t{1} << s) - 1);
    const uint64_t half = uint64_t{1} << (s - 1);
    if (rest > half || (rest == half && (q & 1))) ++q;
  }
  if ((bits >> 31) != 0) *at++ = '-';
  uint32_t decimals = 0;
  if (q < (uint64_t{1} << 32)) {
    // Below 429497 (nearly every value a log sees): the same in 32 bits, which divide faster.
    const uint32_t q32 = static_cast<uint32_t>(q);
    decimals = q32 % 10000;
    at = writeWhole(at, q32 / 10000);
  } else {
    decimals = static_cast<uint32_t>(q % 10000);
    at = writeWhole(at, q / 10000);
  }
  at[0] = '.';
  at[4] = static_cast<char>('0' + decimals % 10);
  decimals /= 10;
  at[3] = static_cast<char>('0' + decimals % 10);
  decimals /= 10;
  at[2] = static_cast<char>('0' + decimals % 10);
  at[1] = static_cast<char>('0' + decimals / 10);
  return at + 5;
}

}  // namespace

char* writeFixed4Row(char* at, char* end, const float* values, int count) {
  for (int i = 0; i < count; ++i) {
    char* const start = at;
    if (i) {
      if (at == end) return at;
      *at++ = ',';
    }
    char* const next = writeFixed4(at, end, values[i]);
    if (!next) return start;  // no room for this one: the row ends before its comma
    at = next;
  }
  return at;
}

}  // namespace tarvo
