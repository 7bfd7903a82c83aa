/*
 * Builds the widgets that menus share and switches them between three looks. Each factory passes
 * its widget through prepare, and buttons and segments also go through titledButton, which sizes
 * the button from its title. makeLabel, makeButton, makeSegment and makeSlider return nullptr when
 * the engine cannot create the widget, and the state setters ignore a null widget.
 */
#include "menus/framework/MenuWidgets.h"

namespace tarvo {

namespace {

using eng::ui::LinearLayoutParameter;

void prepare(eng::ui::Widget* w) {
  w->setCascadeOpacityEnabled(true);
  w->setLayoutParameter(LinearLayoutParameter(eng::ui::Margin(), LinearLayoutParameter::Gravity::CENTER_VERTICAL));
}

// Buttons take the colour as their title colour and Text widgets as an opaque text colour; any
// other widget kind keeps its look.
void setTitleLook(eng::ui::Widget* widget, const eng::Color3B& color) {
  if (auto* button = dynamic_cast<eng::ui::Button*>(widget)) {
    button->setTitleColor(color);
  } else if (auto* text = dynamic_cast<eng::ui::Text*>(widget)) {
    text->setTextColor(eng::Color4B(color.r, color.g, color.b, 255));
  }
}

// SINGLE, and any value outside the four named ones, yields "Single".
const char* positionName(SegmentPosition p) {
  switch (p) {
    case SegmentPosition::START: return "Start";
    case SegmentPosition::MIDDLE: return "Middle";
    case SegmentPosition::END: return "End";
    case SegmentPosition::SINGLE: break;
  }
  return "Single";
}

// Shared by makeButton and makeSegment: creates the button from three images, then sets a
// nine-slice title in MENU_FONT with the normal grey before sizing the button from that title.
eng::ui::Button* titledButton(const std::string& normal, const std::string& pressed, const std::string& disabled,
                              const std::string& title, float fontSize) {
  eng::ui::Button* b = eng::ui::Button::create(normal, pressed, disabled);
  if (!b) return nullptr;
  b->setScale9Enabled(true);
  b->setTitleFontName(MENU_FONT);
  b->setTitleFontSize(fontSize);
  b->setTitleColor(TITLE_NORMAL);
  b->setTitleText(title);
  const eng::Size t = b->getTitleSize();
  // For example, a title measuring 60 x 20 at font size 16 gives a 76 x 25 button.
  b->setContentSize(eng::Size(t.width + fontSize, t.height + 5));
  prepare(b);
  return b;
}

}  // namespace

float buttonTitlePadding(int sizeClass) {
  switch (sizeClass) {
    case 1: return 8;
    case 2: return 12;
    // Size classes other than 1 and 2 fall back to 10.
    default: return 10;
  }
}

eng::ui::Layout* makeRow() {
  eng::ui::Layout* row = eng::ui::Layout::create();
  row->setLayoutType(eng::ui::Layout::Type::HORIZONTAL);
  prepare(row);
  return row;
}

eng::ui::Text* makeLabel(const std::string& text, float fontSize) {
  eng::ui::Text* label = eng::ui::Text::create(text, MENU_FONT, fontSize);
  if (!label) return nullptr;
  prepare(label);
  return label;
}

eng::ui::Button* makeButton(const std::string& title, float fontSize) {
  // Every push button uses these same three image names.
  return titledButton("ButtonUnselected.png", "ButtonSelected.png", "ButtonDisabled.png", title, fontSize);
}

// For example, START with "Selected" gives "SegmentedControlStartSelected.png".
std::string segmentImage(SegmentPosition position, const char* state) {
  return std::string("SegmentedControl") + positionName(position) + state + ".png";
}

eng::ui::Button* makeSegment(const std::string& title, SegmentPosition position, float fontSize) {
  return titledButton(segmentImage(position, "Unselected"), segmentImage(position, "Selected"),
                      segmentImage(position, "Disabled"), title, fontSize);
}

void setSegmentPosition(eng::ui::Button* segment, SegmentPosition position) {
  if (!segment) return;
  segment->loadTextures(segmentImage(position, "Unselected"), segmentImage(position, "Selected"),
                        segmentImage(position, "Disabled"));
}

eng::ui::Slider* makeSlider() {
  eng::ui::Slider* s = eng::ui::Slider::create("sliderwhite.png", "balldarkblue.png", "sliderlightblue.png");
  if (!s) return nullptr;
  s->setScale9Enabled(true);
  s->setContentSize(eng::Size(100, s->getContentSize().height));
  s->setPercent(50);
  prepare(s);
  return s;
}

void setWidth(eng::ui::Widget* widget, float width) {
  if (widget) widget->setContentSize(eng::Size(width, widget->getContentSize().height));
}

void setSelected(eng::ui::Widget* widget, bool on) {
  if (!widget) return;
  // Both state setters set brightness and the enabled flag again, so a widget leaving setDisabled
  // comes back live.
  widget->setBright(true);
  widget->setEnabled(true);
  widget->setHighlighted(on);
  setTitleLook(widget, on ? TITLE_SELECTED : TITLE_NORMAL);
}

void setDisabled(eng::ui::Widget* widget) {
  if (!widget) return;
  widget->setBright(false);
  widget->setEnabled(false);
  widget->setHighlighted(false);
  setTitleLook(widget, TITLE_DISABLED);
}

}  // namespace tarvo
