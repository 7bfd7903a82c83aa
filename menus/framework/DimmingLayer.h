// DimmingLayer: the translucent layer behind the open menus, which holds them (MenuController).
//
// While the layer and its one visible menu stand still (no fade, no cross-fade), it draws the
// dimming colour around the menu's rectangle directly and the rectangle itself (the dimming
// there, the menu's background and rows) through an eng::RenderGroup: drawn once into a texture,
// then composited while the menu's commands stay the same. A frame where only the scene below
// changes (a new sweep under an open menu) then costs the dimming outside the menu and one
// textured rectangle, not a second pass of dimming under the menu plus the menu's background,
// buttons and glyphs. The pixels are those of drawing everything in turn: the same outside the
// menu's rectangle, within rounding inside it.
//
// While the layer and its one menu fade in or out together, the menu is drawn into the same
// texture as it looks at rest (this layer at its resting opacity, the menu opaque), once, and
// the texture is composited at the fraction of that the fade has reached: the menu fades as one
// picture, and a fade frame costs what a still one does. At rest the pixels are exactly those of
// the still menu, so a fade ends without a jump. Cross-fades between two menus, and a menu whose
// commands cannot go through the texture (the renderer says so, then the next frames are drawn
// directly), draw everything directly.
//
// The dimming itself goes through Renderer::addDimming: where the renderer can, it darkens the
// scene below in its shaders while drawing it (no blended pass over the window, and the group's
// texture then holds the menu alone); where it cannot (a custom command below), it draws the
// dimming around the menu and, inside the group, under it, as described above.
#pragma once

#include <vector>

#include "engine/Node.h"
#include "engine/Renderer.h"

namespace tarvo {

class DimmingLayer : public eng::LayerColor {
 public:
  static DimmingLayer* create(const eng::Color4B& color);
  void visit(eng::Renderer& renderer, const eng::Mat4& parentTransform, uint32_t flags) override;
  void draw(eng::Renderer& renderer, const eng::Mat4& transform, uint32_t flags) override;

  // Off: everything is drawn directly every frame (tests compare the two).
  void setCachingEnabled(bool on) { caching_ = on; }
  bool isCachingEnabled() const { return caching_; }
  const eng::RenderGroup& group() const { return group_; }
  // The window rectangle composited from the texture in the last visit (empty: none).
  const eng::Rect& cachedRect() const { return cachedRect_; }
  // Whether the last visit drew a fade through the texture.
  bool fadedFromTexture() const { return fadedFromTexture_; }

 public:
  DimmingLayer() = default;

 private:
  bool panelRect(const eng::Mat4& transform, eng::Rect& out, eng::Node*& panel) const;
  void visitChildren(eng::Renderer& renderer, const eng::Mat4& transform, uint32_t flags);

  eng::RenderGroup group_;
  std::vector<eng::RefPtr<eng::Node>> held_;
  eng::Rect cachedRect_;
  uint8_t restingOpacity_ = 255;  // the colour's alpha: the opacity the layer fades to
  bool caching_ = true;
  bool fadedFromTexture_ = false;
};

}  // namespace tarvo
