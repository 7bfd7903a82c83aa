// HelpOverlayLayer: the list of keyboard shortcuts (F1 or "?").
//
// A dimmed full-window layer with a dark panel in the middle: the title "Keyboard shortcuts",
// then one line per shortcut, the keys in bold on the left and what they do on the right, in
// the order of shortcutTable(). The text is set at the menus' font size; when the list would be
// taller than the window less a margin, the font shrinks until it fits. A tap anywhere closes it
// (the shortcut dispatcher closes it on the next key).
#pragma once

#include <vector>

#include "engine/Label.h"
#include "engine/Node.h"
#include "engine/Touch.h"

namespace tarvo {

class HelpOverlayLayer : public eng::LayerColor {
 public:
  static constexpr int Z_ORDER = 90;  // over the menus (80), under the alerts (100)
  static constexpr float PANEL_PADDING = 20;
  static constexpr float COLUMN_GAP = 24;
  static constexpr float LINE_GAP = 4;
  static constexpr float MIN_FONT_SIZE = 9;

  static HelpOverlayLayer* create(float fontSize) { return eng::makeAutoreleased<HelpOverlayLayer>(fontSize); }
  using eng::LayerColor::init;
  bool init(float fontSize);

  // Removes the overlay (kept alive to the end of the frame).
  void close();
  bool isClosed() const { return closed_; }

  // --- parts, for tests ----------------------------------------------------------------------
  eng::LayerColor* panel() const { return panel_.get(); }
  eng::Label* title() const { return title_.get(); }
  const std::vector<eng::RefPtr<eng::Label>>& keyLabels() const { return keys_; }
  const std::vector<eng::RefPtr<eng::Label>>& descriptionLabels() const { return descriptions_; }
  float usedFontSize() const { return fontSize_; }

 public:
  HelpOverlayLayer() = default;

 private:
  // Builds the panel at `size`; returns its height.
  float build(float size);

  eng::RefPtr<eng::EventListenerTouchOneByOne> listener_;
  eng::RefPtr<eng::LayerColor> panel_;
  eng::RefPtr<eng::Label> title_;
  std::vector<eng::RefPtr<eng::Label>> keys_, descriptions_;
  float fontSize_ = 16;
  bool closed_ = false;
};

}  // namespace tarvo
