/*
 * Holds a texture's pixels on the CPU and mirrors them into a GL texture only when the texture is
 * bound. initWithData and updateWithData change the CPU copy and widen one pending row range with
 * markDirty, and each change bumps version_. bind then creates the GL object when it has none for
 * the current context generation, uploads only the pending rows, and applies any filter change.
 * TextureCache maps resolved file paths to loaded textures, so each file is decoded once.
 */
#include "engine/Texture2D.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/Image.h"
#include "engine/detail/GLContext.h"
#include "engine/services/FileUtils.h"

namespace eng {

// The object starts autoreleased: a caller that keeps it must retain it, as the cache's RefPtr
// does.
Texture2D* Texture2D::create() {
  auto* t = new Texture2D();
  t->autorelease();
  return t;
}

// The GL name is deleted only if it was made in the context that is current now; a name from an
// older generation died with its context.
Texture2D::~Texture2D() {
  if (name_ && generation_ == detail::glGeneration() && detail::glGeneration() != 0) {
    GLuint n = name_;
    glDeleteTextures(1, &n);
  }
}

bool Texture2D::initWithData(const void* data, size_t len, PixelFormat format, int pw, int ph, const Size& cs) {
  // Each side must be 1 to 16384 pixels.
  if (pw <= 0 || ph <= 0 || pw > 16384 || ph > 16384) return false;
  const size_t bpp = format == PixelFormat::A8 ? 1 : 4;
  const size_t need = size_t(pw) * ph * bpp;
  // Null data is allowed and gives an all-zero (transparent) image of the right size.
  if (data && len < need) return false;
  format_ = format;
  width_ = pw;
  height_ = ph;
  contentSize_ = cs;
  pixels_.assign(need, 0);
  if (data) std::memcpy(pixels_.data(), data, need);
  // For example, content 100 points wide on 128 pixels gives maxS_ = 100 / 128 = 0.78125; the
  // result never exceeds 1.
  maxS_ = cs.width > 0 ? std::min(1.f, cs.width / pw) : 1.f;
  maxT_ = cs.height > 0 ? std::min(1.f, cs.height / ph) : 1.f;
  // A new size or format needs a new GL image: drop the old name's contents.
  if (name_ && generation_ == detail::glGeneration() && detail::glGeneration() != 0) {
    GLuint n = name_;
    glDeleteTextures(1, &n);
  }
  // With no name, the next bind creates the object and uploads every row; markDirty also bumps the
  // content version.
  name_ = 0;
  markDirty(0, ph);
  return true;
}

bool Texture2D::initWithImage(const Image& img) {
  if (img.empty()) return false;
  return initWithData(img.rgba.data(), img.rgba.size(), PixelFormat::RGBA8888, img.width, img.height,
                      Size(float(img.width), float(img.height)));
}

bool Texture2D::updateWithData(const void* data, int x, int y, int w, int h) {
  // The rectangle must lie wholly inside the texture; nothing is changed when it does not.
  if (!data || w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > width_ || y + h > height_) return false;
  const int bpp = bytesPerPixel();
  const auto* src = static_cast<const uint8_t*>(data);
  const size_t rowBytes = size_t(w) * bpp;
  // Only rows that really differ are copied and marked: an unchanged picture uploads nothing
  // and does not count as a change on screen.
  int first = -1, last = -1;
  for (int row = 0; row < h; ++row) {
    // For example, with width 64, RGBA, x = 2 and row y + row = 3, the offset is (3 × 64 + 2) × 4
    // = 776 bytes.
    uint8_t* dst = &pixels_[(size_t(y + row) * width_ + x) * bpp];
    const uint8_t* from = src + size_t(row) * rowBytes;
    if (std::memcmp(dst, from, rowBytes) == 0) continue;
    std::memcpy(dst, from, rowBytes);
    if (first < 0) first = y + row;
    last = y + row;
  }
  // The marked range runs from the first changed row to the last, so unchanged rows between them
  // are uploaded too.
  if (first >= 0) markDirty(first, last + 1);
  return true;
}

// An empty pending range (from >= to) is replaced; otherwise the two ranges are joined, so [2, 5)
// plus [8, 9) gives [2, 9).
void Texture2D::markDirty(int from, int to) {
  ++version_;
  if (dirtyFrom_ >= dirtyTo_) {
    dirtyFrom_ = from;
    dirtyTo_ = to;
  } else {
    dirtyFrom_ = std::min(dirtyFrom_, from);
    dirtyTo_ = std::max(dirtyTo_, to);
  }
}

void Texture2D::setAliasTexParameters() {
  // This is a no-op only when the filter is already nearest and no parameter change is pending.
  if (!linear_ && !paramsDirty_) return;
  linear_ = false;
  paramsDirty_ = true;
  ++version_;
}
void Texture2D::setAntiAliasTexParameters() {
  if (linear_ && !paramsDirty_) return;
  linear_ = true;
  paramsDirty_ = true;
  ++version_;
}

// Without a context, or before any init, nothing is bound and the pending rows stay pending.
unsigned Texture2D::bind(int unit) {
  if (detail::glGeneration() == 0 || width_ <= 0) return 0;
  glActiveTexture(GL_TEXTURE0 + unit);
  const GLenum fmt = format_ == PixelFormat::A8 ? GL_ALPHA : GL_RGBA;
  // A stale generation means the name belongs to a destroyed context, so a new object is made; the
  // full upload covers every pending row, and the new object's default filters must be replaced.
  if (!name_ || generation_ != detail::glGeneration()) {
    GLuint n = 0;
    glGenTextures(1, &n);
    name_ = n;
    generation_ = detail::glGeneration();
    glBindTexture(GL_TEXTURE_2D, name_);
    // Rows are tightly packed: an A8 texture 3 pixels wide has 3-byte rows, not rows padded to 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(fmt), width_, height_, 0, fmt, GL_UNSIGNED_BYTE, pixels_.data());
    dirtyFrom_ = dirtyTo_ = 0;
    paramsDirty_ = true;
  } else {
    glBindTexture(GL_TEXTURE_2D, name_);
  }
  if (dirtyTo_ > dirtyFrom_) {
    // Only the rows that changed since the last upload.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Whole rows are uploaded, starting at the first pending row's byte offset.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, dirtyFrom_, width_, dirtyTo_ - dirtyFrom_, fmt, GL_UNSIGNED_BYTE,
                    &pixels_[size_t(dirtyFrom_) * width_ * bytesPerPixel()]);
    dirtyFrom_ = dirtyTo_ = 0;
  }
  if (paramsDirty_) {
    const GLint f = linear_ ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    paramsDirty_ = false;
  }
  return name_;
}

