// SSID scan frames of the second-generation and dual-band accessories, assembled record by
// record: field decoding, the modulo-256 checksum, empty records, the demo SSID substitution,
// and the lines that go to standard output and the on-screen log.

#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "ProtocolTestFrames.h"
#include "acquisition/protocol/AccessoryProtocolTarvo.h"
#include "acquisition/protocol/AccessoryProtocolTarvo2.h"
#include "acquisition/protocol/AccessoryProtocolTarvo25.h"
#include "core/AnalyzerModel.h"

namespace tarvo {
namespace {

using test::CapturedScreenLog;
using test::Frame;
using Lines = std::vector<std::string>;

// One 64-byte scan record, written field by field; sealed() sets the unread byte 0 so that the
// record sums to the wanted remainder modulo 256 (0 = a good checksum).
struct Record {
  // Byte 0 is the checksum. The other bytes follow the offsets the setters write, with multi-byte
  // fields big-endian.
  std::array<uint8_t, 64> b{};

  // Defaults: channel 6, a fixed BSSID, width word 0x0900, the SSID HomeNet, band byte 1, and
  // security flags that decode to 4 with cipher 3. Tests change only the fields they check.
  Record() {
    channel(6).rssi(-67).bssid({0x00, 0x11, 0x22, 0x33, 0x44, 0x55}).width(0x0900).ssid("HomeNet");
    phy(0x04).band(1).kind(0).security(0x00400006);
    for (int i = 48; i < 52; ++i) b[i] = 0xEE;  // not read (single band)
    for (int i = 56; i < 64; ++i) b[i] = 0xEE;  // not read
  }
  Record& channel(uint8_t c) { return set(1, c); }
  // -67 is 0xFFBD as uint16, so byte 2 gets 0xFF and byte 3 gets 0xBD.
  Record& rssi(int16_t dbm) { return set(2, uint8_t(uint16_t(dbm) >> 8)).set(3, uint8_t(dbm)); }
  Record& bssid(std::array<uint8_t, 6> mac) {
    std::copy(mac.begin(), mac.end(), b.begin() + 4);
    return *this;
  }
  Record& width(uint16_t w) { return set(10, uint8_t(w >> 8)).set(11, uint8_t(w)); }
  // Clears all 32 bytes first so a shorter name leaves no tail of the previous one, then copies at
  // most 32 bytes. The length byte comes from the string unless lengthByte overrides it with any
  // value 0-255.
  Record& ssid(const std::string& s, int lengthByte = -1) {
    std::fill(b.begin() + 13, b.begin() + 45, 0);
    std::memcpy(b.data() + 13, s.data(), std::min<size_t>(s.size(), 32));
    return set(12, uint8_t(lengthByte < 0 ? s.size() : lengthByte));
  }
  Record& phy(uint8_t p) { return set(45, p); }
  Record& band(uint8_t v) { return set(46, v); }
  Record& kind(uint8_t k) { return set(47, k); }
  // Bytes 50 and 51 are only read by the dual-band decoder. The second generation reports altA and
  // altB as 0 despite the constructor's 0xEE filler.
  Record& alt(uint8_t a, uint8_t c) { return set(50, a).set(51, c); }
  Record& security(uint32_t f) {
    return set(52, uint8_t(f >> 24)).set(53, uint8_t(f >> 16)).set(54, uint8_t(f >> 8)).set(55, uint8_t(f));
  }
  Record& set(size_t offset, uint8_t v) {
    b[offset] = v;
    return *this;
  }
  // Sums bytes 1-63 with uint8_t wraparound and stores remainder - sum in byte 0, so all 64 bytes
  // add to remainder mod 256. For example, a sum of 0x30 with remainder 0 stores 0xD0, and
  // remainder 1 yields a record that fails the check by one.
  std::array<uint8_t, 64> sealed(uint8_t remainder = 0) const {
    auto r = b;
    uint8_t sum = 0;
    for (int i = 1; i < 64; ++i) sum = uint8_t(sum + r[i]);
    r[0] = uint8_t(remainder - sum);
    return r;
  }
};

// Header: sync 0xAA, type 0xE0, record count in byte 2, and a filler byte 3. Records follow at 4 +
// 64 * i, so two records make 132 bytes.
Frame scanFrame(const std::vector<std::array<uint8_t, 64>>& records) {
  Frame f(4 + 64 * records.size(), {0xAA, 0xE0, uint8_t(records.size()), 0xEE});
  for (size_t i = 0; i < records.size(); ++i) std::copy(records[i].begin(), records[i].end(), f.bytes.begin() + 4 + 64 * i);
  return f;
}

// size() treats a null list as empty, because a decoder leaves the list null when nothing was
// decoded.
struct Decoded {
  int result = 0;
  std::unique_ptr<AccessPointBatch> list;
  Lines log;
  std::string stdoutText;
  size_t size() const { return list ? list->size() : 0; }
  const AccessPoint& at(size_t i) const { return *list->at(i); }
};

// Detaches the captured log before it goes out of scope, so the decoder never keeps a pointer to a
// destroyed log. Stdout is captured separately because checksum failures are printed there, not to
// the screen log.
Decoded decode(AccessoryProtocol& decoder, const Frame& f) {
  CapturedScreenLog log;
  decoder.setScreenLog(&log);
  Decoded d;
  testing::internal::CaptureStdout();
  d.result = decoder.decodeScan(f.data(), f.size(), &d.list);
  d.stdoutText = testing::internal::GetCapturedStdout();
  d.log = log.lines;
  decoder.setScreenLog(nullptr);
  return d;
}

TEST(ScanSecondGeneration, DecodesEveryFieldAndLogsTheRecord) {
  AccessoryProtocolTarvo2 decoder;
  const Decoded d = decode(decoder, scanFrame({Record().sealed()}));
  ASSERT_EQ(d.result, 0);
  ASSERT_EQ(d.size(), 1u);
  AccessPoint expected;
  expected.ssidLength = 7;
  std::memcpy(expected.ssid.data(), "HomeNet", 7);
  expected.bssid = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  expected.recordKind = 1;
  // Band byte 1 decodes to band 0 and kind byte 0 to recordKind 1. Width word 0x0900 gives 20 MHz
  // with secondary channel 1, and phy byte 0x04 gives PHY_N.
  expected.band = 0;
  expected.phyModes = PHY_N;
  expected.channel = 6;
  expected.bandwidthMHz = 20;
  expected.secondaryChannel = 1;
  expected.security = SECURITY_WPA2;
  expected.cipher = 3;
  expected.rssi = -67.0f;
  EXPECT_EQ(d.at(0), expected);  // every other field, list bookkeeping included, zero
  // The separator line comes first on every decode, then one line per logged record, numbered by
  // its position in the frame.
  EXPECT_EQ(d.log, (Lines{"--------------", "0) HomeNet CH: 6 BW:20 SB:1 Alt: 0 0 Sec 4 Enc: 3"}));
  EXPECT_EQ(d.stdoutText, "");
}

TEST(ScanSecondGeneration, EmptyFrameYieldsNoList) {
  AccessoryProtocolTarvo2 decoder;
  const Frame f = scanFrame({});
  ASSERT_EQ(f.size(), 4);
  EXPECT_EQ(decoder.frameLength(f.data(), f.size()), 4);
  const Decoded d = decode(decoder, f);
  EXPECT_EQ(d.result, 0);
  // A scan with no records returns 0 but leaves the list null rather than empty.
  EXPECT_EQ(d.list, nullptr);
  EXPECT_EQ(d.log, Lines{"--------------"});
}

TEST(ScanSecondGeneration, BadChecksumSkipsOnlyThatRecord) {
  AccessoryProtocolTarvo2 decoder;
  const Decoded d = decode(decoder, scanFrame({Record().ssid("Broken").sealed(1), Record().ssid("Next").sealed()}));
  ASSERT_EQ(d.result, 0);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d.at(0).ssidText(), "Next");
  // The failing record is reported on stdout by frame index 0. The logged record keeps its frame
  // index 1 even though it is the list's first entry.
  EXPECT_EQ(d.stdoutText, "!!!!!SSID: 0 Checksum failed.\n");
  EXPECT_EQ(d.log, (Lines{"--------------", "1) Next CH: 6 BW:20 SB:1 Alt: 0 0 Sec 4 Enc: 3"}));

