// How the utilisation table asks the user to confirm: an alert with a title, a message, an
// optional cancel button and further buttons, and an answer with the pressed button's tag
// (-1 for the cancel button, 0, 1, ... for the further buttons in order).
//
// The process-wide presenter shows an AlertViewLayer in the running scene and hands the
// pressed button's tag to the request's callback; tests put a recording presenter in its place.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tarvo {

struct AlertRequest {
  std::string title;
  std::string message;
  std::string cancelTitle;                 // empty: no cancel button
  std::vector<std::string> buttons;        // tags 0, 1, ...
  std::function<void(int tag)> onPressed;  // may be empty (no delegate)
  int sizeClass = 3;                       // display size class of the panel's style
};

class AccessPointAlertPresenter {
 public:
  virtual ~AccessPointAlertPresenter() = default;
  virtual void present(AlertRequest request) = 0;
};

// The presenter the tables use; nullptr restores the alert view. Borrowed: it must outlive the
// tables.
AccessPointAlertPresenter& accessPointAlerts();
void setAccessPointAlerts(AccessPointAlertPresenter* presenter);

}  // namespace tarvo
