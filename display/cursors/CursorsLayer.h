// CursorsLayer: the two measurement cursors over the spectrum, the waterfall or the power trace.
//
// Drawing: the X pair as vertical lines and the Y pair as horizontal lines (the waterfall shows
// both pairs), the active cursor solid and the other dashed, in grey in spectrum mode and in the
// active power channel's colour in power mode. Short ticks on the X lines mark the sampled trace
// values (one per drawn trace in trace view, one for the power trace; none in the waterfall).
// The lines are rebuilt only when something they show changed.
//
// Touch (one-by-one, swallowing): a touch within the grab radius of a shown line picks the
// nearer cursor, makes it active and drags it: INDEPENDENT moves the active cursor, TRACKING
// moves both and keeps their distance at the edges. Keys: the arrow keys move the active
// cursor to the neighbouring bin or sample (left/right the X cursor, up/down the Y cursor); a
// held key repeats the step.
// Touches are refused while the cursors are hidden, while another layer holds the touch
// (touchCaptured) or while the layer runs actions.
//
// Stored positions outside the plot (a settings record from a larger window, or damaged) are
// put back into the plot when the layer enters the scene, so the cursors can be grabbed again.
#pragma once

#include <cstdint>

#include "core/AnalyzerModel.h"
#include "display/DisplayConventions.h"
#include "engine/DrawNode.h"
#include "engine/Ref.h"
#include "engine/Touch.h"

namespace tarvo {

class CursorsLayer : public ClippingLayer {
 public:
  static CursorsLayer* create(AnalyzerModel& model) { return eng::makeAutoreleased<CursorsLayer>(model); }

  using ClippingLayer::init;
  bool init(AnalyzerModel& model);
  void onEnter() override;
  void onExit() override;
  void draw(eng::Renderer& renderer, const eng::Mat4& transform, uint32_t flags) override;

  // --- introspection (tests) -----------------------------------------------------------------
  eng::DrawNode* lines() const { return drawNode_.get(); }
  bool isDraggingX() const { return dragX_; }
  bool isDraggingY() const { return dragY_; }
  // The grab radius for the current DPI and view, in layer points.
  float grabRadius() const;
  uint64_t rebuildCount() const { return rebuilds_; }

  // Line colour in spectrum mode.
  static constexpr eng::Color3B SPECTRUM_LINE_COLOR{192, 192, 192};
  static constexpr int X_DASHES = 40;
  static constexpr int Y_DASHES = 50;
  static constexpr float DASH_FRACTION = 0.66f;

 protected:
  CursorsLayer() = default;
  ~CursorsLayer() override;
  template <class T, class... Args>
  friend T* eng::makeAutoreleased(Args&&... args);

 private:
  AnalyzerModel& model() const { return *model_; }
  bool onTouchBegan(eng::Touch* touch);
  void onTouchMoved(eng::Touch* touch);
  void onTouchEnded(eng::Touch* touch);
  void onKeyPressed(eng::KeyCode key);
  // One bin or sample along X, one read-out step (waterfall: one row) along Y, in points.
  float xStep() const;
  float yStep() const;

  // Everything the lines show; the draw node is rebuilt when it differs from the last one.
  struct Picture {
    bool shown = false, xOn = false, yOn = false;
    int view = 0, active = 0;
    float W = 0, H = 0;
    float X[2] = {}, Y[2] = {};
    eng::Color3B line;
    // Ticks on the X lines: up to three per cursor, each with its height and colour (a tick
    // without a sampled height is not drawn).
    int ticks = 0;
    bool tickOn[2][3] = {};
    float tickY[2][3] = {};
    eng::Color3B tickColor[3];
    bool operator==(const Picture&) const = default;
  };
  Picture currentPicture() const;
  void rebuild(const Picture& p);

  AnalyzerModel* model_ = nullptr;
  eng::RefPtr<eng::DrawNode> drawNode_;
  eng::RefPtr<eng::EventListenerTouchOneByOne> touchListener_;
  eng::RefPtr<eng::EventListenerKeyboard> keyListener_;
  bool dragX_ = false, dragY_ = false;
  bool drawn_ = false;
  Picture last_;
  uint64_t rebuilds_ = 0;
};

}  // namespace tarvo
