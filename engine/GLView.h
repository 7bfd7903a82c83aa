// The platform window: an SDL2 window with an OpenGL compatibility context (GLSL 1.20), or a
// hidden window that renders into an offscreen framebuffer (tests, headless capture).
//
// pollEvents turns SDL input into touches and keys for the director's event dispatcher:
// the left mouse button is touch 0 (began/moved/ended), SDL finger events are touches with
// their own ids (1, 2, ... while down), a wheel step goes first to the wheel handler (a list
// under the mouse scrolls) and otherwise becomes one two-finger pinch step on the point under
// the mouse (wheel = vertical axis, Shift + wheel = horizontal; wheel up spreads), and keys go
// to keyboard listeners. Window coordinates (top-left origin) become points with the
// origin at the bottom-left.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/Ref.h"
#include "engine/Types.h"

struct SDL_Window;

namespace eng {

struct Image;

struct GLContextAttrs {
  int redBits = 8, greenBits = 8, blueBits = 8, alphaBits = 8, depthBits = 24, stencilBits = 8;
};

enum class WindowEvent { MINIMIZED, RESTORED, CLOSE_REQUESTED, RESIZED };

class GLView : public Ref {
 public:
  static void setGLContextAttrs(const GLContextAttrs& attrs);
  static GLContextAttrs getGLContextAttrs();

  // A visible, resizable window. nullptr when no display is reachable or the GL context lacks
  // what the renderer needs; lastError() then says why in one sentence.
  static GLView* createWithRect(const std::string& title, const Rect& rect, float frameZoom = 1.0f);
  // Where a window opens: its size (before the zoom factor), and optionally its position on the
  // desktop (top-left corner, desktop coordinates) and full screen.
  struct Placement {
    int width = 960, height = 640;
    bool positioned = false;
    int x = 0, y = 0;
    bool fullScreen = false;
    bool hidden = false;  // not shown until show() (to be placed first)
  };
  static GLView* createWithPlacement(const std::string& title, const Placement& placement);
  // A hidden window rendering into a framebuffer object of `size` pixels.
  static GLView* createOffscreen(Size size);
  // Why the last create failed ("no display: ...", "cannot open the display ...", "... OpenGL
  // ..."); empty after a success.
  static const std::string& lastError();
  // The OpenGL version the renderer needs at least.
  static constexpr int REQUIRED_GL_MAJOR = 2, REQUIRED_GL_MINOR = 1;

  // The frame in pixels; the design size (points) is the frame divided by the director's
  // content scale factor.
  Size getFrameSize() const { return frameSize_; }
  Size getDesignResolutionSize() const;
  Rect getVisibleRect() const { return Rect(Vec2(), getDesignResolutionSize()); }
  Vec2 getVisibleOrigin() const { return {}; }
  Size getVisibleSize() const { return getDesignResolutionSize(); }
  bool isOffscreen() const { return fbo_ != 0; }

  // --- the desktop window (nothing for the offscreen view) -----------------------------------
  // The window's current size and position in desktop coordinates; when full screen, the last
  // ones it had as a window.
  Placement placement() const;
  // Shows a window created hidden.
  void show();
  // Moves and sizes the window (not full screen); `positioned` false keeps the position.
  void setPlacement(const Placement& placement);
  void setFullScreen(bool on);
  bool isFullScreen() const;
  // The smallest frame (pixels) the user can size the window to; a smaller window grows to it at
  // once. Kept within the window's display: false when it had to be cut to fit there.
  bool setMinimumFrameSize(int width, int height);
  // The display's own scale: 2 on a HiDPI screen where the drawable has twice the window's
  // pixels, or the display's DPI ÷ 96 where that says more (at least 1; 1 on Xvfb).
  float displayScale() const;
  // The desktop rectangles of the displays (x, y, width, height), for checking a stored position.
  static std::vector<Rect> displayBounds();

  // GL: scissor test on for a rectangle in points (bottom-left origin).
  void setScissorInPoints(const Rect& r);
  bool isScissorEnabled() const;

  bool windowShouldClose() const { return closeRequested_; }
  void requestClose() { closeRequested_ = true; }
  // Minimise, restore, close, resize (after the design size has followed).
  void setWindowEventHandler(std::function<void(WindowEvent)> h) { onWindowEvent_ = std::move(h); }
  // Offered every wheel event first: the point under the mouse, the steps (positive = wheel up,
  // already corrected for a flipped wheel) and whether the wheel is horizontal (or Shift is
  // held). Returning true takes the event; otherwise it becomes pinch steps.
  using MouseWheelHandler = std::function<bool(const Vec2& point, int steps, bool horizontal)>;
  void setMouseWheelHandler(MouseWheelHandler h) { onMouseWheel_ = std::move(h); }

  void pollEvents();
  // Binds the frame's target, sets the viewport and clears it.
  void beginFrame();
  void swapBuffers();
  // The rectangle (points, bottom-left origin) of the current frame as an image (top row first).
  bool readPixels(const Rect& r, Image& out);
  void setClearColor(const Color4F& c);
  SDL_Window* sdlWindow() const { return window_; }
  std::string glVersion() const;

 protected:
  GLView() = default;
  ~GLView() override;

 private:
  bool initWindow(const std::string& title, int w, int h, bool offscreen, bool hidden = false);
  bool initFramebuffer(int w, int h);
  void handleResize(int w, int h);
  void rememberWindowPlacement();
  int fingerToTouchId(long long fingerId, bool allocate);

  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  unsigned fbo_ = 0, fboColor_ = 0, fboDepth_ = 0;
  Size frameSize_;
  bool closeRequested_ = false;
  bool mouseDown_ = false;
  Color4F clear_{0, 0, 0, 1};
  std::function<void(WindowEvent)> onWindowEvent_;
  MouseWheelHandler onMouseWheel_;
  long long fingers_[16] = {};
  bool fingerUsed_[16] = {};
  Placement windowed_;  // the last placement as a window (not full screen, not minimised)
};

}  // namespace eng
