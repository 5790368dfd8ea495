// The frame renderer on the real drawing device (SDL's OpenGL renderer, offscreen): what lands
// in the back buffer.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/direct3d.h"
#include "graphics/effects_update.h"
#include "graphics/parts_links.h"
#include "graphics/parts_pictures.h"
#include "graphics/parts_setters.h"
#include "graphics/parts_table.h"
#include "graphics/renderer_frame.h"
#include "graphics/visual_slots.h"
#include "platform/d3d_sdl.h"
#include "support/hidden_screen.h"
#include "support/screen_pixels.h"

namespace velmora {
namespace {

// The first two carry an opaque alpha because pictures are made from them. Black has no alpha byte
// because it is compared with pixels read back as 0x00RRGGBB.
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlack = 0x000000;

// Fixture that renders the global parts table through a hidden screen and reads the result. A test
// puts pictures into slots_, describes parts with SetPart or by writing to PartsTable, calls
// Render and probes single pixels with At.
class PartsPixelTest : public ::testing::Test {
 public:
  // The parts table, links, services and renderer state are global, so they are reset here before
  // use and again in TearDown. The links point at members of this fixture and must not outlive it.
  void SetUp() override {
    ASSERT_TRUE(screen_.Open());
    d3d_ = screen_.Direct3D();
    ResetPartsLinks();
    PartsLinks().KeepCharaFlag = &keepChara_;
    PartsLinks().EffectsOn = &effectsOn_;
    ClearPartsTable();
    ResetRendererState();
    slots_ = std::make_unique<CVisualSlots>();
    // The mask starts without a texture. It is shared with pictures_, so a test that needs one
    // fills this same object later.
    mask_ = std::make_shared<CVisual>();
    pictures_ = std::make_shared<CSlotPictures>(slots_.get(), mask_);
    InstallPartsServices(PartsServices{nullptr, nullptr, pictures_, nullptr, nullptr});
  }
  // Runs in reverse: the services let go of pictures_ first, then pictures_ goes before the slots
  // it was given by raw pointer, and the screen closes last, after the visuals are released. It
  // also runs when SetUp stopped early, so the pointers may still be null.
  void TearDown() override {
    InstallPartsServices({});
    ResetRendererState();
    ClearPartsTable();
    ResetPartsLinks();
    pictures_.reset();
    mask_.reset();
    slots_.reset();
    screen_.Close();
  }

  // A picture whose pixel (x, y) is colour(x, y), A8R8G8B8.
  template <typename F>
  static std::shared_ptr<CVisual> Picture(uint32_t w, uint32_t h, F colour) {
    auto v = std::make_shared<CVisual>();
    EXPECT_EQ(v->CreateTexture(w, h, kFormatA8R8G8B8, false), 0);
    const std::shared_ptr<CTexture> t = v->GetSystemTexture();
    EXPECT_EQ(t->Lock(nullptr, kLockNone), 0);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const uint32_t c = colour(x, y);
        // Goes through the pitch for the row and copies the 32-bit value whole, so colour()
        // returns 0xAARRGGBB.
        std::memcpy(t->GetBits() + static_cast<size_t>(y) * static_cast<size_t>(t->GetPitch()) + 4 * x, &c, 4);
      }
    EXPECT_EQ(t->Unlock(), 0);
    EXPECT_EQ(v->UpdateTexture(), 0);
    return v;
  }
  static std::shared_ptr<CVisual> Solid(uint32_t w, uint32_t h, uint32_t argb) {
    return Picture(w, h, [argb](uint32_t, uint32_t) { return argb; });
  }

  // The back buffer after the frame, 0x00RRGGBB per pixel.
  std::vector<uint32_t> Render() {
    RenderFrame();
    return test::ReadBackBuffer(*d3d_->Device());
  }
  // The buffer is 800 pixels wide and stored row by row, so (100, 300) is element 240100. An x
  // outside 0 to 799 would land in a neighbouring row.
  static uint32_t At(const std::vector<uint32_t>& px, int x, int y) { return px[static_cast<size_t>(y * 800 + x)]; }
  static void ExpectNear(uint32_t got, uint32_t want, int tolerance, const char* what) {
    test::ExpectRgbNear(got, want, tolerance, what);
  }

  std::unique_ptr<CVisualSlots> slots_;
  std::shared_ptr<CVisual> mask_;
  std::shared_ptr<CSlotPictures> pictures_;
  std::atomic<uint8_t> keepChara_{0};
  // Read by the renderer through PartsLinks. With 1 the effects run; a test that sets it to 0
  // makes running effects end in the next frame.
  uint8_t effectsOn_ = 1;

