// Screenshots of the real renderer (SDL's OpenGL renderer, offscreen): the stage commands'
// pictures where they belong, a cross-fade midway, and mask transitions once finished.
#include <cstdlib>

#include "app/direct3d.h"
#include "graphics/parts_pictures.h"
#include "graphics/visual_slots.h"
#include "graphics/visuals_fixture.h"
#include "platform/d3d_sdl.h"
#include "stage_real_pictures_harness.h"
#include "support/screen_pixels.h"

namespace velmora::test {
namespace {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

std::vector<uint8_t> Rgba(uint32_t w, uint32_t h, uint32_t (*colour)(uint32_t x, uint32_t y)) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t c = colour(x, y);  // 0xAARRGGBB
      uint8_t* d = &p[(static_cast<size_t>(y) * w + x) * 4];
      d[0] = static_cast<uint8_t>(c >> 16);
      d[1] = static_cast<uint8_t>(c >> 8);
      d[2] = static_cast<uint8_t>(c);
      d[3] = static_cast<uint8_t>(c >> 24);
    }
  return p;
}

class StagePixels : public RealPictureStageTest<> {
 protected:
  // The real renderer on a hidden window.
  void StartDevice() override {
    window = std::make_unique<SdlHiddenWindow>();
    ASSERT_TRUE(window->Ok()) << window->Error();
    direct3d = CDirect3D::GetInstance();
    // What the window shows after each present: the player's screenshot.
    GraphicsConfig config;
    config.PresentObserver = [this](const uint8_t* pixels, uint32_t width, uint32_t height, bool) {
      if (width != 800 || height != 600) return;
      shown = test::RgbPixels(pixels, 800 * 4, 800, 600);
    };
    direct3d->UseGraphicsSystem(CreateSdlGraphicsSystem(config));
    ASSERT_EQ(direct3d->Initialize(window->Handle()), 0);
  }
  void StopDevice() override {
    if (direct3d) {
      direct3d->Release();
      direct3d->UseGraphicsSystem(nullptr);
    }
    window.reset();
  }
  void SetUp() override {
    RealPictureStageTest::SetUp();
    if (HasFatalFailure()) return;
    const auto dir = folder->dir.path();
    WriteBytes(dir / "VIS/VIS00001.op2",
               PictureBytes(Rgba(800, 600, [](uint32_t, uint32_t) { return 0xFFFF0000u; }), 800, 600));
    WriteBytes(dir / "VIS/VIS00002.op2",
               PictureBytes(Rgba(800, 600, [](uint32_t, uint32_t) { return 0xFF00FF00u; }), 800, 600));
    // A character: an opaque white bar in the middle of its transparent frame (x 350 to 449).
    WriteBytes(dir / "VIS/VIS00010.op2", PictureBytes(Rgba(800, 600, [](uint32_t x, uint32_t) {
                                                        return x >= 350 && x < 450 ? 0xFFFFFFFFu : 0u;
                                                      }),
                                                      800, 600));
    // A character narrower than the standard frame: opaque white over its 512 columns.
    WriteBytes(dir / "VIS/VIS00011.op2",
               PictureBytes(Rgba(512, 600, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; }), 512, 600));
    WriteBytes(dir / "VIS/VIS60000.op2",
               PictureBytes(Rgba(800, 600, [](uint32_t, uint32_t) { return 0xFF0000FFu; }), 800, 600));
    // The mask: dark on the left, light on the right.
    WriteBytes(dir / "EXFADE/EF01.op2", PictureBytes(Rgba(800, 600, [](uint32_t x, uint32_t) {
                                                       const uint32_t m = x * 255 / 799;
                                                       return 0xFF000000u | m << 16 | m << 8 | m;
                                                     }),
                                                     800, 600));
  }

  // The picture the window showed at the last present, 0x00RRGGBB per pixel.
  std::vector<uint32_t> Screenshot() const { return shown; }
  // The back buffer as it stands (what a thumbnail is taken from), 0x00RRGGBB per pixel.
  std::vector<uint32_t> BackBuffer() { return test::ReadBackBuffer(*direct3d->Device()); }
  static uint32_t At(const std::vector<uint32_t>& px, int x, int y) { return px[static_cast<size_t>(y * 800 + x)]; }
  static void ExpectNear(uint32_t got, uint32_t want, int tolerance, const std::string& what) {
    test::ExpectRgbNear(got, want, tolerance, what);
  }
  // Red under green at alpha a.
  static uint32_t Blend(int a) {
    const auto r = static_cast<uint32_t>((255 * (255 - a) + 127) / 255), g = static_cast<uint32_t>((255 * a + 127) / 255);
    return r << 16 | g << 8;
  }

  std::vector<uint32_t> shown;
  std::unique_ptr<SdlHiddenWindow> window;
  std::shared_ptr<CDirect3D> direct3d;
};

TEST_F(StagePixels, CharactersStandInTheirSlotsOverTheBackground) {
  Run("bg_show 1\nend");
  Run("chara_show_three 10, 10, 10\nend");
  Frames(1);
  const auto px = Screenshot();
  ASSERT_FALSE(px.empty());
  // The bar of each character: left at -225, centre at 0, right at 225.
  for (int x : {125, 224, 350, 449, 575, 674}) EXPECT_EQ(At(px, x, 300), kWhite) << x;
  for (int x : {0, 124, 225, 349, 450, 574, 675, 799}) EXPECT_EQ(At(px, x, 300), kRed) << x;
}

