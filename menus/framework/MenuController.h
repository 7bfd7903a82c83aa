// MenuController: the stack of open menus, the dimming layer behind them, their fades, and the
// menu bar. The application owns the one controller of the process (AppDelegate) and installs it
// as the main scene's menu attachment; menus reach it through their MenuContext. Tests make
// their own.
//
// It is the main scene's MenuAttachment: attaching the scene makes it the controller's parent,
// which builds the menu bar (z 70) for the current size class; detaching closes every menu at
// once and removes the bar.
//
// Stack. pushMenu sizes the menu to its preferred width and its content height (at most the
// space above the menu bar), centres it over the anchor (kept 2 points inside the visible
// area), puts its bottom on the anchor's top, styles it for the size class and adds it to the
// dimming layer (z 75; menus z 80). The first menu fades in with the dimming layer (to 217); a
// further one cross-fades with the previous top, which leaves the screen but stays on the
// stack. popMenu reverses the last push; with one menu left it closes all. closeAll empties the
// stack at once and removes the menus and the dimming layer after its fade. While nothing fades,
// the dimming layer draws the top menu's rectangle from a texture (DimmingLayer), so a scene
// changing under a still menu does not redraw the menu.
//
// Touches. A tap on the dimming layer (outside the top menu and outside the menu bar) pops the
// top menu. Touches there during a transition are swallowed and do nothing. The menu bar stays
// live under the dimming layer: a tap on one of its menu buttons closes every open menu.
//
// Keys (desktop). Escape dismisses the front alert when one is shown (AlertViewLayer), otherwise
// closes the open menus (animated); Space is a short press of the run button (not while an alert
// is shown). Both go through the same code as the touches. In the application the keyboard
// shortcuts (menus/shortcuts) hear every key first and take these two themselves.
//
// Main thread only.
#pragma once

#include <vector>

#include "display/MenuAttachment.h"
#include "engine/Node.h"
#include "engine/Touch.h"
#include "menus/framework/AcquisitionControl.h"
#include "menus/framework/MenuRegistry.h"

namespace eng {
class Clock;
}  // namespace eng

namespace tarvo {

class AnalyzerModel;
class MenuBar;
class MenuLayer;

class MenuController : public MenuAttachment {
 public:
  static constexpr float TRANSITION_SECONDS = 0.5f;
  static constexpr uint8_t DIMMING_OPACITY = 217;
  static constexpr int Z_MENU_BAR = 70;
  static constexpr int Z_DIMMING = 75;
  static constexpr int Z_MENU = 80;
  static constexpr int Z_ALERT = 100;

  // Font size, row gap by size class; margin 5 on every side and row spacing 2.5 for all.
  struct Style {
    float fontSize;
    float rowGap;
  };
  static Style styleFor(int sizeClass);
  static constexpr float STYLE_MARGIN = 5;
  static constexpr float STYLE_ROW_SPACING = 2.5f;

  // Everything borrowed must outlive the controller.
  MenuController(AnalyzerModel& model, eng::Clock& clock, MenuRegistry& registry);
  ~MenuController() override;
  MenuController(const MenuController&) = delete;
  MenuController& operator=(const MenuController&) = delete;

  // The acquisition controller the menus talk to (borrowed); nullptr: requests are ignored.
  void setAcquisitionControl(AcquisitionControl* control);
  AcquisitionControl& acquisition() const { return *acquisition_; }
  AnalyzerModel& model() const { return *model_; }
  eng::Clock& clock() const { return *clock_; }
  MenuRegistry& registry() const { return *registry_; }
  // The context handed to every menu the controller creates.
  MenuContext context();
  int sizeClass() const;

  // --- MenuAttachment ------------------------------------------------------------------------
  void attach(eng::Scene* scene) override { setParent(scene); }
  void detach() override { setParent(nullptr); }
  void setConnected(bool connected) override;
  void rebuildMenuBar() override;
  float slidePercent() const override;
  void retractImmediately() override;
  float flyInButtonWidth() const override;
  bool isWide() const override;
  void showAlert(const std::string& title, const std::string& message, const std::string& button) override;

  // --- parent and menu bar -------------------------------------------------------------------
  // A new parent closes every menu, drops the old bar and builds a new one on the new parent.
  // nullptr leaves the controller without a parent (menus closed at once, no bar).
  void setParent(eng::Node* node);
  eng::Node* parent() const { return parent_; }
  MenuBar* menuBar() const { return bar_.get(); }
  // After a window size change: bottom menu opaque, dimming layer at 217, bar at the origin.
  void relayout();

  // --- stack ---------------------------------------------------------------------------------
  // A zero anchor reuses the last one (a picker opens where its menu is). Ignored without a
  // parent or a menu.
  void pushMenu(MenuLayer* menu, const eng::Rect& anchor);
  void popMenu();
  void closeAll(bool animated);
  size_t menuCount() const { return stack_.size(); }
  MenuLayer* topMenu() const { return stack_.empty() ? nullptr : stack_.back().get(); }
  MenuLayer* menuAt(size_t i) const { return i < stack_.size() ? stack_[i].get() : nullptr; }
  bool isOnStack(const MenuLayer* menu) const;
  eng::LayerColor* dimmingLayer() const { return dimming_.get(); }
  // A fade of the dimming layer or of a menu on the stack is running.
  bool isInTransition() const;

  // --- the menu bar's menus ------------------------------------------------------------------
  // The id of the menu the bar opened (MENU_NONE when none).
  int selectedItem() const { return selected_; }
  // With no menu open: creates the menu for the id and pushes it over the anchor (true when a
  // menu opened); with one open: closes all (animated).
  bool toggleMenu(int id, const eng::Rect& anchor);

  // --- keys ----------------------------------------------------------------------------------
  void handleKey(eng::KeyCode key);

 private:
  void createDimmingLayer();
  void applyStyle(MenuLayer* menu) const;
  bool dimmingClaims(const eng::Vec2& world) const;

  AnalyzerModel* model_;
  eng::Clock* clock_;
  MenuRegistry* registry_;
  AcquisitionControl* acquisition_;
  eng::Node* parent_ = nullptr;
  eng::RefPtr<MenuBar> bar_;
  eng::RefPtr<eng::LayerColor> dimming_;
  eng::RefPtr<eng::EventListenerKeyboard> keys_;
  std::vector<eng::RefPtr<MenuLayer>> stack_;
  eng::Rect lastAnchor_;
  int selected_ = MENU_NONE;
  // The dimming layer's current touch began during a transition: it ends without effect.
  bool touchIgnored_ = false;
};

}  // namespace tarvo
