/*
 * Shows one button per measurement slot of the power settings and lets a one-wheel picker replace
 * that slot's measurement. A button's touch records the slot in editKind_ as slot plus one,
 * presets the wheel from the slot's stored id and pushes the picker. The data source methods
 * answer only while that kind names a slot, and pickerDidClose maps the chosen row back to an id
 * and stores it. refresh rewrites every title from the model.
 */
#include "power/menus/PowerMeasureMenu.h"

#include "core/AnalyzerModel.h"
#include "menus/framework/MenuController.h"
#include "menus/framework/MenuWidgets.h"
#include "power/measure/PulseMeasurement.h"
#include "power/rules/PowerMenuRules.h"

namespace tarvo {

bool PowerMeasureMenu::init() {
  if (!MenuLayer::init()) return false;
  for (int k = 0; k < SLOTS; ++k) {
    eng::ui::Layout* row = makeRow();
    buttons_[k] = makeButton("None", fontSize());
    buttons_[k]->addTouchEventListener([this, k](eng::Ref*, eng::ui::TouchEventType t) {
      if (t != eng::ui::TouchEventType::ENDED || !context().controller) return;
      PickerViewMenu* p = PickerViewMenu::create(context());
      if (!p) return;
      p->setDataSource(this);
      p->setDelegate(this);
      // Kind is slot plus one so that 0 keeps meaning no picker: slot 0 is kind 1, slot 5 is kind
      // 6.
      editKind_ = k + 1;
      p->selectRows({powermenu::rowForMeasurementId(context().model->power.measurementSlots[k])});
      context().controller->pushMenu(p, eng::Rect());
      setNeedsRefresh();
    });
    row->addChild(buttons_[k]);
    addRow(row);
  }
  return true;
}

void PowerMeasureMenu::onEnter() {
  MenuLayer::onEnter();
  setNeedsRefresh();
}

void PowerMeasureMenu::refresh() {
  const PowerSettings& p = context().model->power;
  for (int k = 0; k < SLOTS; ++k) {
    buttons_[k]->setTitleText(powermenu::measurementButtonTitle(p.measurementSlots[k]));
    setSelected(buttons_[k], false);
  }
}

void PowerMeasureMenu::layoutRow(eng::ui::Layout* row) {
  MenuLayer::layoutRow(row);
  for (auto* b : buttons_)
    if (row == b->getParent()) setWidth(b, rowWidth());
}

int PowerMeasureMenu::numberOfComponents() { return editKind_ >= 1 && editKind_ <= SLOTS ? 1 : 0; }

int PowerMeasureMenu::numberOfRows(int component) {
  return numberOfComponents() && component == 0 ? powermenu::MEASUREMENT_ROWS : 0;
}

std::string PowerMeasureMenu::titleForRow(int component, int row) {
  if (!numberOfComponents() || component != 0) return "UNKNOWN";
  return powermenu::measurementRowTitle(row);
}

void PowerMeasureMenu::pickerDidClose(PickerViewMenu* picker) {
  const int kind = editKind_;
  // Cleared before any check, so even a rejected choice leaves the data source answering an empty
  // picker.
  editKind_ = 0;
  setNeedsRefresh();
  if (kind < 1 || kind > SLOTS) return;
  const std::vector<int> rows = picker->selectedRows();
  if (rows.size() != 1) return;
  const int id = powermenu::measurementIdForRow(rows[0]);
  // A negative id means the row maps to no measurement, and the slot then keeps its value.
  if (id < 0) return;
  context().model->power.measurementSlots[kind - 1] = static_cast<uint8_t>(id);
}

}  // namespace tarvo
