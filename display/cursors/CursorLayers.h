// Plugs the cursors into the main scene: the cursor layer of every view and the texts of the
// cursor read-out labels.
#pragma once

#include "display/DisplayLayerFactory.h"

namespace tarvo {

// Sets the cursors and cursorLabels entries of `factory` (other entries are left alone).
void registerCursorLayers(DisplayLayerFactory& factory);

// Writes the read-out texts and colours into the scene's labels for the current window.
void updateCursorLabels(AnalyzerModel& model, const CursorLabels& labels);

}  // namespace tarvo
