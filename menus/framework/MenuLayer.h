// MenuLayer: the base of every pop-up menu.
//
// A menu is a background image with a vertical scroll view holding one column of rows; a row
// (makeRow) is a horizontal strip of widgets made by the factories of MenuWidgets.h. Concrete
// menus build their rows in init (addRow), give widths in layoutRow, and bring every widget in
// line with the model in refresh.
//
// Refresh and layout cycle. Control handlers never touch widgets: they write the model and call
// setNeedsRefresh() (and setNeedsLayout() when rows change). On the next visit the menu runs
// refresh() and then layoutMenu(), each only when its flag is set, so any number of changes in
// a frame cost one refresh and one layout. Style setters and setContentSize set needs layout
// when they change something.
//
// Layout (layoutMenu): the scroll view fills the menu less the margins; each row is laid out by
// layoutRow and sized to its widgets, rows are stacked with the row gap between them, and the
// column sits at the top of the scroll view, so a short menu shows its rows at the top. Bounce
// and the scroll bar are on only when the column is taller than the scroll view.
//
// The controller (MenuController) sizes, styles, places and fades menus; a menu keeps the
// context it was created with (model, controller, acquisition control, clock).
#pragma once

#include "engine/Node.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollView.h"
#include "menus/framework/MenuRegistry.h"
#include "menus/framework/MenuWidgets.h"

namespace tarvo {

class MenuLayer : public eng::Layer {
 public:
  // Background image of every menu (nine-slice).
  static constexpr const char* BACKGROUND_IMAGE = "MenuBackground.png";

  // Builds the background, the scroll view and the column. Concrete menus override init(),
  // call MenuLayer::init() first and read context(); create them with createMenu<T>(context).
  bool init() override;

  void setContentSize(const eng::Size& size) override;
  void visit(eng::Renderer& renderer, const eng::Mat4& parentTransform, uint32_t flags) override;

  // --- the four operations of a menu ---------------------------------------------------------
  // The width the menu asks for (V = the visible width): 0.75 V, 0.4 V, 0.4 V, 384 by class.
  virtual float preferredWidth(int sizeClass);
  // Margins after every widget but the last, the menu's font size for titles and labels.
  virtual void layoutRow(eng::ui::Layout* row);
  virtual void layoutMenu();
  // Brings the widgets in line with the model; nothing here.
  virtual void refresh();

  // --- flags ---------------------------------------------------------------------------------
  void setNeedsLayout() { needsLayout_ = true; }
  void setNeedsRefresh() { needsRefresh_ = true; }
  bool needsLayout() const { return needsLayout_; }
  bool needsRefresh() const { return needsRefresh_; }
  // Runs a pending refresh and a pending layout now (visit does the same every frame).
  void catchUp();

  // --- style (each change sets needs layout) -------------------------------------------------
  void setFontSize(float size);
  float fontSize() const { return fontSize_; }
  void setMargin(const eng::ui::Margin& margin);
  const eng::ui::Margin& margin() const { return margin_; }
  void setRowSpacing(float spacing);
  float rowSpacing() const { return rowSpacing_; }
  void setRowGap(float gap);
  float rowGap() const { return rowGap_; }
  // The size class the controller styled the menu for (3 until then).
  void setSizeClass(int sizeClass);
  int sizeClass() const { return sizeClass_; }

  // Top margin + column height + bottom margin, after a pending layout.
  float contentHeight();
  // The width rows may use: menu width less the left and right margins.
  float rowWidth() const { return getContentSize().width - margin_.left - margin_.right; }

  // --- parts ---------------------------------------------------------------------------------
  void addRow(eng::ui::Layout* row);
  eng::ui::Layout* column() const { return column_.get(); }
  eng::ui::ScrollView* scrollView() const { return scroll_.get(); }
  eng::ui::ImageView* background() const { return background_.get(); }
  const MenuContext& context() const { return context_; }
  void setContext(const MenuContext& context) { context_ = context; }

 public:
  MenuLayer() = default;

 protected:
  ~MenuLayer() override;

  MenuContext context_;

 private:
  eng::RefPtr<eng::ui::ImageView> background_;
  eng::RefPtr<eng::ui::ScrollView> scroll_;
  eng::RefPtr<eng::ui::Layout> column_;
  float fontSize_ = 10;
  eng::ui::Margin margin_;
  float rowSpacing_ = 5;
  float rowGap_ = 5;
  int sizeClass_ = 3;
  bool needsLayout_ = true;
  bool needsRefresh_ = true;
  int shownConnected_ = -1;  // the accessory's presence at the last visit (-1 before the first)
};

// The create pattern of every menu: construct, keep the context, init, autorelease; nullptr
// (and the object destroyed) when init fails.
template <class T>
T* createMenu(const MenuContext& context) {
  T* menu = new T();
  menu->setContext(context);
  if (!menu->init()) {
    menu->release();
    return nullptr;
  }
  menu->autorelease();
  return menu;
}

// Width of a menu for a size class from the four shares of a width table (V = visible width);
// class 3 gives `desktop` points (or desktop × V when desktopIsShare).
float menuWidthForClass(int sizeClass, float share0, float share1, float share2, float desktop,
                        bool desktopIsShare = false);

}  // namespace tarvo
