// The frame renderer on the recording device: band order, batching and flushes, quad geometry,
// the glyph passes, skipped, lost and repainted frames.
#include <cmath>

#include "graphics/parts_harness.h"
#include "support/log_capture.h"

namespace velmora {
namespace {

using test::DrawnQuad;
using test::PartsHarness;

// Glyph cells from a table: each character gets a fixed cell; restarts can be scripted.
class FakeGlyphs : public IGlyphSource {
 public:
  // Creates the atlas in the default pool, so a device must exist before this object is made. Its
  // 1024 x 1024 pixels hold 32 x 32 cells of 32 pixels.
  FakeGlyphs() {
    atlas = std::make_shared<CTexture>();
    EXPECT_EQ(atlas->Create(1024, 1024, kFormatA4R4G4B4, kPoolDefault, kUsageNone), 0);
  }
  std::shared_ptr<CTexture> GetAtlasTexture() override { return atlas; }
  // Gives a cell computed from the character alone: 'a' is 97, so x = 97 % 32 * 32 = 32 and y = 97
  // / 32 % 32 * 32 = 96. Calls are counted from 1 before restartAt is consulted, and a scripted
  // restart returns 1 with the outputs untouched. The size asked for becomes the width and height
  // unchecked, so a size above 32 reaches into the next cell, which is harmless because no glyph
  // is rasterised here.
  int GetGlyph(char16_t c, int size, int& x, int& y, int& w, int& h) override {
    ++calls;
    // Recorded before the restart check, so refused requests are listed too, with the face set at
    // that moment.
    requests.emplace_back(c, size, face);
    if (restartAt.count(calls)) return 1;
    x = (c % 32) * 32;
    y = (c / 32 % 32) * 32;
    w = size;
    h = size;
    return 0;
  }
  int GetFontSize() const override { return size; }
  int GetFaceIndex() const override { return face; }
  int SetFontSize(int s) override {
    size = s;
    ++sizeChanges;
    return 0;
  }
  int SetFontByIndex(int f) override {
    face = f;
    ++faceChanges;
    return 0;
  }
  std::shared_ptr<CTexture> atlas;
  int size = 24, face = 0;
  int calls = 0, sizeChanges = 0, faceChanges = 0;
  std::set<int> restartAt;  // call numbers that report an atlas restart
  std::vector<std::tuple<char16_t, int, int>> requests;
};

// A texture that is also a movie frame source. It decodes nothing and only counts how often the
// renderer asks for a new frame.
class FakeMovieTexture : public CTexture, public IMovieFrameSource {
 public:
  bool IsMovie() const override { return true; }
  void Update() override { ++updates; }
  int updates = 0;
};

// Fixture for the frame renderer with scripted glyphs. Tests fill PartsTable through Picture and
// Glyph, run Frame and examine the quads it returns or the device's record of draws, which holds
// the last frame only.
class RendererTest : public PartsHarness {
 public:
  void SetUp() override {
    PartsHarness::SetUp();
    fakeGlyphs = std::make_shared<FakeGlyphs>();  // the atlas needs the device
    glyphs = fakeGlyphs;
    // Installs the services again, because the harness did not know this glyph source when its own
    // SetUp ran.
    Install();
  }
  // Both pointers hold the same object, so both are dropped to free the atlas before the harness
  // takes its own setup down.
  void TearDown() override {
    fakeGlyphs.reset();
    glyphs.reset();
    PartsHarness::TearDown();
  }
  // Looked up at the time of the call, because a device reset gives the slot's texture a new id.
  uint64_t Id(int slot) const { return pictures->TextureId(slot); }
  uint64_t AtlasId() const { return fakeGlyphs->atlas->GetDeviceTexture()->Id(); }

