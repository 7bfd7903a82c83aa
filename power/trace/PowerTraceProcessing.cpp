/*
 * Turns power samples in dBm into vertex lists for drawing: each capture becomes a spline-smoothed
 * line, or a straight polyline when it is long, and the roll stream is drawn right-aligned.
 * PowerHistory keeps history, processedHistory and alpha index-aligned: processNewCaptures appends
 * vertices and a full alpha for each new capture, reprocessAll rebuilds existing lists for a new
 * width, and advancePersistence fades captures and drops the expired oldest ones from every list.
 * The rest maps a frozen or reference time base onto the view as a zoom and shift, and finds the
 * sample under a cursor by inverting that frame.
 */
#include "power/trace/PowerTraceProcessing.h"

#include <algorithm>
#include <cmath>

#include "power/measure/Spline.h"

namespace tarvo {

namespace {

// Replaces what cannot be drawn: NaN holds the previous finite sample (the first finite one at
// the start), infinities are pinned at +/- POWER_SAMPLE_LIMIT_DBM, finite values beyond the
// limit too. False when no sample is finite.
bool sanitize(const float* samples, size_t count, std::vector<float>& out) {
  out.assign(samples, samples + count);
  float hold = std::nanf("");
  for (float v : out)
    if (!std::isnan(v)) {
      hold = v;
      break;
    }
  if (std::isnan(hold)) return false;
  // The hold takes the clamped value, so a later NaN repeats what was drawn; infinities clamp to
  // the limits.
  for (float& v : out) {
    if (std::isnan(v)) v = hold;
    v = std::clamp(v, -POWER_SAMPLE_LIMIT_DBM, POWER_SAMPLE_LIMIT_DBM);
    hold = v;
  }
  return true;
}

// Each segment k is evaluated as a0 + a1·t + a2·t² + a3·t³ for t in 0 to 1 from coefficient rows 1
// to 4, emitting four vertices at t = 0, 0.25, 0.5, 0.75, plus one final end vertex, so 4(m - 1) +
// 1 in all; callers pass at least two samples.
void buildSpline(const std::vector<float>& y, float width, std::vector<Vertex2>& out) {
  const int m = static_cast<int>(y.size());
  SplineMatrix points(0, m, 0, 1);
  SplineMatrix coeff(1, 4, 1, m + 1);
  for (int i = 0; i < m; ++i) {
    points[i][0] = static_cast<float>(i);
    points[i][1] = y[static_cast<size_t>(i)];
  }
  splineCoefficients(m, points.get(), coeff.get());

  const float xStep = width / static_cast<float>(m - 1);
  out.clear();
  out.reserve(static_cast<size_t>(4 * (m - 1) + 1));
  float e1 = y[0];
  for (int k = 1; k < m; ++k) {
    float a0 = coeff[1][k], a1 = coeff[2][k], a2 = coeff[3][k], a3 = coeff[4][k];
    const float e0 = a0;
    e1 = a0 + a1 + a2 + a3;
    // Segments rising less than 1e-6 skip the ringing test.
    const float rise = std::fabs(e0 - e1);
    auto p = [&](float t) { return a0 + t * (a1 + t * (a2 + t * a3)); };
    if (rise > 1e-6f) {
      float lo = std::min(e0, e1), hi = std::max(e0, e1);
      for (float t : {0.0f, 0.25f, 0.5f, 0.75f}) {
        lo = std::min(lo, p(t));
        hi = std::max(hi, p(t));
      }
      // A cubic that rings past its ends by more than a tenth of its rise is drawn straight.
      if (lo < std::min(e0, e1) - 0.1f * rise || hi > std::max(e0, e1) + 0.1f * rise) {
        // A linear a0 + (e1 - e0)·t keeps both segment ends.
        a1 = e1 - e0;
        a2 = a3 = 0;
      }
    }
    for (float t : {0.0f, 0.25f, 0.5f, 0.75f})
      out.push_back(Vertex2{(static_cast<float>(k - 1) + t) * xStep, p(t)});
  }
  // The last vertex closes the curve at x = width with the final segment's end value.
  out.push_back(Vertex2{width, e1});
}

}  // namespace

// Shows at most samplesPerScreen newest samples, placed so the newest lands at x = width:
// samplesPerScreen 5, width 100 and count 3 give dx 25, x0 50, and x at 50, 75, 100.
void buildRollVertices(const float* samples, size_t count, int samplesPerScreen, float width,
                       std::vector<Vertex2>& out) {
  out.clear();
  // Two points and two screen slots are needed for a nonzero dx.
  if (count <= 1 || samplesPerScreen < 2 || samples == nullptr) return;
  const size_t n = std::min(count, static_cast<size_t>(samplesPerScreen));
  const float dx = width / static_cast<float>(samplesPerScreen - 1);
  const float x0 = static_cast<float>(static_cast<size_t>(samplesPerScreen) - n) * dx;
  const float* first = samples + (count - n);
  // The hold value for leading NaNs: the first finite sample on screen, else nothing to draw.
  float hold = std::nanf("");
  for (size_t i = 0; i < n && std::isnan(hold); ++i)
    if (!std::isnan(first[i])) hold = first[i];
  if (std::isnan(hold)) return;
  out.resize(n);
  for (size_t i = 0; i < n; ++i) {
    float v = first[i];
    if (std::isnan(v)) v = hold;
    v = std::clamp(v, -POWER_SAMPLE_LIMIT_DBM, POWER_SAMPLE_LIMIT_DBM);
    hold = v;
    out[i] = Vertex2{x0 + static_cast<float>(i) * dx, v};
  }
}

void buildCaptureVertices(const float* samples, size_t count, float width, std::vector<Vertex2>& out) {
  out.clear();
  if (count < 2 || samples == nullptr) return;
  std::vector<float> y;
  if (!sanitize(samples, count, y)) return;
  // Captures longer than SPLINE_MAX_SAMPLES get one vertex per sample without smoothing.
  if (count > static_cast<size_t>(SPLINE_MAX_SAMPLES)) {
    const float xStep = width / static_cast<float>(count - 1);
    out.resize(count);
    for (size_t i = 0; i < count; ++i) out[i] = Vertex2{static_cast<float>(i) * xStep, y[i]};
    return;
  }
  buildSpline(y, width, out);
}

size_t processRoll(PowerHistory& block, int samplesPerScreen, float width) {
  buildRollVertices(block.rollingHistory.data(), block.rollingHistory.size(), samplesPerScreen, width,
                    block.processedRollingHistory);
  return 1;
}

size_t processNewCaptures(PowerHistory& block, float width) {
  // Lists beyond the captures (a store that was emptied under us) are rebuilt from scratch.
  if (block.processedHistory.size() > block.history.size()) {
    block.processedHistory.clear();
    block.alpha.clear();
  }
  size_t built = 0;
  // The next capture to build is at processedHistory's size, so each call only builds captures
  // added since the last.
  while (block.processedHistory.size() < block.history.size()) {
    const std::vector<float>& c = block.history[block.processedHistory.size()];
    block.processedHistory.emplace_back();
    buildCaptureVertices(c.data(), c.size(), width, block.processedHistory.back());
    // New captures start at full strength.
    block.alpha.push_back(1.0f);
    ++built;
  }
  return built;
}

void reprocessAll(PowerHistory& block, int samplesPerScreen, float width) {
  // Trims the processed lists to the captures present and rebuilds them; missing ones are left to
  // processNewCaptures and alpha is not touched.
  const size_t done = std::min(block.processedHistory.size(), block.history.size());
  block.processedHistory.resize(done);
  for (size_t i = 0; i < done; ++i)
    buildCaptureVertices(block.history[i].data(), block.history[i].size(), width, block.processedHistory[i]);
  buildRollVertices(block.rollingHistory.data(), block.rollingHistory.size(), samplesPerScreen, width,
                    block.processedRollingHistory);
}

float persistenceSeconds(float persistSeconds, int packetsPerTrace, float packetPeriod) {
  float p = std::isfinite(persistSeconds) ? persistSeconds : 0.0f;
  const float capture = static_cast<float>(packetsPerTrace) * packetPeriod;
  // A persistence never shorter than one capture: 10 packets of 0.01 s with persistence 0.05 give
  // 0.10001 s.
  if (std::isfinite(capture) && capture > p) p = capture + 0.00001f;
  return p;
}

float fadeStep(float frameDelta, float persistence) {
  // Without a usable persistence the step is 1, so a capture fades out in one frame; 0.016 s
  // frames with 0.5 s persistence step 0.032.
  if (!(persistence > 0) || !std::isfinite(persistence)) return 1.0f;
  const float step = frameDelta / persistence;
  return std::isfinite(step) && step > 0 ? step : 0.0f;
}

size_t advancePersistence(PowerHistory& block, float step, std::vector<float>& drawn) {
  const size_t f = block.processedHistory.size();
  if (block.alpha.size() != f) block.alpha.resize(f, 1.0f);
  drawn.assign(f, 0.0f);
  size_t expired = 0;
  bool anyExpired = false;
  // Expiry is judged on alphas before this call's decrement, so a capture reaching zero now is
  // drawn at zero and removed on the next call.
  for (size_t i = 0; i < f; ++i) {
    const float a = block.alpha[i];
    if (a > 0) {
      if (block.processedHistory[i].size() >= 2) drawn[i] = a;
    } else {
      expired = i;
      anyExpired = true;
    }
  }
  // The newest capture stays at full strength; all older ones lose one step.
  for (size_t i = 0; i < f; ++i) block.alpha[i] = i + 1 == f ? 1.0f : block.alpha[i] - step;
  if (!anyExpired) return 0;
  // Everything up to the last expired index goes, including newer captures in front of it that
  // still had alpha.
  const size_t n = expired + 1;
  // history may be shorter than the processed lists, so its erase is bounded.
  block.history.erase(block.history.begin(), block.history.begin() + static_cast<std::ptrdiff_t>(std::min(n, block.history.size())));
  block.processedHistory.erase(block.processedHistory.begin(), block.processedHistory.begin() + static_cast<std::ptrdiff_t>(n));
  block.alpha.erase(block.alpha.begin(), block.alpha.begin() + static_cast<std::ptrdiff_t>(n));
  drawn.erase(drawn.begin(), drawn.begin() + static_cast<std::ptrdiff_t>(n));
  return n;
}

FrozenViewValues readFrozenView(const FrozenPowerView& view) {
  FrozenViewValues v;
  v.active = view.active;
  v.frozenDelay = view.frozenDelay;
  v.viewDelay = view.viewDelay;
  v.frozenTimeIndex = view.frozenTimeScaleIndex;
  v.viewTimeIndex = view.viewTimeScaleIndex;
  return v;
}

namespace {
bool entry(const std::vector<float>& t, int index, float& out) {
  if (index < 0 || static_cast<size_t>(index) >= t.size()) return false;
  out = t[static_cast<size_t>(index)];
  // Only an existing, positive and finite scale entry can divide.
  return std::isfinite(out) && out > 0;
}

HorizontalFrame frameOf(float zoom, float shift) {
  HorizontalFrame f;
  // Invalid zoom or shift leave the frame's own defaults.
  if (std::isfinite(zoom) && zoom > 0) f.zoom = zoom;
  if (std::isfinite(shift)) f.shift = shift;
  return f;
}
}  // namespace

HorizontalFrame liveFrame(const std::vector<float>& t, const FrozenViewValues& frozen, float width) {
  float tf = 0, tv = 0;
  if (!frozen.active || !entry(t, frozen.frozenTimeIndex, tf) || !entry(t, frozen.viewTimeIndex, tv)) return {};
  // Example: entries 1e-3 and 0.5e-3 give zoom 2; a delay difference of 0.5e-3 with width 1000
  // shifts by 0.5e-3 × 1000 / 1e-2 = 50.
  return frameOf(tf / tv, (frozen.frozenDelay - frozen.viewDelay) * width / (tf * 10));
}

HorizontalFrame referenceFrame(const std::vector<float>& t, int referenceIndex, int currentIndex,
                               const FrozenViewValues& frozen, float width) {
  float tr = 0, tv = 0;
  if (!entry(t, referenceIndex, tr)) return {};
  // Without a frozen view the reference only scales against the current time base; with one it
  // scales against the view scale and shifts by the frozen delay difference measured in the
  // reference's scale.
  if (!frozen.active) {
    if (!entry(t, currentIndex, tv)) return {};
    return frameOf(tr / tv, 0);
  }
  if (!entry(t, frozen.viewTimeIndex, tv)) return {};
  return frameOf(tr / tv, (frozen.frozenDelay - frozen.viewDelay) * width / (tr * 10));
}

bool sampleUnderCursor(const Vertex2* v, size_t count, float screenX, const HorizontalFrame& frame, float width,
                       int& index, float& value) {
  if (v == nullptr || count < 2) return false;
  const float x = frame.invert(screenX, width);
  const float span = v[count - 1].x - v[0].x;
  const float last = static_cast<float>(count - 1);
  // Assumes evenly spaced vertices: x 0 to 100 over five vertices and x = 30 give f = 1.2, so
  // index 1 and value 0.8·y1 + 0.2·y2; a zero span maps to the first vertex.
  float f = span != 0 ? (x - v[0].x) * last / span : 0.0f;
  if (!std::isfinite(f)) f = 0;
  f = std::clamp(f, 0.0f, last);
  const size_t i = static_cast<size_t>(std::floor(f));
  const float r = f - static_cast<float>(i);
  index = static_cast<int>(i);
  value = i + 1 >= count ? v[count - 1].y : (1 - r) * v[i].y + r * v[i + 1].y;
  return true;
}

}  // namespace tarvo
