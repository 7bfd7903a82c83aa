/*
 * Compiles and links GLSL programs only while a GL context exists. Each program is tied to a
 * context generation number, so it rebuilds itself when a later context replaces the one it was
 * built in. GLProgramCache holds the built-in programs, which it links at once or defers until
 * first use. GLProgramState keeps named uniform values for one program and uploads them in
 * apply(), after the program's use() and built-in matrices. The dimming option rewrites a fragment
 * shader's main() so the renderer can darken its output through two extra uniforms.
 */
#include "engine/GLProgram.h"

#include <GL/glew.h>

#include <cstdio>
#include <cstring>
#include <regex>

#include "engine/Director.h"
#include "engine/Texture2D.h"
#include "engine/detail/GLContext.h"

namespace eng {

namespace detail {
namespace {
// Generation of the live context, 0 when there is none; each program records the value it was
// built under.
unsigned g_generation = 0;
// Only ever counts up, so each new context gets a generation that no earlier one had.
unsigned g_counter = 0;
}  // namespace
unsigned glGeneration() { return g_generation; }
// Example: a program built under generation 1 no longer matches after the context is destroyed and
// another created (generation 2), so it rebuilds.
void glContextCreated() { g_generation = ++g_counter; }
void glContextDestroyed() { g_generation = 0; }

// Makes a w×h RGBA8 texture (nearest filtering, clamped at the edges) and attaches it as colour 0
// of a new framebuffer. Both handles are returned to the caller even when the framebuffer is
// incomplete.
bool createTextureTarget(int w, int h, unsigned restore, unsigned& fbo, unsigned& texture) {
  GLuint f = 0, t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &f);
  glBindFramebuffer(GL_FRAMEBUFFER, f);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t, 0);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  // Puts back the framebuffer the caller had bound, so the check leaves the current target
  // unchanged.
  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(restore));
  fbo = f;
  texture = t;
  return complete;
}
}  // namespace detail

// --- built-in programs (GLSL 1.20) -----------------------------------------------------------

namespace {
const char* kPositionTextureColorVsh = R"(#version 120
attribute vec2 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;
uniform mat4 u_MVPMatrix;
varying vec4 v_color;
varying vec2 v_texCoord;
void main() {
  gl_Position = u_MVPMatrix * vec4(a_position, 0.0, 1.0);
  v_color = a_color;
  v_texCoord = a_texCoord;
}
)";
const char* kPositionTextureColorFsh = R"(#version 120
uniform sampler2D u_texture;
varying vec4 v_color;
varying vec2 v_texCoord;
void main() {
  gl_FragColor = v_color * texture2D(u_texture, v_texCoord);
}
)";
// A texture copied as it is, times an opacity: the render groups' composite (texel for pixel,
// premultiplied). No vertex colour and no dimming, so the per-pixel work is one fetch and the blend.
const char* kCompositeVsh = R"(#version 120
attribute vec2 a_position;
attribute vec2 a_texCoord;
uniform mat4 u_MVPMatrix;
varying vec2 v_texCoord;
void main() {
  gl_Position = u_MVPMatrix * vec4(a_position, 0.0, 1.0);
  v_texCoord = a_texCoord;
}
)";
const char* kCompositeFsh = R"(#version 120
uniform sampler2D u_texture;
uniform float u_opacity;
varying vec2 v_texCoord;
void main() {
  gl_FragColor = texture2D(u_texture, v_texCoord) * u_opacity;
}
)";
const char* kLabelFsh = R"(#version 120
uniform sampler2D u_texture;
varying vec4 v_color;
varying vec2 v_texCoord;
void main() {
  gl_FragColor = vec4(v_color.rgb, v_color.a * texture2D(u_texture, v_texCoord).a);
}
)";
const char* kPositionColorVsh = R"(#version 120
attribute vec2 a_position;
attribute vec4 a_color;
uniform mat4 u_MVPMatrix;
uniform float u_pointSize;
varying vec4 v_color;
void main() {
  gl_Position = u_MVPMatrix * vec4(a_position, 0.0, 1.0);
  gl_PointSize = u_pointSize;
  v_color = a_color;
}
)";
const char* kPositionColorFsh = R"(#version 120
varying vec4 v_color;
void main() {
  gl_FragColor = v_color;
}
)";
const char* kPositionUColorVsh = R"(#version 120
attribute vec4 a_position;
uniform mat4 u_MVPMatrix;
uniform float u_pointSize;
void main() {
  gl_Position = u_MVPMatrix * a_position;
  gl_PointSize = u_pointSize;
}
)";
const char* kPositionUColorFsh = R"(#version 120
uniform vec4 u_color;
void main() {
  gl_FragColor = u_color;
}
)";

