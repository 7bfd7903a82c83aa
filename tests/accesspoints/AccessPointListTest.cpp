/*
 * Tests the access-point list operations on an AnalyzerModel. mergeScan folds scan batches into
 * model.accessPoints by BSSID. ageAccessPoints and clearAccessPoints remove entries,
 * sortAccessPoints orders them by a column criterion, and selectSortColumn picks the column and
 * direction for either table. The fixture gives the device band floors of -95 and -88 dBm, which
 * new markers rise from. Records come from record, and idsOf reads the list order back through the
 * last BSSID byte. The merge is also checked against a plain reference walk over random scans,
 * with sorting and aging between scans.
 */
#include "accesspoints/model/AccessPointList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "accesspoints/model/Utilization.h"

namespace tarvo {
namespace {

using Criteria = SpectrumSettings::SSIDSortCriteria;
// A fixed scan time in milliseconds, so lastSeenMs values and aging thresholds can be compared
// exactly.
constexpr int64_t NOW = 1'700'000'000'000;

// Builds a record whose BSSID is 02:00:00:00:00:id, so the last byte identifies it. The SSID is
// copied without a terminator and ssidLength holds its byte count. The channel is fixed at 6.
std::unique_ptr<AccessPoint> record(uint8_t id, float rssi = -60.0f, const char* ssid = "net", int band = 0) {
  auto ap = std::make_unique<AccessPoint>();
  ap->bssid = {0x02, 0, 0, 0, 0, id};
  ap->rssi = rssi;
  ap->band = band;
  ap->channel = 6;
  ap->ssidLength = static_cast<uint8_t>(std::strlen(ssid));
  std::memcpy(ap->ssid.data(), ssid, ap->ssidLength);
  return ap;
}

// Moves the records into the batch type mergeScan takes, keeping their order, including any null
// entries.
AccessPointBatch batchOf(std::vector<std::unique_ptr<AccessPoint>> records) {
  AccessPointBatch batch;
  for (auto& r : records) batch.push_back(std::move(r));
  return batch;
}

// Reads only the last BSSID byte, so it identifies entries only for BSSIDs built by record.
std::vector<uint8_t> idsOf(const AnalyzerModel& model) {
  std::vector<uint8_t> ids;
  for (const auto& e : model.accessPoints) ids.push_back(e->bssid[5]);
  return ids;
}

class AccessPointListTest : public ::testing::Test {
 protected:
  // Band 0 gets a floor of -95 dBm and band 1 a floor of -88 dBm; the merge starts new markers
  // from these floors.
  void SetUp() override {
    DeviceInfo info;
    info.band1MinDbm = -95.0f;
    info.band2MinDbm = -88.0f;
    model.setDeviceInfo(info);
  }
  void merge(std::vector<std::unique_ptr<AccessPoint>> records, int64_t now = NOW) {
    mergeScan(model, batchOf(std::move(records)), now);
  }
  // at() throws on an index past the list, so a short list fails the test instead of reading out
  // of range.
  AccessPoint& entry(size_t i) { return *model.accessPoints.at(i); }

