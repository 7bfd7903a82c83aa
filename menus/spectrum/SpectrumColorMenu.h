// SpectrumColorMenu: the colour map of the waterfall and heat-map views.
//
// Four buttons, RAINBOW, FIRE, X-RAY and GREEN (colour maps 0 to 3). A choice stores the map in
// both colour-map fields and marks the heat maps of both bands for redrawing (under the
// spectrum lock), so the band on screen and the other one both show the new colours.
#pragma once

#include <array>

#include "menus/framework/MenuLayer.h"

namespace tarvo {

class SpectrumColorMenu : public MenuLayer {
 public:
  static constexpr int MAP_COUNT = 4;

  static SpectrumColorMenu* create(const MenuContext& context) { return createMenu<SpectrumColorMenu>(context); }

  bool init() override;
  void refresh() override;
  void layoutRow(eng::ui::Layout* row) override;
  // The picker's width: 0.5, 0.3, 0.3 of the visible width, 288 on the desktop.
  float preferredWidth(int sizeClass) override;

  eng::ui::Button* mapButton(int map) const { return buttons_[map]; }

 public:
  SpectrumColorMenu() = default;

 private:
  void choose(int map);

  std::array<eng::ui::Button*, MAP_COUNT> buttons_{};
};

}  // namespace tarvo
