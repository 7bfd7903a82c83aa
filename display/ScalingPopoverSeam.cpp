/*
 * Resolves which popover the gesture code talks to. An installed seam comes first, then the
 * running MainScene's popover if it implements the seam, and otherwise a shared seam whose calls
 * do nothing.
 */
#include "display/ScalingPopoverSeam.h"

#include "display/MainScene.h"
#include "engine/Director.h"

namespace tarvo {

namespace {
ScalingPopoverSeam& nothing() {
  static ScalingPopoverSeam seam;
  return seam;
}
ScalingPopoverSeam* installed = nullptr;
}  // namespace

ScalingPopoverSeam& scalingPopover() {
  if (installed) return *installed;
  if (auto* scene = dynamic_cast<MainScene*>(eng::Director::getInstance()->getRunningScene()))
    if (auto* popover = dynamic_cast<ScalingPopoverSeam*>(scene->scalingPopover())) return *popover;
  return nothing();
}

void setScalingPopover(ScalingPopoverSeam* popover) { installed = popover; }

}  // namespace tarvo