  // Remainders 0x80 and 0xFF both fail. When every record fails, the list is null, as for an empty
  // frame.
  const Decoded none = decode(decoder, scanFrame({Record().sealed(0x80), Record().sealed(0xFF)}));
  EXPECT_EQ(none.result, 0);
  EXPECT_EQ(none.list, nullptr);
  EXPECT_EQ(none.stdoutText, "!!!!!SSID: 0 Checksum failed.\n!!!!!SSID: 1 Checksum failed.\n");
}

TEST(ScanSecondGeneration, BandByteZeroMeansFiveGigahertz) {
  AccessoryProtocolTarvo2 decoder;
  // Only band byte 0 gives BAND_5G; byte 2 here, like the default 1, gives BAND_2G4. The channel
  // is copied as is.
  const Decoded d =
      decode(decoder, scanFrame({Record().band(0).channel(36).sealed(), Record().band(2).sealed()}));
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d.at(0).band, BAND_5G);
  EXPECT_EQ(d.at(0).channel, 36);
  EXPECT_EQ(d.at(1).band, BAND_2G4);
}

TEST(ScanSecondGeneration, SecurityAndCipherFlags) {
  struct Case {
    uint32_t flags;
    int32_t security, cipher;
  };
  // Security comes from bits 0x00100000 (1), 0x00200000 (3), 0x00400000 (4) and 0x1 (2). The lower
  // of the first three wins, so 0x0030 reads as 1 and 0x0060 as 3. Bit 0x8, the top bit or all
  // ones give -1. Cipher follows bits 0x2 (1) and 0x4 (2), both giving 3, and all ones gives -1.
  const Case cases[] = {
      {0x00000000, 0, 0},   {0xFFFFFFFF, -1, -1}, {0x00100000, 1, 0},  {0x00100002, 1, 1},
      {0x00300004, 1, 2},   {0x00200000, 3, -1},  {0x00200002, 3, 1},  {0x00600004, 3, 2},
      {0x00400006, 4, 3},   {0x00400000, 4, -1},  {0x00000001, 2, -1}, {0x00000007, 2, 3},
      {0x00000008, -1, -1}, {0x00000004, -1, 2},  {0x80000000, -1, -1},
  };
  std::vector<std::array<uint8_t, 64>> records;
  for (const auto& c : cases) records.push_back(Record().security(c.flags).sealed());
  AccessoryProtocolTarvo2 decoder;
  const Decoded d = decode(decoder, scanFrame(records));
  ASSERT_EQ(d.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Prints the failing row's flags in hex.
    EXPECT_EQ(d.at(i).security, cases[i].security) << std::hex << cases[i].flags;
    EXPECT_EQ(d.at(i).cipher, cases[i].cipher) << std::hex << cases[i].flags;
  }
}

