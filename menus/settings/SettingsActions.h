// What the settings page does beyond storing a field, as functions: the page's buttons call
// them, and so do the keyboard shortcuts (menus/shortcuts).
#pragma once

namespace tarvo {

class AnalyzerModel;
class MenuController;

// SCREENSHOT: closes the menus at once, so the next rendered frame (the one captured) shows
// none of them, and writes that frame to the writable directory as Tarvo_<date>_<time>.png. A
// capture that cannot be written (full disk, no permission) leaves no file under the final name
// and is reported with an alert.
void takeScreenshot(MenuController* controller, int sizeClass);

// DATA LOG: live only with an accessory attached (the packet handler opens and closes the file).
bool dataLogAvailable(const AnalyzerModel& model);
// A start has been asked for or the log is being written.
bool isDataLogging(const AnalyzerModel& model);
// START (dataLogState 1) and STOP (3).
void startDataLog(AnalyzerModel& model);
void stopDataLog(AnalyzerModel& model);

}  // namespace tarvo
