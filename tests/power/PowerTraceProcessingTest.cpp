// The power trace's processing without GL: vertex lists, persistence, re-framing, cursor
// sampling, and what bad samples and tables turn into.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "power/trace/PowerTraceProcessing.h"

using namespace tarvo;

namespace {

constexpr float W = 958;

std::vector<float> ramp(size_t n, float from = -40, float to = 0) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = from + (to - from) * float(i) / float(std::max<size_t>(n - 1, 1));
  return v;
}

TEST(PowerRoll, AShortHistoryGrowsInFromTheRightEdge) {
  const std::vector<float> s = ramp(10);
  std::vector<Vertex2> v;
  buildRollVertices(s.data(), s.size(), 240, W, v);
  ASSERT_EQ(v.size(), 10u);
  EXPECT_FLOAT_EQ(v.back().x, W);
  EXPECT_NEAR(v.back().x - v.front().x, 9 * W / 239, 1e-3);
  EXPECT_FLOAT_EQ(v.front().y, -40);
  EXPECT_FLOAT_EQ(v.back().y, 0);
}

TEST(PowerRoll, AFullStreamShowsTheNewestScreen) {
  const std::vector<float> s = ramp(2000);
  std::vector<Vertex2> v;
  buildRollVertices(s.data(), s.size(), 240, W, v);
  ASSERT_EQ(v.size(), 240u);
  EXPECT_FLOAT_EQ(v.front().x, 0);
  EXPECT_FLOAT_EQ(v.front().y, s[2000 - 240]);
  EXPECT_FLOAT_EQ(v.back().y, s.back());
}

TEST(PowerCapture, VertexCountsAroundTheSplineLimit) {
  struct Case {
    size_t samples, vertices;
  } cases[] = {{401, 401}, {400, 1597}, {2, 5}, {1000, 1000}, {1, 0}, {0, 0}};
  for (const Case& c : cases) {
    const std::vector<float> s = ramp(c.samples);
    std::vector<Vertex2> v;
    buildCaptureVertices(s.data(), s.size(), W, v);
    EXPECT_EQ(v.size(), c.vertices) << c.samples << " samples";
    if (!v.empty()) {
      EXPECT_FLOAT_EQ(v.front().x, 0) << c.samples;
      EXPECT_FLOAT_EQ(v.back().x, W) << c.samples;
    }
  }
}

TEST(PowerCapture, AStepIsDrawnWithoutRingingWhileFlatStretchesKeepTheirCubics) {
  std::vector<float> s(100, -40);
  for (size_t i = 50; i < 100; ++i) s[i] = 0;
  std::vector<Vertex2> v;
  buildCaptureVertices(s.data(), s.size(), W, v);
  ASSERT_EQ(v.size(), 4u * 99 + 1);
  // Interval 50 (sample 49 -> 50) rises from -40 to 0 without overshoot: monotonic.
  const size_t k = 50;
  for (int j = 0; j < 4; ++j) EXPECT_LT(v[4 * (k - 1) + size_t(j)].y, v[4 * (k - 1) + size_t(j) + 1].y) << j;
  // No vertex of a rising or falling interval leaves the range of its ends by more than 10 %.
  for (size_t i = 1; i < 100; ++i) {
    const float e0 = s[i - 1], e1 = s[i];
    if (std::fabs(e0 - e1) <= 1e-6f) continue;
    for (int j = 0; j < 4; ++j) {
      const float y = v[4 * (i - 1) + size_t(j)].y;
      EXPECT_GE(y, std::min(e0, e1) - 0.1f * std::fabs(e0 - e1));
      EXPECT_LE(y, std::max(e0, e1) + 0.1f * std::fabs(e0 - e1));
    }
  }
  // Far from the step the flat cubics are flat.
  for (size_t i : {5u, 20u, 80u, 95u})
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(v[4 * (i - 1) + size_t(j)].y, s[i], 1e-3) << i;
  // Next to the step the flat intervals keep their (ringing) cubics: not every vertex is flat.
  bool curved = false;
  for (int j = 1; j < 4; ++j) curved = curved || std::fabs(v[4 * 48 + size_t(j)].y + 40) > 1e-4f;
  EXPECT_TRUE(curved);
}

