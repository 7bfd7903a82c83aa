// How the utilisation table asks the user to confirm: an alert with a title, a message, an
// optional cancel button and further buttons, and an answer with the pressed button's tag
// (-1 for the cancel button, 0, 1, ... for the further buttons in order).
//
// The process-wide presenter is set by the application once the menu framework's alert view
// is there. Until then the stand-in shows one-button alerts through the menu attachment
// (MenuAttachment::showAlert) and, for a question, shows its text the same way with only its
// cancel button: the question cannot be answered, so nothing is added or removed.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tarvo {

struct AlertRequest {
  std::string title;
  std::string message;
  std::string cancelTitle;           // empty: no cancel button
  std::vector<std::string> buttons;  // tags 0, 1, ...
  std::function<void(int tag)> onPressed;  // may be empty (no delegate)
};

class AccessPointAlertPresenter {
 public:
  virtual ~AccessPointAlertPresenter() = default;
  virtual void present(AlertRequest request) = 0;
};

// The presenter the tables use; nullptr restores the stand-in. Borrowed: it must outlive the
// tables.
AccessPointAlertPresenter& accessPointAlerts();
void setAccessPointAlerts(AccessPointAlertPresenter* presenter);

}  // namespace tarvo
