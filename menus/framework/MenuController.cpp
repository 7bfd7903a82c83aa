/*
 * Runs the pop-up menus over one parent node. setParent builds the menu bar and a keyboard
 * listener on that node. pushMenu puts menus on a stack, all as children of one dimming layer that
 * the first push creates. popMenu and closeAll undo pushes with fades. The stack holds references,
 * so a menu faded off screen by a later push lives on until popMenu adds it back. Taps on the
 * dimming layer are dropped while isInTransition reports a running fade. The menu bar queries pass
 * through to the bar and return fixed values when there is no bar.
 */
#include "menus/framework/MenuController.h"

#include <algorithm>

#include "core/AnalyzerModel.h"
#include "display/DisplayConventions.h"
#include "engine/Actions.h"
#include "engine/Director.h"
#include "engine/services/Clock.h"
#include "menus/framework/AlertViewLayer.h"
#include "menus/framework/DimmingLayer.h"
#include "menus/framework/MenuBar.h"
#include "menus/framework/MenuLayer.h"

namespace tarvo {

namespace {

// The fill of the dimming layer. What the user sees comes from the node opacity, which starts at 0
// and is faded to DIMMING_OPACITY.
constexpr eng::Color4B DIMMING_COLOR{25, 25, 25, 217};

// Keeps a node alive until the end of the frame, so it may be removed from inside one of its
// own callbacks (a button handler, an action).
void removeSafely(eng::Node* node, bool cleanup = true) {
  // A node without a parent is skipped, so a node that has already been removed is not retained
  // and removed a second time.
  if (!node || !node->getParent()) return;
  node->retain();
  node->autorelease();
  node->removeFromParentAndCleanup(cleanup);
}

// Only an all-zero rectangle counts. A zero-size rectangle at a non-zero origin is still a real
// anchor.
bool isZero(const eng::Rect& r) {
  return r.origin.x == 0 && r.origin.y == 0 && r.size.width == 0 && r.size.height == 0;
}

// The node's rectangle (0, 0, content size) in world coordinates.
eng::Rect worldBox(const eng::Node* n) {
  const eng::Vec2 a = n->convertToWorldSpace(eng::Vec2());
  const eng::Vec2 b = n->convertToWorldSpace(eng::Vec2(n->getContentSize().width, n->getContentSize().height));
  // min and abs keep the size positive even when the node's transform flips an axis.
  return eng::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
}

}  // namespace

// Gives {font size, row gap}. For example, class 1 gives font 20 and gap 5. Class 3 and any other
// unlisted value fall to {16, 8}.
MenuController::Style MenuController::styleFor(int sizeClass) {
  switch (sizeClass) {
    case 0: return {16, 5};
    case 1: return {20, 5};
    case 2: return {18, 8};
    default: return {16, 8};
  }
}

// acquisition_ starts at the shared no-op control, so acquisition() never dereferences null.
MenuController::MenuController(AnalyzerModel& model, eng::Clock& clock, MenuRegistry& registry)
    : model_(&model), clock_(&clock), registry_(&registry), acquisition_(&noAcquisitionControl()) {}

MenuController::~MenuController() {
  // The listener's callback captures this, so it must leave the dispatcher before the controller
  // goes.
  if (keys_) eng::Director::getInstance()->getEventDispatcher()->removeKeyboardListener(keys_.get());
}

void MenuController::setAcquisitionControl(AcquisitionControl* control) {
  // nullptr maps back to the no-op control, which keeps acquisition_ non-null.
  acquisition_ = control ? control : &noAcquisitionControl();
}

MenuContext MenuController::context() {
  MenuContext c;
  c.model = model_;
  c.controller = this;
  c.acquisition = acquisition_;
  c.clock = clock_;
  return c;
}

int MenuController::sizeClass() const {
  const int c = model_->runtime.displaySizeClass;
  // Values outside 0..3, such as -1 or 7, fall back to DESKTOP_SIZE_CLASS.
  return c >= 0 && c <= 3 ? c : DESKTOP_SIZE_CLASS;
}

// --- MenuAttachment ----------------------------------------------------------------------------

void MenuController::setConnected(bool connected) {
  if (bar_) bar_->setConnected(connected);
}

void MenuController::rebuildMenuBar() {
  if (bar_) bar_->refreshIcons();
}

// Without a bar these queries answer 0 slide, 0 tab width and wide.
float MenuController::slidePercent() const { return bar_ ? bar_->slidePercent() : 0.0f; }

void MenuController::retractImmediately() {
  if (bar_) bar_->retractImmediately();
}

float MenuController::flyInButtonWidth() const { return bar_ ? bar_->tabWidth() : 0.0f; }

bool MenuController::isWide() const { return bar_ ? bar_->isWide() : true; }

void MenuController::showAlert(const std::string& title, const std::string& message, const std::string& button) {
  std::vector<std::string> buttons;
  // Only a non-empty label becomes a button.
  if (!button.empty()) buttons.push_back(button);
  // When create fails, nothing is shown and no error is reported.
  if (AlertViewLayer* alert = AlertViewLayer::create(title, message, "", buttons, sizeClass())) alert->show();
}

// --- parent and menu bar -----------------------------------------------------------------------

void MenuController::setParent(eng::Node* node) {
  // Setting the same parent again keeps the open menus and the bar. Any other value tears both
  // down first.
  if (node == parent_) return;
  // Leaving a scene: nothing may keep fading on a node that is going away.
  closeAll(false);
  eng::EventDispatcher* dispatcher = eng::Director::getInstance()->getEventDispatcher();
  // The listener goes before the bar because it was registered against the bar.
  if (keys_) {
    dispatcher->removeKeyboardListener(keys_.get());
    keys_.reset();
  }
  if (bar_) {
    removeSafely(bar_.get());
    bar_.reset();
  }
  parent_ = node;
  // A null parent leaves the controller with no bar and no keyboard listener.
  if (!node) return;
  const int sc = sizeClass();
  MenuBar* bar = MenuBar::create(*this, sc);
  // If the bar cannot be built, no keyboard listener is added either, so keys do nothing.
  if (!bar) return;
  bar_ = bar;
  const eng::Rect visible = visibleRect();
  // The bar spans the visible width with its bottom-left corner at the visible origin.
  bar->setContentSize(eng::Size(visible.size.width, menuBarHeight(sc)));
  bar->setPosition(visible.origin);
  node->addChild(bar, Z_MENU_BAR);
  keys_ = eng::EventListenerKeyboard::create();
  keys_->onKeyPressed = [this](eng::KeyCode key) { handleKey(key); };
  dispatcher->addKeyboardListener(keys_.get(), bar);
}

void MenuController::relayout() {
  if (!stack_.empty()) {
    // Running fades are cut short and their end states forced. This also cancels any removal
    // callback queued at the end of a sequence.
    stack_.front()->stopAllActions();
    stack_.front()->setOpacity(255);
  }
  if (dimming_) {
    dimming_->stopAllActions();
    dimming_->setOpacity(DIMMING_OPACITY);
    if (parent_) dimming_->setContentSize(parent_->getContentSize());
  }
  if (bar_) {
    bar_->setPosition(visibleRect().origin);
    // Icons are refreshed from a zero-delay scheduled callback, not inside relayout itself.
    bar_->scheduleOnce([bar = bar_.get()](float) { bar->refreshIcons(); }, 0, "relayoutRefresh");
  }
}

// --- stack -------------------------------------------------------------------------------------

void MenuController::createDimmingLayer() {
  DimmingLayer* dim = DimmingLayer::create(DIMMING_COLOR);
  dim->setPosition(eng::Vec2());
  dim->setContentSize(parent_->getContentSize());
  dim->setOpacity(0);
  // Cascade opacity lets menus added as children fade together with the layer. closeAll's animated
  // close fades only this layer.
  dim->setCascadeOpacityEnabled(true);
  auto* listener = eng::EventListenerTouchOneByOne::create();
  // Swallowing keeps a claimed tap from reaching nodes below the dimming layer.
  listener->setSwallowTouches(true);
  listener->onTouchBegan = [this](eng::Touch* t) {
    // Returning false here leaves the touch to the menu bar or the top menu.
    if (!dimmingClaims(t->getLocation())) return false;
    // If a fade runs when the touch begins or when it ends, the tap pops nothing.
    touchIgnored_ = isInTransition();
    return true;
  };
  listener->onTouchEnded = [this](eng::Touch*) {
    if (touchIgnored_ || isInTransition()) return;
    popMenu();
  };
  listener->onTouchCancelled = [](eng::Touch*) {};
  eng::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, dim);
  parent_->addChild(dim, Z_DIMMING);
  dimming_ = dim;
}