TEST(ScanSecondGeneration, WidthWordKindPhyAndRssi) {
  struct Case {
    uint16_t width;
    uint8_t kind, phy;
    int16_t rssi;
    int32_t bandwidth, secondary, recordKind;
    uint8_t phyModes;
  };
  // By row: width high bytes 0x04, 0x09 and 0x0E give 10, 20 and 40 MHz with secondary 0, 1 and 2,
  // while 0x03 and 0xF0 give -1 with secondary 0. Kind bytes 0 and 1 map to 1 and 0, 2 stays 2,
  // and 3 and 255 give 3. Only phy codes 1, 2 and 4 survive, others become 0. RSSI is widened to
  // float.
  const Case cases[] = {
      {0x0400, 0, 0x01, -90, 10, 0, 1, 0x01}, {0x0900, 1, 0x02, -1, 20, 1, 0, 0x02},
      {0x0E00, 2, 0x04, 5, 40, 2, 2, 0x04},   {0x0300, 3, 0x03, -300, -1, 0, 3, 0x00},
      {0xF0FF, 255, 0x08, 0, -1, 0, 3, 0x00},
  };
  std::vector<std::array<uint8_t, 64>> records;
  for (const auto& c : cases) records.push_back(Record().width(c.width).kind(c.kind).phy(c.phy).rssi(c.rssi).sealed());
  AccessoryProtocolTarvo2 decoder;
  const Decoded d = decode(decoder, scanFrame(records));
  ASSERT_EQ(d.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(d.at(i).bandwidthMHz, cases[i].bandwidth);
    EXPECT_EQ(d.at(i).secondaryChannel, cases[i].secondary);
    EXPECT_EQ(d.at(i).recordKind, cases[i].recordKind);
    EXPECT_EQ(d.at(i).phyModes, cases[i].phyModes);
    EXPECT_EQ(d.at(i).rssi, static_cast<float>(cases[i].rssi));
  }
}

