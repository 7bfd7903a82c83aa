// SpectrumMenu: the pop-up menu of spectrum mode.
//
// Rows, top to bottom: band (2.4 / 5 GHz), view (REAL WAVE / WATERFALL), SSID scanning (OFF /
// ON / TABLE), the scan refresh interval, ACCESS POINT UTILIZATION, the kinds of the three
// traces (each through a picker), CLEAR WAVEFORM, the HOLD / DECAY / AVERAGE times, and the
// internal and external attenuation (each through a picker).
//
// Handlers act on touch end: they write the model, ask the acquisition controller to
// reconfigure where the accessory must learn the change (band: with a store reset; SSID
// switch and internal attenuation: without), and set needs refresh. Sliders write the model
// only. The two tables are shown and hidden through the main scene the menu controller is
// attached to; without one (tests on a bare scene) the buttons change nothing on screen.
//
// Alerts. The SSID controls and ACCESS POINT UTILIZATION still act without an accessory that
// can scan, and then also say so in an alert with "OK" and "Website". Both buttons only close
// the alert: there is no product web address to send anyone to, and a guessed one would be
// worse than none.
#pragma once

#include <array>
#include <string>

#include "menus/framework/AlertViewLayer.h"
#include "menus/framework/MenuLayer.h"
#include "menus/framework/PickerViewMenu.h"

namespace tarvo {

class MainScene;

class SpectrumMenu : public MenuLayer,
                     public PickerViewDataSource,
                     public PickerViewDelegate,
                     public AlertViewDelegate {
 public:
  static SpectrumMenu* create(const MenuContext& context) { return createMenu<SpectrumMenu>(context); }

  bool init() override;
  void refresh() override;
  void layoutRow(eng::ui::Layout* row) override;

  // --- pickers and alerts --------------------------------------------------------------------
  int numberOfComponents() override;
  int numberOfRows(int component) override;
  std::string titleForRow(int component, int row) override;
  void pickerDidClose(PickerViewMenu* picker) override;
  void alertButtonPressed(AlertViewLayer* alert, int tag) override;

  // --- the value mappings of the sliders and pickers -----------------------------------------
  // Slider percent (0 ... 100) to the stored value.
  static float refreshSecondsForPercent(int percent);
  static float holdSecondsForPercent(int percent);
  static float decayDbForPercent(int percent);
  static float averageSecondsForPercent(int percent);
  // Stored value to the slider percent.
  static int refreshPercentFor(float seconds);
  static int holdPercentFor(float seconds);
  static int decayPercentFor(float db);
  static int averagePercentFor(float seconds);
  // Value texts.
  static std::string refreshText(float seconds);
  static std::string internalAttenuationTitle(int index);
  static std::string externalAttenuationTitle(float db);
  // The four wheels of the external attenuation picker for a value, and back.
  static std::array<int, 4> externalAttenuationRows(float db);
  static float externalAttenuationForRows(const std::vector<int>& rows);

  static constexpr const char* SSID_ALERT_TITLE = "SSID unavailable!";
  static constexpr const char* UTILIZATION_ALERT_TITLE = "Access Point Utilization unavailable!";
  static constexpr const char* UNAVAILABLE_MESSAGE =
      "SSID is unavailable with Tarvo! Please visit the website to find SSID enabled products.";

  // What the open (or last) picker edits.
  enum EditKind { EDIT_NONE = 0, EDIT_TRACE_1 = 1, EDIT_TRACE_2 = 2, EDIT_TRACE_3 = 3, EDIT_INT_ATTEN = 4,
                  EDIT_EXT_ATTEN = 5 };
  EditKind editKind() const { return editKind_; }

  // --- widgets, for tests --------------------------------------------------------------------
  eng::ui::Button* bandButton(int i) const { return bandButtons_[i]; }
  eng::ui::Button* viewButton(int i) const { return viewButtons_[i]; }
  // 0 OFF, 1 ON, 2 TABLE.
  eng::ui::Button* ssidButton(int i) const { return ssidButtons_[i]; }
  eng::ui::Slider* refreshSlider() const { return refreshSlider_; }
  eng::ui::Text* refreshValue() const { return refreshValue_; }
  eng::ui::Button* utilizationButton() const { return utilizationButton_; }
  eng::ui::Button* traceButton(int i) const { return traceButtons_[i]; }
  eng::ui::Button* clearButton() const { return clearButton_; }
  // 0 HOLD, 1 DECAY, 2 AVERAGE.
  eng::ui::Slider* timeSlider(int i) const { return timeSliders_[i]; }
  eng::ui::Text* timeValue(int i) const { return timeValues_[i]; }
  eng::ui::Button* internalAttenuationButton() const { return intAttenButton_; }
  eng::ui::Button* externalAttenuationButton() const { return extAttenButton_; }

 public:
  SpectrumMenu() = default;

 protected:
  ~SpectrumMenu() override;

 private:
  MainScene* mainScene() const;
  bool scanCapable() const;
  void showUnavailable(const char* title);
  void openPicker(EditKind kind);
  void onBand(int band);
  void onView(int view);
  void onSsid(bool on);
  void onTable();
  void onUtilization();
  void onClear();
  void onSlider(int which, int percent);

  EditKind editKind_ = EDIT_NONE;
  std::array<eng::ui::Text*, 5> labels_{};  // FREQUENCY, MODE, SSID, REFRESH, INT. ATTEN (EXT. is last)
  eng::ui::Text* extAttenLabel_ = nullptr;
  std::array<eng::ui::Text*, 3> timeLabels_{};
  std::array<eng::ui::Button*, 2> bandButtons_{};
  std::array<eng::ui::Button*, 2> viewButtons_{};
  std::array<eng::ui::Button*, 3> ssidButtons_{};
  eng::ui::Slider* refreshSlider_ = nullptr;
  eng::ui::Text* refreshValue_ = nullptr;
  eng::ui::Button* utilizationButton_ = nullptr;
  std::array<eng::ui::Button*, 3> traceButtons_{};
  eng::ui::Button* clearButton_ = nullptr;
  std::array<eng::ui::Slider*, 3> timeSliders_{};
  std::array<eng::ui::Text*, 3> timeValues_{};
  eng::ui::Button* intAttenButton_ = nullptr;
  eng::ui::Button* extAttenButton_ = nullptr;
  eng::RefPtr<AlertViewLayer> alert_;
};

}  // namespace tarvo
