/*
 * Builds and runs the modal alert. create() makes an autoreleased layer, and its init records the
 * texts, picks a Style and installs a touch-swallowing listener. The panel itself is laid out only
 * when show() first calls build(). build() sizes the content from the labels and buttons, places
 * the spotlight, the panel and a content node at the centre of the layer, and stacks the children
 * from the top down. A button's touch end calls pressButton(), which reports the tag once to the
 * delegate and takes the layer off the scene; pressEscape() and frontmost() let desktop key
 * handling reach the top alert.
 */
#include "menus/framework/AlertViewLayer.h"

#include <cmath>

#include "display/DisplayConventions.h"
#include "engine/Director.h"
#include "engine/Sprite.h"

namespace tarvo {

namespace {

constexpr const char* BOLD_FONT = "fonts/roboto/Roboto-Bold.ttf";
constexpr const char* REGULAR_FONT = "fonts/roboto/Roboto-Regular.ttf";

// Returns nullptr for empty text, so a missing title or message adds no height or gap in build();
// the top-centre anchor lets build() place a label by its top edge.
eng::Label* wrappedLabel(const std::string& text, const char* font, float size, float width) {
  if (text.empty()) return nullptr;
  eng::Label* label = eng::Label::createWithTTF(text, font, size);
  if (!label) return nullptr;
  label->setMaxLineWidth(width);
  label->setAlignment(eng::TextHAlignment::CENTER);
  label->setAnchorPoint(eng::Vec2(0.5f, 1));
  return label;
}

}  // namespace

// Sizes 0 to 2 scale the panel to the visible width (half, or 0.4 for size 2); any other size uses
// a fixed 384-point panel, giving a text width of 384 - 15 - 15 = 354.
AlertViewLayer::Style AlertViewLayer::styleFor(int sizeClass) {
  const float v = eng::Director::getInstance()->getVisibleSize().width;
  switch (sizeClass) {
    case 0: return {0.5f * v, 16, 16, 14, 10, 5, 15, 10, 15, 10, 35};
    case 1: return {0.5f * v, 16, 16, 14, 10, 5, 15, 10, 15, 10, 30};
    case 2: return {0.4f * v, 18, 16, 16, 8, 4, 15, 10, 15, 15, 32};
    default: return {384, 18, 16, 16, 8, 4, 15, 10, 15, 15, 32};
  }
}

AlertViewLayer* AlertViewLayer::create(const std::string& title, const std::string& message,
                                       const std::string& cancelTitle, const std::vector<std::string>& buttonTitles,
                                       int sizeClass) {
  return eng::makeAutoreleased<AlertViewLayer>(title, message, cancelTitle, buttonTitles, sizeClass);
}

AlertViewLayer::~AlertViewLayer() = default;

bool AlertViewLayer::init(const std::string& title, const std::string& message, const std::string& cancelTitle,
                          const std::vector<std::string>& buttonTitles, int sizeClass) {
  const eng::Rect visible = visibleRect();
  // Dims the whole visible area at alpha 127; returns false if the base layer fails to initialise.
  if (!initWithColor(eng::Color4B(0, 0, 0, 127), visible.size.width, visible.size.height)) return false;
  setPosition(visible.origin);
  titleText_ = title;
  messageText_ = message;
  cancelText_ = cancelTitle;
  buttonTexts_ = buttonTitles;
  style_ = styleFor(sizeClass);
  // Claiming every touch at begin and swallowing it keeps touches from reaching whatever lies
  // beneath while the alert is in the scene.
  listener_ = eng::EventListenerTouchOneByOne::create();
  listener_->setSwallowTouches(true);
  listener_->onTouchBegan = [](eng::Touch*) { return true; };
  eng::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener_.get(), this);
  return true;
}

void AlertViewLayer::show() {
  eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
  // A parent means the alert is already shown, so a second call neither rebuilds it nor adds it
  // twice.
  if (!scene || getParent()) return;
  build();
  scene->addChild(this, Z_ORDER);
}

eng::ui::Button* AlertViewLayer::makeAlertButton(const std::string& title, bool cancel, int tag) {
  eng::ui::Button* b = cancel ? eng::ui::Button::create("ButtonUnselected.png", "ButtonSelected.png")
                              : eng::ui::Button::create("AlertButtonUnselected.png", "AlertButtonSelected.png");
  b->setScale9Enabled(true);
  b->setTitleFontName(REGULAR_FONT);
  b->setTitleFontSize(style_.buttonTitleSize);
  b->setTitleColor(eng::colors::WHITE);
  b->setTitleText(title);
  // Natural size is the title plus padding; build() later overrides the width and height when it
  // lays the buttons out.
  const eng::Size t = b->getTitleSize();
  b->setContentSize(eng::Size(t.width + 0.5f * style_.buttonTitleSize, t.height + style_.buttonTitleSize));
  b->setTag(tag);
  b->setCascadeOpacityEnabled(true);
  // The tag is captured by value, so each button reports its own tag (-1 for cancel).
  b->addTouchEventListener([this, tag](eng::Ref*, eng::ui::TouchEventType type) {
    if (type == eng::ui::TouchEventType::ENDED) pressButton(tag);
  });
  return b;
}

