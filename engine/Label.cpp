/*
 * Renders text with FreeType. Each font file is loaded once into a face, and each pair of resolved
 * path and pixel size gets a FontAtlas that rasterises glyphs on demand into A8 texture pages.
 * Label's setters store a property and call markDirty. layout() picks an atlas at the font size
 * times the content scale factor, stepping the size down under SHRINK until the text fits.
 * layoutAt() breaks the text into lines, aligns them and stores textured quads in points. draw()
 * then tints the quads and emits one triangle batch per atlas page that has quads.
 */
#include "engine/Label.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/Director.h"
#include "engine/Renderer.h"
#include "engine/Texture2D.h"
#include "engine/services/FileUtils.h"

namespace eng {

// --- FreeType faces --------------------------------------------------------------------------

namespace {
// FreeType starts once, on first use. If that fails, the null handle is kept for good, so loadFace
// refuses every font afterwards.
FT_Library library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) {
      std::fprintf(stderr, "Label: FreeType cannot start\n");
      return FT_Library(nullptr);
    }
    return l;
  }();
  return lib;
}

// One face per font file; the bytes stay alive as long as the face.
struct Face {
  std::vector<uint8_t> bytes;
  FT_Face face = nullptr;
  // The last pixel size set on this face, so setSize can skip repeated FT_Set_Pixel_Sizes calls; 0
  // means none has been set yet.
  int currentSize = 0;
};

Face* loadFace(const std::string& file) {
  // Faces are keyed by the resolved full path, so two names for one file share a face. A failed
  // load stores nullptr under its path, and later lookups return that null without retrying or
  // logging again.
  static std::map<std::string, std::unique_ptr<Face>> faces;
  const std::string path = FileUtils::getInstance().fullPathForFilename(file);
  if (path.empty()) return nullptr;
  auto it = faces.find(path);
  if (it != faces.end()) return it->second.get();
  auto f = std::make_unique<Face>();
  if (!library() || !readWholeFile(path, f->bytes) ||
      FT_New_Memory_Face(library(), f->bytes.data(), FT_Long(f->bytes.size()), 0, &f->face) != 0) {
    std::fprintf(stderr, "Label: cannot load font %s\n", path.c_str());
    faces[path] = nullptr;
    return nullptr;
  }
  // The Unicode charmap lets FT_Get_Char_Index take code points directly; whether the font has one
  // is not checked.
  FT_Select_Charmap(f->face, FT_ENCODING_UNICODE);
  Face* raw = f.get();
  faces[path] = std::move(f);
  return raw;
}

// Several atlases can share one face at different pixel sizes. Every user therefore calls this
// before reading metrics or loading glyphs, and the face is resized only when the size differs.
bool setSize(Face* f, int px) {
  if (f->currentSize == px) return true;
  if (FT_Set_Pixel_Sizes(f->face, 0, FT_UInt(px)) != 0) return false;
  f->currentSize = px;
  return true;
}

// These code points get a valid glyph with no bitmap, built without consulting the font.
bool isZeroWidth(char32_t cp) {
  return (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0x200B && cp <= 0x200F) || cp == 0x2060 || cp == 0xFEFF;
}

std::map<std::pair<std::string, int>, std::unique_ptr<FontAtlas>>& atlases() {
  static std::map<std::pair<std::string, int>, std::unique_ptr<FontAtlas>> a;
  return a;
}
}  // namespace

struct FontAtlas::Impl {
  Face* primary = nullptr;
  Face* fallback = nullptr;
};

FontAtlas::~FontAtlas() = default;

