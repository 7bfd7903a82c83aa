// tarvo-cli render: a recording's heat map or waterfall as a PNG at full resolution.
//
// The recording is decoded by the real packet handler, fed as demo playback feeds it (discover
// response, acknowledgement, then the sweep frames in order) but read from the file one frame at
// a time; each stored sweep goes straight into the picture (the waterfall writes it as the next
// pixel row, the heat map counts its levels), so neither the frames nor the sweeps are held.
#pragma once

#include <string>
#include <vector>

#include "display/spectrum/SpectrumImage.h"

namespace tarvo::cli {

struct RenderOptions {
  std::string recordings;
  std::string out;
  SpectrumImageView view = SpectrumImageView::WATERFALL;
  int band = 0;
  int colorMap = -1;                 // -1: the display's default
  bool haveTop = false, haveBottom = false;
  float topDbm = 0, bottomDbm = 0;   // waterfall thresholds (default: the display's)
  std::string fontPath;              // empty: the resources' regular font
};

struct RenderStats {
  long sweeps = 0;        // drawn
  long expected = 0;      // whole sweeps in the recording
  SpectrumImageLayout layout;
};

std::string parseRenderOptions(const std::vector<std::string>& args, RenderOptions& o);
// Empty on success, otherwise what went wrong (nothing is left at o.out then).
std::string renderRecording(const RenderOptions& o, RenderStats* stats = nullptr);

extern const char* const RENDER_USAGE;

}  // namespace tarvo::cli
