/*
 * Edits the power-mode trigger: AUTO or NORMAL, delay, holdoff and the type, followed by rows that
 * depend on the type, which are level, edge and ground for a power trigger or logic and two
 * channel rows for a digital one. Touch actions write the model through store, call reconfigure
 * only when a value changed, and then set needs refresh. refresh rebuilds the type rows whenever
 * the stored type differs from builtType_, retitles the controls, and disables them all unless an
 * accessory is connected and roll mode is off. The pickers share editKind_ and editWatts_, set in
 * openPicker and read in pickerDidClose.
 */
#include "power/menus/TriggerMenu.h"

#include <cmath>

#include "core/AnalyzerModel.h"
#include "engine/Director.h"
#include "engine/ui/ImageView.h"
#include "menus/framework/AcquisitionControl.h"
#include "menus/framework/MenuController.h"
#include "menus/framework/MenuWidgets.h"

namespace tarvo {

namespace {

constexpr int CHANNELS = 4;  // digital inputs D1 ... D4

// Sets a stored byte and tells whether it changed.
bool store(Relaxed<uint8_t>& field, int value) {
  // Returning false without writing lets callers skip the reconfigure when the same segment is
  // pressed again.
  if (static_cast<int>(field) == value) return false;
  field = static_cast<uint8_t>(value);
  return true;
}

}  // namespace

bool TriggerMenu::init() {
  if (!MenuLayer::init()) return false;
  AnalyzerModel& m = *context().model;
  // pending_ holds the channel each row shows until its channel button commits it; starting from
  // the stored lines modulo 4, a stored 5 shows as index 1, D2.
  pending_ = {m.power.digitalLineA % CHANNELS, m.power.digitalLineB % CHANNELS};

  const float f = fontSize();
  eng::ui::Layout* mode = makeRow();
  autoSegments_[0] = segment(mode, "AUTO", SegmentPosition::START, [this] {
    if (store(context().model->power.triggerAuto, 1)) reconfigure();
  });
  autoSegments_[1] = segment(mode, "NORMAL", SegmentPosition::END, [this] {
    if (store(context().model->power.triggerAuto, 0)) reconfigure();
  });
  addRow(mode);

  eng::ui::Layout* delay = makeRow();
  delay->addChild(delayLabel_ = makeLabel("DELAY: ", f));
  delayButton_ = button(delay, "0.00s", [this] {
    openPicker(trigger::EDIT_DELAY, trigger::timePreset(context().model->power.triggerDelay));
  });
  addRow(delay);

  eng::ui::Layout* holdoff = makeRow();
  holdoff->addChild(holdoffLabel_ = makeLabel("HOLDOFF: ", f));
  holdoffButton_ = button(holdoff, "0.00s", [this] {
    openPicker(trigger::EDIT_HOLDOFF, trigger::timePreset(context().model->power.triggerHoldoff));
  });
  addRow(holdoff);

  eng::ui::Layout* type = makeRow();
  type->addChild(typeLabel_ = makeLabel("TYPE: ", f));
  // Counting down puts POWER at index 0 as the START segment and DIGITAL at index 1 as the END
  // segment, the order refresh expects.
  for (int on = 1; on >= 0; --on) {
    typeSegments_[1 - on] = segment(type, on ? "POWER" : "DIGITAL",
                                    on ? SegmentPosition::START : SegmentPosition::END, [this, on] {
                                      if (!store(context().model->power.triggerOnPower, on)) return;
                                      // The type change swaps the rows below, so layout is redone;
                                      // the refresh the segment sets after this action rebuilds
                                      // them, since triggerOnPower now differs from builtType_.
                                      setNeedsLayout();
                                      reconfigure();
                                    });
  }
  addRow(type);

  eng::ui::Layout* line = makeRow();
  separator_ = eng::ui::ImageView::create(SEPARATOR_IMAGE);
  separator_->setScale9Enabled(false);
  separator_->setCascadeOpacityEnabled(true);
  line->addChild(separator_);
  addRow(line);
  return true;
}

void TriggerMenu::onEnter() {
  MenuLayer::onEnter();
  setNeedsRefresh();
}

void TriggerMenu::visit(eng::Renderer& renderer, const eng::Mat4& parentTransform, uint32_t flags) {
  // Refreshes without a touch when connection or roll mode changes, so the controls are enabled or
  // disabled to match.
  if (static_cast<int>(live()) != shownLive_) setNeedsRefresh();
  MenuLayer::visit(renderer, parentTransform, flags);
}

// --- helpers -----------------------------------------------------------------------------------

eng::ui::Button* TriggerMenu::segment(eng::ui::Layout* row, const char* title, SegmentPosition pos,
                                      std::function<void()> action) {
  eng::ui::Button* b = makeSegment(title, pos, fontSize());
  b->addTouchEventListener([this, action = std::move(action)](eng::Ref*, eng::ui::TouchEventType t) {
    if (t != eng::ui::TouchEventType::ENDED) return;
    action();
    setNeedsRefresh();
  });
  row->addChild(b);
  return b;
}

eng::ui::Button* TriggerMenu::button(eng::ui::Layout* row, const std::string& title, std::function<void()> action) {
  eng::ui::Button* b = makeButton(title, fontSize());
  b->addTouchEventListener([this, action = std::move(action)](eng::Ref*, eng::ui::TouchEventType t) {
    if (t != eng::ui::TouchEventType::ENDED) return;
    action();
    setNeedsRefresh();
  });
  row->addChild(b);
  return b;
}

bool TriggerMenu::live() const {
  const AnalyzerModel& m = *context().model;
  return m.isConnected() && !m.isRollMode();
}

bool TriggerMenu::watts() const { return context().model->common.unitsMilliwatt != 0; }

// Sends the configure again without a store reset, so the accessory learns the changed trigger
// settings.
void TriggerMenu::reconfigure() {
  if (context().acquisition) context().acquisition->requestReconfigure(false);
}

void TriggerMenu::openPicker(trigger::EditKind kind, const std::vector<int>& preset) {
  if (!context().controller) return;
  PickerViewMenu* p = PickerViewMenu::create(context());
  if (!p) return;
  p->setDataSource(this);
  p->setDelegate(this);
  editKind_ = kind;
  // Fixed when the picker opens, so the wheels shown and the value read back in pickerDidClose use
  // the same units even if the units setting changes meanwhile; only the level picker uses watts.
  editWatts_ = kind == trigger::EDIT_LEVEL && watts();
  p->selectRows(preset);
  context().controller->pushMenu(p, eng::Rect());
}

// --- type rows ---------------------------------------------------------------------------------

void TriggerMenu::rebuildTypeRows(int type) {
  // The old rows leave the column and every pointer into them is reset, because refresh and
  // layoutRow test these pointers to tell which type's widgets exist.
  for (eng::ui::Layout* row : typeRows_) column()->removeChild(row);
  typeRows_.clear();
  levelLabel_ = nullptr;
  levelButton_ = nullptr;
  edgeSegments_ = {};
  groundButton_ = nullptr;
  logicSegments_ = {};
  channels_ = {};
  if (type == TYPE_POWER)
    buildPowerRows();
  else
    buildDigitalRows();
  builtType_ = type;
  setNeedsLayout();
}

void TriggerMenu::buildPowerRows() {
  const float f = fontSize();
  eng::ui::Layout* level = makeRow();
  level->addChild(levelLabel_ = makeLabel("LEVEL: ", f));
  levelButton_ = button(level, "0.00dBm", [this] {
    openPicker(trigger::EDIT_LEVEL, trigger::levelPreset(context().model->power.triggerLevelDbm, watts()));
  });
  eng::ui::Layout* edge = makeRow();
  for (int rising = 0; rising < 2; ++rising) {
    edgeSegments_[rising] = segment(edge, rising ? "RISING" : "FALLING",
                                    rising ? SegmentPosition::END : SegmentPosition::START, [this, rising] {
                                      if (store(context().model->power.powerTriggerEdge, rising)) reconfigure();
                                    });
  }
  eng::ui::Layout* ground = makeRow();
  groundButton_ = button(ground, "GROUND", [this] {
    AnalyzerModel& m = *context().model;
    const auto info = m.deviceInfo();
    // Without device info or with a NaN minimum there is no ground level, and the press only
    // refreshes.
    if (!info || std::isnan(info->powerMinDbm)) return;
    // This write is not compared with the stored level, so every valid press reconfigures.
    m.power.triggerLevelDbm = info->powerMinDbm;
    reconfigure();
  });
  for (eng::ui::Layout* row : {level, edge, ground}) {
    typeRows_.push_back(row);
    addRow(row);
  }
}

void TriggerMenu::buildDigitalRows() {
  static const char* const CONDITIONS[4] = {"A", "A&B", "A | B", "A -> B"};
  const SegmentPosition positions[4] = {SegmentPosition::START, SegmentPosition::MIDDLE, SegmentPosition::MIDDLE,
                                        SegmentPosition::END};
  eng::ui::Layout* logic = makeRow();
  for (int i = 0; i < 4; ++i) {
    logicSegments_[i] = segment(logic, CONDITIONS[i], positions[i], [this, i] {
      if (store(context().model->power.digitalLogic, i)) reconfigure();
    });
  }
  typeRows_.push_back(logic);
  addRow(logic);
  for (int c = 0; c < 2; ++c) {
    ChannelRow& r = channels_[c];
    r.row = makeRow();
    // The arrows only move pending_, wrapping around: from D1 (0), "<" gives (0 + 4 - 1) % 4 = 3,
    // D4, and from D4, ">" gives 0; the accessory learns nothing until the channel button is
    // pressed.
    r.previous = button(r.row, "<", [this, c] { pending_[c] = (pending_[c] + CHANNELS - 1) % CHANNELS; });
    r.channel = button(r.row, std::string(c ? "B" : "A") + ": D1", [this, c] {
      PowerSettings& p = context().model->power;
      // Commits the shown channel to the stored line; pressing it when they already match sends no
      // reconfigure.
      if (store(c ? p.digitalLineB : p.digitalLineA, pending_[c])) reconfigure();
    });
    r.next = button(r.row, ">", [this, c] { pending_[c] = (pending_[c] + 1) % CHANNELS; });
    for (int rise = 0; rise < 2; ++rise) {
      eng::ui::Button* b = segment(r.row, rise ? "RISE" : "FALL", rise ? SegmentPosition::END : SegmentPosition::START,
                                   [this, c, rise] {
                                     PowerSettings& p = context().model->power;
                                     if (store(c ? p.digitalEdgeB : p.digitalEdgeA, rise)) reconfigure();
                                   });
      (rise ? r.rise : r.fall) = b;
    }
    typeRows_.push_back(r.row);
    addRow(r.row);
  }
}

// --- refresh and layout ------------------------------------------------------------------------

void TriggerMenu::refresh() {
  const AnalyzerModel& m = *context().model;
  const PowerSettings& p = m.power;
  const int type = p.triggerOnPower ? TYPE_POWER : TYPE_DIGITAL;
  // Rebuilding comes first because the level and channel pointers used below depend on the type.
  if (type != builtType_) rebuildTypeRows(type);

  // Titles follow the values whether or not the controls are live.
  delayButton_->setTitleText(trigger::timeTitle(p.triggerDelay));
  holdoffButton_->setTitleText(trigger::timeTitle(p.triggerHoldoff));
  if (levelButton_) levelButton_->setTitleText(trigger::levelTitle(p.triggerLevelDbm, watts()));
  // Channel titles show pending_, not the stored line, so arrow presses show before they are
  // committed.
  for (int c = 0; c < 2; ++c)
    if (channels_[c].channel)
      channels_[c].channel->setTitleText(std::string(c ? "B" : "A") + ":D" + std::to_string(pending_[c] + 1));

  shownLive_ = live();
  if (!shownLive_) {
    for (auto* w : autoSegments_) setDisabled(w);
    setDisabled(delayButton_);
    setDisabled(holdoffButton_);
    for (auto* w : typeSegments_) setDisabled(w);
    // The type rows are disabled through their children: every Button, segments included, while
    // labels fail the cast and are skipped.
    for (eng::ui::Layout* row : typeRows_)
      for (eng::Node* n : row->getChildren())
        if (auto* b = dynamic_cast<eng::ui::Button*>(n)) setDisabled(b);
    return;
  }

  setSelected(autoSegments_[0], p.triggerAuto != 0);
  setSelected(autoSegments_[1], p.triggerAuto == 0);
  setSelected(delayButton_, false);
  setSelected(holdoffButton_, false);
  setSelected(typeSegments_[0], type == TYPE_POWER);
  setSelected(typeSegments_[1], type == TYPE_DIGITAL);
  if (type == TYPE_POWER) {
    setSelected(levelButton_, false);
    setSelected(edgeSegments_[0], p.powerTriggerEdge == 0);
    setSelected(edgeSegments_[1], p.powerTriggerEdge != 0);
    const auto info = m.deviceInfo();
    const float ground = info ? info->powerMinDbm : NAN;
    // GROUND is selected only when the level equals the device minimum exactly; without device
    // info the minimum is NaN, which equals nothing, so it is never selected.
    setSelected(groundButton_, static_cast<float>(p.triggerLevelDbm) == ground);
    return;
  }
  for (int i = 0; i < 4; ++i) setSelected(logicSegments_[i], p.digitalLogic == i);
  const int stored[2] = {p.digitalLineA, p.digitalLineB};
  const int edges[2] = {p.digitalEdgeA, p.digitalEdgeB};
  for (int c = 0; c < 2; ++c) {
    ChannelRow& r = channels_[c];
    // The B row is disabled while the logic is the single-input condition at index 0.
    if (c == 1 && p.digitalLogic == 0) {  // "A" alone does not use B
      for (auto* b : {r.previous, r.channel, r.next, r.fall, r.rise}) setDisabled(b);
      continue;
    }
    setSelected(r.previous, false);
    setSelected(r.next, false);
    // The channel button is selected only while the shown channel is the stored one, so an
    // unselected one marks an uncommitted choice.
    setSelected(r.channel, pending_[c] == stored[c]);
    setSelected(r.fall, edges[c] == 0);
    setSelected(r.rise, edges[c] != 0);
  }
}

void TriggerMenu::layoutRow(eng::ui::Layout* row) {
  MenuLayer::layoutRow(row);
  const float w = rowWidth(), g = rowSpacing();
  auto rest = [&](eng::ui::Widget* label) { return w - g - label->getContentSize().width; };
  if (row == autoSegments_[0]->getParent()) {
    for (auto* s : autoSegments_) setWidth(s, (w - g) / 2);
  } else if (row == delayButton_->getParent()) {
    setWidth(delayButton_, rest(delayLabel_));
  } else if (row == holdoffButton_->getParent()) {
    setWidth(holdoffButton_, rest(holdoffLabel_));
  } else if (row == typeSegments_[0]->getParent()) {
    // The two segments split what the label leaves, less one gap: width 300, spacing 10 and label
    // 80 leave 210, so each gets (210 - 10) / 2 = 100.
    for (auto* s : typeSegments_) setWidth(s, (rest(typeLabel_) - g) / 2);
  } else if (row == separator_->getParent()) {
    const float scale = eng::Director::getInstance()->getContentScaleFactor();
    // The height is 2 divided by the content scale factor, so at scale 2 it is 1 point; a factor
    // of zero or less is treated as 1.
    separator_->setContentSize(eng::Size(w, 2.0f / (scale > 0 ? scale : 1.0f)));
  } else if (levelButton_ && row == levelButton_->getParent()) {
    setWidth(levelButton_, rest(levelLabel_));
  } else if (edgeSegments_[0] && row == edgeSegments_[0]->getParent()) {
    for (auto* s : edgeSegments_) setWidth(s, (w - g) / 2);
  } else if (groundButton_ && row == groundButton_->getParent()) {
    setWidth(groundButton_, w);
  } else if (logicSegments_[0] && row == logicSegments_[0]->getParent()) {
    // Four segments share the width less three gaps: 300 and 10 give 67.5 each.
    for (auto* s : logicSegments_) setWidth(s, (w - 3 * g) / 4);
  } else {
    for (ChannelRow& r : channels_) {
      if (row != r.row) continue;
      // The arrows and the edges keep their widths; the channel button takes the rest.
      float used = 4 * g;
      for (auto* b : {r.previous, r.next, r.fall, r.rise}) used += b->getContentSize().width;
      // The max keeps the channel button at least its current width when the row is too narrow for
      // the rest.
      setWidth(r.channel, std::max(w - used, r.channel->getContentSize().width));
    }
  }
}

// --- picker ------------------------------------------------------------------------------------

int TriggerMenu::numberOfComponents() { return trigger::pickerComponents(editKind_); }

int TriggerMenu::numberOfRows(int component) { return trigger::pickerRows(editKind_, editWatts_, component); }

std::string TriggerMenu::titleForRow(int component, int row) {
  return trigger::pickerTitle(editKind_, editWatts_, component, row);
}

void TriggerMenu::pickerDidClose(PickerViewMenu* picker) {
  const trigger::EditKind kind = editKind_;
  editKind_ = trigger::EDIT_NONE;
  // Uses the kind saved before clearing; an empty result leaves the model unchanged and sends
  // nothing.
  const std::optional<float> value = trigger::pickedValue(kind, editWatts_, picker->selectedRows());
  setNeedsRefresh();
  if (!value) return;
  PowerSettings& p = context().model->power;
  switch (kind) {
    case trigger::EDIT_DELAY:
      p.triggerDelay = *value;
      break;
    case trigger::EDIT_HOLDOFF:
      p.triggerHoldoff = *value;
      break;
    case trigger::EDIT_LEVEL:
      p.triggerLevelDbm = *value;
      break;
    // Any other kind writes nothing and returns before the reconfigure.
    default:
      return;
  }
  reconfigure();
}

}  // namespace tarvo
