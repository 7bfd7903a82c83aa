// The SSID table and the utilisation table in the main scene on a headless director: rows,
// cells, header taps, CLEAR TABLE, scrolling, EDIT mode and its alerts.
#include <algorithm>

#include "ApViewFixture.h"
#include "accesspoints/model/Utilization.h"
#include "accesspoints/view/SSIDTableLayer.h"
#include "accesspoints/view/SSIDUtilizationTableLayer.h"
#include "engine/ui/ScrollView.h"
#include "menus/framework/AlertViewLayer.h"

using namespace tarvo;
using aptest::ApViewTest;
using aptest::record;
using L = SSIDTableViewCell;

namespace {

// Fixture for both table layers: opens a table on the running scene, reaches its cells, reads back
// label text and fills the model with generated access points, so each test can drive the scene
// and check what the table shows.
class TableTest : public ApViewTest {
 protected:
  // Starts the scene on first use, opens the SSID table and runs one frame before reading it back;
  // returns null if the scene's table is not an SSIDTableLayer.
  SSIDTableLayer* showSsid() {
    if (!scene) runScene();
    scene->showSSIDTable();
    // The tests read cells only after a frame has run, as they do after every change to the model.
    frames(1);
    return dynamic_cast<SSIDTableLayer*>(scene->ssidTable());
  }
  SSIDUtilizationTableLayer* showUtilization() {
    if (!scene) runScene();
    scene->showUtilizationTable();
    frames(1);
    return dynamic_cast<SSIDUtilizationTableLayer*>(scene->utilizationTable());
  }
  // Null when the row has no cell at the moment, or when the cell is not an SSIDTableViewCell;
  // text and rowTexts both depend on that.
  static L* cell(AccessPointTableLayer* t, int row) { return dynamic_cast<L*>(t->tableView()->cellAtIndex(row)); }
  static std::string text(AccessPointTableLayer* t, int row, L::LabelId id) {
    L* c = cell(t, row);
    if (!c) return "<no cell>";
    eng::Label* l = c->label(id);
    // A hidden label reads as "<hidden>", so a column that is switched off can be told apart from
    // one that shows an empty string.
    return l->isVisible() ? l->getString() : "<hidden>";
  }
  // Titles and placeholders of the visible rows, entries as their SSIDs.
  static std::string rowTexts(AccessPointTableLayer* t) {
    std::string out;
    // The loop stops at the first row without a cell, so a long list yields only the rows that
    // currently have cells.
    for (std::ptrdiff_t r = 0; r < t->tableView()->numberOfCells(); ++r) {
      L* c = cell(t, int(r));
      if (!c) break;
      if (!out.empty()) out += " | ";
      // Section titles and placeholders show the TITLE label, while entry rows leave it hidden and
      // show the SSID.
      out += c->label(L::TITLE)->isVisible() ? c->label(L::TITLE)->getString() : c->label(L::SSID)->getString();
    }
    return out;
  }
  // Many 2.4 GHz access points with distinct levels ("AP000" strongest... in list order).
  void fill(int n, int firstId = 0) {
    std::vector<std::unique_ptr<AccessPoint>> batch;
    for (int i = 0; i < n; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "AP%03d", firstId + i);
      // The level steps down one dB per record and wraps after 60: AP000 is -30, AP059 is -89 and
      // AP060 is -30 again; channels cycle through 1 to 11 the same way.
      batch.push_back(record(uint16_t(firstId + i), BAND_2G4, 1 + (i % 11), -30.0f - float(i % 60), name));
    }
    merge(std::move(batch));
  }
};