// --- TextureCache ----------------------------------------------------------------------------

TextureCache* TextureCache::getInstance() {
  static TextureCache* c = new TextureCache();
  return c;
}

Texture2D* TextureCache::addImage(const std::string& file) {
  // The cache key is the resolved full path, so different spellings of one file share one texture.
  const std::string path = FileUtils::getInstance().fullPathForFilename(file);
  if (path.empty()) {
    std::fprintf(stderr, "TextureCache: image not found: %s\n", file.c_str());
    return nullptr;
  }
  auto it = textures_.find(path);
  if (it != textures_.end()) return it->second.get();
  Image img;
  std::string err;
  if (!loadPng(path, img, &err)) {
    std::fprintf(stderr, "TextureCache: cannot decode %s: %s\n", path.c_str(), err.c_str());
    return nullptr;
  }
  Texture2D* t = Texture2D::create();
  // A texture that fails to initialise is not cached and is freed by its autorelease.
  if (!t->initWithImage(img)) return nullptr;
  textures_[path] = t;
  return t;
}

// A lookup only: it never loads the file.
Texture2D* TextureCache::getTextureForKey(const std::string& file) const {
  const std::string path = FileUtils::getInstance().fullPathForFilename(file);
  auto it = textures_.find(path);
  return it == textures_.end() ? nullptr : it->second.get();
}

void TextureCache::removeAllTextures() { textures_.clear(); }

}  // namespace eng
