/*
 * Holds a creator per menu id in fixed arrays and builds menus on demand, reporting a failed or
 * missing creation once per id; menuRegistry returns one static instance.
 */
#include "menus/framework/MenuRegistry.h"

#include <cstdio>

#include "menus/framework/MenuLayer.h"

namespace tarvo {

namespace {
// MENU_NONE is 9, equal to MENU_ID_COUNT, so it fails this check like any out-of-range id.
bool validId(int id) { return id >= 0 && id < MENU_ID_COUNT; }
}  // namespace

void MenuRegistry::set(int id, MenuCreator creator) {
  if (!validId(id)) return;
  creators_[id] = std::move(creator);
  // Re-arms the once-only report for the new creator.
  reported_[id] = false;
}

bool MenuRegistry::has(int id) const { return validId(id) && static_cast<bool>(creators_[id]); }

MenuLayer* MenuRegistry::create(int id, const MenuContext& context) {
  if (!validId(id)) return nullptr;
  MenuLayer* menu = creators_[id] ? creators_[id](context) : nullptr;
  if (!menu && !reported_[id]) {
    reported_[id] = true;
    if (creators_[id])
      std::fprintf(stderr, "Tarvo: menu %d could not be created\n", id);
    else
      std::fprintf(stderr, "Tarvo: no menu is registered for id %d yet\n", id);
  }
  return menu;
}

void MenuRegistry::clear() {
  creators_ = {};
  reported_ = {};
}

MenuRegistry& menuRegistry() {
  static MenuRegistry registry;
  return registry;
}

}  // namespace tarvo