// The length byte can claim up to 255 bytes but the field holds 32: what follows the field
// (PHY mode, band, security bytes) must never become part of the name.
TEST(ScanSecondGeneration, SsidLengthIsClampedToTheField) {
  const std::string name32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
  AccessoryProtocolTarvo2 decoder;
  // '!' in the PHY and band bytes just after the 32-byte field would show in the name if the
  // length byte's 200 were honored.
  const Decoded d = decode(decoder, scanFrame({Record().ssid(name32, 200).phy('!').band('!').sealed()}));
  ASSERT_EQ(d.size(), 1u);
  // ssidLength itself is clamped to 32, not only the printed text.
  EXPECT_EQ(d.at(0).ssidLength, 32);
  EXPECT_EQ(d.at(0).ssidText(), name32);
  ASSERT_EQ(d.log.size(), 2u);
  EXPECT_EQ(d.log[1], "0) " + name32 + " CH: 6 BW:20 SB:1 Alt: 0 0 Sec 4 Enc: 3");
}

TEST(ScanSecondGeneration, ShortSsidIsPrintedLengthLimited) {
  AccessoryProtocolTarvo2 decoder;
  Record r;
  // "Tail" stays in the field after the seventh byte, yet both the text and the log line stop at
  // the length byte's 7.
  r.ssid("NetworkTail", 7);  // bytes beyond the length are not part of the name
  const Decoded d = decode(decoder, scanFrame({r.sealed()}));
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d.at(0).ssidText(), "Network");
  EXPECT_EQ(d.log[1], "0) Network CH: 6 BW:20 SB:1 Alt: 0 0 Sec 4 Enc: 3");
}

TEST(ScanSecondGeneration, DemoAccessPointsKeepTheirNames) {
  AccessoryProtocolTarvo2 decoder;  // no connection state: the renaming is the dual-band accessory's
  // This BSSID is one the dual-band decoder renames while disconnected.
  const Decoded d = decode(decoder, scanFrame({Record().bssid({0xE0, 0x91, 0xF5, 0x76, 0x83, 0x22}).sealed()}));
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d.at(0).ssidText(), "HomeNet");
}