bool haveContext() { return detail::glGeneration() != 0; }

// Appended to a fragment shader whose main() was renamed: what it wrote, dimmed.
const char* kDimmingWrapper = R"(
uniform float eng_dimAmount;
uniform vec4 eng_dimColor;
void main() {
  eng_shadedMain();
  gl_FragColor.rgb = gl_FragColor.rgb * (1.0 - eng_dimAmount) + eng_dimColor.rgb * mix(1.0, gl_FragColor.a, eng_dimColor.a);
}
)";

// Returns the shader handle, or 0 after deleting the shader and appending its info log (at most
// 2047 characters, prefixed by the stage) to `log`.
GLuint compile(GLenum type, const std::string& src, std::string& log) {
  GLuint s = glCreateShader(type);
  const char* p = src.c_str();
  glShaderSource(s, 1, &p, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char buf[2048] = {0};
    glGetShaderInfoLog(s, sizeof buf - 1, nullptr, buf);
    log += (type == GL_VERTEX_SHADER ? "vertex shader: " : "fragment shader: ");
    log += buf;
    glDeleteShader(s);
    return 0;
  }
  return s;
}
}  // namespace

// --- GLProgram -------------------------------------------------------------------------------

GLProgram* GLProgram::create() {
  // The program has no sources, so link() returns false until initWithByteArrays has been called.
  auto* p = new GLProgram();
  p->autorelease();
  return p;
}

GLProgram* GLProgram::createWithByteArrays(const char* vsh, const char* fsh) {
  auto* p = new GLProgram();
  if (!p->initWithByteArrays(vsh, fsh)) {
    p->release();
    return nullptr;
  }
  // The bindings are only recorded here; build() applies them before glLinkProgram, as GL
  // requires.
  p->bindAttribLocation(ATTRIBUTE_NAME_POSITION, VERTEX_ATTRIB_POSITION);
  p->bindAttribLocation(ATTRIBUTE_NAME_COLOR, VERTEX_ATTRIB_COLOR);
  p->bindAttribLocation(ATTRIBUTE_NAME_TEX_COORD, VERTEX_ATTRIB_TEX_COORD);
  if (!p->link()) {
    std::fprintf(stderr, "GLProgram: link failed: %s\n", p->getLog().c_str());
    p->release();
    return nullptr;
  }
  p->updateUniforms();
  p->autorelease();
  return p;
}

GLProgram::~GLProgram() {
  // Deletes the handle only in the context it was built in; a handle from a destroyed context is
  // not passed to GL.
  if (program_ && generation_ == detail::glGeneration() && haveContext()) glDeleteProgram(program_);
}

bool GLProgram::initWithByteArrays(const char* vsh, const char* fsh) {
  if (!vsh || !fsh || !*vsh || !*fsh) return false;
  vsh_ = vsh;
  fsh_ = fsh;
  return true;
}

// Binding a name again replaces its index instead of adding a second entry.
void GLProgram::bindAttribLocation(const std::string& name, unsigned index) {
  for (auto& a : attribs_)
    if (a.first == name) {
      a.second = index;
      return;
    }
  attribs_.emplace_back(name, index);
}

bool GLProgram::link() {
  // Set even on failure: getProgram builds nothing until link has been asked for once.
  linkRequested_ = true;
  if (vsh_.empty() || fsh_.empty()) return false;
  if (!haveContext()) {
    // Built on first use once a context exists.
    linked_ = true;
    return true;
  }
  return build();
}