TEST_F(TableTest, EmptyListShowsTheSectionTitlesAndPlaceholders) {
  model.runtime.scanCount = 5;
  SSIDTableLayer* t = showSsid();
  ASSERT_TRUE(t);
  // With no entries there are four rows: a title and a placeholder for each band.
  EXPECT_EQ(t->tableView()->numberOfCells(), 4);
  EXPECT_EQ(rowTexts(t), "2.4GHz SSID List | No SSID to display | 5GHz SSID List | No SSID to display");
  EXPECT_EQ(t->topLabel()->getString(), "Total AP: 0 Total Scan: 5");
  EXPECT_EQ(t->topButton()->getTitleRenderer()->getString(), "CLEAR TABLE");
  L* title = cell(t, 0);
  EXPECT_EQ(title->background()->getColor(), eng::Color3B(255, 255, 255));
  EXPECT_EQ(title->label(L::TITLE)->getTextColor(), eng::Color4B(0, 0, 0, 255));
  EXPECT_FALSE(title->rssiBar()->isVisible());
  EXPECT_EQ(cell(t, 1)->background()->getOpacity(), 0) << "placeholder rows are transparent";
  std::vector<std::string> headers;
  for (const auto& b : t->headerButtons()) headers.push_back(b->getTitleRenderer()->getString());
  // The trailing "-" on RSSI marks the default sort column, which sorts descending.
  EXPECT_EQ(headers, (std::vector<std::string>{"SEC.", "MODE", "SSID", "RSSI-", "BSSID", "CH.", "FREQ", "CNT."}));
}

TEST_F(TableTest, TheShownBandsSectionComesFirst) {
  runScene();
  merge1(record(1, BAND_2G4, 6, -50, "two"));
  merge1(record(2, BAND_5G, 36, -60, "five"));
  // The band the spectrum shows decides which section comes first.
  model.spectrum.band = BAND_5G;
  SSIDTableLayer* t = showSsid();
  EXPECT_EQ(rowTexts(t), "5GHz SSID List | five | 2.4GHz SSID List | two");
  model.spectrum.band = BAND_2G4;
  // Raising apListChanged makes the next frame rebuild the rows in the new section order.
  model.runtime.apListChanged = true;
  frames(1);
  EXPECT_EQ(rowTexts(t), "2.4GHz SSID List | two | 5GHz SSID List | five");
}

