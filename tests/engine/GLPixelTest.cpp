// Pixels read back from an offscreen 960 × 640 framebuffer (Mesa llvmpipe under Xvfb).
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/Engine.h"
#include "engine/examples/ContactSheet.h"
#include "tests/support/OffscreenView.h"

using namespace eng;

namespace {

// Fixture shared by every test here: one offscreen view made once per suite, and a fresh empty
// scene handed to the director before each test, so nodes added by one test never show in another.
class GLTest : public ::testing::Test {
 protected:
  // The resource root is set before the view is made, so later file lookups such as shaders and
  // fonts resolve under the build directory; if offscreenView yields no view, every test stops in
  // SetUp instead of crashing on a null view.
  static void SetUpTestSuite() {
    FileUtils::getInstance().setResourceRoot(TARVO_BINARY_DIR);
    view_ = tarvo::testing::offscreenView(Size(960, 640));
  }
  // The director is reset while the view it was given still exists, and only then is the suite's
  // reference to the view dropped.
  static void TearDownTestSuite() {
    Director::getInstance()->reset();
    view_.reset();
  }
  void SetUp() override {
    // ASSERT_TRUE aborts the test here with the helper's message, so nothing below runs without a
    // view.
    ASSERT_TRUE(view_) << tarvo::testing::noViewMessage();
    Director::getInstance()->setOpenGLView(view_.get());
    scene = Scene::create();
    Director::getInstance()->runWithScene(scene);
  }
  void TearDown() override { Director::getInstance()->reset(true); }

  // Renders one frame and reads the whole frame back.
  Image frame() {
    // The capture request is queued before stepping, so the callback fires during this one frame
    // and copies the picture into img; if it never fires, the default-constructed Image comes
    // back.
    Image img;
    Director::getInstance()->requestCapture([&](const Image& f) { img = f; });
    Director::getInstance()->stepFrame(1.f / 60);
    return img;
  }
  // Pixel at (x, y) in points, y from the bottom.
  static const uint8_t* at(const Image& img, int x, int y) { return img.pixel(x, img.height - 1 - y); }
  // Compares red, green and blue only, alpha ignored, each within tol; for example an actual 126
  // passes against an expected 128 with the default tol of 3, while 124 fails.
  static bool near(const uint8_t* p, int r, int g, int b, int tol = 3) {
    return std::abs(p[0] - r) <= tol && std::abs(p[1] - g) <= tol && std::abs(p[2] - b) <= tol;
  }
  // Counts pixels whose red channel alone exceeds threshold over [minX, maxX) × [minY, maxY), with
  // bounds truncated to int. Pure green or blue pixels never count. Rect(100, 100, 200, 40) scans
  // x 100 to 299 and y 100 to 139, which is 8000 pixels.
  static int brightIn(const Image& img, Rect r, int threshold = 128) {
    int n = 0;
    for (int y = int(r.getMinY()); y < int(r.getMaxY()); ++y)
      for (int x = int(r.getMinX()); x < int(r.getMaxX()); ++x)
        if (at(img, x, y)[0] > threshold) ++n;
    return n;
  }

