// SSIDTableLayer: the full-window list of every access point heard, one section per band (the
// band shown first), sortable by every column.
//
// Full layout (eight one-line columns): SEC. (lock icon and security), MODE, SSID (the width
// left over), RSSI (bar and level), BSSID, CH., FREQ, CNT. Compact layout (display size class
// 0, rows twice as high): SEC. (lock over security), SSID (SSID over BSSID), RSSI (bar and
// level over mode and frequency), CH. (channel over count).
//
// A header tap sorts by its column (again: the other direction); the scene re-sorts and
// reloads on its next frame. "CLEAR TABLE" empties the list; the close button hides the table
// through the main scene. The label beside CLEAR TABLE reads "Total AP: n Total Scan: m".
#pragma once

#include "accesspoints/presentation/TableRows.h"
#include "accesspoints/view/AccessPointTableLayer.h"

namespace tarvo {

class SSIDTableLayer : public AccessPointTableLayer {
 public:
  static SSIDTableLayer* create(AnalyzerModel& model);
  SSIDTableLayer() = default;  // for makeAutoreleased; use create()
  using AccessPointTableLayer::init;
  bool init(AnalyzerModel& model);

  const SsidTableRows& rows() const { return rows_; }

 protected:
  void rebuildRows() override;
  int rowCount() const override { return rows_.rowCount(); }
  void fillCell(SSIDTableViewCell& cell, int row) override;
  void updateTitles() override;
  void onTopButton() override;
  void onHeader(int criteria) override;
  void onClose() override;

 private:
  void placeFull(SSIDTableViewCell& cell);
  void placeCompact(SSIDTableViewCell& cell);
  SsidTableRows rows_;
  float rssiTextWidth_ = 0;
};

}  // namespace tarvo
