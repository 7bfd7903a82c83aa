// The rows of the two access-point tables, worked out from the list without a display.
//
// Both tables keep only indices into model.accessPoints, rebuilt on every reload (the caller
// holds apListMutex). A row either titles a section, stands in for an empty section, or shows
// the entry at an index; an index that no longer resolves (the list shrank since the reload)
// is reported as such, and the cell shows "!".
//
// SSID table: the section of the band currently shown comes first.
//   "2.4GHz SSID List" | band-0 entries or "No SSID to display" |
//   "5GHz SSID List"   | band-1 entries or "No SSID to display"
// Entries of any other band appear in neither section.
//
// Utilisation table (2.4 GHz entries only):
//   "Selected for Optimization" | selected entries or "Press Edit to add access point" |
//   "SSID List"                 | the other entries or "No SSID to display"
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/AnalyzerModel.h"

namespace tarvo {

enum class RowKind { Title, Placeholder, Entry };

struct TableRow {
  RowKind kind = RowKind::Placeholder;
  const char* text = "";  // the title or placeholder text; empty for entries
  int section = 0;        // 0 the upper section, 1 the lower
  int32_t index = -1;     // into model.accessPoints for entries
};

using AccessPointVector = std::vector<std::unique_ptr<AccessPoint>>;

// The entry at an index, or nullptr when it is out of range.
const AccessPoint* resolveEntry(const AccessPointVector& list, int32_t index);
AccessPoint* resolveEntry(AccessPointVector& list, int32_t index);

// Two sections of indices, each with its title and its empty-section text.
class SectionedRows {
 public:
  int rowCount() const;
  TableRow row(int r) const;
  const std::vector<int32_t>& section(int s) const { return sections_[s & 1]; }

 protected:
  std::vector<int32_t> sections_[2];
  const char* titles_[2] = {"", ""};
  const char* empty_[2] = {"", ""};
};

class SsidTableRows : public SectionedRows {
 public:
  // currentBand: the band the spectrum view shows (its section goes first).
  void rebuild(const AccessPointVector& list, int currentBand);
  // The band of each section as laid out by the last rebuild.
  int sectionBand(int s) const { return (s == 0) == (firstBand_ == BAND_2G4) ? BAND_2G4 : BAND_5G; }

 private:
  int firstBand_ = BAND_2G4;
};

class UtilizationTableRows : public SectionedRows {
 public:
  static constexpr int SELECTED = 0;
  static constexpr int OTHERS = 1;
  void rebuild(const AccessPointVector& list, const ScanStatistics& stats);
};

}  // namespace tarvo