  // Inline static member, so one view serves every test of the suite; the RefPtr keeps it alive
  // until TearDownTestSuite resets it.
  static inline RefPtr<GLView> view_;
  Scene* scene = nullptr;
};

// Wrapped in do/while(0) so the macro acts as one statement after an if; it uses the fixture's at
// and near, so it works only inside GLTest test bodies, and on failure it prints the point and the
// actual RGB.
#define EXPECT_PIXEL(img, x, y, r, g, b)                                                       \
  do {                                                                                        \
    const uint8_t* p_ = at(img, x, y);                                                        \
    EXPECT_TRUE(near(p_, r, g, b)) << "at (" << (x) << ", " << (y) << "): " << int(p_[0]) << "," \
                                   << int(p_[1]) << "," << int(p_[2]);                         \
  } while (0)

TEST_F(GLTest, ContextIsACompatibilityProfile) {
  // glVersion is also streamed, so a failing check shows the whole version string; the corner
  // pixel at (10, 10) must show the black clear colour of an empty scene.
  EXPECT_NE(view_->glVersion().find("Compatibility"), std::string::npos) << view_->glVersion();
  const Image img = frame();
  EXPECT_EQ(img.width, 960);
  EXPECT_EQ(img.height, 640);
  EXPECT_PIXEL(img, 10, 10, 0, 0, 0);
}

TEST_F(GLTest, SpriteShowsTextureRowZeroAtTheTopWithOpacityAndTint) {
  // 2 × 2 texture: top row red, bottom row green.
  const uint8_t px[16] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
  // The first eight bytes are texture row 0 (red), the last eight row 1 (green); the test checks
  // that row 0 appears at the top of the sprite.
  Texture2D* t = Texture2D::create();
  ASSERT_TRUE(t->initWithData(px, sizeof px, Texture2D::PixelFormat::RGBA8888, 2, 2, Size(2, 2)));
  // Alias parameters keep each texel a flat 50 × 50 block, so the sampled points at y 230 and 170
  // are not mixed across the red/green boundary.
  t->setAliasTexParameters();
  Sprite* s = Sprite::createWithTexture(t);
  // Scale 50 on a 2 × 2 texture gives a 100 × 100 quad centred on (200, 200), spanning 150 to 250
  // on both axes, so y 230 lies in the top half, y 170 in the bottom, y 260 outside.
  s->setScale(50);  // 100 × 100 centred on (200, 200)
  s->setPosition(200, 200);
  scene->addChild(s);
  Sprite* dim = Sprite::createWithTexture(t);
  dim->setScale(50);
  dim->setPosition(600, 200);
  // Opacity 128 over the black clear colour halves the red texel: 255 × 128 / 255 gives 128; the
  // yellow tint keeps red at full and the texel has no green to keep.
  dim->setOpacity(128);
  dim->setColor(Color3B(255, 255, 0));
  scene->addChild(dim);
  Image img = frame();
  EXPECT_PIXEL(img, 200, 230, 255, 0, 0);
  EXPECT_PIXEL(img, 200, 170, 0, 255, 0);
  EXPECT_PIXEL(img, 200, 260, 0, 0, 0);  // outside
  EXPECT_PIXEL(img, 600, 230, 128, 0, 0);
  // A negative y scale turns it upside down.
  s->setScaleY(-50);
  // With scale y of -50 the quad is mirrored, so the top half at y 230 now shows row 1, the green
  // one.
  img = frame();
  EXPECT_PIXEL(img, 200, 230, 0, 255, 0);
  // Sub-image updates show on the next frame.
  const uint8_t blue[8] = {0, 0, 255, 255, 0, 0, 255, 255};
  // Replaces row 1 (the green one) with two blue texels; because the sprite is still flipped, row
  // 1 is what shows at y 230, so the point turns blue.
  t->updateWithData(blue, 0, 1, 2, 1);
  img = frame();
  EXPECT_PIXEL(img, 200, 230, 0, 0, 255);
}

// outer covers x 100 to 300, y 100 to 300; inner covers x 150 to 350, y 50 to 150. Their
// intersection is x 150 to 300, y 100 to 150, that is 150 × 50 = 7500 white pixels, which is the
// count checked at the end.
TEST_F(GLTest, NestedScissorsClipToTheirIntersection) {
  class Clip : public Node {
   public:
    Rect r;
    // The scissor is pushed before the children are visited and popped after them, so only this
    // node's subtree is clipped.
    void visit(Renderer& renderer, const Mat4& t, uint32_t f) override {
      renderer.pushScissor(r, this);
      Node::visit(renderer, t, f);
      renderer.popScissor(this);
    }
  };
  // Created with new and autoreleased, then kept alive by the parent's addChild.
  auto* outer = new Clip();
  outer->autorelease();
  outer->r = Rect(100, 100, 200, 200);
  auto* inner = new Clip();
  inner->autorelease();
  inner->r = Rect(150, 50, 200, 100);
  scene->addChild(outer);
  outer->addChild(inner);
  inner->addChild(LayerColor::create(Color4B(255, 255, 255, 255)));
  // After the clipped subtree, drawing is unclipped again.
  LayerColor* after = LayerColor::create(Color4B(0, 0, 255, 255), 20, 20);
  // Drawn at z 5 outside both rectangles; it shows at (910, 610) only if the scissor was popped,
  // and with red 0 it adds nothing to the bright count.
  after->setPosition(900, 600);
  scene->addChild(after, 5);
  const Image img = frame();
  EXPECT_PIXEL(img, 200, 120, 255, 255, 255);  // inside both
  EXPECT_PIXEL(img, 120, 120, 0, 0, 0);        // outer only
  EXPECT_PIXEL(img, 200, 170, 0, 0, 0);        // outer only (above inner)
  EXPECT_PIXEL(img, 320, 120, 0, 0, 0);        // inner only
  EXPECT_PIXEL(img, 910, 610, 0, 0, 255);
  // brightIn counts red only, so the blue layer is excluded and the total must be exactly the 7500
  // pixels of the intersection.
  EXPECT_EQ(brightIn(img, Rect(0, 0, 960, 640)), 150 * 50);
}

TEST_F(GLTest, DrawNodeLinesAreTwoPixelsWideAndShapesFill) {
  DrawNode* d = DrawNode::create();
  d->drawLine(Vec2(100, 300), Vec2(500, 300), Color4F(1, 1, 0, 1));
  d->drawSolidRect(Vec2(600, 100), Vec2(700, 200), Color4F(0, 0, 1, 1));
  d->drawRect(Vec2(50, 400), Vec2(150, 500), Color4F(1, 1, 1, 1));
  const Vec2 pt(800, 500);
  d->drawPoints(&pt, 1, 2, Color4F(0, 1, 0, 1));
  scene->addChild(d);
  const Image img = frame();
  // Samples one column at x 300 across y 295 to 305; the yellow line at y 300 must light exactly
  // two of those eleven rows.
  int lit = 0;
  for (int y = 295; y <= 305; ++y)
    if (at(img, 300, y)[0] > 200) ++lit;
  EXPECT_EQ(lit, 2) << "line width 2";
  EXPECT_PIXEL(img, 650, 150, 0, 0, 255);
  EXPECT_PIXEL(img, 100, 450, 0, 0, 0);  // outline only
  // The white outline runs around the 100 × 100 square with its inside black; the 110 × 110 box
  // takes the whole outline with a 5-point margin, and more than 350 bright pixels means all four
  // sides were drawn.
  EXPECT_GT(brightIn(img, Rect(45, 395, 110, 110)), 350);
  // Counts strong green in a 7 × 7 window around (800, 500); a point of size 2 must cover exactly
  // 4 pixels.
  int green = 0;
  for (int y = 497; y <= 503; ++y)
    for (int x = 797; x <= 803; ++x) green += at(img, x, y)[1] > 200;
  EXPECT_EQ(green, 4) << "a point of size 2";
}

TEST_F(GLTest, NineSliceKeepsItsBordersWhenStretched) {
  // 6 × 6: a red border two pixels wide around a green centre.
  std::vector<uint8_t> px(6 * 6 * 4);
  // A texel is border when x is 0, 1, 4 or 5 or y is 0, 1, 4 or 5, so only the 2 × 2 centre at
  // columns and rows 2 and 3 is green.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      uint8_t* p = &px[size_t(y * 6 + x) * 4];
      const bool border = x < 2 || y < 2 || x > 3 || y > 3;
      p[0] = border ? 255 : 0;
      p[1] = border ? 0 : 255;
      p[2] = 0;
      p[3] = 255;
    }
  Texture2D* t = Texture2D::create();
  t->initWithData(px.data(), px.size(), Texture2D::PixelFormat::RGBA8888, 6, 6, Size(6, 6));
  t->setAliasTexParameters();
  Scale9Sprite* s = Scale9Sprite::createWithTexture(t);
  ASSERT_NE(s, nullptr);
  // Insets of 2 on each side leave the middle 2 × 2 texels as the stretchable part; the 2-texel
  // bands keep their size.
  s->setCapInsets(Rect(2, 2, 2, 2));
  // With anchor (0, 0) at (100, 100) the sprite spans x 100 to 200 and y 100 to 160; the borders
  // then fill x 100–101 and 198–199 and y 100–101 and 158–159, which is what the checks below
  // probe, with x 201 just outside.
  s->setPreferredSize(Size(100, 60));
  s->setAnchorPoint(Vec2(0, 0));
  s->setPosition(100, 100);
  scene->addChild(s);
  const Image img = frame();
  EXPECT_PIXEL(img, 100, 100, 255, 0, 0);  // corner
  EXPECT_PIXEL(img, 101, 130, 255, 0, 0);  // left border keeps 2 px
  EXPECT_PIXEL(img, 102, 130, 0, 255, 0);
  EXPECT_PIXEL(img, 150, 157, 0, 255, 0);
  EXPECT_PIXEL(img, 150, 158, 255, 0, 0);  // top border keeps 2 px
  EXPECT_PIXEL(img, 197, 130, 0, 255, 0);
  EXPECT_PIXEL(img, 198, 130, 255, 0, 0);  // right border
  EXPECT_PIXEL(img, 150, 130, 0, 255, 0);  // centre stretched
  EXPECT_PIXEL(img, 201, 130, 0, 0, 0);
}

