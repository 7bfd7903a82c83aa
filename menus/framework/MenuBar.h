// MenuBar: the strip of icon buttons along the bottom of the window.
//
// Left to right: the tab (slides the bar sideways), the mode menu, Cursors, Measure,
// Colors/Trigger, in the wide layout a spacer, Demo and Settings (in the narrow layout one
// shared Demo/Settings button), the run button (Pause / Play / Single), Switch To (the other
// mode) and a filler that carries the connection icon. Icons are scaled to the bar height H,
// titles are drawn at 2H/5 and scaled by 0.5 in the lower quarter of each icon. The bar is wide
// when the visible width V >= tab + 8 icons + 1.5 connection icons.
//
// Menu buttons open the menu of the current mode through the controller (MenuController::
// toggleMenu) or close every open menu. Switch To changes the mode unless a connected accessory
// lacks it (then an alert says so); without an accessory (demo) both modes are always allowed.
// The run button: a short press toggles run/stop or arms another single shot; held 1 s it
// switches between continuous and single shot. acquisitionPause: 0 run, 1 stopped, 2 single
// shot armed, 3 single shot captured.
//
// Slide: a drag on the tab moves the bar between x = origin (in: covering the strip) and
// x = origin + V - tab width (out: only the tab shows); a quick tap plays a hint, a release
// snaps by position (or by direction after a flick). slidePercent is 100 in, 0 out.
//
// The bar follows the model by itself: a change of the mode, of acquisitionPause or of the
// connection refreshes its icons on the next frame.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/Node.h"
#include "engine/Sprite.h"
#include "engine/Touch.h"
#include "engine/ui/Button.h"

namespace tarvo {

class MenuController;

class MenuBar : public eng::Layer {
 public:
  enum Item { TAB, MODE, CURSORS, MEASURE, COLORS, SPACER, DEMO, SETTINGS, RUN, SWITCH, FILLER, ITEM_COUNT };

  static constexpr float LONG_PRESS_SECONDS = 1.0f;
  static constexpr float SNAP_SECONDS = 0.2f;
  static constexpr float HINT_MOVE_SECONDS = 0.4f;
  static constexpr float HINT_WAIT_SECONDS = 0.1f;
  static constexpr float TAP_MAX_SECONDS = 0.4f;
  static constexpr float FLICK_MAX_SECONDS = 0.2f;
  static constexpr float TAP_TRAVEL_INCHES = 0.02f;

  static MenuBar* create(MenuController& controller, int sizeClass);
  using eng::Layer::init;
  bool init(MenuController& controller, int sizeClass);
  void onEnter() override;
  void update(float dt) override;

  // Mirrors accessoryConnected; a change refreshes the icons.
  void setConnected(bool connected);
  bool isConnected() const { return connected_; }
  // Brings icons and titles in line with the model.
  void refreshIcons();
  // No menu button highlighted.
  void clearHighlights();

  bool isWide() const { return wide_; }
  bool isSettingsShown() const { return settingsShown_; }
  float barHeight() const { return height_; }
  float tabWidth() const;
  // 100 when the bar covers the strip, 0 when only the tab shows.
  float slidePercent() const;
  // Only the tab shows, at once.
  void retractImmediately();

  // The run button's release after a short press (Space on the desktop).
  void runShortPress();
  // The run button held for LONG_PRESS_SECONDS and released: continuous ⇄ single shot (S).
  void runLongPress();
  // The Switch To button: the other mode, or the alert when a connected accessory lacks it.
  // False when refused.
  bool switchMode();

  // --- parts, for tests ----------------------------------------------------------------------
  // nullptr for SPACER and SETTINGS in the narrow layout.
  eng::ui::Button* button(Item item) const { return buttons_[item].get(); }
  eng::Sprite* connectionSprite() const { return connection_.get(); }
  // The button's bounding box in world coordinates (the anchor of the menu it opens).
  eng::Rect worldRect(Item item) const;
  // The image the button shows in its normal state, and its title.
  const std::string& imageOf(Item item) const { return shown_[item].normal; }
  const std::string& titleOf(Item item) const { return shown_[item].title; }

 public:
  MenuBar() = default;

 protected:
  ~MenuBar() override;

 private:
  struct Shown {
    std::string normal, pressed, title;
  };

  void build();
  eng::ui::Button* makeIcon(Item item, const std::string& normal, const std::string& pressed, const std::string& title);
  void setIcon(Item item, const std::string& normal, const std::string& pressed, const std::string& title);
  void setIconPair(Item item, const char* pair, const std::string& title);
  void placeTitle(eng::ui::Button* b);
  void onMenuButton(Item item);
  void onSharedButton(eng::ui::TouchEventType type);
  void onRunButton(eng::ui::TouchEventType type);
  void runRelease(bool afterLongPress);
  void longPressFired();
  void startRun();
  void startSingleShot();
  // Slide.
  bool onTabBegan(eng::Touch* touch);
  void onTabMoved(eng::Touch* touch);
  void onTabEnded(eng::Touch* touch);
  void snapTo(float x);
  float inX() const;
  float outX() const;

  MenuController* controller_ = nullptr;
  int sizeClass_ = 3;
  float height_ = 75;
  float visibleWidth_ = 0;
  bool built_ = false;
  bool wide_ = true;
  bool connected_ = false;
  bool settingsShown_ = false;
  bool longPressFired_ = false;
  bool sharedLongPressFired_ = false;
  int64_t touchStartMs_ = 0;
  std::array<eng::RefPtr<eng::ui::Button>, ITEM_COUNT> buttons_;
  std::array<Shown, ITEM_COUNT> shown_;
  eng::RefPtr<eng::Node> row_;
  eng::RefPtr<eng::Sprite> connection_;
  std::string connectionImage_;
  eng::RefPtr<eng::EventListenerTouchOneByOne> tabListener_;
  // What the icons show, to notice model changes.
  int shownMode_ = -1, shownPause_ = -1;
};

}  // namespace tarvo