TEST(ScanDecoding, FailuresInOrder) {
  const Frame good = scanFrame({Record().sealed(), Record().sealed()});
  Frame badSync = good;
  badSync.u8(0, 0xAB);
  Frame wrongType = good;
  wrongType.u8(1, 0xC0);
  struct Case {
    const char* what;
    const Frame* frame;
    int length;
    bool withOut;
    int expected;
  };
  // Same order as the sample decoders: null data -3, one byte -2, bad sync -1, two bytes -2, wrong
  // type -4, a frame one byte short of the second record -2, a null output pointer -3, then
  // success.
  const Case cases[] = {
      {"no buffer", nullptr, 132, true, -3},  {"one byte", &good, 1, true, -2},
      {"bad sync", &badSync, 132, true, -1},  {"two bytes", &good, 2, true, -2},
      {"wrong type", &wrongType, 132, true, -4}, {"a record short", &good, 131, true, -2},
      {"no output", &good, 132, false, -3},   {"whole", &good, 132, true, 0},
  };
  AccessoryProtocolTarvo2 gen2;
  AnalyzerModel model;
  AccessoryProtocolTarvo25 dual(&model);
  // Both scan layouts run the same cases, with the dual-band decoder built on a model.
  for (AccessoryProtocol* decoder : std::initializer_list<AccessoryProtocol*>{&gen2, &dual}) {
    for (const auto& c : cases) {
      // The list starts non-empty, so a failure must replace it with null instead of leaving stale
      // entries.
      auto list = std::make_unique<AccessPointBatch>();  // stale contents must not survive
      list->push_back(std::make_unique<AccessPoint>());
      testing::internal::CaptureStdout();
      const int r = decoder->decodeScan(c.frame ? c.frame->data() : nullptr, c.length, c.withOut ? &list : nullptr);
      // The captured output is discarded so any decoder printing stays out of the test log.
      testing::internal::GetCapturedStdout();
      EXPECT_EQ(r, c.expected) << c.what;
      if (c.withOut && r != 0) {
        EXPECT_EQ(list, nullptr) << c.what;
      }
    }
  }
  AccessoryProtocolTarvo gen1;
  std::unique_ptr<AccessPointBatch> list;
  // The first generation has no scan frames: it returns -99 and leaves the null list as it was.
  EXPECT_EQ(gen1.decodeScan(good.data(), good.size(), &list), -99);
  EXPECT_EQ(list, nullptr);
}

TEST(ScanDecoding, WorksWithoutAScreenLog) {
  AccessoryProtocolTarvo2 decoder;
  const Frame f = scanFrame({Record().sealed()});
  std::unique_ptr<AccessPointBatch> list;
  // No setScreenLog call, so decoding must work with no log attached.
  ASSERT_EQ(decoder.decodeScan(f.data(), f.size(), &list), 0);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->size(), 1u);
}

// Dual band: a connected model unless a test says otherwise.
class ScanDualBand : public ::testing::Test {
 protected:
  // Connected by default, so demo renaming stays off unless a test disconnects the model.
  void SetUp() override { model.setConnected(true); }
  AnalyzerModel model;
  // Declared after model, so model is built first and destroyed last, outliving the decoder that
  // holds its address.
  AccessoryProtocolTarvo25 decoder{&model};
};

TEST_F(ScanDualBand, FiveGigahertzRecordCarriesAuxiliaryBytesAndPhyText) {
  Record r;
  // Band 0 with width word 0x0E00 gives 40 MHz and secondary 2. Phy byte 0xFC keeps only the N, A
  // and AC bits, alt bytes 50/51 become altA/altB, and the flags give 4 with cipher 1.
  r.channel(36).band(0).width(0x0E00).ssid("Office5").phy(0xFC).alt(38, 42).security(0x00400002);
  const Decoded d = decode(decoder, scanFrame({r.sealed()}));
  ASSERT_EQ(d.size(), 1u);
  const AccessPoint& ap = d.at(0);
  EXPECT_EQ(ap.band, BAND_5G);
  EXPECT_EQ(ap.channel, 36);
  EXPECT_EQ(ap.phyModes, PHY_N | PHY_A | PHY_AC);
  EXPECT_EQ(ap.altA, 38);
  EXPECT_EQ(ap.altB, 42);
  EXPECT_EQ(ap.bandwidthMHz, 40);
  EXPECT_EQ(ap.secondaryChannel, 2);
  // Dual-band 5 GHz lines append the PHY text, two spaces, and the raw width word as four hex
  // digits.
  EXPECT_EQ(d.log, (Lines{"--------------", "0) Office5 CH: 36 BW:40 SB:2 Alt: 38 42 Sec 4 Enc: 1 a/n/ac/  0e00"}));
}

