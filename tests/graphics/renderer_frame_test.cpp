// The frame renderer on the real drawing device (SDL's OpenGL renderer, offscreen) with unchanged
// frames left out: two runs of the same frame script, one saving unchanged frames and one drawing
// every frame, must show the same picture in the window after every present; and a frame in
// which nothing changed does no glyph layout and makes no quad.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "app/direct3d.h"
#include "graphics/effects_update.h"
#include "graphics/parts_links.h"
#include "graphics/parts_pictures.h"
#include "graphics/parts_setters.h"
#include "graphics/parts_table.h"
#include "graphics/renderer_frame.h"
#include "graphics/visual_slots.h"
#include "platform/d3d_sdl.h"

namespace velmora {
namespace {

// Glyph cells in a fixed grid of the atlas.
class GridGlyphs : public IGlyphSource {
 public:
  explicit GridGlyphs(std::shared_ptr<CTexture> atlas) : atlas_(std::move(atlas)) {}
  std::shared_ptr<CTexture> GetAtlasTexture() override { return atlas_; }
  int GetGlyph(char16_t c, int size, int& x, int& y, int& w, int& h) override {
    ++lookups;
    x = (c % 8) * 16;
    y = (c / 8 % 8) * 16;
    w = h = size;
    return 0;
  }
  int GetFontSize() const override { return 16; }
  int GetFaceIndex() const override { return 0; }
  int SetFontSize(int) override { return 0; }
  int SetFontByIndex(int) override { return 0; }

  int lookups = 0;  // glyphs laid out

 private:
  std::shared_ptr<CTexture> atlas_;
};

// The slot pictures, counting the textures the part passes ask for (one per picture quad).
class CountingPictures : public CSlotPictures {
 public:
  using CSlotPictures::CSlotPictures;
  std::shared_ptr<CTexture> GetSlotTexture(int slot) override {
    ++lookups;
    return CSlotPictures::GetSlotTexture(slot);
  }
  int lookups = 0;
};

// A picture whose pixel (x, y) is colour(x, y), A8R8G8B8, uploaded.
template <typename F>
void Paint(CVisual& v, uint32_t w, uint32_t h, F colour) {
  const std::shared_ptr<CTexture> t = v.GetSystemTexture();
  ASSERT_EQ(t->Lock(nullptr, kLockNone), 0);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t c = colour(x, y);
      std::memcpy(t->GetBits() + static_cast<size_t>(y) * static_cast<size_t>(t->GetPitch()) + 4 * x, &c, 4);
    }
  ASSERT_EQ(t->Unlock(), 0);
  ASSERT_EQ(v.UpdateTexture(), 0);
}

template <typename F>
std::shared_ptr<CVisual> Picture(uint32_t w, uint32_t h, F colour) {
  auto v = std::make_shared<CVisual>();
  EXPECT_EQ(v->CreateTexture(w, h, kFormatA8R8G8B8, false), 0);
  Paint(*v, w, h, colour);
  return v;
}

// What the window showed after one present.
struct Shown {
  int frame;
  bool drawn;
  uint64_t hash;
  int work;  // glyphs laid out and picture quads made in the frame
  bool operator==(const Shown& o) const { return frame == o.frame && hash == o.hash; }
};

uint64_t Fnv1a(const uint8_t* p, size_t n) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

constexpr int kFrames = 150;
constexpr int kClickIcon = 1705;
constexpr int kCharacter = 1767;
constexpr int kButton = 1700;

// One run of the frame script on a fresh device; the shown pictures in present order.
class FrameScriptRun {
 public:
  explicit FrameScriptRun(bool draw_every_frame) {
    window_ = std::make_unique<SdlHiddenWindow>();
    EXPECT_TRUE(window_->Ok()) << window_->Error();
    if (!window_->Ok()) return;
    GraphicsConfig config;
    config.DrawEveryFrame = draw_every_frame ? 1 : 0;
    config.PresentObserver = [this](const uint8_t* px, uint32_t w, uint32_t h, bool drawn) {
      shown.push_back(Shown{frame_, drawn, Fnv1a(px, static_cast<size_t>(w) * h * 4),
                            glyphs_->lookups + pictures_->lookups - work_before_});
    };
    d3d_ = CDirect3D::GetInstance();
    d3d_->UseGraphicsSystem(CreateSdlGraphicsSystem(config));
    EXPECT_EQ(d3d_->Initialize(window_->Handle()), 0);
    ResetPartsLinks();
    PartsLinks().KeepCharaFlag = &keep_chara_;
    PartsLinks().EffectsOn = &effects_on_;
    PartsLinks().SkipDraw = &skip_draw_;
    ClearPartsTable();
    ResetRendererState();
    slots_ = std::make_unique<CVisualSlots>();
    atlas_ = Picture(128, 128, [](uint32_t x, uint32_t y) { return ((x ^ y) & 4) ? 0xFFFFFFFFu : 0x00FFFFFFu; });
    pictures_ = std::make_shared<CountingPictures>(slots_.get());
    glyphs_ = std::make_shared<GridGlyphs>(atlas_->GetTexture());
    InstallPartsServices(PartsServices{nullptr, nullptr, pictures_, nullptr, glyphs_});
  }
  ~FrameScriptRun() {
    InstallPartsServices({});
    ResetRendererState();
    ClearPartsTable();
    ResetPartsLinks();
    if (slots_)
      for (int i = 0; i < kVisualSlotCount; ++i) slots_->Release(i);
    slots_.reset();
    pictures_.reset();
    glyphs_.reset();
    atlas_.reset();
    if (d3d_) {
      d3d_->Release();
      d3d_->UseGraphicsSystem(nullptr);
    }
    window_.reset();
  }

