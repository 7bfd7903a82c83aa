/*
 * Builds accessory frames byte for byte for the pipeline tests. It makes discover responses whose
 * size and field offsets depend on the generation, sweep and power segments that carry the segment
 * number in the low nibble of byte 1, and scan-result frames made of 64-byte records that carry
 * their own checksums. Every frame starts with 0xAA and a frame type in byte 1. Multi-byte values
 * are written big-endian. scanRecords generates distinct records to feed scanFrame, and concat
 * joins frames into one stream.
 */
#include "TestFrames.h"

#include <algorithm>
#include <cstring>

namespace tarvo::testing {

namespace {
// Writes the IEEE bits of v big-endian into b[at] through b[at+3]; b must already be long enough.
// For example, 0.5f is 0x3F000000 and goes out as 3F 00 00 00.
void putFloat(Bytes& b, size_t at, float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  b[at] = static_cast<uint8_t>(u >> 24);
  b[at + 1] = static_cast<uint8_t>(u >> 16);
  b[at + 2] = static_cast<uint8_t>(u >> 8);
  b[at + 3] = static_cast<uint8_t>(u);
}
}  // namespace

// Generation 2 gives 68 bytes, with eight floats 0, 4, ..., 28 at offsets 12 to 40. Generation 6
// gives 60 bytes, with 17 filler bytes at offsets 16 to 32. Any other value gives the 56-byte
// layout with two slope/offset pairs and two floor codes.
Bytes discoverFrame(const DiscoverSpec& s) {
  Bytes b;
  switch (s.generation) {
    case 2:
      b.assign(68, 0);
      b[8] = s.spectrum;
      b[9] = s.power;
      for (int i = 0; i < 8; ++i) putFloat(b, 12 + 4 * i, 4.0f * i);
      putFloat(b, 44, s.powerSlope);
      putFloat(b, 48, s.powerOffset);
      putFloat(b, 52, s.slope);
      putFloat(b, 56, s.offset);
      b[64] = s.floorCode;
      break;
    case 6:
      b.assign(60, 0);
      b[8] = s.spectrum;
      b[9] = s.power;
      for (int i = 0; i < 17; ++i) b[16 + i] = static_cast<uint8_t>(0x10 + i);
      putFloat(b, 36, s.powerSlope);
      putFloat(b, 40, s.powerOffset);
      putFloat(b, 44, s.slope);
      putFloat(b, 48, s.offset);
      b[56] = s.floorCode;
      break;
    default:
      b.assign(56, 0);
      b[8] = s.scan;
      b[9] = s.spectrum;
      b[10] = s.band2;
      for (int i = 0; i < 12; ++i) b[12 + i] = static_cast<uint8_t>(0x20 + i);
      putFloat(b, 24, s.slope);
      putFloat(b, 28, s.offset);
      b[36] = s.floorCode;
      putFloat(b, 40, s.slope2);
      putFloat(b, 44, s.offset2);
      b[52] = s.floorCode2;
      break;
  }
  // The header is written after the switch because assign() zero-fills the whole vector. Writing
  // the header first would erase it.
  b[0] = 0xAA;
  b[1] = 0x60;
  b[2] = static_cast<uint8_t>(s.generation);
  return b;
}

// Generation 2 gives 50 codes. Generation 7, band 1 gives 512. Every other case gives 256.
int spectrumCodesPerFrame(int generation, int band) {
  if (generation == 2) return 50;
  return (generation == 7 && band == 1) ? 512 : 256;
}

Bytes spectrumFrame(int generation, int band, int segment, const std::vector<uint8_t>& codes) {
  const int n = spectrumCodesPerFrame(generation, band);
  // Generation 2 has a 2-byte header and the others have 4. For example, generation 7, band 1
  // gives 4 + 512 = 516 bytes.
  const int start = generation == 2 ? 2 : 4;
  Bytes b(static_cast<size_t>(start + n), 0);
  b[0] = 0xAA;
  b[1] = static_cast<uint8_t>(0xA0 | (segment & 0x0F));
  if (generation == 7) b[2] = static_cast<uint8_t>(band);
  // Codes past n are dropped. A shorter code list leaves the zero padding in place.
  std::copy_n(codes.begin(), std::min<size_t>(codes.size(), n), b.begin() + start);
  return b;
}

int powerCodesPerFrame(int generation) { return generation == 2 ? 40 : 1000; }

Bytes powerFrame(int generation, int segment, bool triggered, const std::vector<uint8_t>& codes) {
  const int n = powerCodesPerFrame(generation);
  const int start = generation == 2 ? 2 : 4;
  // The sizes are fixed at 62 and 1254, which are larger than start + n (42 and 1004), so zero
  // bytes follow the codes.
  Bytes b(generation == 2 ? 62 : 1254, 0);
  b[0] = 0xAA;
  // Byte 1 packs the type 0x20, the trigger flag 0x10 and the segment number in the low nibble.
  // For example, segment 3 with the trigger set gives 0x33.
  b[1] = static_cast<uint8_t>(0x20 | (triggered ? 0x10 : 0) | (segment & 0x0F));
  std::copy_n(codes.begin(), std::min<size_t>(codes.size(), n), b.begin() + start);
  return b;
}

Bytes scanFrame(const std::vector<ScanRecord>& records) {
  // The frame is a 4-byte header plus 64 bytes per record. Byte 2 holds the record count cut to 8
  // bits.
  Bytes b(4 + 64 * records.size(), 0);
  b[0] = 0xAA;
  b[1] = 0xE0;
  b[2] = static_cast<uint8_t>(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    uint8_t* r = b.data() + 4 + 64 * i;
    const ScanRecord& s = records[i];
    r[1] = s.channel;
    // rssi is stored as a big-endian two's-complement value, so -50 becomes FF CE.
    r[2] = static_cast<uint8_t>(static_cast<uint16_t>(s.rssi) >> 8);
    r[3] = static_cast<uint8_t>(static_cast<uint16_t>(s.rssi));
    std::copy(s.bssid.begin(), s.bssid.end(), r + 4);
    r[10] = 0x08;  // 20 MHz
    // The SSID length is capped at 32, so the SSID in bytes 13 to 44 never reaches byte 45.
    r[12] = static_cast<uint8_t>(std::min<size_t>(s.ssid.size(), 32));
    std::copy_n(s.ssid.begin(), r[12], r + 13);
    r[45] = 0x04;
    r[46] = s.band5 ? 0 : 1;
    r[47] = 0;
    r[55] = 0x02;
    unsigned sum = 0;
    for (int j = 1; j < 64; ++j) sum += r[j];
    // Byte 0 is the negated sum of bytes 1 to 63 modulo 256. For example, a sum of 300 leaves 44,
    // so byte 0 is 212 and 44 + 212 = 256.
    r[0] = static_cast<uint8_t>(-static_cast<int>(sum % 256));
  }
  return b;
}

std::vector<ScanRecord> scanRecords(int count, int firstIndex) {
  std::vector<ScanRecord> out;
  for (int i = 0; i < count; ++i) {
    ScanRecord r;
    const int index = firstIndex + i;
    // Channels cycle through 1 to 11 and rssi runs from -40 down to -89. The last two BSSID bytes
    // hold the index big-endian, so the BSSIDs stay distinct up to index 65535.
    r.channel = static_cast<uint8_t>(1 + index % 11);
    r.rssi = static_cast<int16_t>(-40 - index % 50);
    r.bssid = {0x02, 0x11, 0x22, 0x33, static_cast<uint8_t>(index >> 8), static_cast<uint8_t>(index)};
    r.ssid = "net" + std::to_string(index);
    out.push_back(r);
  }
  return out;
}

// Appends the parts in the order given.
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace tarvo::testing
