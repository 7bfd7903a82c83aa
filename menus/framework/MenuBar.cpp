/*
 * Builds the bottom strip as a horizontal row of icon buttons scaled to the bar height, and keeps
 * each item's button and the images and title it shows so later changes touch only what differs.
 * Touches go three ways: menu buttons open or close menus through the controller, the run button's
 * press and long-press timers step acquisitionPause and drive the acquisition control, and Switch
 * To flips the model's spectrumMode. A separate listener on the tab drags the whole layer between
 * inX and outX and snaps it on release. Every frame update compares the model with what the icons
 * show, and refreshIcons reconciles them; it does nothing until build has set built_.
 */
#include "menus/framework/MenuBar.h"

#include <algorithm>
#include <cmath>

#include "core/AnalyzerModel.h"
#include "display/DisplayConventions.h"
#include "engine/Actions.h"
#include "engine/Director.h"
#include "engine/GLProgram.h"
#include "engine/Texture2D.h"
#include "engine/services/Clock.h"
#include "engine/ui/Layout.h"
#include "menus/framework/AcquisitionControl.h"
#include "menus/framework/MenuController.h"
#include "menus/framework/MenuRegistry.h"

namespace tarvo {

namespace {

constexpr const char* TITLE_FONT = "fonts/roboto/Roboto-Bold.ttf";
constexpr eng::Color3B TITLE_GREY{127, 127, 127};
constexpr const char* BLANK = "BlankIcon.png";
constexpr const char* TAB_IN = "FlyinUnselected.png";
constexpr const char* TAB_OUT = "FlyoutUnselected.png";
// Names for scheduleOnce, so a release or cancel can unschedule the pending long-press timer by
// name.
constexpr const char* LONG_PRESS_KEY = "runLongPress";
constexpr const char* SHARED_LONG_PRESS_KEY = "sharedLongPress";

// Icon files come from a prefix, e.g. "Pause" gives "PauseIconUnselected.png" and
// "PauseIconSelected.png".
std::string unselected(const char* pair) { return std::string(pair) + "IconUnselected.png"; }
std::string selected(const char* pair) { return std::string(pair) + "IconSelected.png"; }

}  // namespace

MenuBar* MenuBar::create(MenuController& controller, int sizeClass) {
  return eng::makeAutoreleased<MenuBar>(controller, sizeClass);
}

MenuBar::~MenuBar() = default;

// The visible width is read once here; the bar's size and the wide/narrow choice made in build
// stay fixed afterwards.
bool MenuBar::init(MenuController& controller, int sizeClass) {
  if (!eng::Layer::init()) return false;
  controller_ = &controller;
  sizeClass_ = sizeClass;
  height_ = menuBarHeight(sizeClass);
  visibleWidth_ = eng::Director::getInstance()->getVisibleSize().width;
  setContentSize(eng::Size(visibleWidth_, height_));
  build();
  return true;
}

// Scheduling update is how model changes reach the icons without anyone calling refreshIcons.
void MenuBar::onEnter() {
  eng::Layer::onEnter();
  scheduleUpdate();
}

// --- build -------------------------------------------------------------------------------------

void MenuBar::placeTitle(eng::ui::Button* b) {
  // The position is in the button's own unscaled coordinates: centred across, a quarter of the way
  // up.
  eng::Label* title = b->getTitleText().empty() ? nullptr : b->getTitleRenderer();
  if (!title) return;
  const eng::Size s = b->getContentSize();
  title->setPosition(eng::Vec2(s.width / 2, s.height / 4));
  title->setScale(0.5f);
}

// Scale maps the image height to the bar height, e.g. a 150-point image in a 75-point bar gets
// 0.5; a zero-height image keeps scale 1. The recorded Shown lets setIcon skip unchanged updates.
eng::ui::Button* MenuBar::makeIcon(Item item, const std::string& normal, const std::string& pressed,
                                   const std::string& title) {
  eng::ui::Button* b = eng::ui::Button::create(normal, pressed);
  b->setScale9Enabled(false);
  const float imageHeight = b->getContentSize().height;
  b->setScale(imageHeight > 0 ? height_ / imageHeight : 1.0f);
  b->setTitleFontName(TITLE_FONT);
  b->setTitleFontSize(2 * height_ / 5);
  b->setTitleColor(TITLE_GREY);
  b->setTitleText(title);
  placeTitle(b);
  buttons_[item] = b;
  shown_[item] = Shown{normal, pressed, title};
  return b;
}

// Absent buttons (SPACER, or SETTINGS in the narrow layout) are ignored. Textures reload only when
// an image name differs and the title only when its text differs.
void MenuBar::setIcon(Item item, const std::string& normal, const std::string& pressed, const std::string& title) {
  eng::ui::Button* b = buttons_[item].get();
  if (!b) return;
  Shown& s = shown_[item];
  if (s.normal == normal && s.pressed == pressed && s.title == title) return;
  if (s.normal != normal || s.pressed != pressed) b->loadTextures(normal, pressed, "");
  if (s.title != title) b->setTitleText(title);
  s = Shown{normal, pressed, title};
  placeTitle(b);
}

void MenuBar::setIconPair(Item item, const char* pair, const std::string& title) {
  setIcon(item, unselected(pair), selected(pair), title);
}

// Order matters: TAB and MODE must exist before the wide test measures them, and every button must
// be in the row before the filler takes the remaining width.
void MenuBar::build() {
  using eng::ui::TouchEventType;
  eng::ui::Layout* row = eng::ui::Layout::create();
  row->setLayoutType(eng::ui::Layout::Type::HORIZONTAL);
  row->setAnchorPoint(eng::Vec2());
  row->setPosition(eng::Vec2());
  row->setContentSize(eng::Size(visibleWidth_, height_));
  addChild(row);
  row_ = row;

  // 1. Tab: its own listener drives the slide; the button only shows the image.
  eng::ui::Button* tab = makeIcon(TAB, TAB_IN, TAB_IN, "");
  tab->setTouchEnabled(false);
  row->addChild(tab);
  tabListener_ = eng::EventListenerTouchOneByOne::create();
  tabListener_->setSwallowTouches(true);
  tabListener_->onTouchBegan = [this](eng::Touch* t) { return onTabBegan(t); };
  tabListener_->onTouchMoved = [this](eng::Touch* t) { onTabMoved(t); };
  tabListener_->onTouchEnded = [this](eng::Touch* t) { onTabEnded(t); };
  tabListener_->onTouchCancelled = [this](eng::Touch* t) { onTabEnded(t); };
  eng::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(tabListener_.get(), tab);

  // 2.
  row->addChild(makeIcon(MODE, unselected("Spectrum"), selected("Spectrum"), "Spectrum"));
  // 3.
  connection_ = eng::Sprite::create("disconnectedIcon.png");
  connectionImage_ = "disconnectedIcon.png";
  float spriteWidth = 0;
  if (connection_) {
    const eng::Size s = connection_->getContentSize();
    const float scale = s.height > 0 ? (height_ / 4) / s.height : 1.0f;
    connection_->setScale(scale);
    spriteWidth = s.width * scale;
  }
  // 4.
  const float tabWidth = tab->getBoundingBox().size.width;
  const float modeWidth = buttons_[MODE]->getBoundingBox().size.width;
  // Widths are scaled bounding boxes. Example: V 1024, tab 75, mode 75, sprite 20 gives 75 + 600 +
  // 30 = 705, so the bar is wide.
  wide_ = visibleWidth_ >= tabWidth + 8 * modeWidth + 1.5f * spriteWidth;
  // 5.
  row->addChild(makeIcon(CURSORS, unselected("Cursor"), selected("Cursor"), "Cursors"));
  row->addChild(makeIcon(MEASURE, unselected("Measure"), selected("Measure"), "Measure"));
  row->addChild(makeIcon(COLORS, unselected("Color"), selected("Color"), "Colors"));
  // 6.
  if (wide_) {
    eng::ui::Button* spacer = makeIcon(SPACER, BLANK, BLANK, "");
    spacer->setTouchEnabled(false);
    row->addChild(spacer);
  }
  // 7. and 8.
  row->addChild(makeIcon(DEMO, unselected("Demo"), selected("Demo"), "Demo"));
  // In the narrow layout buttons_[SETTINGS] stays null, which is why later loops check each entry.
  if (wide_) row->addChild(makeIcon(SETTINGS, unselected("Settings"), selected("Settings"), "Settings"));
  // 9. and 10.
  row->addChild(makeIcon(RUN, unselected("Pause"), selected("Pause"), "Pause"));
  row->addChild(makeIcon(SWITCH, unselected("Korvel"), selected("Korvel"), "Switch To"));
  // 11. The filler swallows touches on the rest of the strip and carries the connection icon.
  float used = 0;
  // Sums the scaled widths of every button made so far; the filler gets the rest, never less than
  // zero.
  for (const auto& b : buttons_)
    if (b) used += b->getBoundingBox().size.width;
  eng::ui::Button* filler = makeIcon(FILLER, BLANK, BLANK, "");
  const float fillerWidth = std::max(0.0f, visibleWidth_ - used);
  // Content width is divided by the filler's scale so its scaled width equals the remainder, e.g.
  // 349 left at scale 0.5 gives content width 698.
  if (filler->getScaleX() > 0)
    filler->setContentSize(eng::Size(fillerWidth / filler->getScaleX(), filler->getContentSize().height));
  row->addChild(filler);
  // Image changes (the blank Demo icon while connected) keep every button's place in the row.
  for (const auto& b : buttons_)
    if (b) b->setContentSize(b->getContentSize());
  // Layout must be final before the filler's box is read; the connection icon then sits centred on
  // it, above the row at z-order 1 rather than inside it.
  row->forceDoLayout();
  if (connection_) {
    const eng::Rect box = filler->getBoundingBox();
    connection_->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    connection_->setPosition(eng::Vec2(box.getMidX(), box.getMidY()));
    addChild(connection_.get(), 1);
  }

  for (Item item : {MODE, CURSORS, MEASURE, COLORS, SETTINGS}) {
    if (!buttons_[item]) continue;
    buttons_[item]->addTouchEventListener([this, item](eng::Ref*, TouchEventType type) {
      if (type == TouchEventType::ENDED) onMenuButton(item);
    });
  }
  // The narrow shared button gets every touch type, since its long press is timed from BEGAN.
  if (wide_) {
    buttons_[DEMO]->addTouchEventListener([this](eng::Ref*, TouchEventType type) {
      if (type == TouchEventType::ENDED) onMenuButton(DEMO);
    });
  } else {
    buttons_[DEMO]->addTouchEventListener([this](eng::Ref*, TouchEventType type) { onSharedButton(type); });
  }
  buttons_[RUN]->addTouchEventListener([this](eng::Ref*, TouchEventType type) { onRunButton(type); });
  buttons_[SWITCH]->addTouchEventListener([this](eng::Ref*, TouchEventType type) {
    if (type == TouchEventType::ENDED) switchMode();
  });

  // Set before refreshIcons, which otherwise returns at once.
  built_ = true;
  // 12.
  refreshIcons();
}

// --- state -------------------------------------------------------------------------------------

void MenuBar::setConnected(bool connected) {
  // An unchanged value returns only once built; before that the bar is built first.
  if (connected == connected_ && built_) return;
  connected_ = connected;
  if (!built_) build();
  refreshIcons();
}

void MenuBar::update(float dt) {
  eng::Layer::update(dt);
  const AnalyzerModel& m = controller_->model();
  // A cheap comparison per frame; icons are rebuilt only when mode or pause differ from what was
  // last shown.
  if (static_cast<int>(m.common.spectrumMode) != shownMode_ || m.runtime.acquisitionPause != shownPause_)
    refreshIcons();
}

void MenuBar::refreshIcons() {
  if (!built_) return;
  const AnalyzerModel& m = controller_->model();
  const bool spectrum = m.isSpectrumMode();
  const int pause = m.runtime.acquisitionPause;
  shownMode_ = m.common.spectrumMode;
  shownPause_ = pause;

  // The tab image follows which half of the visible width the bar's x lies in.
  const bool in = getPositionX() < visibleRect().origin.x + visibleWidth_ / 2;
  setIcon(TAB, in ? TAB_IN : TAB_OUT, in ? TAB_IN : TAB_OUT, "");

  const char* image = connected_ ? "connectedIcon.png" : "disconnectedIcon.png";
  // The texture swaps only when the image name changes; the name is recorded even if loading
  // fails, so it is not retried each refresh.
  if (connection_ && connectionImage_ != image) {
    if (eng::Texture2D* texture = eng::TextureCache::getInstance()->addImage(image)) {
      connection_->setTexture(texture);
      connection_->setTextureRect(eng::Rect(eng::Vec2(), texture->getContentSize()));
    }
    connectionImage_ = image;
  }

  if (spectrum) {
    setIconPair(MODE, "Spectrum", "Spectrum");
    setIconPair(COLORS, "Color", "Colors");
    setIconPair(SWITCH, "Korvel", "Switch To");
  } else {
    setIconPair(MODE, "Korvel", "Power");
    setIconPair(COLORS, "Trigger", "Trigger");
    setIconPair(SWITCH, "Spectrum", "Switch To");
  }
  if (pause == ACQ_RUN) {
    setIconPair(RUN, "Pause", "Pause");
  } else if (pause == ACQ_STOPPED) {
    setIconPair(RUN, "Play", "Play");
  } else {
    setIconPair(RUN, "SingleShot", "Single");
  }
  // Wide: Demo turns blank while connected and onMenuButton ignores it. Narrow: the shared button
  // shows Settings after a long press toggled it or while connected.
  if (wide_) {
    if (connected_)
      setIcon(DEMO, BLANK, BLANK, "");
    else
      setIconPair(DEMO, "Demo", "Demo");
  } else if (settingsShown_ || connected_) {
    setIconPair(DEMO, "Settings", "Settings");
  } else {
    setIconPair(DEMO, "Demo", "Demo");
  }
}

void MenuBar::clearHighlights() {
  for (Item item : {MODE, CURSORS, MEASURE, COLORS, DEMO, SETTINGS})
    if (buttons_[item]) buttons_[item]->setHighlighted(false);
}

float MenuBar::tabWidth() const { return buttons_[TAB] ? buttons_[TAB]->getBoundingBox().size.width : 0.0f; }

float MenuBar::inX() const { return visibleRect().origin.x; }

float MenuBar::outX() const { return visibleRect().origin.x + visibleWidth_ - tabWidth(); }

float MenuBar::slidePercent() const {
  const float range = outX() - inX();
  // Example: inX 0, outX 949, x 474.5 gives 50; a non-positive range counts as fully in.
  if (range <= 0) return 100.0f;
  return std::clamp(100.0f * (1.0f - (getPositionX() - inX()) / range), 0.0f, 100.0f);
}

void MenuBar::retractImmediately() {
  // Stops a running snap or hint so it cannot move the bar back afterwards.
  stopAllActions();
  setPositionX(outX());
  refreshIcons();
}

eng::Rect MenuBar::worldRect(Item item) const {
  const eng::ui::Button* b = buttons_[item].get();
  if (!b) return eng::Rect();
  const eng::Size s = b->getContentSize();
  const eng::Vec2 a = b->convertToWorldSpace(eng::Vec2());
  const eng::Vec2 c = b->convertToWorldSpace(eng::Vec2(s.width, s.height));
  // Built from two opposite corners with min and abs, so the rectangle is valid even under a
  // flipping transform.
  return eng::Rect(std::min(a.x, c.x), std::min(a.y, c.y), std::abs(c.x - a.x), std::abs(c.y - a.y));
}

// --- menu buttons ------------------------------------------------------------------------------

void MenuBar::onMenuButton(Item item) {
  const bool spectrum = controller_->model().isSpectrumMode();
  int id = MENU_NONE;
  switch (item) {
    case MODE: id = spectrum ? MENU_SPECTRUM : MENU_POWER; break;
    case CURSORS: id = MENU_CURSORS; break;
    case MEASURE: id = spectrum ? MENU_SPECTRUM_MEASURE : MENU_POWER_MEASURE; break;
    case COLORS: id = spectrum ? MENU_COLOR : MENU_TRIGGER; break;
    case DEMO: id = MENU_DEMO; break;
    case SETTINGS: id = MENU_SETTINGS; break;
    default: return;
  }
  // With any menu open or item selected, the tap only closes everything; the same button must be
  // tapped again to open a menu.
  if (controller_->selectedItem() != MENU_NONE || controller_->menuCount() > 0) {
    controller_->closeAll(true);
    return;
  }
  // The Demo button of the wide layout is blank while an accessory is connected.
  if (item == DEMO && connected_) return;
  clearHighlights();
  buttons_[item]->setHighlighted(true);
  controller_->toggleMenu(id, worldRect(item));
}

void MenuBar::onSharedButton(eng::ui::TouchEventType type) {
  using eng::ui::TouchEventType;
  switch (type) {
    // Arms the timer; when it fires, the shared button flips between Demo and Settings while the
    // finger is still down.
    case TouchEventType::BEGAN:
      sharedLongPressFired_ = false;
      scheduleOnce(
          [this](float) {
            sharedLongPressFired_ = true;
            settingsShown_ = !settingsShown_;
            refreshIcons();
          },
          LONG_PRESS_SECONDS, SHARED_LONG_PRESS_KEY);
      break;
    case TouchEventType::ENDED: {
      unschedule(SHARED_LONG_PRESS_KEY);
      if (controller_->selectedItem() != MENU_NONE || controller_->menuCount() > 0) {
        controller_->closeAll(true);
        return;
      }
      // The menu opened follows settingsShown_, so after a long press it is the one the button now
      // shows.
      const int id = settingsShown_ || connected_ ? MENU_SETTINGS : MENU_DEMO;
      clearHighlights();
      buttons_[DEMO]->setHighlighted(true);
      controller_->toggleMenu(id, worldRect(DEMO));
      break;
    }
    // A cancelled touch only drops the timer; a toggle that already fired stays.
    case TouchEventType::CANCELED:
      unschedule(SHARED_LONG_PRESS_KEY);
      break;
    default:
      break;
  }
}

// --- run control -------------------------------------------------------------------------------

void MenuBar::onRunButton(eng::ui::TouchEventType type) {
  using eng::ui::TouchEventType;
  switch (type) {
    // A cancel drops the timer without a release, but a long press that already fired has already
    // changed acquisitionPause.
    case TouchEventType::BEGAN:
      longPressFired_ = false;
      scheduleOnce([this](float) { longPressFired(); }, LONG_PRESS_SECONDS, LONG_PRESS_KEY);
      break;
    case TouchEventType::ENDED:
      unschedule(LONG_PRESS_KEY);
      runRelease(longPressFired_);
      break;
    case TouchEventType::CANCELED:
      unschedule(LONG_PRESS_KEY);
      break;
    default:
      break;
  }
}

void MenuBar::runShortPress() { runRelease(false); }

// The keyboard path does both halves of a held press at once.
void MenuBar::runLongPress() {
  longPressFired();
  runRelease(true);
}

void MenuBar::longPressFired() {
  longPressFired_ = true;
  AnalyzerModel& m = controller_->model();
  const int p = m.runtime.acquisitionPause;
  // Armed or captured single shot goes back to run; run or stopped becomes single shot armed.
  // Icons refresh at once, before the release.
  m.runtime.acquisitionPause = (p == ACQ_SINGLE_ARMED || p == ACQ_SINGLE_CAPTURED) ? ACQ_RUN : ACQ_SINGLE_ARMED;
  refreshIcons();
}

void MenuBar::startRun() {
  // Without a connection only the model state changes; nothing is started.
  if (controller_->model().isConnected()) controller_->acquisition().runAcquisition();
}

void MenuBar::startSingleShot() {
  if (controller_->model().isConnected()) controller_->acquisition().singleShot();
}

// After a long press it starts what longPressFired chose. A short press steps: run to stopped
// (stop requested), stopped to run, and armed or captured to armed again with a new single shot.
void MenuBar::runRelease(bool afterLongPress) {
  AnalyzerModel& m = controller_->model();
  const int p = m.runtime.acquisitionPause;
  if (afterLongPress) {
    if (p == ACQ_RUN) startRun();
    else if (p == ACQ_SINGLE_ARMED) startSingleShot();
  } else if (p == ACQ_RUN) {
    m.runtime.acquisitionPause = ACQ_STOPPED;
    controller_->acquisition().requestStop();
  } else if (p == ACQ_STOPPED) {
    m.runtime.acquisitionPause = ACQ_RUN;
    startRun();
  } else {
    m.runtime.acquisitionPause = ACQ_SINGLE_ARMED;
    startSingleShot();
  }
  refreshIcons();
}

// --- mode switch -------------------------------------------------------------------------------

bool MenuBar::switchMode() {
  AnalyzerModel& m = controller_->model();
  const bool connected = m.isConnected();
  const std::shared_ptr<const DeviceInfo> info = m.deviceInfo();
  bool switched = false;
  if (m.isSpectrumMode()) {
    // The device info is dereferenced only when connected, thanks to short-circuit evaluation.
    if (!connected || info->powerCapable) {
      m.common.spectrumMode = 0;
      switched = true;
    } else {
      controller_->showAlert("", "Power Mode is unavailable with this hardware.", "OK");
    }
  } else {
    if (!connected || info->band1SpectrumCapable || info->band2SpectrumCapable) {
      m.common.spectrumMode = 1;
      switched = true;
    } else {
      controller_->showAlert("", "Spectrum Mode is unavailable with this hardware.", "OK");
    }
  }
  // Only an actual switch reconfigures acquisition; the frozen power view is cleared either way.
  if (switched) {
    controller_->acquisition().requestReconfigure(true);
    // An open menu belongs to the mode just left.
    if (controller_->menuCount() > 0) controller_->closeAll(true);
  }
  m.runtime.frozenPowerView.active = false;
  refreshIcons();
  return switched;
}

// --- slide -------------------------------------------------------------------------------------

bool MenuBar::onTabBegan(eng::Touch* touch) {
  // No new drag while a snap or hint runs. Returning true claims the touch so move and end events
  // follow.
  if (getNumberOfRunningActions() > 0) return false;
  if (!buttons_[TAB] || !buttons_[TAB]->hitTest(touch->getLocation())) return false;
  touchStartMs_ = controller_->clock().nowMs();
  return true;
}

void MenuBar::onTabMoved(eng::Touch* touch) {
  // The bar follows the finger's horizontal movement, clamped between the two ends.
  setPositionX(std::clamp(getPositionX() + touch->getDelta().x, inX(), outX()));
}

void MenuBar::onTabEnded(eng::Touch* touch) {
  const float d = static_cast<float>(controller_->clock().nowMs() - touchStartMs_) / 1000.0f;
  const eng::Vec2 travel = touch->getLocation() - touch->getStartLocation();
  const float distance = std::sqrt(travel.x * travel.x + travel.y * travel.y);
  const float x = getPositionX();
  const eng::Rect visible = visibleRect();
  // A tap is under TAP_MAX_SECONDS with travel within DPI × 0.02 inches, e.g. 3.2 points at 160
  // dpi; it plays a hint to a quarter or three quarters across and back to the end it came from.
  if (d < TAP_MAX_SECONDS && distance <= eng::Device::getDPI() * TAP_TRAVEL_INCHES) {
    const bool leftHalf = x < visible.origin.x + visibleWidth_ / 2;
    const float away = visible.origin.x + (leftHalf ? 0.25f : 0.75f) * visibleWidth_;
    const float back = leftHalf ? inX() : outX();
    runAction(eng::Sequence::create({eng::MoveTo::create(HINT_MOVE_SECONDS, eng::Vec2(away, getPositionY())),
                                     eng::DelayTime::create(HINT_WAIT_SECONDS),
                                     eng::MoveTo::create(HINT_MOVE_SECONDS, eng::Vec2(back, getPositionY()))}));
  } else if (d > FLICK_MAX_SECONDS) {
    snapTo(x <= visible.origin.x + visibleWidth_ / 2 ? inX() : outX());
  } else {
    snapTo(travel.x > 0 ? outX() : inX());
  }
}

void MenuBar::snapTo(float x) {
  // The delay before refreshIcons lets the move finish, so the tab image reads the final position.
  runAction(eng::Sequence::create({eng::MoveTo::create(SNAP_SECONDS, eng::Vec2(x, getPositionY())),
                                   eng::DelayTime::create(SNAP_SECONDS),
                                   eng::CallFunc::create([this] { refreshIcons(); })}));
}

}  // namespace tarvo
