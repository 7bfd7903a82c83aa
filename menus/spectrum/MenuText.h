// Small text helpers shared by the spectrum menus.
#pragma once

#include <string>

namespace eng::ui {
class Slider;
}

namespace tarvo {

// The width of a label made by makeLabel with this text at this font size.
float menuTextWidth(const std::string& text, float fontSize);
// A slider's look: enabled and bright (colour 255) or disabled and dimmed (colour 64).
void setSliderLive(eng::ui::Slider* slider, bool live);

}  // namespace tarvo
