#include "accesspoints/view/AccessPointAlerts.h"

#include "menus/framework/AlertViewLayer.h"

namespace tarvo {

namespace {

// The alert's delegate, a child of the alert so that it lives exactly as long as the alert.
class AlertAnswer : public eng::Node, public AlertViewDelegate {
 public:
  static AlertAnswer* create(std::function<void(int)> onPressed) {
    AlertAnswer* a = eng::makeAutoreleased<AlertAnswer>();
    if (a) a->onPressed_ = std::move(onPressed);
    return a;
  }
  void alertButtonPressed(AlertViewLayer*, int tag) override {
    // The alert removes itself after this; keep the callback's captures alive until it returns.
    eng::RefPtr<eng::Node> keep(this);
    if (onPressed_) onPressed_(tag);
  }

 private:
  std::function<void(int)> onPressed_;
};

class AlertViewPresenter : public AccessPointAlertPresenter {
 public:
  void present(AlertRequest request) override {
    AlertViewLayer* alert =
        AlertViewLayer::create(request.title, request.message, request.cancelTitle, request.buttons, request.sizeClass);
    if (!alert) return;
    if (request.onPressed) {
      if (AlertAnswer* answer = AlertAnswer::create(std::move(request.onPressed))) {
        alert->addChild(answer);
        alert->setDelegate(answer);
      }
    }
    alert->show();
  }
};

AlertViewPresenter g_alertView;
AccessPointAlertPresenter* g_presenter = nullptr;

}  // namespace

AccessPointAlertPresenter& accessPointAlerts() { return g_presenter ? *g_presenter : g_alertView; }

void setAccessPointAlerts(AccessPointAlertPresenter* presenter) { g_presenter = presenter; }

}  // namespace tarvo
