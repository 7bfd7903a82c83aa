// Placement helpers shared by the two table layers (cells of SSIDTableViewCell).
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "accesspoints/presentation/TableText.h"
#include "accesspoints/view/SSIDTableViewCell.h"
#include "engine/Label.h"

namespace tarvo {

inline constexpr eng::Color4B TRANSPARENT_ROW{0, 0, 0, 0};
// Padding between a column's edge and the text aligned to it; the right edge of the last
// column also leaves room for the table's scroll bar.
inline constexpr float CELL_PADDING = 6;
inline constexpr float SCROLL_BAR_ROOM = 8;

inline void setText(eng::Label* label, const std::string& text) {
  if (label) label->setString(text);
}

inline float measureText(const std::string& text, const std::string& font, float size) {
  eng::Label* l = eng::Label::createWithTTF(text, font, size);
  return l ? l->getContentSize().width : 0.0f;
}

inline void setRssiBar(eng::ui::LoadingBar* bar, const RssiBar& value) {
  if (!bar) return;
  bar->setPercent(value.percent);
  bar->setColor(eng::Color3B(value.red, value.green, value.blue));
}

// The lock icon, scaled to at most 70 % of the height it sits in. Returns its right edge.
inline float placeLockIcon(eng::Sprite* lock, eng::Vec2 position, eng::Vec2 anchor, float height) {
  if (!lock) return position.x;
  const eng::Size s = lock->getContentSize();
  const float scale = s.height > 0 ? std::min(1.0f, 0.7f * height / s.height) : 1.0f;
  lock->setScale(scale);
  lock->setAnchorPoint(anchor);
  lock->setPosition(position);
  return position.x + (1.0f - anchor.x) * s.width * scale;
}

// Places labels in the columns of a row at one height.
struct ColumnPlacer {
  const std::vector<float>& widths;
  float y;

  float start(size_t c) const {
    float x = 0;
    for (size_t i = 0; i < c && i < widths.size(); ++i) x += widths[i];
    return x;
  }
  float width(size_t c) const { return c < widths.size() ? widths[c] : 0.0f; }
  void centre(eng::Label* l, size_t c) const { place(l, c, {0.5f, 0.5f}, start(c) + width(c) / 2); }
  void right(eng::Label* l, size_t c) const {
    const float pad = CELL_PADDING + (c + 1 == widths.size() ? SCROLL_BAR_ROOM : 0.0f);
    place(l, c, {1, 0.5f}, start(c) + width(c) - pad);
  }
  // Left-aligned; `clamped` shrinks the text to the column's width.
  void left(eng::Label* l, size_t c, bool clamped) const {
    if (!l) return;
    if (clamped) {
      const float w = std::max(1.0f, width(c) - 2 * CELL_PADDING);
      if (l->getOverflow() != eng::Label::Overflow::SHRINK) {  // once per cell
        l->setOverflow(eng::Label::Overflow::SHRINK);
        l->setAlignment(eng::TextHAlignment::LEFT, eng::TextVAlignment::CENTER);
      }
      const eng::Size d = l->getDimensions();
      const float h = l->getFontSize() * 1.4f;
      if (d.width != w || d.height != h) l->setDimensions(w, h);
    }
    place(l, c, {0, 0.5f}, start(c) + CELL_PADDING);
  }
  void place(eng::Label* l, size_t, eng::Vec2 anchor, float x) const {
    if (!l) return;
    l->setAnchorPoint(anchor);
    l->setPosition({x, y});
  }
};

// The RSSI column: the bar from the column's start, the level right-aligned at its end.
inline void placeRssi(SSIDTableViewCell& cell, float x, float width, float y, float levelTextWidth) {
  if (eng::ui::LoadingBar* bar = cell.rssiBar()) {
    const float w = std::max(0.0f, width - levelTextWidth - 3);
    const eng::Size s = bar->getContentSize();
    if (s.width != w) bar->setContentSize({w, s.height});
    bar->setAnchorPoint({0, 0.5f});
    bar->setPosition({x + CELL_PADDING / 2, y});
  }
  if (eng::Label* l = cell.label(SSIDTableViewCell::RSSI_TEXT)) {
    l->setAnchorPoint({1, 0.5f});
    l->setPosition({x + width - CELL_PADDING, y});
  }
}

}  // namespace tarvo
