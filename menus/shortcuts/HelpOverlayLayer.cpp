/*
 * Shows the shortcut list as a window-sized dim layer that swallows touches, with a centred panel
 * laid out from shortcutTable(). init() sets up the touch listener, then calls build() at falling
 * font sizes until the panel fits; each build() discards the previous panel and labels. close()
 * detaches the layer once, and its flag tells owners that the overlay is gone.
 */
#include "menus/shortcuts/HelpOverlayLayer.h"

#include <algorithm>

#include "display/DisplayConventions.h"
#include "engine/Director.h"
#include "menus/shortcuts/ShortcutTable.h"

namespace tarvo {

namespace {

constexpr const char* BOLD_FONT = "fonts/roboto/Roboto-Bold.ttf";
constexpr const char* REGULAR_FONT = "fonts/roboto/Roboto-Regular.ttf";
constexpr eng::Color4B DIM{0, 0, 0, 150};
constexpr eng::Color4B PANEL{32, 32, 36, 240};
constexpr eng::Color4B KEY_COLOR{255, 214, 102, 255};
constexpr eng::Color4B TEXT_COLOR{235, 235, 235, 255};

// Labels hang from their top-left corner (anchor 0, 1), so build() can place each row by its top
// edge while y walks downwards; returns null when the label cannot be made.
eng::Label* label(const std::string& text, const char* font, float size, eng::Color4B colour) {
  eng::Label* l = eng::Label::createWithTTF(text, font, size);
  if (!l) return nullptr;
  l->setTextColor(colour);
  l->setAnchorPoint(eng::Vec2(0, 1));
  return l;
}

}  // namespace

bool HelpOverlayLayer::init(float fontSize) {
  const eng::Rect visible = visibleRect();
  if (!initWithColor(DIM, visible.size.width, visible.size.height)) return false;
  setPosition(visible.origin);
  listener_ = eng::EventListenerTouchOneByOne::create();
  listener_->setSwallowTouches(true);
  // Claiming every touch at its start is what lets the end event arrive; swallowing keeps the
  // touch from the layers below.
  listener_->onTouchBegan = [](eng::Touch*) { return true; };
  listener_->onTouchEnded = [this](eng::Touch*) { close(); };
  eng::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener_.get(), this);
  // The largest size from the menus' one down that fits the window.
  float size = fontSize;
  while (build(size) > visible.size.height - 2 * PANEL_PADDING && size > MIN_FONT_SIZE) size -= 1;
  // build() returns 0 when a label fails, which ends the loop with panel_ still null, so init
  // fails; the loop also stops at MIN_FONT_SIZE even if the panel is still too tall.
  return panel_ != nullptr;
}

float HelpOverlayLayer::build(float size) {
  if (panel_) panel_->removeFromParent();
  panel_.reset();
  title_.reset();
  keys_.clear();
  descriptions_.clear();
  fontSize_ = size;

  eng::Label* title = label("Keyboard shortcuts", BOLD_FONT, size * 1.25f, TEXT_COLOR);
  if (!title) return 0;
  title_ = title;
  float keyWidth = 0, textWidth = 0, rows = 0;
  for (const ShortcutEntry& entry : shortcutTable()) {
    eng::Label* k = label(entry.keys, BOLD_FONT, size, KEY_COLOR);
    eng::Label* d = label(entry.description, REGULAR_FONT, size, TEXT_COLOR);
    if (!k || !d) return 0;
    keys_.emplace_back(k);
    descriptions_.emplace_back(d);
    keyWidth = std::max(keyWidth, k->getContentSize().width);
    textWidth = std::max(textWidth, d->getContentSize().width);
    // Each row is as tall as the taller of its two labels, and LINE_GAP follows every row, the
    // last one included.
    rows += std::max(k->getContentSize().height, d->getContentSize().height) + LINE_GAP;
  }
  const float titleHeight = title->getContentSize().height;
  const float width = std::max(keyWidth + COLUMN_GAP + textWidth, title->getContentSize().width) + 2 * PANEL_PADDING;
  // One font size of gap separates the title from the rows. Example: title 25, size 20, rows 200,
  // padding 20 gives 25 + 20 + 200 + 40 = 285.
  const float height = titleHeight + size + rows + 2 * PANEL_PADDING;

  eng::LayerColor* panel = eng::LayerColor::create(PANEL, width, height);
  const eng::Size me = getContentSize();
  panel->setPosition(eng::Vec2((me.width - width) / 2, (me.height - height) / 2));
  addChild(panel);
  panel_ = panel;

  float y = height - PANEL_PADDING;
  title->setPosition(eng::Vec2(PANEL_PADDING, y));
  panel->addChild(title);
  y -= titleHeight + size;
  for (size_t i = 0; i < keys_.size(); ++i) {
    eng::Label* k = keys_[i].get();
    eng::Label* d = descriptions_[i].get();
    k->setPosition(eng::Vec2(PANEL_PADDING, y));
    d->setPosition(eng::Vec2(PANEL_PADDING + keyWidth + COLUMN_GAP, y));
    panel->addChild(k);
    panel->addChild(d);
    y -= std::max(k->getContentSize().height, d->getContentSize().height) + LINE_GAP;
  }
  return height;
}

void HelpOverlayLayer::close() {
  if (closed_) return;
  closed_ = true;
  if (getParent()) {
    // The extra reference, dropped later, keeps the layer alive through removeFromParent, since
    // close() runs from this layer's own touch handler.
    retain();
    autorelease();
    removeFromParent();
  }
}

}  // namespace tarvo
