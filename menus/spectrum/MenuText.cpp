/*
 * menuTextWidth measures by building a throwaway label with makeLabel, returning 0 when that
 * fails.
 */
#include "menus/spectrum/MenuText.h"

#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "menus/framework/MenuWidgets.h"

namespace tarvo {

float menuTextWidth(const std::string& text, float fontSize) {
  eng::ui::Text* label = makeLabel(text, fontSize);
  return label ? label->getContentSize().width : 0.0f;
}

void setSliderLive(eng::ui::Slider* slider, bool live) {
  // A null slider is ignored.
  if (!slider) return;
  if (live) {
    setSelected(slider, false);
    slider->setColor(eng::Color3B(255, 255, 255));
  } else {
    setDisabled(slider);
    slider->setColor(eng::Color3B(64, 64, 64));
  }
}

}  // namespace tarvo
