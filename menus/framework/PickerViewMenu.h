// PickerViewMenu: a menu of one or more spinning wheels, the system's way of entering numbers
// and choosing from long lists.
//
// The menu that opens it is its data source (how many wheels, rows and which titles) and its
// delegate (told when the picker leaves the screen); it keeps an edit-kind member to know which
// field the open picker edits, so one pair of callbacks serves several fields:
//
//     PickerViewMenu* p = PickerViewMenu::create(context());
//     p->setDataSource(this);
//     p->setDelegate(this);
//     editKind_ = EDIT_DELAY;
//     p->selectRows({currentRow});
//     context().controller->pushMenu(p, eng::Rect());   // zero anchor: where this menu is
//
// Geometry: row height h = font size x 1.5 + 3, five rows visible (wheel height 5h). A wheel's
// inner container holds its n rows with two empty rows above and below, so row k sits in the
// middle when the offset (inner container y) is (k + 1 - n) h. The row under the middle for an
// offset y is ceil((n - 1) / (n h - h) x (y + n h - 1.5 h)), clamped to 0 ... n - 1.
//
// Selection: a tap on a row scrolls it to the middle and chooses it; a released wheel snaps to
// the row under the middle 0.7 s after the last touch, once it has stopped moving; the mouse
// wheel steps one row. Leaving the screen chooses the row under the middle of every wheel (even
// one still drifting) and tells the delegate (pickerDidClose), which reads selectedRows().
//
// Bad data sources give empty wheels: negative or zero counts show no rows, and a wheel without
// rows reports -1 as its chosen row. Presets outside a wheel's rows are ignored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "menus/framework/MenuLayer.h"

namespace tarvo {

class PickerViewMenu;

class PickerViewDataSource {
 public:
  virtual ~PickerViewDataSource() = default;
  virtual int numberOfComponents() = 0;
  virtual int numberOfRows(int component) = 0;
  virtual std::string titleForRow(int component, int row) = 0;
};

class PickerViewDelegate {
 public:
  virtual ~PickerViewDelegate() = default;
  virtual void pickerDidClose(PickerViewMenu* picker) = 0;
};

class PickerViewMenu : public MenuLayer {
 public:
  static constexpr int VISIBLE_ROWS = 5;
  static constexpr int64_t SNAP_DELAY_MS = 700;
  static constexpr float WHEEL_STEP_SECONDS = 0.25f;
  // Sanity limits for what a data source reports.
  static constexpr int MAX_COMPONENTS = 16;
  static constexpr int MAX_ROWS = 100000;

  static PickerViewMenu* create(const MenuContext& context);
  bool init() override;
  void onExit() override;
  void visit(eng::Renderer& renderer, const eng::Mat4& parentTransform, uint32_t flags) override;

  // 0.5 V, 0.3 V, 0.3 V, 288.
  float preferredWidth(int sizeClass) override;
  // The wheel row is built here from the data source.
  void layoutRow(eng::ui::Layout* row) override;

  // Set right after creating the picker, before pushing it. A source or delegate that is a Ref
  // (the menu that opens the picker) is kept alive while the picker lives: a menu that is fading
  // out when its picker opens leaves the scene before the picker closes.
  void setDataSource(PickerViewDataSource* source) {
    dataSource_ = source;
    keepSource_ = dynamic_cast<eng::Ref*>(source);
  }
  void setDelegate(PickerViewDelegate* delegate) {
    delegate_ = delegate;
    keepDelegate_ = dynamic_cast<eng::Ref*>(delegate);
  }
  // Before the wheels exist: the rows the wheels start at. Afterwards: each existing row that
  // differs from the chosen one is scrolled to (animated) and chosen.
  void selectRows(const std::vector<int>& rows);
  // One entry per wheel: the chosen row, -1 for a wheel without rows.
  std::vector<int> selectedRows() const;

  // --- geometry and parts --------------------------------------------------------------------
  float rowHeight() const { return fontSize() * 1.5f + 3; }
  float wheelHeight() const { return VISIBLE_ROWS * rowHeight(); }
  int componentCount() const { return static_cast<int>(components_.size()); }
  int rowCount(int component) const;
  eng::ui::ScrollView* wheel(int component) const;
  // The row under the middle of a wheel of n rows of height h at offset y (-1 when n <= 0).
  static int rowForOffset(float y, int n, float h);
  // The offset that puts row k of n in the middle.
  float offsetForRow(int row, int n) const { return static_cast<float>(row + 1 - n) * rowHeight(); }

 public:
  PickerViewMenu() = default;

 protected:
  ~PickerViewMenu() override;
  // For pickers that list their own data (the file manager): the row that holds the wheels, and
  // a request to start from the first row again on the next layout.
  eng::ui::Layout* wheelRow() const { return wheelRow_.get(); }
  void resetSelectionOnNextLayout() { resetSelectionOnNextLayout_ = true; }

 private:
  class Wheel;
  struct Component {
    std::vector<std::string> titles;
    eng::RefPtr<eng::ui::ScrollView> wheel;
    int chosen = 0;
    bool touching = false;
    bool moved = false;
    int64_t lastTouchMs = 0;
  };

  int64_t nowMs() const;
  void buildWheels(eng::ui::Layout* row);
  void onWheelTouch(int component, eng::ui::TouchEventType type);
  void onWheelStep(int component, float steps);
  void scrollToRow(int component, int row, float seconds);
  int rowUnderMiddle(int component) const;

  PickerViewDataSource* dataSource_ = nullptr;
  PickerViewDelegate* delegate_ = nullptr;
  eng::RefPtr<eng::Ref> keepSource_, keepDelegate_;
  eng::RefPtr<eng::ui::Layout> wheelRow_;
  std::vector<Component> components_;
  std::vector<int> preset_;
  bool resetSelectionOnNextLayout_ = true;
  bool built_ = false;
  float builtFontSize_ = 0, builtRowWidth_ = 0, builtRowSpacing_ = 0;
};

}  // namespace tarvo