TEST(PowerCapture, SamplesThatAreNotFiniteNeverReachTheVertices) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const std::vector<std::vector<float>> captures = {
      {nan, -10, nan, -20, inf, -30, -inf, -5},
      std::vector<float>(401, -20),
      {nan, nan, -3},
  };
  for (auto c : captures) {
    if (c.size() == 401) c[200] = nan, c[201] = inf, c[0] = -inf;
    std::vector<Vertex2> v;
    buildCaptureVertices(c.data(), c.size(), W, v);
    ASSERT_FALSE(v.empty());
    for (const Vertex2& p : v) {
      EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
      EXPECT_LE(std::fabs(p.y), POWER_SAMPLE_LIMIT_DBM * 1.2f);
    }
  }
  // Nothing finite: nothing drawn; a single sample or none: nothing drawn.
  std::vector<float> allNan(50, nan);
  std::vector<Vertex2> v{{1, 1}};
  buildCaptureVertices(allNan.data(), allNan.size(), W, v);
  EXPECT_TRUE(v.empty());
  buildRollVertices(allNan.data(), allNan.size(), 240, W, v);
  EXPECT_TRUE(v.empty());
  const float one = -5;
  buildCaptureVertices(&one, 1, W, v);
  EXPECT_TRUE(v.empty());
  buildRollVertices(&one, 1, 240, W, v);
  EXPECT_TRUE(v.empty());
  buildCaptureVertices(nullptr, 0, W, v);
  EXPECT_TRUE(v.empty());
  // A stream with N below 2 (no discovery yet, a broken record) draws nothing.
  const std::vector<float> s = ramp(10);
  buildRollVertices(s.data(), s.size(), 1, W, v);
  EXPECT_TRUE(v.empty());
  buildRollVertices(s.data(), s.size(), 0, W, v);
  EXPECT_TRUE(v.empty());
}

// --- persistence -------------------------------------------------------------------------------

class Persistence : public ::testing::Test {
 protected:
  void add(size_t n = 3) {
    for (size_t i = 0; i < n; ++i) block.history.push_back(ramp(240));
    processNewCaptures(block, W);
  }
  // Frames in which the oldest capture is still drawn, until it leaves the lists.
  int framesShown(float step, int limit = 10000) {
    int shown = 0;
    for (int f = 1; f <= limit; ++f) {
      const size_t before = block.processedHistory.size();
      const size_t removed = advancePersistence(block, step, drawn);
      if (removed == 0 && drawn.size() == before && drawn[0] > 0) ++shown;
      if (removed > 0) return shown;
    }
    return -1;
  }
  PowerHistory block;
  std::vector<float> drawn;
};

TEST_F(Persistence, TwoSecondsAtSixtyFramesPerSecond) {
  const float step = fadeStep(1.f / 60, persistenceSeconds(2.0f, 1, 0.1f));
  EXPECT_NEAR(step, 1.f / 120, 1e-6);
  add(2);
  advancePersistence(block, step, drawn);
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_FLOAT_EQ(drawn[0], 1);
  EXPECT_FLOAT_EQ(drawn[1], 1);
  EXPECT_NEAR(block.alpha[0], 1 - 1.f / 120, 1e-6);
  EXPECT_FLOAT_EQ(block.alpha[1], 1);
  // Drawn for two seconds (the frame above included), then gone.
  const int frames = 1 + framesShown(step);
  EXPECT_GE(frames, 120);
  EXPECT_LE(frames, 121);
  // The newest capture is alone now and never fades.
  ASSERT_EQ(block.processedHistory.size(), 1u);
  for (int f = 0; f < 1000; ++f) advancePersistence(block, step, drawn);
  EXPECT_FLOAT_EQ(block.alpha[0], 1);
  EXPECT_EQ(block.history.size(), 1u);
}

