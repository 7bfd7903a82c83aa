/*
 * Settings actions that do more than store a field: a screenshot that first closes all menus, and
 * data-log start and stop, which only set a request state in the model. Each function is
 * self-contained and keeps no state between calls.
 */
#include "menus/settings/SettingsActions.h"

#include <cstdio>
#include <string>

#include "core/AnalyzerModel.h"
#include "engine/Capture.h"
#include "menus/framework/AlertViewLayer.h"
#include "menus/framework/MenuController.h"
#include "menus/settings/SettingsMenu.h"

namespace tarvo {

void takeScreenshot(MenuController* controller, int sizeClass) {
  // Menus are closed before the capture is requested, so the captured frame shows none of them.
  if (controller) controller->closeAll(false);
  eng::utils::captureScreen(
      [sizeClass](bool ok, const std::string& path) {
        // Success is silent. Only a failed write logs the path and shows an alert at the caller's
        // size class.
        if (ok) return;
        std::fprintf(stderr, "Tarvo: the screenshot %s could not be saved\n", path.c_str());
        AlertViewLayer* alert = AlertViewLayer::create("Cannot save screenshot",
                                                       "The screenshot could not be written to " + path + ".", "",
                                                       {"OK"}, sizeClass);
        if (alert) alert->show();
      },
      SettingsMenu::timestampedName(".png"));
}

bool dataLogAvailable(const AnalyzerModel& model) { return model.isConnected(); }

bool isDataLogging(const AnalyzerModel& model) {
  const int state = model.runtime.dataLogState;
  // A start that has been asked for counts as logging already, so the buttons switch to STOP
  // before the handler has opened the file.
  return state == DATALOG_START_REQUESTED || state == DATALOG_LOGGING;
}

// Only the request is recorded here; the packet handler sees the state and opens or closes the
// file.
void startDataLog(AnalyzerModel& model) { model.runtime.dataLogState = DATALOG_START_REQUESTED; }

void stopDataLog(AnalyzerModel& model) { model.runtime.dataLogState = DATALOG_STOP_REQUESTED; }

}  // namespace tarvo
