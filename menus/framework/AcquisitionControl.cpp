/*
 * Hands out one shared do-nothing controller, created on the first call.
 */
#include "menus/framework/AcquisitionControl.h"

namespace tarvo {

AcquisitionControl& noAcquisitionControl() {
  static NoAcquisitionControl none;
  return none;
}

}  // namespace tarvo
