// DesktopWindow: the application's window on the desktop, and what the keyboard does to it
// (the WindowControl of the shortcuts): full screen (F11), quit (Ctrl+Q) and zoom (Ctrl + "+",
// "-", "0").
//
// open() creates the window where and as large as it was when the application last closed
// (WindowState.h), full screen if it was, and starts at the zoom the user chose, or else at the
// display's own scale (100 % on an ordinary screen and on Xvfb). The zoom is the director's
// content scale factor: everything is drawn that much larger and text is rasterised at the
// larger size. save() writes the window's state beside the settings.
//
// The window cannot be made smaller than MIN_CONTENT_WIDTH x MIN_CONTENT_HEIGHT points at the
// zoom in effect: the narrow menu bar (the tab and seven icons of 75 points, and the connection
// icon) needs 619 of them, and the plot keeps some height above the bar.
#pragma once

#include <string>

#include "app/WindowState.h"
#include "menus/shortcuts/ShortcutDispatcher.h"

namespace eng {
class GLView;
class UserDefault;
}  // namespace eng

namespace tarvo {

inline constexpr float MIN_CONTENT_WIDTH = 640, MIN_CONTENT_HEIGHT = 360;

class DesktopWindow : public WindowControl {
 public:
  explicit DesktopWindow(eng::UserDefault& store) : store_(&store) {}

  // The window, or nullptr (GLView::lastError says why). Does not touch the director.
  eng::GLView* open(const std::string& title);
  // The zoom in effect (percent) and as a content scale factor.
  int zoomPercent() const { return chosenZoom_ > 0 ? chosenZoom_ : displayZoom_; }
  float zoomFactor() const { return float(zoomPercent()) / 100.0f; }
  int displayZoomPercent() const { return displayZoom_; }

  // --- WindowControl -------------------------------------------------------------------------
  void toggleFullScreen() override;
  void quit() override;
  void zoom(int step) override;

  // The window's state into the store (not flushed).
  void save();

 private:
  eng::GLView* view() const;
  // The window's minimum for a zoom; false when it does not fit the display.
  static bool keepMinimumSize(eng::GLView& view, int zoomPercent);

  eng::UserDefault* store_;
  int displayZoom_ = 100;
  int chosenZoom_ = 0;  // 0: none chosen, the display's scale
};

}  // namespace tarvo