FontAtlas* FontAtlas::get(const std::string& file, int px) {
  // The size is clamped before the key is built, so 0 and 1 share one atlas, and so do 900 and
  // 512.
  px = std::clamp(px, 1, 512);
  auto key = std::make_pair(FileUtils::getInstance().fullPathForFilename(file), px);
  // A name that does not resolve gives nullptr silently; a file that resolves but fails to load is
  // logged once by loadFace.
  if (key.first.empty()) return nullptr;
  auto& all = atlases();
  auto it = all.find(key);
  if (it != all.end()) return it->second.get();
  Face* face = loadFace(file);
  if (!face || !setSize(face, px)) return nullptr;
  std::unique_ptr<FontAtlas> a(new FontAtlas());
  a->impl_ = std::make_unique<Impl>();
  a->impl_->primary = face;
  // The fallback supplies glyphs the primary lacks. It is dropped when it is the same face as the
  // primary, and it stays null when it cannot load.
  a->impl_->fallback = loadFace(Label::FALLBACK_FONT);
  if (a->impl_->fallback == face) a->impl_->fallback = nullptr;
  a->pixelSize_ = px;
  // Metrics are in 26.6 fixed point for the size just set, hence the division by 64; an ascender
  // of 1216 gives 19 px. FreeType reports the descender as negative.
  const FT_Size_Metrics& m = face->face->size->metrics;
  a->ascender_ = float(m.ascender) / 64.f;
  a->descender_ = float(m.descender) / 64.f;
  a->lineHeight_ = float(m.height) / 64.f;
  FontAtlas* raw = a.get();
  all[key] = std::move(a);
  return raw;
}

// Drops every atlas with its pages and glyph tables; faces in loadFace's cache stay loaded.
void FontAtlas::releaseAll() { atlases().clear(); }

Texture2D* FontAtlas::page(int i) const {
  return i >= 0 && size_t(i) < pages_.size() ? pages_[size_t(i)].get() : nullptr;
}

float FontAtlas::kerning(const GlyphInfo& a, const GlyphInfo& b) const {
  // Kerning applies only between two glyphs of the primary face (faceIndex 0); pairs involving the
  // fallback get 0.
  if (a.faceIndex != b.faceIndex || a.faceIndex != 0) return 0;
  FT_Face f = impl_->primary->face;
  if (!FT_HAS_KERNING(f)) return 0;
  // The shared face may currently be sized for another atlas.
  setSize(impl_->primary, pixelSize_);
  FT_Vector k{0, 0};
  if (FT_Get_Kerning(f, a.glyphIndex, b.glyphIndex, FT_KERNING_DEFAULT, &k) != 0) return 0;
  return float(k.x) / 64.f;
}

