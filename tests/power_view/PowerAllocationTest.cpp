// The power layers' steady frames allocate nothing: fading captures, the cursor samples, the
// markers and a read-out panel with two measurements. Counted with a replaced global operator
// new around the layers' own update and draw (new captures allocate their vertex lists, once).
#include <vector>

#include "PowerViewFixture.h"
#include "core/LockOrder.h"
#include "tests/support/AllocationCounter.h"

using namespace tarvo;
using namespace powertest;
using testalloc::allocations;
using testalloc::counting;

namespace {

class PowerAllocations : public PowerViewTest {
 protected:
  long frameOf(eng::Node* layer) {
    eng::Renderer& r = *eng::Director::getInstance()->getRenderer();
    allocations = 0;
    counting = true;
    layer->update(1.f / 60);
    layer->draw(r, layer->getNodeToWorldTransform(), 0);
    counting = false;
    r.clearQueue();
    return allocations.load();
  }
};

TEST_F(PowerAllocations, SteadyFramesOfBothLayersAllocateNothing) {
  PowerLayer* trace = place(PowerLayer::create(model));
  PowerUIAndTouchLayer* ui = place(PowerUIAndTouchLayer::create(model));
  model.cursors.cursorsShown = 1;
  model.power.measurementSlots[0] = 17;
  model.power.measurementSlots[1] = 19;
  model.powerMeasurements[17] = -3;
  model.powerMeasurements[19] = -21;
  for (int k = 0; k < 20; ++k) capture(std::vector<float>(1000, -20.0f - float(k)));
  frames(5);
  for (int f = 0; f < 30; ++f) {
    EXPECT_EQ(frameOf(trace), 0) << "trace frame " << f;
    EXPECT_EQ(frameOf(ui), 0) << "read-out frame " << f;
  }
  // Roll frames too.
  model.power.timebaseIndex = 1;
  roll(std::vector<float>(1500, -25));
  frames(2);
  EXPECT_EQ(frameOf(trace), 0);
  EXPECT_EQ(frameOf(ui), 0);
}

}  // namespace