TEST_F(TableTest, CellsShowEveryColumnOfAnAccessPoint) {
  runScene();
  auto a = record(0x0A, BAND_2G4, 6, -75, "Home");
  a->bandwidthMHz = 40;
  a->secondaryChannel = 1;
  a->security = SECURITY_OPEN;
  auto b = record(0x0B, BAND_2G4, 14, -45, "Corner");
  b->security = SECURITY_WPS;
  b->cipher = 0;
  b->phyModes = PHY_B;
  auto c = record(0x0C, BAND_5G, 36, -80, "Five");
  c->bandwidthMHz = 40;
  c->secondaryChannel = 2;
  std::vector<std::unique_ptr<AccessPoint>> batch;
  batch.push_back(std::move(a));
  batch.push_back(std::move(b));
  batch.push_back(std::move(c));
  merge(std::move(batch));
  // Merging the same BSSID again raises its COUNT to 2. The two merges so far give "Total Scan: 2"
  // further down.
  auto again = record(0x0B, BAND_2G4, 14, -45, "Corner");  // heard twice
  again->security = SECURITY_WPS;
  again->cipher = 0;
  again->phyModes = PHY_B;
  merge1(std::move(again));
  // Sorted strongest first: Corner (-45), Home (-75); then the 5 GHz section.
  SSIDTableLayer* t = showSsid();
  // Row 0 is the 2.4 GHz title, so entries start at row 1; row 3 is the 5 GHz title and row 4 is
  // "Five".
  ASSERT_EQ(text(t, 1, L::SSID), "Corner");
  EXPECT_EQ(text(t, 1, L::SECURITY), "WPS");
  // The lock is hidden for WPS without a cipher and for OPEN, and shown fully (255) for the
  // default WPA2 record.
  EXPECT_EQ(cell(t, 1)->lockIcon()->getOpacity(), 0) << "WPS without a cipher";
  EXPECT_EQ(text(t, 1, L::MODE), "b");
  EXPECT_EQ(text(t, 1, L::CHANNEL), "14");
  EXPECT_EQ(text(t, 1, L::FREQUENCY), "2.484");
  EXPECT_EQ(text(t, 1, L::COUNT), "2");
  EXPECT_EQ(text(t, 1, L::RSSI_TEXT), "-45 dBm");
  EXPECT_EQ(text(t, 1, L::BSSID), "[02:11:22:33:00:0b]");
  // The two cases pin the bar: -45 dBm fills 75 % and -75 dBm fills 30 %, so 30 dB weaker gives 45
  // points less.
  EXPECT_NEAR(cell(t, 1)->rssiBar()->getPercent(), 75, 1e-3);
  EXPECT_EQ(cell(t, 1)->rssiBar()->getColor(), eng::Color3B(127, 255, 0));

  ASSERT_EQ(text(t, 2, L::SSID), "Home");
  EXPECT_EQ(text(t, 2, L::SECURITY), "OPEN");
  EXPECT_EQ(cell(t, 2)->lockIcon()->getOpacity(), 0);
  // A 40 MHz channel gets "L" when secondaryChannel is 1 and "U" when it is 2, as "36U" below
  // shows.
  EXPECT_EQ(text(t, 2, L::CHANNEL), "6L");
  EXPECT_EQ(text(t, 2, L::FREQUENCY), "2.437");
  EXPECT_EQ(text(t, 2, L::MODE), "b/g/n");
  EXPECT_NEAR(cell(t, 2)->rssiBar()->getPercent(), 30, 1e-3);
  EXPECT_EQ(cell(t, 2)->rssiBar()->getColor(), eng::Color3B(255, 127, 0));

  ASSERT_EQ(text(t, 4, L::SSID), "Five");
  EXPECT_EQ(text(t, 4, L::SECURITY), "WPA2");
  EXPECT_EQ(cell(t, 4)->lockIcon()->getOpacity(), 255);
  EXPECT_EQ(text(t, 4, L::CHANNEL), "36U");
  EXPECT_EQ(text(t, 4, L::FREQUENCY), "5.180");
  EXPECT_EQ(t->topLabel()->getString(), "Total AP: 3 Total Scan: 2");
  // Every element sits inside its row and the separators follow the columns.
  for (int r : {1, 2, 4}) {
    // Ids below TITLE are the per-column labels. Each must lie within the view's width, with half
    // a pixel of slack for rounding.
    for (int id = 0; id < L::TITLE; ++id) {
      eng::Label* l = cell(t, r)->label(L::LabelId(id));
      const eng::Rect box = l->getBoundingBox();
      EXPECT_GE(box.getMinX(), -0.5f) << r << "/" << id;
      EXPECT_LE(box.getMaxX(), t->tableView()->getViewSize().width + 0.5f) << r << "/" << id;
    }
    // There is one separator between each pair of neighbouring columns, so n columns give n-1
    // separators.
    EXPECT_EQ(cell(t, r)->columnSeparators().size(), t->columnWidths().size() - 1);
  }
  // Reloads refill the cells without rebuilding them.
  const eng::ui::ImageView* separator = cell(t, 1)->columnSeparators()[0].get();
  const uint64_t builds = cell(t, 1)->buildCount();
  for (int i = 0; i < 3; ++i) scene->refreshSSIDTable();
  EXPECT_EQ(cell(t, 1)->columnSeparators()[0].get(), separator);
  EXPECT_EQ(cell(t, 1)->buildCount(), builds);
}

