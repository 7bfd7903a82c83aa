// The power layers against a packet thread that appends captures and roll samples and resets
// the stores, as the packet handler and the controller's store reset do (ThreadSanitizer runs
// this suite).
#include <atomic>
#include <thread>
#include <vector>

#include "PowerViewFixture.h"
#include "core/LockOrder.h"

using namespace tarvo;
using namespace powertest;

namespace {

TEST_F(PowerViewTest, LayersDrawWhileThePacketThreadAppendsAndResets) {
  PowerLayer* trace = place(PowerLayer::create(model));
  place(PowerUIAndTouchLayer::create(model));
  model.cursors.cursorsShown = 1;
  model.power.measurementSlots[0] = 17;
  std::atomic<bool> stop{false};
  std::thread packets([&] {
    std::vector<float> c(1000, -20);
    for (int k = 0; !stop; ++k) {
      {
        ModelLock lock(model, LOCK_POWER);
        if (k % 50 == 49) {
          model.resetPowerData();
        } else {
          c[size_t(k % 1000)] = -35;
          model.powerTraces().push_back(c);
          auto& r = model.rollSamples();
          r.insert(r.end(), c.begin(), c.begin() + 100);
          if (r.size() > ROLL_SAMPLES_MAX) r.erase(r.begin(), r.end() - ROLL_SAMPLES_MAX);
          // The measurement engine stores each field whole (the read-out reads without a lock).
          std::atomic_ref<float>(model.powerMeasurements[17]).store(float(-k % 40), std::memory_order_relaxed);
        }
        model.powerDataChanged = true;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });
  for (int f = 0; f < 240; ++f) {
    if (f == 120) model.power.timebaseIndex = 1;  // roll from here on
    frames(1);
  }
  stop = true;
  packets.join();
  frames(2);
  ModelLock lock(model, LOCK_POWER);
  EXPECT_EQ(model.live.processedHistory.size(), model.live.alpha.size());
  EXPECT_LE(model.live.processedHistory.size(), model.live.history.size());
  EXPECT_GT(trace->vertexListsBuilt(), 0u);
}

}  // namespace
