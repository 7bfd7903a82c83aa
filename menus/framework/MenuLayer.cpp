/*
 * Holds the shared behaviour of every pop-up menu. init builds a nine-slice background and a
 * vertical scroll view holding one column layout, which receives the subclass rows. Setters,
 * setContentSize and addRow only raise needsLayout_. catchUp, called from visit each frame and
 * from contentHeight, runs refresh and then layoutMenu, each at most once per raised flag. visit
 * also raises needsRefresh_ when the model's connection state differs from the state last shown.
 * menuWidthForClass turns a size class into a width taken from the visible width.
 */
#include "menus/framework/MenuLayer.h"

#include <algorithm>

#include "core/AnalyzerModel.h"
#include "engine/Director.h"

namespace tarvo {

namespace {

constexpr eng::Color3B SCROLL_BAR_COLOR{192, 192, 192};

bool isHorizontal(eng::ui::Layout* row) { return row->getLayoutType() == eng::ui::Layout::Type::HORIZONTAL; }

// The parameter is written back only when the margin actually differs.
void setMargin(eng::ui::Widget* w, const eng::ui::Margin& m) {
  eng::ui::LinearLayoutParameter p = w->getLayoutParameter();
  if (p.margin == m) return;
  p.margin = m;
  w->setLayoutParameter(p);
}

}  // namespace

// For example, with a visible width of 800, a share of 0.75 gives 600. Class 3 gives the desktop
// value in points unless desktopIsShare is set. Any class outside 0..2 is treated as class 3.
float menuWidthForClass(int sizeClass, float share0, float share1, float share2, float desktop, bool desktopIsShare) {
  const float v = eng::Director::getInstance()->getVisibleSize().width;
  switch (sizeClass) {
    case 0: return share0 * v;
    case 1: return share1 * v;
    case 2: return share2 * v;
    default: return desktopIsShare ? desktop * v : desktop;
  }
}

MenuLayer::~MenuLayer() = default;

bool MenuLayer::init() {
  if (!eng::Layer::init()) return false;
  // Cascade opacity carries the controller's fades to the background and to every row.
  setCascadeOpacityEnabled(true);

  background_ = eng::ui::ImageView::create(BACKGROUND_IMAGE);
  background_->setScale9Enabled(true);
  background_->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
  addChild(background_.get());

  scroll_ = eng::ui::ScrollView::create();
  scroll_->setDirection(eng::ui::ScrollView::Direction::VERTICAL);
  // Anchored bottom-left so that layoutMenu can place the scroll view at the left and bottom
  // margins.
  scroll_->setAnchorPoint(eng::Vec2(0, 0));
  scroll_->setBounceEnabled(true);
  scroll_->setScrollBarEnabled(true);
  scroll_->setScrollBarWidth(2);
  scroll_->setScrollBarPositionFromCornerForVertical(eng::Vec2(2, 8));
  scroll_->setScrollBarColor(SCROLL_BAR_COLOR);
  scroll_->setCascadeOpacityEnabled(true);
  addChild(scroll_.get());

  column_ = eng::ui::Layout::create();
  column_->setLayoutType(eng::ui::Layout::Type::VERTICAL);
  column_->setCascadeOpacityEnabled(true);
  // Anchored top-left, so the y position set in layoutMenu is the column's top edge.
  column_->setAnchorPoint(eng::Vec2(0, 1));
  scroll_->addChild(column_.get());

  // Both flags start raised, so the first visit or contentHeight call runs refresh and layout.
  needsLayout_ = true;
  needsRefresh_ = true;
  return true;
}

void MenuLayer::setContentSize(const eng::Size& size) {
  // Only a real size change raises the layout flag.
  if (!(size == getContentSize())) needsLayout_ = true;
  eng::Layer::setContentSize(size);
}

void MenuLayer::catchUp() {
  // Each flag is cleared before its call. A refresh that raises needsLayout_ is laid out in this
  // same catchUp, while one that raises needsRefresh_ again waits for the next frame.
  if (needsRefresh_) {
    needsRefresh_ = false;
    refresh();
  }
  if (needsLayout_) {
    needsLayout_ = false;
    layoutMenu();
  }
}

void MenuLayer::visit(eng::Renderer& renderer, const eng::Mat4& parentTransform, uint32_t flags) {
  // What a menu offers depends on the accessory (data log, attenuators, run control): when it
  // comes or goes under an open menu, the menu shows it at once, so no button stays live for
  // a device that is gone.
  if (context_.model) {
    // Stored as 0 or 1 against an initial -1, so the first visit with a model records the state.
    const int connected = context_.model->isConnected() ? 1 : 0;
    if (connected != shownConnected_) {
      shownConnected_ = connected;
      needsRefresh_ = true;
    }
  }
  catchUp();
  eng::Layer::visit(renderer, parentTransform, flags);
}

// For example, with a visible width of 800: class 0 gives 600, classes 1 and 2 give 320, and class
// 3 gives 384.
float MenuLayer::preferredWidth(int sizeClass) { return menuWidthForClass(sizeClass, 0.75f, 0.4f, 0.4f, 384); }

void MenuLayer::refresh() {}

void MenuLayer::layoutRow(eng::ui::Layout* row) {
  if (!row) return;
  // Margin takes (left, top, right, bottom). Horizontal rows get the spacing on the right and
  // vertical rows on the bottom.
  const eng::ui::Margin spacing =
      isHorizontal(row) ? eng::ui::Margin(0, 0, rowSpacing_, 0) : eng::ui::Margin(0, 0, 0, rowSpacing_);
  const float padding = buttonTitlePadding(sizeClass_);
  std::vector<eng::ui::Widget*> widgets;
  for (eng::Node* child : row->sortedChildren()) {
    // Protected children are skipped, so only widgets the row was given are styled.
    if (row->isProtectedChild(child)) continue;
    if (auto* w = dynamic_cast<eng::ui::Widget*>(child)) widgets.push_back(w);
  }
  for (size_t i = 0; i < widgets.size(); ++i) {
    eng::ui::Widget* w = widgets[i];
    // The last widget gets a zero margin, so a row has no trailing space.
    tarvo::setMargin(w, i + 1 < widgets.size() ? spacing : eng::ui::Margin());
    if (auto* button = dynamic_cast<eng::ui::Button*>(w)) {
      // A button is resized only when its font changes. For example, a 60×14 title at font 16
      // becomes 76 wide and 14 plus the padding tall.
      if (button->getTitleFontSize() != fontSize_) {
        button->setTitleFontSize(fontSize_);
        const eng::Size t = button->getTitleSize();
        button->setContentSize(eng::Size(t.width + fontSize_, t.height + padding));
      }
    } else if (auto* text = dynamic_cast<eng::ui::Text*>(w)) {
      if (text->getFontSize() != fontSize_) text->setFontSize(fontSize_);
    }
  }
}

void MenuLayer::layoutMenu() {
  const eng::Size size = getContentSize();
  // 1.
  const eng::Size view(std::max(0.0f, size.width - margin_.left - margin_.right),
                       std::max(0.0f, size.height - margin_.top - margin_.bottom));
  scroll_->setContentSize(view);
  scroll_->setPosition(eng::Vec2(margin_.left, margin_.bottom));
  // 2.
  std::vector<eng::ui::Layout*> rows;
  for (eng::Node* child : column_->sortedChildren()) {
    if (auto* row = dynamic_cast<eng::ui::Layout*>(child)) rows.push_back(row);
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    eng::ui::Layout* row = rows[i];
    layoutRow(row);
    // Each row is sized to its widgets' extent before its own layout runs.
    row->setContentSize(row->getLinearExtent());
    row->forceDoLayout();
    // Only rows above the last get the gap. With three rows and a gap of 8, 16 points are added.
    tarvo::setMargin(row, eng::ui::Margin(0, 0, 0, i + 1 < rows.size() ? rowGap_ : 0));
  }
  // 3.
  const eng::Size extent = column_->getLinearExtent();
  column_->setContentSize(extent);
  column_->forceDoLayout();
  // For example, with a view 300 tall, a column 200 tall is placed with its top at 300, so it hugs
  // the top. A column 500 tall goes at 500 and fills the inner container.
  const float top = std::max(view.height, extent.height);
  column_->setPosition(eng::Vec2(0, top));
  // 4.
  scroll_->setInnerContainerSize(extent);
  // For example, a view 300 tall and a column 500 tall scroll. A column 200 tall does not.
  const bool scrolls = extent.height > view.height;
  scroll_->setBounceEnabled(scrolls);
  scroll_->setScrollBarEnabled(scrolls);
  // 5.
  background_->setContentSize(size);
  background_->setPosition(eng::Vec2(size.width / 2, size.height / 2));
}

float MenuLayer::contentHeight() {
  catchUp();
  // pushMenu reads this before capping the menu at the space above the bar.
  return margin_.top + column_->getContentSize().height + margin_.bottom;
}

void MenuLayer::addRow(eng::ui::Layout* row) {
  if (!row) return;
  column_->addChild(row);
  needsLayout_ = true;
}

void MenuLayer::setFontSize(float size) {
  if (size == fontSize_) return;
  fontSize_ = size;
  needsLayout_ = true;
}

void MenuLayer::setMargin(const eng::ui::Margin& margin) {
  if (margin == margin_) return;
  margin_ = margin;
  needsLayout_ = true;
}

void MenuLayer::setRowSpacing(float spacing) {
  if (spacing == rowSpacing_) return;
  rowSpacing_ = spacing;
  needsLayout_ = true;
}

void MenuLayer::setRowGap(float gap) {
  if (gap == rowGap_) return;
  rowGap_ = gap;
  needsLayout_ = true;
}

void MenuLayer::setSizeClass(int sizeClass) {
  if (sizeClass == sizeClass_) return;
  sizeClass_ = sizeClass;
  needsLayout_ = true;
}

}  // namespace tarvo
