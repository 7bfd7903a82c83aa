#include "power/rules/ReferenceTrace.h"

#include "core/AnalyzerModel.h"
#include "core/LockOrder.h"

namespace tarvo {

void grabReference(AnalyzerModel& model) {
  const auto info = model.deviceInfo();
  ModelLock lock(model, LOCK_POWER);
  PowerHistory& ref = model.reference;
  const PowerHistory& live = model.live;
  ref.clear();
  ref.history.assign(live.history.begin(), live.history.end());
  ref.processedHistory.assign(live.processedHistory.begin(), live.processedHistory.end());
  ref.alpha = live.alpha;
  ref.rollingHistory = live.rollingHistory;
  ref.processedRollingHistory = live.processedRollingHistory;
  // The newest capture is the last; the fading ones before it are not part of the reference.
  while (ref.history.size() > 1) ref.history.pop_front();
  while (ref.processedHistory.size() > 1) ref.processedHistory.pop_front();
  while (ref.alpha.size() > 1) ref.alpha.pop_front();
  // The reference does not fade: the capture kept is drawn whole, however far its live copy had
  // faded when it was grabbed (a faded copy would leave a reference nobody can see).
  if (!ref.alpha.empty()) ref.alpha.back() = 1.0f;
  ref.maxRollPointsNeeded = info ? info->powerSamplesPerTrace : 0;
  ref.timeScaleIndex = model.power.timebaseIndex;
  ref.amplitudeScaleIndex = model.power.powerScaleIndex;
  ref.isValid = true;
}

void clearReference(AnalyzerModel& model) {
  ModelLock lock(model, LOCK_POWER);
  model.reference.clear();
}

}  // namespace tarvo
