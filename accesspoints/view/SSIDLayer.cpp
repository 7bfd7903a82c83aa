#include "accesspoints/view/SSIDLayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "accesspoints/presentation/MarkerShapes.h"
#include "accesspoints/presentation/TableText.h"
#include "core/LockOrder.h"

namespace tarvo {

namespace {
constexpr unsigned ELLIPSE_SEGMENTS = 40;
}

SSIDLayer* SSIDLayer::create(AnalyzerModel& model) { return eng::makeAutoreleased<SSIDLayer>(model); }

bool SSIDLayer::init(AnalyzerModel& model) {
  if (!ClippingLayer::init()) return false;
  model_ = &model;
  band24_ = band5_ = true;
  scheduleUpdate();
  return true;
}

void SSIDLayer::update(float dt) {
  ClippingLayer::update(dt);
  dt_ = dt;
}

void SSIDLayer::visit(eng::Renderer& renderer, const eng::Mat4& parentTransform, uint32_t flags) {
  if (!isVisible()) return;
  rebuildMarkers();
  ClippingLayer::visit(renderer, parentTransform, flags);
}

void SSIDLayer::rebuildMarkers() {
  AnalyzerModel& m = *model_;
  const int band = shownBand();
  const auto info = m.deviceInfo();
  const float lo = info->minDbm(band), hi = info->maxDbm(band);
  const eng::Size size = getContentSize();
  const float W = size.width, H = size.height;
  const double P = W / (band == BAND_5G ? MARKER_SPAN_5G_MHZ : MARKER_SPAN_2G4_MHZ);
  const float fontSize = markerLabelFontSize(m.runtime.displaySizeClass);
  // A marker this close to its level is drawn on it.
  const float onePixelDbm = H > 0 && hi > lo ? (hi - lo) / H : 0.0f;
  // Another plot size or amplitude range moves every marker: drawn at once.
  const std::array<float, 4> scale{W, H, lo, hi};
  const bool rescaled = std::memcmp(scale.data(), scale_.data(), sizeof scale) != 0;
  scale_ = scale;
  sinceGlide_ += dt_;
  const bool glideDue = rescaled || sinceGlide_ >= GLIDE_FRAME_INTERVAL;
  bool glided = false;

  size_t markersUsed = 0, labelsUsed = 0;
  {
    ModelLock lock(m, LOCK_AP_LIST);
    for (const auto& entry : m.accessPoints) {
      if (!entry) continue;
      AccessPoint& ap = *entry;
      // 1.
      const auto shape = markerShape(ap, band);
      if (!shape) continue;
      // 2.
      animateMarker(ap, dt_, onePixelDbm);
      // 3.
      // The drawn height moves on whole pixels, and only on glide frames (all markers together):
      // the level glides every frame, but the picture changes at most a few times a second. A
      // glide that starts after a quiet spell, and the landing, are drawn on the next glide
      // frame at the latest. A pool slot that showed another marker (the list changed) shows
      // this one's height at once.
      const float x = static_cast<float>(shape->centreMHz * P);
      MarkerState wanted{x,
                         static_cast<float>(shape->baseMHz * P),
                         static_cast<float>(shape->topMHz * P),
                         std::round(markerHeightFraction(ap.markerDbm, lo, hi) * H),
                         shape->kind == MarkerKind::HalfEllipse,
                         ap.markerColor};
      if (markersUsed < markerStates_.size()) {
        const MarkerState& was = markerStates_[markersUsed];
        MarkerState held = wanted;
        held.height = was.height;
        if (was.height >= 0 && was == held && wanted.height != was.height) {
          if (glideDue) glided = true;
          else wanted.height = was.height;
        }
      }
      const float height = wanted.height;
      // 4.
      if (markersUsed == markers_.size()) {
        eng::DrawNode* created = eng::DrawNode::create(2.0f);
        addChild(created);
        markers_.emplace_back(created);
        markerStates_.emplace_back();
      }
      eng::DrawNode* node = markers_[markersUsed].get();
      MarkerState& drawn = markerStates_[markersUsed];
      ++markersUsed;
      const eng::Color4B c(ap.markerColor[0], ap.markerColor[1], ap.markerColor[2], ap.markerColor[3]);
      // 5.
      if (ap.ssidLength != 0) placeLabel(ap, c, x, height, H, fontSize, labelsUsed);
      // 6.
      if (wanted == drawn) continue;
      drawn = wanted;
      ++geometryRebuilds_;
      node->clear();
      const eng::Color4F color(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
      if (wanted.ellipse) {
        const float radius = wanted.base / 2;
        if (radius > 0)
          node->drawCircle({x, 0}, radius, 0, ELLIPSE_SEGMENTS, false, 1.0f, height / radius, color);
      } else {
        const float base = wanted.base / 2, top = wanted.top / 2;
        node->drawLine({x - base, 0}, {x - top, height}, color);
        node->drawLine({x - top, height}, {x + top, height}, color);
        node->drawLine({x + top, height}, {x + base, 0}, color);
      }
    }
  }
  // Quiet until the next change, which is then drawn at once.
  if (glided) sinceGlide_ = 0.0f;
  else if (glideDue) sinceGlide_ = GLIDE_FRAME_INTERVAL;
  // Surplus pool entries go.
  while (markers_.size() > markersUsed) {
    markers_.back()->removeFromParentAndCleanup(true);
    markers_.pop_back();
    markerStates_.pop_back();
  }
  while (labels_.size() > labelsUsed) {
    labels_.back()->removeFromParentAndCleanup(true);
    labels_.pop_back();
    labelStates_.pop_back();
  }
}

void SSIDLayer::placeLabel(const AccessPoint& ap, const eng::Color4B& color, float x, float markerHeight, float H,
                           float fontSize, size_t& used) {
  // The raw bytes as "%.*s" takes them (never past the field, up to a NUL).
  const size_t limit = std::min<size_t>(ap.ssidLength, ap.ssid.size());
  size_t length = 0;
  while (length < limit && ap.ssid[length] != 0) ++length;
  if (length == 0) return;  // an empty SSID: a marker without a label
  eng::Label* label = nullptr;
  if (used < labels_.size()) {
    label = labels_[used].get();
    LabelState& shown = labelStates_[used];
    if (shown.length != length || !std::equal(ap.ssid.begin(), ap.ssid.begin() + long(length), shown.ssid.begin())) {
      label->setString(displaySsid(ap));
      std::copy(ap.ssid.begin(), ap.ssid.begin() + long(length), shown.ssid.begin());
      shown.length = length;
    }
  } else {
    label = eng::Label::createWithTTF(displaySsid(ap), LABEL_FONT, fontSize);
    if (!label) return;
    label->setAnchorPoint({0.5f, 0.5f});
    addChild(label, 1);
    labels_.emplace_back(label);
    LabelState shown;
    std::copy(ap.ssid.begin(), ap.ssid.begin() + long(length), shown.ssid.begin());
    shown.length = length;
    labelStates_.push_back(shown);
  }
  ++used;
  if (!(label->getTextColor() == color)) label->setTextColor(color);
  const float labelHeight = label->getContentSize().height;
  label->setPosition({x, markerLabelCentreY(labelHeight, markerHeight, H)});
}

}  // namespace tarvo
