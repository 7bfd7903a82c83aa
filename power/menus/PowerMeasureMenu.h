// PowerMeasureMenu: what the six read-out rows of the power view measure.
//
// Six buttons, one per read-out row, each titled with the measurement in its slot; touching one
// opens a one-wheel picker of the sixteen measurements the engine computes ("None" empties the
// row). A slot holding a measurement the menu does not offer (from an older configuration)
// shows its name and opens at "None".
#pragma once

#include <array>

#include "menus/framework/MenuLayer.h"
#include "menus/framework/PickerViewMenu.h"

namespace tarvo {

class PowerMeasureMenu : public MenuLayer, public PickerViewDataSource, public PickerViewDelegate {
 public:
  static constexpr int SLOTS = 6;

  static PowerMeasureMenu* create(const MenuContext& c) { return createMenu<PowerMeasureMenu>(c); }
  bool init() override;
  void onEnter() override;
  void refresh() override;
  void layoutRow(eng::ui::Layout* row) override;

  // Edit kind 1 ... 6 = the slot the open picker edits; anything else gives an empty picker.
  int numberOfComponents() override;
  int numberOfRows(int component) override;
  std::string titleForRow(int component, int row) override;
  void pickerDidClose(PickerViewMenu* picker) override;

  eng::ui::Button* slotButton(int slot) const { return buttons_[slot]; }
  int editKind() const { return editKind_; }
  void setEditKind(int kind) { editKind_ = kind; }

 public:
  PowerMeasureMenu() = default;

 private:
  int editKind_ = 0;
  std::array<eng::ui::Button*, SLOTS> buttons_{};
};

}  // namespace tarvo
