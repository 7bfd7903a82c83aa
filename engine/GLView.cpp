/*
 * Opens an SDL2 window with an OpenGL compatibility context of the version the renderer requires,
 * and explains any failure in lastError(). It can instead render into an offscreen framebuffer,
 * and a nonzero fbo_ makes the window-management methods do nothing. Context creation and
 * destruction advance the generation counter that GL programs use to tell a live context from a
 * stale one. Placement, fullscreen and minimum-size changes all go through handleResize, which
 * keeps the frame size in drawable pixels and the director's design size in step. pollEvents turns
 * SDL mouse, wheel, finger and key events into the event dispatcher's touches and keys, in points
 * with the origin at the bottom left.
 */
#include "engine/GLView.h"

#include <GL/glew.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/Director.h"
#include "engine/Image.h"
#include "engine/Renderer.h"
#include "engine/Touch.h"
#include "engine/detail/GLContext.h"

namespace eng {

namespace {
// Read at every initWindow, so setGLContextAttrs affects only windows created afterwards.
GLContextAttrs g_attrs;
// Any value above 0 overrides the display's DPI in Device::getDPI.
float g_testDpi = 0;
// Why the latest initWindow failed; cleared at the start of each call.
std::string g_lastError;

bool isSet(const char* value) { return value && *value; }

// The window systems this session names, as the video-driver list SDL tries ("x11",
// "wayland" or both); empty when there is none.
std::string sessionVideoDrivers() {
  std::string drivers;
  // Both variables set gives "x11,wayland", and SDL tries the drivers in that order.
  if (isSet(std::getenv("DISPLAY"))) drivers = "x11";
  if (isSet(std::getenv("WAYLAND_DISPLAY"))) drivers += drivers.empty() ? "wayland" : ",wayland";
  return drivers;
}

std::string displayNames() {
  std::string names;
  // Both set gives "DISPLAY=<value>, WAYLAND_DISPLAY=<value>" for the error message.
  if (const char* d = std::getenv("DISPLAY"); isSet(d)) names = std::string("DISPLAY=") + d;
  if (const char* w = std::getenv("WAYLAND_DISPLAY"); isSet(w))
    names += (names.empty() ? "" : ", ") + std::string("WAYLAND_DISPLAY=") + w;
  return names;
}

// GL_VERSION and GL_RENDERER of the current context ("2.1 Mesa 22.3.6 (llvmpipe ...)").
std::string currentGLDescription() {
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  // Without a current context glGetString yields null and the text reads "unknown".
  std::string text = version ? version : "unknown";
  if (renderer) text += std::string(" (") + renderer + ")";
  return text;
}

// True when the current context's version is at least the renderer's minimum.
bool currentGLIsEnough() {
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  int major = 0, minor = 0;
  // Reads the leading "major.minor"; an unparseable string counts as too old. A higher major
  // passes whatever its minor; an equal major needs at least the required minor.
  if (!version || std::sscanf(version, "%d.%d", &major, &minor) != 2) return false;
  return major > GLView::REQUIRED_GL_MAJOR || (major == GLView::REQUIRED_GL_MAJOR && minor >= GLView::REQUIRED_GL_MINOR);
}

// After a refused context: what the display offers when asked for no particular version.
std::string offeredGL(SDL_Window* window) {
  // Dropping the attributes removes the version and profile request, so the probe gets whatever
  // the display gives by default; the probe is then deleted and nothing is left current.
  SDL_GL_ResetAttributes();
  SDL_GLContext probe = SDL_GL_CreateContext(window);
  if (!probe) return {};
  SDL_GL_MakeCurrent(window, probe);
  std::string text = currentGLDescription();
  SDL_GL_MakeCurrent(window, nullptr);
  SDL_GL_DeleteContext(probe);
  return text;
}

std::string requiredGL() {
  return "OpenGL " + std::to_string(GLView::REQUIRED_GL_MAJOR) + "." + std::to_string(GLView::REQUIRED_GL_MINOR);
}

// Touch ids the platform uses: 0 the mouse, 1..16 fingers, 100/101 the wheel's pinch.
constexpr int kWheelTouchA = 100, kWheelTouchB = 101;
// One wheel step: two touches 40 points apart move 60 points each along the axis (120 points of
// pinch travel, enough for one step of every pinch handler), spreading on wheel up.
constexpr float kWheelNear = 40, kWheelFar = 160;

KeyCode keyFromSdl(SDL_Keycode k) {
  switch (k) {
    case SDLK_ESCAPE: return KeyCode::ESCAPE;
    case SDLK_SPACE: return KeyCode::SPACE;
    case SDLK_RETURN: return KeyCode::ENTER;
    case SDLK_BACKSPACE: return KeyCode::BACKSPACE;
    case SDLK_LEFT: return KeyCode::LEFT;
    case SDLK_RIGHT: return KeyCode::RIGHT;
    case SDLK_UP: return KeyCode::UP;
    case SDLK_DOWN: return KeyCode::DOWN;
    case SDLK_TAB: return KeyCode::TAB;
    case SDLK_DELETE: return KeyCode::DELETE;
    case SDLK_HOME: return KeyCode::HOME;
    case SDLK_END: return KeyCode::END;
    case SDLK_PAGEUP: return KeyCode::PAGE_UP;
    case SDLK_PAGEDOWN: return KeyCode::PAGE_DOWN;
    case SDLK_KP_ENTER: return KeyCode::ENTER;
    default: break;
  }
  // Maps F keys by their offset from F1, which relies on KeyCode's F1..F12 being consecutive and
  // in order.
  if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (k - SDLK_F1));
  return KeyCode::OTHER;
}

// The SDL key with its modifiers. Printable keys (SDL names them by their character) become
// CHARACTER; the keypad's +, - and digits count as those characters.
KeyEvent keyEventFromSdl(const SDL_Keysym& sym, bool repeat) {
  unsigned mods = KEYMOD_NONE;
  if (sym.mod & KMOD_SHIFT) mods |= KEYMOD_SHIFT;
  if (sym.mod & KMOD_CTRL) mods |= KEYMOD_CTRL;
  if (sym.mod & KMOD_ALT) mods |= KEYMOD_ALT;
  if (sym.mod & KMOD_GUI) mods |= KEYMOD_SUPER;
  KeyEvent e(keyFromSdl(sym.sym), mods);
  e.repeat = repeat;
  // Only keys with no named code go on to be read as characters.
  if (e.code != KeyCode::OTHER) return e;
  char32_t ch = 0;
  const SDL_Keycode k = sym.sym;
  if (k == SDLK_KP_PLUS) ch = U'+';
  else if (k == SDLK_KP_MINUS) ch = U'-';
  else if (k >= SDLK_KP_1 && k <= SDLK_KP_9) ch = U'1' + char32_t(k - SDLK_KP_1);
  else if (k == SDLK_KP_0) ch = U'0';
  else if (k > 32 && k < 0x110000 && !(k & SDLK_SCANCODE_MASK) && k != SDLK_DELETE) ch = char32_t(k);
  // Letters arrive in lower case whatever the shift state; shift is reported through the modifiers
  // instead.
  if (ch >= U'A' && ch <= U'Z') ch = ch - U'A' + U'a';
  // A key that is neither named nor printable stays OTHER with no character.
  if (ch) {
    e.code = KeyCode::CHARACTER;
    e.character = ch;
  }
  return e;
}
}  // namespace