  AnalyzerModel model;
};

TEST_F(AccessPointListTest, NewEntriesRiseFromTheBottomOfTheirBand) {
  std::vector<std::unique_ptr<AccessPoint>> records;
  records.push_back(record(1, -40.0f, "a", 0));
  records.push_back(record(2, -50.0f, "b", 1));
  records.push_back(record(3, -55.0f, "c", 7));  // no such band: takes the 2.4 GHz bottom
  merge(std::move(records));
  ASSERT_EQ(model.accessPoints.size(), 3u);
  // The expected floors by band: band 0 takes -95, band 1 takes -88, and the unknown band 7 also
  // takes -95.
  const float bottoms[] = {-95.0f, -88.0f, -95.0f};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const AccessPoint& e = entry(i);
    EXPECT_EQ(e.lastSeenMs, NOW);
    EXPECT_EQ(e.sightings, 1u);
    EXPECT_EQ(e.markerStartDbm, bottoms[i]);
    EXPECT_EQ(e.markerDbm, bottoms[i]);
    EXPECT_EQ(e.markerTargetDbm, e.rssi);
    // The marker colour must be opaque, and its red, green and blue channels must sum to at least
    // 240.
    EXPECT_EQ(e.markerColor[3], 255);
    EXPECT_GE(e.markerColor[0] + e.markerColor[1] + e.markerColor[2], 240);
  }
}

TEST_F(AccessPointListTest, BandWithoutRangeStartsMarkerAtTheSignal) {
  DeviceInfo info;
  // With no floor for band 1, the marker has nowhere to rise from and starts at the record's own
  // -47 dBm.
  info.band2MinDbm = notAvailable();
  model.setDeviceInfo(info);
  std::vector<std::unique_ptr<AccessPoint>> records;
  records.push_back(record(1, -47.0f, "x", 1));
  merge(std::move(records));
  EXPECT_EQ(entry(0).markerDbm, -47.0f);
}

TEST_F(AccessPointListTest, KnownBssidUpdatesItsEntryInPlace) {
  std::vector<std::unique_ptr<AccessPoint>> first;
  first.push_back(record(1));
  first.push_back(record(2, -70.0f, "old"));
  first.push_back(record(3));
  // This first merge is five seconds earlier, so the second merge's change of lastSeenMs to NOW is
  // visible.
  merge(std::move(first), NOW - 5000);
  AccessPoint& listed = entry(1);
  // These stand in for state set by other layers. Only the marker position carries over, becoming
  // the start of the next rise; the utilisation fields are replaced.
  listed.markerDbm = -72.5f;  // the marker layer moved it
  listed.grade = 80.0f;
  listed.utilization = 12.0f;
  listed.suggestionHistory = {6};
  const auto color = listed.markerColor;

  auto update = record(2, -50.0f, "renamed");
  update->security = SECURITY_WPA2;
  std::vector<std::unique_ptr<AccessPoint>> second;
  second.push_back(std::move(update));
  merge(std::move(second));

  // The updated entry stays in the middle of the list; it is not moved to the end.
  ASSERT_EQ(idsOf(model), (std::vector<uint8_t>{1, 2, 3}));
  const AccessPoint& e = entry(1);
  EXPECT_EQ(e.sightings, 2u);
  EXPECT_EQ(e.lastSeenMs, NOW);
  // The colour is kept. The marker starts from where it was (-72.5) and heads for the new signal
  // (-50).
  EXPECT_EQ(e.markerColor, color);
  EXPECT_EQ(e.markerStartDbm, -72.5f);
  EXPECT_EQ(e.markerDbm, -72.5f);
  EXPECT_EQ(e.markerTargetDbm, -50.0f);
  EXPECT_EQ(e.rssi, -50.0f);
  EXPECT_EQ(e.ssidText(), "renamed");
  EXPECT_EQ(e.security, SECURITY_WPA2);
  // The utilisation results are the new record's (cleared) until the next pass.
  EXPECT_EQ(e.grade, 0.0f);
  EXPECT_EQ(e.utilization, 0.0f);
  EXPECT_TRUE(e.suggestionHistory.empty());
}

// The count column has four digits: a count past 9999 stays at 9999 instead of jumping to 99.
TEST_F(AccessPointListTest, SightingsSaturateAt9999) {
  std::vector<std::unique_ptr<AccessPoint>> first;
  first.push_back(record(1));
  first.push_back(record(2));
  merge(std::move(first));
  // The first merge below takes 9998 to 9999. After that, both entries stay at 9999 through the
  // remaining merges.
  entry(0).sightings = 9998;
  entry(1).sightings = 9999;
  for (int scan = 0; scan < 3; ++scan) {
    std::vector<std::unique_ptr<AccessPoint>> again;
    again.push_back(record(1));
    again.push_back(record(2));
    merge(std::move(again));
  }
  EXPECT_EQ(entry(0).sightings, 9999u);
  EXPECT_EQ(entry(1).sightings, 9999u);
}

// An empty list takes its first batch as is, so the two record(1) copies become two entries. Once
// the list holds anything, the second record(1) of a batch merges into the entry the first one
// created, giving two sightings.
TEST_F(AccessPointListTest, DuplicatesInTheFirstBatchAreKeptButLaterOnesMerge) {
  std::vector<std::unique_ptr<AccessPoint>> first;
  first.push_back(record(1));
  first.push_back(record(1));
  merge(std::move(first));
  EXPECT_EQ(idsOf(model), (std::vector<uint8_t>{1, 1}));

  // The list is seeded after clearing so the duplicate batch below is not a first batch.
  clearAccessPoints(model);
  std::vector<std::unique_ptr<AccessPoint>> seed;
  seed.push_back(record(9));
  merge(std::move(seed));
  std::vector<std::unique_ptr<AccessPoint>> later;
  later.push_back(record(1));
  later.push_back(record(1));
  merge(std::move(later));
  EXPECT_EQ(idsOf(model), (std::vector<uint8_t>{9, 1}));
  EXPECT_EQ(entry(1).sightings, 2u);
}

// The merge looks entries up by BSSID: against the rule written plainly (the first entry with
// the BSSID takes the record, else it is appended), over random scans of a few hundred BSSIDs
// that differ in one byte or another, with duplicates inside a batch and inside the list (the
// first batch keeps its own), sorting and aging in between. Order, count and every merged
// field must agree after each scan.
TEST_F(AccessPointListTest, MergeAgreesWithAWalkAlongTheList) {
  std::vector<AccessPoint> expected;  // the reference list
  // A linear congruential generator seeded with 99. The shift drops the low bits, whose cycles are
  // short.
  uint32_t x = 99;
  auto next = [&x] {
    x = x * 1103515245u + 12345u;
    return x >> 8;
  };
  // Maps a number to a BSSID in which neighbouring numbers also differ in the first and middle
  // bytes, so a lookup that compares only part of the address would merge the wrong entries.
  auto bssidOf = [](uint32_t n) {
    // Neighbouring numbers differ in several bytes: the low byte, one in the middle, the first.
    return Bssid{static_cast<uint8_t>(n % 3), 0x11, static_cast<uint8_t>(n / 7), 0x22, static_cast<uint8_t>(n >> 8),
                 static_cast<uint8_t>(n)};
  };
  int64_t now = NOW;
  for (int scan = 0; scan < 120; ++scan) {
    SCOPED_TRACE(scan);
    // Each scan is 1 to 21 seconds after the previous one.
    now += 1000 + next() % 20000;
    // Scan 0 spreads 40 records over 30 BSSIDs, so the first batch has duplicates. Later scans
    // take up to 259 records from 700 BSSIDs, giving both new entries and matches.
    const size_t count = scan == 0 ? 40 : next() % 260;
    std::vector<std::unique_ptr<AccessPoint>> records;
    for (size_t i = 0; i < count; ++i) {
      auto ap = std::make_unique<AccessPoint>();
      ap->bssid = bssidOf(scan == 0 ? static_cast<uint32_t>(i % 30) : next() % 700);
      ap->rssi = -30.0f - static_cast<float>(next() % 60);
      ap->channel = static_cast<uint8_t>(1 + next() % 13);
      records.push_back(std::move(ap));
    }
    // The reference: the same records merged by a walk along the list.
    const bool firstBatch = expected.empty();
    for (const auto& r : records) {
      auto found = std::find_if(expected.begin(), expected.end(), [&](const AccessPoint& e) { return e.bssid == r->bssid; });
      // The reference rule: a batch arriving at an empty list is appended whole; otherwise the
      // first entry with the BSSID takes the record, or the record is appended.
      if (firstBatch || found == expected.end()) {
        AccessPoint e = *r;
        e.sightings = 1;
        e.lastSeenMs = now;
        expected.push_back(e);
      } else {
        // Adds one but never goes past MAX_SIGHTINGS. An entry already at the cap is held at
        // MAX_SIGHTINGS - 1 before the increment.
        const uint32_t sightings = std::min(found->sightings, MAX_SIGHTINGS - 1) + 1;
        // As in the in-place update test, the old marker position becomes the start of the next
        // rise.
        const float marker = found->markerDbm;
        *found = *r;
        found->sightings = sightings;
        found->markerStartDbm = marker;
        found->lastSeenMs = now;
      }
    }
    // If nothing is listed and the scan was empty, there is nothing to merge or compare.
    if (expected.empty()) continue;
    mergeScan(model, batchOf(std::move(records)), now);
    ASSERT_EQ(model.accessPoints.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      const AccessPoint& e = entry(i);
      ASSERT_EQ(e.bssid, expected[i].bssid) << i;
      ASSERT_EQ(e.sightings, expected[i].sightings) << i;
      ASSERT_EQ(e.rssi, expected[i].rssi) << i;
      ASSERT_EQ(e.channel, expected[i].channel) << i;
      ASSERT_EQ(e.lastSeenMs, expected[i].lastSeenMs) << i;
    }
    // Now and then the list is re-sorted or aged, as the table and the controller do.
    if (scan % 9 == 4) {
      // Descending by signal, strongest first, as in the reference's stable sort on rssi.
      sortAccessPoints(model, Criteria::Rssi, true);
      std::stable_sort(expected.begin(), expected.end(), [](const AccessPoint& a, const AccessPoint& b) { return a.rssi > b.rssi; });
      // Equal signals may fall in either order: take the model's order for the reference.
      for (size_t i = 0; i < expected.size(); ++i) {
        // Position by position, the reference entry matching the model's BSSID and signal is
        // swapped into place. Only reorderings among equal signals are absorbed; any other
        // mismatch fails the assertion.
        auto it = std::find_if(expected.begin() + static_cast<std::ptrdiff_t>(i), expected.end(),
                               [&](const AccessPoint& e) { return e.bssid == entry(i).bssid && e.rssi == entry(i).rssi; });
        ASSERT_NE(it, expected.end());
        std::iter_swap(expected.begin() + static_cast<std::ptrdiff_t>(i), it);
      }
    }
    if (scan % 13 == 6) {
      // Ages two minutes past the last scan. The reference drops exactly the entries whose age at
      // that time is at least ACCESS_POINT_MAX_AGE_MS, the same inclusive edge as the 180-second
      // test below.
      ageAccessPoints(model, now + 120000);
      std::erase_if(expected, [&](const AccessPoint& e) { return e.lastSeenMs + ACCESS_POINT_MAX_AGE_MS <= now + 120000; });
    }
  }
}

// The same BSSID seen on band 0 and then on band 1 stays one entry, which takes the later band and
// counts both sightings.
TEST_F(AccessPointListTest, BothBandsShareOneEntryPerBssid) {
  std::vector<std::unique_ptr<AccessPoint>> first;
  first.push_back(record(1, -60.0f, "dual", 0));
  merge(std::move(first));
  std::vector<std::unique_ptr<AccessPoint>> second;
  second.push_back(record(1, -65.0f, "dual", 1));
  merge(std::move(second));
  ASSERT_EQ(model.accessPoints.size(), 1u);
  EXPECT_EQ(entry(0).band, 1);
  EXPECT_EQ(entry(0).sightings, 2u);
}

// Null records are skipped both in a first batch and in a later one, and an empty batch changes
// nothing. The single real record keeps one sighting.
TEST_F(AccessPointListTest, EmptyBatchAndNullRecordsChangeNothing) {
  std::vector<std::unique_ptr<AccessPoint>> first;
  first.push_back(nullptr);
  first.push_back(record(1));
  merge(std::move(first));
  merge({});
  std::vector<std::unique_ptr<AccessPoint>> withNull;
  withNull.push_back(nullptr);
  merge(std::move(withNull));
  EXPECT_EQ(idsOf(model), (std::vector<uint8_t>{1}));
  EXPECT_EQ(entry(0).sightings, 1u);
}

// entry(4) is the record with id 5. After clearing, a lone record(5) at position 0 gets the same
// colour, so the colour follows the BSSID rather than the position in the list.
TEST_F(AccessPointListTest, MarkerColourIsStableForABssid) {
  std::vector<std::unique_ptr<AccessPoint>> first;
  for (uint8_t id = 1; id <= 40; ++id) first.push_back(record(id));
  merge(std::move(first));
  const auto color = entry(4).markerColor;
  clearAccessPoints(model);
  std::vector<std::unique_ptr<AccessPoint>> again;
  again.push_back(record(5));
  merge(std::move(again));
  EXPECT_EQ(entry(0).markerColor, color);
}

// The limit is inclusive: an age of 180000 ms is removed, and 179999 ms is kept. Any removal sets
// both change flags.
TEST_F(AccessPointListTest, AgingRemovesAtExactly180Seconds) {
  std::vector<std::unique_ptr<AccessPoint>> first;
  for (uint8_t id = 1; id <= 4; ++id) first.push_back(record(id));
  merge(std::move(first));
  entry(0).lastSeenMs = NOW - 180000;  // removed
  entry(1).lastSeenMs = NOW - 179999;  // kept
  entry(2).lastSeenMs = NOW - 500000;  // removed
  entry(3).lastSeenMs = NOW;           // kept
  model.runtime.apListChanged = false;
  model.runtime.apTableChanged = false;
  ageAccessPoints(model, NOW);
  EXPECT_EQ(idsOf(model), (std::vector<uint8_t>{2, 4}));
  EXPECT_TRUE(model.runtime.apListChanged);
  EXPECT_TRUE(model.runtime.apTableChanged);
}

// Clearing empties the list, resets the scan count and the utilisation skip count, and sets both
// change flags, but leaves the BSSID selection in scanStatistics.
TEST_F(AccessPointListTest, ClearKeepsTheOptimisationSelection) {
  std::vector<std::unique_ptr<AccessPoint>> first;
  first.push_back(record(1));
  merge(std::move(first));
  model.runtime.scanCount = 12;
  model.scanStatistics.utilizationSkipCount = 40;
  ASSERT_TRUE(addToSelection(model.scanStatistics, entry(0).bssid));
  model.runtime.apListChanged = false;
  model.runtime.apTableChanged = false;

  clearAccessPoints(model);
  EXPECT_TRUE(model.accessPoints.empty());
  EXPECT_EQ(model.runtime.scanCount, 0u);
  EXPECT_EQ(model.scanStatistics.utilizationSkipCount, 0);
  EXPECT_TRUE(selectionContains(model.scanStatistics, Bssid{0x02, 0, 0, 0, 0, 1}));
  EXPECT_TRUE(model.runtime.apListChanged);
  EXPECT_TRUE(model.runtime.apTableChanged);
}

// --- sorting ----------------------------------------------------------------------------------

class AccessPointSortTest : public AccessPointListTest {
 protected:
  // The sightings and grade values are written after the merge, because the merge sets sightings
  // to 1 and grade to 0 for the new entries.
  void SetUp() override {
    AccessPointListTest::SetUp();
    // id: ssid, rssi, security, phyModes, channel, sightings, grade, bssid[0]
    struct Row {
      uint8_t id;
      const char* ssid;
      float rssi;
      int32_t security;
      uint8_t phy;
      uint16_t channel;
      uint32_t count;
      float grade;
      uint8_t bssid0;
    };
    const Row rows[] = {
        {1, "abc", -70, SECURITY_WPA2, PHY_B | PHY_G, 6, 5, 40, 0x10},
        {2, "ABD", -40, SECURITY_WPS, PHY_A | PHY_N, 11, 1, 90, 0x80},
        {3, "ab", -90, SECURITY_OPEN, PHY_N, 1, 30, 10, 0x7F},
        {4, "", -55, 9, PHY_A | PHY_AC, 36, 2, 60, 0x00},
        {5, "\xC3\xA9t\xC3\xA9", -65, SECURITY_WEP, PHY_B, 3, 7, 70, 0xFF},
        {6, "Zed", -80, SECURITY_WPA, PHY_B | PHY_G | PHY_N, 13, 12, 20, 0x20},
    };
    std::vector<std::unique_ptr<AccessPoint>> records;
    for (const Row& r : rows) {
      auto ap = record(r.id, r.rssi, r.ssid);
      ap->security = r.security;
      ap->phyModes = r.phy;
      ap->channel = r.channel;
      ap->bssid[0] = r.bssid0;
      records.push_back(std::move(ap));
    }
    merge(std::move(records));
    for (size_t i = 0; i < 6; ++i) {
      entry(i).sightings = rows[i].count;
      entry(i).grade = rows[i].grade;
    }
  }
};

// No column has ties among the six rows, so each ascending order is unique and the descending one
// must be its exact reverse. In the bssid case, 0x80 and 0xFF sort last only when bytes compare
// unsigned; a signed comparison would put them first.
TEST_F(AccessPointSortTest, AscendingOrders) {
  struct Case {
    const char* name;
    int criteria;
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      // Empty first, non-ASCII before ASCII, case folded, a prefix before longer names.
      {"ssid", Criteria::Ssid, {4, 5, 3, 1, 2, 6}},
      {"security: OPEN, WEP, WPA, WPA2, WPS, other", Criteria::Security, {3, 5, 6, 1, 2, 4}},
      {"rssi: weakest first", Criteria::Rssi, {3, 6, 1, 5, 4, 2}},
      {"bssid bytes unsigned", Criteria::Bssid, {4, 1, 6, 3, 2, 5}},
      // "a/ac/" < "a/n/" < "b/" < "b/g/" < "b/g/n/" < "n/"
      {"mode text", Criteria::Mode, {4, 2, 5, 1, 6, 3}},
      {"channel", Criteria::Channel, {3, 5, 1, 2, 6, 4}},
      {"frequency sorts by channel", Criteria::Frequency, {3, 5, 1, 2, 6, 4}},
      {"count", Criteria::Count, {2, 4, 1, 5, 6, 3}},
      {"grade", Criteria::Grade, {3, 6, 1, 4, 5, 2}},
      {"grade percent", Criteria::GradePercent, {3, 6, 1, 4, 5, 2}},
  };
  for (const auto& c : cases) {
    sortAccessPoints(model, c.criteria, false);
    EXPECT_EQ(idsOf(model), c.expected) << c.name;
    sortAccessPoints(model, c.criteria, true);
    const std::vector<uint8_t> reversed(c.expected.rbegin(), c.expected.rend());
    EXPECT_EQ(idsOf(model), reversed) << c.name << " descending";
  }
}

TEST_F(AccessPointSortTest, NoneAndUnknownCriteriaKeepTheOrder) {
  const auto before = idsOf(model);
  // 0 means no sorting, and 12, 200 and -1 are not criteria; each leaves the current order
  // untouched.
  for (int criteria : {0, 12, 200, -1}) {
    sortAccessPoints(model, criteria, true);
    EXPECT_EQ(idsOf(model), before) << criteria;
  }
}

// ssidLength values of 200 and 255 claim more bytes than the SSID field holds.
TEST_F(AccessPointSortTest, DamagedSsidLengthStaysInsideTheField) {
  entry(0).ssidLength = 200;
  entry(1).ssidLength = 255;
  sortAccessPoints(model, Criteria::Ssid, false);  // must not read past the 32 bytes
  EXPECT_EQ(model.accessPoints.size(), 6u);
}

// The third entry (id 3, grade 10) gets a NaN grade. The sort must still finish, and the test
// expects id 3 at the front.
TEST_F(AccessPointSortTest, NaNGradeDoesNotBreakTheSort) {
  entry(2).grade = notAvailable();
  sortAccessPoints(model, Criteria::Grade, false);
  EXPECT_EQ(idsOf(model).front(), 3);
}

// --- header rule ------------------------------------------------------------------------------

TEST(SelectSortColumn, RssiHeaderToggles) {
  // Starts from SSID ascending, so the first RSSI tap is a change of column.
  AnalyzerModel model;
  model.spectrum.ssidSortKey = Criteria::Ssid;
  model.spectrum.ssidSortDescending = 0;
  struct Step {
    int tap;
    uint8_t key;
    bool descending;
  };
  const Step steps[] = {
      {Criteria::Rssi, Criteria::Rssi, true},   // a new RSSI column starts strongest first
      {Criteria::Rssi, Criteria::Rssi, false},  // tapping it again flips it
      {Criteria::Ssid, Criteria::Ssid, false},  // any other new column starts ascending
      {Criteria::Ssid, Criteria::Ssid, true},
      {Criteria::Count, Criteria::Count, false},
  };
  for (const auto& s : steps) {
    model.runtime.apListChanged = false;
    // Each tap on the SSID table must set apListChanged, which is cleared before every tap.
    selectSortColumn(model, SortTable::Ssid, s.tap);
    EXPECT_EQ(model.spectrum.ssidSortKey, s.key);
    EXPECT_EQ(model.spectrum.ssidSortDescending != 0, s.descending) << "tap " << s.tap;
    EXPECT_TRUE(model.runtime.apListChanged);
  }
}

// A fresh model sorts the utilisation table by grade, descending, so tapping GRADE flips it to
// ascending. Only apTableChanged is set, and the SSID table keeps its RSSI descending default.
TEST(SelectSortColumn, UtilizationTableHasItsOwnSettings) {
  AnalyzerModel model;
  model.runtime.apTableChanged = false;
  model.runtime.apListChanged = false;
  // Default: sorted by GRADE descending; tapping GRADE flips it.
  selectSortColumn(model, SortTable::Utilization, Criteria::Grade);
  EXPECT_EQ(model.spectrum.utilizationSortKey, Criteria::Grade);
  EXPECT_EQ(model.spectrum.utilizationSortDescending, 0);
  EXPECT_TRUE(model.runtime.apTableChanged);
  EXPECT_FALSE(model.runtime.apListChanged);
  EXPECT_EQ(model.spectrum.ssidSortKey, Criteria::Rssi);  // untouched
  EXPECT_EQ(model.spectrum.ssidSortDescending, 1);

  // 99 is no column, so the key stays GRADE.
  selectSortColumn(model, SortTable::Utilization, 99);  // not a column: nothing changes
  EXPECT_EQ(model.spectrum.utilizationSortKey, Criteria::Grade);
}

// The mode text lists a, b, g, n and ac in that order, each followed by a slash, and no modes give
// an empty string. Any security value outside the known set, negative or large, ranks 10, after
// all known ones.
TEST(AccessPointKeys, ModeTextAndSecurityRank) {
  EXPECT_EQ(modeSortText(PHY_A | PHY_B | PHY_G | PHY_N | PHY_AC), "a/b/g/n/ac/");
  EXPECT_EQ(modeSortText(0), "");
  EXPECT_EQ(securityRank(SECURITY_OPEN), 0);
  EXPECT_EQ(securityRank(SECURITY_WPS), 4);
  EXPECT_EQ(securityRank(-1), 10);
  EXPECT_EQ(securityRank(77), 10);
}

}  // namespace
}  // namespace tarvo
