// SpectrumCursors: the cursor menu.
//
// Rows: OFF / ON; HORIZONTAL / VERTICAL (the active pair); INDEPENDENT / TRACKING; the active
// pair's read-out (BASE / PHASE / RATIO, PHASE only for the vertical pair); and the read-out's
// option, whose label and buttons depend on the read-out:
//   PHASE            "360° WITHIN: "  "5 DIV" | "CURSOR"
//   RATIO            "100% WITHIN: "  "5 DIV" (vertical) or "GRID" (horizontal) | "CURSOR"
//   BASE, vertical   "UNIT: "         "s" | "Hz"
//   BASE, horizontal "UNIT: "         one segment, "dBm" or "mW" after the unit setting
// Choosing the second option of PHASE or RATIO captures the active pair's cursor positions,
// smaller first, as the pair's reference span.
//
// Every handler writes CursorSettings and sets needs refresh and needs layout: refresh brings
// the widgets (and which of them the read-out rows hold) in line with the model, layoutRow
// gives the widths.
#pragma once

#include <array>

#include "menus/framework/MenuLayer.h"

namespace tarvo {

class AnalyzerModel;

class SpectrumCursors : public MenuLayer {
 public:
  static SpectrumCursors* create(const MenuContext& context) { return createMenu<SpectrumCursors>(context); }

  bool init() override;
  void refresh() override;
  void layoutRow(eng::ui::Layout* row) override;

  // The read-out and option of the pair cursorSelect names.
  static int activeReadout(const AnalyzerModel& model);
  static int activeOption(const AnalyzerModel& model);

  // --- widgets, for tests --------------------------------------------------------------------
  eng::ui::Button* shownButton(int i) const { return shown_[i]; }      // OFF, ON
  eng::ui::Button* pairButton(int i) const { return pair_[i]; }        // HORIZONTAL, VERTICAL
  eng::ui::Button* trackingButton(int i) const { return tracking_[i]; }  // INDEPENDENT, TRACKING
  eng::ui::Button* readoutSegment(int i) const { return readout_[i].get(); }  // BASE, PHASE, RATIO
  eng::ui::Text* optionLabel() const { return optionLabel_; }
  eng::ui::Button* optionButton(int i) const { return option_[i].get(); }
  // Whether a widget is in its row now (PHASE and the second option come and go).
  static bool isShown(const eng::ui::Widget* w) { return w && w->getParent(); }

 public:
  SpectrumCursors() = default;

 private:
  void setActiveReadout(int readout);
  void setActiveOption(int option);

  std::array<eng::ui::Button*, 2> shown_{}, pair_{}, tracking_{};
  std::array<eng::RefPtr<eng::ui::Button>, 3> readout_;
  eng::ui::Layout* readoutRow_ = nullptr;
  eng::ui::Layout* optionRow_ = nullptr;
  eng::ui::Text* optionLabel_ = nullptr;
  std::array<eng::RefPtr<eng::ui::Button>, 2> option_;
};

}  // namespace tarvo