const GlyphInfo& FontAtlas::glyph(char32_t cp) {
  // Each code point is rasterised at most once per atlas; the result is cached, failures included.
  auto it = glyphs_.find(cp);
  if (it != glyphs_.end()) return it->second;
  GlyphInfo g;
  // Line breaks and zero-width code points get a default GlyphInfo marked valid, so layout skips
  // them without drawing.
  if (isZeroWidth(cp) || cp == '\n' || cp == '\r') {
    g.valid = true;
    return glyphs_[cp] = g;
  }
  Face* face = impl_->primary;
  unsigned faceIndex = 0;
  FT_UInt index = FT_Get_Char_Index(face->face, FT_ULong(cp));
  // The fallback is consulted only when the primary has no glyph. faceIndex 1 marks the glyph as
  // the fallback's so kerning leaves it alone.
  if (index == 0 && impl_->fallback) {
    const FT_UInt fi = FT_Get_Char_Index(impl_->fallback->face, FT_ULong(cp));
    if (fi != 0) {
      face = impl_->fallback;
      faceIndex = 1;
      index = fi;
    }
  }
  // index 0 is the font's "missing glyph" box: still drawn, so the gap is visible.
  if (!setSize(face, pixelSize_) || FT_Load_Glyph(face->face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) {
    // On a size or load failure the default GlyphInfo (not valid) is cached, so this code point is
    // not tried again.
    return glyphs_[cp] = g;
  }
  const FT_GlyphSlot slot = face->face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  g.valid = true;
  g.faceIndex = faceIndex;
  g.glyphIndex = index;
  g.advance = float(slot->advance.x) / 64.f;
  g.bearingX = float(slot->bitmap_left);
  g.bearingY = float(slot->bitmap_top);
  g.width = int(bm.width);
  g.height = int(bm.rows);
  // Empty bitmaps, such as a space, and bitmaps too large for a page with gutters keep their
  // advance. They get width and height 0 and take no atlas space, so layout adds no quad for them.
  if (g.width > 0 && g.height > 0 && g.width < PAGE_SIZE - 2 && g.height < PAGE_SIZE - 2) {
    // Shelf packing with one pixel of gutter so linear filtering never bleeds.
    if (pages_.empty() || penX_ + g.width + 1 > PAGE_SIZE) {
      penX_ = 1;
      penY_ += rowHeight_ + 1;
      rowHeight_ = 0;
    }
    // A fresh blank page starts at (1, 1) when there is none yet or the shelf would cross the
    // bottom edge. The empty check makes the first glyph create a page even though penY_ was just
    // moved.
    if (pages_.empty() || penY_ + g.height + 1 > PAGE_SIZE) {
      Texture2D* t = Texture2D::create();
      t->initWithData(nullptr, 0, Texture2D::PixelFormat::A8, PAGE_SIZE, PAGE_SIZE,
                      Size(float(PAGE_SIZE), float(PAGE_SIZE)));
      pages_.emplace_back(t);
      penX_ = penY_ = 1;
      rowHeight_ = 0;
    }
    // Copies into a tightly packed buffer because FreeType's pitch can exceed the width. Gray
    // bitmaps copy byte for byte, each bit of a mono bitmap becomes 0 or 255 (high bit leftmost),
    // and any other mode gives zeros.
    std::vector<uint8_t> rows(size_t(g.width) * g.height);
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x) {
        uint8_t v = 0;
        if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) v = bm.buffer[y * bm.pitch + x];
        else if (bm.pixel_mode == FT_PIXEL_MODE_MONO) v = (bm.buffer[y * bm.pitch + x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
        rows[size_t(y) * g.width + x] = v;
      }
    // The glyph always goes on the newest page at the pen. The pen then moves past it plus a
    // gutter, and the shelf height tracks its tallest glyph.
    g.page = int(pages_.size()) - 1;
    g.x = penX_;
    g.y = penY_;
    pages_.back()->updateWithData(rows.data(), g.x, g.y, g.width, g.height);
    penX_ += g.width + 1;
    rowHeight_ = std::max(rowHeight_, g.height);
  } else {
    g.width = g.height = 0;
  }
  return glyphs_[cp] = g;
}

// --- Label -----------------------------------------------------------------------------------

Label* Label::create() {
  // Returns an autoreleased label, or nullptr after releasing it when init fails; createWithTTF
  // does the same.
  auto* l = new Label();
  if (!l->init()) {
    l->release();
    return nullptr;
  }
  l->autorelease();
  return l;
}

Label* Label::createWithTTF(const std::string& text, const std::string& font, float size, const Size& dim,
                            TextHAlignment h, TextVAlignment v) {
  auto* l = new Label();
  if (!l->initWithTTF(text, font, size, dim, h, v)) {
    l->release();
    return nullptr;
  }
  l->autorelease();
  return l;
}

Label* Label::createWithSystemFont(const std::string& text, const std::string& name, float size, const Size& dim,
                                   TextHAlignment h, TextVAlignment v) {
  // The name is used as a font file only when such a file exists; a bare family name not found on
  // disk falls back to DEFAULT_FONT.
  const bool isFile = !name.empty() && FileUtils::getInstance().isFileExist(name);
  return createWithTTF(text, isFile ? name : std::string(DEFAULT_FONT), size, dim, h, v);
}

bool Label::init() {
  setAnchorPoint(Vec2(0.5f, 0.5f));
  return true;
}

bool Label::initWithTTF(const std::string& text, const std::string& font, float size, const Size& dim,
                        TextHAlignment h, TextVAlignment v) {
  setAnchorPoint(Vec2(0.5f, 0.5f));
  fontFile_ = font;
  // A non-positive size becomes 12.
  fontSize_ = size > 0 ? size : 12;
  dimensions_ = dim;
  hAlign_ = h;
  vAlign_ = v;
  text_ = text;
  // Only checks that an atlas can be made at the unscaled size; on failure the caller releases the
  // label.
  if (!FontAtlas::get(fontFile_, int(std::lround(fontSize_)))) return false;
  layout();
  return true;
}

void Label::setString(const std::string& t) {
  if (t == text_) return;
  text_ = t;
  markDirty();
}
void Label::setFontFile(const std::string& f) {
  if (f == fontFile_) return;
  fontFile_ = f;
  markDirty();
}
void Label::setFontSize(float s) {
  // Non-positive sizes are ignored rather than clamped.
  if (s <= 0 || s == fontSize_) return;
  fontSize_ = s;
  markDirty();
}
void Label::setDimensions(float w, float h) {
  dimensions_ = Size(std::max(0.f, w), std::max(0.f, h));
  markDirty();
}
void Label::setMaxLineWidth(float w) {
  maxLineWidth_ = std::max(0.f, w);
  markDirty();
}
void Label::setHorizontalAlignment(TextHAlignment h) {
  hAlign_ = h;
  markDirty();
}
void Label::setVerticalAlignment(TextVAlignment v) {
  vAlign_ = v;
  markDirty();
}
void Label::setOverflow(Overflow o) {
  overflow_ = o;
  markDirty();
}
void Label::setLineSpacing(float extra) {
  lineSpacing_ = extra;
  markDirty();
}
// The atlas line height is in raster pixels, so it is divided by rasterScale_, while lineSpacing_
// is already in points: at scale 2, 38 px plus 4 gives 23 points.
float Label::getLineHeight() const { return atlas_ ? atlas_->lineHeight() / rasterScale_ + lineSpacing_ : 0; }

void Label::contentScaleChanged() {
  const float scale = Director::getInstance()->getContentScaleFactor();
  // Lays out again only when the scale differs from the one the glyphs were rasterised at.
  if (scale != rasterScale_) layout();
}

void Label::setContentSize(const Size& s) {
  // During layout the node size is set directly. From outside, a size becomes the fixed dimensions
  // and the text is wrapped and aligned in that box.
  if (inLayout_) {
    Node::setContentSize(s);
    return;
  }
  dimensions_ = s;
  markDirty();
}

void Label::layout() {
  // Guards against re-entry through setContentSize while a layout runs.
  if (inLayout_) return;
  // Glyphs are rasterised at the size they take on screen: the font size times the content
  // scale factor (zoom), and laid out in those pixels; the node's geometry stays in points.
  const float scale = Director::getInstance()->getContentScaleFactor();
  rasterScale_ = scale > 0 ? scale : 1.0f;
  renderedSize_ = fontSize_;
  FontAtlas* atlas = FontAtlas::get(fontFile_, int(std::lround(fontSize_ * rasterScale_)));
  // Without an atlas the label draws nothing and takes its fixed dimensions as its size (0×0 when
  // none are set).
  if (!atlas) {
    quads_.clear();
    lines_ = 0;
    inLayout_ = true;
    Node::setContentSize(dimensions_);
    inLayout_ = false;
    return;
  }
  bool fits = layoutAt(atlas, overflow_ == Overflow::SHRINK);
  if (overflow_ == Overflow::SHRINK && !fits) {
    // Step down one pixel size at a time until the text fits (never below 1 px).
    for (int px = int(std::lround(fontSize_ * rasterScale_)) - 1; px >= 1; --px) {
      FontAtlas* a = FontAtlas::get(fontFile_, px);
      if (!a) break;
      atlas = a;
      renderedSize_ = float(px) / rasterScale_;
      if (layoutAt(a, true)) break;
    }
  }
  // The final pass always builds quads with the chosen atlas, even when no size fit.
  layoutAt(atlas, false);
}

// Lays the text out with `atlas`. Returns whether it fits the fixed dimensions (always true
// without them). With measureOnly no quads are kept.
bool Label::layoutAt(FontAtlas* atlas, bool measureOnly) {
  atlas_ = atlas;
  // Everything below is in raster pixels (points × s) until the quads are stored.
  const float s = rasterScale_;
  const Size dims(dimensions_.width * s, dimensions_.height * s);
  const std::u32string cps = decodeUtf8(text_);
  // A fixed width takes precedence over maxLineWidth_; a wrap of 0 means lines break only at "\n".
  const float wrap = dims.width > 0 ? dims.width : maxLineWidth_ * s;
  const float lineH = atlas->lineHeight() + lineSpacing_ * s;

  // Break into lines: explicit "\n", then wrapping at spaces.
  struct Line {
    size_t begin, end;
    float width;
  };
  std::vector<Line> lines;
  auto measure = [&](size_t b, size_t e) {
    float w = 0;
    const GlyphInfo* prev = nullptr;
    for (size_t i = b; i < e; ++i) {
      const GlyphInfo& g = atlas->glyph(cps[i]);
      if (prev) w += atlas->kerning(*prev, g);
      w += g.advance;
      prev = &g;
    }
    return w;
  };
  bool tooWide = false;
  bool brokeWord = false;  // a word was split between characters
  size_t start = 0;
  // Running to i == size closes the last paragraph. Each "\n" ends a paragraph and is left out of
  // the lines, so "a\n" gives two lines, the second empty.
  for (size_t i = 0; i <= cps.size(); ++i) {
    if (i < cps.size() && cps[i] != U'\n') continue;
    // Paragraph [start, i)
    size_t b = start;
    if (wrap <= 0) {
      lines.push_back({b, i, measure(b, i)});
    } else {
      while (true) {
        float w = 0;
        size_t lastSpace = SIZE_MAX;
        size_t j = b;
        const GlyphInfo* prev = nullptr;
        for (; j < i; ++j) {
          const GlyphInfo& g = atlas->glyph(cps[j]);
          const float add = g.advance + (prev ? atlas->kerning(*prev, g) : 0);
          if (cps[j] == U' ') lastSpace = j;
          // A line always takes at least one character (j > b), so a glyph wider than the wrap
          // still advances. Spaces never trigger a break, so trailing spaces may run past the wrap
          // width.
          if (w + add > wrap + 0.01f && j > b && cps[j] != U' ') break;
          w += add;
          prev = &g;
        }
        if (j >= i) {
          lines.push_back({b, i, measure(b, i)});
          break;
        }
        // The break is at the last space after the line start, otherwise mid-word at j. For "hello
        // world", where "hello wor" fits, the cut is at index 5 and the next line starts at
        // "world".
        size_t cut = (lastSpace != SIZE_MAX && lastSpace > b) ? lastSpace : j;
        if (cut == j && cps[j] != U' ') brokeWord = true;
        size_t lineEnd = cut;
        while (lineEnd > b && cps[lineEnd - 1] == U' ') --lineEnd;  // no trailing spaces
        lines.push_back({b, lineEnd, measure(b, lineEnd)});
        b = cut;
        while (b < i && cps[b] == U' ') ++b;
        if (b >= i) break;
      }
    }
    start = i + 1;
  }
  // Empty text still counts as one empty line, so the label is one line tall.
  if (lines.empty()) lines.push_back({0, 0, 0});
  float widest = 0;
  for (const Line& l : lines) widest = std::max(widest, l.width);
  if (wrap > 0)
    for (const Line& l : lines) tooWide = tooWide || l.width > wrap + 0.01f;
  const float textH = float(lines.size()) * lineH;
  bool fits = true;
  if (dims.width > 0 && widest > dims.width + 0.01f) fits = false;
  if (tooWide) fits = false;
  // Shrinking aims at whole words: a word split to fit the width does not count as fitting.
  if (overflow_ == Overflow::SHRINK && brokeWord) fits = false;
  if (dims.height > 0 && textH > dims.height + 0.01f) fits = false;
  if (measureOnly) return fits;

  const float boxW = dims.width > 0 ? dims.width : (maxLineWidth_ > 0 ? std::max(widest, 0.f) : widest);
  const float boxH = dims.height > 0 ? dims.height : textH;
  // Lines hang from the top of the box. With a fixed height, CENTER splits the slack and BOTTOM
  // puts the block's top at textH, so the last line sits on the bottom edge.
  float top = boxH;
  if (dims.height > 0) {
    if (vAlign_ == TextVAlignment::CENTER) top = boxH - (boxH - textH) / 2;
    else if (vAlign_ == TextVAlignment::BOTTOM) top = textH;
  }
  quads_.clear();
  lines_ = int(lines.size());
  const float inv = 1.f / float(FontAtlas::PAGE_SIZE);
  for (size_t li = 0; li < lines.size(); ++li) {
    const Line& l = lines[li];
    float x = 0;
    if (hAlign_ == TextHAlignment::CENTER) x = (boxW - l.width) / 2;
    else if (hAlign_ == TextHAlignment::RIGHT) x = boxW - l.width;
    // Each baseline sits one ascender below its line's top edge.
    const float baseline = top - float(li) * lineH - atlas->ascender();
    const GlyphInfo* prev = nullptr;
    for (size_t i = l.begin; i < l.end; ++i) {
      const GlyphInfo& g = atlas->glyph(cps[i]);
      if (prev) x += atlas->kerning(*prev, g);
      if (g.width > 0 && g.height > 0) {
        Quad q;
        q.page = g.page;
        // Positions are rounded to whole raster pixels before dividing by s, so bitmaps land
        // pixel-aligned on screen: 10.4 plus bearing 1 rounds to 11, which is 5.5 points at s = 2.
        q.box = Rect(std::round(x + g.bearingX) / s, std::round(baseline + g.bearingY - float(g.height)) / s,
                     float(g.width) / s, float(g.height) / s);
        // UVs normalise page pixels; v grows with bitmap rows, so g.y is the glyph's top row.
        q.uv = Rect(float(g.x) * inv, float(g.y) * inv, float(g.width) * inv, float(g.height) * inv);
        quads_.push_back(q);
      }
      // Every glyph advances the pen, including those without a quad.
      x += g.advance;
      prev = &g;
    }
  }
  inLayout_ = true;
  // Fixed dimensions stay exactly as set.
  Node::setContentSize(Size(dimensions_.width > 0 ? dimensions_.width : boxW / s,
                            dimensions_.height > 0 ? dimensions_.height : boxH / s));
  inLayout_ = false;
  return fits;
}

void Label::draw(Renderer& renderer, const Mat4& transform, uint32_t) {
  if (quads_.empty() || !atlas_) return;
  const Color3B nc = getDisplayedColor();
  // The text colour is multiplied channel by channel by the displayed colour and opacity and
  // divided by 255: 255 × 128 / 255 = 128.
  const unsigned alpha = unsigned(textColor_.a) * getDisplayedOpacity() / 255;
  const Color4B c(uint8_t(unsigned(textColor_.r) * nc.r / 255), uint8_t(unsigned(textColor_.g) * nc.g / 255),
                  uint8_t(unsigned(textColor_.b) * nc.b / 255), uint8_t(alpha));
  // Quads are grouped into one batch per page; a page without quads adds no batch.
  for (size_t p = 0; p < atlas_->pageCount(); ++p) {
    BatchCommand* b = nullptr;
    for (const Quad& q : quads_) {
      if (size_t(q.page) != p) continue;
      if (!b) {
        b = &renderer.addBatch(this, Primitive::TRIANGLES, transform);
        b->texture = atlas_->page(int(p));
        b->alphaTexture = true;
      }
      const float x0 = q.box.getMinX(), x1 = q.box.getMaxX(), y0 = q.box.getMinY(), y1 = q.box.getMaxY();
      const float u0 = q.uv.getMinX(), u1 = q.uv.getMaxX(), vt = q.uv.getMinY(), vb = q.uv.getMaxY();
      // Two triangles per quad. The top edge y1 takes vt because bitmap rows run top-down while y
      // runs up.
      const V2F_C4B_T2F v[6] = {{{x0, y0}, c, u0, vb}, {{x1, y0}, c, u1, vb}, {{x1, y1}, c, u1, vt},
                                {{x0, y0}, c, u0, vb}, {{x1, y1}, c, u1, vt}, {{x0, y1}, c, u0, vt}};
      b->vertices.insert(b->vertices.end(), v, v + 6);
    }
  }
}

}  // namespace eng