bool MenuController::dimmingClaims(const eng::Vec2& world) const {
  // hitTest first limits the claim to the dimming layer's own box.
  if (!dimming_ || !dimming_->hitTest(world)) return false;
  // The menu bar stays live: its buttons close the menus themselves.
  if (bar_ && worldBox(bar_.get()).containsPoint(world)) return false;
  // The top menu's own rectangle (margins and background included) is the menu's.
  if (MenuLayer* top = topMenu(); top && top->getParent() && worldBox(top).containsPoint(world)) return false;
  return true;
}

bool MenuController::isInTransition() const {
  if (dimming_ && dimming_->getNumberOfRunningActions() > 0) return true;
  for (const auto& m : stack_)
    if (m->getNumberOfRunningActions() > 0) return true;
  return false;
}

void MenuController::applyStyle(MenuLayer* menu) const {
  const int sc = sizeClass();
  // For example, class 2 gives font 18 and row gap 8. Margin 5 and spacing 2.5 are the same for
  // every class.
  const Style s = styleFor(sc);
  menu->setSizeClass(sc);
  menu->setFontSize(s.fontSize);
  menu->setMargin(eng::ui::Margin(STYLE_MARGIN, STYLE_MARGIN, STYLE_MARGIN, STYLE_MARGIN));
  menu->setRowSpacing(STYLE_ROW_SPACING);
  menu->setRowGap(s.rowGap);
}

