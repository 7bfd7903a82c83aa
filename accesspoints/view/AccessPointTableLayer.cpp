/*
 * Builds the shared table panel and serves as its table view's data source and delegate. initPanel
 * lays out the background, touch blocker, top row, header buttons and table view. The concrete
 * table supplies the hooks that rebuild its rows and fill its cells. inReload_ decides whether
 * withList takes apListMutex. It is set during reloads and redraws so that nested data-source
 * calls do not lock the non-recursive mutex a second time.
 */
#include "accesspoints/view/AccessPointTableLayer.h"

#include <algorithm>

#include "display/DisplayConventions.h"
#include "engine/Director.h"

namespace tarvo {

namespace {
constexpr eng::Color3B GREY_TITLE{127, 127, 127};
constexpr float CLOSE_SIZE = 1.5f * AccessPointTableLayer::WIDGET_FONT_SIZE;  // 24 by 24

// The width comes from building a throwaway label; it is 0 if the label cannot be created.
float textWidth(const std::string& text, const std::string& font, float size) {
  eng::Label* l = eng::Label::createWithTTF(text, font, size);
  return l ? l->getContentSize().width : 0.0f;
}
}  // namespace

// Detaches the layer from the table view, so a table view that is still referenced elsewhere
// cannot call back into a destroyed layer.
AccessPointTableLayer::~AccessPointTableLayer() {
  if (table_) {
    table_->setDataSource(nullptr);
    table_->setDelegate(nullptr);
  }
}

// Returns false when the layer, the top button, a header button or the table view cannot be
// created. The background, the label and the close button are optional. columns_ must be set
// before measureColumns reads it.
bool AccessPointTableLayer::initPanel(AnalyzerModel& model, const std::vector<Column>& columns, const TopRow& top,
                                      float rowHeight) {
  if (!eng::Layer::init()) return false;
  model_ = &model;
  columns_ = columns;
  rowHeight_ = rowHeight;
  const int sizeClass = model.runtime.displaySizeClass;
  compact_ = sizeClass == 0;

  const eng::Rect visible = visibleRect();
  const float h = menuBarHeight(sizeClass);
  // With a visible area of 800 by 480 at the origin and a 40-point menu bar, the panel is at (5,
  // 45) with size 790 by 430.
  const eng::Rect panel(visible.origin.x + OUTER_MARGIN, visible.origin.y + h + OUTER_MARGIN,
                        std::max(0.0f, visible.size.width - 2 * OUTER_MARGIN),
                        std::max(0.0f, visible.size.height - h - 2 * OUTER_MARGIN));
  setContentSize(visible.size);
  setPosition({0, 0});

  background_ = eng::Scale9Sprite::create("MenuBackground.png");
  if (background_) {
    background_->setAnchorPoint({0, 0});
    background_->setPosition(panel.origin);
    background_->setContentSize(panel.size);
    addChild(background_.get(), -1);
  }
  // The panel takes every touch that lands on it, so nothing beneath it (cursors, thresholds)
  // reacts while the table is open; the widgets on the panel are in front and claim theirs.
  blocker_ = eng::EventListenerTouchOneByOne::create();
  blocker_->setSwallowTouches(true);
  // The panel is captured by value. The touch is claimed only while the layer is in the scene and
  // the touch lands inside the panel, so once removed it blocks nothing.
  blocker_->onTouchBegan = [this, panel](eng::Touch* t) {
    return getParent() != nullptr && panel.containsPoint(convertToNodeSpace(t->getLocation()));
  };
  eng::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(blocker_.get(), this);

  const float left = panel.getMinX() + INNER_MARGIN;
  const float right = panel.getMaxX() - INNER_MARGIN;
  const float topY = panel.getMaxY() - INNER_MARGIN;

  // Top row: button, label, close button.
  topButton_ = eng::ui::Button::create("ButtonUnselected.png", "ButtonSelected.png", "ButtonDisabled.png");
  if (!topButton_) return false;
  topButton_->setScale9Enabled(true);
  topButton_->setTitleFontName(BOLD_FONT);
  topButton_->setTitleFontSize(WIDGET_FONT_SIZE);
  topButton_->setTitleText(top.buttonTitle);
  topButton_->setTitleColor(GREY_TITLE);
  const eng::Size titleSize = topButton_->getTitleSize();
  topButton_->setContentSize({titleSize.width + 10, titleSize.height + 16});
  topButton_->setAnchorPoint({0, 1});
  topButton_->setPosition({left, topY});
  // Acts only on a released touch. The layer is held alive in case the hook removes it from the
  // scene.
  topButton_->addTouchEventListener([this](eng::Ref*, eng::ui::TouchEventType type) {
    if (type != eng::ui::TouchEventType::ENDED) return;
    eng::RefPtr<eng::Node> keep(this);
    onTopButton();
  });
  addChild(topButton_.get(), 1);
  const float buttonHeight = topButton_->getContentSize().height;

  topLabel_ = eng::Label::createWithTTF(top.labelText, top.labelFont, top.labelSize);
  if (topLabel_) {
    // Size classes 2 and above use a tighter gap between the button and the label.
    const float spacing = sizeClass >= 2 ? 3.0f : 5.0f;
    topLabel_->setAnchorPoint({0, 0.5f});
    topLabel_->setPosition({left + topButton_->getContentSize().width + spacing, topY - buttonHeight / 2});
    topLabel_->setTextColor(eng::Color4B(255, 255, 255, 255));
    addChild(topLabel_.get(), 1);
  }

  close_ = eng::ui::Button::create("close_icon.png");
  if (close_) {
    close_->setScale9Enabled(true);
    close_->setContentSize({CLOSE_SIZE, CLOSE_SIZE});
    close_->setAnchorPoint({1, 1});
    close_->setPosition({right, topY});
    close_->addTouchEventListener([this](eng::Ref*, eng::ui::TouchEventType type) {
      if (type != eng::ui::TouchEventType::ENDED) return;
      eng::RefPtr<eng::Node> keep(this);  // the scene releases the table from here
      onClose();
    });
    addChild(close_.get(), 1);
  }

  // Columns and headers.
  tableWidth_ = std::max(0.0f, right - left);
  measureColumns(panel.size.width);
  // Headers start 4 points below the taller of the top button and the close button.
  const float headerTop = topY - std::max(buttonHeight, CLOSE_SIZE) - 4;
  float headerHeight = 0;
  headerTitles_.assign(columns_.size(), std::string());
  for (size_t i = 0; i < columns_.size(); ++i) {
    eng::ui::Button* b = eng::ui::Button::create("");
    if (!b) return false;
    b->setTitleFontName(CELL_FONT);
    b->setTitleFontSize(WIDGET_FONT_SIZE);
    b->setTitleText(columns_[i].name);
    b->setTitleColor(eng::Color3B(255, 255, 255));
    headerTitles_[i] = columns_[i].name;
    // All headers take the tallest header's height, which also sets where the table view starts.
    const float height = b->getTitleSize().height + 6;
    headerHeight = std::max(headerHeight, height);
    b->setContentSize({std::max(1.0f, widths_[i]), height});
    b->setAnchorPoint({0.5f, 1});
    // Each header is centred over its column. With widths 100 and 200, the second header's centre
    // is at left + 200.
    b->setPosition({left + columnStart(i) + widths_[i] / 2, headerTop});
    const int criteria = columns_[i].criteria;
    b->addTouchEventListener([this, criteria](eng::Ref*, eng::ui::TouchEventType type) {
      if (type == eng::ui::TouchEventType::ENDED) onHeader(criteria);
    });
    addChild(b, 1);
    headers_.emplace_back(b);
  }

  // The table view fills the rest of the panel.
  const float tableTop = headerTop - headerHeight - 2;
  const float tableBottom = panel.getMinY() + INNER_MARGIN;
  // The table view's height is clamped at zero when the headers leave no room.
  table_ = eng::ui::TableView::create(this, eng::Size(tableWidth_, std::max(0.0f, tableTop - tableBottom)));
  if (!table_) return false;
  table_->setDelegate(this);
  table_->setVerticalFillOrder(eng::ui::TableView::VerticalFillOrder::TOP_DOWN);
  table_->setAnchorPoint({0, 0});
  table_->setPosition({left, tableBottom});
  addChild(table_.get(), 1);
  return true;
}

// Columns with a sample text are measured in the cell font. If several columns have no sample,
// only the last one gets the remainder; the others stay at 0. On a 790-point panel with fixed
// widths of 100 and 200, the flexible column gets 790 - 20 - 300 = 470.
void AccessPointTableLayer::measureColumns(float panelWidth) {
  widths_.assign(columns_.size(), 0.0f);
  float used = 0;
  size_t flexible = columns_.size();
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (columns_[i].widthSample.empty()) {
      flexible = i;
      continue;
    }
    widths_[i] = textWidth(columns_[i].widthSample, CELL_FONT, WIDGET_FONT_SIZE);
    used += widths_[i];
  }
  // The flexible column takes what the panel leaves inside its margins (never below zero).
  if (flexible < columns_.size()) widths_[flexible] = std::max(0.0f, panelWidth - 2 * INNER_MARGIN - used);
}

