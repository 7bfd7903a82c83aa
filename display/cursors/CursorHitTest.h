// Whether a touch lands on a measurement cursor, for layers in front of the cursor layer that
// must leave such touches to it (the power view's touch handling).
#pragma once

#include "engine/Types.h"

namespace tarvo {

class AnalyzerModel;

// The grab radius for the device's DPI and the current GL view, in points.
float currentGrabRadius();

// True when the cursors are shown and `point` lies within the grab radius of a shown cursor
// line of a cursor layer that covers `plot` (`point` and `plot` in the same coordinates, e.g.
// world points; `plot` is the inner plot area the cursor layer was created on).
bool cursorHitTest(const AnalyzerModel& model, const eng::Rect& plot, eng::Vec2 point);

}  // namespace tarvo
