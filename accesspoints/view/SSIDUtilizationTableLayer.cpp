/*
 * Builds the utilisation table on the same panel base as the SSID table, with its own columns and
 * rows grouped by scanStatistics. The top button toggles apListFrozen. While the list is frozen,
 * rows are shaded with EDIT_ROW, and tapping an entry raises an alert that offers to add it to or
 * remove it from the selection, depending on its section. Confirming calls answer, which changes
 * the selection under the list lock and either reloads the rows or reports failure. Cells reuse
 * SSIDTableViewCell: security, mode, BSSID and lock are hidden, and the grade texts go into the
 * frequency and count labels.
 */
#include "accesspoints/view/SSIDUtilizationTableLayer.h"

#include "accesspoints/model/AccessPointList.h"
#include "accesspoints/model/Utilization.h"
#include "accesspoints/presentation/TableText.h"
#include "accesspoints/view/AccessPointAlerts.h"
#include "accesspoints/view/TablePlacement.h"
#include "display/MainScene.h"
#include "engine/Director.h"

namespace tarvo {

namespace {

using C = SpectrumSettings::SSIDSortCriteria;
using L = SSIDTableViewCell;

// The entry order must match FullColumn, whose values index the widths and the header titles.
const std::vector<AccessPointTableLayer::Column>& fullColumns() {
  static const std::vector<AccessPointTableLayer::Column> columns = {
      {"SSID", C::Ssid, ""},
      {"RSSI", C::Rssi, "  ZZZZZZZZZZZZZZZZZZZ  "},
      {"CHANNEL", C::Channel, "  CHANNEL\u2B06\uFE0E  "},
      {"GRADE%", C::GradePercent, "  GRADE %\u2B06\uFE0E  "},
      {"GRADE", C::Grade, "  GRADE\u2B06\uFE0E  "},
  };
  return columns;
}

// In the compact layout the single GRADE column sorts by GradePercent.
const std::vector<AccessPointTableLayer::Column>& compactColumns() {
  static const std::vector<AccessPointTableLayer::Column> columns = {
      {"SSID", C::Ssid, ""},
      {"RSSI", C::Rssi, "RSSI\u2B06\uFE0E"},
      {"CH.", C::Channel, "  CH.\u2B06\uFE0E  "},
      {"GRADE", C::GradePercent, "  GRADE\u2B06\uFE0E  "},
  };
  return columns;
}

enum FullColumn { F_SSID, F_RSSI, F_CHANNEL, F_PERCENT, F_GRADE };
enum CompactColumn { K_SSID, K_RSSI, K_CH, K_GRADE };

}  // namespace

SSIDUtilizationTableLayer* SSIDUtilizationTableLayer::create(AnalyzerModel& model) {
  return eng::makeAutoreleased<SSIDUtilizationTableLayer>(model);
}

// Opening the table always starts outside edit mode. Compact keeps a row height of 26, since these
// cells use one line. In the full layout the GRADE% header is retitled right after initPanel, but
// only if header buttons exist.
bool SSIDUtilizationTableLayer::init(AnalyzerModel& model) {
  model.runtime.apListFrozen = false;
  const int sizeClass = model.runtime.displaySizeClass;
  const bool compact = sizeClass == 0;
  const TopRow top{" EDIT ", "ACCESS POINT UTILIZATION", BOLD_FONT, sizeClass <= 1 ? 16.0f : 14.0f};
  if (!initPanel(model, compact ? compactColumns() : fullColumns(), top, 26.0f)) return false;
  if (!compact && !headerButtons().empty()) setHeaderTitle(F_PERCENT, "GRADE %");
  rssiTextWidth_ = measureText(" -XXX dBm", CELL_FONT, CELL_FONT_SIZE);
  initialLoad();
  model.runtime.apTableChanged = true;  // the scene sorts the list by this table's key next frame
  return true;
}

void SSIDUtilizationTableLayer::rebuildRows() { rows_.rebuild(model().accessPoints, model().scanStatistics); }

// shade is computed once, so every non-title row, placeholders and "!" rows included, shows edit
// shading while frozen.
void SSIDUtilizationTableLayer::fillCell(SSIDTableViewCell& cell, int r) {
  const TableRow row = rows_.row(r);
  const eng::Color4B shade = model().runtime.apListFrozen ? EDIT_ROW : TRANSPARENT_ROW;
  if (row.kind == RowKind::Title) {
    cell.showTitle(row.text);
    return;
  }
  if (row.kind == RowKind::Placeholder) {
    cell.showMessage(row.text, shade);
    return;
  }
  const AccessPoint* ap = resolveEntry(model().accessPoints, row.index);
  if (!ap) {
    cell.showMessage("!", shade);
    return;
  }
  cell.showEntry(shade);
  // Only the SSID, RSSI, channel and grade elements belong to this table.
  for (L::LabelId unused : {L::SECURITY, L::MODE, L::BSSID}) cell.label(unused)->setVisible(false);
  if (cell.lockIcon()) cell.lockIcon()->setVisible(false);
  setText(cell.label(L::SSID), displaySsid(*ap));
  setText(cell.label(L::RSSI_TEXT), rssiText(ap->rssi));
  setRssiBar(cell.rssiBar(), rssiBar(ap->rssi));
  setText(cell.label(L::CHANNEL), utilizationChannelText(model().scanStatistics, *ap));

  const auto& w = columnWidths();
  const float y = rowHeight_ / 2;
  ColumnPlacer at{w, y};
  // Compact puts a short grade text in COUNT. Full uses FREQUENCY for the percentage and COUNT for
  // the letter, matching the GRADE% and GRADE columns.
  if (compact_) {
    cell.label(L::FREQUENCY)->setVisible(false);
    setText(cell.label(L::COUNT), compactGradeText(ap->grade));
    at.left(cell.label(L::SSID), K_SSID, true);
    placeRssi(cell, at.start(K_RSSI), w[K_RSSI], y, rssiTextWidth_);
    at.centre(cell.label(L::CHANNEL), K_CH);
    at.centre(cell.label(L::COUNT), K_GRADE);
  } else {
    setText(cell.label(L::FREQUENCY), gradePercentText(ap->grade));
    setText(cell.label(L::COUNT), gradeLetter(ap->grade));
    at.left(cell.label(L::SSID), F_SSID, true);
    placeRssi(cell, at.start(F_RSSI), w[F_RSSI], y, rssiTextWidth_);
    at.centre(cell.label(L::CHANNEL), F_CHANNEL);
    at.centre(cell.label(L::FREQUENCY), F_PERCENT);
    at.centre(cell.label(L::COUNT), F_GRADE);
  }
}

// No totals are written here; the top label keeps the fixed title set in init.
void SSIDUtilizationTableLayer::updateTitles() {
  const int key = model().spectrum.utilizationSortKey;
  const bool descending = model().spectrum.utilizationSortDescending != 0;
  for (size_t i = 0; i < columns().size(); ++i)
    setHeaderTitle(i, headerTitle(columns()[i].name, columns()[i].criteria == key, descending));
}

// The flag is flipped under the list lock, the same lock answer takes before it changes the
// selection. The button title and the row shading are updated after the lock is released.
void SSIDUtilizationTableLayer::onTopButton() {
  bool frozen = false;
  {
    ModelLock lock(model(), LOCK_AP_LIST);
    frozen = !model().runtime.apListFrozen;
    model().runtime.apListFrozen = frozen;
  }
  if (topButton()) topButton()->setTitleText(frozen ? "DONE" : "EDIT");
  redrawAllRows();  // the shading follows the mode
}

void SSIDUtilizationTableLayer::onHeader(int criteria) { selectSortColumn(model(), SortTable::Utilization, criteria); }

void SSIDUtilizationTableLayer::onClose() {
  if (auto* scene = dynamic_cast<MainScene*>(eng::Director::getInstance()->getRunningScene()))
    scene->hideUtilizationTable();
}

// Taps do nothing outside edit mode or on non-entry rows. Rows in the OTHERS section offer Add;
// rows in every other section offer Remove. Only the BSSID and the message text leave withList, so
// the callback holds no AccessPoint pointer; if the index no longer resolves, no alert is shown.
void SSIDUtilizationTableLayer::onRowTouched(int r) {
  if (!model().runtime.apListFrozen) return;
  const TableRow row = rows_.row(r);
  if (row.kind != RowKind::Entry) return;
  AlertRequest request;
  std::array<uint8_t, 6> bssid{};
  const bool add = row.section == UtilizationTableRows::OTHERS;
  bool resolved = false;
  withList([&] {
    const AccessPoint* ap = resolveEntry(model().accessPoints, row.index);
    if (!ap) return;
    resolved = true;
    bssid = ap->bssid;
    const std::string ssid = displaySsid(*ap);
    request.title = add ? "Add Access Point!" : "Remove Access Point!";
    request.message = std::string(add ? "Do you want to optimize " : "Do you want to remove ") + "\"" + ssid + "\"?";
  });
  if (!resolved) return;
  request.cancelTitle = "Cancel";
  request.sizeClass = model().runtime.displaySizeClass;
  request.buttons = {add ? "Add" : "Remove"};
  // The callback captures a counted reference to the layer together with the BSSID and the add
  // flag, so answer can run on the layer after the alert closes.
  eng::RefPtr<SSIDUtilizationTableLayer> self(this);
  request.onPressed = [self, bssid, add](int tag) { self->answer(bssid, add, tag); };
  accessPointAlerts().present(std::move(request));
}

// Only tag 0 acts; any other tag returns with no change. On success the rows are reloaded while
// the lock is still held. On failure the lock is released before the OK alert is presented.
void SSIDUtilizationTableLayer::answer(const std::array<uint8_t, 6>& bssid, bool add, int tag) {
  if (tag != 0) return;
  {
    ModelLock lock(model(), LOCK_AP_LIST);
    ScanStatistics& stats = model().scanStatistics;
    if (add ? addToSelection(stats, bssid) : removeFromSelection(stats, bssid)) {
      reloadRows();  // keeps the scroll position
      return;
    }
  }
  AlertRequest failure;
  failure.title = add ? "Unable to add SSID!" : "Unable to remove SSID!";
  failure.buttons = {"OK"};
  failure.sizeClass = model().runtime.displaySizeClass;
  accessPointAlerts().present(std::move(failure));
}

}  // namespace tarvo
