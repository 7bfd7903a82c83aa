/*
 * Turns key events into actions: install() registers a keyboard listener ahead of the others that
 * forwards each press to handleKey(), which settles the alert and help cases before perform() runs
 * the action through the menu bar, the action helpers or the WindowControl. The help overlay is
 * held in help_ and only showHelp() and hideHelp() replace or close it. After every performed
 * shortcut all open menus are marked for refresh.
 */
#include "menus/shortcuts/ShortcutDispatcher.h"

#include "core/AnalyzerModel.h"
#include "display/guides/ChannelGuideLayer.h"
#include "engine/Director.h"
#include "menus/framework/AlertViewLayer.h"
#include "menus/framework/MenuBar.h"
#include "menus/framework/MenuController.h"
#include "menus/framework/MenuLayer.h"
#include "menus/settings/SettingsActions.h"
#include "menus/spectrum/SpectrumActions.h"
#include "menus/spectrum/SpectrumColorMenu.h"

namespace tarvo {

ShortcutDispatcher::ShortcutDispatcher(MenuController& menus, WindowControl* window)
    : menus_(&menus), window_(window) {}

ShortcutDispatcher::~ShortcutDispatcher() {
  // Unregistering first stops the listener's lambda, which captures this, from running after the
  // dispatcher is gone.
  if (listener_) eng::Director::getInstance()->getEventDispatcher()->removeKeyboardListener(listener_.get());
  hideHelp();
}

void ShortcutDispatcher::install() {
  // A second call keeps the first listener, so no key is handled twice.
  if (listener_) return;
  listener_ = eng::EventListenerKeyboard::create();
  listener_->onKeyEvent = [this](const eng::KeyEvent& e) { return handleKey(e); };
  eng::Director::getInstance()->getEventDispatcher()->addKeyboardListener(listener_.get(), nullptr, KEY_PRIORITY);
}

bool ShortcutDispatcher::handleKey(const eng::KeyEvent& event) {
  const std::optional<Shortcut> shortcut = shortcutFor(event);
  // A modal alert: Escape answers it, nothing else gets through.
  if (AlertViewLayer* alert = AlertViewLayer::frontmost()) {
    // Escape repeats are ignored so a held key answers one alert only; returning true keeps every
    // key from the layers behind.
    if (shortcut == Shortcut::CLOSE && !event.repeat) alert->pressEscape();
    return true;
  }
  if (isHelpShown()) {
    // A held key neither closes the help nor acts while it is shown.
    if (event.repeat) return true;
    hideHelp();
    // After closing, keys without a shortcut and Escape, F1 or "?" are consumed here; other
    // shortcuts fall through and act.
    if (!shortcut || shortcut == Shortcut::CLOSE || shortcut == Shortcut::HELP) return true;
  }
  if (!shortcut) return false;
  // Repeats are taken but do nothing, except for the zoom, so a held key does not toggle back and
  // forth.
  if (event.repeat && shortcut != Shortcut::ZOOM_IN && shortcut != Shortcut::ZOOM_OUT) return true;
  perform(*shortcut);
  return true;
}

void ShortcutDispatcher::perform(Shortcut shortcut) {
  MenuController& menus = *menus_;
  AnalyzerModel& m = menus.model();
  MenuBar* bar = menus.menuBar();
  const bool spectrum = m.isSpectrumMode();
  switch (shortcut) {
    case Shortcut::RUN_PAUSE:
      if (bar) bar->runShortPress();
      break;
    case Shortcut::SINGLE_SHOT:
      if (bar) bar->runLongPress();
      break;
    case Shortcut::SWITCH_MODE:
      if (bar) bar->switchMode();
      break;
    case Shortcut::TOGGLE_VIEW:
      // displayMode 1 goes to 0, any other value to 1.
      if (spectrum) selectSpectrumView(m, m.spectrum.displayMode == 1 ? 0 : 1);
      break;
    case Shortcut::TOGGLE_BAND:
      if (spectrum) {
        const int next = m.currentBand() == 1 ? 0 : 1;
        // Band 1 goes to 0, any other to 1, and nothing happens when spectrumBandAvailable rejects
        // the target.
        if (spectrumBandAvailable(m, next)) selectSpectrumBand(m, menus.acquisition(), next);
      }
      break;
    case Shortcut::NEXT_COLOR_MAP:
      if (spectrum) {
        const int map = m.spectrum.colorMapB;
        const int count = SpectrumColorMenu::MAP_COUNT;
        // Steps to the next map and wraps: the last map goes to 0, and a value outside 0 to
        // MAP_COUNT - 1 also restarts at 0.
        selectColorMap(m, map >= 0 && map < count ? (map + 1) % count : 0);
      }
      break;
    case Shortcut::TOGGLE_CURSORS:
      showCursors(m, !m.cursors.cursorsShown);
      break;
    case Shortcut::MOVE_CURSOR:
      // Its table entry has no chords, so shortcutFor never yields it; the cursor layer handles
      // the arrows.
      break;
    case Shortcut::TOGGLE_GUIDE:
      if (spectrum) ChannelGuideLayer::toggleExpanded(m);
      break;
    case Shortcut::CLEAR_WAVEFORM:
      if (spectrum) clearSpectrumData(m);
      break;
    case Shortcut::SCREENSHOT:
      // Closing the help first takes the overlay off the screen before the capture.
      hideHelp();
      takeScreenshot(&menus, menus.sizeClass());
      break;
    case Shortcut::TOGGLE_DATA_LOG:
      if (dataLogAvailable(m)) {
        if (isDataLogging(m))
          stopDataLog(m);
        else
          startDataLog(m);
      }
      break;
    case Shortcut::CLOSE:
      // The alert check is repeated because perform() can be called without handleKey()'s checks.
      if (AlertViewLayer* alert = AlertViewLayer::frontmost()) {
        alert->pressEscape();
      } else if (isHelpShown()) {
        hideHelp();
      } else {
        menus.handleKey(eng::KeyCode::ESCAPE);
      }
      break;
    case Shortcut::HELP:
      if (isHelpShown())
        hideHelp();
      else
        showHelp();
      break;
    case Shortcut::FULL_SCREEN:
      if (window_) window_->toggleFullScreen();
      break;
    case Shortcut::QUIT:
      if (window_) window_->quit();
      break;
    case Shortcut::ZOOM_IN:
      if (window_) window_->zoom(+1);
      break;
    case Shortcut::ZOOM_OUT:
      if (window_) window_->zoom(-1);
      break;
    case Shortcut::ZOOM_RESET:
      if (window_) window_->zoom(0);
      break;
  }
  // Open menus show what changed.
  for (size_t i = 0; i < menus.menuCount(); ++i)
    if (MenuLayer* menu = menus.menuAt(i)) menu->setNeedsRefresh();
}

void ShortcutDispatcher::showHelp() {
  // Closing any earlier overlay keeps at most one attached.
  hideHelp();
  eng::Node* parent = menus_->parent();
  if (!parent) return;
  // Two points above the menus' font; init() may still shrink it to fit.
  HelpOverlayLayer* help = HelpOverlayLayer::create(MenuController::styleFor(menus_->sizeClass()).fontSize + 2);
  if (!help) return;
  parent->addChild(help, HelpOverlayLayer::Z_ORDER);
  help_ = help;
}

void ShortcutDispatcher::hideHelp() {
  // close() may meet an overlay a tap already closed, which its closed flag turns into a no-op.
  if (help_) help_->close();
  help_.reset();
}

}  // namespace tarvo