bool GLProgram::build() {
  // A nonzero handle that reaches the reset below belongs to an earlier context, so it is dropped
  // without a GL delete.
  if (program_ && generation_ == detail::glGeneration()) return linked_;
  program_ = 0;
  uniformCache_.clear();
  log_.clear();
  failed_ = false;
  generation_ = detail::glGeneration();
  dimAmountLoc_ = dimColorLoc_ = -1;
  // A freshly linked program's uniforms are zero, so the cached dimming values are zeroed to
  // match.
  std::memset(dimState_, 0, sizeof dimState_);
  const GLuint vs = compile(GL_VERTEX_SHADER, vsh_, log_);
  // The fragment shader with the dimming when it fits, else as written.
  const std::string dimmed = dimmable_ ? withDimming(fsh_) : std::string();
  std::string dimLog;
  // The dimmed compile writes to a throwaway log; if it fails, the source as written is compiled
  // instead, so only that compile's errors can reach log_.
  GLuint fs = dimmed.empty() ? 0 : compile(GL_FRAGMENT_SHADER, dimmed, dimLog);
  if (!fs) fs = compile(GL_FRAGMENT_SHADER, fsh_, log_);
  if (!vs || !fs) {
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    linked_ = false;
    // failed_ stops getProgram from retrying under this generation; a new context retries.
    failed_ = true;
    return false;
  }
  const GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  for (auto& [name, index] : attribs_) glBindAttribLocation(p, index, name.c_str());
  glLinkProgram(p);
  // The linked program keeps its shaders, so deleting them here only frees them once the program
  // goes.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char buf[2048] = {0};
    glGetProgramInfoLog(p, sizeof buf - 1, nullptr, buf);
    log_ += buf;
    glDeleteProgram(p);
    linked_ = false;
    failed_ = true;
    return false;
  }
  program_ = p;
  linked_ = true;
  // Both are -1 when the wrapper was not used or the compiler dropped the uniforms; canDim then
  // reports false.
  dimAmountLoc_ = glGetUniformLocation(p, "eng_dimAmount");
  dimColorLoc_ = glGetUniformLocation(p, "eng_dimColor");
  return true;
}

// Refuses sources that never write gl_FragColor, that write gl_FragData, or that already use the
// eng_ prefix, which would clash with the wrapper's names. Example: "void main() { ... }" becomes
// "void eng_shadedMain() { ... }" followed by the wrapper's own main().
std::string GLProgram::withDimming(const std::string& fsh) {
  if (fsh.find("gl_FragColor") == std::string::npos || fsh.find("gl_FragData") != std::string::npos ||
      fsh.find("eng_") != std::string::npos)
    return {};
  static const std::regex mainDecl(R"(\bvoid\s+main\s*\(\s*(void)?\s*\))");
  auto it = std::sregex_iterator(fsh.begin(), fsh.end(), mainDecl);
  // Zero matches, or more than one, leave the source as it is (empty result).
  if (it == std::sregex_iterator() || std::next(it) != std::sregex_iterator()) return {};
  const std::smatch& m = *it;
  std::string out = fsh.substr(0, size_t(m.position(0)));
  out += "void eng_shadedMain()";
  out += fsh.substr(size_t(m.position(0) + m.length(0)));
  out += kDimmingWrapper;
  return out;
}

// May build the program as a side effect of getProgram.
bool GLProgram::canDim() { return getProgram() != 0 && dimAmountLoc_ >= 0 && dimColorLoc_ >= 0; }

void GLProgram::setDimming(float amount, float r, float g, float b, bool byAlpha) {
  const float v[5] = {amount, r, g, b, byAlpha ? 1.0f : 0.0f};
  // Unchanged values skip the GL calls; this works because dimState_ mirrors what the current
  // program object holds.
  if (dimAmountLoc_ < 0 || dimColorLoc_ < 0 || std::memcmp(v, dimState_, sizeof v) == 0) return;
  if (!haveContext() || generation_ != detail::glGeneration()) return;
  glUniform1f(dimAmountLoc_, amount);
  glUniform4f(dimColorLoc_, r, g, b, v[4]);
  std::memcpy(dimState_, v, sizeof v);
}

// Locations are not re-queried here; getUniformLocation fetches them again lazily.
void GLProgram::updateUniforms() { uniformCache_.clear(); }

// Returns 0 without a context, before link(), or after a failed build under this generation;
// otherwise builds on demand.
unsigned GLProgram::getProgram() {
  if (!haveContext() || !linkRequested_) return 0;
  if (failed_ && generation_ == detail::glGeneration()) return 0;
  build();
  return program_;
}

void GLProgram::use() {
  if (const unsigned p = getProgram()) glUseProgram(p);
}

int GLProgram::getUniformLocation(const std::string& name) {
  const unsigned p = getProgram();
  if (!p) return -1;
  auto it = uniformCache_.find(name);
  if (it != uniformCache_.end()) return it->second;
  const int loc = glGetUniformLocation(p, name.c_str());
  // Misses (-1) are cached too, so a uniform the program lacks is queried only once per build.
  uniformCache_[name] = loc;
  return loc;
}

