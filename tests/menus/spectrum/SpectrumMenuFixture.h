// The menu fixture plus what the spectrum menu suites share: opening a menu over an anchor in
// the menu-bar strip, pressing a widget (scrolling the menu to it first), tapping a slider at a
// percent, closing the top picker, and accessories of the capabilities a case needs.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/DomainTypes.h"
#include "engine/ui/Slider.h"
#include "tests/menus/framework/MenuFixture.h"

namespace spectrumtest {

struct Caps {
  bool band2Spectrum = false;
  bool scan = false;
  bool attenuator = false;
  bool fixedScanCycle = false;
};

class SpectrumMenuTest : public menutest::MenuTest {
 protected:
  template <class T>
  T* open() {
    T* menu = T::create(controller->context());
    EXPECT_NE(menu, nullptr);
    controller->pushMenu(menu, eng::Rect(400, 70, 80, 5));
    seconds(0.6f);
    return menu;
  }

  void accessory(const Caps& caps, bool connected = true) {
    tarvo::DeviceInfo info;
    info.band1SpectrumCapable = true;
    info.band2SpectrumCapable = caps.band2Spectrum;
    info.band1ScanCapable = caps.scan;
    info.internalAttenuatorAvailable = caps.attenuator;
    info.fixedScanCycle = caps.fixedScanCycle;
    model.setDeviceInfo(info);
    model.setConnected(connected);
  }

  // Scrolls the top menu so the widget is inside its scroll view.
  void reveal(const eng::Node* w) {
    tarvo::MenuLayer* menu = controller->topMenu();
    if (!menu) return;
    const eng::Rect view = world(menu->scrollView());
    if (view.containsPoint(centre(w))) return;
    menu->scrollView()->jumpToBottom();
    frames(1);
    if (!view.containsPoint(centre(w))) {
      menu->scrollView()->jumpToTop();
      frames(1);
    }
  }

  // A tap on the widget, then one frame for the refresh and layout.
  void press(const eng::Node* w) {
    ASSERT_NE(w, nullptr);
    reveal(w);
    tap(centre(w));
    frames(1);
  }

  // A tap on the slider where its ball would stand at `percent`.
  void slide(eng::ui::Slider* s, int percent) {
    reveal(s);
    const eng::Rect r = world(s);
    const float x = r.getMinX() + std::clamp(r.size.width * percent / 100.0f, 0.2f, r.size.width - 0.2f);
    tap(eng::Vec2(x, r.getMidY()));
    frames(1);
  }

  // The picker on top of the stack (nullptr when the top is something else).
  tarvo::PickerViewMenu* picker() { return dynamic_cast<tarvo::PickerViewMenu*>(controller->topMenu()); }

  // Chooses rows in the open picker and closes it with a tap outside every menu.
  void choose(const std::vector<int>& rows) {
    tarvo::PickerViewMenu* p = picker();
    ASSERT_NE(p, nullptr);
    p->selectRows(rows);
    seconds(0.8f);
    tap(eng::Vec2(5, 635));
    seconds(0.8f);
  }

  static bool dimmed(const eng::ui::Widget* w) {
    return !w->isEnabled() && w->getColor() == eng::Color3B(64, 64, 64);
  }
  static bool live(const eng::ui::Widget* w) {
    return w->isEnabled() && w->isBright() && w->getColor() == eng::Color3B(255, 255, 255);
  }
  static bool selected(const eng::ui::Widget* w) { return w->isEnabled() && w->isHighlighted(); }
  static bool unselected(const eng::ui::Widget* w) { return w->isEnabled() && !w->isHighlighted(); }
  static bool disabled(const eng::ui::Widget* w) { return !w->isEnabled() && !w->isBright(); }
};

}  // namespace spectrumtest