TEST_F(GLTest, LabelDrawsInsideItsBoxAndAlignsRight) {
  // The string mixes ASCII with Greek and symbol glyphs, so the font must supply those too.
  Label* l = Label::createWithTTF("Tarvo ΔHz µ°", Label::DEFAULT_FONT, 32);
  ASSERT_NE(l, nullptr);
  l->setPosition(480, 320);
  scene->addChild(l);
  Label* right = Label::createWithTTF("99", Label::DEFAULT_FONT, 24, Size(200, 40), TextHAlignment::RIGHT);
  right->setAnchorPoint(Vec2(0, 0));
  right->setPosition(100, 100);
  scene->addChild(right);
  const Image img = frame();
  const Rect box = l->getBoundingBox();
  const int inside = brightIn(img, box);
  EXPECT_GT(inside, 300);
  // Total bright pixels minus those in the right-aligned label's 200 × 40 box must equal the count
  // in the first label's bounding box: any lit pixel outside both boxes breaks the equality.
  EXPECT_EQ(brightIn(img, Rect(0, 0, 960, 640)) - brightIn(img, Rect(100, 100, 200, 40)), inside)
      << "no text pixel outside the label's box";
  // The 200 × 40 box starts at x 100; "99" aligned right must leave x 100 to 199 dark and light
  // more than 50 pixels in x 200 to 299.
  EXPECT_EQ(brightIn(img, Rect(100, 100, 100, 40)), 0) << "right-aligned: the left half is empty";
  EXPECT_GT(brightIn(img, Rect(200, 100, 100, 40)), 50);
}

TEST_F(GLTest, CustomCommandMayDrawWithDirectGL) {
  // The way the power trace draws: built-in uniform-colour program, client-side array.
  class Trace : public Node {
   public:
    // The command is a member because the renderer runs func after draw returns; the lambda
    // captures this, so the node must stay in the scene until the frame is drawn.
    CustomCommand cmd;
    void draw(Renderer& r, const Mat4& t, uint32_t flags) override {
      // Global z 0; the modelView stored by init is what setUniformsForBuiltins receives inside
      // func.
      cmd.init(0, t, flags);
      cmd.func = [this] {
        GLProgram* p = GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_U_COLOR);
        p->use();
        p->setUniformsForBuiltins(cmd.modelView);
        glUniform4f(p->getUniformLocation("u_color"), 1, 0, 1, 1);
        glUniform1f(p->getUniformLocation("u_pointSize"), 2);
        // Points in node space; with the node at (200, 200) the strip goes from (210, 210) to
        // (300, 210) and up to (300, 300).
        const float pts[] = {10, 10, 100, 10, 100, 100};
        // Blending is left disabled when func returns; the translucent layer drawn after must
        // still blend, which shows the engine sets blend state again for its own draws.
        glDisable(GL_BLEND);
        glEnableVertexAttribArray(0);
        // Attribute 0 reads the stack array pts directly; glDrawArrays consumes it within func,
        // while pts still exists.
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, pts);
        glDrawArrays(GL_LINE_STRIP, 0, 3);
      };
      r.addCommand(&cmd);
    }
  };
  auto* t = new Trace();
  t->autorelease();
  t->setPosition(200, 200);
  scene->addChild(t);
  // A sprite after it still blends: the engine sets its own state for every draw.
  LayerColor* half = LayerColor::create(Color4B(255, 255, 255, 128), 50, 50);
  half->setPosition(700, 500);
  scene->addChild(half, 1);
  const Image img = frame();
  int magenta = 0;
  // Scans five rows around y 210 at x 255, the middle of the horizontal segment, and needs at
  // least one magenta pixel; (255, 230) lies inside the strip's bend but a line strip fills
  // nothing, so it stays black.
  for (int y = 208; y <= 212; ++y) magenta += near(at(img, 255, y), 255, 0, 255);
  EXPECT_GE(magenta, 1) << "the strip from (210, 210) to (300, 210)";
  EXPECT_PIXEL(img, 255, 230, 0, 0, 0);
  // White at alpha 128 over black gives 255 × 128 / 255 = 128 in each channel.
  EXPECT_PIXEL(img, 725, 525, 128, 128, 128);
}