float Device::getDPI() {
  if (g_testDpi > 0) return g_testDpi;
  float ddpi = 0;
  // Horizontal DPI of display 0 when video is up and reports a positive value, else 96.
  if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDisplayDPI(0, &ddpi, nullptr, nullptr) == 0 && ddpi > 0) return ddpi;
  return 96.f;
}
void Device::setDPIForTesting(float dpi) { g_testDpi = dpi; }

void GLView::setGLContextAttrs(const GLContextAttrs& a) { g_attrs = a; }
GLContextAttrs GLView::getGLContextAttrs() { return g_attrs; }

GLView* GLView::createWithRect(const std::string& title, const Rect& rect, float zoom) {
  auto* v = new GLView();
  // Example: a 480×320 rect at zoom 1.5 opens a 720×480 window; lround rounds halves away from
  // zero.
  const int w = int(std::lround(rect.size.width * zoom)), h = int(std::lround(rect.size.height * zoom));
  if (!v->initWindow(title, w, h, false)) {
    v->release();
    return nullptr;
  }
  v->autorelease();
  return v;
}

GLView* GLView::createWithPlacement(const std::string& title, const Placement& p) {
  auto* v = new GLView();
  if (!v->initWindow(title, std::max(1, p.width), std::max(1, p.height), false, p.hidden)) {
    v->release();
    return nullptr;
  }
  // Position is set after creation, then remembered before going fullscreen, so leaving fullscreen
  // returns to this geometry.
  if (p.positioned) SDL_SetWindowPosition(v->window_, p.x, p.y);
  v->rememberWindowPlacement();
  if (p.fullScreen) v->setFullScreen(true);
  v->autorelease();
  return v;
}

