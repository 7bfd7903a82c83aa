// SettingsMenu: the page for what is neither spectrum nor power specific.
//
// Rows, top to bottom: LINES / DOTS (graticuleDots); the graticule element selector ("<",
// element, ">"), whose middle button toggles the element's bit in `graticule` (GRATICULE = all
// five: 31 becomes 0, anything else 31); the alert occasion selector, the same over `alerts`
// with all = 3; PERSIST slider (0 ... 100 % -> 0.1 ... 20 s) with its value text; UNITS dBm / mW;
// SCREENSHOT and EXPORT (the heat map or waterfall on screen as a full-resolution PNG with axes
// and legend, Tarvo_<date>_<time>_<view>.png; spectrum mode only); DATA LOG START / STOP (dataLogState 1 / 3, live only with an accessory attached);
// RECORD START / STOP (recordState 1 / 3: the accessory's frames into a recording folder that
// the demo menu replays; live only with an accessory attached); MANAGE FILES (the file manager); RESET CONFIG; CONFIG 1 to 3 with SAVE and LOAD.
//
// RESET, SAVE and LOAD run under the three model locks and clear the acquired data afterwards
// (saving too, so both leave the same empty stores). The selectors' positions are page state,
// everything else is read from the model in refresh().
#pragma once

#include <array>
#include <string>

#include "menus/framework/MenuLayer.h"

namespace tarvo {

class SettingsMenu : public MenuLayer {
 public:
  static constexpr int GRATICULE_SELECTOR_COUNT = 6;
  static constexpr int ALERT_SELECTOR_COUNT = 3;
  static constexpr int GRATICULE_ALL = 31;
  static constexpr int ALERTS_ALL = 3;

  static SettingsMenu* create(const MenuContext& context) { return createMenu<SettingsMenu>(context); }
  bool init() override;
  void refresh() override;
  void layoutRow(eng::ui::Layout* row) override;
  // Refreshes on its own when what the threads change under it (the accessory, the data log
  // and record states, the mode) differs from what the page shows.
  void visit(eng::Renderer& renderer, const eng::Mat4& parentTransform, uint32_t flags) override;
  // 0.6 V, 0.4 V, 0.4 V, 384.
  float preferredWidth(int sizeClass) override;

  // Element bit and label of a graticule selector row ("NONE" outside 0 ... 5).
  static int graticuleBit(int index);
  static std::string graticuleLabel(int index);
  static int alertBit(int index);
  static std::string alertLabel(int index);
  // The toggle rule of the element and occasion buttons: the "all" bit sets all (or clears all
  // when all were set); any other bit flips.
  static int toggled(int value, int bit, int all);
  // PERSIST: seconds for a slider percent, and the percent and text for a setting.
  static float persistSecondsForPercent(int percent);
  static int persistPercent(float seconds);
  static std::string persistText(float seconds);
  // "Tarvo_YYYYMMDD_HHMMSS" + extension, local time.
  static std::string timestampedName(const char* extension);

  int graticuleSelector() const { return graticuleIndex_; }
  int alertSelector() const { return alertIndex_; }

  // --- widgets, for tests --------------------------------------------------------------------
  eng::ui::Button* linesButton() const { return styleButtons_[0]; }
  eng::ui::Button* dotsButton() const { return styleButtons_[1]; }
  eng::ui::Button* graticulePrevious() const { return graticuleButtons_[0]; }
  eng::ui::Button* graticuleButton() const { return graticuleButtons_[1]; }
  eng::ui::Button* graticuleNext() const { return graticuleButtons_[2]; }
  eng::ui::Button* alertPrevious() const { return alertButtons_[0]; }
  eng::ui::Button* alertButton() const { return alertButtons_[1]; }
  eng::ui::Button* alertNext() const { return alertButtons_[2]; }
  eng::ui::Slider* persistSlider() const { return persistSlider_; }
  eng::ui::Text* persistValue() const { return persistValue_; }
  eng::ui::Button* dbmButton() const { return unitButtons_[0]; }
  eng::ui::Button* milliwattButton() const { return unitButtons_[1]; }
  eng::ui::Button* screenshotButton() const { return screenshotButton_; }
  eng::ui::Button* exportButton() const { return exportButton_; }
  eng::ui::Button* startButton() const { return dataLogButtons_[0]; }
  eng::ui::Button* stopButton() const { return dataLogButtons_[1]; }
  eng::ui::Button* recordStartButton() const { return recordButtons_[0]; }
  eng::ui::Button* recordStopButton() const { return recordButtons_[1]; }
  eng::ui::Button* manageFilesButton() const { return manageFilesButton_; }
  eng::ui::Button* resetButton() const { return resetButton_; }
  eng::ui::Button* saveButton(int slot) const { return slot >= 1 && slot <= 3 ? configButtons_[slot - 1][0] : nullptr; }
  eng::ui::Button* loadButton(int slot) const { return slot >= 1 && slot <= 3 ? configButtons_[slot - 1][1] : nullptr; }

 public:
  SettingsMenu() = default;

 private:
  enum class Store { RESET, SAVE, LOAD };
  // Under the three model locks: reset, save or load `slot`, then clear the acquired data.
  void applyStore(Store what, int slot);
  void onPersistChanged();
  void exportView();

  // connected, dataLogState, recordState and spectrumMode as last shown.
  int32_t shownState() const;

  int graticuleIndex_ = 0;
  int alertIndex_ = 0;
  int32_t shown_ = -1;

  std::array<eng::ui::Button*, 2> styleButtons_{};
  std::array<eng::ui::Button*, 3> graticuleButtons_{};
  std::array<eng::ui::Button*, 3> alertButtons_{};
  eng::ui::Text* persistLabel_ = nullptr;
  eng::ui::Slider* persistSlider_ = nullptr;
  eng::ui::Text* persistValue_ = nullptr;
  eng::ui::Text* unitsLabel_ = nullptr;
  std::array<eng::ui::Button*, 2> unitButtons_{};
  eng::ui::Button* screenshotButton_ = nullptr;
  eng::ui::Button* exportButton_ = nullptr;
  eng::ui::Text* dataLogLabel_ = nullptr;
  std::array<eng::ui::Button*, 2> dataLogButtons_{};
  eng::ui::Text* recordLabel_ = nullptr;
  std::array<eng::ui::Button*, 2> recordButtons_{};
  eng::ui::Button* manageFilesButton_ = nullptr;
  eng::ui::Button* resetButton_ = nullptr;
  std::array<eng::ui::Text*, 3> configLabels_{};
  std::array<std::array<eng::ui::Button*, 2>, 3> configButtons_{};
};

}  // namespace tarvo
