/*
 * Keeps each installable hook in a function-local static and forwards calls to it; with none
 * installed, the hit test answers false and a reconfigure request is dropped.
 */
#include "power/view/PowerViewSeams.h"

namespace tarvo {

namespace {
// Built on first use, so installing a hook never meets an unconstructed object.
PowerCursorHitTest& hitTest() {
  static PowerCursorHitTest test;
  return test;
}
PowerReconfigureRequest& reconfigure() {
  static PowerReconfigureRequest request;
  return request;
}
}  // namespace

void setPowerCursorHitTest(PowerCursorHitTest test) { hitTest() = std::move(test); }

bool powerCursorHit(const AnalyzerModel& model, eng::Vec2 point, eng::Size size) {
  return hitTest() ? hitTest()(model, point, size) : false;
}

void setPowerReconfigureRequest(PowerReconfigureRequest request) { reconfigure() = std::move(request); }

void requestPowerReconfigure(bool resetFirst) {
  if (reconfigure()) reconfigure()(resetFirst);
}

}  // namespace tarvo