TEST_F(GLTest, WaterfallProgramBuildsFromTheShaderFilesAndShowsCells) {
  const std::string vsh = FileUtils::getInstance().getStringFromFile("shaders/WaterfallShader.vsh");
  const std::string fsh = FileUtils::getInstance().getStringFromFile("shaders/WaterfallShader.fsh");
  // Only the vertex source is checked for emptiness before building; a link failure prints the
  // program log.
  ASSERT_FALSE(vsh.empty());
  GLProgram* p = GLProgram::createWithByteArrays(vsh.c_str(), fsh.c_str());
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->isLinked()) << p->getLog();
  GLProgramCache::getInstance()->addGLProgram(p, "Waterfall");
  std::vector<uint8_t> px(512 * 256 * 4, 0);
  for (int x = 0; x < 512; ++x) {
    // Only row 0 is written; every other row stays zero from the vector's initial value, which is
    // why a point lower down reads black.
    uint8_t* c = &px[size_t(x) * 4];  // top row: red to the middle, then white
    c[0] = 255;
    c[1] = c[2] = x < 256 ? 0 : 255;
    c[3] = 255;
  }
  Texture2D* t = Texture2D::create();
  t->initWithData(px.data(), px.size(), Texture2D::PixelFormat::RGBA8888, 512, 256, Size(512, 256));
  t->setAliasTexParameters();
  Sprite* s = Sprite::createWithTexture(t);
  GLProgramState* st = GLProgramState::create(GLProgramCache::getInstance()->getGLProgram("Waterfall"));
  st->setUniformVec2("textureSize", Vec2(512, 256));
  s->setGLProgramState(st);
  // Anchor (0, 1) at (0, 640) puts the texture's top-left in the screen's top-left, so the sprite
  // spans x 0 to 512 and y 384 to 640, with texture row 0 at y 639.
  s->setAnchorPoint(Vec2(0, 1));
  s->setPosition(0, 640);
  scene->addChild(s);
  const Image img = frame();
  EXPECT_PIXEL(img, 100, 639, 255, 0, 0);
  EXPECT_PIXEL(img, 400, 639, 255, 255, 255);
  EXPECT_PIXEL(img, 100, 600, 0, 0, 0);
  // Stores nullptr under the key registered above; the cache is a singleton shared by every test
  // in the process.
  GLProgramCache::getInstance()->addGLProgram(nullptr, "Waterfall");
}

TEST_F(GLTest, ScreenCaptureWritesA960x640Png) {
  char tmpl[] = "/tmp/tarvo-capture-XXXXXX";
  // mkdtemp fills in the XXXXXX of tmpl in place; the trailing slash lets the expected path be dir
  // plus the file name.
  const std::string dir = std::string(mkdtemp(tmpl)) + "/";
  FileUtils::getInstance().setWritablePath(dir);
  scene->addChild(LayerColor::create(Color4B(0, 128, 255, 255), 100, 100));
  bool called = false, ok = false;
  std::string path;
  utils::captureScreen([&](bool success, const std::string& p) {
    called = true;
    ok = success;
    path = p;
  }, "Tarvo_20261211_120000.png");
  // The capture callback must fire within this single step, since the next line requires it to
  // have run.
  Director::getInstance()->stepFrame(1.f / 60);
  ASSERT_TRUE(called);
  EXPECT_TRUE(ok);
  EXPECT_EQ(path, dir + "Tarvo_20261211_120000.png");
  Image img;
  ASSERT_TRUE(loadPng(path, img));
  EXPECT_EQ(img.width, 960);
  EXPECT_EQ(img.height, 640);
  // Image::pixel counts rows from the top, so row 639 - 50 is y 50 from the bottom, inside the 100
  // × 100 layer at the origin.
  EXPECT_TRUE(near(img.pixel(50, 639 - 50), 0, 128, 255));
  // Alpha is checked at (500, 100), a point outside the layer where only the clear colour was
  // drawn.
  EXPECT_EQ(img.pixel(500, 100)[3], 255) << "screenshots are opaque";
  std::remove(path.c_str());
}

TEST_F(GLTest, ContactSheetShowsEveryInterfaceImage) {
  EXPECT_EQ(engdemo::interfaceImages().size(), 71u);
  std::vector<std::string> missing;
  // Drops the fixture's scene so the contact sheet runs alone in the director.
  Director::getInstance()->reset(true);
  Scene* sheet = engdemo::buildContactSheet(&missing);
  Director::getInstance()->runWithScene(sheet);
  // On failure prints the number of images not found and the first one's name; the ternary avoids
  // indexing an empty vector.
  EXPECT_TRUE(missing.empty()) << missing.size() << " missing, first " << (missing.empty() ? "" : missing[0]);
  const Image img = frame();
  const std::string out = std::string(TARVO_BINARY_DIR) + "/contact_sheet.png";
  // The sheet is written to the build directory and its path printed, so the picture can be
  // inspected after the run.
  EXPECT_TRUE(savePng(out, img, true));
  std::printf("contact sheet: %s\n", out.c_str());
}

