/*
 * Runs each frame and decides whether its drawing reaches the screen. stepFrame runs the actions,
 * the scheduler and the scene's visit, then executes the recorded commands only when
 * frameNeedsRendering finds a reason; every path through it ends by draining the autorelease pool.
 * mainLoop measures time through now_ and paces the frames to the animation interval. replaceScene
 * and reset cancel all touches before the old scene's onExit and cleanup. setDesignSize and
 * updateProjection keep the design size, the projection and the renderer's view size in step.
 */
#include "engine/Director.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/Actions.h"
#include "engine/GLView.h"
#include "engine/Image.h"
#include "engine/Label.h"
#include "engine/Node.h"
#include "engine/Renderer.h"
#include "engine/Scheduler.h"
#include "engine/Touch.h"

namespace eng {

Director* Director::getInstance() {
  // Never destroyed: nodes released during static destruction still reach it.
  static Director* d = new Director();
  return d;
}

Director::Director()
    : scheduler_(std::make_unique<Scheduler>()),
      actions_(std::make_unique<ActionManager>()),
      dispatcher_(std::make_unique<EventDispatcher>()),
      renderer_(std::make_unique<Renderer>()) {
  // Measured under Mesa's software rasteriser (bench_demo_redraw): copying the frame's start
  // back costs about what drawing it does and holds the next frame up, so it is opt-in.
  renderer_->setPrefixCaching(false);
  now_ = [] {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
  };
  updateProjection();
}

void Director::initHeadless(Size size) {
  // With no view and execution off, commands are recorded but never run. A size of zero or less is
  // ignored by setDesignSize, which keeps the old size.
  view_.reset();
  renderer_->setExecuting(false);
  setDesignSize(size);
}

void Director::setOpenGLView(GLView* view) {
  view_ = view;
  needsRedraw_ = true;
  // Commands are executed only while a view exists.
  renderer_->setExecuting(view != nullptr);
  if (view) setDesignSize(view->getDesignResolutionSize());
}

Size Director::getFrameSizeInPixels() const {
  if (view_) return view_->getFrameSize();
  // Headless, the pixel size is derived: a 960×640 design at scale 2 gives 1920×1280.
  return Size(designSize_.width * contentScale_, designSize_.height * contentScale_);
}

namespace {
void relayLabels(Node* node) {
  if (auto* label = dynamic_cast<Label*>(node)) label->contentScaleChanged();
  // Walks the whole tree, so every label at any depth is told of the new scale.
  for (Node* child : node->getChildren()) relayLabels(child);
}
}  // namespace

void Director::setContentScaleFactor(float f) {
  // NaN, zero and negative factors count as 1 before the clamp, and 10 becomes 8.
  if (!(f > 0)) f = 1;
  f = std::clamp(f, 0.25f, 8.0f);
  if (f == contentScale_) return;
  // Pixels are read under the old scale, so the frame keeps its pixel size and only the design
  // size changes: 1920×1280 pixels at a new factor of 2 gives 960×640 points.
  const Size pixels = getFrameSizeInPixels();
  contentScale_ = f;
  renderer_->setPixelScale(f);
  setDesignSize(Size(pixels.width / f, pixels.height / f));
  if (scene_) relayLabels(scene_.get());
}

bool Director::hasGLContext() const { return view_ != nullptr; }

void Director::setDesignSize(Size s) {
  if (s.width <= 0 || s.height <= 0) return;
  designSize_ = s;
  updateProjection();
  needsRedraw_ = true;
}

void Director::updateProjection() {
  // Origin at the bottom-left, one unit per design point, and z from −1024 to 1024.
  projection_ = Mat4::ortho(0, designSize_.width, 0, designSize_.height, -1024, 1024);
  renderer_->setProjection(projection_);
  renderer_->setViewSize(designSize_);
}

void Director::runWithScene(Scene* scene) {
  assert(!scene_ && "runWithScene runs the first scene; use replaceScene afterwards");
  replaceScene(scene);
}

void Director::replaceScene(Scene* scene) {
  if (scene_ == scene) return;
  // Touches are cancelled before the old scene exits, so no listener keeps a touch from it.
  dispatcher_->cancelAllTouches();
  if (scene_) {
    // scene_ is cleared before onExit, while the local reference keeps the old scene alive through
    // onExit and cleanup.
    RefPtr<Scene> old = scene_;
    scene_.reset();
    old->onExit();
    old->cleanup();
  }
  scene_ = scene;
  if (scene_) scene_->onEnter();
  needsRedraw_ = true;
}

void Director::requestCapture(std::function<void(const Image&)> onCaptured) {
  captures_.push_back(std::move(onCaptured));
}

void Director::addAnimatingNode(const Node* n) {
  // Duplicates are skipped, so a node stays listed once however often it registers.
  if (std::find(animatingNodes_.begin(), animatingNodes_.end(), n) == animatingNodes_.end())
    animatingNodes_.push_back(n);
}

void Director::removeAnimatingNode(const Node* n) { std::erase(animatingNodes_, n); }

bool Director::frameNeedsRendering(uint64_t signature) const {
  // A frame renders when change detection is off, a redraw was asked for, a capture waits, there
  // is no signature yet (the first frame after reset), or the signature differs from the last one;
  // otherwise only a running animating node forces it.
  if (!redrawOnlyOnChange_ || needsRedraw_ || !captures_.empty() || !haveSignature_ || signature != lastSignature_)
    return true;
  for (const Node* n : animatingNodes_)
    if (n->isRunning()) return true;
  return false;
}

void Director::stepFrame(float dt) {
  if (view_) view_->pollEvents();
  // While the animation is stopped, input has already been polled above and only the pool is
  // drained.
  if (!animating_) {
    AutoreleasePool::instance().clear();
    return;
  }
  // A negative dt becomes 0, so actions and timers never step backwards.
  deltaTime_ = dt < 0 ? 0 : dt;
  ++frames_;
  actions_->update(deltaTime_);
  scheduler_->update(deltaTime_);
  if (scene_) {
    // The local reference keeps the scene alive through the visit, even if a callback replaces it.
    RefPtr<Scene> s = scene_;
    s->visit(*renderer_, Mat4::identity(), 0);
  }
  const uint64_t signature = renderer_->queueSignature();
  const bool render = frameNeedsRendering(signature);
  // Cleared before executing: a request made while commands run is for the next frame.
  needsRedraw_ = false;
  lastSignature_ = signature;
  haveSignature_ = true;
  lastRendered_ = render;
  if (!render) {
    renderer_->render(false);
    AutoreleasePool::instance().clear();
    return;
  }
  ++renderedFrames_;
  if (view_) view_->beginFrame();
  renderer_->render();
  if (!captures_.empty()) {
    // The captures are moved out first, so a capture requested from inside a callback waits for
    // the next rendered frame.
    auto pending = std::move(captures_);
    captures_.clear();
    Image frame;
    const Size pixels = getFrameSizeInPixels();
    // Without a view, or when reading back fails, each callback is still called, with an empty
    // image.
    if (view_ && view_->readPixels(Rect(0, 0, pixels.width, pixels.height), frame)) {
      for (auto& cb : pending) cb(frame);
    } else {
      for (auto& cb : pending) cb(Image{});
    }
  }
  if (view_) view_->swapBuffers();
  AutoreleasePool::instance().clear();
}

void Director::mainLoop() {
  double last = now_();
  while (view_ && !view_->windowShouldClose()) {
    const double start = now_();
    const double dt = start - last;
    last = start;
    // A stall (debugger, suspended machine) must not throw the animations forward.
    stepFrame(static_cast<float>(dt > 0.25 ? interval_ : dt));
    const double spent = now_() - start;
    // The loop sleeps whatever remains of the interval after the frame's own time. Stopped, it
    // polls every 0.05 s; a frame longer than the interval is followed at once.
    const double rest = (animating_ ? interval_ : 0.05) - spent;
    if (rest > 0) std::this_thread::sleep_for(std::chrono::duration<double>(rest));
  }
}

// Beyond removing the scene and every item, this restores a fresh director's change-detection and
// scale state: counters zeroed, no signature, a redraw asked for, prefix caching off and scale 1.
void Director::reset(bool keepView) {
  dispatcher_->cancelAllTouches();
  if (scene_) {
    RefPtr<Scene> old = scene_;
    scene_.reset();
    old->onExit();
    old->cleanup();
  }
  AutoreleasePool::instance().clear();
  actions_->removeAllActions();
  scheduler_->unscheduleAll();
  dispatcher_->removeAllEventListeners();
  renderer_->clearQueue();
  captures_.clear();
  animating_ = true;
  frames_ = 0;
  renderedFrames_ = 0;
  needsRedraw_ = true;
  haveSignature_ = false;
  lastRendered_ = false;
  redrawOnlyOnChange_ = true;
  renderer_->setPrefixCaching(false);
  contentScale_ = 1;
  renderer_->setPixelScale(1);
  if (view_ && !keepView) {
    view_.reset();
    renderer_->setExecuting(false);
  }
}

}  // namespace eng