void AlertViewLayer::build() {
  // Guard so the layout runs only once, even if show() is called again.
  if (built_) return;
  built_ = true;
  const Style& s = style_;
  const float textWidth = s.panelWidth - s.marginLeft - s.marginRight;

  // 1. to 3.
  title_ = wrappedLabel(titleText_, BOLD_FONT, s.titleSize, textWidth);
  message_ = wrappedLabel(messageText_, REGULAR_FONT, s.messageSize, textWidth);
  if (!cancelText_.empty()) buttons_.emplace_back(makeAlertButton(cancelText_, true, CANCEL_TAG));
  for (size_t i = 0; i < buttonTexts_.size(); ++i)
    buttons_.emplace_back(makeAlertButton(buttonTexts_[i], false, static_cast<int>(i)));

  // 4.
  const size_t b = buttons_.size();
  // With two or more buttons the first two share a line, so b buttons need b - 1 lines; a single
  // button needs one.
  const size_t lines = b == 0 ? 0 : (b == 1 ? 1 : b - 1);
  // Worked example in the default style: title 20 high, message 40, three buttons gives 20 + 40 +
  // 2*32 + 8 + 8 + 1*4 = 144.
  float f = 0;
  if (title_) f += title_->getContentSize().height;
  if (message_) f += message_->getContentSize().height;
  f += static_cast<float>(lines) * s.buttonHeight;
  if (title_ && (message_ || b > 0)) f += s.verticalGap;
  if (message_ && b > 0) f += s.verticalGap;
  if (lines > 1) f += static_cast<float>(lines - 1) * s.buttonGap;
  contentHeight_ = f;

  // 5.
  const eng::Size size = getContentSize();
  const eng::Vec2 centre(size.width / 2, size.height / 2);
  // p equals the panel width; q adds the top and bottom margins to the content height.
  const float p = s.marginLeft + textWidth + s.marginRight;
  const float q = s.marginTop + f + s.marginBottom;
  if (eng::Sprite* spot = eng::Sprite::create("AlertViewSpotlight.png")) {
    // The spotlight is a square 1.25 times the panel's diagonal, stretched from whatever size the
    // image has; an image of zero size is left unscaled.
    const float side = 1.25f * std::sqrt(p * p + q * q);
    const eng::Size img = spot->getContentSize();
    if (img.width > 0 && img.height > 0) spot->setScale(side / img.width, side / img.height);
    spot->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    spot->setPosition(centre);
    addChild(spot);
    spotlight_ = spot;
  }
  if (eng::Scale9Sprite* panel = eng::Scale9Sprite::create("AlertViewBackground.png")) {
    panel->setPreferredSize(eng::Size(p, q));
    panel->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    panel->setPosition(centre);
    addChild(panel);
    panel_ = panel;
  }
  // The content node's local origin is its bottom-left corner, so y = f is the top edge of the
  // text.
  eng::Node* content = eng::Node::create();
  content->setContentSize(eng::Size(textWidth, f));
  content->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
  content->setPosition(centre);
  content->setCascadeOpacityEnabled(true);
  addChild(content);
  content_ = content;

  // 6.
  float y = f;
  // Labels are placed from the top down; in the 144 example the title sits at 144, the message at
  // 116, and the buttons start at 68.
  for (eng::Label* label : {title_.get(), message_.get()}) {
    if (!label) continue;
    label->setPosition(eng::Vec2(textWidth / 2, y));
    content->addChild(label);
    y -= label->getContentSize().height + s.verticalGap;
  }
  const float half = (textWidth - s.buttonGap) / 2;
  for (size_t i = 0; i < b; ++i) {
    eng::ui::Button* button = buttons_[i].get();
    // With two or more buttons, the first two are left-anchored halves on one line, the second
    // starting at (T + gap) / 2, and y drops only after the second; in the example the third
    // button sits at 32 and its bottom reaches 0.
    if (b >= 2 && i < 2) {
      button->setAnchorPoint(eng::Vec2(0, 1));
      button->setContentSize(eng::Size(half, s.buttonHeight));
      button->setPosition(eng::Vec2(i == 0 ? 0 : (textWidth + s.buttonGap) / 2, y));
      if (i == 1) y -= s.buttonHeight + s.buttonGap;
    } else {
      button->setAnchorPoint(eng::Vec2(0.5f, 1));
      button->setContentSize(eng::Size(textWidth, s.buttonHeight));
      button->setPosition(eng::Vec2(textWidth / 2, y));
      // A lone button has no further line after it, so y stays where it is.
      if (b >= 2) y -= s.buttonHeight + s.buttonGap;
    }
    content->addChild(button);
  }
}

void AlertViewLayer::pressButton(int tag) {
  // A second press, such as a second touch end or escape after a tap, is ignored.
  if (dismissed_) return;
  dismissed_ = true;
  // Keeps the layer alive during the delegate call, which may release its own reference to it.
  eng::RefPtr<AlertViewLayer> keep(this);
  if (delegate_) delegate_->alertButtonPressed(this, tag);
  if (getParent()) {
    // Removed from inside a button's handler: keep it alive until the frame ends.
    retain();
    autorelease();
    removeFromParent();
  }
}

bool AlertViewLayer::pressEscape() {
  if (dismissed_) return false;
  // Chooses cancel when there is a cancel button or no buttons at all; otherwise a single further
  // button acts as the acknowledgement.
  if (!cancelText_.empty() || buttonTexts_.empty()) {
    pressButton(CANCEL_TAG);
  } else if (buttonTexts_.size() == 1) {
    pressButton(0);
  } else {
    // Several choices and no cancel button: the alert stays until one is picked.
    return false;
  }
  return true;
}

AlertViewLayer* AlertViewLayer::frontmost() {
  eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
  if (!scene) return nullptr;
  // Walking from the back puts the highest z-order, then the latest added, first; dismissed alerts
  // still held until the frame ends are skipped.
  const std::vector<eng::Node*>& children = scene->sortedChildren();
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    if (auto* alert = dynamic_cast<AlertViewLayer*>(*it); alert && !alert->dismissed_) return alert;
  return nullptr;
}

}  // namespace tarvo