  // A message scene: glyphs appearing one by one, a click icon that changes every 16 frames,
  // effects, a picture repainted in place, a capture, a repaint, late frames and a device reset.
  void Play() {
    if (!window_ || !window_->Ok()) return;
    for (frame_ = 0; frame_ < kFrames; ++frame_) {
      Step(frame_);
      if (::testing::Test::HasFatalFailure()) return;
      work_before_ = glyphs_->lookups + pictures_->lookups;
      if (frame_ == 90) RedrawFrame();  // an expose
      else RenderFrame();
      skip_draw_ = 0;
    }
  }

  std::vector<Shown> shown;

 private:
  void Step(int f) {
    switch (f) {
      case 0: {
        slots_->Set(4, Picture(800, 600, [](uint32_t x, uint32_t y) { return 0xFF000000u | (x / 4) << 16 | (y / 3) << 8 | 0x40; }));
        slots_->Set(1, Picture(256, 512, [](uint32_t x, uint32_t y) { return (x + y) % 64 < 32 ? 0xC0FFCC99u : 0x00000000u; }));
        slots_->Set(9, Picture(256, 256, [](uint32_t x, uint32_t y) { return 0xE0000000u | ((x * 0x010101u) ^ (y << 8)); }));
        SetPart(BackgroundPart, 800, 600, 0, 0, 4, 0, 0);
        SetPart(kCharacter, 256, 512, 272, 40, 1, 0, 0);
        SetPart(1709, 720, 150, 40, 430, 9, 0, 0);  // the message box
        SetPart(kClickIcon, 40, 40, 716, 516, 9, 0, 200);
        for (int i = 0; i < 40; ++i) {
          PartRecord& g = PartsTable[static_cast<size_t>(kMessageGlyphPoolFirst + i)];
          g.used = 1;
          g.x = static_cast<int16_t>(60 + (i % 20) * 18);
          g.y = static_cast<int16_t>(450 + (i / 20) * 20);
          g.A = g.R = g.G = g.B = 255;
          g.glyphChar = static_cast<uint16_t>(i);
          g.glyphSize = 16;
          g.width = g.height = 16;
          g.delay = static_cast<uint16_t>(i / 2);  // two more glyphs each frame
        }
        break;
      }
      case 20: StartPartZoom(kCharacter, 100, 100, 120, 110, 200); break;
      case 40:
        // The background repainted in place: the same parts, other texels.
        Paint(*slots_->Get(4), 800, 600, [](uint32_t x, uint32_t y) { return 0xFF400000u | (y / 3) << 8 | (x / 4); });
        break;
      case 50: StartPartMove(kCharacter, 272, 40, 200, 40, 150); break;
      case 60:
        SetPart(kButton, 64, 32, 600, 20, 9, 0, 64);
        GetPart(kButton)->effect = EffectHighlight;  // drawn additively
        break;
      case 70: {
        BackBufferDesc desc;
        LockedRect lr;
        IGraphicsDevice* device = d3d_->Device();
        ASSERT_EQ(device->LockBackBuffer(&desc, &lr), 0);  // a capture
        ASSERT_EQ(device->UnlockBackBuffer(), 0);
        break;
      }
      case 80: PartsTable[static_cast<size_t>(kCharacter)].A = 128; break;
      case 100:
      case 101: skip_draw_ = 1; break;  // late frames: updated, not drawn
      case 110: d3d_->Device()->SimulateDeviceState(DeviceState::NotReset); break;
      case 130: ClearPart(kButton); break;
      default: break;
    }
    // The click icon's animation, as a message wait runs it.
    if (f % 16 == 0) GetPart(kClickIcon)->srcX = static_cast<int16_t>(40 * (f / 16 % 3));
  }

