// How the pinch gestures of the display layers reach the scene's scaling popover.
//
// A pinch that steps a scale (the waterfall's time zoom, the power view's time base and
// amplitude scale) tells the popover which steps it shows and which one is current; lifting the
// fingers tells it to stop showing. scalingPopover() is the running MainScene's popover
// (ScalingPopoverLayer); without a scene or a popover it is a seam that does nothing, so the
// gestures work without it. Tests may install a recorder instead.
#pragma once

namespace tarvo {

struct ScalingPopoverStep {
  // Steps of the row (time base) and of the column (amplitude scale, waterfall zoom); 0 hides
  // the row or the column.
  int horizontalCount = 0;
  int horizontalIndex = 0;
  int horizontalPrevious = 0;
  int verticalCount = 0;
  int verticalIndex = 0;
  // The indices before the step; the popover takes them as its "previous" marks only while it
  // is not already on screen (opacity 0), so a run of steps keeps the index where the gesture
  // began.
  int verticalPrevious = 0;
};

class ScalingPopoverSeam {
 public:
  virtual ~ScalingPopoverSeam() = default;
  // Set up the popover for this step, then make it show.
  virtual void showStep(const ScalingPopoverStep&) {}
  // Clear its showing flag (it fades out on its own).
  virtual void stopShowing() {}
};

// The installed popover, else the running scene's, else a seam that does nothing. Main thread
// only.
ScalingPopoverSeam& scalingPopover();
// Installs a popover ahead of the scene's (tests); nullptr removes it. The caller keeps
// ownership.
void setScalingPopover(ScalingPopoverSeam* popover);

}  // namespace tarvo
