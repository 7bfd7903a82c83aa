#include "display/cursors/CursorReadouts.h"

#include <cmath>

#include "core/AnalyzerModel.h"
#include "core/ValueFormat.h"
#include "display/cursors/CursorGeometry.h"

namespace tarvo {

namespace {

const std::string DASHES = "--";
const char* const DELTA = "\xCE\x94";     // Δ
const char* const DEGREE = "\xC2\xB0";    // °
const char* const INFINITY_SIGN = "\xE2\x88\x9E";  // ∞

// Cursor positions that lie more than half a point outside the plot do not read.
constexpr float OUTSIDE_TOLERANCE = 0.5f;

std::string fixed2(float v) { return std::isfinite(v) ? formatFixed2(v) : DASHES; }
std::string autoText(float v) { return std::isfinite(v) ? formatAuto(v) : DASHES; }

// The read-out quantisation: v cut to whole steps of s.
float q(float v, float s) { return std::trunc(v / s) * s; }

float watt(float dbm) { return AnalyzerModel::dBmToMilliwatt(dbm) * 0.001f; }

ReadoutColor colorOf(const Relaxed<uint8_t> (&rgb)[3]) { return {rgb[0], rgb[1], rgb[2]}; }
ReadoutColor colorOf(const Relaxed<uint8_t> (&rgba)[4]) { return {rgba[0], rgba[1], rgba[2]}; }

ReadoutColor traceColor(const AnalyzerModel& m, int type) { return colorOf(m.spectrum.traceColors[type - 1]); }

ReadoutColor channelColor(const AnalyzerModel& m) {
  return m.power.activeChannel == 1 ? colorOf(m.referenceChannel.color) : colorOf(m.powerChannel.color);
}

float channelOffset(const AnalyzerModel& m) {
  return m.power.activeChannel == 1 ? m.referenceChannel.verticalOffset : m.powerChannel.verticalOffset;
}

bool isTraceRowType(int type) { return type >= TRACE_RAW && type <= TRACE_MIN_HOLD; }

// Everything the formulas share.
struct Terms {
  float W = 0, H = 0;    // the plot's inner size
  float qx = 0, qy = 0;  // quantisation steps
  int a = 0, b = 1;      // active and other cursor
  float X[2] = {}, Y[2] = {};
  float o = 0;           // attenuation offset
  bool milliwatt = false;
};

// A position that reads: finite and inside [0, limit] (within the tolerance); else not a number.
float readable(float p, float limit) {
  if (!std::isfinite(p) || p < -OUTSIDE_TOLERANCE || p > limit + OUTSIDE_TOLERANCE) return notAvailable();
  return p;
}

// The sample of trace slot `value` under cursor k, or not a number when none was taken.
float sampleUnder(const AnalyzerModel& m, const Terms& t, int k, int value) {
  if (m.cursorSamples.sampleCount < 2 || std::isnan(t.X[k])) return notAvailable();
  return m.cursorSamples.cursors[k].values[value];
}

void amplitudeRow(ReadoutPair& row, const Terms& t, float p, float q, ReadoutColor color) {
  row.shown = true;
  row.color = color;
  if (t.milliwatt) {
    const float wp = watt(p + t.o), wq = watt(q + t.o);
    row.position = std::string("@W:") + autoText(wp) + "W";
    row.difference = std::string(DELTA) + "W:" + autoText(std::fabs(wq - wp)) + "W";
  } else {
    row.position = "@dBm:" + fixed2(p + t.o) + "dBm";
    row.difference = std::string(DELTA) + "dBm:" + fixed2(std::fabs(q - p)) + "dBm";
  }
}

// PHASE (full = 360) or RATIO (full = 100) of the X pair, over the grid or the X reference pair.
void xFraction(const AnalyzerModel& m, const Terms& t, float full, const char* unitName, const char* sign,
               ReadoutPair& out) {
  float value, delta;
  if (m.cursors.verticalReference == 1) {
    const float r1 = readable(m.cursors.cursorPositions[6], t.W), r2 = readable(m.cursors.cursorPositions[7], t.W);
    if (r1 == r2) {
      value = delta = notAvailable();
    } else {
      const float period = q(r2 - r1, t.qx);
      value = q(t.X[t.a] - r1, t.qx) / period * full;
      delta = std::fabs(q(t.X[1] - t.X[0], t.qx)) / period * full;
    }
  } else {
    value = q(t.X[t.a], t.qx) * (2.0f * full) / t.W - full;
    delta = std::fabs(q(t.X[1] - t.X[0], t.qx) * (2.0f * full) / t.W);
  }
  out.position = std::string("@") + unitName + ":" + autoText(value) + sign;
  out.difference = std::string(DELTA) + unitName + ":" + autoText(delta) + sign;
}

// Frequency under the X cursors of the spectrum views.
void xFrequency(const AnalyzerModel& m, const Terms& t, ReadoutPair& out) {
  const bool five = m.currentBand() == BAND_5G;
  const float start = five ? BAND_5G_START_MHZ : BAND_2G4_START_MHZ;
  const float stop = five ? BAND_5G_END_MHZ : BAND_2G4_END_MHZ;
  const float hzPerPoint = (stop - start) * 1e6f / t.W;
  const float f = q(t.X[t.a], t.qx) * hzPerPoint + start * 1e6f;
  const float delta = std::fabs(q(t.X[t.a] - t.X[t.b], t.qx)) * hzPerPoint;
  out.position = "@Hz: " + autoText(f) + "Hz";
  out.difference = std::string(DELTA) + "Hz: " + autoText(delta) + "Hz";
}

// Time under the X cursors of the power view, or its inverse with the reference switch set.
void xTime(const AnalyzerModel& m, const Terms& t, ReadoutPair& out) {
  const auto info = m.deviceInfo();
  const float T = info->timebaseTable.empty() ? 1.0f : float(TIMEBASE_DIVISIONS) * m.secondsPerDivision();
  const float zero = std::min(t.W, t.W / 2.0f - t.W / T * m.power.triggerDelay);
  const float ta = q(t.X[t.a] - zero, t.qx) * T / t.W;
  const float tb = q(t.X[t.b] - zero, t.qx) * T / t.W;
  if (m.cursors.verticalReference == 1) {
    const float f = ta == 0.0f ? 0.0f : 1.0f / std::fabs(ta);
    out.position = "@t: " + autoText(f) + "Hz";
    if (tb == ta) out.difference = std::string(DELTA) + "t: " + INFINITY_SIGN + " Hz";
    else out.difference = std::string(DELTA) + "t: " + autoText(1.0f / std::fabs(tb - ta)) + "Hz";
  } else {
    out.position = "@t: " + autoText(ta) + "s";
    out.difference = std::string(DELTA) + "t: " + autoText(std::fabs(tb - ta)) + "s";
  }
}

// Trace view or power mode with the X pair.
void xCursorReadouts(const AnalyzerModel& m, const Terms& t, bool power, CursorReadouts& out) {
  out.x.shown = true;
  out.x.color = power ? channelColor(m) : traceColor(m, TRACE_RAW);
  switch (m.cursors.verticalReadout) {
    case 1: xFraction(m, t, 360.0f, power ? "t" : "Hz", DEGREE, out.x); break;
    case 2: xFraction(m, t, 100.0f, power ? "t" : "Hz", "%", out.x); break;
    default:
      if (power) xTime(m, t, out.x);
      else xFrequency(m, t, out.x);
      break;
  }

  if (power) {
    amplitudeRow(out.rows[0], t, sampleUnder(m, t, t.a, 0), sampleUnder(m, t, t.b, 0), channelColor(m));
    return;
  }
  for (int s = 0; s < 3; ++s) {
    const int type = sanitizeTraceType(m.spectrum.traceTypes[s]);
    if (!isTraceRowType(type)) continue;
    amplitudeRow(out.rows[s], t, sampleUnder(m, t, t.a, type - 1), sampleUnder(m, t, t.b, type - 1),
                 traceColor(m, type));
  }
}

// Trace view or power mode with the Y pair: row 1.
void yCursorReadouts(const AnalyzerModel& m, const Terms& t, bool power, CursorReadouts& out) {
  ReadoutPair& row = out.rows[0];
  const int readout = m.cursors.horizontalReadout;
  if (readout != 0 && readout != 2) return;  // 1 shows nothing: the labels keep their texts
  row.shown = true;
  row.color = READOUT_ORANGE;
  if (power) {
    row.color = channelColor(m);
  } else {
    for (int s = 0; s < 3; ++s) {
      const int type = sanitizeTraceType(m.spectrum.traceTypes[s]);
      if (!isTraceRowType(type)) continue;
      row.color = traceColor(m, type);
      break;
    }
  }

  if (readout == 2) {
    float value, delta;
    if (m.cursors.horizontalReference == 1) {
      const float r1 = readable(m.cursors.cursorPositions[4], t.H), r2 = readable(m.cursors.cursorPositions[5], t.H);
      if (r1 == r2) {
        value = delta = notAvailable();
      } else {
        const float period = q(r2 - r1, t.qy);
        value = q(t.Y[t.a] - r1, t.qy) / period * 100.0f;
        delta = std::fabs(q(t.Y[1] - t.Y[0], t.qy)) / period * 100.0f;
      }
    } else {
      value = q(t.Y[t.a], t.qy) * 100.0f / t.H;
      delta = std::fabs(q(t.Y[1] - t.Y[0], t.qy) * 100.0f / t.H);
    }
    if (t.milliwatt) {
      row.position = "@W:" + autoText(value) + "%";
      row.difference = std::string(DELTA) + "W:" + autoText(delta) + "%";
    } else {
      row.position = "@dBm:" + fixed2(value) + "%";
      row.difference = std::string(DELTA) + "dBm:" + fixed2(delta) + "%";
    }
    return;
  }

  const auto info = m.deviceInfo();
  const int band = m.currentBand();
  const float lo = power ? info->powerMinDbm : info->minDbm(band);
  const float hi = power ? info->powerMaxDbm : info->maxDbm(band);
  const float v = power ? channelOffset(m) : 0.0f;
  auto amplitude = [&](int k) { return q(t.Y[k] - v, t.qy) * (hi - lo) / t.H + lo + t.o; };
  const float aa = amplitude(t.a), ab = amplitude(t.b);
  if (t.milliwatt) {
    const float wa = watt(aa), wb = watt(ab);
    row.position = "@W:" + autoText(wa) + "W";
    row.difference = std::string(DELTA) + "W:" + autoText(std::fabs(wb - wa)) + "W";
  } else {
    row.position = "@dBm:" + fixed2(aa) + "dBm";
    row.difference = std::string(DELTA) + "dBm:" + fixed2(std::fabs(ab - aa)) + "dBm";
  }
}

// Waterfall view: frequency on the X labels, the age of the rows under the Y cursors on row 1.
void waterfallReadouts(const AnalyzerModel& m, const Terms& t, CursorReadouts& out) {
  out.x.shown = true;
  out.x.color = READOUT_RED;
  xFrequency(m, t, out.x);

  ReadoutPair& row = out.rows[0];
  row.shown = true;
  row.color = READOUT_ORANGE;
  const auto info = m.deviceInfo();
  const int band = m.currentBand();
  const int option = m.spectrum.waterfallOption;
  const float d = option == 1 ? 2.0f : (option == 2 ? 5.0f : 1.0f);
  const float sweep = float(info->packetsPerSweep(band)) * info->sweepPeriod(band);
  // The full height shows 500 ÷ d sweeps: the same time the scale label's divisions add up to.
  const float secondsPerPoint = (500.0f / d) * sweep / t.H;
  const float ta = -q(t.Y[t.a] - t.H, t.qy) * secondsPerPoint;
  const float tb = -q(t.Y[t.b] - t.H, t.qy) * secondsPerPoint;
  row.position = "@t: " + autoText(ta) + "s";
  row.difference = std::string(DELTA) + "t: " + autoText(std::fabs(tb - ta)) + "s";
}

void resetPair(ReadoutPair& p) {
  p.shown = false;
  p.position.clear();
  p.difference.clear();
  p.color = {};
}

}  // namespace

void computeCursorReadouts(const AnalyzerModel& m, const ReadoutArea& area, CursorReadouts& out) {
  resetPair(out.x);
  for (ReadoutPair& r : out.rows) resetPair(r);

  Terms t;
  t.W = area.visibleWidth - 2.0f;
  t.H = area.visibleHeight - area.menuBarHeight - 2.0f;
  t.qx = t.W / 1000.0f;
  t.qy = t.H / 800.0f;
  t.a = activeCursorOf(m);
  t.b = 1 - t.a;
  for (int k = 0; k < 2; ++k) {
    t.X[k] = readable(m.cursors.cursorPositions[k], t.W);
    t.Y[k] = readable(m.cursors.cursorPositions[2 + k], t.H);
  }
  t.o = m.attenuationOffsetDb();
  t.milliwatt = m.common.unitsMilliwatt != 0;

  const CursorView view = cursorViewOf(m);
  if (view == CursorView::WATERFALL) {
    waterfallReadouts(m, t, out);
    return;
  }
  const bool power = view == CursorView::POWER;
  // The X pair unless the cursor menu chose the Y pair (the labels the scene lays out).
  const bool xPair = m.cursors.cursorSelect != 0 || m.cursors.cursorFlag == 0;
  if (xPair) xCursorReadouts(m, t, power, out);
  else yCursorReadouts(m, t, power, out);
}

}  // namespace tarvo
