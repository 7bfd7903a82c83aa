// The director runs the frame loop: one running scene, the scheduler, the action manager, the
// event dispatcher and the renderer.
//
// A frame (stepFrame) is, in order: the platform's input (dispatched at once), the actions,
// the per-frame updates and timers (by priority), the visit of the running scene (draw commands
// recorded), their execution, pending screen captures, the buffer swap, and the draining of the
// autorelease pool. While the animation is stopped (minimised window) only input runs.
//
// Drawing only what changed: every frame runs input, actions, updates and the visit (cheap; the
// layers' per-frame reads of the model keep their meaning), but the recorded commands are
// executed and the buffers swapped only when the frame would look different from the last one
// shown: the renderer's queue signature differs (any node added, removed, moved, re-coloured,
// faded, re-textured, a label's text, a texture's pixels, a program state's uniforms, a
// scissor), or a redraw was asked for (setNeedsRedraw / Node::markContentChanged: custom draw
// commands, input, window exposure, a new scene or size), or a node in the scene says it is
// animating (Node::setContentAnimating), or a capture is pending. Otherwise the frame leaves GL
// alone and the loop sleeps to the next interval.
//
// Headless use (tests without a display): initHeadless(size) gives a director without a GL view;
// frames run the same way, commands are recorded but not executed. With a view (GLView), the
// view's context is current and commands are executed.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Ref.h"
#include "engine/Types.h"

namespace eng {

class Node;
class Scene;
class Scheduler;
class ActionManager;
class EventDispatcher;
class Renderer;
class GLView;
struct Image;

class Director {
 public:
  static Director* getInstance();

  // A director without a window: the design size is `size`, nothing touches OpenGL.
  void initHeadless(Size size);
  // Takes a reference to the view; its frame size becomes the design size.
  void setOpenGLView(GLView* view);
  GLView* getOpenGLView() const { return view_.get(); }
  bool hasGLContext() const;

  void setAnimationInterval(double seconds) { interval_ = seconds; }
  double getAnimationInterval() const { return interval_; }
  // Pixels per point (the zoom; 1 = one point per pixel). The design size becomes the frame's
  // pixels ÷ f, drawing scales up to fill the frame, touches arrive in points, and every label
  // in the running scene is rasterised again at its new pixel size. Clamped to 0.25 ... 8.
  void setContentScaleFactor(float f);
  float getContentScaleFactor() const { return contentScale_; }
  // The frame in pixels: the view's, or the headless size × the content scale factor.
  Size getFrameSizeInPixels() const;

  void runWithScene(Scene* scene);
  void replaceScene(Scene* scene);
  Scene* getRunningScene() const { return scene_.get(); }

  void startAnimation() { animating_ = true; }
  void stopAnimation() { animating_ = false; }
  bool isAnimating() const { return animating_; }

  // Design size in points = the window size (exact fit); visible origin (0, 0).
  Size getWinSize() const { return designSize_; }
  Size getVisibleSize() const { return designSize_; }
  Vec2 getVisibleOrigin() const { return {}; }
  // A new window size (resize): the design size follows.
  void setDesignSize(Size s);
  float getDeltaTime() const { return deltaTime_; }
  uint64_t getTotalFrames() const { return frames_; }

  Scheduler* getScheduler() const { return scheduler_.get(); }
  ActionManager* getActionManager() const { return actions_.get(); }
  EventDispatcher* getEventDispatcher() const { return dispatcher_.get(); }
  Renderer* getRenderer() const { return renderer_.get(); }
  const Mat4& getProjection() const { return projection_; }

  // One frame with a fixed dt, no sleeping.
  void stepFrame(float dt);
  // The frame loop until the view asks to close: measured dt, paced to the animation interval.
  void mainLoop();
  // Seconds from a monotonic source; replaceable for tests.
  void setTimeSource(std::function<double()> now) { now_ = std::move(now); }

  // After the next rendered frame, reads the frame back and hands it over (GL only). A pending
  // capture always renders its frame.
  void requestCapture(std::function<void(const Image&)> onCaptured);

  // --- drawing only what changed ---------------------------------------------------------------
  // The next frame renders whatever its signature says.
  void setNeedsRedraw() { needsRedraw_ = true; }
  // false: every frame renders (the behaviour before change detection; benchmarks compare).
  void setRedrawOnlyOnChange(bool on) {
    redrawOnlyOnChange_ = on;
    needsRedraw_ = true;
  }
  bool isRedrawOnlyOnChange() const { return redrawOnlyOnChange_; }
  // Whether the last stepFrame executed its commands (and swapped), and how many did so.
  bool wasLastFrameRendered() const { return lastRendered_; }
  uint64_t getRenderedFrames() const { return renderedFrames_; }
  // Nodes that asked for a frame every frame (Node::setContentAnimating); kept by the nodes.
  void addAnimatingNode(const Node* n);
  void removeAnimatingNode(const Node* n);

  // Ends the running scene, drops every scheduled item, action and listener, and (unless
  // keepView) the view. Tests call it between cases; the application at exit.
  void reset(bool keepView = false);

 private:
  Director();
  void updateProjection();
  bool frameNeedsRendering(uint64_t signature) const;

  std::unique_ptr<Scheduler> scheduler_;
  std::unique_ptr<ActionManager> actions_;
  std::unique_ptr<EventDispatcher> dispatcher_;
  std::unique_ptr<Renderer> renderer_;
  RefPtr<GLView> view_;
  RefPtr<Scene> scene_;
  Size designSize_{960, 640};
  Mat4 projection_;
  double interval_ = 1.0 / 60;
  float contentScale_ = 1;
  float deltaTime_ = 0;
  bool animating_ = true;
  uint64_t frames_ = 0;
  std::function<double()> now_;
  std::vector<std::function<void(const Image&)>> captures_;
  bool redrawOnlyOnChange_ = true;
  bool needsRedraw_ = true;
  bool lastRendered_ = false;
  bool haveSignature_ = false;
  uint64_t lastSignature_ = 0;
  uint64_t renderedFrames_ = 0;
  std::vector<const Node*> animatingNodes_;
};

}  // namespace eng
