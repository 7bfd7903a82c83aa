// Found by the misbehaving-accessory run under ThreadSanitizer (a SEGV in PickerViewMenu::onExit):
// closing the menus fades them out for a moment, and a tap on a button of the fading menu still
// opened its picker. The picker then sat alone on a new stack while the menu that opened it (its
// data source and delegate) was removed and destroyed; closing the picker called the dead
// delegate. The picker now keeps the menu that feeds it alive for as long as it lives.
#include <functional>
#include <string>

#include "menus/framework/MenuFixture.h"

namespace {

int g_openersAlive = 0;
int g_closesSeen = 0;

// A menu with one button that opens a one-wheel picker fed and watched by the menu itself.
class OpenerMenu : public tarvo::MenuLayer, public tarvo::PickerViewDataSource, public tarvo::PickerViewDelegate {
 public:
  static OpenerMenu* create(const tarvo::MenuContext& c) { return tarvo::createMenu<OpenerMenu>(c); }
  OpenerMenu() { ++g_openersAlive; }
  ~OpenerMenu() override { --g_openersAlive; }
  bool init() override {
    if (!MenuLayer::init()) return false;
    eng::ui::Layout* row = tarvo::makeRow();
    button = tarvo::makeButton("PICK", fontSize());
    button->addTouchEventListener([this](eng::Ref*, eng::ui::TouchEventType t) {
      if (t != eng::ui::TouchEventType::ENDED) return;
      tarvo::PickerViewMenu* p = tarvo::PickerViewMenu::create(context());
      p->setDataSource(this);
      p->setDelegate(this);
      context().controller->pushMenu(p, eng::Rect());
    });
    row->addChild(button);
    addRow(row);
    return true;
  }
  int numberOfComponents() override { return 1; }
  int numberOfRows(int) override { return 5; }
  std::string titleForRow(int, int row) override { return std::to_string(row); }
  void pickerDidClose(tarvo::PickerViewMenu*) override { ++g_closesSeen; }
  eng::ui::Button* button = nullptr;
};

class PickerOfAClosingMenu : public menutest::MenuTest {};

TEST_F(PickerOfAClosingMenu, OutlivesNothingItNeeds) {
  OpenerMenu* opener = OpenerMenu::create(controller->context());
  ASSERT_NE(opener, nullptr);
  controller->pushMenu(opener, eng::Rect(430, 75, 75, 75));
  seconds(0.6f);
  const eng::Vec2 at = centre(opener->button);

  controller->closeAll(true);  // Escape: the menu fades out
  frames(2);
  tap(at);  // a quick tap on the fading menu's button
  seconds(1.0f);  // the fade ends, the menu leaves the scene
  ASSERT_EQ(controller->menuCount(), 1u);
  ASSERT_NE(dynamic_cast<tarvo::PickerViewMenu*>(controller->topMenu()), nullptr) << "the tap opened the picker";
  EXPECT_EQ(g_openersAlive, 1) << "the picker's data source and delegate were destroyed under it";

  controller->closeAll(false);  // the picker closes and tells its delegate
  frames(2);
  EXPECT_EQ(g_closesSeen, 1);
  EXPECT_EQ(g_openersAlive, 0) << "the menu is released with its picker";
}

}  // namespace
