// AccessPointTableLayer: the panel both access-point tables share.
//
// A nine-slice "MenuBackground.png" fills the visible area above the menu bar, inset by 5
// points. Inside a 10-point margin: a button in the top-left corner (CLEAR TABLE or EDIT) with
// a label beside it (totals or title), the close button in the top-right corner, a row of
// text-only header buttons (one per column, centred over it) and the table view below them,
// filled top-down with SSIDTableViewCell rows.
//
// Rows are indices into model.accessPoints (TableRows.h), rebuilt on every reload. The list is
// read under apListMutex: reloadRows() runs inside the scene's refresh, which already holds it
// (the mutex is not recursive), so the data-source calls made during a reload read the list
// directly; at any other time (the user scrolls) each call takes the lock itself.
//
// Reloads keep the scroll position: the distance from the top of the content stays the same
// when rows are added or removed.
#pragma once

#include <string>
#include <vector>

#include "accesspoints/view/SSIDTableViewCell.h"
#include "core/LockOrder.h"
#include "core/AnalyzerModel.h"
#include "display/DisplayLayerFactory.h"
#include "engine/Label.h"
#include "engine/Node.h"
#include "engine/Sprite.h"
#include "engine/Touch.h"
#include "engine/ui/Button.h"
#include "engine/ui/TableView.h"

namespace tarvo {

class AccessPointTableLayer : public eng::Layer,
                              public eng::ui::TableViewDataSource,
                              public eng::ui::TableViewDelegate,
                              public ReloadableTable {
 public:
  static constexpr const char* CELL_FONT = "fonts/roboto/Roboto-Regular.ttf";
  static constexpr const char* BOLD_FONT = "fonts/roboto/Roboto-Bold.ttf";
  static constexpr float CELL_FONT_SIZE = 13;
  static constexpr float WIDGET_FONT_SIZE = 16;
  static constexpr float OUTER_MARGIN = 5;
  static constexpr float INNER_MARGIN = 10;

  // One column: its header name, the sort criteria its header selects, and the text whose width
  // fixes the column (empty: the column takes the width the others leave).
  struct Column {
    std::string name;
    int criteria;
    std::string widthSample;
  };

  // --- ReloadableTable: the caller holds apListMutex and has sorted the list ---
  void reloadRows() override;

  // --- table view data source and delegate ---
  eng::Size cellSizeForTable(eng::ui::TableView* table) override;
  eng::ui::TableViewCell* tableCellAtIndex(eng::ui::TableView* table, std::ptrdiff_t idx) override;
  std::ptrdiff_t numberOfCellsInTableView(eng::ui::TableView* table) override;
  void tableCellTouched(eng::ui::TableView* table, eng::ui::TableViewCell* cell) override;

  // --- introspection (tests) ---
  bool isCompact() const { return compact_; }
  float rowHeight() const { return rowHeight_; }
  const std::vector<float>& columnWidths() const { return widths_; }
  const std::vector<Column>& columns() const { return columns_; }
  const std::vector<eng::RefPtr<eng::ui::Button>>& headerButtons() const { return headers_; }
  eng::ui::TableView* tableView() const { return table_.get(); }
  eng::ui::Button* topButton() const { return topButton_.get(); }
  eng::Label* topLabel() const { return topLabel_.get(); }
  eng::ui::Button* closeButton() const { return close_.get(); }
  eng::Node* panelBackground() const { return background_.get(); }
  // The x of each column's left edge within a row.
  float columnStart(size_t column) const;
  uint64_t reloadCount() const { return reloads_; }

 protected:
  AccessPointTableLayer() = default;
  ~AccessPointTableLayer() override;

  struct TopRow {
    std::string buttonTitle;
    std::string labelText;
    std::string labelFont;
    float labelSize;
  };
  bool initPanel(AnalyzerModel& model, const std::vector<Column>& columns, const TopRow& top, float rowHeight);
  // Reads the list and reloads the table (takes apListMutex): the first load after creation.
  void initialLoad();

  // Hooks of the two tables. rebuildRows and fillCell run with the list readable (lock held).
  virtual void rebuildRows() = 0;
  virtual int rowCount() const = 0;
  virtual void fillCell(SSIDTableViewCell& cell, int row) = 0;
  // Header titles and the label beside the top button, after every reload.
  virtual void updateTitles() = 0;
  virtual void onTopButton() = 0;
  virtual void onHeader(int criteria) = 0;
  virtual void onClose() = 0;
  virtual void onRowTouched(int /*row*/) {}

  // Runs f with the list readable: directly inside a reload, under apListMutex otherwise.
  template <class F>
  void withList(F&& f);
  // Sets a header's title (only when it changed).
  void setHeaderTitle(size_t column, const std::string& title);
  // Reloads keeping the distance from the top of the content. The list is readable.
  void reloadKeepingScroll();
  // Calls updateCellAtIndex for every row (the list is read under the lock).
  void redrawAllRows();

  AnalyzerModel& model() const { return *model_; }

  AnalyzerModel* model_ = nullptr;
  bool compact_ = false;
  bool inReload_ = false;
  float rowHeight_ = 26;
  float tableWidth_ = 0;

 private:
  void measureColumns(float tableWidth);

  std::vector<Column> columns_;
  std::vector<float> widths_;
  std::vector<std::string> headerTitles_;
  eng::RefPtr<eng::Scale9Sprite> background_;
  eng::RefPtr<eng::ui::Button> topButton_, close_;
  eng::RefPtr<eng::Label> topLabel_;
  std::vector<eng::RefPtr<eng::ui::Button>> headers_;
  eng::RefPtr<eng::ui::TableView> table_;
  eng::RefPtr<eng::EventListenerTouchOneByOne> blocker_;
  uint64_t reloads_ = 0;
};

template <class F>
void AccessPointTableLayer::withList(F&& f) {
  if (inReload_) {
    f();
    return;
  }
  ModelLock lock(*model_, LOCK_AP_LIST);
  f();
}

}  // namespace tarvo
