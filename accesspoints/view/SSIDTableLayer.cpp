/*
 * Builds the SSID table panel on top of AccessPointTableLayer. init picks the full or compact
 * column set by display size class, hands it to initPanel and loads the rows. On each refill,
 * rebuildRows regroups the access-point list by band into rows_, and fillCell turns each title,
 * placeholder or entry row into cell content, then positions the elements with placeFull or
 * placeCompact. Header taps and CLEAR TABLE only change the model; init raises apListChanged so
 * that the scene sorts the list on its next frame.
 */
#include "accesspoints/view/SSIDTableLayer.h"

#include <algorithm>

#include "accesspoints/model/AccessPointList.h"
#include "accesspoints/model/Utilization.h"
#include "accesspoints/presentation/TableText.h"
#include "accesspoints/view/TablePlacement.h"
#include "display/MainScene.h"
#include "engine/Director.h"

namespace tarvo {

namespace {

using C = SpectrumSettings::SSIDSortCriteria;
using L = SSIDTableViewCell;

// Built once on first call and returned by reference. The entry order must match FullColumn below,
// because those enum values index columnWidths() and the header titles.
const std::vector<AccessPointTableLayer::Column>& fullColumns() {
  static const std::vector<AccessPointTableLayer::Column> columns = {
      {"SEC.", C::Security, "  SEC.\u2B06\uFE0E  "},
      {"MODE", C::Mode, "  MODE.\u2B06\uFE0E  "},
      {"SSID", C::Ssid, ""},
      {"RSSI", C::Rssi, "  ZZZZZZZZZZZZZZZZZZZ  "},
      {"BSSID", C::Bssid, "  [XX:XX:XX:XX:XX:XX]  "},
      {"CH.", C::Channel, "  CH.\u2B06\uFE0E  "},
      {"FREQ", C::Frequency, "  FREQ.\u2B06\uFE0E  "},
      {"CNT.", C::Count, "  CNT.\u2B06\uFE0E  "},
  };
  return columns;
}

// The same order rule as fullColumns: these entries must stay aligned with CompactColumn.
const std::vector<AccessPointTableLayer::Column>& compactColumns() {
  static const std::vector<AccessPointTableLayer::Column> columns = {
      {"SEC.", C::Security, " SEC.\u2B06\uFE0E "},
      {"SSID", C::Ssid, ""},
      {"RSSI", C::Rssi, "RSSI\u2B06\uFE0E"},
      {"CH.", C::Channel, "  CH.\u2B06\uFE0E  "},
  };
  return columns;
}

// Indices into columnWidths(): F_RSSI is 3, for example, so w[F_RSSI] is the fourth width.
enum FullColumn { F_SEC, F_MODE, F_SSID, F_RSSI, F_BSSID, F_CH, F_FREQ, F_CNT };
enum CompactColumn { K_SEC, K_SSID, K_RSSI, K_CH };

}  // namespace

SSIDTableLayer* SSIDTableLayer::create(AnalyzerModel& model) { return eng::makeAutoreleased<SSIDTableLayer>(model); }

// Size class 0 selects the compact layout and passes 52 instead of 26 to initPanel, since compact
// cells stack two lines. Size classes 0 and 1 get a 16-point top-row font; larger classes get 14.
bool SSIDTableLayer::init(AnalyzerModel& model) {
  const int sizeClass = model.runtime.displaySizeClass;
  const bool compact = sizeClass == 0;
  const TopRow top{"CLEAR TABLE", "Total Scans: 0", CELL_FONT, sizeClass <= 1 ? 16.0f : 14.0f};
  if (!initPanel(model, compact ? compactColumns() : fullColumns(), top, compact ? 52.0f : 26.0f)) return false;
  // Measured once from a sample level string and passed to placeRssi for every entry row, so the
  // text width is not measured again per cell.
  rssiTextWidth_ = measureText(" -XXX dBm", CELL_FONT, CELL_FONT_SIZE);
  initialLoad();
  model.runtime.apListChanged = true;  // the scene sorts the list by this table's key next frame
  return true;
}

// Rows hold indices into the list rather than copies, and fillCell resolves each index again.
void SSIDTableLayer::rebuildRows() { rows_.rebuild(model().accessPoints, model().currentBand()); }

// Title and placeholder rows need no list lookup. An entry index that resolveEntry cannot map to
// an access point shows "!" instead.
void SSIDTableLayer::fillCell(SSIDTableViewCell& cell, int r) {
  const TableRow row = rows_.row(r);
  if (row.kind == RowKind::Title) {
    cell.showTitle(row.text);
    return;
  }
  if (row.kind == RowKind::Placeholder) {
    cell.showMessage(row.text, TRANSPARENT_ROW);
    return;
  }
  const AccessPoint* ap = resolveEntry(model().accessPoints, row.index);
  if (!ap) {
    cell.showMessage("!", TRANSPARENT_ROW);
    return;
  }
  cell.showEntry(TRANSPARENT_ROW);
  setText(cell.label(L::SECURITY), securityText(ap->security));
  // The lock is hidden through opacity, not visibility, because showEntry has just made every
  // entry element visible.
  if (cell.lockIcon()) cell.lockIcon()->setOpacity(lockIconShown(ap->security, ap->cipher) ? 255 : 0);
  setText(cell.label(L::MODE), modeText(ap->phyModes));
  setText(cell.label(L::SSID), displaySsid(*ap));
  setText(cell.label(L::RSSI_TEXT), rssiText(ap->rssi));
  setRssiBar(cell.rssiBar(), rssiBar(ap->rssi));
  setText(cell.label(L::BSSID), ap->bssidText());
  setText(cell.label(L::CHANNEL), channelLabel(*ap));
  setText(cell.label(L::FREQUENCY), frequencyText(*ap));
  setText(cell.label(L::COUNT), countText(ap->sightings));
  if (compact_) placeCompact(cell);
  else placeFull(cell);
}

// Single-line layout: every element is centred vertically at half the row height and aligned
// within its column by ColumnPlacer.
void SSIDTableLayer::placeFull(SSIDTableViewCell& cell) {
  const float y = rowHeight_ / 2;
  const auto& w = columnWidths();
  ColumnPlacer at{w, y};
  const float lockRight = placeLockIcon(cell.lockIcon(), {at.start(F_SEC) + 2, y}, {0, 0.5f}, rowHeight_);
  // The security text is centred in what the lock leaves of the column, so they never overlap.
  const float secEnd = at.start(F_SEC) + w[F_SEC];
  // Example: a column starting at 100 with width 60, and a lock whose right edge is at 120, puts
  // the text centre at (120 + 160) / 2 = 140. The max keeps the centre inside the column if
  // lockRight is left of the column start.
  at.place(cell.label(L::SECURITY), F_SEC, {0.5f, 0.5f}, (std::max(lockRight, at.start(F_SEC)) + secEnd) / 2);
  at.centre(cell.label(L::MODE), F_MODE);
  at.left(cell.label(L::SSID), F_SSID, true);
  placeRssi(cell, at.start(F_RSSI), w[F_RSSI], y, rssiTextWidth_);
  at.centre(cell.label(L::BSSID), F_BSSID);
  at.right(cell.label(L::CHANNEL), F_CH);
  at.right(cell.label(L::FREQUENCY), F_FREQ);
  at.right(cell.label(L::COUNT), F_CNT);
}

// Two lines per row, at 3/4 and 1/4 of the row height; a 52-point row gives lines at 39 and 13.
// The lock, sized to half the row, sits above the security text. BSSID goes under the SSID, mode
// and frequency under the RSSI bar, and count under the channel.
void SSIDTableLayer::placeCompact(SSIDTableViewCell& cell) {
  const float upper = rowHeight_ * 0.75f, lower = rowHeight_ * 0.25f;
  const auto& w = columnWidths();
  ColumnPlacer up{w, upper}, down{w, lower};
  placeLockIcon(cell.lockIcon(), {up.start(K_SEC) + w[K_SEC] / 2, upper}, {0.5f, 0.5f}, rowHeight_ / 2);
  down.centre(cell.label(L::SECURITY), K_SEC);
  up.left(cell.label(L::SSID), K_SSID, true);
  down.right(cell.label(L::BSSID), K_SSID);
  placeRssi(cell, up.start(K_RSSI), w[K_RSSI], upper, rssiTextWidth_);
  down.left(cell.label(L::MODE), K_RSSI, false);
  down.right(cell.label(L::FREQUENCY), K_RSSI);
  up.right(cell.label(L::CHANNEL), K_CH);
  down.right(cell.label(L::COUNT), K_CH);
}

// Only the header whose criteria equals the stored key is marked as sorted; every header gets the
// same descending flag. The top label is refreshed from the list size and the scan count.
void SSIDTableLayer::updateTitles() {
  const AnalyzerModel& m = model();
  const int key = m.spectrum.ssidSortKey;
  const bool descending = m.spectrum.ssidSortDescending != 0;
  for (size_t i = 0; i < columns().size(); ++i)
    setHeaderTitle(i, headerTitle(columns()[i].name, columns()[i].criteria == key, descending));
  if (topLabel()) topLabel()->setString(totalsText(m.accessPoints.size(), m.runtime.scanCount));
}

void SSIDTableLayer::onTopButton() { clearAccessPoints(model()); }

// Records the sort choice for the Ssid table; re-sorting is left to the scene.
void SSIDTableLayer::onHeader(int criteria) { selectSortColumn(model(), SortTable::Ssid, criteria); }

// Nothing happens if the running scene is not a MainScene.
void SSIDTableLayer::onClose() {
  if (auto* scene = dynamic_cast<MainScene*>(eng::Director::getInstance()->getRunningScene())) scene->hideSSIDTable();
}

}  // namespace tarvo
