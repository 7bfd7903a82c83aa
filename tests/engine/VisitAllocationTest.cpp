// The scene-graph traversal allocates nothing on a steady frame: counted with a replaced global
// operator new around one visit of a small tree (children before and after their parents, three
// levels deep) once a first frame has warmed the traversal up.
#include "EngineFixture.h"
#include "tests/support/AllocationCounter.h"

namespace {
using testalloc::allocations;
using testalloc::counting;
}  // namespace

using namespace eng;

namespace {

class VisitAllocations : public enginetest::HeadlessTest {};

TEST_F(VisitAllocations, TheCounterSeesAnAllocation) {
  counting = true;
  allocations = 0;
  auto* v = new int(1);
  counting = false;
  delete v;
  EXPECT_EQ(allocations.load(), 1);
}

TEST_F(VisitAllocations, ASteadyFrameVisitsTheTreeWithoutAllocating) {
  Scene* scene = runScene();
  for (int i = 0; i < 4; ++i) {
    Node* branch = Node::create();
    scene->addChild(branch, i - 2);
    for (int j = 0; j < 5; ++j) {
      Node* twig = Node::create();
      branch->addChild(twig, j % 3 - 1);
      for (int k = 0; k < 3; ++k) twig->addChild(Node::create(), k - 1);
    }
  }
  frames(2);
  Renderer& renderer = *director().getRenderer();
  auto visitOnce = [&] {
    allocations = 0;
    counting = true;
    scene->visit(renderer, Mat4::identity(), 0);
    counting = false;
    renderer.clearQueue();
    return allocations.load();
  };
  visitOnce();  // the renderer's own lists reach their size
  EXPECT_EQ(visitOnce(), 0);
  EXPECT_EQ(visitOnce(), 0);
}

}  // namespace
