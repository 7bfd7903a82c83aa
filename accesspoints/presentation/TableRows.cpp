/*
 * Lays the access-point list out as two-section tables that hold only indices into that list. The
 * rebuild methods refill each section's indices, titles and empty-section texts. rowCount and row
 * then turn a flat row number into a title, placeholder or entry row, and resolveEntry maps an
 * entry's index back to the list.
 */
#include "accesspoints/presentation/TableRows.h"

#include <algorithm>

#include "accesspoints/model/Utilization.h"

namespace tarvo {

// A negative index, or one at or past the end, gives nullptr, as does a slot whose pointer is
// empty.
const AccessPoint* resolveEntry(const AccessPointVector& list, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return nullptr;
  return list[static_cast<size_t>(index)].get();
}

AccessPoint* resolveEntry(AccessPointVector& list, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return nullptr;
  return list[static_cast<size_t>(index)].get();
}

int SectionedRows::rowCount() const {
  // Each section counts its entries, or 1 for its placeholder when empty, plus one title row. For
  // example, 3 and 0 entries give 3 + 1 + 2 = 6 rows.
  return static_cast<int>(std::max<size_t>(sections_[0].size(), 1) + std::max<size_t>(sections_[1].size(), 1) + 2);
}

TableRow SectionedRows::row(int r) const {
  TableRow out;
  if (r < 0 || r >= rowCount()) return out;
  for (int s = 0; s < 2; ++s) {
    const int entries = static_cast<int>(sections_[s].size());
    // The section's title plus its entries or placeholder. With 3 and 0 entries, section 0 spans 4
    // rows, so r = 4 becomes the title of section 1 and r = 5 its placeholder.
    const int span = 1 + std::max(entries, 1);
    if (r < span) {
      out.section = s;
      if (r == 0) {
        out.kind = RowKind::Title;
        out.text = titles_[s];
      } else if (entries == 0) {
        out.kind = RowKind::Placeholder;
        out.text = empty_[s];
      } else {
        out.kind = RowKind::Entry;
        out.index = sections_[s][static_cast<size_t>(r - 1)];
      }
      return out;
    }
    r -= span;
  }
  return out;
}

void SsidTableRows::rebuild(const AccessPointVector& list, int currentBand) {
  // Any band other than BAND_5G lays 2.4 GHz out first.
  firstBand_ = currentBand == BAND_5G ? BAND_5G : BAND_2G4;
  const int first = firstBand_ == BAND_2G4 ? 0 : 1;  // section of the 2.4 GHz entries
  for (auto& s : sections_) s.clear();
  // Empty slots and entries of any other band are skipped, so both sections keep the list's order
  // among what remains.
  for (size_t i = 0; i < list.size(); ++i) {
    const AccessPoint* ap = list[i].get();
    if (!ap) continue;
    if (ap->band == BAND_2G4) sections_[first].push_back(static_cast<int32_t>(i));
    else if (ap->band == BAND_5G) sections_[1 - first].push_back(static_cast<int32_t>(i));
  }
  titles_[first] = "2.4GHz SSID List";
  titles_[1 - first] = "5GHz SSID List";
  empty_[0] = empty_[1] = "No SSID to display";
}

void UtilizationTableRows::rebuild(const AccessPointVector& list, const ScanStatistics& stats) {
  for (auto& s : sections_) s.clear();
  for (size_t i = 0; i < list.size(); ++i) {
    const AccessPoint* ap = list[i].get();
    if (!ap || ap->band != BAND_2G4) continue;
    // Only 2.4 GHz entries reach here; each goes to SELECTED when its BSSID is in the statistics'
    // selection, otherwise to OTHERS.
    sections_[selectionContains(stats, ap->bssid) ? SELECTED : OTHERS].push_back(static_cast<int32_t>(i));
  }
  titles_[SELECTED] = "Selected for Optimization";
  titles_[OTHERS] = "SSID List";
  empty_[SELECTED] = "Press Edit to add access point";
  empty_[OTHERS] = "No SSID to display";
}

}  // namespace tarvo