// A skipped frame leaves on screen exactly what rendering it would have drawn: after a change
// and one rendered frame, the next (skipped) frame's framebuffer equals a forced render of the
// same scene, and differs from the picture before the change.
TEST_F(GLTest, ASkippedFrameLooksLikeARenderedOne) {
  Director* d = Director::getInstance();
  // Four texels of different colours, the last translucent, so a moved sprite changes many pixels.
  const uint8_t px[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
  Texture2D* t = Texture2D::create();
  ASSERT_TRUE(t->initWithData(px, sizeof px, Texture2D::PixelFormat::RGBA8888, 2, 2, Size(2, 2)));
  Sprite* sprite = Sprite::createWithTexture(t);
  sprite->setScale(60);
  sprite->setPosition(200, 200);
  scene->addChild(sprite);
  Label* label = Label::createWithTTF("Hz:10.00 MHz/div", "fonts/roboto/Roboto-Regular.ttf", 15);
  label->setPosition(600, 100);
  scene->addChild(label);
  DrawNode* lines = DrawNode::create();
  lines->drawRect(Vec2(2, 2), Vec2(958, 638), Color4F(0.5f, 0.5f, 0.5f, 1));
  lines->drawSolidRect(Vec2(500, 300), Vec2(700, 400), Color4F(0.1f, 0.1f, 0.1f, 0.55f));
  scene->addChild(lines);
  const Image before = frame();

  // Reads the framebuffer as it stands without stepping a frame, unlike frame(), which renders; a
  // failed read is recorded by EXPECT_TRUE and the possibly empty image is still returned.
  auto screen = [&] {
    Image img;
    EXPECT_TRUE(view_->readPixels(Rect(0, 0, 960, 640), img));
    return img;
  };
  sprite->setPosition(260, 230);
  label->setString("Hz:20.00 MHz/div");
  d->stepFrame(1.f / 60);
  // The moved sprite and new label text force a render on this step; the next step has no change
  // and must be skipped, leaving this frame's pixels on screen.
  ASSERT_TRUE(d->wasLastFrameRendered());
  d->stepFrame(1.f / 60);
  ASSERT_FALSE(d->wasLastFrameRendered());
  const Image skipped = screen();

  // Turning off redraw-only-on-change makes the next step render even though nothing changed,
  // giving a reference picture of the same scene.
  d->setRedrawOnlyOnChange(false);
  d->stepFrame(1.f / 60);
  ASSERT_TRUE(d->wasLastFrameRendered());
  const Image rendered = screen();

  ASSERT_EQ(skipped.rgba.size(), rendered.rgba.size());
  EXPECT_TRUE(skipped.rgba == rendered.rgba) << "the skipped frame shows something else than a rendered one";
  // before comes from the capture path while the other two come from readPixels; comparing their
  // rgba vectors assumes both use the same row order and layout.
  EXPECT_FALSE(skipped.rgba == before.rgba) << "the change never reached the screen";
}

// A frame whose start is restored from the snapshot of the unchanged commands looks exactly
// like one drawn from scratch; a custom command ends what may be restored.
TEST_F(GLTest, ARestoredPrefixLooksLikeAFullRender) {
  Director* d = Director::getInstance();
  Renderer* r = d->getRenderer();
  // Prefix caching is turned on before the scene is built, so the unchanged opening draws can be
  // snapshotted across the loop below.
  r->setPrefixCaching(true);
  DrawNode* grid = DrawNode::create();
  for (int i = 0; i <= 50; ++i) grid->drawLine(Vec2(2 + i * 19.1f, 2), Vec2(2 + i * 19.1f, 638), Color4F(0.2f, 0.2f, 0.2f, 1));
  for (int j = 0; j <= 40; ++j) grid->drawLine(Vec2(2, 2 + j * 15.9f), Vec2(958, 2 + j * 15.9f), Color4F(0.2f, 0.2f, 0.2f, 1));
  scene->addChild(grid);
  Label* label = Label::createWithTTF("A:13.44dBm/div", "fonts/roboto/Roboto-Regular.ttf", 15);
  label->setPosition(100, 620);
  scene->addChild(label);
  LayerColor* panel = LayerColor::create(Color4B(26, 26, 26, 166), 300, 100);
  panel->setPosition(400, 300);
  scene->addChild(panel);
  DrawNode* trace = DrawNode::create();
  scene->addChild(trace);
  auto drawTrace = [&](int k) {
    // clear() first, so each call leaves only the 100 segments for phase k; they span x 0 to 950
    // and y 220 to 420, and each new k changes every segment.
    trace->clear();
    for (int i = 0; i < 100; ++i)
      trace->drawLine(Vec2(i * 9.5f, 320 + 100 * std::sin(i * 0.2f + k)), Vec2((i + 1) * 9.5f, 320 + 100 * std::sin((i + 1) * 0.2f + k)),
                      Color4F(1, 1, 0, 0.8f));
  };
  auto screen = [&] {
    Image img;
    EXPECT_TRUE(view_->readPixels(Rect(0, 0, 960, 640), img));
    return img;
  };
  // Three frames with a new trace each time; only the last frame's stats are checked, by which
  // point one unchanged prefix must have been restored.
  for (int k = 0; k < 3; ++k) {
    drawTrace(k);
    d->stepFrame(1.f / 60);
    ASSERT_TRUE(d->wasLastFrameRendered());
  }
  EXPECT_EQ(r->lastFrameStats().restoredPrefixes, 1u) << "the unchanged start was drawn again";
  const Image restored = screen();
  r->setPrefixCaching(false);
  // Nothing in the scene changed, so a redraw is requested explicitly; otherwise this step could
  // be skipped and the screen would still hold the restored frame.
  d->setNeedsRedraw();
  d->stepFrame(1.f / 60);
  EXPECT_EQ(r->lastFrameStats().restoredPrefixes, 0u);
  const Image full = screen();
  EXPECT_TRUE(restored.rgba == full.rgba) << "a restored frame differs from a full render";

  // After a change of the start, nothing stale comes back.
  r->setPrefixCaching(true);
  // The label sits in the cached start of the frame, so changing it must stop the old prefix from
  // being restored.
  label->setString("A:20.00dBm/div");
  drawTrace(9);
  d->stepFrame(1.f / 60);
  EXPECT_EQ(r->lastFrameStats().restoredPrefixes, 0u);
  const Image changed = screen();
  r->setPrefixCaching(false);
  d->setNeedsRedraw();
  d->stepFrame(1.f / 60);
  EXPECT_TRUE(changed.rgba == screen().rgba);
}

}  // namespace

// A node whose children are drawn as a RenderGroup over a rectangle (the way the menus' dimming
// layer draws a still menu), or directly.
class GroupNode : public Node {
 public:
  // Kept on the node across frames; the test asks it later whether it was composited.
  RenderGroup group;
  Rect rect;
  bool grouped = true;
  float opacity = 1;
  void visit(Renderer& r, const Mat4& parent, uint32_t flags) override {
    // With grouped false the children are drawn as usual, giving a reference picture for
    // comparison.
    if (!grouped) return Node::visit(r, parent, flags);
    r.beginGroup(group, rect, this);
    Node::visit(r, parent, flags);
    // endGroup receives opacity; the fade test below shows it scales the group's texture as it is
    // composited.
    r.endGroup(group, this, opacity);
  }
};

