// Widget factories and widget states shared by every menu.
//
// Every widget made here cascades its opacity (so a fading menu fades all of it) and carries a
// linear layout parameter with vertical centring and zero margins; MenuLayer::layoutRow gives
// the margins. Titles and labels use the bold Roboto face.
//
// States. A menu's refresh() derives every widget's look from the model, never a handler:
//   setSelected(w, false)  a live control: bright, enabled, normal look, grey title;
//   setSelected(w, true)   the chosen control: bright, enabled, highlighted look, white title;
//   setDisabled(w)         not bright, not enabled, normal look, dark title.
// A segmented control is a row of segments, each shown with setSelected.
#pragma once

#include <string>

#include "engine/ui/Button.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

namespace tarvo {

constexpr const char* MENU_FONT = "fonts/roboto/Roboto-Bold.ttf";

// Title colours of the three widget states.
inline constexpr eng::Color3B TITLE_NORMAL{127, 127, 127};
inline constexpr eng::Color3B TITLE_SELECTED{255, 255, 255};
inline constexpr eng::Color3B TITLE_DISABLED{64, 64, 64};

// Vertical gap a button gets around its title, by display size class (see MenuLayer::layoutRow).
float buttonTitlePadding(int sizeClass);

enum class SegmentPosition { START = 0, MIDDLE = 1, END = 2, SINGLE = 3 };

// A horizontal layout with cascading opacity; add it to a menu with MenuLayer::addRow.
eng::ui::Layout* makeRow();
// A text widget in the menu font.
eng::ui::Text* makeLabel(const std::string& text, float fontSize);
// A nine-slice push button ("ButtonUnselected/Selected/Disabled.png"), grey title; its size is
// the title's plus (fontSize, 5).
eng::ui::Button* makeButton(const std::string& title, float fontSize);
// One segment of a segmented control: "SegmentedControl" + position + state + ".png".
eng::ui::Button* makeSegment(const std::string& title, SegmentPosition position, float fontSize);
// Reloads a segment's three images for another position.
void setSegmentPosition(eng::ui::Button* segment, SegmentPosition position);
// A nine-slice slider ("sliderwhite.png", "balldarkblue.png", "sliderlightblue.png"), 100 wide,
// at 50 %.
eng::ui::Slider* makeSlider();
// Keeps the height, sets the width.
void setWidth(eng::ui::Widget* widget, float width);

void setSelected(eng::ui::Widget* widget, bool on);
void setDisabled(eng::ui::Widget* widget);

// The image name of a segment for a position and a state ("Disabled", "Selected", "Unselected").
std::string segmentImage(SegmentPosition position, const char* state);

}  // namespace tarvo