void MenuController::pushMenu(MenuLayer* menu, const eng::Rect& anchor) {
  if (!menu || !parent_) return;
  // hold keeps the menu alive through these steps, before the dimming layer and the stack take
  // their references.
  eng::RefPtr<MenuLayer> hold(menu);
  // 1.
  const bool first = stack_.empty();
  // closeAll drops dimming_ at once. A push during a closing fade therefore builds a new layer
  // while the old one fades out.
  if (first && !dimming_) createDimmingLayer();
  // 2.
  const int sc = sizeClass();
  const eng::Rect visible = visibleRect();
  const float width = menu->preferredWidth(sc);
  // For example, a visible height of 600 and a bar of 50 leave 550 points. The result never goes
  // below 0.
  const float available = std::max(0.0f, visible.size.height - menuBarHeight(sc));
  // The width is set before styling, so contentHeight lays rows out at the final width.
  menu->setContentSize(eng::Size(width, available));
  // 3.
  const eng::Rect a = isZero(anchor) ? lastAnchor_ : anchor;
  lastAnchor_ = a;
  float x = a.getMidX() - width / 2;
  x = std::max(x, visible.origin.x + 2);
  x = std::min(x, visible.origin.x + visible.size.width - 2 - width);
  // The anchor point is (0, 0), so the menu's bottom edge sits on the anchor's top.
  const float y = a.getMaxY();
  // 4.
  applyStyle(menu);
  // 5.
  const float height = std::min(menu->contentHeight(), available);
  menu->setContentSize(eng::Size(width, height));
  menu->setAnchorPoint(eng::Vec2());
  menu->setPosition(eng::Vec2(x, y));
  dimming_->addChild(menu, Z_MENU);
  // Read before push_back, so this is the old top.
  MenuLayer* previous = topMenu();
  stack_.push_back(hold);
  // 6.
  const float t = TRANSITION_SECONDS;
  menu->setOpacity(0);
  menu->runAction(eng::FadeIn::create(t));
  if (previous) {
    previous->stopAllActions();
    // The old top fades out and leaves the dimming layer without cleanup but stays on the stack.
    // popMenu adds it back.
    previous->runAction(eng::Sequence::create(
        {eng::FadeTo::create(t, 0), eng::CallFunc::create([previous] { removeSafely(previous, false); })}));
  } else {
    // First menu: the dimming layer fades from 0 to 217 along with it.
    dimming_->stopAllActions();
    dimming_->runAction(eng::FadeTo::create(t, DIMMING_OPACITY));
  }
}