TEST_F(ScanDualBand, PhyModeTextInFixedOrder) {
  // The text always follows the order a, b, g, n, ac, whatever the bit order: 0x18 gives a/ac/ and
  // 0x1F all five. Bits 0xE0 add nothing, and an empty text still leaves the separating spaces.
  const std::pair<uint8_t, const char*> cases[] = {
      {0x00, ""}, {0x01, "b/"}, {0x03, "b/g/"}, {0x1F, "a/b/g/n/ac/"}, {0x18, "a/ac/"}, {0xE0, ""}};
  std::vector<std::array<uint8_t, 64>> records;
  // Width word 0x0100 is no known bandwidth, so every line reads BW:-1 and only the PHY text
  // varies.
  for (auto [phy, text] : cases) records.push_back(Record().band(0).width(0x0100).phy(phy).alt(0, 0).sealed());
  const Decoded d = decode(decoder, scanFrame(records));
  ASSERT_EQ(d.log.size(), 1 + std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(d.log[1 + i], std::to_string(i) + ") HomeNet CH: 6 BW:-1 SB:1 Alt: 0 0 Sec 4 Enc: 3 " + cases[i].second +
                                "  0100");
}

TEST_F(ScanDualBand, TwoPointFourGigahertzRecordsAreNotLogged) {
  // The default band byte 1 makes a 2.4 GHz record. The dual-band decoder lists it but writes no
  // log line for it.
  const Decoded d = decode(decoder, scanFrame({Record().phy(0x07).sealed()}));
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d.at(0).phyModes, 0x07);  // the bit set, not the single-band codes
  EXPECT_EQ(d.log, Lines{"--------------"});
}

TEST_F(ScanDualBand, EmptyRecordsAreSkippedSilently) {
  // Records with an all-zero BSSID, channel 0 or channel 0xFF count as empty and are dropped with
  // no log or stdout line. Frame indexes are kept, so the survivors log as 3) and 4).
  const Decoded d = decode(decoder, scanFrame({
                                        Record().bssid({0, 0, 0, 0, 0, 0}).band(0).sealed(),
                                        Record().channel(0).band(0).sealed(),
                                        Record().channel(0xFF).band(0).sealed(),
                                        Record().ssid("Real").band(0).sealed(),
                                        Record().bssid({0, 0, 0, 0, 0, 1}).channel(1).band(0).sealed(),
                                    }));
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d.at(0).ssidText(), "Real");
  EXPECT_EQ(d.at(1).channel, 1);
  ASSERT_EQ(d.log.size(), 3u);
  EXPECT_EQ(d.log[1].substr(0, 8), "3) Real ");
  EXPECT_EQ(d.log[2].substr(0, 3), "4) ");
  EXPECT_EQ(d.stdoutText, "");
}

