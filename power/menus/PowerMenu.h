// PowerMenu: attenuation and the reference trace in power mode.
//
// Rows: INT. ATTEN (the accessory's internal attenuator, when it has one) and EXT. ATTEN (an
// attenuator the user put in front of the accessory), each a value button that opens a picker;
// then "REF" (show or hide the reference), "GRAB" (take the live display as the reference and
// show it) and "CLR" (drop the reference; live only while there is one).
#pragma once

#include <array>
#include <functional>

#include "menus/framework/MenuLayer.h"
#include "menus/framework/PickerViewMenu.h"

namespace tarvo {

class PowerMenu : public MenuLayer, public PickerViewDataSource, public PickerViewDelegate {
 public:
  enum EditKind { EDIT_NONE = 0, EDIT_INTERNAL = 1, EDIT_EXTERNAL = 2 };

  static PowerMenu* create(const MenuContext& c) { return createMenu<PowerMenu>(c); }
  bool init() override;
  void onEnter() override;
  // Refreshes by itself when the accessory comes or goes while the menu is open.
  void visit(eng::Renderer& renderer, const eng::Mat4& parentTransform, uint32_t flags) override;
  void refresh() override;
  void layoutRow(eng::ui::Layout* row) override;

  int numberOfComponents() override;
  int numberOfRows(int component) override;
  std::string titleForRow(int component, int row) override;
  void pickerDidClose(PickerViewMenu* picker) override;

  eng::ui::Button* internalButton() const { return internalButton_; }
  eng::ui::Button* externalButton() const { return externalButton_; }
  eng::ui::Button* referenceButton(int i) const { return referenceButtons_[i]; }  // REF, GRAB, CLR
  int editKind() const { return editKind_; }

 public:
  PowerMenu() = default;

 private:
  eng::ui::Button* button(eng::ui::Layout* row, const std::string& title, std::function<void()> action);
  void openPicker(EditKind kind, const std::vector<int>& preset);

  EditKind editKind_ = EDIT_NONE;
  int shownConnected_ = -1;  // accessoryConnected at the last refresh (-1 before the first)
  eng::ui::Text *internalLabel_ = nullptr, *externalLabel_ = nullptr;
  eng::ui::Button *internalButton_ = nullptr, *externalButton_ = nullptr;
  std::array<eng::ui::Button*, 3> referenceButtons_{};
};

}  // namespace tarvo