TEST_F(TableTest, HeaderTapsToggleTheSortAndClearTableEmptiesTheList) {
  runScene();
  merge1(record(1, BAND_2G4, 1, -70, "bravo"));
  merge1(record(2, BAND_2G4, 6, -40, "alpha"));
  merge1(record(3, BAND_2G4, 11, -55, "Charlie"));
  SSIDTableLayer* t = showSsid();
  // The default sort is RSSI descending: alpha (-40), Charlie (-55), bravo (-70).
  EXPECT_EQ(rowTexts(t), "2.4GHz SSID List | alpha | Charlie | bravo | 5GHz SSID List | No SSID to display");
  // Looks headers up by column name rather than by title, because the titles carry the "+"/"-"
  // sort mark; gives null for an unknown name.
  auto header = [&](const char* name) {
    for (size_t i = 0; i < t->columns().size(); ++i)
      if (t->columns()[i].name == name) return t->headerButtons()[i].get();
    return static_cast<eng::ui::Button*>(nullptr);
  };
  tap(centreOf(header("RSSI")));
  EXPECT_EQ(model.spectrum.ssidSortDescending, 0) << "the active column flips";
  EXPECT_EQ(header("RSSI")->getTitleRenderer()->getString(), "RSSI+");
  // A second tap on the active column flips it to ascending: bravo (-70) comes first.
  EXPECT_EQ(rowTexts(t), "2.4GHz SSID List | bravo | Charlie | alpha | 5GHz SSID List | No SSID to display");
  tap(centreOf(header("SSID")));
  EXPECT_EQ(model.spectrum.ssidSortKey, SpectrumSettings::Ssid);
  EXPECT_EQ(header("SSID")->getTitleRenderer()->getString(), "SSID+");
  EXPECT_EQ(header("RSSI")->getTitleRenderer()->getString(), "RSSI");
  // A new sort column starts ascending and the old one loses its mark. "Charlie" sorts after
  // "bravo", so the comparison ignores case.
  EXPECT_EQ(rowTexts(t), "2.4GHz SSID List | alpha | bravo | Charlie | 5GHz SSID List | No SSID to display");

  // CLEAR TABLE drops every access point and also resets the scan count shown in the top label.
  tap(centreOf(t->topButton()));
  EXPECT_TRUE(model.accessPoints.empty());
  EXPECT_EQ(t->topLabel()->getString(), "Total AP: 0 Total Scan: 0");
  EXPECT_EQ(rowTexts(t), "2.4GHz SSID List | No SSID to display | 5GHz SSID List | No SSID to display");

  // After closing, the scene no longer holds an SSID table.
  tap(centreOf(t->closeButton()));
  EXPECT_FALSE(scene->ssidTable());
}

TEST_F(TableTest, ScrollPositionIsKeptAcrossReloadsAndTheWheelScrolls) {
  runScene();
  fill(100);
  SSIDTableLayer* t = showSsid();
  eng::ui::TableView* view = t->tableView();
  // The minimum container offset is the top of the content; distances are measured from it because
  // it moves as rows are added.
  const float top = view->minContainerOffset().y;
  EXPECT_FLOAT_EQ(view->getContentOffset().y, top) << "opens at the top";
  // The wheel over the table scrolls it (down: away from the top).
  EXPECT_TRUE(eng::ui::ScrollView::dispatchMouseWheel(centreOf(view), -5));
  frames(40);
  const float scrolled = view->getContentOffset().y - top;
  EXPECT_GT(scrolled, 150);
  // More access points arrive: the same distance from the top of the content stays in view.
  fill(30, 500);
  frames(1);
  // The content grows at the top, so the offset is compared as a distance from the new top: it
  // must match within half a pixel.
  EXPECT_NEAR(view->getContentOffset().y - view->minContainerOffset().y, scrolled, 0.5f);
  EXPECT_LT(view->minContainerOffset().y, top) << "the content grew";
}