TEST_F(ScanDualBand, DemoAccessPointsAreRenamedOnlyWhileDisconnected) {
  const std::array<uint8_t, 6> demoA{0xE0, 0x91, 0xF5, 0x76, 0x83, 0x22};
  const std::array<uint8_t, 6> demoB{0xE0, 0x91, 0xF5, 0x76, 0x83, 0x23};
  const std::array<uint8_t, 6> other{0xE0, 0x91, 0xF5, 0x76, 0x83, 0x24};
  const Frame f = scanFrame({Record().bssid(demoA).ssid("Recorded Network Name").band(0).sealed(),
                             Record().bssid(demoB).ssid("X").sealed(), Record().bssid(other).sealed()});
  // One decoder decodes the same frame twice, reading the model's connection state on each decode.
  const Decoded live = decode(decoder, f);
  model.setConnected(false);
  const Decoded demo = decode(decoder, f);
  ASSERT_EQ(live.size(), 3u);
  ASSERT_EQ(demo.size(), 3u);

  EXPECT_EQ(live.at(0).ssidText(), "Recorded Network Name");
  // Only the two demo BSSIDs are renamed, on either band: demoB's record is 2.4 GHz. The third
  // address, one higher, keeps HomeNet.
  EXPECT_EQ(demo.at(0).ssidText(), "Free WiFi");
  EXPECT_EQ(demo.at(0).ssidLength, 9);
  std::array<uint8_t, 32> expectedSsid{};
  std::memcpy(expectedSsid.data(), "Free WiFi", 9);
  EXPECT_EQ(demo.at(0).ssid, expectedSsid);  // the rest of the old name is cleared
  // Everything but the name is as decoded.
  AccessPoint renamed = demo.at(0);
  renamed.ssid = live.at(0).ssid;
  renamed.ssidLength = live.at(0).ssidLength;
  EXPECT_EQ(renamed, live.at(0));

  EXPECT_EQ(demo.at(1).ssidText(), "Free WiFi");
  EXPECT_EQ(demo.at(2).ssidText(), "HomeNet");
  EXPECT_EQ(demo.log[1].substr(0, 13), "0) Free WiFi ");
}

TEST_F(ScanDualBand, AtMostTwentyRecordsAFrame) {
  // Twenty records make a 1284-byte frame, the most the dual-band decoder accepts.
  std::vector<std::array<uint8_t, 64>> records(20, Record().sealed());
  Frame twenty = scanFrame(records);
  EXPECT_EQ(decoder.frameLength(twenty.data(), twenty.size()), 4 + 64 * 20);
  EXPECT_EQ(decode(decoder, twenty).size(), 20u);

  records.push_back(Record().sealed());
  Frame many = scanFrame(records);
  // Four header bytes are enough to read the count of 21 and reject the frame with -99.
  EXPECT_EQ(decoder.frameLength(many.data(), 4), -99);
  EXPECT_EQ(decoder.frameLength(many.data(), many.size()), -99);
  const Decoded d = decode(decoder, many);
  EXPECT_EQ(d.result, -99);
  EXPECT_EQ(d.list, nullptr);

  AccessoryProtocolTarvo2 gen2;  // the second generation has no such limit
  EXPECT_EQ(gen2.frameLength(many.data(), many.size()), many.size());
  EXPECT_EQ(decode(gen2, many).size(), 21u);
}