Size GLView::getDesignResolutionSize() const {
  const float scale = Director::getInstance()->getContentScaleFactor();
  // Example: a 1440×960 frame at scale 2 gives a 720×480 design size; a scale of 0 or less counts
  // as 1.
  if (scale <= 0 || scale == 1.0f) return frameSize_;
  return Size(frameSize_.width / scale, frameSize_.height / scale);
}

void GLView::rememberWindowPlacement() {
  if (!window_ || fbo_) return;
  const Uint32 flags = SDL_GetWindowFlags(window_);
  // Fullscreen, minimised and maximised states keep the last normal geometry, which
  // setFullScreen(false) later restores.
  if (flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED))
    return;
  SDL_GetWindowSize(window_, &windowed_.width, &windowed_.height);
  SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
  windowed_.positioned = true;
}

GLView::Placement GLView::placement() const {
  Placement p = windowed_;
  // Starts from the remembered geometry and replaces it with the live one only while the window is
  // in its normal state.
  if (window_ && !fbo_) {
    const Uint32 flags = SDL_GetWindowFlags(window_);
    p.fullScreen = (flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
    if (!(flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_MINIMIZED |
                   SDL_WINDOW_MAXIMIZED))) {
      SDL_GetWindowSize(window_, &p.width, &p.height);
      SDL_GetWindowPosition(window_, &p.x, &p.y);
      p.positioned = true;
    }
  }
  return p;
}

void GLView::show() {
  if (window_ && !fbo_) SDL_ShowWindow(window_);
}

void GLView::setPlacement(const Placement& p) {
  if (!window_ || fbo_) return;
  // Leaves fullscreen first so the size and position apply to the normal window.
  if (isFullScreen()) setFullScreen(false);
  SDL_SetWindowSize(window_, std::max(1, p.width), std::max(1, p.height));
  if (p.positioned) SDL_SetWindowPosition(window_, p.x, p.y);
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(window_, &dw, &dh);
  handleResize(dw, dh);
  rememberWindowPlacement();
}

void GLView::setFullScreen(bool on) {
  if (!window_ || fbo_ || on == isFullScreen()) return;
  if (on) rememberWindowPlacement();
  // Desktop fullscreen covers the display without a mode change; on leaving, the remembered size
  // and position are put back explicitly.
  SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  if (!on && windowed_.positioned) {
    SDL_SetWindowSize(window_, windowed_.width, windowed_.height);
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
  }
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(window_, &dw, &dh);
  handleResize(dw, dh);
  Director::getInstance()->setNeedsRedraw();
}

// The minimum comes in drawable pixels. The return value is false when the display's usable area
// is too small, and the minimum is then clamped to that area. Offscreen views always return true.
bool GLView::setMinimumFrameSize(int width, int height) {
  if (!window_ || fbo_) return true;
  // The window's size is in desktop units, which a HiDPI drawable divides.
  int ww = 0, wh = 0, dw = 0, dh = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  SDL_GL_GetDrawableSize(window_, &dw, &dh);
  const float perUnit = ww > 0 && dw > 0 ? float(dw) / float(ww) : 1.0f;
  // Example: drawable 2880 wide over a 1440-unit window gives perUnit 2, so a 1000-pixel minimum
  // becomes 500 units.
  int w = int(std::ceil(float(std::max(0, width)) / perUnit));
  int h = int(std::ceil(float(std::max(0, height)) / perUnit));
  bool fits = true;
  SDL_Rect usable;
  const int display = SDL_GetWindowDisplayIndex(window_);
  if (display >= 0 && SDL_GetDisplayUsableBounds(display, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    fits = w <= usable.w && h <= usable.h;
    w = std::min(w, usable.w);
    h = std::min(h, usable.h);
  }
  // SDL grows a smaller window to the new minimum.
  SDL_SetWindowMinimumSize(window_, std::max(1, w), std::max(1, h));
  SDL_GL_GetDrawableSize(window_, &dw, &dh);
  // Only when SDL actually changed the drawable does the new size spread to the director and force
  // a redraw.
  if (Size(float(dw), float(dh)) != frameSize_) {
    handleResize(dw, dh);
    Director::getInstance()->setNeedsRedraw();
  }
  return fits;
}

bool GLView::isFullScreen() const {
  return window_ && !fbo_ && (SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP));
}