TEST_F(TableTest, FiveHundredAccessPointsMakeCellsOnlyForTheVisibleRows) {
  runScene();
  fill(250);
  fill(250, 1000);
  SSIDTableLayer* t = showSsid();
  eng::ui::TableView* view = t->tableView();
  // All 500 records are 2.4 GHz. That gives 500 entries, two titles and one 5 GHz placeholder: 503
  // rows.
  EXPECT_EQ(view->numberOfCells(), 500 + 4 - 1);
  // The bound is the rows that fit in the view, rounded up, plus one for a row that is partly
  // shown at each edge.
  const size_t visibleRows = size_t(std::ceil(view->getViewSize().height / t->rowHeight())) + 1;
  EXPECT_LE(view->liveCellCount(), visibleRows);
  view->setContentOffset({0, view->minContainerOffset().y / 2});
  frames(2);
  EXPECT_LE(view->liveCellCount(), visibleRows);
  // Cells kept for reuse are bounded too: live and free cells together stay within twice the
  // visible rows.
  EXPECT_LE(view->liveCellCount() + view->freeCellCount(), 2 * visibleRows);
}

TEST_F(TableTest, AnIndexThatNoLongerResolvesShowsAnExclamationMark) {
  runScene();
  fill(3);
  SSIDTableLayer* t = showSsid();
  {
    ModelLock lock(model, LOCK_AP_LIST);
    // Row 3 (AP002) now points one past the end of the shortened list.
    model.accessPoints.pop_back();  // the list shrank; the table has not reloaded yet
  }
  // Redraws only that row without reloading the table, so the cell still refers to the lost index.
  t->tableView()->updateCellAtIndex(3);
  EXPECT_EQ(text(t, 3, L::TITLE), "!");
}

TEST_F(TableTest, BadRecordsAreListedSafely) {
  runScene();
  // Channel 200 is outside the plan, and the name holds a newline and a stray byte.
  auto unknown = record(1, BAND_2G4, 200, -60, "bad\nname\xFF");
  auto full = record(2, BAND_2G4, 6, -70, std::string(32, 'Q'));
  full->ssidLength = 255;  // past the 32-byte field
  std::vector<std::unique_ptr<AccessPoint>> batch;
  batch.push_back(std::move(unknown));
  batch.push_back(std::move(full));
  batch.push_back(record(3, BAND_2G4, 11, -80, ""));
  merge(std::move(batch));
  SSIDTableLayer* t = showSsid();
  // A channel the plan does not know still shows its number, with a frequency of zero.
  EXPECT_EQ(text(t, 1, L::CHANNEL), "200") << "a channel the plan does not know is listed";
  EXPECT_EQ(text(t, 1, L::FREQUENCY), "0.000");
  // The newline and the stray byte are each replaced, so no line break or invalid byte reaches the
  // label.
  EXPECT_EQ(text(t, 1, L::SSID), "bad\xEF\xBF\xBDname\xEF\xBF\xBD");
  // An ssidLength past the field is clipped to its 32 bytes.
  EXPECT_EQ(text(t, 2, L::SSID), std::string(32, 'Q'));
  EXPECT_EQ(text(t, 3, L::SSID), "");
}

TEST_F(TableTest, CompactLayoutStacksTwoLinesPerRow) {
  // A display size class of 0 selects the compact layout.
  model.runtime.displaySizeClass = 0;
  runScene();
  merge1(record(1, BAND_2G4, 6, -50, "Small"));
  SSIDTableLayer* t = showSsid();
  ASSERT_TRUE(t->isCompact());
  EXPECT_FLOAT_EQ(t->rowHeight(), 52);
  std::vector<std::string> names;
  for (const auto& c : t->columns()) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<std::string>{"SEC.", "SSID", "RSSI", "CH."}));
  L* c = cell(t, 1);
  ASSERT_TRUE(c);
  // A 52-pixel row holds two 26-pixel lines. The upper line is centred at 39 and the lower one at
  // 13.
  EXPECT_FLOAT_EQ(c->label(L::SSID)->getPosition().y, 39);
  EXPECT_FLOAT_EQ(c->label(L::BSSID)->getPosition().y, 13);
  EXPECT_FLOAT_EQ(c->label(L::CHANNEL)->getPosition().y, 39);
  EXPECT_FLOAT_EQ(c->label(L::COUNT)->getPosition().y, 13);
  scene->showUtilizationTable();
  frames(1);
  auto* u = dynamic_cast<SSIDUtilizationTableLayer*>(scene->utilizationTable());
  ASSERT_TRUE(u);
  EXPECT_FLOAT_EQ(u->rowHeight(), 26);
  // In the compact utilisation table the grade letter and its percentage share one column, e.g.
  // "F(0%)" for a grade of 0.
  EXPECT_EQ(text(u, 3, L::COUNT), "F(0%)");
}

