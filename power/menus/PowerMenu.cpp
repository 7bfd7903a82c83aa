/*
 * Lets the user set the internal and external attenuation through pickers and drive the reference
 * trace with three buttons. Both value buttons go through openPicker, which records the edit kind
 * before pushing the picker so that numberOfComponents, numberOfRows and titleForRow describe the
 * right wheels; pickerDidClose reads that kind, clears it and writes the model. Every button
 * action is followed by setNeedsRefresh, and refresh sets titles and enabled states from the
 * model, the connection and whether a reference exists.
 */
#include "power/menus/PowerMenu.h"

#include "core/AnalyzerModel.h"
#include "core/LockOrder.h"
#include "menus/framework/AcquisitionControl.h"
#include "menus/framework/MenuController.h"
#include "menus/framework/MenuWidgets.h"
#include "power/rules/PowerMenuRules.h"
#include "power/rules/ReferenceTrace.h"

namespace tarvo {

bool PowerMenu::init() {
  if (!MenuLayer::init()) return false;
  const float f = fontSize();
  eng::ui::Layout* internal = makeRow();
  internal->addChild(internalLabel_ = makeLabel("INT. ATTEN: ", f));
  internalButton_ = button(internal, "0 dBm", [this] {
    // The stored index is the preset row of the picker's single wheel.
    openPicker(EDIT_INTERNAL, {static_cast<int>(context().model->common.internalAttenuationIndex)});
  });
  addRow(internal);

  eng::ui::Layout* external = makeRow();
  external->addChild(externalLabel_ = makeLabel("EXT. ATTEN: ", f));
  externalButton_ = button(external, "0 dBm", [this] {
    openPicker(EDIT_EXTERNAL, powermenu::externalPreset(context().model->common.externalAttenuationDb));
  });
  addRow(external);

  eng::ui::Layout* reference = makeRow();
  referenceButtons_[0] = button(reference, "REF", [this] {
    ChannelStyle& ref = context().model->referenceChannel;
    ref.enabled = ref.enabled ? 0 : 1;
  });
  referenceButtons_[1] = button(reference, "GRAB", [this] {
    // Turning the reference on right after the grab makes the new trace visible at once.
    grabReference(*context().model);
    context().model->referenceChannel.enabled = 1;
  });
  referenceButtons_[2] = button(reference, "CLR", [this] { clearReference(*context().model); });
  addRow(reference);
  return true;
}

void PowerMenu::onEnter() {
  MenuLayer::onEnter();
  setNeedsRefresh();
}

void PowerMenu::visit(eng::Renderer& renderer, const eng::Mat4& parentTransform, uint32_t flags) {
  // shownConnected_ starts at -1, which equals neither 0 nor 1, so the first visit always asks for
  // a refresh; later ones refresh only when the connection state differs from the one last shown.
  if (static_cast<int>(context().model->isConnected()) != shownConnected_) setNeedsRefresh();
  MenuLayer::visit(renderer, parentTransform, flags);
}

eng::ui::Button* PowerMenu::button(eng::ui::Layout* row, const std::string& title, std::function<void()> action) {
  eng::ui::Button* b = makeButton(title, fontSize());
  // The refresh after the action makes titles and button states follow whatever the action changed
  // in the model.
  b->addTouchEventListener([this, action = std::move(action)](eng::Ref*, eng::ui::TouchEventType t) {
    if (t != eng::ui::TouchEventType::ENDED) return;
    action();
    setNeedsRefresh();
  });
  row->addChild(b);
  return b;
}

void PowerMenu::openPicker(EditKind kind, const std::vector<int>& preset) {
  // Without a controller there is nowhere to push the picker, so the press changes nothing, not
  // even editKind_.
  if (!context().controller) return;
  PickerViewMenu* p = PickerViewMenu::create(context());
  if (!p) return;
  p->setDataSource(this);
  p->setDelegate(this);
  // Set before selectRows and pushMenu so the data source answers for this kind whenever the
  // picker asks.
  editKind_ = kind;
  p->selectRows(preset);
  context().controller->pushMenu(p, eng::Rect());
}

void PowerMenu::refresh() {
  AnalyzerModel& m = *context().model;
  const auto info = m.deviceInfo();
  const bool connected = m.isConnected();
  shownConnected_ = connected;
  internalButton_->setTitleText(powermenu::attenuatorName(m.common.internalAttenuationIndex));
  // The internal attenuator button is live only when connected and the device info reports an
  // internal attenuator; otherwise it is disabled but still shows the stored value.
  if (connected && info && info->internalAttenuatorAvailable)
    setSelected(internalButton_, false);
  else
    setDisabled(internalButton_);
  externalButton_->setTitleText(powermenu::externalTitle(m.common.externalAttenuationDb));
  if (connected)
    setSelected(externalButton_, false);
  else
    setDisabled(externalButton_);
  setSelected(referenceButtons_[0], m.referenceChannel.enabled != 0);
  setSelected(referenceButtons_[1], false);
  bool valid;
  {
    // The lock is held only while the validity flag is copied out.
    ModelLock lock(m, LOCK_POWER);
    valid = m.reference.isValid;
  }
  // CLR stays disabled while there is no valid reference to drop.
  if (valid)
    setSelected(referenceButtons_[2], false);
  else
    setDisabled(referenceButtons_[2]);
}

void PowerMenu::layoutRow(eng::ui::Layout* row) {
  MenuLayer::layoutRow(row);
  const float w = rowWidth(), g = rowSpacing();
  if (row == internalButton_->getParent()) {
    // The button takes what is left after its label and one spacing: row width 300, spacing 10 and
    // label 90 give 200.
    setWidth(internalButton_, w - g - internalLabel_->getContentSize().width);
  } else if (row == externalButton_->getParent()) {
    setWidth(externalButton_, w - g - externalLabel_->getContentSize().width);
  } else if (row == referenceButtons_[0]->getParent()) {
    // The three buttons split the width less two gaps: width 300 and spacing 10 give 93.3 each.
    for (auto* b : referenceButtons_) setWidth(b, (w - 2 * g) / 3);
  }
}

int PowerMenu::numberOfComponents() {
  switch (editKind_) {
    case EDIT_INTERNAL:
      return 1;
    case EDIT_EXTERNAL:
      return powermenu::EXTERNAL_COMPONENTS;
    default:
      return 0;
  }
}

int PowerMenu::numberOfRows(int component) {
  if (editKind_ == EDIT_INTERNAL) return component == 0 ? powermenu::ATTENUATOR_COUNT : 0;
  if (editKind_ == EDIT_EXTERNAL) return powermenu::externalRows(component);
  return 0;
}

std::string PowerMenu::titleForRow(int component, int row) {
  if (editKind_ == EDIT_INTERNAL) return component == 0 ? powermenu::attenuatorName(row) : "--";
  if (editKind_ == EDIT_EXTERNAL) return powermenu::externalTitle(component, row);
  return "--";
}

void PowerMenu::pickerDidClose(PickerViewMenu* picker) {
  const EditKind kind = editKind_;
  // Cleared first so that, whatever the outcome, the data source reports no wheels once the picker
  // is closed.
  editKind_ = EDIT_NONE;
  setNeedsRefresh();
  const std::vector<int> rows = picker->selectedRows();
  CommonSettings& common = context().model->common;
  bool changed = false;
  if (kind == EDIT_INTERNAL) {
    // The row must be in range and differ from the stored index; choosing the current value sends
    // no reconfigure.
    if (rows.size() == 1 && rows[0] >= 0 && rows[0] < powermenu::ATTENUATOR_COUNT &&
        rows[0] != common.internalAttenuationIndex) {
      common.internalAttenuationIndex = rows[0];
      changed = true;
    }
  } else if (kind == EDIT_EXTERNAL) {
    // An empty result, when the rows make no value, leaves the external attenuation unchanged.
    const auto value = powermenu::externalValue(rows);
    if (value && *value != common.externalAttenuationDb) {
      common.externalAttenuationDb = *value;
      changed = true;
    }
  }
  // The accessory learns the attenuator setting and the trigger level code (which accounts for
  // both attenuations) only from the configure command: send it again.
  if (changed && context().acquisition) context().acquisition->requestReconfigure(false);
}

}  // namespace tarvo
