// ChannelGuidePopoverLayer: the card that names the channel selected in the channel guide: the
// standard and channel number as its title, and the channel's "START:" and "END:" frequencies.
// A close button at its top-right corner (and a touch near it, within twice its size) closes
// the card: the delegate hears of it and the card removes itself. The card swallows every touch
// that lands on it.
#pragma once

#include "engine/Label.h"
#include "engine/Node.h"
#include "engine/Ref.h"
#include "engine/Touch.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"

namespace tarvo {

class ChannelGuidePopoverLayer;

class ChannelGuidePopoverLayerDelegate {
 public:
  virtual ~ChannelGuidePopoverLayerDelegate() = default;
  // The card was closed (it removes itself after this returns).
  virtual void channelGuidePopoverClosed(ChannelGuidePopoverLayer* popover) = 0;
};

class ChannelGuidePopoverLayer : public eng::Layer {
 public:
  // Sizes follow the display size class (0 to 3).
  static ChannelGuidePopoverLayer* create(int sizeClass) {
    return eng::makeAutoreleased<ChannelGuidePopoverLayer>(sizeClass);
  }
  using eng::Layer::init;
  bool init(int sizeClass);

  void setDelegate(ChannelGuidePopoverLayerDelegate* delegate) { delegate_ = delegate; }
  ChannelGuidePopoverLayerDelegate* getDelegate() const { return delegate_; }
  // Title = the standard's prefix and the channel number; the rows the edges in whole MHz.
  void setInfo(int standard, int channel, float lowMHz, float highMHz);
  // Tells the delegate and removes the card from its parent.
  void close();

  static constexpr const char* FONT = "fonts/roboto/Roboto-Bold.ttf";

  // --- introspection (tests) -----------------------------------------------------------------
  eng::Label* titleLabel() const { return title_.get(); }
  eng::Label* startValueLabel() const { return startValue_.get(); }
  eng::Label* endValueLabel() const { return endValue_.get(); }
  eng::ui::Button* closeButton() const { return close_.get(); }
  // The close button's box enlarged to twice its size about its centre (card space).
  eng::Rect closeTarget() const;

 protected:
  ChannelGuidePopoverLayer() = default;
  ~ChannelGuidePopoverLayer() override;
  template <class T, class... Args>
  friend T* eng::makeAutoreleased(Args&&... args);

 private:
  bool onTouchBegan(eng::Touch* touch);
  void onTouchEnded(eng::Touch* touch);

  ChannelGuidePopoverLayerDelegate* delegate_ = nullptr;
  float inset_ = 0;
  eng::RefPtr<eng::ui::ImageView> background_;
  eng::RefPtr<eng::ui::Button> close_;
  eng::RefPtr<eng::Label> title_, startCaption_, endCaption_, startValue_, endValue_;
  eng::RefPtr<eng::EventListenerTouchOneByOne> listener_;
  bool closing_ = false;
};

}  // namespace tarvo
