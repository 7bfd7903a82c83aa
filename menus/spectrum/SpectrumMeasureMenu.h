// SpectrumMeasureMenu: peak markers and channel guides.
//
// Rows: the trace whose peak icons hang from the top edge (picker), three peak-count rows, and
// the channel-guide standard of each band (pickers). A peak row follows the trace of its
// position (traceTypes[r]); a row whose trace is NONE, HEAT MAP or a kind an earlier trace
// already has counts as NONE (slider dimmed, count 0). In WATERFALL the first two rows set the
// peak counts along the waterfall's horizontal and vertical axis and the third is always NONE.
// Every control writes SpectrumSettings only; nothing here asks the accessory for anything.
#pragma once

#include <array>
#include <string>

#include "menus/framework/MenuLayer.h"
#include "menus/framework/PickerViewMenu.h"

namespace tarvo {

class AnalyzerModel;

class SpectrumMeasureMenu : public MenuLayer, public PickerViewDataSource, public PickerViewDelegate {
 public:
  static SpectrumMeasureMenu* create(const MenuContext& context) {
    return createMenu<SpectrumMeasureMenu>(context);
  }

  bool init() override;
  void refresh() override;
  void layoutRow(eng::ui::Layout* row) override;

  int numberOfComponents() override;
  int numberOfRows(int component) override;
  std::string titleForRow(int component, int row) override;
  void pickerDidClose(PickerViewMenu* picker) override;

  // What a peak row shows: its label, whether its slider is live, its count, and the
  // measureSettings index it writes (-1: none).
  struct PeakRow {
    std::string label;
    bool live = false;
    int count = 0;
    int settingIndex = -1;
  };
  static PeakRow peakRow(const AnalyzerModel& model, int row);
  // Slider percent to a peak count (0 ... 5).
  static int peakCountForPercent(int percent);
  // 5 GHz guide picker: row for a standard and back.
  static int band2RowForStandard(int standard);
  static int band2StandardForRow(int row);

  enum EditKind { EDIT_NONE = 0, EDIT_PEAKS_ON_TOP = 1, EDIT_GUIDE_BAND1 = 2, EDIT_GUIDE_BAND2 = 3 };
  EditKind editKind() const { return editKind_; }

  // --- widgets, for tests --------------------------------------------------------------------
  eng::ui::Button* peaksOnTopButton() const { return onTopButton_; }
  eng::ui::Text* peakLabel(int row) const { return peakLabels_[row]; }
  eng::ui::Slider* peakSlider(int row) const { return peakSliders_[row]; }
  eng::ui::Text* peakValue(int row) const { return peakValues_[row]; }
  eng::ui::Button* guideButton(int band) const { return guideButtons_[band]; }

 public:
  SpectrumMeasureMenu() = default;

 private:
  void openPicker(EditKind kind);
  void onSlider(int row, int percent);

  EditKind editKind_ = EDIT_NONE;
  eng::ui::Text* onTopLabel_ = nullptr;
  eng::ui::Button* onTopButton_ = nullptr;
  std::array<eng::ui::Text*, 3> peakLabels_{};
  std::array<eng::ui::Slider*, 3> peakSliders_{};
  std::array<eng::ui::Text*, 3> peakValues_{};
  std::array<eng::ui::Text*, 2> guideLabels_{};
  std::array<eng::ui::Button*, 2> guideButtons_{};
};

}  // namespace tarvo
