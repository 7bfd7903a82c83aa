// Draws the application icon for the desktop's icon theme at each size asked for:
//
//   tarvo_appicon <output directory> <size>...
//
// writes <output directory>/<size>x<size>/apps/tarvo.png (the hicolor layout). The icon is a
// dark rounded tile with a blue spectrum trace, its strongest peak marked in orange, over a
// faint grid. Shapes are laid out on a 64-unit grid and scaled, with stroke widths kept at one
// pixel or more, so the small sizes stay legible. Deterministic: the same build gives the same
// bytes.
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Canvas.h"

using namespace imagegen;

namespace {

bool makeDirs(const std::string& path) {
  for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

bool savePng(const Canvas& c, const std::string& path) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = png_uint_32(c.width());
  img.height = png_uint_32(c.height());
  img.format = PNG_FORMAT_RGBA;
  const auto bytes = c.bytes();
  if (!png_image_write_to_file(&img, path.c_str(), 0, bytes.data(), 0, nullptr)) {
    std::fprintf(stderr, "appicon: cannot write %s: %s\n", path.c_str(), img.message);
    return false;
  }
  return true;
}

Canvas drawIcon(int size) {
  Canvas c(size, size);
  const float s = size / 64.f;
  // Stroke half-widths in pixels, never thinner than a one-pixel line.
  const auto hw = [s](float units) { return std::max(units * s, 0.5f); };
  const auto pts = [s](std::vector<std::pair<float, float>> p) {
    for (auto& [x, y] : p) x *= s, y *= s;
    return p;
  };

  // Tile: dark grey-blue, lighter towards the top, with a thin light rim.
  const Sdf tile = roundRect(2 * s, 2 * s, 62 * s, 62 * s, 12 * s);
  c.fill(tile, vgradient(rgb(44, 50, 62), rgb(18, 20, 26), 2 * s, 62 * s));
  c.fill(outline(inset(tile, hw(0.75f)), hw(0.75f)), rgb(120, 130, 150, 0.8f));

  // Grid: three faint lines each way inside the plot (left out at the smallest sizes).
  if (size >= 32) {
    const RGBA grid = rgb(150, 160, 180, 0.22f);
    for (int i = 1; i <= 3; ++i) {
      const float v = (10 + i * 11) * s;
      c.fill(segment(10 * s, v, 54 * s, v, hw(0.5f)), grid);
      c.fill(segment(v, 10 * s, v, 54 * s, hw(0.5f)), grid);
    }
  }

  // The trace: a noise floor with two signals, the strong one peaking near the middle.
  const auto trace = pts({{9, 49}, {14, 47}, {17, 48}, {20, 40}, {23, 35}, {26, 41}, {29, 47}, {32, 44},
                          {35, 22}, {38, 14}, {41, 22}, {44, 45}, {48, 47}, {51, 46}, {55, 49}});
  // Filled area under the trace, as a soft glow.
  Sdf under = [trace, base = 54 * s](float x, float y) {
    if (x < trace.front().first || x > trace.back().first || y > base) return 1e9f;
    for (size_t i = 0; i + 1 < trace.size(); ++i) {
      const auto& a = trace[i];
      const auto& b = trace[i + 1];
      if (x < a.first || x > b.first) continue;
      const float t = (x - a.first) / std::max(1e-3f, b.first - a.first);
      return (a.second + t * (b.second - a.second)) - y;  // negative below the trace
    }
    return 1e9f;
  };
  c.fill(intersect(under, inset(tile, 2 * s)), vgradient(rgb(0, 153, 239, 0.45f), rgb(0, 153, 239, 0.0f), 14 * s, 54 * s));
  c.fill(polyline(trace, hw(1.6f)), rgb(60, 180, 255));

  // Peak marker: an orange triangle above the strongest point.
  c.fill(polygon(pts({{34, 4.5f}, {42, 4.5f}, {38, 10.5f}})), rgb(255, 127, 0));
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <output directory> <size>...\n", argv[0]);
    return 2;
  }
  const std::string out = argv[1];
  for (int i = 2; i < argc; ++i) {
    char* end = nullptr;
    const long size = std::strtol(argv[i], &end, 10);
    if (*argv[i] == '\0' || *end != '\0' || size < 16 || size > 1024) {
      std::fprintf(stderr, "appicon: size \"%s\" is not a number from 16 to 1024\n", argv[i]);
      return 2;
    }
    const std::string dir = out + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
    if (!makeDirs(dir)) {
      std::fprintf(stderr, "appicon: cannot create %s: %s\n", dir.c_str(), std::strerror(errno));
      return 1;
    }
    if (!savePng(drawIcon(int(size)), dir + "/tarvo.png")) return 1;
  }
  return 0;
}