// --- utilisation table -------------------------------------------------------------------------

TEST_F(TableTest, UtilisationSectionsGradesAndSuggestedChannels) {
  // AP001 is selected and moved to channel 3 with a suggestion of 6, so its row reads "3->6". The
  // 5 GHz record appears in neither section.
  runScene();
  fill(2);
  merge1(record(9, BAND_5G, 36, -50, "five"));
  {
    ModelLock lock(model, LOCK_AP_LIST);
    model.accessPoints[0]->grade = 93;
    model.accessPoints[1]->grade = 55;
    ASSERT_TRUE(addToSelection(model.scanStatistics, model.accessPoints[1]->bssid));
    model.accessPoints[1]->channel = 3;
    model.accessPoints[1]->suggestionHistory = {6};
  }
  // apListFrozen is EDIT mode; opening a utilisation table clears it.
  model.runtime.apListFrozen = true;
  SSIDUtilizationTableLayer* t = showUtilization();
  ASSERT_TRUE(t);
  EXPECT_FALSE(model.runtime.apListFrozen) << "a new utilisation table ends EDIT mode";
  EXPECT_EQ(t->topLabel()->getString(), "ACCESS POINT UTILIZATION");
  EXPECT_EQ(rowTexts(t), "Selected for Optimization | AP001 | SSID List | AP000");
  EXPECT_EQ(text(t, 1, L::CHANNEL), "3->6");
  // A grade of 55 reads as F and a grade of 93 as A.
  EXPECT_EQ(text(t, 1, L::FREQUENCY), "55%");
  EXPECT_EQ(text(t, 1, L::COUNT), "F");
  EXPECT_EQ(text(t, 3, L::FREQUENCY), "93%");
  EXPECT_EQ(text(t, 3, L::COUNT), "A");
  // The security column is hidden in utilisation rows.
  EXPECT_EQ(text(t, 3, L::SECURITY), "<hidden>");
  std::vector<std::string> headers;
  for (const auto& b : t->headerButtons()) headers.push_back(b->getTitleRenderer()->getString());
  EXPECT_EQ(headers, (std::vector<std::string>{"SSID", "RSSI", "CHANNEL", "GRADE%", "GRADE-"}));
}

TEST_F(TableTest, EditModeTogglesShadesRowsAndStopsAging) {
  runScene();
  fill(1);
  SSIDUtilizationTableLayer* t = showUtilization();
  // Row 3 is AP000: rows 0 to 2 are the Selected title, its placeholder and the SSID List title.
  EXPECT_EQ(cell(t, 3)->background()->getOpacity(), 0);
  tap(centreOf(t->topButton()));
  EXPECT_TRUE(model.runtime.apListFrozen);
  EXPECT_EQ(t->topButton()->getTitleRenderer()->getString(), "DONE");
  for (int r : {1, 3}) {
    // EDIT mode shades both entry and placeholder rows grey at half opacity.
    EXPECT_EQ(cell(t, r)->background()->getColor(), eng::Color3B(100, 100, 100)) << r;
    EXPECT_EQ(cell(t, r)->background()->getOpacity(), 127) << r;
  }
  EXPECT_EQ(cell(t, 0)->background()->getColor(), eng::Color3B(255, 255, 255)) << "titles stay white";
  // A 400 s clock jump plus eleven seconds of frames gives aging every chance to run; the frozen
  // list still keeps its one record.
  clock.advanceMs(400000);
  frames(11 * 60, 1.f / 60);
  EXPECT_EQ(model.accessPoints.size(), 1u) << "no aging in EDIT mode";
  tap(centreOf(t->topButton()));
  EXPECT_FALSE(model.runtime.apListFrozen);
  EXPECT_EQ(t->topButton()->getTitleRenderer()->getString(), "EDIT");
  EXPECT_EQ(cell(t, 3)->background()->getOpacity(), 0);
}