// The log lines are put together piece by piece: over random records of both layouts (every
// width word, signed fields at their extremes, SSIDs with NULs, over-long length bytes, bad
// checksums), each line must read as the C library's format of the decoded fields does.
TEST(ScanLogLines, ReadAsThePrintfFormatOfTheDecodedFields) {
  AccessoryProtocolTarvo2 second;
  AccessoryProtocolTarvo25 dual;
  // A fixed seed and a linear congruential step make every run generate the same records. next()
  // drops the low 8 bits of the state.
  uint32_t x = 4242;
  auto next = [&x] {
    x = x * 1103515245u + 12345u;
    return x >> 8;
  };
  for (int frame = 0; frame < 60; ++frame) {
    SCOPED_TRACE(frame);
    // Odd frames go to the dual-band decoder with at most 20 records, its limit, and even frames
    // go to the second generation with up to 40.
    const bool dualBand = frame % 2 == 1;
    std::vector<std::array<uint8_t, 64>> records;
    const int count = 1 + static_cast<int>(next() % (dualBand ? 20 : 40));
    for (int i = 0; i < count; ++i) {
      Record r;
      // Random bytes 1-63 come before the security and SSID overrides, so widths, channels, bands
      // and signed fields take arbitrary values.
      for (size_t k = 1; k < 64; ++k) r.set(k, static_cast<uint8_t>(next()));
      // A third of the records get flags that decode to -1, so negative values pass through the
      // format.
      if (next() % 3 == 0) r.security(next() % 2 ? 0xFFFFFFFFu : 0x80000000u);
      std::string name;
      // Names of up to 39 bytes, about a quarter of them NULs; ssid() cuts anything past 32. A
      // quarter of the records then get a random length byte up to 255.
      for (uint32_t n = next() % 40; n > 0; --n) name.push_back(static_cast<char>(next() % 4 == 0 ? 0 : 'A' + next() % 58));
      r.ssid(name, next() % 4 == 0 ? static_cast<int>(next() % 256) : -1);
      // One record in nine is sealed with remainder 1 so that it fails the checksum.
      records.push_back(r.sealed(next() % 9 == 0 ? 1 : 0));
    }
    const Decoded d = decode(dualBand ? static_cast<AccessoryProtocol&>(dual) : second, scanFrame(records));
    ASSERT_EQ(d.result, 0);
    Lines expected = {"--------------"};
    std::string expectedStdout;
    size_t listed = 0;
    for (int i = 0; i < count; ++i) {
      uint8_t sum = 0;
      // Sums all 64 bytes, checksum included. A nonzero sum means a failed record, expected on
      // stdout by frame index and nowhere else.
      for (uint8_t b : records[static_cast<size_t>(i)]) sum = static_cast<uint8_t>(sum + b);
      char line[512];
      if (sum != 0) {
        std::snprintf(line, sizeof line, "!!!!!SSID: %d Checksum failed.\n", i);
        expectedStdout += line;
        continue;
      }
      const auto& rec = records[static_cast<size_t>(i)];
      // The dual-band decoder's empty-record rule: channel 0 or 0xFF, or an all-zero BSSID.
      const bool empty = rec[1] == 0 || rec[1] == 0xFF || std::all_of(rec.begin() + 4, rec.begin() + 10, [](uint8_t b) { return b == 0; });
      if (dualBand && empty) continue;  // skipped without a line
      ASSERT_LT(listed, d.size());
      const AccessPoint& ap = d.at(listed++);
      // The precision comes from the decoded length, clamped again to 32. Under %.*s a NUL inside
      // the name also ends the printed text, so the log must stop there too.
      const int length = std::min<int>(ap.ssidLength, 32);
      const char* ssid = reinterpret_cast<const char*>(ap.ssid.data());
      if (!dualBand) {
        std::snprintf(line, sizeof line, "%d) %.*s CH: %d BW:%d SB:%d Alt: %d %d Sec %d Enc: %d", i, length, ssid,
                      ap.channel, ap.bandwidthMHz, ap.secondaryChannel, ap.altA, ap.altB, ap.security, ap.cipher);
      } else if (ap.band == BAND_5G) {
        // The hex word comes from raw record bytes 10-11, not from the decoded bandwidth.
        std::snprintf(line, sizeof line, "%d) %.*s CH: %d BW:%d SB:%d Alt: %d %d Sec %d Enc: %d %s  %.4x", i, length,
                      ssid, ap.channel, ap.bandwidthMHz, ap.secondaryChannel, ap.altA, ap.altB, ap.security, ap.cipher,
                      phyModeText(ap.phyModes).c_str(), static_cast<unsigned>(rec[10] << 8 | rec[11]));
      } else {
        // On the dual-band decoder a 2.4 GHz record is listed but gets no line.
        continue;
      }
      expected.push_back(line);
    }
    // Every listed entry must have been matched to a checksum-good, non-empty record.
    EXPECT_EQ(listed, d.size());
    EXPECT_EQ(d.log, expected);
    EXPECT_EQ(d.stdoutText, expectedStdout);
  }
}

}  // namespace
}  // namespace tarvo
