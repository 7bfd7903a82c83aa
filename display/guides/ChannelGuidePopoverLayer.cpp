/*
 * Builds the channel card and closes it. The card is measured once at init from placeholder text,
 * so its size never changes and setInfo only swaps label strings. Its swallowing listener claims
 * touches that begin inside the card. A touch that ends inside the enlarged close target, or the
 * close button's own ENDED event, runs close(), which tells the delegate once and then removes the
 * card.
 */
#include "display/guides/ChannelGuidePopoverLayer.h"

#include <algorithm>

#include "display/guides/ChannelPlans.h"
#include "engine/Director.h"

namespace tarvo {

namespace {
// A label that failed to load counts as zero size, so it takes no room in the layout below.
eng::Size sizeOf(const eng::Label* l) { return l ? l->getContentSize() : eng::Size(); }
}  // namespace

ChannelGuidePopoverLayer::~ChannelGuidePopoverLayer() = default;

bool ChannelGuidePopoverLayer::init(int sizeClass) {
  if (!eng::Layer::init()) return false;
  const PopoverSizes s = popoverSizes(sizeClass);
  inset_ = s.backgroundInset;

  background_ = eng::ui::ImageView::create("MenuBackground.png");
  background_->setScale9Enabled(true);
  background_->setAnchorPoint({0, 0});
  background_->setPosition(inset_, inset_);
  addChild(background_.get());

  close_ = eng::ui::Button::create("close_icon.png");
  // A missing close image fails init; missing labels do not, and every later use of a label checks
  // for null.
  if (!close_) return false;
  close_->setAnchorPoint({1, 1});
  close_->addTouchEventListener([this](eng::Ref*, eng::ui::TouchEventType type) {
    if (type == eng::ui::TouchEventType::ENDED) close();
  });
  addChild(close_.get(), 1);

  auto label = [&](const char* text, eng::Vec2 anchor) {
    eng::Label* l = eng::Label::createWithTTF(text, FONT, s.fontSize);
    if (l) {
      l->setAnchorPoint(anchor);
      addChild(l, 1);
    }
    return l;
  };
  // The placeholder strings fix the measured size: the value width comes from startValue_'s
  // seven-character text.
  title_ = label("XXXXXXXXXXXXXXX", {0.5f, 0});
  startCaption_ = label("START:", {0, 0});
  endCaption_ = label("END:", {0, 0});
  startValue_ = label("XXXXMHZ", {1, 0});
  endValue_ = label("XXXXMHZ", {1, 0});

  const eng::Size titleSize = sizeOf(title_.get()), startSize = sizeOf(startCaption_.get()),
                  endSize = sizeOf(endCaption_.get()), valueSize = sizeOf(startValue_.get());
  // Widest of (wider caption + value) and the title, plus side margins: captions 40 and 30, value
  // 60, title 120, margins 10 and 10 give max(100, 120) + 20 = 140.
  const float width = std::max(std::max(startSize.width, endSize.width) + valueSize.width, titleSize.width) +
                      s.marginLeft + s.marginRight;
  // Three rows, with two row spacings between them, plus the top and bottom margins.
  const float height = 2 * s.rowSpacing + s.marginTop + titleSize.height + endSize.height + startSize.height +
                       s.marginBottom;
  setContentSize({width, height});
  background_->setContentSize({width, height});
  close_->setPosition(width - inset_, height - inset_);

  // Rows stack from the bottom: start row at the bottom margin, end row one row above it, title
  // centred above the end row.
  const float startY = s.marginBottom;
  const float endY = startY + startSize.height + s.rowSpacing;
  if (startCaption_) startCaption_->setPosition(s.marginLeft, startY);
  if (startValue_) startValue_->setPosition(width - s.marginRight, startY);
  if (endCaption_) endCaption_->setPosition(s.marginLeft, endY);
  if (endValue_) endValue_->setPosition(width - s.marginRight, endY);
  if (title_) title_->setPosition(width / 2, endY + endSize.height + s.rowSpacing);

  listener_ = eng::EventListenerTouchOneByOne::create();
  listener_->setSwallowTouches(true);
  listener_->onTouchBegan = [this](eng::Touch* t) { return onTouchBegan(t); };
  listener_->onTouchEnded = [this](eng::Touch* t) { onTouchEnded(t); };
  // Scene-graph priority ties dispatch to this node's place in the scene.
  eng::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener_.get(), this);
  return true;
}

void ChannelGuidePopoverLayer::setInfo(int standard, int channel, float lowMHz, float highMHz) {
  if (title_) title_->setString(popoverTitle(standard, channel));
  if (startValue_) startValue_->setString(popoverFrequencyText(lowMHz));
  if (endValue_) endValue_->setString(popoverFrequencyText(highMHz));
}

eng::Rect ChannelGuidePopoverLayer::closeTarget() const {
  if (!close_) return eng::Rect();
  const eng::Rect box = close_->getBoundingBox();
  // Moves the origin back by half the size and doubles the size: a 20×20 box at (100, 50) becomes
  // 40×40 at (90, 40), with the same centre.
  return eng::Rect(box.origin.x - box.size.width / 2, box.origin.y - box.size.height / 2, box.size.width * 2,
                   box.size.height * 2);
}

void ChannelGuidePopoverLayer::close() {
  // close runs only once: a second call, from the button, the touch listener or the delegate,
  // returns here.
  if (closing_) return;
  closing_ = true;
  eng::RefPtr<ChannelGuidePopoverLayer> keep(this);  // the delegate may drop its reference
  // The delegate sees the card while it is still attached to its parent.
  if (delegate_) delegate_->channelGuidePopoverClosed(this);
  delegate_ = nullptr;
  if (getParent()) removeFromParentAndCleanup(true);
}

bool ChannelGuidePopoverLayer::onTouchBegan(eng::Touch* touch) {
  const eng::Vec2 p = convertToNodeSpace(touch->getLocation());
  const eng::Size s = getContentSize();
  // Edges count as inside. Returning true claims the touch, so onTouchEnded receives it and
  // nothing beneath the card does.
  return p.x >= 0 && p.y >= 0 && p.x <= s.width && p.y <= s.height;
}

void ChannelGuidePopoverLayer::onTouchEnded(eng::Touch* touch) {
  // The target is in card space and reaches past the card's corner, but only touches that began
  // inside the card get here.
  if (closeTarget().containsPoint(convertToNodeSpace(touch->getLocation()))) close();
}

}  // namespace tarvo