float GLView::displayScale() const {
  if (!window_ || fbo_) return 1.0f;
  int ww = 0, wh = 0, dw = 0, dh = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  SDL_GL_GetDrawableSize(window_, &dw, &dh);
  // Example: a 2880-pixel drawable in a 1440-unit window gives 2; a window whose drawable is not
  // larger gives 1 before the DPI check.
  float scale = ww > 0 && dw > ww ? float(dw) / float(ww) : 1.0f;
  const int display = SDL_GetWindowDisplayIndex(window_);
  float ddpi = 0;
  // DPI only where it clearly says HiDPI: X servers often report made-up physical sizes.
  if (scale <= 1.0f && display >= 0 && SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) == 0 && ddpi >= 144)
    scale = ddpi / 96.0f;
  return std::max(1.0f, scale);
}

std::vector<Rect> GLView::displayBounds() {
  std::vector<Rect> out;
  // Empty until SDL video has been initialised.
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return out;
  const int n = SDL_GetNumVideoDisplays();
  for (int i = 0; i < n; ++i) {
    SDL_Rect r;
    if (SDL_GetDisplayBounds(i, &r) == 0) out.emplace_back(float(r.x), float(r.y), float(r.w), float(r.h));
  }
  return out;
}

GLView* GLView::createOffscreen(Size size) {
  auto* v = new GLView();
  const int w = int(size.width), h = int(size.height);
  // A hidden 64×64 window only holds the context; drawing goes to a framebuffer of the requested
  // size, truncated to whole pixels, and non-positive sizes fail.
  if (!v->initWindow("Tarvo (offscreen)", 64, 64, true) || !v->initFramebuffer(w, h)) {
    v->release();
    return nullptr;
  }
  v->autorelease();
  return v;
}

const std::string& GLView::lastError() { return g_lastError; }

// Order: SDL video once per process, context attributes, window, context, version check, GLEW,
// then the generation bump. Each failure sets g_lastError and returns false. The window and
// context made before a failure stay in the members for the destructor.
bool GLView::initWindow(const std::string& title, int w, int h, bool offscreen, bool hidden) {
  g_lastError.clear();
  if (!SDL_WasInit(SDL_INIT_VIDEO)) {
    // Only the window systems the session names (unless SDL_VIDEODRIVER chooses): without one,
    // SDL would settle on a driver that shows nothing and whose GL context the renderer cannot
    // load.
    if (!isSet(std::getenv("SDL_VIDEODRIVER"))) {
      const std::string drivers = sessionVideoDrivers();
      if (drivers.empty()) {
        g_lastError = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
        return false;
      }
      // Without this hint SDL could pick a driver that shows nothing; SDL_VIDEODRIVER set by the
      // user takes over instead.
      SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      const std::string names = displayNames();
      g_lastError = "cannot open the display" + (names.empty() ? std::string() : " " + names) +
                    ": the connection was refused or no display server runs there (" + SDL_GetError() + ")";
      return false;
    }
  }
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, g_attrs.redBits);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, g_attrs.greenBits);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, g_attrs.blueBits);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, g_attrs.alphaBits);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, g_attrs.depthBits);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, g_attrs.stencilBits);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // Compatibility context: the power trace draws from client-side arrays.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, REQUIRED_GL_MAJOR);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, REQUIRED_GL_MINOR);
  // Offscreen windows are always hidden and never resizable; visible windows are resizable and
  // hidden only on request.
  Uint32 flags = SDL_WINDOW_OPENGL | (offscreen ? SDL_WINDOW_HIDDEN
                                                : (SDL_WINDOW_RESIZABLE | (hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN)));
  window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h, flags);
  if (!window_) {
    g_lastError = std::string("cannot create the window (") + SDL_GetError() + ")";
    return false;
  }
  context_ = SDL_GL_CreateContext(window_);
  if (!context_) {
    const std::string refused = SDL_GetError();
    // Probing the default context lets the message name the version the display does offer.
    const std::string offered = offeredGL(window_);
    g_lastError = offered.empty() ? "cannot create an " + requiredGL() + " context (" + refused + ")"
                                  : "the display offers OpenGL " + offered + ", but the renderer needs " + requiredGL();
    return false;
  }
  SDL_GL_MakeCurrent(window_, context_);
  // A context can be created yet report a lower version than asked for, so the version is checked
  // again.
  if (!currentGLIsEnough()) {
    g_lastError = "the display offers OpenGL " + currentGLDescription() + ", but the renderer needs " + requiredGL();
    return false;
  }
  SDL_GL_SetSwapInterval(0);  // paced by the frame loop (Xvfb has no vsync)
  glewExperimental = GL_TRUE;
  const GLenum err = glewInit();
  // SDL makes the context through EGL on Wayland, and on X11 when GLX is not to be had. GLEW's
  // GL functions are loaded then; only its look-up of GLX extensions finds no GLX display, and
  // the renderer uses none of them.
  if (err != GLEW_OK && err != GLEW_ERROR_NO_GLX_DISPLAY) {
    g_lastError = "cannot load the functions of OpenGL " + currentGLDescription() + " (" +
                  reinterpret_cast<const char*>(glewGetErrorString(err)) + ")";
    return false;
  }
  // Drains errors left by setup and GLEW, so later glGetError checks, such as readPixels', see
  // only their own.
  while (glGetError() != GL_NO_ERROR) {
  }
  // From here haveContext() holds, so programs built for an earlier context are seen as stale and
  // rebuild.
  detail::glContextCreated();
  // Lets the shaders' gl_PointSize (u_pointSize) set the size of drawn points.
  glEnable(GL_PROGRAM_POINT_SIZE);
  glDisable(GL_DEPTH_TEST);
  int dw = w, dh = h;
  // The frame size is in drawable pixels, which can exceed w×h on HiDPI displays.
  SDL_GL_GetDrawableSize(window_, &dw, &dh);
  frameSize_ = Size(float(dw), float(dh));
  return true;
}