// The sum of the widths of the columns before this one. An index past the widths sums all of them.
float AccessPointTableLayer::columnStart(size_t column) const {
  float x = 0;
  for (size_t i = 0; i < column && i < widths_.size(); ++i) x += widths_[i];
  return x;
}

// An out-of-range column is ignored, and an unchanged title does not touch the button.
void AccessPointTableLayer::setHeaderTitle(size_t column, const std::string& title) {
  if (column >= headers_.size() || headerTitles_[column] == title) return;
  headerTitles_[column] = title;
  headers_[column]->setTitleText(title);
}

// This runs outside the scene's refresh, so no caller holds the mutex and it is taken here.
void AccessPointTableLayer::initialLoad() {
  ModelLock lock(*model_, LOCK_AP_LIST);
  reloadRows();
}

// reloads_ is counted before the reload, so reloadKeepingScroll sees 1 on the very first reload
// and keeps the initial offset.
void AccessPointTableLayer::reloadRows() {
  inReload_ = true;
  ++reloads_;
  reloadKeepingScroll();
  updateTitles();
  inReload_ = false;
}

// In a top-down table, the top of the content sits at the minimum offset, so y0 - m0 is the
// distance from the top. For example, with m0 = -500 and y0 = -300 (200 from the top), rows that
// push m1 to -700 give -500, still 200 from the top. The scroll is left alone on the first load,
// for empty content, at a positive offset, or when the content fits (m1 not below 0).
void AccessPointTableLayer::reloadKeepingScroll() {
  if (!table_) return;
  const eng::Vec2 y0 = table_->getContentOffset();
  const float m0 = table_->minContainerOffset().y;
  const bool first = reloads_ <= 1 && table_->numberOfCells() == 0;
  const bool wasInReload = inReload_;
  // Forced on so that the data-source calls reloadData makes do not lock the mutex the caller
  // already holds. The previous state is restored afterwards for a call from reloadRows.
  inReload_ = true;
  table_->reloadData();
  inReload_ = wasInReload;
  const float m1 = table_->minContainerOffset().y;
  if (!first && table_->getInnerContainerSize().height > 0 && y0.y <= 0 && m1 < 0)
    table_->setContentOffset(eng::Vec2(y0.x, std::clamp(y0.y - m0 + m1, m1, 0.0f)));
}

