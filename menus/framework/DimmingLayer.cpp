#include "menus/framework/DimmingLayer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/Director.h"

namespace tarvo {

DimmingLayer* DimmingLayer::create(const eng::Color4B& color) {
  auto* l = new DimmingLayer();
  const eng::Size s = eng::Director::getInstance()->getVisibleSize();
  if (!l->initWithColor(color, s.width, s.height)) {
    l->release();
    return nullptr;
  }
  l->restingOpacity_ = color.a;
  l->autorelease();
  return l;
}

// The one visible child and its rectangle in window points, rounded outwards to whole pixels
// and kept inside the layer; false while more than one menu shows, or when the layer is scaled
// or rotated.
bool DimmingLayer::panelRect(const eng::Mat4& t, eng::Rect& out, eng::Node*& panel) const {
  if (t.m[0] != 1 || t.m[5] != 1 || t.m[1] != 0 || t.m[4] != 0) return false;
  eng::Node* only = nullptr;
  for (eng::Node* c : getChildren()) {
    if (!c->isVisible()) continue;
    if (only) return false;
    only = c;
  }
  if (!only) return false;
  panel = only;
  const eng::Mat4 m = t * only->getNodeToParentTransform();
  const eng::Size cs = only->getContentSize();
  const eng::Vec2 a = m.transformPoint(eng::Vec2(0, 0)), b = m.transformPoint(eng::Vec2(cs.width, cs.height));
  const eng::Vec2 c = m.transformPoint(eng::Vec2(cs.width, 0)), d = m.transformPoint(eng::Vec2(0, cs.height));
  const float lx = t.m[12], ly = t.m[13];
  const float x0 = std::max(std::floor(std::min({a.x, b.x, c.x, d.x})), std::ceil(lx));
  const float y0 = std::max(std::floor(std::min({a.y, b.y, c.y, d.y})), std::ceil(ly));
  const float x1 = std::min(std::ceil(std::max({a.x, b.x, c.x, d.x})), std::floor(lx + getContentSize().width));
  const float y1 = std::min(std::ceil(std::max({a.y, b.y, c.y, d.y})), std::floor(ly + getContentSize().height));
  if (!(x1 > x0 && y1 > y0)) return false;
  out = eng::Rect(x0, y0, x1 - x0, y1 - y0);
  return true;
}

void DimmingLayer::draw(eng::Renderer& renderer, const eng::Mat4& transform, uint32_t) {
  const eng::Size s = getContentSize();
  renderer.addDimming(this, transform, eng::Rect(0, 0, s.width, s.height),
                      eng::Color4B(getDisplayedColor(), getDisplayedOpacity()), getBlendFunc());
}

void DimmingLayer::visit(eng::Renderer& renderer, const eng::Mat4& parentTransform, uint32_t flags) {
  cachedRect_ = eng::Rect();
  fadedFromTexture_ = false;
  if (!isVisible()) return;
  const eng::Mat4 transform = parentTransform * getNodeToParentTransform();
  eng::Rect p;
  eng::Node* panel = nullptr;
  if (!caching_ || !panelRect(transform, p, panel)) {
    eng::LayerColor::visit(renderer, parentTransform, flags);
    return;
  }
  const bool still = getNumberOfRunningActions() == 0 && panel->getNumberOfRunningActions() == 0;
  // How far a fade has come: the menu's opacity through this layer over what it is at rest.
  const float fraction = float(getOpacity()) * float(panel->getOpacity()) / (float(restingOpacity_) * 255.0f);
  if (!still && (!group_.composited() || restingOpacity_ == 0 || fraction > 1)) {
    eng::LayerColor::visit(renderer, parentTransform, flags);
    return;
  }
  cachedRect_ = p;
  renderer.noteVisited(this);
  const eng::Color4B col(getDisplayedColor(), getDisplayedOpacity());
  const eng::Size s = getContentSize();
  if (!still) {
    // A fade: the menu as it will look at rest, drawn into the texture once, composited at the
    // fraction reached; the dimming (all of it, outside the texture) at the opacity reached.
    fadedFromTexture_ = true;
    renderer.addDimming(this, transform, eng::Rect(0, 0, s.width, s.height), col, getBlendFunc());
    renderer.beginGroup(group_, p, this);
    const uint8_t layerOpacity = getOpacity(), panelOpacity = panel->getOpacity();
    setOpacity(restingOpacity_);
    panel->setOpacity(255);
    visitChildren(renderer, transform, flags);
    setOpacity(layerOpacity);
    panel->setOpacity(panelOpacity);
    renderer.endGroup(group_, this, fraction);
    return;
  }
  // Node space: the layer is only translated.
  const float ox = transform.m[12], oy = transform.m[13];
  const eng::Rect hole(p.getMinX() - ox, p.getMinY() - oy, p.size.width, p.size.height);
  renderer.addDimming(this, transform, eng::Rect(0, 0, s.width, s.height), col, getBlendFunc(), hole);
  renderer.beginGroup(group_, p, this);
  renderer.addDimmingPart(this, transform, hole, col, getBlendFunc());
  visitChildren(renderer, transform, flags);
  renderer.endGroup(group_, this);
}

void DimmingLayer::visitChildren(eng::Renderer& renderer, const eng::Mat4& transform, uint32_t flags) {
  // The children may change the tree while they are visited (a menu's layout): hold them.
  held_.assign(sortedChildren().begin(), sortedChildren().end());
  for (auto& k : held_) k->visit(renderer, transform, flags);
  held_.clear();
}

}  // namespace tarvo
