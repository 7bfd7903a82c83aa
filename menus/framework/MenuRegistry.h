// The menu registry: how the menu bar creates the menu behind each of its buttons.
//
// Ids are the menu bar's (MenuId). Each concrete menu registers one creator for its id, with
// one line in the file that wires the application together (app/), e.g.
//     registry.set(MENU_SPECTRUM, [](const MenuContext& c) { return SpectrumMenu::create(c); });
// A creator returns an autoreleased menu, or nullptr when its init failed. An id without a
// creator opens nothing, and says so once on standard error.
#pragma once

#include <array>
#include <functional>

namespace eng {
class Clock;
}

namespace tarvo {

class AnalyzerModel;
class AcquisitionControl;
class MenuController;
class MenuLayer;

// The menu ids of the menu bar; MENU_NONE = no menu open.
enum MenuId : int {
  MENU_SPECTRUM = 0,
  MENU_POWER = 1,
  MENU_CURSORS = 2,
  MENU_SPECTRUM_MEASURE = 3,
  MENU_POWER_MEASURE = 4,
  MENU_COLOR = 5,
  MENU_TRIGGER = 6,
  MENU_DEMO = 7,
  MENU_SETTINGS = 8,
  MENU_NONE = 9,
};
constexpr int MENU_ID_COUNT = 9;

// What a menu needs from its surroundings; every pointer is set for menus the controller creates.
struct MenuContext {
  AnalyzerModel* model = nullptr;
  MenuController* controller = nullptr;
  AcquisitionControl* acquisition = nullptr;
  eng::Clock* clock = nullptr;
};

using MenuCreator = std::function<MenuLayer*(const MenuContext&)>;

class MenuRegistry {
 public:
  // An empty creator removes the entry. Ids outside 0 ... 8 are ignored.
  void set(int id, MenuCreator creator);
  bool has(int id) const;
  // The menu for the id, or nullptr (no creator, or its init failed) with one line on stderr
  // the first time for that id.
  MenuLayer* create(int id, const MenuContext& context);
  void clear();

 private:
  std::array<MenuCreator, MENU_ID_COUNT> creators_;
  std::array<bool, MENU_ID_COUNT> reported_{};
};

// The process-wide registry the application fills before the scene is created.
MenuRegistry& menuRegistry();

}  // namespace tarvo