TEST_F(GLTest, ARenderGroupLooksDrawnDirectlyAndIsReusedWhileUnchanged) {
  Director* d = Director::getInstance();
  Renderer* r = d->getRenderer();
  DrawNode* trace = DrawNode::create();
  scene->addChild(trace);
  auto drawTrace = [&](int k) {
    trace->clear();
    for (int i = 0; i < 100; ++i)
      trace->drawLine(Vec2(i * 9.5f, 320 + 200 * std::sin(i * 0.2f + k)),
                      Vec2((i + 1) * 9.5f, 320 + 200 * std::sin((i + 1) * 0.2f + k)), Color4F(1, 1, 0, 0.8f));
  };
  auto* g = new GroupNode();
  g->autorelease();
  // The rectangle spans x 300 to 620 and y 150 to 490, exactly the dim layer's area.
  g->rect = Rect(300, 150, 320, 340);
  scene->addChild(g);
  // Translucent layers over one another and text: what a menu draws.
  LayerColor* dim = LayerColor::create(Color4B(25, 25, 25, 217), 320, 340);
  dim->setPosition(300, 150);
  g->addChild(dim);
  LayerColor* panel = LayerColor::create(Color4B(30, 30, 33, 200), 280, 300);
  panel->setPosition(320, 170);
  g->addChild(panel);
  Label* label = Label::createWithTTF("TRACE 1: MAX HOLD", "fonts/roboto/Roboto-Regular.ttf", 16);
  label->setPosition(460, 400);
  g->addChild(label);
  auto screen = [&] {
    Image img;
    EXPECT_TRUE(view_->readPixels(Rect(0, 0, 960, 640), img));
    return img;
  };
  // Largest channel difference inside and outside the rectangle.
  auto compare = [&](const Image& a, const Image& b, int& inside, int& outside) {
    // Per pixel the difference is the largest of the three channel differences; the pixel goes to
    // inside when its centre lies in the rectangle, so pixel (300, 200) with centre (300.5, 200.5)
    // counts inside and (299, 200) outside.
    inside = outside = 0;
    for (int y = 0; y < 640; ++y)
      for (int x = 0; x < 960; ++x) {
        const uint8_t *p = at(a, x, y), *q = at(b, x, y);
        int diff = 0;
        for (int c = 0; c < 3; ++c) diff = std::max(diff, std::abs(p[c] - q[c]));
        int& worst = g->rect.containsPoint(Vec2(x + 0.5f, y + 0.5f)) ? inside : outside;
        worst = std::max(worst, diff);
      }
  };
  // The trace lies outside the group and changes every frame, so each frame is rendered while the
  // group's own content stays the same; by the third frame the group must be reused.
  for (int k = 0; k < 3; ++k) {
    drawTrace(k);
    d->stepFrame(1.f / 60);
    ASSERT_TRUE(d->wasLastFrameRendered());
    EXPECT_EQ(r->lastFrameStats().groupsRendered + r->lastFrameStats().groupsReused, 1u);
  }
  EXPECT_EQ(r->lastFrameStats().groupsReused, 1u) << "an unchanged group is composited from its texture";
  const Image grouped = screen();
  g->grouped = false;
  // grouped is a plain field, so a redraw is requested explicitly to draw the reference picture.
  d->setNeedsRedraw();
  d->stepFrame(1.f / 60);
  const Image direct = screen();
  int inside = 0, outside = 0;
  compare(grouped, direct, inside, outside);
  // Outside the rectangle the pictures must match exactly; inside, compositing may differ by
  // rounding of at most 2 per channel.
  EXPECT_EQ(outside, 0);
  EXPECT_LE(inside, 2) << "compositing the texture differs from drawing in turn beyond rounding";

  // A change inside the group is drawn into the texture again.
  g->grouped = true;
  // Changing text inside the group must draw the group's texture again, which shows as
  // groupsRendered 1.
  label->setString("TRACE 1: AVERAGE");
  d->stepFrame(1.f / 60);
  EXPECT_EQ(r->lastFrameStats().groupsRendered, 1u);
  const Image changed = screen();
  g->grouped = false;
  d->setNeedsRedraw();
  d->stepFrame(1.f / 60);
  compare(changed, screen(), inside, outside);
  EXPECT_LE(std::max(inside, outside), 2);

  // Something drawn outside the rectangle, or a custom command: the group is drawn directly.
  g->grouped = true;
  // The panel now spans x 200 to 480, past the rectangle's left edge at 300, so the group is
  // neither rendered nor reused but drawn directly.
  panel->setPosition(200, 170);
  d->stepFrame(1.f / 60);
  EXPECT_EQ(r->lastFrameStats().groupsRendered + r->lastFrameStats().groupsReused, 0u);
  // The panel (30, 30, 33) at alpha 200 over black gives 30 × 200 / 255 ≈ 23.5 and 33 × 200 / 255
  // ≈ 25.9, within tolerance of (24, 24, 26); the dim layer starts at x 300 and does not cover
  // this point.
  EXPECT_PIXEL(screen(), 205, 200, 24, 24, 26);
}

namespace {

// A dimming layer's rectangle, through the renderer's dimming command.
class Dimmer : public Node {
 public:
  // Alpha 150 of 255 is the dimming strength used in the worked values below.
  Color4B color{10, 20, 40, 150};
  void draw(Renderer& r, const Mat4& t, uint32_t) override {
    // Covers the whole 960 × 640 view with non-premultiplied alpha blending.
    r.addDimming(this, t, Rect(0, 0, 960, 640), color, BlendFunc::ALPHA_NON_PREMULTIPLIED);
  }
};

// An opaque rectangle drawn with direct GL through the engine's per-vertex colour program.
class GLRect : public Node {
 public:
  CustomCommand cmd;
  Rect rect;
  void draw(Renderer& r, const Mat4& t, uint32_t flags) override {
    // Takes the node's global z, so the command sorts with the other draws at that depth.
    cmd.init(getGlobalZOrder(), t, flags);
    cmd.func = [this] {
      GLProgram* p = GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_COLOR);
      p->use();
      p->setUniformsForBuiltins(cmd.modelView);
      const float x0 = rect.getMinX(), y0 = rect.getMinY(), x1 = rect.getMaxX(), y1 = rect.getMaxY();
      // Two triangles, six vertices, cover the rectangle.
      const float pts[] = {x0, y0, x1, y0, x1, y1, x0, y0, x1, y1, x0, y1};
      const uint8_t green[] = {0, 255, 0, 255};
      glDisable(GL_BLEND);
      // Unbinding the array buffer makes glVertexAttribPointer read the client array pts instead
      // of an offset into a buffer.
      glBindBuffer(GL_ARRAY_BUFFER, 0);
      glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_POSITION);
      glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, pts);
      // With the colour array off, the constant attribute set next gives every vertex opaque
      // green; blending is off, so the rectangle replaces what lies below.
      glDisableVertexAttribArray(GLProgram::VERTEX_ATTRIB_COLOR);
      glVertexAttrib4Nubv(GLProgram::VERTEX_ATTRIB_COLOR, green);
      glDrawArrays(GL_TRIANGLES, 0, 6);
    };
    r.addCommand(&cmd);
  }
};

