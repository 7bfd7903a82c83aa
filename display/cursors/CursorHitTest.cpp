/*
 * Connects the engine to the cursor geometry: it takes the device DPI and GL view widths for the
 * grab radius and shifts a point into plot-local coordinates before testing it.
 */
#include "display/cursors/CursorHitTest.h"

#include "display/cursors/CursorGeometry.h"
#include "engine/Director.h"
#include "engine/GLView.h"
#include "engine/Touch.h"

namespace tarvo {

float currentGrabRadius() {
  // Without a GL view both widths are 1, so the radius is just DPI × 0.123.
  float design = 1.0f, frame = 1.0f;
  if (const eng::GLView* view = eng::Director::getInstance()->getOpenGLView()) {
    design = view->getDesignResolutionSize().width;
    frame = view->getFrameSize().width;
  }
  return grabRadius(eng::Device::getDPI(), design, frame);
}

bool cursorHitTest(const AnalyzerModel& model, const eng::Rect& plot, eng::Vec2 point) {
  return pointOnCursor(model, point.x - plot.origin.x, point.y - plot.origin.y, currentGrabRadius(),
                       plot.size.width, plot.size.height);
}

}  // namespace tarvo
