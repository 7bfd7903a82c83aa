// TriggerMenu: the trigger settings of power mode.
//
// Rows, top to bottom: "AUTO" | "NORMAL"; DELAY and HOLDOFF value buttons; "POWER" | "DIGITAL";
// a separator; then the rows of the stored type, rebuilt by refresh whenever the type it finds
// in the model differs from the one built:
//   POWER    LEVEL value button; "FALLING" | "RISING"; "GROUND" (the level at the bottom of the
//            accessory's power range);
//   DIGITAL  the four conditions "A", "A&B", "A | B", "A -> B"; one row per channel A and B:
//            "<", the channel button "A:D1", ">", "FALL", "RISE".
//
// Every change of a setting asks the acquisition controller to send the configure command
// again (no reset). The arrows only move a pending channel shown on the channel button; touching
// the channel button stores it. Delay, hold-off and level are entered with a four-wheel picker
// (power/rules/TriggerRules.h). While no accessory is connected, or the time base rolls, every
// control is disabled and the values stay as they are.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "menus/framework/MenuLayer.h"
#include "menus/framework/PickerViewMenu.h"
#include "power/rules/TriggerRules.h"

namespace eng::ui {
class ImageView;
}

namespace tarvo {

class TriggerMenu : public MenuLayer, public PickerViewDataSource, public PickerViewDelegate {
 public:
  static constexpr const char* SEPARATOR_IMAGE = "LineBar-grey.png";
  enum Type { TYPE_NONE = -1, TYPE_DIGITAL = 0, TYPE_POWER = 1 };

  static TriggerMenu* create(const MenuContext& c) { return createMenu<TriggerMenu>(c); }
  bool init() override;
  void onEnter() override;
  // Refreshes by itself when the accessory comes or goes or the time base starts or stops
  // rolling while the menu is open.
  void visit(eng::Renderer& renderer, const eng::Mat4& parentTransform, uint32_t flags) override;
  void refresh() override;
  void layoutRow(eng::ui::Layout* row) override;

  // --- PickerViewDataSource / PickerViewDelegate -----------------------------------------------
  int numberOfComponents() override;
  int numberOfRows(int component) override;
  std::string titleForRow(int component, int row) override;
  void pickerDidClose(PickerViewMenu* picker) override;

  // --- parts (tests, captures) -----------------------------------------------------------------
  eng::ui::Button* autoSegment(int i) const { return autoSegments_[i]; }  // 0 AUTO, 1 NORMAL
  eng::ui::Button* delayButton() const { return delayButton_; }
  eng::ui::Button* holdoffButton() const { return holdoffButton_; }
  eng::ui::Button* typeSegment(int i) const { return typeSegments_[i]; }  // 0 POWER, 1 DIGITAL
  eng::ui::ImageView* separator() const { return separator_; }
  // The rows of the type built (TYPE_NONE before the first refresh).
  int builtType() const { return builtType_; }
  eng::ui::Button* levelButton() const { return levelButton_; }
  eng::ui::Button* edgeSegment(int i) const { return edgeSegments_[i]; }  // 0 FALLING, 1 RISING
  eng::ui::Button* groundButton() const { return groundButton_; }
  eng::ui::Button* logicSegment(int i) const { return logicSegments_[i]; }
  // Channel rows: c 0 = A, 1 = B.
  eng::ui::Button* previousButton(int c) const { return channels_[c].previous; }
  eng::ui::Button* channelButton(int c) const { return channels_[c].channel; }
  eng::ui::Button* nextButton(int c) const { return channels_[c].next; }
  eng::ui::Button* edgeButton(int c, int rise) const { return rise ? channels_[c].rise : channels_[c].fall; }
  int pendingChannel(int c) const { return pending_[c]; }
  int editKind() const { return editKind_; }

 public:
  TriggerMenu() = default;

 private:
  struct ChannelRow {
    eng::ui::Layout* row = nullptr;
    eng::ui::Button *previous = nullptr, *channel = nullptr, *next = nullptr, *fall = nullptr, *rise = nullptr;
  };

  bool live() const;
  bool watts() const;
  void reconfigure();
  void rebuildTypeRows(int type);
  void buildPowerRows();
  void buildDigitalRows();
  void openPicker(trigger::EditKind kind, const std::vector<int>& preset);
  eng::ui::Button* segment(eng::ui::Layout* row, const char* title, SegmentPosition pos,
                           std::function<void()> action);
  eng::ui::Button* button(eng::ui::Layout* row, const std::string& title, std::function<void()> action);

  trigger::EditKind editKind_ = trigger::EDIT_NONE;
  bool editWatts_ = false;  // the level picker shows watts
  std::array<int, 2> pending_{0, 1};
  int builtType_ = TYPE_NONE;
  int shownLive_ = -1;  // live() at the last refresh (-1 before the first)

  std::array<eng::ui::Button*, 2> autoSegments_{};
  eng::ui::Text *delayLabel_ = nullptr, *holdoffLabel_ = nullptr, *typeLabel_ = nullptr;
  eng::ui::Button *delayButton_ = nullptr, *holdoffButton_ = nullptr;
  std::array<eng::ui::Button*, 2> typeSegments_{};
  eng::ui::ImageView* separator_ = nullptr;
  // Rows of the built type.
  std::vector<eng::ui::Layout*> typeRows_;
  eng::ui::Text* levelLabel_ = nullptr;
  eng::ui::Button* levelButton_ = nullptr;
  std::array<eng::ui::Button*, 2> edgeSegments_{};
  eng::ui::Button* groundButton_ = nullptr;
  std::array<eng::ui::Button*, 4> logicSegments_{};
  std::array<ChannelRow, 2> channels_{};
};

}  // namespace tarvo
