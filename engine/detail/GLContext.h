// Internal: which GL context the engine's GL objects belong to. Each new context (window or
// offscreen view) gets a new generation; objects made for an older one are recreated on use
// and never deleted through the wrong context. Generation 0 means no context.
#pragma once

namespace eng::detail {

unsigned glGeneration();
void glContextCreated();
void glContextDestroyed();

// A w x h RGBA texture (nearest filtering, clamped) attached to a new framebuffer object, for
// drawing into and compositing texel for pixel. Binds `restore` again afterwards. The objects are
// returned even when the framebuffer is incomplete (false): the caller owns and deletes them.
bool createTextureTarget(int w, int h, unsigned restore, unsigned& fbo, unsigned& texture);

}  // namespace eng::detail