using tarvo::testing::largestDifference;

}  // namespace

// Dimming in the shaders gives the picture of blending the dimming rectangle over the frame,
// whatever the blending below (usual, premultiplied, additive, none), the program (built-in,
// glyphs, a program of the application), the clear colour and a group below; what lies above
// stays as it is, custom commands above included. A custom command below cannot be dimmed on
// the way: the rectangle is drawn then.
TEST_F(GLTest, DimmingInTheShadersLooksLikeTheBlendedRectangle) {
  Director* d = Director::getInstance();
  Renderer* r = d->getRenderer();
  // The lower 200 points show the clear colour.
  LayerColor* ground = LayerColor::create(Color4B(200, 180, 160, 255), 960, 440);
  // The ground spans y 200 to 640, so y 0 to 199 keeps the black clear colour.
  ground->setPosition(0, 200);
  scene->addChild(ground);
  DrawNode* trace = DrawNode::create();
  scene->addChild(trace);
  for (int i = 0; i < 96; ++i)
    trace->drawLine(Vec2(i * 10.0f, 350 + 200 * std::sin(i * 0.2f)), Vec2((i + 1) * 10.0f, 350 + 200 * std::sin((i + 1) * 0.2f)),
                    Color4F(1, 0.9f, 0.1f, 0.8f));
  std::vector<uint8_t> px(64 * 64 * 4);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      uint8_t* c = &px[size_t(y * 64 + x) * 4];
      // Red rises with x and green with y by 4 per texel; alpha is (x + y) × 2 + 30 clamped to
      // 255, for example 30 at (0, 0) and 255 once x + y reaches 113.
      c[0] = uint8_t(x * 4), c[1] = uint8_t(y * 4), c[2] = 200, c[3] = uint8_t(std::min(255, (x + y) * 2 + 30));
    }
  Texture2D* tex = Texture2D::create();
  ASSERT_TRUE(tex->initWithData(px.data(), px.size(), Texture2D::PixelFormat::RGBA8888, 64, 64, Size(64, 64)));
  std::vector<uint8_t> premultiplied = px;
  for (size_t i = 0; i < premultiplied.size(); i += 4)
    for (size_t c = 0; c < 3; ++c) premultiplied[i + c] = uint8_t(premultiplied[i + c] * premultiplied[i + 3] / 255);
  Texture2D* ptex = Texture2D::create();
  ASSERT_TRUE(ptex->initWithData(premultiplied.data(), premultiplied.size(), Texture2D::PixelFormat::RGBA8888, 64,
                                 64, Size(64, 64)));
  // Indexed by k in the loop below; only k = 1 takes the premultiplied texture, to match its
  // premultiplied blend.
  const BlendFunc blends[] = {BlendFunc::ALPHA_NON_PREMULTIPLIED, BlendFunc::ALPHA_PREMULTIPLIED,
                              BlendFunc::DISABLE};
  for (int k = 0; k < 3; ++k) {
    Sprite* s = Sprite::createWithTexture(k == 1 ? ptex : tex);
    s->setBlendFunc(blends[k]);
    s->setScale(2);
    s->setPosition(120 + 200 * k, 120);  // half over the clear colour
    scene->addChild(s);
  }
  // A program of the application (the density picture's) on a sprite.
  const std::string vsh = FileUtils::getInstance().getStringFromFile("shaders/WaterfallShader.vsh");
  const std::string fsh = FileUtils::getInstance().getStringFromFile("shaders/WaterfallShader.fsh");
  GLProgram* program = GLProgram::createWithByteArrays(vsh.c_str(), fsh.c_str());
  ASSERT_NE(program, nullptr);
  Sprite* cells = Sprite::createWithTexture(tex);
  GLProgramState* st = GLProgramState::create(program);
  st->setUniformVec2("textureSize", Vec2(64, 64));
  cells->setGLProgramState(st);
  cells->setScale(3);
  cells->setPosition(850, 450);
  scene->addChild(cells);
  Label* label = Label::createWithTTF("SWEEP -72 dBm", Label::DEFAULT_FONT, 28);
  label->setPosition(480, 520);
  scene->addChild(label);
  // A group below the dimming.
  auto* g = new GroupNode();
  g->autorelease();
  g->rect = Rect(300, 250, 200, 100);
  scene->addChild(g);
  LayerColor* panel = LayerColor::create(Color4B(30, 60, 200, 180), 200, 100);
  panel->setPosition(300, 250);
  g->addChild(panel);
  auto* dimmer = new Dimmer();
  dimmer->autorelease();
  // z 10 puts the dimming above everything added at the default z; the layer and GLRect at z 11
  // lie above it.
  scene->addChild(dimmer, 10);
  // Above it: a translucent rectangle and direct GL with a program the batches below used.
  LayerColor* above = LayerColor::create(Color4B(255, 255, 255, 200), 60, 40);
  above->setPosition(20, 580);
  scene->addChild(above, 11);
  auto* onTop = new GLRect();
  onTop->autorelease();
  onTop->rect = Rect(100, 580, 40, 40);
  scene->addChild(onTop, 11);

  r->setDimmingInShaders(false);
  const Image blended = frame();
  EXPECT_EQ(r->lastFrameStats().dimmedInShaders, 0u);
  r->setDimmingInShaders(true);
  // The same scene rendered with dimming in the shaders must differ from the blended one by at
  // most 2 per channel.
  const Image shaded = frame();
  EXPECT_EQ(r->lastFrameStats().dimmedInShaders, 1u);
  EXPECT_EQ(r->lastFrameStats().groupsRendered, 1u) << "the group's texture drawn undimmed is not reused dimmed";
  EXPECT_LE(largestDifference(blended, shaded), 2);
  // (120, 580) lies in onTop's rectangle x 100 to 140, y 580 to 620, and must stay pure green, not
  // dimmed.
  EXPECT_PIXEL(shaded, 120, 580, 0, 255, 0);
  // (50, 600) lies in the white layer at z 11, which covers x 20 to 80 and y 580 to 620.
  EXPECT_GT(at(shaded, 50, 600)[0], 200) << "what lies above the dimming is not dimmed";
  // The clear colour (black) is dimmed too: it shows the dimming colour times its alpha.
  EXPECT_PIXEL(shaded, 480, 20, 10 * 150 / 255, 20 * 150 / 255, 40 * 150 / 255);
  r->setDimmingInShaders(false);
  d->setNeedsRedraw();
  // The picture is discarded; only the stats of this frame are checked.
  frame();
  EXPECT_EQ(r->lastFrameStats().groupsRendered, 1u) << "nor the other way round";

  // Additive blending below (it saturates), then direct GL below: the rectangle is blended over
  // them.
  Sprite* glow = Sprite::createWithTexture(tex);
  // Additive blending saturates, so per-pixel dimming cannot reproduce it; the renderer must fall
  // back to blending the rectangle, which must match exactly.
  glow->setBlendFunc(BlendFunc::ADDITIVE);
  glow->setScale(2);
  glow->setPosition(720, 120);
  scene->addChild(glow);
  // Step 0 has the additive sprite below; step 1 hides it and puts a direct-GL rectangle at z 5,
  // under the dimmer, which must also force the fallback.
  for (int step = 0; step < 2; ++step) {
    if (step == 1) {
      glow->setVisible(false);
      auto* below = new GLRect();
      below->autorelease();
      below->rect = Rect(700, 250, 40, 40);
      scene->addChild(below, 5);
    }
    r->setDimmingInShaders(false);
    d->setNeedsRedraw();
    const Image blendedOver = frame();
    r->setDimmingInShaders(true);
    d->setNeedsRedraw();
    const Image fallback = frame();
    EXPECT_EQ(r->lastFrameStats().dimmedInShaders, 0u) << step;
    EXPECT_EQ(largestDifference(blendedOver, fallback), 0) << step;
    EXPECT_PIXEL(fallback, 120, 580, 0, 255, 0);
    if (step == 1) {
      const int a = 150;
      // The green GLRect at (720, 270) under the dimming: red 10 × 150 / 255 = 5, green (255 × 105
      // + 20 × 150) / 255 = 29775 / 255 = 116, blue 40 × 150 / 255 = 23.
      EXPECT_PIXEL(fallback, 720, 270, 10 * a / 255, (255 * (255 - a) + 20 * a) / 255, 40 * a / 255);
    }
  }
}