TEST_F(TableTest, RowTapsInEditModeAskToAddAndRemove) {
  runScene();
  // AP000 (-30) is then always above AP001 (-31).
  model.spectrum.utilizationSortKey = SpectrumSettings::Rssi;  // equal grades have no order
  fill(2);
  SSIDUtilizationTableLayer* t = showUtilization();
  tap(centreOf(cell(t, 3)));
  EXPECT_TRUE(alerts.requests.empty()) << "taps do nothing outside EDIT mode";
  tap(centreOf(t->topButton()));
  ASSERT_EQ(text(t, 3, L::SSID), "AP000");
  tap(centreOf(cell(t, 3)));
  ASSERT_EQ(alerts.requests.size(), 1u);
  AlertRequest add = alerts.requests.back();
  EXPECT_EQ(add.title, "Add Access Point!");
  EXPECT_EQ(add.message, "Do you want to optimize \"AP000\"?");
  EXPECT_EQ(add.buttons, std::vector<std::string>{"Add"});
  EXPECT_EQ(add.cancelTitle, "Cancel");
  // The answer index is -1 for Cancel and 0 for the first button in buttons.
  add.onPressed(-1);  // Cancel
  EXPECT_FALSE(selectionContains(model.scanStatistics, model.accessPoints[0]->bssid));
  add.onPressed(0);
  EXPECT_TRUE(selectionContains(model.scanStatistics, model.accessPoints[0]->bssid));
  EXPECT_EQ(rowTexts(t), "Selected for Optimization | AP000 | SSID List | AP001");
  // A newly selected entry has no suggestion yet, so its target reads "?".
  EXPECT_EQ(text(t, 1, L::CHANNEL), "1->?") << "selected, not yet through a pass";

  tap(centreOf(cell(t, 1)));
  ASSERT_EQ(alerts.requests.size(), 2u);
  AlertRequest remove = alerts.requests.back();
  EXPECT_EQ(remove.title, "Remove Access Point!");
  EXPECT_EQ(remove.message, "Do you want to remove \"AP000\"?");
  EXPECT_EQ(remove.buttons, std::vector<std::string>{"Remove"});
  remove.onPressed(0);
  EXPECT_EQ(rowTexts(t), "Selected for Optimization | Press Edit to add access point | SSID List | AP000 | AP001");
  // The same alert's callback runs a second time; the entry is no longer selected, so a failure
  // alert with a single OK button follows.
  remove.onPressed(0);  // the same answer again: no longer selected
  ASSERT_EQ(alerts.requests.size(), 3u);
  EXPECT_EQ(alerts.requests.back().title, "Unable to remove SSID!");
  EXPECT_EQ(alerts.requests.back().buttons, std::vector<std::string>{"OK"});
  tap(centreOf(cell(t, 0)));
  EXPECT_EQ(alerts.requests.size(), 3u) << "title rows ask nothing";
}