// The handles are stored even when the framebuffer is incomplete, so the destructor deletes them;
// the framebuffer is left bound.
bool GLView::initFramebuffer(int w, int h) {
  if (w <= 0 || h <= 0) return false;
  GLuint fbo = 0, color = 0, depth = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glGenTextures(1, &color);
  glBindTexture(GL_TEXTURE_2D, color);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
  glGenRenderbuffers(1, &depth);
  glBindRenderbuffer(GL_RENDERBUFFER, depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  fbo_ = fbo;
  fboColor_ = color;
  fboDepth_ = depth;
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    std::fprintf(stderr, "GLView: offscreen framebuffer incomplete (0x%x)\n", status);
    return false;
  }
  frameSize_ = Size(float(w), float(h));
  return true;
}

GLView::~GLView() {
  if (context_) {
    // Made current so the deletes reach this context; resetting the generation to 0 then makes
    // programs skip their GL calls.
    SDL_GL_MakeCurrent(window_, context_);
    if (fbo_) {
      GLuint f = fbo_, c = fboColor_, d = fboDepth_;
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      glDeleteFramebuffers(1, &f);
      glDeleteTextures(1, &c);
      glDeleteRenderbuffers(1, &d);
    }
    detail::glContextDestroyed();
    SDL_GL_DeleteContext(context_);
  }
  if (window_) SDL_DestroyWindow(window_);
}

std::string GLView::glVersion() const {
  const auto* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  return v ? v : "";
}

void GLView::setScissorInPoints(const Rect& r) {
  const float k = Director::getInstance()->getContentScaleFactor();
  glEnable(GL_SCISSOR_TEST);
  // Points to pixels, with the origin rounded down and the size rounded up. Example at factor 2: x
  // 10.3 gives 20, width 5.2 gives 11. beginFrame turns the test off again.
  glScissor(GLint(std::floor(r.getMinX() * k)), GLint(std::floor(r.getMinY() * k)),
            GLsizei(std::ceil(r.size.width * k)), GLsizei(std::ceil(r.size.height * k)));
}

bool GLView::isScissorEnabled() const { return glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE; }

