#include "accesspoints/view/AccessPointAlerts.h"

#include "display/MenuAttachment.h"

namespace tarvo {

namespace {

class MenuAttachmentAlerts : public AccessPointAlertPresenter {
 public:
  void present(AlertRequest request) override {
    // One button, or a question shown with its cancel button only (see the header).
    std::string button = request.cancelTitle;
    if (request.buttons.size() == 1 && request.cancelTitle.empty()) button = request.buttons.front();
    if (button.empty()) button = "OK";
    menuAttachment().showAlert(request.title, request.message, button);
  }
};

MenuAttachmentAlerts g_standIn;
AccessPointAlertPresenter* g_presenter = nullptr;

}  // namespace

AccessPointAlertPresenter& accessPointAlerts() { return g_presenter ? *g_presenter : g_standIn; }

void setAccessPointAlerts(AccessPointAlertPresenter* presenter) { g_presenter = presenter; }

}  // namespace tarvo