  // Overwrites the whole record, so no move, fade or delay from an earlier use of the index
  // survives. The source position is left at 0; the renderer's relayout fills it, and the size,
  // from the glyph source during the frame.
  PartRecord& Glyph(int index, char16_t c, uint16_t delay, int16_t x = 0, int16_t y = 0) {
    PartRecord& p = PartsTable[static_cast<size_t>(index)];
    p = PartRecord{};
    p.used = 1;
    p.delay = delay;
    p.x = x;
    p.y = y;
    p.A = p.R = p.G = p.B = 255;
    p.glyphChar = c;
    p.glyphSize = 24;
    p.width = p.height = 24;
    return p;
  }
  std::shared_ptr<FakeGlyphs> fakeGlyphs;
};

TEST_F(RendererTest, BandsAreDrawnBackToFrontInTheirFixedOrder) {
  // Pairs of part index and picture slot, one for each picture band, from the background to the
  // front.
  const std::pair<int, int> parts[] = {{1769, 4}, {1753, 6}, {1700, 9}, {1680, 10}, {1500, 11},
                                       {1400, 12}, {705, 13},  {10, 14}};
  for (const auto& [index, slot] : parts) {
    pictures->Put(slot, 64, 64);
    Picture(index, slot, 64, 64);
  }
  // The message glyph at 800 comes between parts 1400 and 705, and the system glyph at 100 between
  // 705 and 10. Both use the atlas, which therefore appears twice in the expected list.
  Glyph(800, u'a', 0);
  Glyph(100, u'b', 0);
  const auto quads = Frame();
  const std::vector<uint64_t> expected = {Id(4),  Id(6),  Id(9),     Id(10), Id(11),
                                          Id(12), AtlasId(), Id(13), AtlasId(), Id(14)};
  std::vector<uint64_t> drawn;
  for (const auto& q : quads) drawn.push_back(q.textureId);
  EXPECT_EQ(drawn, expected);
  // No two neighbours in the list share a texture, so nothing can be batched together.
  EXPECT_EQ(device->Draws.size(), expected.size()) << "each texture change is one draw";
  EXPECT_EQ(device->Clears, 1u);
  EXPECT_EQ(device->LastClearColour, 0xFF000000u);
  EXPECT_EQ(device->Scenes, 1u);
  EXPECT_EQ(device->Presents, 1u);
  EXPECT_EQ(stage->calls, (std::vector<std::string>{"particles", "quakeScreen", "quakeLayers", "motionPaths",
                                                    "alphaFades", "tintFades"}));
  // Particles are attached at 1768, just after the background at 1769, and at 1754, just before
  // 1753.
  EXPECT_EQ(stage->particleParts, (std::vector<int>{1768, 1754}));
}

TEST_F(RendererTest, TheBatchIsFlushedOnlyWhenTheTextureChanges) {
  pictures->Put(1, 64, 64);
  Picture(20, 1, 10, 10, 0, 0);
  Picture(19, 1, 10, 10, 20, 0);
  Frame();
  ASSERT_EQ(device->Draws.size(), 1u);
  EXPECT_EQ(device->Draws[0].Vertices.size(), 8u);
  // Each quad is two triangles over four vertices, and the second quad repeats the first one's
  // pattern with 4 added.
  EXPECT_EQ(device->Draws[0].Indices, (std::vector<uint16_t>{0, 1, 2, 3, 2, 1, 4, 5, 6, 7, 6, 5}));
  EXPECT_EQ(device->GetTexture(), nullptr) << "a flush leaves no texture bound";

  // A fill between two parts of the same picture costs two more draws.
  Picture(19, 0, 10, 10, 20, 0).effect = EffectFill;
  Picture(18, 1, 10, 10, 40, 0);
  Frame();
  ASSERT_EQ(device->Draws.size(), 3u);
  EXPECT_EQ(device->Draws[0].TextureId, Id(1));
  // An untextured quad is recorded with texture id 0, which counts as a texture change both on the
  // way in and on the way back.
  EXPECT_EQ(device->Draws[1].TextureId, 0u);
  EXPECT_EQ(device->Draws[2].TextureId, Id(1));
}

// Fills both glyph pools, 1280 glyphs in all. With a shadow each that makes 2560 quads on one
// atlas, so only a full batch can force a flush.
TEST_F(RendererTest, AFullBatchIsSentAtSevenThousandEightyVertices) {
  textStyle = 1;  // a shadow quad per glyph
  for (int i = kMessageGlyphPoolFirst; i <= kMessageGlyphPoolLast; ++i) Glyph(i, u'x', 0);
  for (int i = kSystemGlyphPoolFirst; i <= kSystemGlyphPoolLast; ++i) Glyph(i, u'y', 0);
  Frame();
  ASSERT_EQ(device->Draws.size(), 2u);
  // 7080 vertices are 1770 quads of 4, with 6 indices each, 10620 in all. The remaining 790 quads
  // go into the second draw.
  EXPECT_EQ(device->Draws[0].Vertices.size(), 7080u);
  EXPECT_EQ(device->Draws[0].Indices.size(), 10620u);
  EXPECT_EQ(device->Draws[1].Vertices.size(), (2560u - 1770u) * 4);
  EXPECT_EQ(device->Draws[1].Indices[0], 0) << "a new batch counts its vertices from 0";
  EXPECT_EQ(device->Draws[1].TextureId, AtlasId()) << "the atlas is bound again after the flush";
}

// The half pixel lines texels up with pixel centres under Direct3D 9 rules. Two parts with the
// same rectangle are drawn, one through the transforming path and one as EffectFixed, and both
// must give identical corners.
TEST_F(RendererTest, QuadCornersSitHalfAPixelUpAndLeft) {
  pictures->Put(1, 300, 100);  // a 512 x 128 texture
  PartRecord& p = Picture(30, 1, 100, 50, 40, 60);
  p.srcX = 10;
  p.srcY = 20;
  p.A = 0x80;
  p.R = 0x40;
  p.G = 0x20;
  p.B = 0x10;
  PartRecord& fixed = Picture(29, 1, 100, 50, 40, 60);
  fixed.effect = EffectFixed;
  fixed.srcX = 10;
  fixed.srcY = 20;
  const auto quads = Frame();
  ASSERT_EQ(quads.size(), 2u);
  const float xs[4] = {39.5f, 139.5f, 39.5f, 139.5f};
  const float ys[4] = {59.5f, 59.5f, 109.5f, 109.5f};
  // The source spans 10 to 110 across and 20 to 70 down. It is divided by the rounded-up texture
  // size of 512 x 128, not by the picture's 300 x 100.
  const float us[4] = {10.0f / 512, 110.0f / 512, 10.0f / 512, 110.0f / 512};
  const float vs[4] = {20.0f / 128, 20.0f / 128, 70.0f / 128, 70.0f / 128};
  for (size_t q = 0; q < 2; ++q) {
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(testing::Message() << "quad " << q << " vertex " << i);
      const QuadVertex& v = quads[q].v[i];
      EXPECT_FLOAT_EQ(v.x, xs[i]) << "the transformed draw of an unscaled part has the plain corners";
      EXPECT_FLOAT_EQ(v.y, ys[i]);
      EXPECT_FLOAT_EQ(v.u, us[i]) << "relative to the power-of-two size";
      EXPECT_FLOAT_EQ(v.v, vs[i]);
      EXPECT_FLOAT_EQ(v.rhw, 1.0f);
      // DepthCounter starts at 1; the two glyph passes before the front band add one each.
      EXPECT_FLOAT_EQ(v.z, static_cast<float>(q + 3) / 65536.0f);
    }
  }
  // Colours are packed as 0xAARRGGBB from the part's A, R, G and B; the second part keeps the
  // default of full white.
  EXPECT_EQ(quads[0].v[0].colour, 0x80402010u);
  EXPECT_EQ(quads[1].v[3].colour, 0xFFFFFFFFu);
}

// A part larger than its picture's texture covers only the texels the texture has: no texture
// coordinate passes 0 to 1 (the device refuses such a draw), and the picture shows once.
TEST_F(RendererTest, APartLargerThanItsTextureCoversOnlyTheTexture) {
  pictures->Put(1, 512, 600);  // a 512 x 1024 texture
  // The quad is cut first and zoomed afterwards. In the zoomed case 800 is cut to 512, giving
  // edges -0.5 and 511.5, and doubling about 400 gives 400 - 2 * 400.5 = -401 and 400 + 2 * 111.5
  // = 623. For the source at 600 the texture ends 88 pixels left of the part, so both sides fall
  // on -88.5.
  const struct {
    const char* name;
    int16_t w, h, x, y, srcX, srcY;
    float scale;
    int32_t pivotX;
    float x0, x1, y0, y1;  // corners of the quad drawn
    float u0, u1, v0, v1;
  } cases[] = {
      {"a standard frame", 800, 600, 100, 0, 0, 0, 100, 0, 99.5f, 611.5f, -0.5f, 599.5f, 0, 1, 0, 600.0f / 1024},
      {"a source left of and below the texture", 100, 1100, 100, 20, -10, 0, 100, 0, 109.5f, 199.5f, 19.5f,
       1043.5f, 0, 90.0f / 512, 0, 1},
      {"a source above the texture", 50, 50, 0, 0, 0, -20, 100, 0, -0.5f, 49.5f, 19.5f, 49.5f, 0, 50.0f / 512, 0,
       30.0f / 1024},
      {"zoomed about the pivot", 800, 600, 0, 0, 0, 0, 200, 400, -401, 623, -301, 899, 0, 1, 0, 600.0f / 1024},
      // Nothing of the texture: a quad with no area at its edge.
      {"a source right of the texture", 100, 100, 0, 0, 600, 0, 100, 0, -88.5f, -88.5f, -0.5f, 99.5f, 1, 1, 0,
       100.0f / 1024},
  };
  for (const auto& c : cases) {
    for (const bool fixed : {false, true}) {
      // The untransformed draw has no zoom, so it is compared only in the cases at 100 percent.
      if (fixed && c.scale != 100) continue;
      SCOPED_TRACE(testing::Message() << c.name << (fixed ? ", untransformed" : ""));
      PartRecord& p = Picture(30, 1, c.w, c.h, c.x, c.y);
      p.srcX = c.srcX;
      p.srcY = c.srcY;
      p.scaleX = p.scaleY = c.scale;
      p.pivotX = c.pivotX;
      // Set in every case, though the pivot has no influence on a part that is neither zoomed nor
      // turned.
      p.pivotY = 300;
      if (fixed) p.effect = EffectFixed;
      const auto quads = Frame();
      ASSERT_EQ(quads.size(), 1u);
      // Vertex 0 is the top-left corner and vertex 3 the bottom-right one, which is enough to fix
      // an upright rectangle.
      const QuadVertex* v = quads[0].v;
      EXPECT_NEAR(v[0].x, c.x0, 0.01f);
      EXPECT_NEAR(v[3].x, c.x1, 0.01f);
      EXPECT_NEAR(v[0].y, c.y0, 0.01f);
      EXPECT_NEAR(v[3].y, c.y1, 0.01f);
      EXPECT_FLOAT_EQ(v[0].u, c.u0);
      EXPECT_FLOAT_EQ(v[3].u, c.u1);
      EXPECT_FLOAT_EQ(v[0].v, c.v0);
      EXPECT_FLOAT_EQ(v[3].v, c.v1);
    }
  }
}

// A draw the device refuses is logged, once for each result however many frames repeat it.
TEST_F(RendererTest, ADrawTheDeviceRefusesIsLoggedOnce) {
  test::LogCapture log;
  Quad q{};
  SetQuadRect(q, 0, 0, 10, 10);
  // The quad is added anew in each round so that every flush has something to send and is refused.
  // Three identical refusals must leave a single log line, which carries the result code 2.
  for (int frame = 0; frame < 3; ++frame) {
    AddSpriteQuad(q, nullptr);
    FlushSpriteBatch();  // outside a scene: the device answers 2
  }
  EXPECT_EQ(log.Lines().size(), 1u) << log.Dump();
  EXPECT_TRUE(log.Contains(u"FlushSpriteBatch >> DrawIndexedPrimitiveUPで失敗 (2)")) << log.Dump();
}

TEST_F(RendererTest, ZoomAndRotationTurnAboutThePivot) {
  pictures->Put(1, 256, 256);
  // Scales are percentages and angles are degrees clockwise on the screen. The pivot is relative
  // to the part, so (100, 50) lies at (200, 150). A quarter turn takes an offset (dx, dy) to (-dy,
  // dx): the top-left corner is (-100.5, -50.5) from the pivot, becomes (50.5, -100.5) and lands
  // at (250.5, 49.5). Corners are listed in vertex order, so a turned quad keeps its texture
  // coordinates on the same vertices.
  const struct {
    const char* name;
    float scaleX, scaleY;
    uint16_t angle;
    int32_t pivotX, pivotY;
    float x[4], y[4];
  } cases[] = {
      // Part at (100, 100), 200 x 100: corners at 99.5 .. 299.5, 99.5 .. 199.5.
      {"90 degrees about the centre (200, 150)", 100, 100, 90, 100, 50,
       {250.5f, 250.5f, 150.5f, 150.5f}, {49.5f, 249.5f, 49.5f, 249.5f}},
      {"180 degrees", 100, 100, 180, 100, 50, {300.5f, 100.5f, 300.5f, 100.5f}, {200.5f, 200.5f, 100.5f, 100.5f}},
      {"450 degrees is 90", 100, 100, 450, 100, 50, {250.5f, 250.5f, 150.5f, 150.5f},
       {49.5f, 249.5f, 49.5f, 249.5f}},
      {"double size about the centre", 200, 200, 0, 100, 50, {-1, 399, -1, 399}, {49, 49, 249, 249}},
      {"half width only", 50, 100, 0, 100, 50, {149.75f, 249.75f, 149.75f, 249.75f}, {99.5f, 99.5f, 199.5f, 199.5f}},
      {"90 degrees about the top-left corner", 100, 100, 90, 0, 0, {100.5f, 100.5f, 0.5f, 0.5f},
       {99.5f, 299.5f, 99.5f, 299.5f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PartRecord& p = Picture(30, 1, 200, 100, 100, 100);
    p.scaleX = c.scaleX;
    p.scaleY = c.scaleY;
    p.angle = c.angle;
    p.pivotX = c.pivotX;
    p.pivotY = c.pivotY;
    const auto quads = Frame();
    ASSERT_EQ(quads.size(), 1u);
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(quads[0].v[i].x, c.x[i], 0.01f) << i;
      EXPECT_NEAR(quads[0].v[i].y, c.y[i], 0.01f) << i;
    }
  }
}

// All three parts share one texture, so the only thing that can split them into three draws is the
// blend mode. It must be back to alpha for the third part and at the end of the frame.
TEST_F(RendererTest, TheHighlightIsDrawnAloneWithAdditiveBlending) {
  pictures->Put(1, 64, 64);
  Picture(30, 1, 10, 10);
  Picture(29, 1, 10, 10).effect = EffectHighlight;
  Picture(28, 1, 10, 10);
  Frame();
  ASSERT_EQ(device->Draws.size(), 3u);
  EXPECT_EQ(device->Draws[0].Blend, DeviceBlendMode::Alpha);
  EXPECT_EQ(device->Draws[1].Blend, DeviceBlendMode::Additive);
  EXPECT_EQ(device->Draws[1].Vertices.size(), 4u);
  EXPECT_EQ(device->Draws[2].Blend, DeviceBlendMode::Alpha);
  EXPECT_EQ(device->GetBlendMode(), DeviceBlendMode::Alpha);
}

TEST_F(RendererTest, GlyphsWaitTheirDelayUnlessHurried) {
  Glyph(712, u'a', 3);
  Glyph(713, u'b', 0);
  Glyph(64, u'c', 1);
  std::vector<size_t> counts;
  std::vector<uint32_t> appearing;
  for (int k = 0; k < 5; ++k) {
    counts.push_back(WithTexture(Frame(), AtlasId()).size());
    appearing.push_back(TextAppearingFlag);
  }
  // A glyph with delay n is first drawn in frame n + 1. The system glyph at 64 joins in the second
  // frame and 712 in the fourth, and the flag stays 1 up to the last frame in which a glyph still
  // waits.
  EXPECT_EQ(counts, (std::vector<size_t>{1, 2, 2, 3, 3}));
  EXPECT_EQ(appearing, (std::vector<uint32_t>{1, 1, 1, 0, 0}));

  // The system pool alone still reports appearing text.
  Glyph(712, u'a', 0);
  Glyph(64, u'c', 2);
  Frame();
  EXPECT_EQ(TextAppearingFlag, 1u);

  // Each entry applies one way of hurrying the text. Skip mode must stay last, because the check
  // of TextCutShortFlag picks it out by position.
  const std::function<void(RendererTest&)> hurries[] = {
      [](RendererTest& t) { t.input->pressed.insert(ActionDecide); },
      [](RendererTest& t) { t.input->pressed.insert(ActionDown); },
      [](RendererTest& t) { t.input->pressed.insert(ActionAuto); },
      [](RendererTest& t) { t.input->down.insert(ActionSkipHold); },
      [](RendererTest& t) { t.input->wheelBack = true; },
      [](RendererTest& t) { t.input->leftClick = true; },
      [](RendererTest& t) { t.skipMode = 1; },
  };
  for (size_t h = 0; h < std::size(hurries); ++h) {
    SCOPED_TRACE(h);
    input->down.clear();
    skipMode = 0;
    Glyph(712, u'a', 30);
    Glyph(713, u'b', 60);
    hurries[h](*this);
    // The two message glyphs with delays of 30 and 60 appear at once, and the third is the system
    // glyph at 64 from above.
    EXPECT_EQ(WithTexture(Frame(), AtlasId()).size(), 3u);
    EXPECT_EQ(PartsTable[712].delay, 0);
    // The player's input cut the text short (the waits do not read on with it); skip mode did not.
    EXPECT_EQ(TextCutShortFlag, h + 1 < std::size(hurries) ? 1u : 0u);
    // The inputs are released before the extra frame, which shows that the flag falls back by
    // itself.
    input->pressed.clear();
    input->down.clear();
    input->wheelBack = input->leftClick = false;
    skipMode = 0;
    Frame();
    EXPECT_EQ(TextCutShortFlag, 0u) << "only for the frame of the input";
  }
  // Hurried system glyphs alone are not the message's text.
  Glyph(712, u'a', 0);
  Glyph(713, u'b', 0);
  Glyph(64, u'c', 5);
  input->leftClick = true;
  Frame();
  input->leftClick = false;
  EXPECT_EQ(TextCutShortFlag, 0u);
}

TEST_F(RendererTest, ShadowAndGradientStyles) {
  // The bottom colour under a gradient is half of each channel with the alpha kept: A0, 60, 40
  // become 50, 30, 20 under alpha C8. Only style 1 adds a shadow quad; style 2 does not.
  const struct {
    uint8_t style, gradient;
    size_t quads;
    uint32_t bottom;
  } cases[] = {{0, 0, 1, 0xC8A06040u}, {2, 0, 1, 0xC8A06040u}, {1, 0, 2, 0xC8A06040u}, {1, 1, 2, 0xC8503020u},
               {0, 1, 1, 0xC8503020u}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "style " << int{c.style} << " gradient " << int{c.gradient});
    textStyle = c.style;
    textGradient = c.gradient;
    PartRecord& g = Glyph(712, u'a', 0, 100, 200);
    g.A = 0xC8;
    g.R = 0xA0;
    g.G = 0x60;
    g.B = 0x40;
    const auto quads = Frame();
    ASSERT_EQ(quads.size(), c.quads);
    // The shadow is drawn before its glyph, so the glyph is the last quad in either case.
    const DrawnQuad& glyph = quads.back();
    if (c.quads == 2) {
      const DrawnQuad& shadow = quads[0];
      // The shadow lies two pixels right and down of the glyph: 100 - 0.5 + 2 = 101.5. It is black
      // but takes the glyph's alpha, so both fade together.
      EXPECT_FLOAT_EQ(shadow.v[0].x, 101.5f);
      EXPECT_FLOAT_EQ(shadow.v[0].y, 201.5f);
      for (const auto& v : shadow.v) EXPECT_EQ(v.colour, 0xC8000000u);
      EXPECT_FLOAT_EQ(shadow.v[0].u, glyph.v[0].u);
    }
    EXPECT_FLOAT_EQ(glyph.v[0].x, 99.5f);
    EXPECT_EQ(glyph.v[0].colour, 0xC8A06040u);
    EXPECT_EQ(glyph.v[1].colour, 0xC8A06040u);
    EXPECT_EQ(glyph.v[2].colour, c.bottom);
    EXPECT_EQ(glyph.v[3].colour, c.bottom);
    // The glyph's cell in the 1024 x 1024 atlas (the relayout put it there).
    EXPECT_FLOAT_EQ(glyph.v[0].u, static_cast<float>(u'a' % 32 * 32) / 1024.0f);
  }
}

TEST_F(RendererTest, SkippedFrameUpdatesButDrawsNothingAndLeavesTheSystemBar) {
  pictures->Put(1, 64, 64);
  PartRecord& bar = Picture(1680, 1, 10, 10);
  PartRecord& window = Picture(1700, 1, 10, 10);
  StartPartMove(1680, 0, 0, 100, 0, 1000);
  StartPartMove(1700, 0, 0, 100, 0, 1000);
  Glyph(712, u'a', 2);
  skipDraw = 1;
  Frame();
  Frame();
  EXPECT_TRUE(device->Draws.empty());
  EXPECT_EQ(device->Clears + device->Scenes + device->Presents, 0u);
  // Two skipped frames advance the window's move by two steps, and the glyph's delay of 2 reaches
  // 0.
  EXPECT_EQ(window.moveCounter, 2);
  EXPECT_EQ(bar.moveCounter, 0) << "the system bar band is not visited in skipped frames";
  EXPECT_EQ(PartsTable[712].delay, 0) << "glyph delays count down";
  EXPECT_EQ(std::count(stage->calls.begin(), stage->calls.end(), "particles"), 2);
  // Nothing may stay in the batch, or it would turn up in the next frame that is drawn.
  EXPECT_EQ(TheSpriteBatch.vertexCount, 0);
  skipDraw = 0;
  // The first frame drawn again shows the glyph, whose delay ran out while drawing was skipped,
  // and takes the system bar's first step.
  EXPECT_EQ(WithTexture(Frame(), AtlasId()).size(), 1u);
  EXPECT_EQ(bar.moveCounter, 1);
}

TEST_F(RendererTest, ALostDeviceFreezesTheFrameUntilItIsRestored) {
  pictures->Put(1, 64, 64);
  Picture(1759, 1, 10, 10);
  StartPartFadeOut(1759, 1000);  // step 4
  Glyph(712, u'a', 5);
  Frame();
  // One frame takes the fade's step of 4 from the alpha, 255 to 251, and one from the delay.
  EXPECT_EQ(PartsTable[1759].A, 251);
  EXPECT_EQ(PartsTable[712].delay, 4);

  device->SimulateDeviceState(DeviceState::Lost);
  // The frame that notices the loss must not advance anything either: the values checked below are
  // still those from before it.
  Frame();
  EXPECT_EQ(DeviceLostFlag, 1);
  for (int k = 0; k < 3; ++k) {
    stage->calls.clear();
    EXPECT_TRUE(Frame().empty());
    EXPECT_TRUE(stage->calls.empty());
  }
  EXPECT_EQ(PartsTable[1759].A, 251) << "no effect moves";
  EXPECT_EQ(PartsTable[712].delay, 4) << "no glyph comes";

  // The device can now be reset. One frame resets it, clears the flag, advances the effects by one
  // step and draws, with the glyph still waiting at 3.
  device->SimulateDeviceState(DeviceState::NotReset);
  const auto quads = Frame();
  EXPECT_EQ(DeviceLostFlag, 0);
  EXPECT_EQ(device->Resets, 1u);
  EXPECT_EQ(PartsTable[1759].A, 247);
  EXPECT_EQ(PartsTable[712].delay, 3);
  EXPECT_EQ(quads.size(), 1u);
  EXPECT_EQ(quads[0].textureId, Id(1)) << "the texture made again after the reset";
}

TEST_F(RendererTest, WithoutADeviceFramesStillAdvance) {
  Picture(1759, 1, 10, 10);  // no picture: nothing on the device
  StartPartFadeOut(1759, 1000);
  Glyph(712, u'a', 5);
  pictures->Put(2, 16, 16);
  Picture(10, 2, 10, 10);
  // From here the renderer has no device. Part 10 has a real picture, so its quad would collect in
  // the batch if it were not discarded.
  CDirect3D::GetInstance()->Release();
  RenderFrame();
  RenderFrame();
  EXPECT_EQ(TheSpriteBatch.vertexCount, 0) << "nothing is kept for a later frame";
  // Two frames still take two steps: 255 - 2 * 4 = 247, and the delay falls from 5 to 3.
  EXPECT_EQ(PartsTable[1759].A, 247);
  EXPECT_EQ(PartsTable[712].delay, 3);
  EXPECT_EQ(std::count(stage->calls.begin(), stage->calls.end(), "particles"), 2);
}

TEST_F(RendererTest, AFailedPresentThatRestoresKeepsRunning) {
  pictures->Put(1, 64, 64);
  Picture(10, 1, 10, 10);
  // Only one Present fails. The renderer recovers within that frame, so the lost flag is already
  // clear and the next frame draws normally.
  device->FailNextPresent = 1;
  Frame();
  EXPECT_EQ(DeviceLostFlag, 0);
  EXPECT_EQ(Frame().size(), 1u);
}

TEST_F(RendererTest, RepaintDrawsTheCurrentStateWithoutAdvancingIt) {
  pictures->Put(1, 64, 64);
  // Slot 33 is the pending partner of slot 1. It is there so that a commit would be noticed, since
  // a repaint must not perform one.
  pictures->Put(33, 64, 64);
  PartRecord& fading = Picture(1759, 1, 10, 10);
  StartPartFadeOut(1759, 1000);
  PartRecord& bar = Picture(1680, 1, 10, 10);
  StartPartRotate(1680, 0, 90, 1000);
  Glyph(712, u'a', 0);
  Glyph(713, u'b', 3);
  PartRecord& fill = Picture(20, 0, 10, 10);
  fill.effect = EffectFill;
  skipDraw = 1;  // ignored by a repaint
  // RedrawFrame is called directly, so the record is cleared by hand to leave only the repaint's
  // own draws.
  device->ClearRecord();
  RedrawFrame();
  skipDraw = 0;
  EXPECT_EQ(ForceDrawFlag, 0);
  EXPECT_EQ(fading.A, 255);
  EXPECT_EQ(fading.busy, 1);
  // A repaint is not free of side effects: the rotation takes one step, while fades, glyph delays
  // and the stage callbacks stand still.
  EXPECT_EQ(bar.rotateCounter, 1) << "animations still step";
  EXPECT_EQ(PartsTable[713].delay, 3);
  // Stays 0 although glyph 713 is still waiting, because a repaint does not evaluate the delays.
  EXPECT_EQ(TextAppearingFlag, 0u);
  EXPECT_TRUE(pictures->commits.empty());
  EXPECT_TRUE(stage->calls.empty());
  const auto quads = Quads();
  EXPECT_EQ(WithTexture(quads, Id(1)).size(), 2u) << "the fading part and the system bar";
  // Only glyph 712 is drawn; 713 still has its delay of 3.
  EXPECT_EQ(WithTexture(quads, AtlasId()).size(), 1u);
  EXPECT_EQ(WithTexture(quads, 0).size(), 1u);
  EXPECT_EQ(device->Presents, 1u);
}

TEST_F(RendererTest, GlyphPartsAreResolvedAgainEveryFrame) {
  PartRecord& a = Glyph(1351, u'a', 0);
  PartRecord& b = Glyph(712, u'b', 0);
  PartRecord& c = Glyph(64, u'c', 0);
  b.glyphSize = 40;
  c.glyphFace = 2;
  // The source's own size and face differ from those of the three glyphs, so a missing restore
  // would show at the end.
  fakeGlyphs->size = 30;
  fakeGlyphs->face = 1;
  Frame();
  // Glyph left this at 0, so the value proves that the frame asked the source for the cell.
  EXPECT_EQ(a.srcX, u'a' % 32 * 32);
  EXPECT_EQ(a.width, 24);
  EXPECT_EQ(b.width, 40);
  // Each glyph asked for in its own size and face; the text manager's own are put back.
  ASSERT_EQ(fakeGlyphs->requests.size(), 3u);
  EXPECT_EQ(fakeGlyphs->requests[0], std::make_tuple(u'a', 24, 0));
  EXPECT_EQ(fakeGlyphs->requests[1], std::make_tuple(u'b', 40, 0));
  EXPECT_EQ(fakeGlyphs->requests[2], std::make_tuple(u'c', 24, 2));
  EXPECT_EQ(fakeGlyphs->size, 30);
  EXPECT_EQ(fakeGlyphs->face, 1);
}

TEST_F(RendererTest, AnAtlasRestartRestartsTheRelayoutAtMostOncePerFrame) {
  // Filled from the top of the pool downwards, which is the order the relayout walks it, so 'a' is
  // the first glyph asked for.
  for (int i = 0; i < 5; ++i) Glyph(kMessageGlyphPoolLast - i, static_cast<char16_t>(u'a' + i), 0);
  // The third glyph finds the atlas restarted: the walk starts over from the first.
  fakeGlyphs->restartAt = {3};
  Frame();
  // Two glyphs succeed, the third call reports the restart, and the second walk asks for all five
  // again, 8 calls in total.
  EXPECT_EQ(fakeGlyphs->calls, 2 + 1 + 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(PartsTable[kMessageGlyphPoolLast - i].srcX, (u'a' + i) % 32 * 32) << i;

  // An atlas too small for the glyphs on screen restarts on every walk: the frame still ends.
  fakeGlyphs->calls = 0;
  fakeGlyphs->restartAt.clear();
  // Every even call fails, so the first walk ends at call 2 and the second would fail as well.
  for (int n = 1; n <= 100; ++n) fakeGlyphs->restartAt.insert(n * 2);
  Frame();
  // Two calls for the first walk and at most five for the single repeat; a renderer that restarted
  // without limit would pass this bound.
  EXPECT_LE(fakeGlyphs->calls, 2 + 5);
}

TEST_F(RendererTest, MovieFramesAreShownUpright) {
  auto movie = std::make_shared<FakeMovieTexture>();
  ASSERT_EQ(movie->Create(320, 240, kFormatA8R8G8B8, kPoolDefault, kUsageNone), 0);
  pictures->slots[4] = movie;
  Picture(1769, 4, 320, 240);
  const auto quads = Frame();
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_EQ(movie->updates, 1);
  // The movie's rows run from bottom to top, so the quad takes its v coordinates reversed. A
  // height of 240 lies in a 256-pixel texture, which makes the far edge 240 / 256 instead of 1.
  EXPECT_FLOAT_EQ(quads[0].v[0].v, 240.0f / 256.0f) << "top vertices take the bottom row";
  EXPECT_FLOAT_EQ(quads[0].v[1].v, 240.0f / 256.0f);
  EXPECT_FLOAT_EQ(quads[0].v[2].v, 0.0f);
  EXPECT_FLOAT_EQ(quads[0].v[3].v, 0.0f);
}

TEST_F(RendererTest, EmptySlotsAndTexturesDrawNothing) {
  Picture(30, 7, 10, 10);  // slot 7 is empty
  auto unmade = std::make_shared<CTexture>();
  pictures->slots[8] = unmade;  // a texture that was never made
  Picture(29, 8, 10, 10);
  // Slot 9 gets a real picture, so the cleared used flag is the only thing that keeps this part
  // from being drawn.
  PartRecord& free = Picture(28, 9, 10, 10);
  pictures->Put(9, 16, 16);
  free.used = 0;
  EXPECT_TRUE(Frame().empty());
  EXPECT_TRUE(device->Draws.empty());
}

}  // namespace
}  // namespace velmora
