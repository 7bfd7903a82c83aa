/*
 * Shows the channel plan of the current guide standard over the spectrum. An icon toggles the
 * expanded state (guideOption); when expanded with no selection, one button is laid out per
 * channel, and a tapped button selects a channel that is then shaded around and described by a
 * popover card. All layout happens in updatePass, which visit runs before drawing and which
 * returns early unless a setting, the selection or the size changed since the last pass. Touch
 * handlers and the card only set selectedChannel_ or guideOption, and the next pass turns that
 * into bars, shading and card.
 */
#include "display/guides/ChannelGuideLayer.h"

#include <string>

#include "display/guides/ChannelPlans.h"
#include "engine/Director.h"
#include "engine/Renderer.h"
#include "engine/Texture2D.h"

namespace tarvo {

namespace {
// The bars lie below the shading, the icon above both, and the popover on top of everything.
constexpr int Z_BARS = 1;
constexpr int Z_SHADING = 2;
constexpr int Z_ICON = 10;
constexpr int Z_POPOVER = 100;
}  // namespace

ChannelGuideLayer::~ChannelGuideLayer() {
  // Unhooks the card so that it holds no pointer to this layer once the layer is destroyed.
  if (popover_) popover_->setDelegate(nullptr);
}

bool ChannelGuideLayer::init(AnalyzerModel& model) {
  if (!ClippingLayer::init()) return false;
  model_ = &model;
  // −1 means no channel is selected.
  selectedChannel_ = -1;

  icon_ = eng::Sprite::create(ICON_IMAGE);
  if (icon_) {
    icon_->setAnchorPoint({0, 1});
    addChild(icon_.get(), Z_ICON);
    setIconHalf(false);
  }

  drawNode_ = eng::DrawNode::create(2.0f);
  addChild(drawNode_.get(), Z_SHADING);

  eng::EventDispatcher* dispatcher = eng::Director::getInstance()->getEventDispatcher();
  if (icon_) {
    iconListener_ = eng::EventListenerTouchOneByOne::create();
    iconListener_->setSwallowTouches(true);
    iconListener_->onTouchBegan = [this](eng::Touch* t) { return onIconTouchBegan(t); };
    iconListener_->onTouchEnded = [this](eng::Touch* t) { onIconTouchEnded(t); };
    dispatcher->addEventListenerWithSceneGraphPriority(iconListener_.get(), icon_.get());
  }
  listener_ = eng::EventListenerTouchOneByOne::create();
  listener_->setSwallowTouches(true);
  listener_->onTouchBegan = [this](eng::Touch* t) { return onTouchBegan(t); };
  listener_->onTouchMoved = [this](eng::Touch* t) { onTouchMoved(t); };
  dispatcher->addEventListenerWithSceneGraphPriority(listener_.get(), this);

  const SpectrumSettings& s = model.spectrum;
  // Seeds the last-seen values with the current settings; dirty_ still forces the first pass to
  // lay everything out.
  lastGuide1_ = s.channelGuideBand1;
  lastGuide2_ = s.channelGuideBand2;
  lastOption_ = s.guideOption;
  lastBand_ = s.band;
  lastSelected_ = selectedChannel_;
  dirty_ = true;
  return true;
}

void ChannelGuideLayer::onExit() {
  ClippingLayer::onExit();
  if (popover_) popover_->setDelegate(nullptr);
}

void ChannelGuideLayer::setIconHalf(bool right) {
  iconRight_ = right;
  if (!icon_ || !icon_->getTexture()) return;
  // The icon image holds its two states side by side: the left half shows when collapsed and the
  // right half when expanded, as updatePass calls setIconHalf(option != 0).
  const float w = float(icon_->getTexture()->getPixelsWide()) / 2;
  const float h = float(icon_->getTexture()->getPixelsHigh());
  icon_->setTextureRect(eng::Rect(right ? w : 0, 0, w, h));
}

// --- update pass ---------------------------------------------------------------------------------

void ChannelGuideLayer::updatePass() {
  const eng::Size size = getContentSize();
  // Pins the icon to the top-left corner on every pass, before the change check.
  if (icon_) icon_->setPosition(0, size.height);

  const SpectrumSettings& settings = model().spectrum;
  const int guide1 = settings.channelGuideBand1, guide2 = settings.channelGuideBand2, band = settings.band;
  const uint8_t option = settings.guideOption;
  if (!dirty_ && guide1 == lastGuide1_ && guide2 == lastGuide2_ && option == lastOption_ &&
      selectedChannel_ == lastSelected_ && band == lastBand_ && size == lastSize_)
    return;
  ++passes_;

  // Changing either guide band drops the selection, since that channel may not exist in the new
  // plan.
  if (guide1 != lastGuide1_ || guide2 != lastGuide2_) selectedChannel_ = -1;
  // Expanded from elsewhere (the keyboard): the bars, not an old selection.
  if (option && !lastOption_) selectedChannel_ = -1;

  const int standard = currentGuideStandard(model());
  // keep counts the bars to retain, and every bar past it is removed below: a standard of 0, a
  // collapsed guide or a shown selection removes all of them.
  size_t keep = 0;
  bool selectionShown = false;
  if (standard == 0) {
    // Standard 0 has no guide: the icon becomes transparent, and onIconTouchBegan refuses touches
    // on it.
    if (icon_) icon_->setOpacity(0);
  } else {
    if (icon_) icon_->setOpacity(255);
    setIconHalf(option != 0);
    if (option != 0) {
      if (selectedChannel_ < 0) {
        keep = size_t(layoutBars(standard));
      } else {
        showSelection(standard);
        selectionShown = true;
      }
    }
  }

  while (bars_.size() > keep) {
    bars_.back()->removeFromParentAndCleanup(true);
    bars_.pop_back();
  }
  // Shading and card are cleared whenever no selection is shown; showSelection clears and redraws
  // them itself.
  if (!selectionShown) {
    drawNode_->clear();
    removePopover();
  }

  dirty_ = false;
  lastGuide1_ = guide1;
  lastGuide2_ = guide2;
  lastOption_ = option;
  lastBand_ = band;
  lastSelected_ = selectedChannel_;
  lastSize_ = size;
}

int ChannelGuideLayer::layoutBars(int standard) {
  const eng::Size size = getContentSize();
  const GuideSizes sizes = guideSizes(model().runtime.displaySizeClass);
  const bool smallTitle = standard == STANDARD_ZEL_CUSTOM || standard == STANDARD_80211AN_20;
  const int count = int(channelList(standard).size());
  int laid = 0;
  for (int i = 0; i < count; ++i) {
    eng::ui::Button* button = nullptr;
    // Existing buttons are reused by index and only missing ones are created, so laying out again
    // only updates their size, position and title.
    if (size_t(i) < bars_.size()) {
      button = bars_[size_t(i)].get();
    } else {
      button = eng::ui::Button::create(BAR_IMAGE);
      // A failed create stops the loop, so laid counts only the buttons that were placed, and
      // updatePass trims the bars to that count.
      if (!button) break;
      button->setScale9Enabled(true);
      button->setTitleFontName(BAR_FONT);
      button->setAnchorPoint({0, 1});
      button->setBlendFunc(eng::BlendFunc::ALPHA_NON_PREMULTIPLIED);
      button->setPressedActionEnabled(false);
      button->addTouchEventListener([this](eng::Ref* sender, eng::ui::TouchEventType type) {
        // Taps count only while expanded; the button's tag, set below to its channel number,
        // becomes the selection, which the next pass shows.
        if (type != eng::ui::TouchEventType::ENDED || !model().spectrum.guideOption) return;
        selectedChannel_ = static_cast<eng::Node*>(sender)->getTag();
      });
      addChild(button, Z_BARS);
      bars_.emplace_back(button);
    }
    const BarPlacement p = barPlacement(standard, i, size.width, size.height, sizes.barHeight, sizes.gap);
    button->setTitleFontSize(smallTitle ? sizes.smallTitleFont : sizes.titleFont);
    button->setTag(p.channel);
    button->setContentSize({p.width, p.height});
    button->setPosition(p.left, p.top);
    button->setTitleText(std::to_string(p.channel));
    ++laid;
  }
  return laid;
}

void ChannelGuideLayer::showSelection(int standard) {
  drawNode_->clear();
  removePopover();
  // An unknown channel leaves nothing on screen, since the shading and the card were just cleared.
  if (!hasChannel(standard, selectedChannel_)) return;
  const eng::Size size = getContentSize();
  const float W = size.width, H = size.height;
  const SelectionEdges edges = selectionEdges(standard, selectedChannel_, W);
  const eng::Color4F white(1, 1, 1, 1);
  // Shades and outlines everything outside the channel's edges, with each rectangle reaching 10
  // points past its side of the plot.
  drawNode_->drawSolidRect({-10, 0}, {edges.x1, H}, SHADE);
  drawNode_->drawRect({-10, 0}, {edges.x1, H}, white);
  drawNode_->drawSolidRect({edges.x2, 0}, {W + 10, H}, SHADE);
  drawNode_->drawRect({edges.x2, 0}, {W + 10, H}, white);

  ChannelGuidePopoverLayer* card = ChannelGuidePopoverLayer::create(model().runtime.displaySizeClass);
  if (!card) return;
  popover_ = card;
  card->setDelegate(this);
  addChild(card, Z_POPOVER);
  // The edges are given in kHz and passed to the card in MHz: 2401000 kHz becomes 2401.
  const ChannelExtent e = channelExtentKHz(standard, selectedChannel_);
  card->setInfo(standard, selectedChannel_, e.lowKHz / 1000.0f, e.highKHz / 1000.0f);

  const float iconHeight = icon_ ? icon_->getContentSize().height : 0.0f;
  // The card hangs below the icon with a 2-point gap.
  const float top = H - iconHeight - 2.0f;
  const CardPlacement place = cardPlacement(edges.x1, edges.x2, card->getContentSize().width, W);
  // When cardPlacement sets anchorRight, the card is anchored by its right edge at place.x, so it
  // extends to the left of that point.
  card->setAnchorPoint({place.anchorRight ? 1.0f : 0.0f, 1.0f});
  card->setPosition(place.x, top);
}

void ChannelGuideLayer::removePopover() {
  if (!popover_) return;
  popover_->setDelegate(nullptr);
  if (popover_->getParent()) popover_->removeFromParentAndCleanup(true);
  popover_.reset();
}

// Closing the card only clears the selection; the next pass removes the shading and the card.
void ChannelGuideLayer::channelGuidePopoverClosed(ChannelGuidePopoverLayer*) { selectedChannel_ = -1; }

void ChannelGuideLayer::visit(eng::Renderer& renderer, const eng::Mat4& parentTransform, uint32_t flags) {
  if (!isVisible()) return;
  // Layout runs on every visit before the children draw, so a change made by a touch shows in the
  // same frame.
  updatePass();
  eng::Rect clip = clippingRectInWindow(parentTransform);
  // The scissor is one point taller than the layer's window rectangle.
  clip.size.height += 1.0f;
  renderer.pushScissor(clip, this);
  eng::Layer::visit(renderer, parentTransform, flags);
  renderer.popScissor(this);
}

// --- touch ---------------------------------------------------------------------------------------

bool ChannelGuideLayer::onIconTouchBegan(eng::Touch* touch) {
  if (getNumberOfRunningActions() > 0 || currentGuideStandard(model()) == 0) return false;
  return icon_->getBoundingBox().containsPoint(convertToNodeSpace(touch->getLocation()));
}

bool ChannelGuideLayer::toggleExpanded(AnalyzerModel& model) {
  if (currentGuideStandard(model) == 0) return false;
  SpectrumSettings& s = model.spectrum;
  s.guideOption = s.guideOption ? 0 : 1;
  return true;
}

void ChannelGuideLayer::onIconTouchEnded(eng::Touch*) {
  toggleExpanded(model());
  // Expanding from the icon starts from the bars rather than an old selection.
  if (model().spectrum.guideOption) selectedChannel_ = -1;
}

bool ChannelGuideLayer::onTouchBegan(eng::Touch* touch) {
  if (getNumberOfRunningActions() > 0) return false;
  const eng::Vec2 p = convertToNodeSpace(touch->getLocation());
  const eng::Size s = getContentSize();
  if (!(p.x >= 0 && p.y >= 0 && p.x <= s.width && p.y <= s.height)) return false;
  // Claims touches inside the layer only while the guide is expanded with a selection and a
  // standard; dragging then slides the selection to the nearest channel.
  if (!model().spectrum.guideOption || selectedChannel_ < 0 || currentGuideStandard(model()) == 0) return false;
  selectNearest(touch);
  return true;
}

void ChannelGuideLayer::onTouchMoved(eng::Touch* touch) {
  if (getNumberOfRunningActions() > 0) return;
  selectNearest(touch);
}

void ChannelGuideLayer::selectNearest(eng::Touch* touch) {
  const int standard = currentGuideStandard(model());
  const int c = nearestChannel(standard, convertToNodeSpace(touch->getLocation()).x, getContentSize().width);
  // A negative result leaves the current selection unchanged.
  if (c >= 0) selectedChannel_ = c;
}

}  // namespace tarvo