bool MenuController::isOnStack(const MenuLayer* menu) const {
  for (const auto& m : stack_)
    if (m.get() == menu) return true;
  return false;
}

void MenuController::popMenu() {
  if (stack_.empty()) return;
  if (stack_.size() == 1) {
    // The last menu closes through closeAll, which also resets selected_ and the bar highlights.
    closeAll(true);
    return;
  }
  const float t = TRANSITION_SECONDS;
  MenuLayer* top = stack_.back().get();
  top->stopAllActions();
  // Removed with cleanup once faded, since it no longer belongs to the stack.
  top->runAction(eng::Sequence::create({eng::FadeOut::create(t), eng::CallFunc::create([top] { removeSafely(top); })}));
  // The parent (the dimming layer) keeps the top alive until it is removed.
  stack_.pop_back();
  MenuLayer* next = stack_.back().get();
  // Stopping next's actions cancels any removal a later push queued for it. So a pop during that
  // fade keeps next attached, and it fades in again from 0 either way.
  next->stopAllActions();
  next->setOpacity(0);
  if (!next->getParent() && dimming_) dimming_->addChild(next, Z_MENU);
  next->runAction(eng::FadeIn::create(t));
}

void MenuController::closeAll(bool animated) {
  std::vector<eng::RefPtr<MenuLayer>> menus;
  // The swap empties the stack before any callback runs, so a push during the closing fade starts
  // a fresh stack.
  menus.swap(stack_);
  eng::RefPtr<eng::LayerColor> dim = dimming_;
  dimming_.reset();
  selected_ = MENU_NONE;
  if (bar_) bar_->clearHighlights();
  // With no dimming layer there is nothing attached to remove. The menus' references go with the
  // local vector.
  if (!dim) return;
  // Top first, so a picker tells the menu below it that it closed while that menu still lives.
  auto finish = [dim, menus] {
    for (auto it = menus.rbegin(); it != menus.rend(); ++it) removeSafely(it->get());
    removeSafely(dim.get());
  };
  dim->stopAllActions();
  // Stopping the menus' actions cancels removals queued by earlier pushes and pops. finish removes
  // them instead.
  for (auto& m : menus) m->stopAllActions();
  // The close is animated only while the layer is still in a scene. setParent's closeAll(false)
  // always finishes at once.
  if (animated && dim->getParent()) {
    dim->runAction(
        eng::Sequence::create({eng::FadeTo::create(TRANSITION_SECONDS, 0), eng::CallFunc::create(finish)}));
  } else {
    finish();
  }
}

// --- the menu bar's menus ----------------------------------------------------------------------

bool MenuController::toggleMenu(int id, const eng::Rect& anchor) {
  // A second press of any menu button closes instead of switching to another menu.
  if (selected_ != MENU_NONE || !stack_.empty()) {
    closeAll(true);
    return false;
  }
  MenuLayer* menu = registry_->create(id, context());
  // A registry that returns no menu leaves selected_ unchanged.
  if (!menu) return false;
  selected_ = id;
  pushMenu(menu, anchor);
  return true;
}

// --- keys --------------------------------------------------------------------------------------

void MenuController::handleKey(eng::KeyCode key) {
  // The frontmost alert is looked up again on every key.
  AlertViewLayer* alert = AlertViewLayer::frontmost();
  switch (key) {
    case eng::KeyCode::ESCAPE:
      // Without menus this still clears an icon highlighted by a button whose menu is missing.
      if (alert)
        alert->pressEscape();
      else
        closeAll(true);
      break;
    case eng::KeyCode::SPACE:
      // Space is ignored while an alert is shown.
      if (!alert && bar_) bar_->runShortPress();
      break;
    default:
      break;
  }
}

}  // namespace tarvo
