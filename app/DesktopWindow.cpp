#include "app/DesktopWindow.h"

#include <cmath>

#include "engine/Director.h"
#include "engine/GLView.h"

namespace tarvo {

eng::GLView* DesktopWindow::open(const std::string& title) {
  // The window first, hidden: a start that cannot open one leaves the settings store untouched
  // (not even created), and the displays the stored position is checked against are known once
  // the window's video system runs. Then the stored size, position and full screen, then show.
  eng::GLView::Placement initial;
  initial.hidden = true;
  eng::GLView* view = eng::GLView::createWithPlacement(title, initial);
  if (!view) return nullptr;
  const WindowState state = loadWindowState(*store_, eng::GLView::displayBounds());
  view->setPlacement(state.placement);
  if (state.placement.fullScreen) view->setFullScreen(true);
  view->show();
  displayZoom_ = zoomPercentForScale(view->displayScale());
  chosenZoom_ = state.zoomPercent;
  // A stored zoom too large for this display steps down until its smallest window fits.
  while (!keepMinimumSize(*view, zoomPercent()) && zoomPercent() > ZOOM_MIN)
    chosenZoom_ = nextZoomPercent(zoomPercent(), -1);
  return view;
}

eng::GLView* DesktopWindow::view() const { return eng::Director::getInstance()->getOpenGLView(); }

void DesktopWindow::toggleFullScreen() {
  if (eng::GLView* v = view()) v->setFullScreen(!v->isFullScreen());
}

void DesktopWindow::quit() {
  if (eng::GLView* v = view()) v->requestClose();
}

void DesktopWindow::zoom(int step) {
  const int now = zoomPercent();
  const int next = step == 0 ? displayZoom_ : nextZoomPercent(now, step);
  eng::GLView* v = view();
  // A zoom whose smallest window would not fit the display is not taken: its menu bar would run
  // off the screen.
  if (v && step > 0 && next > now && !keepMinimumSize(*v, next)) {
    keepMinimumSize(*v, now);
    return;
  }
  chosenZoom_ = step == 0 ? 0 : next;
  if (v && step <= 0) keepMinimumSize(*v, next);
  eng::Director::getInstance()->setContentScaleFactor(float(next) / 100.0f);
}

bool DesktopWindow::keepMinimumSize(eng::GLView& view, int zoomPercent) {
  const float scale = float(zoomPercent) / 100.0f;
  return view.setMinimumFrameSize(int(std::ceil(MIN_CONTENT_WIDTH * scale)), int(std::ceil(MIN_CONTENT_HEIGHT * scale)));
}

void DesktopWindow::save() {
  eng::GLView* v = view();
  if (!v || v->isOffscreen()) return;
  WindowState state;
  state.placement = v->placement();
  state.zoomPercent = chosenZoom_;
  saveWindowState(*store_, state);
}

}  // namespace tarvo