int GLProgram::getAttribLocation(const std::string& name) {
  const unsigned p = getProgram();
  return p ? glGetAttribLocation(p, name.c_str()) : -1;
}

// Uniforms the shader does not declare come back as -1, and the setters skip them.
void GLProgram::setUniformsForBuiltins(const Mat4& mv) {
  if (!getProgram()) return;
  const Mat4& proj = Director::getInstance()->getProjection();
  const Mat4 mvp = proj * mv;
  setUniformLocationWithMatrix4fv(getUniformLocation("u_MVPMatrix"), mvp.m);
  setUniformLocationWithMatrix4fv(getUniformLocation("u_MVMatrix"), mv.m);
  setUniformLocationWithMatrix4fv(getUniformLocation("u_PMatrix"), proj.m);
}

// These setters act on whichever program is bound, so the caller must use() this program first.
void GLProgram::setUniformLocationWith1i(int l, int v) { if (l >= 0 && haveContext()) glUniform1i(l, v); }
void GLProgram::setUniformLocationWith1f(int l, float v) { if (l >= 0 && haveContext()) glUniform1f(l, v); }
void GLProgram::setUniformLocationWith2f(int l, float a, float b) { if (l >= 0 && haveContext()) glUniform2f(l, a, b); }
void GLProgram::setUniformLocationWith4f(int l, float a, float b, float c, float d) {
  if (l >= 0 && haveContext()) glUniform4f(l, a, b, c, d);
}
void GLProgram::setUniformLocationWithMatrix4fv(int l, const float* m) {
  if (l >= 0 && haveContext()) glUniformMatrix4fv(l, 1, GL_FALSE, m);
}

// --- GLProgramCache --------------------------------------------------------------------------

GLProgramCache* GLProgramCache::getInstance() {
  // Created on first call and never deleted; the built-ins are loaded then, possibly before any
  // context exists.
  static GLProgramCache* c = new GLProgramCache();
  return c;
}

GLProgramCache::GLProgramCache() { loadDefaults(); }

void GLProgramCache::loadDefaults() {
  struct Def {
    const char* name;
    const char* vsh;
    const char* fsh;
    bool dimmable;
  };
  // Composite is the only built-in with dimming off, so its fragment shader compiles as written.
  const Def defs[] = {
      {GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR, kPositionTextureColorVsh, kPositionTextureColorFsh, true},
      {GLProgram::SHADER_NAME_LABEL, kPositionTextureColorVsh, kLabelFsh, true},
      {GLProgram::SHADER_NAME_POSITION_COLOR, kPositionColorVsh, kPositionColorFsh, true},
      {GLProgram::SHADER_NAME_POSITION_U_COLOR, kPositionUColorVsh, kPositionUColorFsh, true},
      {GLProgram::SHADER_NAME_COMPOSITE, kCompositeVsh, kCompositeFsh, false},
  };
  for (const Def& d : defs) {
    auto* p = new GLProgram();
    p->initWithByteArrays(d.vsh, d.fsh);
    p->setDimmable(d.dimmable);
    p->bindAttribLocation(GLProgram::ATTRIBUTE_NAME_POSITION, GLProgram::VERTEX_ATTRIB_POSITION);
    p->bindAttribLocation(GLProgram::ATTRIBUTE_NAME_COLOR, GLProgram::VERTEX_ATTRIB_COLOR);
    p->bindAttribLocation(GLProgram::ATTRIBUTE_NAME_TEX_COORD, GLProgram::VERTEX_ATTRIB_TEX_COORD);
    // Without a context this only records the request; the program is built at its first
    // getProgram.
    p->link();  // deferred until a context exists
    programs_[d.name] = p;
    p->release();
  }
}

GLProgram* GLProgramCache::getGLProgram(const std::string& name) {
  auto it = programs_.find(name);
  // Unknown names give nullptr.
  return it == programs_.end() ? nullptr : it->second.get();
}

void GLProgramCache::addGLProgram(GLProgram* p, const std::string& name) {
  // A null program removes the name instead of storing null.
  if (p) programs_[name] = p;
  else programs_.erase(name);
}