// A 512-wide picture in an 800-wide frame shows once at its own size; the rest of the frame is
// transparent.
TEST_F(StagePixels, ANarrowPictureInAWideFrameShowsOnceAtItsOwnSize) {
  struct Case {
    const char* before;  // a show that places the part first, or nothing
    const char* line;
    int left, top;  // where the picture's first column and row land
  };
  const Case cases[] = {
      {nullptr, "chara_show_center 11", 0, 0},
      {nullptr, "chara_show_left 11", -225, 0},
      {nullptr, "chara_show_right 11, fx(200), 17", 225, 0},
      {nullptr, "chara_show_center_at 11, 100, 20", 100, 20},
      {nullptr, "chara_show_right_wide 11, 0", 180, 0},
      {nullptr, "chara_show_left_wide_at 11, -50, 10, 0", -50, 10},
      // Keep 1 leaves the 800-wide part of the picture shown before.
      {"chara_show_center_at 10, 100, 20", "chara_show_center_narrow 11, 1", 100, 20},
  };
  for (const Case& c : cases) {
    FreshPictures();
    log.Clear();
    Run("bg_show 1\nend");
    if (c.before) Run(std::string(c.before) + "\nend");
    Run(std::string(c.line) + "\nend");
    Frames(3);
    const auto px = Screenshot();
    ASSERT_FALSE(px.empty()) << c.line;
    const int y = c.top + 300;
    for (int x : {c.left, c.left + 1, c.left + 511})
      if (x >= 0 && x < 800) {
        EXPECT_EQ(At(px, x, y), kWhite) << c.line << " at " << x;
      }
    for (int x : {c.left - 1, c.left + 512, c.left + 700, c.left + 799})
      if (x >= 0 && x < 800) {
        EXPECT_EQ(At(px, x, y), kRed) << c.line << " at " << x;
      }
    if (c.top > 0) {
      EXPECT_EQ(At(px, std::max(c.left, 0) + 200, c.top - 1), kRed) << c.line << " above";
    }
    EXPECT_TRUE(log.Lines().empty()) << c.line << ":\n" << log.Dump();
  }
}

TEST_F(StagePixels, ACrossFadeMidway) {
  struct Case {
    const char* line;
    uint32_t frame;  // frames after the start of the transition
    int alpha;       // of the incoming picture in that frame
  };
  // 300 ms is 18 frames. The rise-and-switch brings green in at 255 x 64 / 18 per frame (8.6);
  // the fade rises at twice that rate before the old picture sinks.
  const Case cases[] = {
      {"bg_show 2, fx(214)", 9, (8 * 906) >> 6},
      {"bg_show 2, fx(200)", 4, (3 * 1812) >> 6},
  };
  for (const Case& c : cases) {
    FreshPictures();
    Run("bg_show 1\nend");
    std::vector<uint32_t> shot;
    // The first frame is the command's wait for the background; the transition draws from the next.
    const uint32_t at = host.frames + 1 + c.frame;
    host.on_frame = [&](uint32_t n) {
      if (n == at) shot = Screenshot();
    };
    Run(std::string(c.line) + "\nend");
    ASSERT_FALSE(shot.empty()) << c.line;
    for (auto [x, y] : {std::pair{0, 0}, std::pair{400, 300}, std::pair{799, 599}})
      ExpectNear(At(shot, x, y), Blend(c.alpha), 3, std::string(c.line) + " at " + std::to_string(x));
    // And at its end only the new picture.
    Frames(1);
    EXPECT_EQ(At(Screenshot(), 400, 300), kGreen) << c.line;
  }
}

TEST_F(StagePixels, FinishedMaskTransitions) {
  Run("bg_show 1\nend");
  Run("mask_trans_0 1, 1, 500, 0\nend");
  Frames(1);
  auto px = Screenshot();
  ASSERT_FALSE(px.empty());
  for (int x : {0, 200, 400, 799}) EXPECT_EQ(At(px, x, 300), kBlue) << "covered at " << x;
  // The back buffer holds the same picture, though the frame after the transition was left out
  // as unchanged.
  const auto back = BackBuffer();
  ASSERT_FALSE(back.empty());
  for (int x : {0, 400, 799}) EXPECT_EQ(At(back, x, 300), kBlue) << "back buffer at " << x;

  // Midway through uncovering, the dark side of the mask is gone first: the background shows on
  // the left while the right is still covered.
  std::vector<uint32_t> mid;
  const uint32_t at = host.frames + 15;
  host.on_frame = [&](uint32_t n) {
    if (n == at) mid = Screenshot();
  };
  Run("mask_trans_0 2, 1, 500, 0\nend");
  ASSERT_FALSE(mid.empty());
  EXPECT_EQ(At(mid, 10, 300), kRed);
  EXPECT_EQ(At(mid, 790, 300), kBlue);
  host.on_frame = nullptr;
  Frames(1);
  px = Screenshot();
  for (int x : {0, 200, 400, 799}) EXPECT_EQ(At(px, x, 300), kRed) << "uncovered at " << x;
}

}  // namespace
}  // namespace velmora::test