void AccessPointTableLayer::redrawAllRows() {
  if (!table_) return;
  // The lock is taken once around the whole loop. inReload_ then stops each tableCellAtIndex from
  // locking again.
  withList([this] {
    const bool wasInReload = inReload_;
    inReload_ = true;
    const std::ptrdiff_t n = table_->numberOfCells();
    for (std::ptrdiff_t i = 0; i < n; ++i) table_->updateCellAtIndex(i);
    inReload_ = wasInReload;
  });
}

eng::Size AccessPointTableLayer::cellSizeForTable(eng::ui::TableView*) { return eng::Size(tableWidth_, rowHeight_); }

// The rows are rebuilt whenever the count is asked, so the indices match the list read under this
// same lock.
std::ptrdiff_t AccessPointTableLayer::numberOfCellsInTableView(eng::ui::TableView*) {
  int n = 0;
  withList([&] {
    rebuildRows();
    n = rowCount();
  });
  return n;
}

// A dequeued SSIDTableViewCell is reused with its font checked; otherwise a new cell is made.
// Either way it gets the current column widths before being filled.
eng::ui::TableViewCell* AccessPointTableLayer::tableCellAtIndex(eng::ui::TableView* table, std::ptrdiff_t idx) {
  auto* cell = dynamic_cast<SSIDTableViewCell*>(table ? table->dequeueCell() : nullptr);
  if (cell) cell->ensureFont(CELL_FONT, CELL_FONT_SIZE);
  else cell = SSIDTableViewCell::create(CELL_FONT, CELL_FONT_SIZE);
  if (!cell) return nullptr;
  cell->setColumns(widths_, tableWidth_, rowHeight_);
  withList([&] { fillCell(*cell, static_cast<int>(idx)); });
  return cell;
}

// The cell's index is the row number that rowCount and row use. The base hook ignores it.
void AccessPointTableLayer::tableCellTouched(eng::ui::TableView*, eng::ui::TableViewCell* cell) {
  if (cell) onRowTouched(static_cast<int>(cell->getIdx()));
}

}  // namespace tarvo
