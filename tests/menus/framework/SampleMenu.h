// A menu with one of each kind of row the concrete menus build: a segmented control, a slider
// with its value text, a pair of push buttons, a disabled button, and enough further rows to
// scroll. Its refresh derives the widget states from its own small state, as a concrete menu
// derives them from the model. Used by the pixel test and the menu benchmark.
#pragma once

#include <array>
#include <string>

#include "menus/framework/MenuLayer.h"
#include "menus/framework/MenuWidgets.h"

namespace menutest {

class SampleMenu : public tarvo::MenuLayer {
 public:
  static SampleMenu* create(const tarvo::MenuContext& c, int extraRows = 12) {
    SampleMenu* m = new SampleMenu();
    m->setContext(c);
    m->extraRows_ = extraRows;
    if (!m->init()) {
      m->release();
      return nullptr;
    }
    m->autorelease();
    return m;
  }

  bool init() override {
    using tarvo::SegmentPosition;
    if (!MenuLayer::init()) return false;
    const float f = fontSize();
    eng::ui::Layout* band = tarvo::makeRow();
    band->addChild(bandLabel_ = tarvo::makeLabel("BAND: ", f));
    const char* names[3] = {"2.4 GHz", "5 GHz", "BOTH"};
    const SegmentPosition pos[3] = {SegmentPosition::START, SegmentPosition::MIDDLE, SegmentPosition::END};
    for (int i = 0; i < 3; ++i) {
      segments_[i] = tarvo::makeSegment(names[i], pos[i], f);
      segments_[i]->addTouchEventListener([this, i](eng::Ref*, eng::ui::TouchEventType t) {
        if (t != eng::ui::TouchEventType::ENDED) return;
        band_ = i;
        setNeedsRefresh();
      });
      band->addChild(segments_[i]);
    }
    addRow(band);

    eng::ui::Layout* hold = tarvo::makeRow();
    hold->addChild(holdLabel_ = tarvo::makeLabel("HOLD: ", f));
    hold->addChild(slider_ = tarvo::makeSlider());
    hold->addChild(value_ = tarvo::makeLabel("1.00s", f));
    addRow(hold);

    eng::ui::Layout* pair = tarvo::makeRow();
    pair->addChild(left_ = tarvo::makeButton("CLEAR", f));
    pair->addChild(right_ = tarvo::makeButton("RESET", f));
    addRow(pair);

    eng::ui::Layout* off = tarvo::makeRow();
    off->addChild(disabled_ = tarvo::makeButton("NOT AVAILABLE", f));
    addRow(off);

    for (int i = 0; i < extraRows_; ++i) {
      eng::ui::Layout* row = tarvo::makeRow();
      row->addChild(tarvo::makeLabel("TRACE " + std::to_string(i + 1) + ": ", f));
      row->addChild(tarvo::makeButton(i % 2 ? "MAX HOLD" : "AVERAGE", f));
      addRow(row);
    }
    return true;
  }

  void refresh() override {
    for (int i = 0; i < 3; ++i) tarvo::setSelected(segments_[i], i == band_);
    tarvo::setSelected(left_, false);
    tarvo::setSelected(right_, true);
    tarvo::setDisabled(disabled_);
    slider_->setPercent(40);
  }

  void layoutRow(eng::ui::Layout* row) override {
    MenuLayer::layoutRow(row);
    const float w = rowWidth(), g = rowSpacing();
    const float label = bandLabel_->getContentSize().width;
    if (row == segments_[0]->getParent()) {
      for (auto* s : segments_) tarvo::setWidth(s, (w - 3 * g - label) / 3);
    } else if (row == slider_->getParent()) {
      tarvo::setWidth(slider_, w - 2 * g - holdLabel_->getContentSize().width - value_->getContentSize().width);
    } else if (row == left_->getParent()) {
      tarvo::setWidth(left_, (w - g) / 2);
      tarvo::setWidth(right_, (w - g) / 2);
    } else if (row == disabled_->getParent()) {
      tarvo::setWidth(disabled_, w);
    }
  }

  int band_ = 0;

 private:
  int extraRows_ = 12;
  std::array<eng::ui::Button*, 3> segments_{};
  eng::ui::Text *bandLabel_ = nullptr, *holdLabel_ = nullptr, *value_ = nullptr;
  eng::ui::Slider* slider_ = nullptr;
  eng::ui::Button *left_ = nullptr, *right_ = nullptr, *disabled_ = nullptr;
};

}  // namespace menutest
