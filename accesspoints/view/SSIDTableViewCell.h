// SSIDTableViewCell: one row of the SSID table and of the utilisation table.
//
// Children, back to front: a background colour layer; a grey separator along the bottom edge
// and one vertical separator at the right edge of every column; the lock icon; the labels
// security, mode, SSID, RSSI text, BSSID, channel, frequency and count; the RSSI bar (a loading
// bar, five separator thicknesses high); and a title label for section titles and placeholder
// rows. The tables decide what each element shows and where it goes; the utilisation table uses
// the frequency and count labels for its grade columns.
//
// Reuse: a dequeued cell rebuilds its children when the table's cell font differs from the one
// it was built with (ensureFont), and its column separators when the column widths changed
// (setColumns); neither happens on a steady refill.
#pragma once

#include <string>
#include <vector>

#include "engine/Label.h"
#include "engine/Node.h"
#include "engine/Sprite.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/TableView.h"

namespace tarvo {

class SSIDTableViewCell : public eng::ui::TableViewCell {
 public:
  enum LabelId { SECURITY = 0, MODE, SSID, RSSI_TEXT, BSSID, CHANNEL, FREQUENCY, COUNT, TITLE, LABEL_COUNT };

  static SSIDTableViewCell* create(const std::string& font, float fontSize);
  using eng::ui::TableViewCell::init;
  bool init(const std::string& font, float fontSize);

  // Rebuilds the children when the font differs from the one the cell was built with.
  void ensureFont(const std::string& font, float fontSize);
  // Size of the row and the columns' widths, left to right; separators follow them.
  void setColumns(const std::vector<float>& widths, float rowWidth, float rowHeight);

  // A section title: white background, black text, every other child hidden.
  void showTitle(const std::string& text);
  // A text-only row (placeholder or "!"): white text on the given background.
  void showMessage(const std::string& text, const eng::Color4B& background);
  // An access-point row: every element shown, white texts on the given background; the table
  // then fills and places the elements.
  void showEntry(const eng::Color4B& background);

  eng::Label* label(LabelId id) const { return labels_[id].get(); }
  eng::Sprite* lockIcon() const { return lock_.get(); }
  eng::ui::LoadingBar* rssiBar() const { return bar_.get(); }
  eng::LayerColor* background() const { return background_.get(); }
  const std::vector<eng::RefPtr<eng::ui::ImageView>>& columnSeparators() const { return separators_; }
  const std::string& fontName() const { return font_; }
  float fontSize() const { return fontSize_; }
  float separatorThickness() const { return separatorThickness_; }
  uint64_t buildCount() const { return builds_; }

 public:
  SSIDTableViewCell() = default;  // for makeAutoreleased; use create()

 private:
  void build();
  void layoutSeparators();
  void setEntryElementsVisible(bool visible);

  std::string font_;
  float fontSize_ = 13;
  std::vector<float> widths_;
  float rowWidth_ = 0, rowHeight_ = 0;
  float separatorThickness_ = 2;
  eng::RefPtr<eng::LayerColor> background_;
  eng::RefPtr<eng::ui::ImageView> bottomLine_;
  std::vector<eng::RefPtr<eng::ui::ImageView>> separators_;
  eng::RefPtr<eng::Sprite> lock_;
  eng::RefPtr<eng::Label> labels_[LABEL_COUNT];
  eng::RefPtr<eng::ui::LoadingBar> bar_;
  uint64_t builds_ = 0;
};

}  // namespace tarvo
