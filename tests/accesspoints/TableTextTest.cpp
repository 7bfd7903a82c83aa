// The tables' cell texts, RSSI bars, SSID sanitising and row layout, without a display.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "accesspoints/model/Utilization.h"
#include "accesspoints/presentation/TableRows.h"
#include "accesspoints/presentation/TableText.h"

namespace tarvo {
namespace {

// Copies at most the field's bytes. The length byte defaults to the byte count but can be set
// apart from it to build mismatched records.
AccessPoint withSsid(const std::string& bytes, int length = -1) {
  AccessPoint ap;
  std::memcpy(ap.ssid.data(), bytes.data(), std::min(bytes.size(), ap.ssid.size()));
  ap.ssidLength = static_cast<uint8_t>(length < 0 ? bytes.size() : length);
  return ap;
}

// Whether a string is well-formed UTF-8 without control characters.
bool cleanUtf8(const std::string& s) {
  // Each step consumes one code point.
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<uint8_t>(s[i]);
    // C0 controls and DEL are refused wherever they appear.
    if (b < 0x20 || b == 0x7F) return false;
    // n is the number of continuation bytes that the lead byte announces.
    size_t n = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    // A continuation byte (0x80..0xBF), 0xC0 or 0xC1 cannot start a sequence.
    if (b >= 0x80 && b < 0xC2) return false;
    // For n of 0 the added 1 keeps this false. Otherwise it fails when the last continuation byte,
    // at i + n, would lie past the end.
    if (i + n >= s.size() + (n == 0)) return false;
    for (size_t k = 1; k <= n; ++k)
      if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n + 1;
  }
  return true;
}

// UTF-8 bytes of U+FFFD, the replacement character.
const std::string FFFD = "\xEF\xBF\xBD";

// Bad input becomes one mark per offending byte: truncated E2 82 gives two, overlong C0 AF two, an
// encoded surrogate three and F4 90 80 80 four. The C1 control C2 85 gives a single mark. Each
// result must also pass cleanUtf8.
TEST(SsidText, BadBytesBecomeReplacementMarksAndNothingPastTheRecordIsRead) {
  struct Case {
    const char* what;
    AccessPoint ap;
    std::string shown;
  } cases[] = {
      {"plain", withSsid("HomeNet"), "HomeNet"},
      {"empty", withSsid(""), ""},
      {"UTF-8 kept", withSsid("Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xB6"), "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xB6"},
      {"newline and tab", withSsid("a\nb\tc"), "a" + FFFD + "b" + FFFD + "c"},
      {"DEL and C1 controls", withSsid("x\x7Fy\xC2\x85z"), "x" + FFFD + "y" + FFFD + "z"},
      {"stray continuation byte", withSsid("a\x80" "b"), "a" + FFFD + "b"},
      {"Latin-1 byte", withSsid("caf\xE9"), "caf" + FFFD},
      {"truncated sequence at the end", withSsid("ab\xE2\x82"), "ab" + FFFD + FFFD},
      {"overlong encoding", withSsid("\xC0\xAF" "a"), FFFD + FFFD + "a"},
      {"encoded surrogate", withSsid("\xED\xA0\x80"), FFFD + FFFD + FFFD},
      {"beyond U+10FFFF", withSsid("\xF4\x90\x80\x80"), FFFD + FFFD + FFFD + FFFD},
      {"length shorter than the bytes", withSsid("HomeNetwork", 4), "Home"},
      {"stops at a NUL", withSsid(std::string("ab\0cd", 5)), "ab"},
  };
  for (const Case& c : cases) {
    const std::string s = displaySsid(c.ap);
    EXPECT_EQ(s, c.shown) << c.what;
    EXPECT_TRUE(cleanUtf8(s)) << c.what;
  }
}

TEST(SsidText, ThirtyTwoBytesWithoutTerminatorAndAnOversizedLengthStayInTheField) {
  // A full 32-byte field is shown whole with no terminator.
  AccessPoint ap = withSsid(std::string(32, 'Z'));
  EXPECT_EQ(displaySsid(ap), std::string(32, 'Z'));
  // A length byte beyond the field: the bytes after the record (the BSSID here) are never read.
  ap.ssidLength = 255;
  ap.bssid = {'!', '!', '!', '!', '!', '!'};
  EXPECT_EQ(displaySsid(ap), std::string(32, 'Z'));
  // Every byte value at the last position of a full field.
  for (int b = 0; b < 256; ++b) {
    AccessPoint edge = withSsid(std::string(31, 'a') + char(b));
    EXPECT_TRUE(cleanUtf8(displaySsid(edge))) << b;
  }
}

// Codes 0..4 read OPEN, WPS, WEP, WPA and WPA2, and any other code reads ?. The lock shows for
// every code but open; for WPS it shows only with a nonzero cipher.
TEST(CellText, SecurityAndTheLockIcon) {
  struct Case {
    int security, cipher;
    const char* text;
    bool lock;
  } cases[] = {
      {0, 0, "OPEN", false}, {0, 4, "OPEN", false}, {1, 0, "WPS", false}, {1, 2, "WPS", true},
      {2, 0, "WEP", true},   {3, 0, "WPA", true},   {4, 4, "WPA2", true}, {5, 0, "?", true},
      {-1, -1, "?", true},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(securityText(c.security), c.text) << c.security;
    EXPECT_EQ(lockIconShown(c.security, c.cipher), c.lock) << c.security << "/" << c.cipher;
  }
}

TEST(CellText, ModeChannelFrequencyCountAndRssi) {
  // Bits are listed in a, b, g, n, ac order, and 0xFF shows only those five.
  EXPECT_EQ(modeText(PHY_B | PHY_G | PHY_N), "b/g/n");
  EXPECT_EQ(modeText(PHY_A | PHY_N | PHY_AC), "a/n/ac");
  EXPECT_EQ(modeText(PHY_B), "b");
  EXPECT_EQ(modeText(0), "");
  EXPECT_EQ(modeText(0xFF), "a/b/g/n/ac");

  AccessPoint ap;
  ap.band = BAND_2G4;
  ap.channel = 6;
  ap.bandwidthMHz = 40;
  ap.secondaryChannel = 1;
  // The L/U suffix appears only at 40 MHz: secondary 1 gives L, 2 gives U.
  EXPECT_EQ(channelLabel(ap), "6L");
  ap.secondaryChannel = 2;
  EXPECT_EQ(channelLabel(ap), "6U");
  ap.bandwidthMHz = 20;
  EXPECT_EQ(channelLabel(ap), "6");

  // Band 0 uses 2407 + 5 c MHz for channels 1..13 and 2484 for 14, and band 1 uses 5000 + 5 c. An
  // unlisted channel or band prints 0.000.
  struct Freq {
    int band, channel;
    const char* text;
  } freqs[] = {{0, 1, "2.412"}, {0, 6, "2.437"}, {0, 13, "2.472"}, {0, 14, "2.484"}, {0, 0, "0.000"},
               {0, 99, "0.000"}, {1, 36, "5.180"}, {1, 165, "5.825"}, {3, 6, "0.000"}};
  for (const Freq& f : freqs) {
    ap.band = f.band;
    ap.channel = static_cast<uint16_t>(f.channel);
    EXPECT_EQ(frequencyText(ap), f.text) << f.band << "/" << f.channel;
  }
  EXPECT_EQ(countText(99), "99");
  EXPECT_EQ(rssiText(-67.4f), "-67 dBm");
  EXPECT_EQ(rssiText(std::nanf("")), "-- dBm");
  EXPECT_EQ(totalsText(0, 7), "Total AP: 0 Total Scan: 7");
  // A sort mark is appended only when the second flag is set: - when the third is true, + when it
  // is false.
  EXPECT_EQ(headerTitle("RSSI", true, true), "RSSI-");
  EXPECT_EQ(headerTitle("SSID", true, false), "SSID+");
  EXPECT_EQ(headerTitle("CH.", false, true), "CH.");
}

// Fill is 10% at -90 dBm or weaker and 100% at -30 or stronger. Green rises from 0 at -90 to 255
// at -60, and red falls from 255 at -60 to 0 at -30, so -75 and -45 give 127. NaN is drawn like
// the weakest signal.
TEST(CellText, RssiBarFillAndColour) {
  struct Case {
    float rssi;
    float percent;
    int red, green;
  } cases[] = {
      {-100, 10, 255, 0}, {-90, 10, 255, 0}, {-75, 30, 255, 127}, {-60, 50, 255, 255},
      {-45, 75, 127, 255}, {-30, 100, 0, 255}, {-10, 100, 0, 255}, {std::nanf(""), 10, 255, 0},
  };
  for (const Case& c : cases) {
    const RssiBar bar = rssiBar(c.rssi);
    EXPECT_NEAR(bar.percent, c.percent, 1e-3) << c.rssi;
    EXPECT_EQ(bar.red, c.red) << c.rssi;
    EXPECT_EQ(bar.green, c.green) << c.rssi;
    EXPECT_EQ(bar.blue, 0) << c.rssi;
  }
}

TEST(CellText, GradeTexts) {
  // Percentages are whole numbers clamped to 0..100, with NaN as 0; the compact form puts the
  // grade letter first.
  EXPECT_EQ(gradePercentText(93.4f), "93%");
  EXPECT_EQ(gradePercentText(120.0f), "100%");
  EXPECT_EQ(gradePercentText(std::nanf("")), "0%");
  EXPECT_EQ(compactGradeText(93.0f), "A(93%)");
  EXPECT_EQ(compactGradeText(0.0f), "F(0%)");
}

// Entries are owned through unique_ptr, so references returned by add stay valid as the list
// grows. describe shows entry rows as #index and other rows by their text, joined by |.
class RowsTest : public ::testing::Test {
 protected:
  AccessPoint& add(int band, uint8_t id) {
    auto ap = std::make_unique<AccessPoint>();
    ap->band = band;
    ap->bssid = {0x02, 0, 0, 0, 0, id};
    list.push_back(std::move(ap));
    return *list.back();
  }
  static std::string describe(const SectionedRows& rows) {
    std::string out;
    for (int r = 0; r < rows.rowCount(); ++r) {
      const TableRow row = rows.row(r);
      if (!out.empty()) out += " | ";
      out += row.kind == RowKind::Entry ? "#" + std::to_string(row.index) : std::string(row.text);
    }
    return out;
  }
  AccessPointVector list;
};

// With no entries each band still gets its title and a placeholder. Past the end, row(4) is a
// placeholder and row(-1) has index -1.
TEST_F(RowsTest, EmptyListShowsTwoTitlesAndTwoPlaceholders) {
  SsidTableRows rows;
  rows.rebuild(list, BAND_2G4);
  EXPECT_EQ(rows.rowCount(), 4);
  EXPECT_EQ(describe(rows), "2.4GHz SSID List | No SSID to display | 5GHz SSID List | No SSID to display");
  EXPECT_EQ(rows.row(0).kind, RowKind::Title);
  EXPECT_EQ(rows.row(1).kind, RowKind::Placeholder);
  EXPECT_EQ(rows.row(4).kind, RowKind::Placeholder) << "past the end";
  EXPECT_EQ(rows.row(-1).index, -1);
}

// Indices are list positions. Band 9 belongs to neither section, so four entries give three entry
// rows plus two titles.
TEST_F(RowsTest, SectionsByBandInListOrderWithTheShownBandFirst) {
  add(0, 1);
  add(1, 2);
  add(0, 3);
  add(9, 4);  // neither band
  SsidTableRows rows;
  rows.rebuild(list, BAND_2G4);
  EXPECT_EQ(describe(rows), "2.4GHz SSID List | #0 | #2 | 5GHz SSID List | #1");
  rows.rebuild(list, BAND_5G);
  EXPECT_EQ(describe(rows), "5GHz SSID List | #1 | 2.4GHz SSID List | #0 | #2");
  EXPECT_EQ(rows.sectionBand(0), BAND_5G);
  EXPECT_EQ(rows.rowCount(), 5);
}

// Only the 2.4 GHz entries #0 and #2 appear. Selected entries move to the first section in list
// order, not selection order, and an emptied section shows its placeholder.
TEST_F(RowsTest, UtilisationSectionsSplitBySelectionAndLeaveOutFiveGigahertz) {
  ScanStatistics stats;
  add(0, 1);
  add(1, 2);
  add(0, 3);
  UtilizationTableRows rows;
  rows.rebuild(list, stats);
  EXPECT_EQ(describe(rows), "Selected for Optimization | Press Edit to add access point | SSID List | #0 | #2");
  ASSERT_TRUE(addToSelection(stats, list[2]->bssid));
  rows.rebuild(list, stats);
  EXPECT_EQ(describe(rows), "Selected for Optimization | #2 | SSID List | #0");
  ASSERT_TRUE(addToSelection(stats, list[0]->bssid));
  rows.rebuild(list, stats);
  EXPECT_EQ(describe(rows), "Selected for Optimization | #0 | #2 | SSID List | No SSID to display");
  EXPECT_EQ(rows.row(1).section, UtilizationTableRows::SELECTED);
  EXPECT_EQ(rows.row(4).section, UtilizationTableRows::OTHERS);
}

// A row index is a list position from rebuild time, so once the list shrinks resolveEntry gives
// null for it, as it does for -1.
TEST_F(RowsTest, IndicesThatNoLongerResolve) {
  add(0, 1);
  SsidTableRows rows;
  rows.rebuild(list, BAND_2G4);
  EXPECT_TRUE(resolveEntry(list, rows.row(1).index));
  list.clear();  // the list shrank after the reload
  EXPECT_EQ(resolveEntry(list, rows.row(1).index), nullptr);
  EXPECT_EQ(resolveEntry(list, -1), nullptr);
}

}  // namespace
}  // namespace tarvo
