/*
 * Out-of-line byte helpers: a modulo-256 byte sum that wraps and never overflows, and the linear
 * conversion of amplitude codes to dBm.
 */
#include "acquisition/protocol/detail/WireFormat.h"

namespace tarvo::wire {

uint8_t byteSum(const uint8_t* bytes, int count) {
  uint8_t sum = 0;
  for (int i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return sum;
}

void decodeAmplitudes(const uint8_t* codes, int count, float slope, float offset, float* out) {
  for (int i = 0; i < count; ++i) out[i] = static_cast<float>(codes[i]) * slope + offset;
}

void decodeAmplitudes(const uint8_t* codes, int count, float slope, float offset, float floorDbm, float* out) {
  for (int i = 0; i < count; ++i) {
    const float v = static_cast<float>(codes[i]) * slope + offset;
    // Clamps from below only: with slope 0.5, offset -120 and floor -110, code 0 gives -120 and is
    // raised to -110.
    out[i] = v < floorDbm ? floorDbm : v;
  }
}

}  // namespace tarvo::wire