// A group's opacity scales its texture as it is composited: the group fades as one picture, its
// texture drawn once; a group that cannot go through its texture is not drawn while it fades.
TEST_F(GLTest, AGroupFadesAsOnePictureFromItsTexture) {
  Director* d = Director::getInstance();
  Renderer* r = d->getRenderer();
  // An opaque full-screen red background, so every faded colour below is a mix of known values.
  scene->addChild(LayerColor::create(Color4B(200, 40, 40, 255), 960, 640));
  auto* g = new GroupNode();
  g->autorelease();
  g->rect = Rect(300, 150, 320, 340);
  scene->addChild(g);
  LayerColor* panel = LayerColor::create(Color4B(20, 120, 220, 255), 320, 340);
  panel->setPosition(300, 150);
  g->addChild(panel);
  auto screen = [&] {
    Image img;
    EXPECT_TRUE(view_->readPixels(Rect(0, 0, 960, 640), img));
    return img;
  };
  d->stepFrame(1.f / 60);
  // The first frame must draw the group's texture once; later opacity steps must not draw it
  // again.
  ASSERT_EQ(r->lastFrameStats().groupsRendered, 1u);
  Image img = screen();
  EXPECT_PIXEL(img, 400, 300, 20, 120, 220);

  // Expected colour at the panel's centre for each group opacity.
  struct Case {
    float opacity;
    int r, g, b;
  };
  // Each case mixes the panel over the red background: at 0.5, 200 × 0.5 + 20 × 0.5 = 110, (40 +
  // 120) / 2 = 80, (40 + 220) / 2 = 130; at 0.25, 200 × 0.75 + 20 × 0.25 = 155, 30 + 30 = 60, 30 +
  // 55 = 85; at 0, the background alone.
  for (const Case& c : {Case{0.5f, 110, 80, 130}, Case{0.25f, 155, 60, 85}, Case{0.f, 200, 40, 40}}) {
    SCOPED_TRACE(c.opacity);
    g->opacity = c.opacity;
    d->stepFrame(1.f / 60);
    ASSERT_TRUE(d->wasLastFrameRendered()) << "a change of opacity alone is a new picture";
    EXPECT_EQ(r->lastFrameStats().groupsRendered, 0u) << "the texture is not drawn again";
    img = screen();
    EXPECT_PIXEL(img, 400, 300, c.r, c.g, c.b);
    EXPECT_PIXEL(img, 100, 100, 200, 40, 40);
  }
  g->opacity = 0.5f;
  d->stepFrame(1.f / 60);
  // Back at half opacity with no custom command, the group is composited from its texture.
  EXPECT_TRUE(g->group.composited());

  // A custom command inside: while the group fades it is not drawn at all (drawn directly it
  // would show at full opacity); at full opacity it is drawn directly.
  auto* custom = new GLRect();
  custom->autorelease();
  custom->rect = Rect(350, 200, 50, 50);
  // The green rectangle spans x 350 to 400 and y 200 to 250, so (375, 225) falls on it.
  g->addChild(custom);
  d->stepFrame(1.f / 60);
  EXPECT_FALSE(g->group.composited());
  img = screen();
  // At opacity 0.5 the group holding a custom command is not drawn at all, so both the panel's
  // point and the custom rectangle's point show the red background.
  EXPECT_PIXEL(img, 400, 300, 200, 40, 40);
  EXPECT_PIXEL(img, 375, 225, 200, 40, 40);
  g->opacity = 1;
  d->stepFrame(1.f / 60);
  EXPECT_FALSE(g->group.composited());
  img = screen();
  EXPECT_PIXEL(img, 400, 300, 20, 120, 220);
  // At opacity 1 the group is drawn directly: the blue panel and the opaque green rectangle above
  // it both show.
  EXPECT_PIXEL(img, 375, 225, 0, 255, 0);
  custom->removeFromParent();
  d->stepFrame(1.f / 60);
  // With the custom command removed, the group goes through its texture again.
  EXPECT_TRUE(g->group.composited());
}