TEST_F(TableTest, TheTwentyFirstSelectionIsRefused) {
  runScene();
  fill(21);
  {
    ModelLock lock(model, LOCK_AP_LIST);
    // AP001 to AP020 take the 20 places; only AP000 stays in "SSID List".
    for (int i = 1; i < 21; ++i) ASSERT_TRUE(addToSelection(model.scanStatistics, model.accessPoints[size_t(i)]->bssid));
  }
  SSIDUtilizationTableLayer* t = showUtilization();
  tap(centreOf(t->topButton()));
  ASSERT_EQ(t->rows().section(UtilizationTableRows::SELECTED).size(), 20u);
  // The one access point left in "SSID List" is the last row.
  eng::ui::TableView* view = t->tableView();
  // The maximum container offset scrolls to the bottom, which brings the last row into view.
  view->setContentOffset({0, view->maxContainerOffset().y});
  frames(1);
  const int last = int(view->numberOfCells()) - 1;
  ASSERT_EQ(text(t, last, L::SSID), "AP000");
  tap(centreOf(cell(t, last)));
  ASSERT_EQ(alerts.requests.size(), 1u);
  alerts.requests.back().onPressed(0);
  ASSERT_EQ(alerts.requests.size(), 2u);
  EXPECT_EQ(alerts.requests.back().title, "Unable to add SSID!");
  EXPECT_EQ(alerts.requests.back().buttons, std::vector<std::string>{"OK"});
  // record derives the BSSID from the id, so a fresh record with id 0 supplies AP000's BSSID.
  EXPECT_FALSE(selectionContains(model.scanStatistics, record(0, BAND_2G4, 1, -30)->bssid)) << "AP000";
}

TEST_F(TableTest, TheAlertViewAsksAndAnswers) {
  // With null, the alerts appear as AlertViewLayer instead of going to the fixture's
  // alerts.requests.
  setAccessPointAlerts(nullptr);  // the application's presenter: the alert view
  runScene();
  fill(1);
  SSIDUtilizationTableLayer* t = showUtilization();
  tap(centreOf(t->topButton()));
  tap(centreOf(cell(t, 3)));
  AlertViewLayer* ask = AlertViewLayer::frontmost();
  ASSERT_TRUE(ask);
  EXPECT_EQ(ask->titleLabel()->getString(), "Add Access Point!");
  EXPECT_EQ(ask->messageLabel()->getString(), "Do you want to optimize \"AP000\"?");
  ASSERT_EQ(ask->buttons().size(), 2u);
  // The alert view lists Cancel first and then the request's buttons.
  EXPECT_EQ(ask->buttons()[0]->getTitleRenderer()->getString(), "Cancel");
  EXPECT_EQ(ask->buttons()[1]->getTitleRenderer()->getString(), "Add");
  tap(centreOf(ask->buttons()[1].get()));  // Add
  EXPECT_EQ(AlertViewLayer::frontmost(), nullptr);
  EXPECT_EQ(rowTexts(t), "Selected for Optimization | AP000 | SSID List | No SSID to display");

  // Removing it twice: the second answer finds nothing to remove and says so.
  tap(centreOf(cell(t, 1)));
  AlertViewLayer* first = AlertViewLayer::frontmost();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->titleLabel()->getString(), "Remove Access Point!");
  {
    ModelLock lock(model, LOCK_AP_LIST);
    // Removed behind the alert's back, so the answer that follows finds nothing to remove.
    ASSERT_TRUE(removeFromSelection(model.scanStatistics, model.accessPoints[0]->bssid));
  }
  first->pressButton(0);
  // One frame lets the failure alert appear before the test looks for it.
  frames(1);
  AlertViewLayer* failure = AlertViewLayer::frontmost();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->titleLabel()->getString(), "Unable to remove SSID!");
  ASSERT_EQ(failure->buttons().size(), 1u);
  EXPECT_EQ(failure->buttons()[0]->getTitleRenderer()->getString(), "OK");
  failure->pressButton(0);
  frames(1);
  EXPECT_EQ(AlertViewLayer::frontmost(), nullptr);
}

}  // namespace
