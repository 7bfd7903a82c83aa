// A headless director (no window, no GL) with the build tree's resources, a model, a manual
// clock that moves with the frames, a registry of its own and a controller parented to a plain
// scene; plus a test menu whose rows are a label and a button each.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/AnalyzerModel.h"
#include "engine/Engine.h"
#include "engine/services/Clock.h"
#include "engine/ui/UI.h"
#include "menus/framework/AlertViewLayer.h"
#include "menus/framework/MenuBar.h"
#include "menus/framework/MenuController.h"
#include "menus/framework/MenuLayer.h"
#include "menus/framework/PickerViewMenu.h"

namespace menutest {

// Rows of (label, button); the count is set before init.
class RowsMenu : public tarvo::MenuLayer {
 public:
  static RowsMenu* create(const tarvo::MenuContext& c, int rows) {
    RowsMenu* m = new RowsMenu();
    m->setContext(c);
    m->rows_ = rows;
    if (!m->init()) {
      m->release();
      return nullptr;
    }
    m->autorelease();
    return m;
  }
  bool init() override {
    if (!MenuLayer::init()) return false;
    for (int i = 0; i < rows_; ++i) {
      eng::ui::Layout* row = tarvo::makeRow();
      row->addChild(tarvo::makeLabel("ROW " + std::to_string(i) + ": ", fontSize()));
      eng::ui::Button* b = tarvo::makeButton("VALUE", fontSize());
      buttons.push_back(b);
      row->addChild(b);
      addRow(row);
    }
    return true;
  }
  void refresh() override { ++refreshes; }
  std::vector<eng::ui::Button*> buttons;
  int refreshes = 0;

 private:
  int rows_ = 0;
};

// Records what the controller asks of the acquisition controller.
struct RecordingAcquisition : tarvo::AcquisitionControl {
  std::vector<std::string> calls;
  void requestStop() override { calls.push_back("stop"); }
  void requestReconfigure(bool reset) override { calls.push_back(reset ? "reconfigure+reset" : "reconfigure"); }
  void runAcquisition() override { calls.push_back("run"); }
  void singleShot() override { calls.push_back("single"); }
};

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::FileUtils::getInstance().setResourceRoot(TARVO_BINARY_DIR);
    eng::FileUtils::getInstance().setSearchPaths({"res/desktop/sd", "res", ""});
    startDirector(eng::Size(960, 640));
  }
  void TearDown() override {
    if (controller) controller->detach();
    eng::Director::getInstance()->reset();
    eng::AutoreleasePool::instance().clear();
    controller.reset();
  }

  void startDirector(eng::Size size, int sizeClass = 3) {
    eng::Director::getInstance()->initHeadless(size);
    model.runtime.displaySizeClass = sizeClass;
    scene = eng::Scene::create();
    eng::Director::getInstance()->runWithScene(scene);
    controller = std::make_unique<tarvo::MenuController>(model, clock, registry);
    controller->setAcquisitionControl(&acquisition);
    controller->attach(scene);
    frames(1);
  }

  // Frames of 1/60 s; the clock moves with them.
  void frames(int n, float dt = 1.f / 60) {
    for (int i = 0; i < n; ++i) {
      clock.advanceMs(static_cast<int64_t>(dt * 1000 + 0.5f));
      eng::Director::getInstance()->stepFrame(dt);
    }
  }
  void seconds(float s) { frames(static_cast<int>(s * 60 + 0.5f)); }
  eng::EventDispatcher& input() { return *eng::Director::getInstance()->getEventDispatcher(); }
  void tap(eng::Vec2 p, int id = 0) {
    input().touchesBegan(id, p);
    input().touchesEnded(id, p);
  }
  RowsMenu* rowsMenu(int rows) { return RowsMenu::create(controller->context(), rows); }

  // A node's rectangle in world coordinates.
  static eng::Rect world(const eng::Node* n) {
    const eng::Vec2 a = n->convertToWorldSpace(eng::Vec2());
    const eng::Vec2 b = n->convertToWorldSpace(eng::Vec2(n->getContentSize().width, n->getContentSize().height));
    return eng::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
  }
  static eng::Vec2 centre(const eng::Node* n) {
    const eng::Rect r = world(n);
    return eng::Vec2(r.getMidX(), r.getMidY());
  }

  tarvo::AnalyzerModel model;
  eng::ManualClock clock;
  tarvo::MenuRegistry registry;
  RecordingAcquisition acquisition;
  std::unique_ptr<tarvo::MenuController> controller;
  eng::Scene* scene = nullptr;
};

}  // namespace menutest