void GLView::beginFrame() {
  SDL_GL_MakeCurrent(window_, context_);
  // fbo_ of 0 is the window's back buffer; the viewport covers the whole frame, and colour, depth
  // and stencil are cleared.
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glViewport(0, 0, GLsizei(frameSize_.width), GLsizei(frameSize_.height));
  glDisable(GL_SCISSOR_TEST);
  glClearColor(clear_.r, clear_.g, clear_.b, clear_.a);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void GLView::setClearColor(const Color4F& c) {
  // An unchanged colour does nothing; a change invalidates the renderer's prefix and forces a
  // redraw.
  if (c.r == clear_.r && c.g == clear_.g && c.b == clear_.b && c.a == clear_.a) return;
  clear_ = c;
  Director::getInstance()->getRenderer()->invalidatePrefix();
  Director::getInstance()->setNeedsRedraw();
}

void GLView::swapBuffers() {
  // Offscreen views have nothing to present; their pixels are read from the framebuffer.
  if (!fbo_) SDL_GL_SwapWindow(window_);
}

bool GLView::readPixels(const Rect& r, Image& out) {
  const int x = int(r.getMinX()), y = int(r.getMinY());
  const int w = int(r.size.width), h = int(r.size.height);
  // r is in frame pixels with the origin at the bottom left; any part outside the frame rejects
  // the whole read.
  if (w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > int(frameSize_.width) || y + h > int(frameSize_.height)) return false;
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glReadBuffer(fbo_ ? GL_COLOR_ATTACHMENT0 : GL_BACK);
  // Alignment 1 keeps the rows tightly packed for any width, matching the w·4 stride below.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  std::vector<uint8_t> buf(size_t(w) * h * 4);
  glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, buf.data());
  out.width = w;
  out.height = h;
  out.rgba.resize(buf.size());
  // GL rows start at the bottom; images start at the top.
  for (int row = 0; row < h; ++row)
    std::memcpy(&out.rgba[size_t(row) * w * 4], &buf[size_t(h - 1 - row) * w * 4], size_t(w) * 4);
  // Any pending GL error, including one raised before this call, makes the read report failure.
  return glGetError() == GL_NO_ERROR;
}

void GLView::handleResize(int w, int h) {
  // Zero sizes, as when minimised, and offscreen views are ignored.
  if (fbo_ || w <= 0 || h <= 0) return;
  frameSize_ = Size(float(w), float(h));
  rememberWindowPlacement();
  Director::getInstance()->setDesignSize(getDesignResolutionSize());
  if (onWindowEvent_) onWindowEvent_(WindowEvent::RESIZED);
}

int GLView::fingerToTouchId(long long fingerId, bool allocate) {
  // Sixteen slots map SDL finger ids to touch ids 1..16; an unknown finger without allocate, or
  // with every slot busy, gets -1 and is ignored.
  for (int i = 0; i < 16; ++i)
    if (fingerUsed_[i] && fingers_[i] == fingerId) return i + 1;
  if (!allocate) return -1;
  for (int i = 0; i < 16; ++i)
    if (!fingerUsed_[i]) {
      fingerUsed_[i] = true;
      fingers_[i] = fingerId;
      return i + 1;
    }
  return -1;
}