TEST_F(Persistence, ACaptureTakesLongerThanThePersistenceOnSlowHardware) {
  struct Case {
    int packets;
    float seconds;
  } cases[] = {{6, 0.6f}, {1, 0.1f}};  // first and second generation, persistence 0
  for (const Case& c : cases) {
    block = PowerHistory{};
    const float p = persistenceSeconds(0.0f, c.packets, 0.1f);
    EXPECT_NEAR(p, c.seconds + 0.00001f, 1e-6);
    add(2);
    const int frames = framesShown(fadeStep(1.f / 60, p));
    EXPECT_GE(frames, int(c.seconds * 60) - 1) << c.packets;
    EXPECT_LE(frames, int(c.seconds * 60) + 1) << c.packets;
  }
  // A persistence that is 0 or not a number with no capture time fades in one frame.
  EXPECT_FLOAT_EQ(fadeStep(1.f / 60, persistenceSeconds(std::nanf(""), 0, 0.1f)), 1);
  EXPECT_FLOAT_EQ(fadeStep(1.f / 60, 0), 1);
}

TEST_F(Persistence, ExpiredCapturesLeaveAllThreeListsTogether) {
  add(3);
  block.history.push_back(ramp(240, 0, -40));  // arrived, not processed yet
  block.alpha[0] = 0;
  block.alpha[1] = -0.5f;  // older captures can only be more faded; both expired
  advancePersistence(block, 0.01f, drawn);
  EXPECT_EQ(block.processedHistory.size(), 1u);
  EXPECT_EQ(block.alpha.size(), 1u);
  ASSERT_EQ(block.history.size(), 2u);
  EXPECT_FLOAT_EQ(block.history.back().front(), 0);  // the unprocessed capture stayed
  EXPECT_EQ(drawn.size(), 1u);
  // The remaining capture is the newest and is processed next.
  EXPECT_EQ(processNewCaptures(block, W), 1u);
  EXPECT_EQ(block.processedHistory.size(), 2u);
  EXPECT_EQ(block.alpha.size(), 2u);
}

TEST_F(Persistence, CapturesWithTooFewPointsAreKeptButNotDrawn) {
  block.history.push_back({-3});
  block.history.push_back({});
  block.history.push_back(ramp(10));
  processNewCaptures(block, W);
  advancePersistence(block, 0.01f, drawn);
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_FLOAT_EQ(drawn[0], 0);
  EXPECT_FLOAT_EQ(drawn[1], 0);
  EXPECT_FLOAT_EQ(drawn[2], 1);
}

TEST_F(Persistence, AStoreEmptiedUnderTheLayerIsProcessedAfresh) {
  add(3);
  block.history.clear();
  block.history.push_back(ramp(50));
  EXPECT_EQ(processNewCaptures(block, W), 1u);
  EXPECT_EQ(block.processedHistory.size(), 1u);
  EXPECT_EQ(block.alpha.size(), 1u);
}

// --- re-framing and cursors ------------------------------------------------------------------

const std::vector<float> TABLE = {1, 0.5f, 0.1f, 0.01f, 0.001f, 0.0005f};

TEST(PowerFrames, AReferenceGrabbedAtOneMillisecondIsTwiceAsWideAtHalfAMillisecond) {
  const HorizontalFrame f = referenceFrame(TABLE, 4, 5, FrozenViewValues{}, W);
  EXPECT_FLOAT_EQ(f.zoom, 2);
  EXPECT_FLOAT_EQ(f.shift, 0);
  EXPECT_FLOAT_EQ(f.apply(W / 2, W), W / 2);  // stretched about the centre
  EXPECT_FLOAT_EQ(f.apply(W / 4, W), 0);
  EXPECT_FLOAT_EQ(f.apply(3 * W / 4, W), W);
  // The same time base: 1:1.
  EXPECT_FLOAT_EQ(referenceFrame(TABLE, 4, 4, FrozenViewValues{}, W).zoom, 1);
}

TEST(PowerFrames, AFrozenViewZoomsAndShiftsTheLiveTrace) {
  FrozenViewValues fz;
  fz.active = true;
  fz.frozenTimeIndex = 4;  // 1 ms/div: 10 ms on screen
  fz.viewTimeIndex = 5;    // 0.5 ms/div
  fz.frozenDelay = 0.001f;
  fz.viewDelay = 0;
  const HorizontalFrame f = liveFrame(TABLE, fz, W);
  EXPECT_FLOAT_EQ(f.zoom, 2);
  EXPECT_NEAR(f.shift, W / 10, 1e-3);  // 1 ms of 10 ms
  for (float x : {0.f, 100.f, W / 2, W}) EXPECT_NEAR(f.invert(f.apply(x, W), W), x, 1e-3);
  fz.active = false;
  EXPECT_FLOAT_EQ(liveFrame(TABLE, fz, W).zoom, 1);
}