 private:
  test::HiddenScreen screen_;
  std::shared_ptr<CDirect3D> d3d_;
};

TEST_F(PartsPixelTest, PicturesCoverExactlyTheirPixels) {
  slots_->Set(1, Solid(50, 50, kRed));
  // The arguments are index, width, height, x, y, slot, source x and source y. This part covers
  // 100 to 149 both ways, so the probes take its first and last pixel and the neighbours just
  // outside each edge.
  SetPart(10, 50, 50, 100, 100, 1, 0, 0);
  const auto px = Render();
  ASSERT_FALSE(px.empty());
  const struct {
    int x, y;
    uint32_t rgb;
  } probes[] = {{100, 100, 0xFF0000}, {149, 149, 0xFF0000}, {99, 100, kBlack}, {100, 99, kBlack},
                {150, 120, kBlack},   {120, 150, kBlack},   {0, 0, kBlack}};
  for (const auto& p : probes) EXPECT_EQ(At(px, p.x, p.y), p.rgb) << p.x << ", " << p.y;
}

// A quake's shift moves where a character and a fill background land, not where they stand; a
// part outside the shaken range is drawn at its place.
TEST_F(PartsPixelTest, AShakenPartLandsDisplacedAndKeepsItsPlace) {
  slots_->Set(1, Solid(20, 20, kRed));
  slots_->Set(2, Solid(20, 20, kGreen));
  // Slot 0 means no picture; the fill effect draws the part in its own colour.
  SetPart(BackgroundPart, 30, 30, 300, 300, 0, 0, 0);
  PartsTable[BackgroundPart].effect = EffectFill;
  PartsTable[BackgroundPart].R = PartsTable[BackgroundPart].G = 0;  // blue
  SetPart(1759, 20, 20, 100, 100, 1, 0, 0);
  SetPart(10, 20, 20, 500, 100, 2, 0, 0);
  *PartShakeShift(1759) = {8, -4};
  *PartShakeShift(BackgroundPart) = {-6, 5};
  EXPECT_EQ(PartShakeShift(10), nullptr);
  const auto px = Render();
  ASSERT_FALSE(px.empty());
  // The character moves from 100 to 119 by (8, -4) and covers 108 to 127 across and 96 to 115
  // down. The background moves by (-6, 5) and covers 294 to 323 and 305 to 334. The black probes
  // lie one pixel outside these areas, and part 10 stays at 500.
  const struct {
    int x, y;
    uint32_t rgb;
  } probes[] = {{108, 96, 0xFF0000},  {127, 115, 0xFF0000}, {107, 100, kBlack},  {120, 116, kBlack},
                {294, 305, 0x0000FF}, {323, 334, 0x0000FF}, {324, 320, kBlack},  {300, 304, kBlack},
                {500, 100, 0x00FF00}, {519, 119, 0x00FF00}};
  for (const auto& p : probes) EXPECT_EQ(At(px, p.x, p.y), p.rgb) << p.x << ", " << p.y;
  // The record keeps (100, 100); only ShownX and ShownY add the shift.
  EXPECT_EQ((std::array<int16_t, 4>{PartsTable[1759].x, PartsTable[1759].y, ShownX(1759), ShownY(1759)}),
            (std::array<int16_t, 4>{100, 100, 108, 96}));
  ClearPartsTable();  // a cleared table has no shift left
  EXPECT_EQ((std::array<int16_t, 2>{PartShakeShift(1759)->dx, PartShakeShift(BackgroundPart)->dy}),
            (std::array<int16_t, 2>{0, 0}));
}

TEST_F(PartsPixelTest, EachTexelLandsOnOnePixel) {
  const uint32_t row[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  slots_->Set(1, Picture(4, 2, [&](uint32_t x, uint32_t) { return row[x]; }));
  SetPart(10, 4, 1, 10, 20, 1, 0, 1);  // the second row of the picture
  const auto px = Render();
  ASSERT_FALSE(px.empty());
  // The alpha is masked off because the read-back pixels have none. A half-pixel error in the quad
  // would blend or shift these four distinct colours.
  for (int x = 0; x < 4; ++x) EXPECT_EQ(At(px, 10 + x, 20), row[x] & 0xFFFFFF) << x;
  EXPECT_EQ(At(px, 14, 20), kBlack);
  EXPECT_EQ(At(px, 10, 21), kBlack);
}

// Higher indices are drawn first, so 40 lies behind 30 and 31 lies behind 29. The grey fill covers
// the blue there, so the highlight is added to grey alone.
TEST_F(PartsPixelTest, AlphaAndAdditiveBlending) {
  PartRecord& blue = PartsTable[40];
  SetPart(40, 800, 600, 0, 0, 0, 0, 0);
  blue.effect = EffectFill;
  blue.R = blue.G = 0;
  slots_->Set(1, Solid(20, 20, 0xFFFFFFFF));
  SetPart(30, 20, 20, 0, 0, 1, 0, 0);
  PartsTable[30].A = 128;
  slots_->Set(2, Solid(20, 20, 0xFF646464));
  SetPart(29, 20, 20, 100, 0, 2, 0, 0);
  PartsTable[29].effect = EffectHighlight;
  PartRecord& grey = PartsTable[31];
  SetPart(31, 20, 20, 100, 0, 0, 0, 0);
  grey.effect = EffectFill;
  grey.R = grey.G = grey.B = 100;
  const auto px = Render();
  ASSERT_FALSE(px.empty());
  // White at alpha 128 over blue gives 255 * 128 / 255 = 128 in red and green, while blue stays
  // 255. The tolerance allows for rounding in the blend.
  ExpectNear(At(px, 5, 5), 0x8080FF, 2, "half white over blue");
  // 100 + 100 = 200, which is 0xC8.
  ExpectNear(At(px, 105, 5), 0xC8C8C8, 2, "grey added to grey");
  EXPECT_EQ(At(px, 300, 300), 0x0000FFu);
}

TEST_F(PartsPixelTest, RotationTurnsThePictureAboutItsPivot) {
  slots_->Set(1, Solid(100, 20, kRed));
  SetPart(10, 100, 20, 350, 290, 1, 0, 0);  // centre (400, 300)
  PartsTable[10].angle = 90;
  // The bar covers x 350 to 449 and y 290 to 309 before turning, and x 390 to 409 and y 250 to 349
  // after it. Each probe lies in just one of the two areas.
  const auto px = Render();
  ASSERT_FALSE(px.empty());
  EXPECT_EQ(At(px, 400, 260), 0xFF0000u) << "on the turned bar";
  EXPECT_EQ(At(px, 400, 340), 0xFF0000u);
  EXPECT_EQ(At(px, 360, 300), kBlack) << "where the bar lay before turning";
  EXPECT_EQ(At(px, 440, 300), kBlack);
}

TEST_F(PartsPixelTest, SideBlindsShowTheIncomingPictureWhereTheMaskIsBright) {
  slots_->Set(4, Solid(800, 600, kGreen));
  // Slot 36 is the pending partner of the background's slot 4, so red is the incoming picture.
  slots_->Set(36, Solid(800, 600, kRed));
  // The mask is read by its blue channel: 0 in the left half and 255 in the right, on either side
  // of level 128.
  const auto bright = Picture(800, 600, [](uint32_t x, uint32_t) { return x < 400 ? 0xFF000000u : 0xFF0000FFu; });
  ASSERT_EQ(mask_->CreateTexture(800, 600, kFormatA8R8G8B8, false), 0);
  ASSERT_EQ(mask_->BltToTexture(bright.get()), 0);
  PartRecord& bg = PartsTable[BackgroundPart];
  SetPart(BackgroundPart, 800, 600, 0, 0, 4, 0, 0);
  // Half-way through a side-blinds wipe: level 128 with softness 1.
  bg.effect = EffectSideBlinds;
  bg.busy = 1;
  bg.drawPending = 1;
  bg.P[0] = 128;
  bg.P[1] = 1;
  bg.P[3] = 1;
  bg.P[5] = 255;
  auto px = Render();
  ASSERT_FALSE(px.empty());
  EXPECT_EQ(At(px, 100, 300), 0x00FF00u) << "dark mask: the outgoing picture";
  EXPECT_EQ(At(px, 700, 300), 0xFF0000u) << "bright mask: the incoming picture";
  // The renderer sees this through the link set in SetUp. The next frame ends the wipe and commits
  // slot 36 to slot 4, and the alpha the wipe left in the picture must not remain.
  effectsOn_ = 0;  // every effect ends
  px = Render();
  EXPECT_EQ(bg.busy, 0);
  EXPECT_EQ(At(px, 100, 300), 0xFF0000u) << "the committed picture, opaque everywhere";
  EXPECT_EQ(At(px, 700, 300), 0xFF0000u);
}

TEST_F(PartsPixelTest, AFadeCoversTheScreenInItsColour) {
  slots_->Set(4, Solid(800, 600, kGreen));
  SetPart(BackgroundPart, 800, 600, 0, 0, 4, 0, 0);
  slots_->Set(1, Solid(10, 10, 0xFF0000FF));
  SetPart(10, 10, 10, 0, 0, 1, 0, 0);  // the front band lies in front of the fader
  PartRecord& fader = PartsTable[ScreenFaderPart];  // as a fade to 255 leaves it
  SetPart(ScreenFaderPart, 800, 600, 0, 0, 0, 0, 0);
  fader.effect = EffectFill;
  // With green and blue at 0 the fill is red.
  fader.G = fader.B = 0;
  auto px = Render();
  ASSERT_FALSE(px.empty());
  EXPECT_EQ(At(px, 400, 300), 0xFF0000u);
  EXPECT_EQ(At(px, 799, 599), 0xFF0000u);
  EXPECT_EQ(At(px, 5, 5), 0x0000FFu);
  // A fader with alpha 0 adds nothing, so the background shows again.
  fader.A = 0;
  px = Render();
  EXPECT_EQ(At(px, 400, 300), 0x00FF00u);
}

}  // namespace
}  // namespace velmora
