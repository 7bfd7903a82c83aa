/*
 * Builds and reconfigures one reusable table row. build creates every child for the current font.
 * setColumns and layoutSeparators resize the background and bottom line and recreate the vertical
 * separators. The show methods switch between the entry look (every element shown, title hidden)
 * and the title or message look (title only). ensureFont and setColumns return early when nothing
 * changed, so a reused cell with the same font and widths keeps its children; builds_ counts the
 * rebuilds.
 */
#include "accesspoints/view/SSIDTableViewCell.h"

#include <algorithm>

namespace tarvo {

namespace {
constexpr const char* SEPARATOR = "LineBar-grey.png";
constexpr const char* SEPARATOR_ROTATED = "LineBar-grey_rotated.png";
constexpr const char* LOCK_ICON = "WifiIcon_lock.png";
constexpr const char* BAR_TEXTURE = "sliderwhite.png";

// Alpha drives both opacity and visibility, so a fully transparent colour hides the layer instead
// of drawing it at zero opacity.
void setBackground(eng::LayerColor* layer, const eng::Color4B& c) {
  if (!layer) return;
  layer->setColor(eng::Color3B(c.r, c.g, c.b));
  layer->setOpacity(c.a);
  layer->setVisible(c.a != 0);  // a transparent row fills nothing
}
}  // namespace

SSIDTableViewCell* SSIDTableViewCell::create(const std::string& font, float fontSize) {
  return eng::makeAutoreleased<SSIDTableViewCell>(font, fontSize);
}

// init succeeds only if the SSID label was created; other missing children are handled by the null
// checks elsewhere.
bool SSIDTableViewCell::init(const std::string& font, float fontSize) {
  if (!eng::ui::TableViewCell::init()) return false;
  font_ = font;
  fontSize_ = fontSize;
  build();
  return labels_[SSID] != nullptr;
}

void SSIDTableViewCell::ensureFont(const std::string& font, float fontSize) {
  if (font == font_ && fontSize == fontSize_) return;
  font_ = font;
  fontSize_ = fontSize;
  build();
}

// Removing all children first makes a rebuild start empty; separators_ is cleared because those
// nodes were just removed. The background uses the stored row size, which is 0 by 0 until
// setColumns runs.
void SSIDTableViewCell::build() {
  ++builds_;
  removeAllChildrenWithCleanup(true);
  separators_.clear();
  background_ = eng::LayerColor::create(eng::Color4B(0, 0, 0, 0), rowWidth_, rowHeight_);
  background_->setAnchorPoint({0, 0});
  background_->setPosition({0, 0});
  addChild(background_.get(), -1);

  bottomLine_ = eng::ui::ImageView::create(SEPARATOR);
  if (bottomLine_) {
    // The thickness is the image height, at least 1. It also sets the RSSI bar height (five times:
    // a 2-point line gives a 10-point bar) and the width of the vertical separators.
    separatorThickness_ = std::max(1.0f, bottomLine_->getContentSize().height);
    bottomLine_->setAnchorPoint({0, 0});
    addChild(bottomLine_.get());
  }

  lock_ = eng::Sprite::create(LOCK_ICON);
  if (lock_) addChild(lock_.get(), 1);

  for (int i = 0; i < LABEL_COUNT; ++i) {
    labels_[i] = eng::Label::createWithTTF("", font_, fontSize_);
    if (!labels_[i]) continue;
    labels_[i]->setTextColor(eng::Color4B(255, 255, 255, 255));
    labels_[i]->setAnchorPoint({0, 0.5f});
    addChild(labels_[i].get(), 1);
  }

  bar_ = eng::ui::LoadingBar::create(BAR_TEXTURE, 0);
  if (bar_) {
    bar_->setScale9Enabled(true);
    bar_->setAnchorPoint({0, 0.5f});
    bar_->setContentSize({10, 5 * separatorThickness_});
    addChild(bar_.get(), 1);
  }
  // Lays out the new background, bottom line and separators with the stored widths and row size,
  // since build recreated them.
  layoutSeparators();
}

void SSIDTableViewCell::setColumns(const std::vector<float>& widths, float rowWidth, float rowHeight) {
  // The whole width vector is compared, so a change to any single width recreates all separators,
  // while identical values cost nothing.
  if (widths == widths_ && rowWidth == rowWidth_ && rowHeight == rowHeight_) return;
  widths_ = widths;
  rowWidth_ = rowWidth;
  rowHeight_ = rowHeight;
  setContentSize({rowWidth, rowHeight});
  layoutSeparators();
}

// Puts one vertical line at the right edge of each column except the last: widths {40, 60, 100}
// give lines at x = 40 and 100, and none at 200. The bottom-right anchor makes each line end
// exactly on its boundary. Old lines are removed first so that repeated layouts do not stack them.
void SSIDTableViewCell::layoutSeparators() {
  if (background_) background_->setContentSize({rowWidth_, rowHeight_});
  if (bottomLine_) {
    bottomLine_->setContentSize({rowWidth_, separatorThickness_});
    bottomLine_->setPosition({0, 0});
  }
  for (auto& s : separators_) s->removeFromParentAndCleanup(true);
  separators_.clear();
  float x = 0;
  for (size_t i = 0; i < widths_.size(); ++i) {
    x += widths_[i];
    if (i + 1 == widths_.size()) break;  // the last column ends at the row's edge
    eng::ui::ImageView* line = eng::ui::ImageView::create(SEPARATOR_ROTATED);
    if (!line) continue;
    line->setAnchorPoint({1, 0});
    line->setContentSize({separatorThickness_, rowHeight_});
    line->setPosition({x, 0});
    addChild(line);
    separators_.emplace_back(line);
  }
}

// TITLE is skipped so that the title and entry looks can toggle it on their own.
void SSIDTableViewCell::setEntryElementsVisible(bool visible) {
  for (auto& s : separators_) s->setVisible(visible);
  if (lock_) lock_->setVisible(visible);
  if (bar_) bar_->setVisible(visible);
  for (int i = 0; i < LABEL_COUNT; ++i)
    if (labels_[i] && i != TITLE) labels_[i]->setVisible(visible);
}

// Anchor and position are set again on each call because the title label is shared with message
// rows, and rowHeight_ may have changed since the last call.
void SSIDTableViewCell::showTitle(const std::string& text) {
  setEntryElementsVisible(false);
  setBackground(background_.get(), eng::Color4B(255, 255, 255, 255));
  if (eng::Label* t = labels_[TITLE].get()) {
    t->setVisible(true);
    t->setString(text);
    t->setTextColor(eng::Color4B(0, 0, 0, 255));
    t->setAnchorPoint({0, 0.5f});
    t->setPosition({8, rowHeight_ / 2});
  }
}

void SSIDTableViewCell::showMessage(const std::string& text, const eng::Color4B& background) {
  setEntryElementsVisible(false);
  setBackground(background_.get(), background);
  if (eng::Label* t = labels_[TITLE].get()) {
    t->setVisible(true);
    t->setString(text);
    t->setTextColor(eng::Color4B(255, 255, 255, 255));
    t->setAnchorPoint({0, 0.5f});
    t->setPosition({8, rowHeight_ / 2});
  }
}

// The title label is hidden last, after setEntryElementsVisible has skipped it.
void SSIDTableViewCell::showEntry(const eng::Color4B& background) {
  setEntryElementsVisible(true);
  setBackground(background_.get(), background);
  if (labels_[TITLE]) labels_[TITLE]->setVisible(false);
}

}  // namespace tarvo
