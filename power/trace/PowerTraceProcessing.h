// What the power trace does with the samples before any GL is involved.
//
// Vertex lists keep x in layer points and y in dBm; the layer maps dBm to the screen with its
// model-view matrix, so a new power range or channel offset costs nothing per vertex.
//
//   roll       the newest min(S, N) samples of the stream, newest at the right edge, spaced
//              W / (N - 1) apart, so a short history grows in from the right;
//   capture    more than 400 samples: one vertex per sample across the width; 2 to 400: the
//              chord-length spline through the samples, four vertices per interval plus the end
//              vertex, with every interval whose cubic swings more than 10 % of its rise beyond
//              its end values drawn straight; fewer than 2: nothing.
//
// Samples that are not finite never reach the spline or GL: NaN repeats the previous finite
// sample (the first finite one at the start), infinities are pinned far outside any power range,
// and a capture with no finite sample at all gets an empty list.
//
// Persistence: every frame the older captures fade by frame delta / P, the newest stays at 1,
// and captures whose alpha reached 0 leave the three lists (samples, vertices, alphas) together.
#pragma once

#include <cstddef>
#include <vector>

#include "core/AnalyzerModel.h"

namespace tarvo {

constexpr int SPLINE_MAX_SAMPLES = 400;
// Where an infinite sample is drawn (far beyond every accessory's power range).
constexpr float POWER_SAMPLE_LIMIT_DBM = 1000.0f;

// The vertex list of a roll stream: samplesPerScreen (N) below 2, or fewer than 2 samples, give
// an empty list.
void buildRollVertices(const float* samples, size_t count, int samplesPerScreen, float width,
                       std::vector<Vertex2>& out);
// The vertex list of one triggered capture.
void buildCaptureVertices(const float* samples, size_t count, float width, std::vector<Vertex2>& out);

// Processing of new data in `block` (the caller holds powerMutex for the model's blocks).
// Roll: rebuilds processedRollingHistory from rollingHistory. Triggered: builds the vertex lists
// of the captures not yet processed and appends alpha 1.0 for each. Returns the number of
// vertex lists built.
size_t processRoll(PowerHistory& block, int samplesPerScreen, float width);
size_t processNewCaptures(PowerHistory& block, float width);
// Rebuilds every vertex list for a new width, keeping the alphas (a resize or a new layer).
void reprocessAll(PowerHistory& block, int samplesPerScreen, float width);

// The persistence P in seconds: persistSeconds, or the time one capture takes to arrive
// (packetsPerTrace x packetPeriod) plus 10 microseconds when that is longer.
float persistenceSeconds(float persistSeconds, int packetsPerTrace, float packetPeriod);
// The alpha step of one frame; a persistence that is 0 or not a number fades in one frame.
float fadeStep(float frameDelta, float persistence);

// One frame of persistence on a triggered block: alpha gets one entry per vertex list (new ones
// 1.0); `drawn` receives the alpha each remaining capture is drawn with this frame (0: not
// drawn); then the newest alpha is set to 1, the older ones decrease by `step`, and the captures
// up to the last one that had expired (alpha <= 0) are removed from history, processedHistory
// and alpha together. Returns how many were removed.
size_t advancePersistence(PowerHistory& block, float step, std::vector<float>& drawn);

// The horizontal re-framing of a drawing pass: a vertex x lands at
// W / 2 + zoom x (x - W / 2) + zoom x shift.
struct HorizontalFrame {
  float zoom = 1.0f;
  float shift = 0.0f;
  float apply(float x, float width) const { return width / 2 + zoom * (x - width / 2) + zoom * shift; }
  // The stored x drawn at screen x (the inverse of apply).
  float invert(float screenX, float width) const {
    return screenX / zoom + (1 - 1 / zoom) * width / 2 - shift;
  }
};

struct FrozenViewValues {
  bool active = false;
  float frozenDelay = 0, viewDelay = 0;
  int frozenTimeIndex = -1, viewTimeIndex = -1;
};
FrozenViewValues readFrozenView(const FrozenPowerView& view);

// The live trace: identity, unless a frozen view is active and its two time indices are in
// the table; then zoom = T[frozen] / T[view] and shift = (frozen delay - view delay) x W /
// (T[frozen] x 10).
HorizontalFrame liveFrame(const std::vector<float>& timebases, const FrozenViewValues& frozen, float width);
// The reference: zoom = T[reference] / T[current] without a frozen view, T[reference] / T[view]
// with shift (frozen delay - view delay) x W / (T[reference] x 10) while one is active. Any
// index outside the table, or a table entry that gives no finite positive zoom, draws it 1:1.
HorizontalFrame referenceFrame(const std::vector<float>& timebases, int referenceIndex, int currentIndex,
                               const FrozenViewValues& frozen, float width);

// The value of a vertex list under screen x: x is mapped back through `frame`, then the
// fractional index between the first and last vertex (clamped to the list) interpolates the two
// neighbouring vertices. False when the list has fewer than 2 vertices.
bool sampleUnderCursor(const Vertex2* vertices, size_t count, float screenX, const HorizontalFrame& frame,
                       float width, int& index, float& value);

}  // namespace tarvo
