// Discover responses of the three generations, assembled byte by byte, decoded into DeviceInfo.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ProtocolTestFrames.h"
#include "acquisition/protocol/AccessoryProtocolFactory.h"
#include "acquisition/protocol/AccessoryProtocolTarvo.h"
#include "acquisition/protocol/AccessoryProtocolTarvo2.h"
#include "acquisition/protocol/AccessoryProtocolTarvo25.h"

namespace tarvo {
namespace {

using test::Frame;

// First generation: power pair 0.5 / -60.0, a spectrum pair of its own (1.0 / -120.0) that the
// decoder must ignore, attenuations 0, 4, ..., 28 dB, floor code 20.
Frame gen1Discover(uint8_t spectrum = 1, uint8_t power = 1, uint8_t floorCode = 20) {
  // A 68-byte frame with sync 0xAA and generation byte 2 at offset 2; header offsets 3, 4, 6 and 7
  // come back as infoByte1, infoByte2, infoByte4 and infoByte5.
  Frame f(68, {0xAA, 0x61, 0x02, 0x11, 0x22, 0x33, 0x44, 0x55});
  // Offsets 8 and 9 are the spectrum and power flags the tests toggle; of 0x66 and 0x77, only 0x77
  // reaches the record, as both infoByte6 and infoByte7.
  f.u8(8, spectrum).u8(9, power).u8(10, 0x66).u8(11, 0x77);
  // Thirty-two bytes, eight 4-byte values, which the record expects as internalAttenuations with
  // internalAttenuationCount 8.
  f.raw(12, {0x00, 0x00, 0x00, 0x00, 0x40, 0x80, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00, 0x41, 0x40, 0x00, 0x00,
             0x41, 0x80, 0x00, 0x00, 0x41, 0xA0, 0x00, 0x00, 0x41, 0xC0, 0x00, 0x00, 0x41, 0xE0, 0x00, 0x00});
  f.raw(44, {0x3F, 0x00, 0x00, 0x00});  // power slope 0.5
  f.raw(48, {0xC2, 0x70, 0x00, 0x00});  // power offset -60.0
  f.raw(52, {0x3F, 0x80, 0x00, 0x00});  // spectrum slope 1.0 (overridden)
  f.raw(56, {0xC2, 0xF0, 0x00, 0x00});  // spectrum offset -120.0 (overridden)
  // Comes back unchanged as gen1ExtraWord.
  f.raw(60, {0xDE, 0xAD, 0xBE, 0xEF});
  // The floor code at offset 64 sets the band 1 floor and the level count (256 minus code); the
  // three 0xEE bytes only fill out the 68-byte length.
  f.u8(64, floorCode).raw(65, {0xEE, 0xEE, 0xEE});
  return f;
}

// Second generation: power pair 0.5 / -20.0 (used as -25.0), spectrum pair 0.5 / -120.0, floor 30.
Frame gen2Discover(uint8_t spectrum = 1, uint8_t power = 1) {
  // A 60-byte frame with generation byte 6; header offsets 3 to 7 map to the info bytes as in the
  // first generation.
  Frame f(60, {0xAA, 0x60, 0x06, 0x11, 0x22, 0x33, 0x44, 0x55});
  // Offsets 10 to 14 are filler, and offset 15 gives both infoByte6 and infoByte7.
  f.u8(8, spectrum).u8(9, power).raw(10, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE}).u8(15, 0x99);
  // Seventeen id bytes at offsets 16 to 32, each i * 0x11 mod 256, so the last is 0x10; the record
  // expects them as the lowercase hex string "00112233...ff10".
  for (int i = 0; i < 17; ++i) f.u8(16 + i, static_cast<uint8_t>(i * 0x11 % 256));
  f.raw(36, {0x3F, 0x00, 0x00, 0x00});  // power slope 0.5
  f.raw(40, {0xC1, 0xA0, 0x00, 0x00});  // power offset -20.0
  f.raw(44, {0x3F, 0x00, 0x00, 0x00});  // spectrum slope 0.5
  f.raw(48, {0xC2, 0xF0, 0x00, 0x00});  // spectrum offset -120.0
  f.raw(52, {0x7F, 0xC0, 0x00, 0x00});  // ignored (a NaN, to show it is not used)
  // Floor code 30: 30 * 0.5 - 120 = -105 for the band 1 floor, and 256 - 30 = 226 levels.
  f.u8(56, 30);
  return f;
}

// Dual band: band 1 pair 0.5 / -110.0 with floor code 10, band 2 pair 0.25 / -100.0 with 40.
Frame dualDiscover(uint8_t scan = 1, uint8_t band1 = 1, uint8_t band2 = 1) {
  Frame f(56, {0xAA, 0x60, 0x07, 0x11, 0x22, 0x33, 0x44, 0x55});
  // Offset 8 is the scan flag, and offsets 9 and 10 are the per-band spectrum flags that
  // CapabilityFlagsCombine varies; offset 11 is filler.
  f.u8(8, scan).u8(9, band1).u8(10, band2).u8(11, 0xEE);
  // Twelve id bytes, expected back as the hex text "a0b1c2d3e4f5061728394a5b".
  f.raw(12, {0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5, 0x06, 0x17, 0x28, 0x39, 0x4A, 0x5B});
  f.raw(24, {0x3F, 0x00, 0x00, 0x00});  // band 1 slope 0.5
  f.raw(28, {0xC2, 0xDC, 0x00, 0x00});  // band 1 offset -110.0
  f.raw(32, {0x7F, 0xC0, 0x00, 0x00});  // ignored
  // Band 1 floor code 10: 10 * 0.5 - 110 = -105, and 256 - 10 = 246 levels.
  f.u8(36, 10);
  f.raw(40, {0x3E, 0x80, 0x00, 0x00});  // band 2 slope 0.25
  f.raw(44, {0xC2, 0xC8, 0x00, 0x00});  // band 2 offset -100.0
  f.raw(48, {0x7F, 0xC0, 0x00, 0x00});  // ignored
  // Band 2 floor code 40: 40 * 0.25 - 100 = -90, and 256 - 40 = 216 levels.
  f.u8(52, 40);
  return f;
}

// Decodes one spectrum code with a decoder (to see the calibration it now holds).
float spectrumValue(AccessoryProtocol& decoder, int generation, uint8_t code, int bandByte = 0) {
  // These lengths match what frameLengthFor expects for spectrum frames: 52 bytes for the first
  // generation, and otherwise 260 for band byte 0 or 516 for band byte 1.
  const int length = generation == GENERATION_TARVO ? 52 : (bandByte == 1 ? 516 : 260);
  // The first code sits at offset 2 for the first generation and at offset 4 otherwise; every
  // other code stays 0.
  const int first = generation == GENERATION_TARVO ? 2 : 4;
  Frame f(length, {0xAA, 0xA0, static_cast<uint8_t>(bandByte)});
  f.u8(first, code);
  float out[512];
  int count = 0, band = 0, segment = 0;
  EXPECT_EQ(decoder.decodeSpectrum(f.data(), f.size(), out, 512, &count, &band, &segment), 0);
  // Only the first bin is read, so the result is slope * code + offset, or the floor value when
  // the code lies below the floor code.
  return out[0];
}

// --- every field of the record, one row per generation ----------------------------------------

// The record a response must give; floats within 1e-4, NaN where NaN is expected. Of the time-base
// table the size and three entries are compared (its values are the decoder's own constants).
struct FilledRecord {
  // Also used as the instance-name suffix, so it must be a valid gtest name (letters and digits
  // only).
  const char* name;
  // A factory, so each run starts from a fresh decoder holding its initial calibration.
  std::function<std::unique_ptr<AccessoryProtocol>()> decoder;
  Frame response;
  DeviceInfo expected;
  // Pairs of index and expected seconds; a row with no pairs has only its table size compared.
  std::vector<std::pair<size_t, float>> timebaseEntries;
  // What else the decoder must hold afterwards (its flags, the calibration a frame decodes with).
  std::function<void(AccessoryProtocol&, const DeviceInfo&)> more;
};

// Makes gtest print a failing parameter as its name instead of its raw bytes.
void PrintTo(const FilledRecord& r, std::ostream* os) { *os << r.name; }

// A NaN never compares near anything, so an expected NaN is checked with isnan instead of
// EXPECT_NEAR.
void expectFloat(const char* field, float actual, float expected) {
  if (std::isnan(expected))
    EXPECT_TRUE(std::isnan(actual)) << field << " is " << actual;
  else
    EXPECT_NEAR(actual, expected, 1e-4) << field;
}

// The record expected from gen1Discover() with its default arguments.
DeviceInfo gen1Record() {
  DeviceInfo i;
  i.generationCode = 2;
  // Header offset 5 (0x33) is not kept, so reserved stays 0.
  i.infoByte1 = 0x11, i.infoByte2 = 0x22, i.reserved = 0, i.infoByte4 = 0x44, i.infoByte5 = 0x55;
  i.infoByte6 = i.infoByte7 = 0x77;
  // Spectrum and power follow offsets 8 and 9; no first-generation row expects any scan flag set.
  i.band1SpectrumCapable = true, i.band2SpectrumCapable = false, i.band1ScanCapable = false, i.band2ScanCapable = false;
  i.powerCapable = true, i.internalAttenuatorAvailable = true, i.fixedScanCycle = true;
  i.deviceIdText = "0";
  i.laterGeneration = false;
  i.internalAttenuations = {0, 4, 8, 12, 16, 20, 24, 28};
  i.internalAttenuationCount = 8;
  i.gen1ExtraWord = 0xDEADBEEFu;
  i.powerPacketsPerTrace = 6, i.band1PacketsPerSweep = 2, i.band2PacketsPerSweep = 0, i.gen1Marker = 1;
  i.band1BinsPerSweep = 100, i.band2BinsPerSweep = 0, i.powerSamplesPerTrace = 240;
  i.band1BinsShown = 96, i.band2BinsShown = 0;
  // 236 = 256 - 20 from the floor code; band 2, absent here, is still expected to be 256.
  i.band1AmplitudeLevels = 236u, i.band2AmplitudeLevels = 256u;
  i.band1SweepPeriod = 0.1f, i.band2SweepPeriod = 0.1f, i.powerPeriod = 0.1f;
  i.demoScanDelay = 110.0f, i.demoScanInterval = 20.0f;
  // Only the size (18) is compared, plus the three entries listed in this generation's row.
  i.timebaseTable.resize(18);
  i.rollTimebaseCount = 4, i.rollTimebaseCode = 4;
  i.amplitudeScaleTable = {1.0f};
  // Power pair 0.5 / -60: -60 .. 67.5, which crosses 0 dBm and so ends at 0.
  i.powerMinDbm = -60.0f, i.powerMaxDbm = 0.0f;
  // Spectrum with the fixed 45/124 and -100: floor 20 * 0.3629032 - 100 = -92.74194, top -7.45968.
  i.band1MinDbm = -92.741935f, i.band1MaxDbm = -7.459677f;
  // notAvailable() is checked as a NaN by expectFloat.
  i.band2MinDbm = i.band2MaxDbm = notAvailable();
  return i;
}

DeviceInfo gen2Record() {
  DeviceInfo i;
  i.generationCode = 6;
  i.infoByte1 = 0x11, i.infoByte2 = 0x22, i.reserved = 0, i.infoByte4 = 0x44, i.infoByte5 = 0x55;
  // Both come from offset 15 (0x99).
  i.infoByte6 = i.infoByte7 = 0x99;
  // Scan is expected together with spectrum; ScanFollowsTheSpectrumFlag shows the scan flag drops
  // when the spectrum flag is 0.
  i.band1SpectrumCapable = true, i.band2SpectrumCapable = false, i.band1ScanCapable = true, i.band2ScanCapable = false;
  i.powerCapable = true, i.internalAttenuatorAvailable = false, i.fixedScanCycle = true;
  i.deviceIdText = "00112233445566778899aabbccddeeff10";
  i.laterGeneration = true;
  i.internalAttenuations = {};
  i.internalAttenuationCount = 0;
  i.gen1ExtraWord = 0u;
  i.powerPacketsPerTrace = 1, i.band1PacketsPerSweep = 1, i.band2PacketsPerSweep = 1, i.gen1Marker = 0;
  i.band1BinsPerSweep = 256, i.band2BinsPerSweep = 0, i.powerSamplesPerTrace = 1000;
  i.band1BinsShown = 245, i.band2BinsShown = 0;
  // 226 = 256 - 30, from floor code 30.
  i.band1AmplitudeLevels = 226u, i.band2AmplitudeLevels = 256u;
  i.band1SweepPeriod = 0.2f, i.band2SweepPeriod = 0.2f, i.powerPeriod = 0.1f;
  i.demoScanDelay = 110.0f, i.demoScanInterval = 20.0f;
  i.timebaseTable.resize(18);
  i.rollTimebaseCount = 4, i.rollTimebaseCode = 4;
  i.amplitudeScaleTable = {1.0f};
  // Power offset -20 sent, -25 used: -25 .. 102.5, ending at 0.
  i.powerMinDbm = -25.0f, i.powerMaxDbm = 0.0f;
  // Spectrum 0.5 / -120 with floor code 30: floor -105 lies above -120, top 7.5.
  i.band1MinDbm = -105.0f, i.band1MaxDbm = 7.5f;
  i.band2MinDbm = i.band2MaxDbm = notAvailable();
  return i;
}

DeviceInfo dualRecord() {
  DeviceInfo i;
  i.generationCode = 7;
  // Header offsets 6 and 7 carry 0x44 and 0x55, yet unlike in the other generations, they are
  // expected as 0.
  i.infoByte1 = 0x11, i.infoByte2 = 0x22, i.reserved = 0, i.infoByte4 = 0, i.infoByte5 = 0;
  i.infoByte6 = i.infoByte7 = 0;
  i.band1SpectrumCapable = true, i.band2SpectrumCapable = true, i.band1ScanCapable = true, i.band2ScanCapable = true;
  // Without power, powerSamplesPerTrace is 0 and both power bounds are not available.
  i.powerCapable = false, i.internalAttenuatorAvailable = false, i.fixedScanCycle = false;
  i.deviceIdText = "a0b1c2d3e4f5061728394a5b";
  i.laterGeneration = true;
  i.internalAttenuations = {};
  i.internalAttenuationCount = 0;
  i.gen1ExtraWord = 0u;
  i.powerPacketsPerTrace = 1, i.band1PacketsPerSweep = 1, i.band2PacketsPerSweep = 1, i.gen1Marker = 0;
  i.band1BinsPerSweep = 256, i.band2BinsPerSweep = 512, i.powerSamplesPerTrace = 0;
  i.band1BinsShown = 245, i.band2BinsShown = 512;
  // 246 = 256 - 10 and 216 = 256 - 40, one for each band's floor code.
  i.band1AmplitudeLevels = 246u, i.band2AmplitudeLevels = 216u;
  i.band1SweepPeriod = 0.25f, i.band2SweepPeriod = 1.25f, i.powerPeriod = 0.1f;
  i.demoScanDelay = 0.0f, i.demoScanInterval = 4.0f;
  // The dual-band decoder is expected to leave both tables empty and both roll values at -1.
  i.timebaseTable.clear();
  i.rollTimebaseCount = -1, i.rollTimebaseCode = -1;
  i.amplitudeScaleTable.clear();
  i.powerMinDbm = i.powerMaxDbm = notAvailable();
  // Band 1: 0.5 / -110, floor 10 -> -105 .. 17.5. Band 2: 0.25 / -100, floor 40 -> -90 .. -36.25.
  i.band1MinDbm = -105.0f, i.band1MaxDbm = 17.5f;
  i.band2MinDbm = -90.0f, i.band2MaxDbm = -36.25f;
  return i;
}

// One row per generation; the second-generation row has no extra checks, so its empty `more` is
// skipped.
const FilledRecord FILLED_RECORDS[] = {
    {"FirstGeneration", [] { return std::make_unique<AccessoryProtocolTarvo>(); }, gen1Discover(), gen1Record(),
     {{0, 1.0f}, {15, 0.00001f}, {17, 0.000002f}},
     [](AccessoryProtocol& d, const DeviceInfo&) {
       // Both are set by the default spectrum and power bytes of 1.
       EXPECT_TRUE(d.canSweep());
       EXPECT_TRUE(d.canCapturePower());
     }},
    {"SecondGeneration", [] { return std::make_unique<AccessoryProtocolTarvo2>(); }, gen2Discover(), gen2Record(), {}, {}},
    {"DualBand", [] { return std::make_unique<AccessoryProtocolTarvo25>(); }, dualDiscover(), dualRecord(), {},
     [](AccessoryProtocol& d, const DeviceInfo& info) {
       // The distinct floor codes (10 and 40) must give distinct level counts.
       EXPECT_NE(info.band1AmplitudeLevels, info.band2AmplitudeLevels);
       // Each band decodes with its own pair and floor.
       EXPECT_FLOAT_EQ(spectrumValue(d, 7, 100, 0), -60.0f);
       // Code 100 gives 100 * 0.5 - 110 = -60 on band 1 and 100 * 0.25 - 100 = -75 on band 2.
       EXPECT_FLOAT_EQ(spectrumValue(d, 7, 100, 1), -75.0f);
       // Code 0 lies below each floor code, so the floors come back: -105 for band 1 and -90 for
       // band 2.
       EXPECT_FLOAT_EQ(spectrumValue(d, 7, 0, 0), -105.0f);
       EXPECT_FLOAT_EQ(spectrumValue(d, 7, 0, 1), -90.0f);
     }},
};

class DiscoverRecord : public ::testing::TestWithParam<FilledRecord> {};

TEST_P(DiscoverRecord, FillsEveryField) {
  const FilledRecord& row = GetParam();
  const std::unique_ptr<AccessoryProtocol> decoder = row.decoder();
  DeviceInfo info;
  // ASSERT because if the decode fails, none of the field comparisons mean anything.
  ASSERT_EQ(decoder->decodeDiscover(row.response.data(), row.response.size(), &info), 0);
  const DeviceInfo& e = row.expected;
  EXPECT_EQ(info.generationCode, e.generationCode);
  EXPECT_EQ(info.infoByte1, e.infoByte1);
  EXPECT_EQ(info.infoByte2, e.infoByte2);
  EXPECT_EQ(info.reserved, e.reserved);
  EXPECT_EQ(info.infoByte4, e.infoByte4);
  EXPECT_EQ(info.infoByte5, e.infoByte5);
  EXPECT_EQ(info.infoByte6, e.infoByte6);
  EXPECT_EQ(info.infoByte7, e.infoByte7);
  EXPECT_EQ(info.band1SpectrumCapable, e.band1SpectrumCapable);
  EXPECT_EQ(info.band2SpectrumCapable, e.band2SpectrumCapable);
  EXPECT_EQ(info.band1ScanCapable, e.band1ScanCapable);
  EXPECT_EQ(info.band2ScanCapable, e.band2ScanCapable);
  EXPECT_EQ(info.powerCapable, e.powerCapable);
  EXPECT_EQ(info.internalAttenuatorAvailable, e.internalAttenuatorAvailable);
  EXPECT_EQ(info.fixedScanCycle, e.fixedScanCycle);
  EXPECT_EQ(info.deviceIdText, e.deviceIdText);
  EXPECT_EQ(info.laterGeneration, e.laterGeneration);
  EXPECT_EQ(info.internalAttenuations, e.internalAttenuations);
  EXPECT_EQ(info.internalAttenuationCount, e.internalAttenuationCount);
  EXPECT_EQ(info.gen1ExtraWord, e.gen1ExtraWord);
  EXPECT_EQ(info.powerPacketsPerTrace, e.powerPacketsPerTrace);
  EXPECT_EQ(info.band1PacketsPerSweep, e.band1PacketsPerSweep);
  EXPECT_EQ(info.band2PacketsPerSweep, e.band2PacketsPerSweep);
  EXPECT_EQ(info.gen1Marker, e.gen1Marker);
  EXPECT_EQ(info.band1BinsPerSweep, e.band1BinsPerSweep);
  EXPECT_EQ(info.band2BinsPerSweep, e.band2BinsPerSweep);
  EXPECT_EQ(info.powerSamplesPerTrace, e.powerSamplesPerTrace);
  EXPECT_EQ(info.band1BinsShown, e.band1BinsShown);
  EXPECT_EQ(info.band2BinsShown, e.band2BinsShown);
  EXPECT_EQ(info.band1AmplitudeLevels, e.band1AmplitudeLevels);
  EXPECT_EQ(info.band2AmplitudeLevels, e.band2AmplitudeLevels);
  expectFloat("band1SweepPeriod", info.band1SweepPeriod, e.band1SweepPeriod);
  expectFloat("band2SweepPeriod", info.band2SweepPeriod, e.band2SweepPeriod);
  expectFloat("powerPeriod", info.powerPeriod, e.powerPeriod);
  expectFloat("demoScanDelay", info.demoScanDelay, e.demoScanDelay);
  expectFloat("demoScanInterval", info.demoScanInterval, e.demoScanInterval);
  // ASSERT because the loop below indexes the table by the row's entries; a shorter table would be
  // read out of range.
  ASSERT_EQ(info.timebaseTable.size(), e.timebaseTable.size());
  for (const auto& [index, seconds] : row.timebaseEntries) expectFloat("timebaseTable", info.timebaseTable[index], seconds);
  EXPECT_EQ(info.rollTimebaseCount, e.rollTimebaseCount);
  EXPECT_EQ(info.rollTimebaseCode, e.rollTimebaseCode);
  EXPECT_EQ(info.amplitudeScaleTable, e.amplitudeScaleTable);
  expectFloat("powerMinDbm", info.powerMinDbm, e.powerMinDbm);
  expectFloat("powerMaxDbm", info.powerMaxDbm, e.powerMaxDbm);
  expectFloat("band1MinDbm", info.band1MinDbm, e.band1MinDbm);
  expectFloat("band1MaxDbm", info.band1MaxDbm, e.band1MaxDbm);
  expectFloat("band2MinDbm", info.band2MinDbm, e.band2MinDbm);
  expectFloat("band2MaxDbm", info.band2MaxDbm, e.band2MaxDbm);
  // Runs on the same decoder, which now holds the calibration set by this discover.
  if (row.more) row.more(*decoder, info);
}

// Each row's name becomes the test suffix, for example
// Generations/DiscoverRecord.FillsEveryField/DualBand.
INSTANTIATE_TEST_SUITE_P(Generations, DiscoverRecord, ::testing::ValuesIn(FILLED_RECORDS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DiscoverFirstGeneration, OwnSpectrumPairIsReplacedByTheFixedOne) {
  AccessoryProtocolTarvo decoder;
  const Frame f = gen1Discover();
  // No output record is passed, yet the checks below show the calibration still changes.
  ASSERT_EQ(decoder.decodeDiscover(f.data(), f.size(), nullptr), 0);
  // Pins the exact bits of the fixed slope, so a constant rounded any other way fails here.
  EXPECT_EQ(std::bit_cast<uint32_t>(AccessoryProtocolTarvo::SPECTRUM_SLOPE), 0x3EB9CE74u);
  // code 255 -> 255 * 45/124 - 100; with the response's own pair it would be 135.
  EXPECT_NEAR(spectrumValue(decoder, 2, 255), -7.459677f, 1e-4);
  // 100 * 45/124 - 100 = -63.709677.
  EXPECT_NEAR(spectrumValue(decoder, 2, 100), -63.709677f, 1e-4);
  // Below the floor (code 20) the floor itself, computed with the fixed pair.
  EXPECT_NEAR(spectrumValue(decoder, 2, 0), -92.741935f, 1e-4);
}

TEST(DiscoverFirstGeneration, AbsentCapabilitiesLeaveRangesNotAvailable) {
  AccessoryProtocolTarvo decoder;
  const Frame f = gen1Discover(/*spectrum=*/0, /*power=*/0);
  DeviceInfo info;
  ASSERT_EQ(decoder.decodeDiscover(f.data(), f.size(), &info), 0);
  EXPECT_FALSE(info.band1SpectrumCapable);
  EXPECT_FALSE(info.powerCapable);
  // The bits are compared, not just isnan, so each range must hold exactly this one NaN pattern.
  for (float v : {info.powerMinDbm, info.powerMaxDbm, info.band1MinDbm, info.band1MaxDbm})
    EXPECT_EQ(std::bit_cast<uint32_t>(v), 0xFFC00000u);
  // With neither capability set, the decoder refuses both sweeps and power capture.
  EXPECT_FALSE(decoder.canSweep());
  EXPECT_FALSE(decoder.canCapturePower());
}

// Recovering the floor code from the float floor ((floor - offset) / slope) truncates 9.9999 to 9
// for some codes; the level count must be 256 - code for every code.
TEST(DiscoverFirstGeneration, AmplitudeLevelsAre256MinusFloorCodeForEveryCode) {
  AccessoryProtocolTarvo decoder;
  // One decoder takes all 256 discovers in a row, and each must set the level count anew.
  for (int code = 0; code < 256; ++code) {
    const Frame f = gen1Discover(1, 1, static_cast<uint8_t>(code));
    DeviceInfo info;
    ASSERT_EQ(decoder.decodeDiscover(f.data(), f.size(), &info), 0);
    // For example, code 20 must give 236 and code 255 must give 1.
    EXPECT_EQ(info.band1AmplitudeLevels, 256u - code) << "floor code " << code;
  }
}

TEST(DiscoverSecondGeneration, PowerOffsetIsUsedFiveDecibelsLower) {
  AccessoryProtocolTarvo2 decoder;
  const Frame f = gen2Discover();
  ASSERT_EQ(decoder.decodeDiscover(f.data(), f.size(), nullptr), 0);
  // 1254 bytes, the length frameLengthFor expects for a second-generation power frame; codes 0 and
  // 10 are placed at offsets 4 and 5.
  Frame power(1254, {0xAA, 0x20});
  power.u8(4, 0).u8(5, 10);
  float out[1000];
  int count = 0, segment = 0;
  bool triggered = true;
  ASSERT_EQ(decoder.decodePower(power.data(), power.size(), out, 1000, &count, &segment, &triggered), 0);
  // 0 * 0.5 - 25 = -25 and 10 * 0.5 - 25 = -20, so the sent offset of -20 is applied as -25.
  EXPECT_FLOAT_EQ(out[0], -25.0f);
  EXPECT_FLOAT_EQ(out[1], -20.0f);
  // The spectrum pair is the response's own, floored at code 30.
  EXPECT_FLOAT_EQ(spectrumValue(decoder, 6, 200), -20.0f);
  EXPECT_FLOAT_EQ(spectrumValue(decoder, 6, 0), -105.0f);
}

TEST(DiscoverSecondGeneration, ScanFollowsTheSpectrumFlag) {
  AccessoryProtocolTarvo2 decoder;
  const Frame f = gen2Discover(/*spectrum=*/0, /*power=*/1);
  DeviceInfo info;
  ASSERT_EQ(decoder.decodeDiscover(f.data(), f.size(), &info), 0);
  EXPECT_FALSE(info.band1SpectrumCapable);
  EXPECT_FALSE(info.band1ScanCapable);
  EXPECT_TRUE(std::isnan(info.band1MinDbm));
  EXPECT_FALSE(std::isnan(info.powerMinDbm));
  EXPECT_TRUE(decoder.canScan());  // the decoder's scan flag stays set
  EXPECT_FALSE(decoder.canSweep());
}

TEST(DiscoverDualBand, CapabilityFlagsCombine) {
  struct Case {
    const char* what;
    uint8_t scan, band1, band2;
    bool canSweep, band1Scan, band2Scan;
  };
  const Case cases[] = {
      {"2.4 GHz only, scanning", 1, 1, 0, true, true, false},
      {"5 GHz only, scanning", 1, 0, 1, true, false, true},
      {"both bands, no scanning", 0, 1, 1, true, false, false},
      {"nothing", 0, 0, 0, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AccessoryProtocolTarvo25 decoder;
    const Frame f = dualDiscover(c.scan, c.band1, c.band2);
    DeviceInfo info;
    ASSERT_EQ(decoder.decodeDiscover(f.data(), f.size(), &info), 0);
    // canSweep needs either band flag; a band's scan capability needs both the scan flag and that
    // band's flag.
    EXPECT_EQ(decoder.canSweep(), c.canSweep);
    EXPECT_EQ(decoder.canScan(), c.scan != 0);
    EXPECT_FALSE(decoder.canCapturePower());
    EXPECT_EQ(info.band1ScanCapable, c.band1Scan);
    EXPECT_EQ(info.band2ScanCapable, c.band2Scan);
    // Each band's range is NaN exactly when its flag is 0.
    EXPECT_EQ(std::isnan(info.band1MinDbm), c.band1 == 0);
    EXPECT_EQ(std::isnan(info.band2MaxDbm), c.band2 == 0);
  }
}

TEST(DiscoverAllGenerations, ValidatesInOrder) {
  struct Case {
    const char* what;
    int generation;
    std::vector<uint8_t> bytes;  // null buffer when empty and length < 0
    int length;
    int expected;
  };
  // A complete valid discover response for each generation code.
  auto full = [](int generation) {
    switch (generation) {
      case 2:
        return gen1Discover().bytes;
      case 6:
        return gen2Discover().bytes;
      default:
        return dualDiscover().bytes;
    }
  };
  std::vector<Case> cases;
  for (int g : {2, 6, 7}) {
    auto bytes = full(g);
    const int length = static_cast<int>(bytes.size());
    // A null buffer gives -3 even when the full length is passed.
    cases.push_back({"no buffer", g, {}, length, -3});
    // One or two bytes give -2, while a bad sync byte at full length gives -1.
    cases.push_back({"one byte", g, bytes, 1, -2});
    auto badSync = bytes;
    badSync[0] = 0xAB;
    cases.push_back({"bad sync", g, badSync, length, -1});
    cases.push_back({"two bytes", g, bytes, 2, -2});
    auto wrongType = bytes;
    wrongType[1] = 0x40;  // a configure acknowledgement
    cases.push_back({"wrong type", g, wrongType, length, -4});
    // Even one byte short of the generation's discover length gives -2.
    cases.push_back({"one byte short", g, bytes, length - 1, -2});
    auto otherGeneration = bytes;
    // Replaces the generation byte with another known code (7 for 6, and 6 for 2 and 7), which
    // must give -99.
    otherGeneration[2] = g == 6 ? 7 : 6;
    cases.push_back({"another generation", g, otherGeneration, length, -99});
    cases.push_back({"whole", g, bytes, length, 0});
  }
  for (const auto& c : cases) {
    auto decoder = createAccessoryProtocol(c.generation);
    ASSERT_TRUE(decoder);
    DeviceInfo info;
    // An empty byte list becomes a null pointer, which is the "no buffer" case.
    const uint8_t* data = c.bytes.empty() ? nullptr : c.bytes.data();
    EXPECT_EQ(decoder->decodeDiscover(data, c.length, &info), c.expected) << "gen " << c.generation << ": " << c.what;
    // After any failure the output record must still equal a default-constructed DeviceInfo.
    if (c.expected != 0) {
      EXPECT_EQ(info, DeviceInfo{}) << "gen " << c.generation << ": " << c.what;
    }
  }
}

TEST(DiscoverAllGenerations, WithoutOutputRecordStillRecalibrates) {
  AccessoryProtocolTarvo25 decoder;
  EXPECT_FLOAT_EQ(spectrumValue(decoder, 7, 100, 0), 101.0f);  // initial pair 1.0 / 1.0
  const Frame f = dualDiscover();
  ASSERT_EQ(decoder.decodeDiscover(f.data(), f.size(), nullptr), 0);
  // After discover, band 1 decodes with 0.5 / -110, so 100 * 0.5 - 110 = -60.
  EXPECT_FLOAT_EQ(spectrumValue(decoder, 7, 100, 0), -60.0f);
}

TEST(DecoderFactory, PicksTheClassOfTheGenerationCode) {
  EXPECT_TRUE(dynamic_cast<AccessoryProtocolTarvo*>(createAccessoryProtocol(2).get()));
  EXPECT_TRUE(dynamic_cast<AccessoryProtocolTarvo2*>(createAccessoryProtocol(6).get()));
  EXPECT_TRUE(dynamic_cast<AccessoryProtocolTarvo25*>(createAccessoryProtocol(7).get()));
  // Any code other than 2, 6 or 7 gives a null decoder.
  for (int code : {0, 1, 3, 5, 8, 255}) EXPECT_FALSE(createAccessoryProtocol(code)) << code;
}

}  // namespace
}  // namespace tarvo