// Custom programs go, and the built-ins are recreated as new objects, so pointers looked up
// earlier are not the ones later lookups return.
void GLProgramCache::removeAll() {
  programs_.clear();
  loadDefaults();
}

// --- GLProgramState --------------------------------------------------------------------------

GLProgramState* GLProgramState::create(GLProgram* program) {
  if (!program) return nullptr;
  auto* s = new GLProgramState();
  s->program_ = program;
  s->autorelease();
  return s;
}

GLProgramState* GLProgramState::getOrCreateWithGLProgram(GLProgram* program) {
  // One state per program pointer, shared by every caller, so a uniform set through it affects all
  // users of that state.
  static std::map<GLProgram*, RefPtr<GLProgramState>> states;
  // A name missing from the cache reaches here as null and yields nullptr.
  if (!program) return nullptr;
  auto it = states.find(program);
  if (it != states.end()) return it->second.get();
  GLProgramState* s = create(program);
  states[program] = s;
  return s;
}

GLProgramState* GLProgramState::getOrCreateWithGLProgramName(const std::string& name) {
  return getOrCreateWithGLProgram(GLProgramCache::getInstance()->getGLProgram(name));
}

void GLProgramState::setUniformFloat(const std::string& n, float v) {
  // Starts from the stored value (default kind 0 when new), so fields of other kinds stay; a float
  // set after a texture keeps the texture pointer.
  Value x = values_[n];
  x.kind = 1;
  x.f[0] = v;
  store(n, std::move(x));
}
void GLProgramState::setUniformVec2(const std::string& n, const Vec2& v) {
  Value x = values_[n];
  x.kind = 2;
  x.f[0] = v.x;
  x.f[1] = v.y;
  store(n, std::move(x));
}
void GLProgramState::setUniformVec4(const std::string& n, const Color4F& v) {
  Value x = values_[n];
  x.kind = 3;
  x.f[0] = v.r; x.f[1] = v.g; x.f[2] = v.b; x.f[3] = v.a;
  store(n, std::move(x));
}
void GLProgramState::setUniformInt(const std::string& n, int v) {
  Value x = values_[n];
  x.kind = 4;
  x.i = v;
  store(n, std::move(x));
}
void GLProgramState::setUniformTexture(const std::string& n, Texture2D* t) {
  Value x = values_[n];
  x.kind = 5;
  x.texture = t;
  store(n, std::move(x));
}

// The version moves only when kind, floats, int or texture actually differ; setting the same value
// again changes nothing.
void GLProgramState::store(const std::string& n, Value&& v) {
  Value& old = values_[n];
  const bool same = old.kind == v.kind && std::memcmp(old.f, v.f, sizeof v.f) == 0 && old.i == v.i &&
                    old.texture == v.texture;
  if (same) return;
  old = std::move(v);
  ++version_;
}

// The result moves when any stored value changes or when any uniform texture's content version
// changes.
uint64_t GLProgramState::contentVersion() const {
  // Textures bound as uniforms change the picture as much as the values do.
  uint64_t v = version_;
  for (const auto& [name, value] : values_)
    if (value.texture) v += value.texture->contentVersion() * 0x9E3779B97F4A7C15ull;
  return v;
}

void GLProgramState::apply(const Mat4& mv) {
  if (!program_) return;
  program_->use();
  program_->setUniformsForBuiltins(mv);
  // Unit 0 is left for the sprite's own texture; uniform textures take units from 1 upward in name
  // order, and null textures take no unit.
  int unit = 1;
  for (auto& [name, v] : values_) {
    const int loc = program_->getUniformLocation(name);
    if (loc < 0) continue;
    switch (v.kind) {
      case 1: program_->setUniformLocationWith1f(loc, v.f[0]); break;
      case 2: program_->setUniformLocationWith2f(loc, v.f[0], v.f[1]); break;
      case 3: program_->setUniformLocationWith4f(loc, v.f[0], v.f[1], v.f[2], v.f[3]); break;
      case 4: program_->setUniformLocationWith1i(loc, v.i); break;
      case 5:
        if (v.texture) {
          v.texture->bind(unit);
          program_->setUniformLocationWith1i(loc, unit);
          ++unit;
        }
        break;
      default: break;
    }
  }
  // Leaves unit 0 active so later texture binds by the caller land on the sprite's unit.
  if (haveContext()) glActiveTexture(GL_TEXTURE0);
}

}  // namespace eng