  std::unique_ptr<SdlHiddenWindow> window_;
  std::shared_ptr<CDirect3D> d3d_;
  std::unique_ptr<CVisualSlots> slots_;
  std::shared_ptr<CVisual> atlas_;
  std::shared_ptr<CountingPictures> pictures_;
  std::shared_ptr<GridGlyphs> glyphs_;
  int work_before_ = 0;
  std::atomic<uint8_t> keep_chara_{0};
  uint8_t effects_on_ = 1;
  uint8_t skip_draw_ = 0;
  int frame_ = 0;
};

TEST(RendererFrameCompareTest, SavingUnchangedFramesShowsEveryFrameAsDrawingItDoes) {
  std::vector<Shown> every, saving;
  {
    FrameScriptRun run(true);
    run.Play();
    every = run.shown;
  }
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  {
    FrameScriptRun run(false);
    run.Play();
    saving = run.shown;
  }
  // Frames 100 and 101 are late and 110's present fails (the device is reset): none is shown.
  ASSERT_EQ(every.size(), static_cast<size_t>(kFrames - 3));
  ASSERT_EQ(saving.size(), every.size());
  for (size_t i = 0; i < every.size(); ++i) {
    ASSERT_EQ(saving[i].frame, every[i].frame);
    EXPECT_EQ(saving[i].hash, every[i].hash) << "frame " << every[i].frame << " shows another picture";
    EXPECT_TRUE(every[i].drawn);
  }
  int drawn = 0;
  for (const Shown& s : saving) drawn += s.drawn;
  EXPECT_LT(drawn, static_cast<int>(saving.size()) / 2) << "unchanged frames are left out";
  // What must be drawn again although the parts did not change.
  auto drawn_at = [&](int frame) {
    for (const Shown& s : saving)
      if (s.frame == frame) return s.drawn;
    return false;
  };
  EXPECT_TRUE(drawn_at(40)) << "a picture repainted in place";
  EXPECT_TRUE(drawn_at(70)) << "the frame after a capture";
  EXPECT_TRUE(drawn_at(90)) << "a repaint";
  EXPECT_TRUE(drawn_at(111)) << "the frame after a reset";
  EXPECT_FALSE(drawn_at(120)) << "an idle frame";
  // A frame in which nothing changed lays out no glyph and makes no quad; drawing every frame,
  // each frame does both.
  auto work_at = [](const std::vector<Shown>& run, int frame) {
    for (const Shown& s : run)
      if (s.frame == frame) return s.work;
    return -1;
  };
  for (int frame : {115, 120, 125}) {
    EXPECT_EQ(work_at(saving, frame), 0) << "idle frame " << frame;
    EXPECT_GT(work_at(every, frame), 0) << "frame " << frame << " drawn every frame";
  }
  for (int frame : {0, 40, 90, 111, 112, 128})
    EXPECT_GT(work_at(saving, frame), 0) << "frame " << frame << " changed or must be drawn again";
}

}  // namespace
}  // namespace velmora