TEST(PowerFrames, IndicesOutsideTheTableOrAnEmptyTableDrawOneToOne) {
  FrozenViewValues fz;
  fz.active = true;
  struct Case {
    std::vector<float> table;
    int ref, current, frozen, view;
  } cases[] = {
      {TABLE, 9, 1, 1, 1},   {TABLE, -1, 1, 1, 1},  {TABLE, 2, 17, 1, 1}, {{}, 0, 0, 0, 0},
      {TABLE, 2, 1, -3, 1},  {TABLE, 2, 1, 1, 40},  {{0, 0}, 0, 1, 0, 1},  {{std::nanf(""), 1}, 0, 1, 0, 1},
  };
  for (const Case& c : cases) {
    fz.frozenTimeIndex = c.frozen;
    fz.viewTimeIndex = c.view;
    for (const HorizontalFrame& f :
         {liveFrame(c.table, fz, W), referenceFrame(c.table, c.ref, c.current, FrozenViewValues{}, W)}) {
      EXPECT_TRUE(std::isfinite(f.zoom) && f.zoom > 0);
      EXPECT_TRUE(std::isfinite(f.shift));
    }
  }
  EXPECT_FLOAT_EQ(referenceFrame(TABLE, 9, 1, FrozenViewValues{}, W).zoom, 1);
  EXPECT_FLOAT_EQ(referenceFrame({}, 0, 0, FrozenViewValues{}, W).zoom, 1);
}

TEST(PowerCursors, SamplingAtTheEdgesAndBetweenSamples) {
  std::vector<Vertex2> v;
  const std::vector<float> s = {-40, -30, -20, -10};
  buildCaptureVertices(s.data(), s.size(), W, v);  // spline of a straight ramp: straight
  int index = -1;
  float value = 0;
  ASSERT_TRUE(sampleUnderCursor(v.data(), v.size(), 0, HorizontalFrame{}, W, index, value));
  EXPECT_EQ(index, 0);
  EXPECT_NEAR(value, -40, 1e-4);
  ASSERT_TRUE(sampleUnderCursor(v.data(), v.size(), W + 50, HorizontalFrame{}, W, index, value));
  EXPECT_EQ(index, int(v.size()) - 1);
  EXPECT_NEAR(value, -10, 1e-4);
  ASSERT_TRUE(sampleUnderCursor(v.data(), v.size(), -30, HorizontalFrame{}, W, index, value));
  EXPECT_NEAR(value, -40, 1e-4);
  ASSERT_TRUE(sampleUnderCursor(v.data(), v.size(), W / 2, HorizontalFrame{}, W, index, value));
  EXPECT_NEAR(value, -25, 1e-3);
  // Through a zoom of 2 the screen centre still samples the middle; a quarter in samples 3/8.
  HorizontalFrame zoom{2, 0};
  ASSERT_TRUE(sampleUnderCursor(v.data(), v.size(), W / 4, zoom, W, index, value));
  EXPECT_NEAR(value, -40 + 30 * 0.375f, 1e-3);
  // Fewer than two vertices: nothing.
  EXPECT_FALSE(sampleUnderCursor(v.data(), 1, 10, HorizontalFrame{}, W, index, value));
  EXPECT_FALSE(sampleUnderCursor(nullptr, 0, 10, HorizontalFrame{}, W, index, value));
}

TEST(PowerReprocess, ANewWidthRebuildsEveryListAndKeepsTheAlphas) {
  PowerHistory b;
  b.history = {ramp(240), ramp(600)};
  b.rollingHistory = ramp(30);
  processNewCaptures(b, 500);
  b.alpha[0] = 0.25f;
  reprocessAll(b, 240, W);
  ASSERT_EQ(b.processedHistory.size(), 2u);
  EXPECT_FLOAT_EQ(b.processedHistory[0].back().x, W);
  EXPECT_FLOAT_EQ(b.processedHistory[1].back().x, W);
  EXPECT_FLOAT_EQ(b.processedRollingHistory.back().x, W);
  EXPECT_FLOAT_EQ(b.alpha[0], 0.25f);
}

}  // namespace
