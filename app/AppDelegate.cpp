#include "app/AppDelegate.h"

#include <cstdio>

#include "core/AnalyzerModel.h"
#include "core/LockOrder.h"
#include "core/persistence/SettingsPersistence.h"
#include "display/DisplayConventions.h"
#include "engine/Director.h"
#include "engine/GLView.h"
#include "engine/Touch.h"
#include "engine/services/FileUtils.h"
#include "engine/ui/ScrollView.h"
#include "menus/framework/AlertViewLayer.h"

namespace tarvo {

AppDelegate::AppDelegate() : AppDelegate(Options{}) {}

AppDelegate::AppDelegate(const Options& options)
    : model_(options.model ? options.model : &AnalyzerModel::getInstance()),
      store_(options.store ? options.store : &eng::UserDefault::getInstance()),
      clock_(options.clock ? options.clock : &eng::systemClock()),
      options_(options),
      constructed_(std::chrono::steady_clock::now()) {}

AppDelegate::~AppDelegate() {
  // The threads first: the link thread and the decoders may still post to the on-screen log.
  if (menus_) menus_->setAcquisitionControl(nullptr);
  shortcuts_.reset();
  acquisition_.reset();
  if (screenLog_) model_->screenLog.store(nullptr);
  eng::Director::getInstance()->reset();
  scene_.reset();
  screenLog_.reset();
  if (menus_ && &menuAttachment() == menus_.get()) setMenuAttachment(nullptr);
  menus_.reset();
}

void AppDelegate::initGLContextAttrs() {
  eng::GLContextAttrs attrs;
  attrs.redBits = attrs.greenBits = attrs.blueBits = attrs.alphaBits = 8;
  attrs.depthBits = 24;
  attrs.stencilBits = 8;
  eng::GLView::setGLContextAttrs(attrs);
}

bool AppDelegate::applicationDidFinishLaunching() {
  // Keep the screen on.
  eng::Device::setKeepScreenOn(true);
  // The window first: a start that cannot open it leaves the settings store untouched.
  eng::Director* director = eng::Director::getInstance();
  if (!director->getOpenGLView()) {
    window_ = std::make_unique<DesktopWindow>(*store_);
    eng::GLView* view = window_->open(WINDOW_TITLE);
    if (!view) {
      std::fprintf(stderr, "Tarvo: cannot start, %s\n", eng::GLView::lastError().c_str());
      return false;
    }
    director->setOpenGLView(view);
  }
  // The working configuration.
  AnalyzerModel& model = *model_;
  loadConfiguration(model, 0, *store_);
  // The menus before the scene: the scene attaches the menu bar when it enters.
  menus_ = std::make_unique<MenuController>(model, *clock_, menuRegistry());
  setMenuAttachment(menus_.get());
  director->getOpenGLView()->setMouseWheelHandler([menus = menus_.get()](const eng::Vec2& point, int steps, bool) {
    if (eng::ui::ScrollView::dispatchMouseWheel(point, static_cast<float>(steps))) return true;
    // Under a menu or an alert the wheel must not pinch the view behind it.
    return menus->menuCount() > 0 || AlertViewLayer::frontmost() != nullptr;
  });
  shortcuts_ = std::make_unique<ShortcutDispatcher>(*menus_, window_.get());
  shortcuts_->install();
  // Frame rate and content scale.
  director->setAnimationInterval(ANIMATION_INTERVAL);
  director->setContentScaleFactor(window_ ? window_->zoomFactor() : 1.0f);
  // Desktop size class for the layouts.
  model.runtime.displaySizeClass = DESKTOP_SIZE_CLASS;
  // Resource search paths.
  eng::FileUtils::getInstance().setSearchPaths({"res/desktop/sd", "res", ""});
  // The one scene.
  MainScene* scene = MainScene::create(model, *clock_);
  if (!scene) return false;
  scene_ = scene;
  // The on-screen log over the scene.
  screenLog_ = ScreenLogLayer::create(*clock_);
  if (screenLog_) {
    screenLog_->log().setLevelMask(ScreenLog::STARTUP_MASK);
    screenLog_->log().setLifetimeMs(ScreenLog::STARTUP_LIFETIME_MS);
    screenLog_->setContentSize(director->getVisibleSize());
    screenLog_->setPosition(director->getVisibleOrigin());
    model.screenLog.store(&screenLog_->log());
  }
  // Show the scene (and report the first frame when asked).
  director->runWithScene(scene);
  if (options_.reportFirstFrame) {
    const auto since = constructed_;
    director->requestCapture([since](const eng::Image&) {
      const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
      std::printf("Tarvo: first frame drawn %.0f ms after start\n", ms);
      std::fflush(stdout);
    });
  }
  // The USB link and the acquisition delegate, wired and started.
  if (options_.startAcquisition)
    acquisition_ = options_.acquisitionFactory ? options_.acquisitionFactory(model, *clock_)
                                               : Acquisition::start(model, *clock_);
  if (acquisition_) menus_->setAcquisitionControl(acquisition_->control());
  return true;
}

void AppDelegate::applicationDidEnterBackground() {
  eng::Director::getInstance()->stopAnimation();
  if (window_) window_->save();
  {
    ModelLock lock(*model_, LOCK_ALL);
    if (!saveConfiguration(*model_, 0, *store_))
      std::fprintf(stderr, "Tarvo: the working settings could not be saved\n");
  }
  if (model_->isConnected() && acquisition_) acquisition_->setLinkPaused(true);
  model_->runtime.connectionsBlocked = true;
}

void AppDelegate::applicationWillEnterForeground() {
  eng::Director::getInstance()->startAnimation();
  if (acquisition_) acquisition_->setLinkPaused(false);
  model_->runtime.connectionsBlocked = false;
}

}  // namespace tarvo
