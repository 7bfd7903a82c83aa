// ShortcutDispatcher: acts on the keyboard shortcuts of ShortcutTable.h.
//
// Every shortcut goes through what the corresponding control does: the menu bar's run button
// (MenuBar::runShortPress, runLongPress) and Switch To (MenuBar::switchMode, which shows the
// same alert when a connected accessory lacks the mode), the spectrum menus' actions
// (SpectrumActions.h), the settings page's (SettingsActions.h) and the channel guide's icon
// (ChannelGuideLayer::toggleExpanded). Spectrum-only shortcuts do nothing in power mode, and a
// control that is disabled (5 GHz on a single-band accessory, the data log without one, the
// guide without a standard) does nothing from the keyboard either. Open menus refresh after a
// shortcut, so they show the new state.
//
// Order: while an alert is shown only Escape acts (it answers the alert); every other key is
// taken and ignored, so nothing reaches the layers behind it (the cursor layer's arrow keys
// included). While the help overlay is shown any key closes it; Escape, F1 and "?" only close
// it, other shortcuts then act as well. Escape otherwise closes the open menus. Keys without a
// shortcut pass on to the other keyboard listeners. Held keys repeat only the zoom.
//
// The window's shortcuts (full screen, quit, zoom) go to the WindowControl the application
// gives; without one they do nothing.
//
// Main thread only.
#pragma once

#include "engine/Ref.h"
#include "engine/Touch.h"
#include "menus/shortcuts/HelpOverlayLayer.h"
#include "menus/shortcuts/ShortcutTable.h"

namespace tarvo {

class MenuController;

class WindowControl {
 public:
  virtual ~WindowControl() = default;
  virtual void toggleFullScreen() = 0;
  virtual void quit() = 0;
  // +1 one step larger, -1 one step smaller, 0 back to the display's scale.
  virtual void zoom(int step) = 0;
};

class ShortcutDispatcher {
 public:
  // Before every other keyboard listener.
  static constexpr int KEY_PRIORITY = -100;

  // Both borrowed; they must outlive the dispatcher. `window` may be null.
  explicit ShortcutDispatcher(MenuController& menus, WindowControl* window = nullptr);
  ~ShortcutDispatcher();
  ShortcutDispatcher(const ShortcutDispatcher&) = delete;
  ShortcutDispatcher& operator=(const ShortcutDispatcher&) = delete;

  // Listens to the director's keyboard from now on (once).
  void install();
  // A key press; true when the dispatcher took it.
  bool handleKey(const eng::KeyEvent& event);
  // The shortcut's action, as its key does it (no alert check).
  void perform(Shortcut shortcut);

  void showHelp();
  void hideHelp();
  bool isHelpShown() const { return help_ && !help_->isClosed() && help_->getParent(); }
  HelpOverlayLayer* helpOverlay() const { return isHelpShown() ? help_.get() : nullptr; }

 private:
  MenuController* menus_;
  WindowControl* window_;
  eng::RefPtr<eng::EventListenerKeyboard> listener_;
  eng::RefPtr<HelpOverlayLayer> help_;
};

}  // namespace tarvo
