// Where the power view meets parts of the application it does not own.
//
//   cursor hit test   whether a point of the power plot lies within the grab radius of a shown
//                     cursor line; the cursor layer installs it. Without one, no point is on a
//                     cursor and the power layer keeps every touch.
//   reconfigure       asks the acquisition controller to send the settings again (resetFirst:
//                     empty the stores on the acknowledgement); the application installs it
//                     when it starts the acquisition. Without one, nothing is sent.
//
// Main thread only.
#pragma once

#include <functional>

#include "engine/Types.h"

namespace tarvo {

class AnalyzerModel;

using PowerCursorHitTest = std::function<bool(const AnalyzerModel&, eng::Vec2 pointInPlot, eng::Size plotSize)>;
void setPowerCursorHitTest(PowerCursorHitTest test);
bool powerCursorHit(const AnalyzerModel& model, eng::Vec2 pointInPlot, eng::Size plotSize);

using PowerReconfigureRequest = std::function<void(bool resetFirst)>;
void setPowerReconfigureRequest(PowerReconfigureRequest request);
void requestPowerReconfigure(bool resetFirst);

}  // namespace tarvo
