/*
 * Colour-map picker. init builds one button per map, and the index of each button in buttons_ is
 * its map number. A touch that ends on a button calls choose, which hands the map to
 * selectColorMap and schedules a refresh. refresh then highlights the button that matches the
 * stored map.
 */
#include "menus/spectrum/SpectrumColorMenu.h"

#include "core/AnalyzerModel.h"
#include "menus/spectrum/SpectrumActions.h"

namespace tarvo {

bool SpectrumColorMenu::init() {
  if (!MenuLayer::init()) return false;
  const char* titles[MAP_COUNT] = {"RAINBOW", "FIRE", "X-RAY", "GREEN"};
  for (int i = 0; i < MAP_COUNT; ++i) {
    eng::ui::Layout* row = makeRow();
    // The button index doubles as the colour-map number, so RAINBOW is 0 and GREEN is 3.
    row->addChild(buttons_[i] = makeButton(titles[i], fontSize()));
    buttons_[i]->addTouchEventListener([this, i](eng::Ref*, eng::ui::TouchEventType t) {
      if (t == eng::ui::TouchEventType::ENDED) choose(i);
    });
    addRow(row);
  }
  return true;
}

float SpectrumColorMenu::preferredWidth(int sizeClass) { return menuWidthForClass(sizeClass, 0.5f, 0.3f, 0.3f, 288); }

void SpectrumColorMenu::layoutRow(eng::ui::Layout* row) {
  MenuLayer::layoutRow(row);
  // A row holds exactly one button, and only that button is stretched to the row width.
  for (eng::ui::Button* b : buttons_)
    if (row == b->getParent()) setWidth(b, rowWidth());
}

void SpectrumColorMenu::refresh() {
  // selectColorMap writes the same value to both fields, so colorMapB alone decides the highlight.
  // A stored value outside 0 to 3 highlights no button.
  const int map = context().model->spectrum.colorMapB;
  for (int i = 0; i < MAP_COUNT; ++i) setSelected(buttons_[i], i == map);
}

void SpectrumColorMenu::choose(int map) {
  selectColorMap(*context().model, map);
  setNeedsRefresh();
}

}  // namespace tarvo
