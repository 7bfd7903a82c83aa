// SSIDUtilizationTableLayer: the 2.4 GHz access points with their channel grades, in two
// sections: those selected for optimisation (with the suggested channel, "3->6") and the rest.
//
// Columns, full layout: SSID (the width left over), RSSI (bar and level), CHANNEL, GRADE% and
// GRADE (the letter). Compact layout (display size class 0): SSID, RSSI, CH., GRADE ("A(93%)").
// Header taps sort as in the SSID table, with the utilisation table's own sort settings.
//
// EDIT mode (model.runtime.apListFrozen): the EDIT button toggles it (titled "DONE" while on);
// while it is on the list is neither merged nor aged, the rows are shaded, and a tap on an
// access point asks whether to add it to the selection ("SSID List" rows) or remove it
// ("Selected for Optimization" rows) through accessPointAlerts(). Creating the table ends EDIT
// mode; closing it does not.
#pragma once

#include <array>
#include <cstdint>

#include "accesspoints/presentation/TableRows.h"
#include "accesspoints/view/AccessPointTableLayer.h"

namespace tarvo {

class SSIDUtilizationTableLayer : public AccessPointTableLayer {
 public:
  static SSIDUtilizationTableLayer* create(AnalyzerModel& model);
  SSIDUtilizationTableLayer() = default;  // for makeAutoreleased; use create()
  using AccessPointTableLayer::init;
  bool init(AnalyzerModel& model);

  const UtilizationTableRows& rows() const { return rows_; }
  // The row shading in EDIT mode.
  static constexpr eng::Color4B EDIT_ROW{100, 100, 100, 127};

  // The confirming answer of an add or remove alert (tag 0 confirms; others do nothing).
  void answer(const std::array<uint8_t, 6>& bssid, bool add, int tag);

 protected:
  void rebuildRows() override;
  int rowCount() const override { return rows_.rowCount(); }
  void fillCell(SSIDTableViewCell& cell, int row) override;
  void updateTitles() override;
  void onTopButton() override;
  void onHeader(int criteria) override;
  void onClose() override;
  void onRowTouched(int row) override;

 private:
  UtilizationTableRows rows_;
  float rssiTextWidth_ = 0;
};

}  // namespace tarvo
