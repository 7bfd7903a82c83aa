// ChannelGuideLayer: the channel plan of the current band's radio standard over the spectrum.
//
// One labelled bar per channel spans the channel's frequencies (rows repeat every 5 channels for
// 802.11b/g/n-20, every 9 for the 40 MHz plans, one row otherwise). The icon at the top-left
// corner expands or collapses the guide (guideOption). Tapping a bar selects its channel: the
// bars go, everything outside the channel is shaded, and a ChannelGuidePopoverLayer card names
// the channel and its edges; dragging over the layer moves the selection to the nearest channel,
// and closing the card brings the bars back. A change of standard clears the selection.
//
// The update pass runs every frame before drawing but only does work when the standards, the
// expanded switch or the selection changed. Bars are buttons kept from pass to pass. The layer
// clips itself to its rectangle plus one point at the top.
#pragma once

#include <cstdint>
#include <vector>

#include "core/AnalyzerModel.h"
#include "display/DisplayConventions.h"
#include "display/guides/ChannelGuidePopoverLayer.h"
#include "engine/DrawNode.h"
#include "engine/Ref.h"
#include "engine/Sprite.h"
#include "engine/Touch.h"
#include "engine/ui/Button.h"

namespace tarvo {

class ChannelGuideLayer : public ClippingLayer, public ChannelGuidePopoverLayerDelegate {
 public:
  static ChannelGuideLayer* create(AnalyzerModel& model) { return eng::makeAutoreleased<ChannelGuideLayer>(model); }

  using ClippingLayer::init;
  bool init(AnalyzerModel& model);
  void onExit() override;
  void visit(eng::Renderer& renderer, const eng::Mat4& parentTransform, uint32_t flags) override;

  void channelGuidePopoverClosed(ChannelGuidePopoverLayer* popover) override;

  // The icon's action (also the G key): expands or collapses the guide of the current band;
  // nothing (false) while that band shows no standard. Expanding shows the bars again (the
  // next update pass drops a selected channel).
  static bool toggleExpanded(AnalyzerModel& model);

  static constexpr const char* ICON_IMAGE = "ExpandShrinkIcon.png";
  static constexpr const char* BAR_IMAGE = "ChannelGuideButton.png";
  static constexpr const char* BAR_FONT = "fonts/roboto/Roboto-Regular.ttf";
  static constexpr eng::Color4F SHADE{0.1f, 0.1f, 0.1f, 0.65f};

  // --- introspection and test hooks ----------------------------------------------------------
  int selectedChannel() const { return selectedChannel_; }
  void setSelectedChannel(int channel) { selectedChannel_ = channel; }
  // Runs the update pass now (it also runs before every draw).
  void updatePass();
  size_t barCount() const { return bars_.size(); }
  eng::ui::Button* bar(size_t i) const { return i < bars_.size() ? bars_[i].get() : nullptr; }
  eng::Sprite* icon() const { return icon_.get(); }
  eng::DrawNode* shading() const { return drawNode_.get(); }
  ChannelGuidePopoverLayer* popover() const { return popover_.get(); }
  uint64_t passCount() const { return passes_; }
  // The icon shows its shrink half (guide expanded).
  bool iconShowsShrink() const { return iconRight_; }

 protected:
  ChannelGuideLayer() = default;
  ~ChannelGuideLayer() override;
  template <class T, class... Args>
  friend T* eng::makeAutoreleased(Args&&... args);

 private:
  AnalyzerModel& model() const { return *model_; }
  int layoutBars(int standard);
  void showSelection(int standard);
  void removePopover();
  void setIconHalf(bool right);
  bool onIconTouchBegan(eng::Touch* touch);
  void onIconTouchEnded(eng::Touch* touch);
  bool onTouchBegan(eng::Touch* touch);
  void onTouchMoved(eng::Touch* touch);
  void selectNearest(eng::Touch* touch);

  AnalyzerModel* model_ = nullptr;
  eng::RefPtr<eng::Sprite> icon_;
  eng::RefPtr<eng::DrawNode> drawNode_;
  std::vector<eng::RefPtr<eng::ui::Button>> bars_;
  eng::RefPtr<ChannelGuidePopoverLayer> popover_;
  eng::RefPtr<eng::EventListenerTouchOneByOne> iconListener_, listener_;
  int selectedChannel_ = -1;
  bool iconRight_ = false;

  // Change detection.
  bool dirty_ = true;
  int lastGuide1_ = 0, lastGuide2_ = 0, lastSelected_ = -1;
  uint8_t lastOption_ = 0;
  int lastBand_ = 0;
  eng::Size lastSize_;
  uint64_t passes_ = 0;
};

}  // namespace tarvo