void GLView::pollEvents() {
  EventDispatcher& d = *Director::getInstance()->getEventDispatcher();
  // Points: the frame's pixels ÷ the content scale factor (zoom).
  const Size design = getDesignResolutionSize();
  // Captured once per call, so a resize handled in this loop changes the conversions only from the
  // next call on.
  const float H = design.height, W = design.width;
  auto toPoints = [&](int x, int y) {
    // Window pixels (top-left origin) to points (bottom-left origin).
    // The offscreen view's window is a stand-in; its events are in framebuffer pixels.
    int ww = 0, wh = 0;
    if (!fbo_) SDL_GetWindowSize(window_, &ww, &wh);
    const float k = Director::getInstance()->getContentScaleFactor();
    // Example: a 1440×960-unit window over a 720×480 design gives sx 0.5, and y 0 maps to H.
    // Without a window size (offscreen), pixels divide by the content scale factor.
    const float sx = ww > 0 ? W / float(ww) : 1.f / k, sy = wh > 0 ? H / float(wh) : 1.f / k;
    return Vec2(float(x) * sx, H - float(y) * sy);
  };
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        closeRequested_ = true;
        if (onWindowEvent_) onWindowEvent_(WindowEvent::CLOSE_REQUESTED);
        break;
      case SDL_WINDOWEVENT:
        // Uncovered, shown again, restored or resized: what was on screen may be gone.
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
            e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_MAXIMIZED ||
            e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          Director::getInstance()->setNeedsRedraw();
        if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) {
          // Minimising ends every touch and forgets the mouse press, so no touch stays down while
          // hidden.
          d.cancelAllTouches();
          mouseDown_ = false;
          if (onWindowEvent_) onWindowEvent_(WindowEvent::MINIMIZED);
        } else if (e.window.event == SDL_WINDOWEVENT_RESTORED) {
          if (onWindowEvent_) onWindowEvent_(WindowEvent::RESTORED);
        } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          int dw = 0, dh = 0;
          SDL_GL_GetDrawableSize(window_, &dw, &dh);
          handleResize(dw, dh);
        } else if (e.window.event == SDL_WINDOWEVENT_MOVED) {
          rememberWindowPlacement();
        } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
          closeRequested_ = true;
          if (onWindowEvent_) onWindowEvent_(WindowEvent::CLOSE_REQUESTED);
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
        // Mouse events that SDL synthesises from touches are skipped, since the fingers arrive as
        // their own events.
        if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID) {
          mouseDown_ = true;
          d.touchesBegan(0, toPoints(e.button.x, e.button.y));
        }
        break;
      case SDL_MOUSEMOTION:
        if (mouseDown_ && e.motion.which != SDL_TOUCH_MOUSEID) d.touchesMoved(0, toPoints(e.motion.x, e.motion.y));
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && mouseDown_ && e.button.which != SDL_TOUCH_MOUSEID) {
          mouseDown_ = false;
          d.touchesEnded(0, toPoints(e.button.x, e.button.y));
        }
        break;
      case SDL_MOUSEWHEEL: {
        const Vec2 p = toPoints(e.wheel.mouseX, e.wheel.mouseY);
        // Vertical motion wins when present; flipped wheels are negated; shift, or a purely
        // horizontal wheel, moves along the x axis.
        int steps = e.wheel.y != 0 ? e.wheel.y : e.wheel.x;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
        const bool horizontal = e.wheel.y == 0 || (SDL_GetModState() & KMOD_SHIFT) != 0;
        if (steps == 0) break;
        // A handler that returns true consumes the wheel event, and no pinch is sent.
        if (onMouseWheel_ && onMouseWheel_(p, steps, horizontal)) break;
        const Vec2 axis = horizontal ? Vec2(1, 0) : Vec2(0, 1);
        TouchScript script(d);
        // Each step plays one pinch on touches 100 and 101: positive steps spread from 40 to 160
        // points, negative ones close from 160 to 40, with at most 10 steps per event.
        for (int i = 0; i < std::min(std::abs(steps), 10); ++i) {
          if (steps > 0) script.pinch(kWheelTouchA, kWheelTouchB, p, axis, kWheelNear, kWheelFar);
          else script.pinch(kWheelTouchA, kWheelTouchB, p, axis, kWheelFar, kWheelNear);
        }
        break;
      }
      case SDL_FINGERDOWN: {
        const int id = fingerToTouchId(e.tfinger.fingerId, true);
        // Finger coordinates are 0..1 across the window; they scale to design points, with y
        // flipped.
        if (id > 0) d.touchesBegan(id, Vec2(e.tfinger.x * W, H - e.tfinger.y * H));
        break;
      }
      case SDL_FINGERMOTION: {
        const int id = fingerToTouchId(e.tfinger.fingerId, false);
        if (id > 0) d.touchesMoved(id, Vec2(e.tfinger.x * W, H - e.tfinger.y * H));
        break;
      }
      case SDL_FINGERUP: {
        const int id = fingerToTouchId(e.tfinger.fingerId, false);
        if (id > 0) {
          d.touchesEnded(id, Vec2(e.tfinger.x * W, H - e.tfinger.y * H));
          // The slot is freed only after the touch has ended, so the id can be given to a new
          // finger.
          fingerUsed_[id - 1] = false;
        }
        break;
      }
      case SDL_KEYDOWN:
        d.keyPressed(keyEventFromSdl(e.key.keysym, e.key.repeat != 0));
        break;
      case SDL_KEYUP:
        // Releases carry only the named code: printable keys come back as OTHER, without their
        // character or modifiers.
        d.keyReleased(keyFromSdl(e.key.keysym.sym));
        break;
      default:
        break;
    }
  }
}

}  // namespace eng
