// AlertViewLayer: the modal message box.
//
// A dimmed full-screen layer (black at alpha 127) with a centred panel holding an optional
// title, an optional message, an optional cancel button and any number of further buttons. It
// swallows every touch while it is shown; a button press reports the button's tag to the
// delegate (-1 for the cancel button, 0, 1, ... for the further buttons) and removes the alert.
//
// Panel (text width T = panel width less the left and right margins; L button lines):
//   title, then message, each wrapped to T and centred, the vertical gap after each;
//   one button alone takes a full line; with two or more, the first two share the first line
//   (each (T - button gap) / 2 wide) and every later button has a full line of its own; the
//   cancel button comes first. Behind it all "AlertViewSpotlight.png" and the nine-slice
//   "AlertViewBackground.png", centred on the visible area.
//
// Escape (desktop): pressCancel() presses the cancel button; an alert without a cancel button
// but with exactly one further button presses that one (an acknowledgement such as "OK"); an
// alert with no buttons at all is dismissed (the delegate hears -1). An alert offering several
// choices and no cancel button stays until one is chosen.
#pragma once

#include <string>
#include <vector>

#include "engine/Node.h"
#include "engine/Touch.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"

namespace tarvo {

class AlertViewLayer;

class AlertViewDelegate {
 public:
  virtual ~AlertViewDelegate() = default;
  virtual void alertButtonPressed(AlertViewLayer* alert, int tag) = 0;
};

class AlertViewLayer : public eng::LayerColor {
 public:
  static constexpr int CANCEL_TAG = -1;
  static constexpr int Z_ORDER = 100;

  struct Style {
    float panelWidth;  // points (already resolved against the visible width)
    float titleSize, messageSize, buttonTitleSize;
    float verticalGap, buttonGap;
    float marginLeft, marginTop, marginRight, marginBottom;
    float buttonHeight;
  };
  static Style styleFor(int sizeClass);

  static AlertViewLayer* create(const std::string& title, const std::string& message, const std::string& cancelTitle,
                                const std::vector<std::string>& buttonTitles, int sizeClass = 3);
  using eng::LayerColor::init;
  bool init(const std::string& title, const std::string& message, const std::string& cancelTitle,
            const std::vector<std::string>& buttonTitles, int sizeClass);

  // Borrowed; must outlive the alert's time on screen.
  void setDelegate(AlertViewDelegate* delegate) { delegate_ = delegate; }
  // Builds the panel and adds the alert to the running scene (z 100). Nothing without a scene.
  void show();

  // Reports the tag to the delegate and removes the alert (a button's touch end does this).
  void pressButton(int tag);
  // Escape; see the header comment. True when the alert went away.
  bool pressEscape();

  // The front-most alert shown in the running scene, or nullptr.
  static AlertViewLayer* frontmost();

  // --- parts, for tests ----------------------------------------------------------------------
  // Buttons in placement order (cancel first); empty before show().
  const std::vector<eng::RefPtr<eng::ui::Button>>& buttons() const { return buttons_; }
  eng::Node* content() const { return content_.get(); }
  eng::Node* panel() const { return panel_.get(); }
  eng::Label* titleLabel() const { return title_.get(); }
  eng::Label* messageLabel() const { return message_.get(); }
  const Style& style() const { return style_; }
  float contentHeight() const { return contentHeight_; }

 public:
  AlertViewLayer() = default;

 protected:
  ~AlertViewLayer() override;

 private:
  void build();
  eng::ui::Button* makeAlertButton(const std::string& title, bool cancel, int tag);

  std::string titleText_, messageText_, cancelText_;
  std::vector<std::string> buttonTexts_;
  AlertViewDelegate* delegate_ = nullptr;
  Style style_{};
  eng::RefPtr<eng::EventListenerTouchOneByOne> listener_;
  eng::RefPtr<eng::Node> content_, panel_, spotlight_;
  eng::RefPtr<eng::Label> title_, message_;
  std::vector<eng::RefPtr<eng::ui::Button>> buttons_;
  float contentHeight_ = 0;
  bool built_ = false;
  bool dismissed_ = false;
};

}  // namespace tarvo
