// The demo capture tools: an offscreen 960 x 640 view for the director, and one rendered frame
// written as a PNG.
#pragma once

#include <cstdio>
#include <string>

#include "engine/Engine.h"

namespace tarvo::bench {

// Resources from the build tree, an offscreen view made current for the director; nullptr (with
// a line on stderr) when there is no GL context.
inline eng::RefPtr<eng::GLView> openOffscreenView() {
  eng::FileUtils::getInstance().setResourceRoot(TARVO_BINARY_DIR);
  eng::RefPtr<eng::GLView> view = eng::GLView::createOffscreen(eng::Size(960, 640));
  if (!view) {
    std::fprintf(stderr, "no GL context\n");
    return view;
  }
  eng::Director::getInstance()->setOpenGLView(view.get());
  return view;
}

// Renders the next frame and writes it to `path`; says which on standard output.
inline bool captureFrame(const std::string& path) {
  bool ok = false;
  eng::Director::getInstance()->requestCapture([&](const eng::Image& img) { ok = eng::savePng(path, img, true); });
  eng::Director::getInstance()->stepFrame(1.f / 60);
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.c_str());
  return ok;
}

}  // namespace tarvo::bench
