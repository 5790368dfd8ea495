// Pixel tests of the SDL drawing device on the real OpenGL renderer (headless: offscreen video
// through EGL and Mesa), and the behaviour it shares with the recording double.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "platform/d3d_memory_texture.h"
#include "platform/d3d_recording.h"
#include "platform/d3d_sdl.h"
#include "support/log_capture.h"
#include "support/screen_pixels.h"

namespace velmora {
namespace {

// Draws small quads through the graphics device, reads the resulting pixels back and compares them
// with values worked out by hand. Textures come in pairs: pixels are written to a system-memory
// texture under a lock, UpdateTexture copies the dirty part to its device twin, and only the twin
// can be drawn. Draws belong between BeginScene and EndScene, and Present ends the frame. Later
// fixtures run the same rules on the SDL and the recording device, and observe through callbacks
// which presents were drawn and what was copied to the window. The window must outlive the device,
// so the fixtures release the device first.
PresentParameters Params800x600() {
  PresentParameters p;
  p.BackBufferWidth = 800;
  p.BackBufferHeight = 600;
  p.BackBufferFormat = kFormatX8R8G8B8;
  return p;
}

// A quad in the device's screen convention: the corners sit half a pixel before the pixel
// edges, exactly as the frame renderer builds them.
std::vector<DeviceVertex> Quad(float x, float y, float w, float h, float u1, float v1, uint32_t colour,
                               float u0 = 0, float v0 = 0) {
  // Corners go top left, top right, bottom left, bottom right. Quad(1, 2, 3, 4, ...) puts the last
  // one at x = 1 + 3 - 0.5 = 3.5 and y = 5.5.
  return {{x - 0.5f, y - 0.5f, 0, 1, colour, u0, v0},
          {x + w - 0.5f, y - 0.5f, 0, 1, colour, u1, v0},
          {x - 0.5f, y + h - 0.5f, 0, 1, colour, u0, v1},
          {x + w - 0.5f, y + h - 0.5f, 0, 1, colour, u1, v1}};
}
// Two triangles that share the diagonal between corners 1 and 2; the index order relies on the
// corner order of Quad.
const uint16_t kQuadIndices[6] = {0, 1, 2, 3, 2, 1};

class SdlDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<SdlHiddenWindow>();
    ASSERT_TRUE(window_->Ok()) << window_->Error();
    system_ = CreateSdlGraphicsSystem();
    ASSERT_TRUE(system_);
    DeviceCaps caps;
    // Asks for the capabilities first, so a machine without a usable renderer fails here with a
    // clear message and not later in a pixel comparison.
    ASSERT_EQ(system_->GetDeviceCaps(kDeviceHardware, &caps), 0) << "no OpenGL renderer";
    PresentParameters p = Params800x600();
    p.Window = window_->Handle();
    ASSERT_EQ(system_->CreateDevice(kDeviceHardware, window_->Handle(), kBehaviourHardwareVertex, p, &device_), 0);
    // Gives the tests a known black background, as the back buffer keeps its content from frame to
    // frame.
    ASSERT_EQ(device_->Clear(0xFF000000u), 0);
  }
  // Releases in reverse order of creation: the device uses the system and the window.
  void TearDown() override {
    device_.reset();
    system_.reset();
    window_.reset();
  }

  // A system-memory texture and its device twin; `fill` writes the system pixels.
  struct Pair {
    std::shared_ptr<IDeviceTexture> sys, dev;
  };
  // Both textures share size and format, which UpdateTexture needs. The checks are EXPECT because
  // the function returns a value, so a failed creation leaves a null pointer in the pair.
  Pair MakePair(uint32_t w, uint32_t h, int32_t format) {
    Pair p;
    EXPECT_EQ(device_->CreateTexture(w, h, 1, kUsageNone, format, kPoolSystemMem, &p.sys), 0);
    EXPECT_EQ(device_->CreateTexture(w, h, 1, kUsageNone, format, kPoolDefault, &p.dev), 0);
    return p;
  }
  void Draw(IDeviceTexture* texture, const std::vector<DeviceVertex>& quad, DeviceBlendMode mode = DeviceBlendMode::Alpha) {
    ASSERT_EQ(device_->BeginScene(), 0);
    ASSERT_EQ(device_->SetTexture(texture), 0);
    device_->SetBlendMode(mode);
    ASSERT_EQ(device_->DrawIndexedTriangles(quad.data(), 4, kQuadIndices, 2), 0);
    // Unbinds the texture, so that a later untextured draw or the release of the texture does not
    // meet a binding left over from this one.
    ASSERT_EQ(device_->SetTexture(nullptr), 0);
    ASSERT_EQ(device_->EndScene(), 0);
  }
  // Presents, then reads the kept back buffer: 0x00RRGGBB per pixel.
  std::vector<uint32_t> PresentAndRead() {
    EXPECT_EQ(device_->Present(), 0);
    BackBufferDesc desc;
    std::vector<uint32_t> out = test::ReadBackBuffer(*device_, &desc);
    EXPECT_EQ(desc.Width, 800u);
    EXPECT_EQ(desc.Height, 600u);
    EXPECT_EQ(desc.Format, kFormatX8R8G8B8);
    return out;
  }
  // Locks just the one texel, so only that texel becomes dirty and a later upload stays as small
  // as the test intends. It copies 4 bytes and therefore suits only the 32-bit formats.
  static void WriteArgb(IDeviceTexture& t, uint32_t x, uint32_t y, uint32_t argb) {
    DeviceRect r{static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(x + 1), static_cast<int32_t>(y + 1)};
    LockedRect lr;
    ASSERT_EQ(t.Lock(&r, kLockNone, &lr), 0);
    std::memcpy(lr.Bits, &argb, 4);
    ASSERT_EQ(t.Unlock(), 0);
  }

  // Declared in order of creation, so that the members' own destruction also lets go of the device
  // before the system and the window.
  std::unique_ptr<SdlHiddenWindow> window_;
  std::shared_ptr<IGraphicsSystem> system_;
  std::shared_ptr<IGraphicsDevice> device_;
};

// Gives each texel of a small picture its own opaque colour: (1, 2) becomes red 32, green 69, blue
// 13. Each channel stays within its byte only up to coordinate 8, as 9 * 29 + 3 = 264 would spill
// into the next one.
uint32_t TestColour(uint32_t x, uint32_t y) { return 0xFF000000u | (x * 29 + 3) << 16 | (y * 31 + 7) << 8 | (x * y + 11); }

TEST_F(SdlDeviceTest, UnscaledQuadIsTexelExactAndReadableAfterPresent) {
  // An 8 x 6 picture in a 16 x 8 texture, drawn 1:1 at an odd position.
  Pair p = MakePair(16, 8, kFormatA8R8G8B8);
  for (uint32_t y = 0; y < 6; ++y)
    for (uint32_t x = 0; x < 8; ++x) WriteArgb(*p.sys, x, y, TestColour(x, y));
  ASSERT_EQ(device_->UpdateTexture(p.sys.get(), p.dev.get()), 0);
  // The texture coordinates end at 8/16 and 6/8, the edge of the picture inside the larger
  // texture, so one texel falls on one pixel.
  Draw(p.dev.get(), Quad(13, 7, 8, 6, 8.0f / 16, 6.0f / 8, 0xFFFFFFFFu));
  std::vector<uint32_t> screen = PresentAndRead();
  ASSERT_EQ(screen.size(), 800u * 600u);
  // Looks two pixels beyond the quad on each side, so a shift by one pixel or a blurred edge fails
  // as well.
  for (uint32_t y = 5; y < 15; ++y)
    for (uint32_t x = 11; x < 23; ++x) {
      const bool inside = x >= 13 && x < 21 && y >= 7 && y < 13;
      // The back buffer has no alpha, so the alpha byte of the expected colour is masked off.
      const uint32_t want = inside ? (TestColour(x - 13, y - 7) & 0xFFFFFF) : 0;
      ASSERT_EQ(screen[y * 800 + x], want) << "pixel " << x << "," << y;
    }
  // The back buffer still holds the frame after a second present.
  std::vector<uint32_t> again = PresentAndRead();
  EXPECT_EQ(again, screen);
}

TEST_F(SdlDeviceTest, BlendModesAndVertexColourModulate) {
  struct Case {
    const char* name;
    DeviceBlendMode mode;
    uint32_t texel;   // A8R8G8B8
    uint32_t vertex;  // A8R8G8B8
    uint32_t want;    // 0x00RRGGBB over a background of 0x204060
  };
  // Alpha mixes by source alpha: 0x80 is 128/255, so red 255 over 0x20 gives about 128 + 16 = 144
  // = 0x90. Additive scales the source by its alpha and adds it to the background: 0x40 + 0x20 =
  // 0x60, cut off at 0xFF.
  const Case cases[] = {
      {"opaque texel", DeviceBlendMode::Alpha, 0xFFC08040u, 0xFFFFFFFFu, 0xC08040},
      {"half alpha", DeviceBlendMode::Alpha, 0x80FF0000u, 0xFFFFFFFFu, 0x902030},
      {"vertex alpha", DeviceBlendMode::Alpha, 0xFFFF0000u, 0x80FFFFFFu, 0x902030},
      {"vertex colour", DeviceBlendMode::Alpha, 0xFFFFFFFFu, 0xFF804000u, 0x804000},
      {"transparent", DeviceBlendMode::Alpha, 0x00FFFFFFu, 0xFFFFFFFFu, 0x204060},
      {"additive", DeviceBlendMode::Additive, 0xFF404040u, 0xFFFFFFFFu, 0x6080A0},
      {"additive half", DeviceBlendMode::Additive, 0x80FF0000u, 0xFFFFFFFFu, 0x9F4060},
      {"additive saturates", DeviceBlendMode::Additive, 0xFFF0F0F0u, 0xFFFFFFFFu, 0xFFFFFF},
  };
  Pair p = MakePair(4, 4, kFormatA8R8G8B8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The back buffer still holds the quad of the previous case, so each case must clear it before
    // blending.
    ASSERT_EQ(device_->Clear(0xFF204060u), 0);
    for (uint32_t y = 0; y < 4; ++y)
      for (uint32_t x = 0; x < 4; ++x) WriteArgb(*p.sys, x, y, c.texel);
    ASSERT_EQ(device_->UpdateTexture(p.sys.get(), p.dev.get()), 0);
    Draw(p.dev.get(), Quad(100, 100, 4, 4, 1, 1, c.vertex), c.mode);
    std::vector<uint32_t> s = PresentAndRead();
    ASSERT_FALSE(s.empty());
    // One pixel inside the quad's corner, away from its edges. The check at (99, 99) below looks
    // just outside and must find the plain background.
    const uint32_t got = s[101 * 800 + 101];
    for (int shift : {0, 8, 16}) {
      const int g = (got >> shift) & 255, w = (c.want >> shift) & 255;
      // Compared channel by channel with a tolerance of 1, because the renderer may round a
      // blended value either way.
      EXPECT_NEAR(g, w, 1) << "channel " << shift << " got " << std::hex << got;
    }
    EXPECT_EQ(s[99 * 800 + 99], 0x204060u);
  }
}

TEST_F(SdlDeviceTest, UntexturedQuadShowsItsVertexColour) {
  ASSERT_EQ(device_->Clear(0xFF000000u), 0);
  Draw(nullptr, Quad(0, 0, 800, 2, 1, 1, 0xFF336699u));
  std::vector<uint32_t> s = PresentAndRead();
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(s[0], 0x336699u);
  // The last pixel of the second row shows that the bar covers its full width and height, and row
  // 2 that it goes no further.
  EXPECT_EQ(s[1 * 800 + 799], 0x336699u);
  EXPECT_EQ(s[2 * 800], 0u);
}

TEST_F(SdlDeviceTest, UploadConvertsEveryLockableFormat) {
  struct Case {
    const char* name;
    int32_t format;
    std::vector<uint8_t> bytes;  // one pixel as stored
    uint32_t want;               // drawn over black, 0x00RRGGBB
  };
  // The bytes stand in memory order, low byte first: 0x8F, 0xF4 is the value 0xF48F, with alpha F,
  // red 4, green 8 and blue F. Times 17 the nibbles become 0xFF, 0x44, 0x88 and 0xFF.
  const Case cases[] = {
      {"A4R4G4B4 nibbles x 17", kFormatA4R4G4B4, {0x8F, 0xF4}, 0x4488FF},
      {"A4R4G4B4 alpha", kFormatA4R4G4B4, {0xF0, 0x0F}, 0x00F0F0 & 0x000000},  // alpha 0: nothing
      {"X8R8G8B8 is opaque", kFormatX8R8G8B8, {0x10, 0x20, 0x30, 0x00}, 0x302010},
      {"R5G6B5", kFormatR5G6B5, {0xFF, 0xFF}, 0xFFFFFF},
      {"A1R5G5B5 opaque", kFormatA1R5G5B5, {0x1F, 0xFC}, 0xFF00FF},
      {"A1R5G5B5 clear", kFormatA1R5G5B5, {0x1F, 0x7C}, 0x000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(device_->Clear(0xFF000000u), 0);
    Pair p = MakePair(2, 2, c.format);
    LockedRect lr;
    ASSERT_EQ(p.sys->Lock(nullptr, kLockNone, &lr), 0);
    // Rows are stepped by the pitch reported by the lock, which need not equal width times pixel
    // size.
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) std::memcpy(lr.Bits + y * lr.Pitch + x * c.bytes.size(), c.bytes.data(), c.bytes.size());
    ASSERT_EQ(p.sys->Unlock(), 0);
    ASSERT_EQ(device_->UpdateTexture(p.sys.get(), p.dev.get()), 0);
    Draw(p.dev.get(), Quad(50, 60, 2, 2, 1, 1, 0xFFFFFFFFu));
    std::vector<uint32_t> s = PresentAndRead();
    ASSERT_FALSE(s.empty());
    // Reads the bottom right pixel of the 2 x 2 quad at (50, 60), so the row step of the upload is
    // tested too.
    EXPECT_EQ(s[61 * 800 + 51], c.want) << std::hex << s[61 * 800 + 51];
  }
}

TEST_F(SdlDeviceTest, UploadCopiesOnlyTheDirtyRectangle) {
  Pair p = MakePair(64, 64, kFormatA8R8G8B8);
  LockedRect lr;
  // Everything red, uploaded whole.
  ASSERT_EQ(p.sys->Lock(nullptr, kLockNone, &lr), 0);
  // Writes the whole texture although the lock was read-only. The green outside the marked
  // rectangle must therefore never reach the device twin.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const uint32_t red = 0xFFFF0000u;
      std::memcpy(lr.Bits + y * lr.Pitch + x * 4, &red, 4);
    }
  ASSERT_EQ(p.sys->Unlock(), 0);
  ASSERT_EQ(device_->UpdateTexture(p.sys.get(), p.dev.get()), 0);
  // Now everything green, but only a 32 x 32 rectangle is marked dirty (a read-only lock marks
  // nothing).
  ASSERT_EQ(p.sys->Lock(nullptr, kLockReadOnly, &lr), 0);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const uint32_t green = 0xFF00FF00u;
      std::memcpy(lr.Bits + y * lr.Pitch + x * 4, &green, 4);
    }
  ASSERT_EQ(p.sys->Unlock(), 0);
  // Right and bottom are exclusive: 48 - 16 and 40 - 8 make the 32 x 32 texels.
  DeviceRect dirty{16, 8, 48, 40};
  p.sys->AddDirtyRect(&dirty);
  ASSERT_EQ(device_->UpdateTexture(p.sys.get(), p.dev.get()), 0);
  Draw(p.dev.get(), Quad(0, 0, 64, 64, 1, 1, 0xFFFFFFFFu));
  std::vector<uint32_t> s = PresentAndRead();
  ASSERT_FALSE(s.empty());
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const bool in = x >= 16 && x < 48 && y >= 8 && y < 40;
      // Red outside proves that the second upload left the earlier contents alone; green inside
      // proves that it took place.
      ASSERT_EQ(s[y * 800 + x], in ? 0x00FF00u : 0xFF0000u) << x << "," << y;
    }
  // Once uploaded, nothing is dirty: a second upload changes nothing.
  ASSERT_EQ(device_->UpdateTexture(p.sys.get(), p.dev.get()), 0);
}

TEST_F(SdlDeviceTest, NewDeviceTexturesAreTransparent) {
  // Drawn before any upload, and after a first upload of part of the texture (as a picture fills
  // the top left of its power-of-two texture): every texel no upload wrote is transparent.
  for (const DeviceRect& first : {DeviceRect{}, DeviceRect{0, 0, 5, 3}, DeviceRect{2, 3, 6, 5}}) {
    SCOPED_TRACE(testing::Message() << first.left << "," << first.top << " " << first.right << "," << first.bottom);
    Pair p = MakePair(8, 8, kFormatA8R8G8B8);
    // The empty first rectangle stands for no upload at all. The others write single texels, whose
    // dirty areas join to exactly that rectangle.
    if (!IsEmptyRect(first)) {
      for (int32_t y = first.top; y < first.bottom; ++y)
        for (int32_t x = first.left; x < first.right; ++x)
          WriteArgb(*p.sys, static_cast<uint32_t>(x), static_cast<uint32_t>(y), 0xFFFFFF00u);
      ASSERT_EQ(device_->UpdateTexture(p.sys.get(), p.dev.get()), 0);
    }
    ASSERT_EQ(device_->Clear(0xFF102030u), 0);
    Draw(p.dev.get(), Quad(0, 0, 8, 8, 1, 1, 0xFFFFFFFFu));
    std::vector<uint32_t> s = PresentAndRead();
    ASSERT_FALSE(s.empty());
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 8; ++x) {
        // Where no upload wrote, the clear colour must show through unchanged, also to the left of
        // and above the rectangle that starts at (2, 3).
        const bool written = x >= first.left && x < first.right && y >= first.top && y < first.bottom;
        ASSERT_EQ(s[static_cast<size_t>(y) * 800 + static_cast<size_t>(x)], written ? 0xFFFF00u : 0x102030u)
            << x << "," << y;
      }
  }
}

TEST_F(SdlDeviceTest, LostDeviceFailsPresentAndResetNeedsDeviceTexturesReleased) {
  Pair p = MakePair(8, 8, kFormatA8R8G8B8);
  // A device goes from Lost through NotReset to Ok. While it is Lost, both Present and Reset fail;
  // only in NotReset can Reset succeed.
  device_->SimulateDeviceState(DeviceState::Lost);
  EXPECT_EQ(device_->Present(), 1);
  EXPECT_EQ(device_->TestCooperativeLevel(), DeviceState::Lost);
  EXPECT_EQ(device_->Reset(device_->GetPresentParameters()), 1);
  device_->SimulateDeviceState(DeviceState::NotReset);
  EXPECT_EQ(device_->Reset(device_->GetPresentParameters()), 1) << "a device texture is still alive";
  // Device-memory textures must be gone before Reset, so dropping this one reference turns the
  // refusal into success.
  p.dev.reset();
  EXPECT_EQ(device_->Reset(device_->GetPresentParameters()), 0);
  EXPECT_EQ(device_->TestCooperativeLevel(), DeviceState::Ok);
  EXPECT_EQ(device_->Present(), 0);
  // The system-memory texture lives on through the reset.
  LockedRect lr;
  EXPECT_EQ(p.sys->Lock(nullptr, kLockNone, &lr), 0);
  EXPECT_EQ(p.sys->Unlock(), 0);
}

// What both devices refuse alike.
class DeviceRulesTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    GraphicsConfig config;
    // Small limits of 256 x 128 make an oversized request cheap to test, and one otherwise valid
    // format is refused on purpose.
    config.Caps = DeviceCaps{256, 128, 0};
    config.RefusedTextureFormats = {kFormatA1R5G5B5};
    // The parameter picks the device: true for SDL, which needs a real window, false for the
    // recording one, which gets an empty window handle.
    if (GetParam()) {
      window_ = std::make_unique<SdlHiddenWindow>();
      ASSERT_TRUE(window_->Ok()) << window_->Error();
      system_ = CreateSdlGraphicsSystem(config);
    } else {
      system_ = std::make_shared<RecordingGraphicsSystem>(config);
    }
    PresentParameters p = Params800x600();
    ASSERT_EQ(system_->CreateDevice(kDeviceHardware, window_ ? window_->Handle() : RenderWindow{},
                                    kBehaviourHardwareVertex, p, &device_),
              0);
  }
  void TearDown() override {
    device_.reset();
    system_.reset();
    window_.reset();
  }
  std::unique_ptr<SdlHiddenWindow> window_;
  std::shared_ptr<IGraphicsSystem> system_;
  std::shared_ptr<IGraphicsDevice> device_;
};

TEST_P(DeviceRulesTest, TextureRequestsAndLocks) {
  struct Case {
    uint32_t w, h, levels;
    int32_t format;
    uint32_t pool;
    int32_t want;
  };
  // The result tells the causes apart: 2 for a size over the limits or a refused format, 1 for a
  // request that is malformed, such as zero width, two levels, an unknown format or an unknown
  // pool. The size limits hold for system memory too.
  const Case cases[] = {
      {256, 128, 1, kFormatA8R8G8B8, kPoolDefault, 0},   {512, 128, 1, kFormatA8R8G8B8, kPoolDefault, 2},
      {256, 256, 1, kFormatA8R8G8B8, kPoolSystemMem, 2}, {16, 16, 1, kFormatA1R5G5B5, kPoolDefault, 2},
      {0, 16, 1, kFormatA8R8G8B8, kPoolDefault, 1},      {16, 16, 2, kFormatA8R8G8B8, kPoolDefault, 1},
      {16, 16, 1, 99, kPoolDefault, 1},                   {16, 16, 1, kFormatA4R4G4B4, 7, 1},
  };
  for (const Case& c : cases) {
    std::shared_ptr<IDeviceTexture> t;
    EXPECT_EQ(device_->CreateTexture(c.w, c.h, c.levels, kUsageNone, c.format, c.pool, &t), c.want)
        << c.w << "x" << c.h << " format " << c.format;
    // A refused request must leave the output pointer null.
    EXPECT_EQ(t != nullptr, c.want == 0);
  }
  std::shared_ptr<IDeviceTexture> sys, dev, other;
  ASSERT_EQ(device_->CreateTexture(16, 8, 1, kUsageNone, kFormatA8R8G8B8, kPoolSystemMem, &sys), 0);
  ASSERT_EQ(device_->CreateTexture(16, 8, 1, kUsageNone, kFormatA8R8G8B8, kPoolDefault, &dev), 0);
  // Has the same number of texels as the others but sides swapped, so the size check has to
  // compare width and height and not just the area.
  ASSERT_EQ(device_->CreateTexture(8, 16, 1, kUsageNone, kFormatA8R8G8B8, kPoolDefault, &other), 0);
  LockedRect lr;
  // New textures are zero-filled.
  ASSERT_EQ(sys->Lock(nullptr, kLockReadOnly, &lr), 0);
  // Checks the last row, reached through the pitch, which shows that the zero fill goes to the
  // end.
  for (int i = 0; i < 16 * 4; ++i) ASSERT_EQ(lr.Bits[7 * lr.Pitch + i], 0);
  EXPECT_EQ(sys->Lock(nullptr, kLockNone, &lr), 2) << "locked twice";
  EXPECT_EQ(sys->Unlock(), 0);
  EXPECT_EQ(sys->Unlock(), 2);
  // One rectangle ends at 17, one past the width of 16; the other has equal left and right and so
  // no area.
  const DeviceRect outside{8, 4, 17, 8}, empty{3, 3, 3, 5};
  EXPECT_EQ(sys->Lock(&outside, kLockNone, &lr), 3);
  EXPECT_EQ(sys->Lock(&empty, kLockNone, &lr), 3);
  EXPECT_EQ(dev->Lock(nullptr, kLockNone, &lr), 1) << "device memory is not lockable";
  EXPECT_EQ(device_->UpdateTexture(sys.get(), other.get()), 1) << "sizes differ";
  EXPECT_EQ(device_->UpdateTexture(dev.get(), sys.get()), 1) << "wrong direction";
  EXPECT_EQ(device_->SetTexture(sys.get()), 1) << "system memory cannot be bound";
  EXPECT_EQ(device_->UpdateTexture(sys.get(), dev.get()), 0);
  const DeviceVertex v[3] = {};
  // With three vertices the valid indices are 0 to 2, so 3 is the first one outside.
  const uint16_t bad[3] = {0, 1, 3};
  ASSERT_EQ(device_->BeginScene(), 0);
  EXPECT_EQ(device_->DrawIndexedTriangles(v, 3, bad, 1), 1) << "index outside the vertices";
  // Scenes do not nest. The refused call leaves the open scene as it was, and EndScene still
  // succeeds.
  EXPECT_EQ(device_->BeginScene(), 1);
  ASSERT_EQ(device_->EndScene(), 0);
  const uint16_t good[3] = {0, 1, 2};
  EXPECT_EQ(device_->DrawIndexedTriangles(v, 3, good, 1), 2) << "outside a scene";
}

INSTANTIATE_TEST_SUITE_P(BothDevices, DeviceRulesTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Sdl" : "Recording"; });

// The saving of unchanged frames: the window is shown what each Present leaves on screen.
class SdlUnchangedFrameTest : public SdlDeviceTest {
 protected:
  // What one Present left on screen, and whether the device really drew it or kept the picture of
  // the frame before.
  struct Shown {
    bool drawn;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB
  };
  void SetUp() override {
    SdlDeviceTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so without this check the
    // code below would go on with a missing window or device.
    if (HasFatalFailure()) return;
    MakeDevice(false);
  }
  // The base then releases the device, whose callbacks write into shown_ and copies_, while these
  // members still exist.
  void TearDown() override {
    pair_ = {};  // before the device and the window
    SdlDeviceTest::TearDown();
  }
  // Replaces the device with one that reports to the fixture. The old textures and device go
  // first, since the new device takes over the same window. With every_frame set, the saving of
  // unchanged frames is off.
  void MakeDevice(bool every_frame) {
    pair_ = {};
    device_.reset();
    GraphicsConfig config;
    config.DrawEveryFrame = every_frame ? 1 : 0;
    config.PresentObserver = [this](const uint8_t* px, uint32_t w, uint32_t h, bool drawn) {
      Shown s{drawn, std::vector<uint32_t>(static_cast<size_t>(w) * h)};
      // The observer's bytes come as blue, green, red and one unused, which the shifts join into
      // 0x00RRGGBB.
      for (size_t i = 0; i < s.pixels.size(); ++i)
        s.pixels[i] = uint32_t{px[i * 4]} | uint32_t{px[i * 4 + 1]} << 8 | uint32_t{px[i * 4 + 2]} << 16;
      shown_.push_back(std::move(s));
    };
    config.WindowCopyObserver = [this](int x, int y, int w, int h) { copies_.push_back(SDL_Rect{x, y, w, h}); };
    system_ = CreateSdlGraphicsSystem(config);
    PresentParameters p = Params800x600();
    p.Window = window_->Handle();
    ASSERT_EQ(system_->CreateDevice(kDeviceHardware, window_->Handle(), kBehaviourHardwareVertex, p, &device_), 0);
    MakeTexture(0xFFFF0000u);
  }
  // Creates a new pair and thereby a new texture identity, whereas Fill changes only the contents
  // of the present pair.
  void MakeTexture(uint32_t argb) {
    pair_ = MakePair(4, 4, kFormatA8R8G8B8);
    Fill(argb);
  }
  void Fill(uint32_t argb) {
    for (uint32_t y = 0; y < 4; ++y)
      for (uint32_t x = 0; x < 4; ++x) WriteArgb(*pair_.sys, x, y, argb);
    ASSERT_EQ(device_->UpdateTexture(pair_.sys.get(), pair_.dev.get()), 0);
  }
  // The frame the tests repeat: a clear, the textured quad and an untextured bar.
  void Frame() {
    // The leading clear makes the picture independent of the frame before, which the device needs
    // before it may skip an equal frame.
    ASSERT_EQ(device_->Clear(clear_), 0);
    Draw(pair_.dev.get(), Quad(x_, 100, 4, 4, 1, 1, colour_), blend_);
    Draw(nullptr, Quad(0, 0, 800, 2, 1, 1, 0xFF336699u));
    ASSERT_EQ(device_->Present(), 0);
  }
  // Needs at least one Present since shown_ was last cleared, as the list must not be empty.
  const Shown& Last() const { return shown_.back(); }
  static uint32_t At(const Shown& s, int x, int y) { return s.pixels[static_cast<size_t>(y) * 800 + x]; }

  Pair pair_;
  std::vector<Shown> shown_;
  std::vector<SDL_Rect> copies_;  // what each drawn present copied to the window
  uint32_t clear_ = 0xFF000000u;
  uint32_t colour_ = 0xFFFFFFFFu;
  float x_ = 100;
  DeviceBlendMode blend_ = DeviceBlendMode::Alpha;
};

TEST_F(SdlUnchangedFrameTest, AFrameEqualToTheLastIsNotDrawnAndEveryChangeIsShown) {
  struct Case {
    const char* name;
    std::function<void()> change;
    // Some changes keep red at this point, such as additive blending over black or a new clear
    // colour under the quad. There the drawn flag shows that the change was noticed.
    uint32_t want;  // at (101, 101) in the changed frame
  };
  // The colour 0xFF00FFFF has no red, so times the red texel it gives black. At x = 102 the quad
  // no longer covers pixel 101, and the black clear colour shows. Uploading equal contents still
  // counts as a change, as uploads are not compared by value.
  const Case cases[] = {
      {"the texture's contents", [this] { Fill(0xFF00FF00u); }, 0x00FF00},
      {"the same contents uploaded again", [this] { Fill(0xFFFF0000u); }, 0xFF0000},
      {"another texture", [this] { MakeTexture(0xFF0000FFu); }, 0x0000FF},
      {"a vertex colour", [this] { colour_ = 0xFF00FFFFu; }, 0x000000},
      {"a position", [this] { x_ = 102; }, 0x000000},
      {"the blend mode", [this] { blend_ = DeviceBlendMode::Additive; }, 0xFF0000},
      {"the clear colour", [this] { clear_ = 0xFF002040u; }, 0xFF0000},
      {"an expose", [this] { device_->InvalidateFrame(); }, 0xFF0000},
      {"a back-buffer read",
       [this] {
         BackBufferDesc desc;
         LockedRect lr;
         ASSERT_EQ(device_->LockBackBuffer(&desc, &lr), 0);
         ASSERT_EQ(device_->UnlockBackBuffer(), 0);
       },
       0xFF0000},
      {"a resized window",
       [this] {
         SDL_SetWindowSize(static_cast<SDL_Window*>(window_->Handle().sdl_window), 640, 480);
       },
       0xFF0000},
      {"a device reset",
       [this] {
         // Reset is refused while a device-memory texture lives, so the pair is dropped before it
         // and made anew after it.
         pair_ = {};
         device_->SimulateDeviceState(DeviceState::NotReset);
         PresentParameters p = Params800x600();
         p.Window = window_->Handle();
         ASSERT_EQ(device_->Reset(p), 0);
         MakeTexture(0xFFFF0000u);
       },
       0xFF0000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new device for every case, so the first frame has no predecessor and must be drawn. The
    // frame's properties are also set back, because the cases change them.
    MakeDevice(false);
    clear_ = 0xFF000000u;
    colour_ = 0xFFFFFFFFu;
    x_ = 100;
    blend_ = DeviceBlendMode::Alpha;
    shown_.clear();
    Frame();
    Frame();
    ASSERT_EQ(shown_.size(), 2u);
    EXPECT_TRUE(shown_[0].drawn);
    EXPECT_FALSE(shown_[1].drawn) << "the same frame again";
    // A frame that was not drawn must still leave the same picture in the window.
    EXPECT_EQ(shown_[1].pixels, shown_[0].pixels);
    EXPECT_EQ(At(shown_[1], 101, 101), 0xFF0000u);
    c.change();
    // An ASSERT inside the change function leaves only that function, so a failure has to be
    // picked up here.
    if (HasFatalFailure()) return;
    Frame();
    EXPECT_TRUE(Last().drawn);
    EXPECT_EQ(At(Last(), 101, 101), c.want);
    EXPECT_EQ(At(Last(), 5, 1), 0x336699u);
    // The changed frame becomes the new one to compare with, so repeating it is skipped again.
    Frame();
    EXPECT_FALSE(Last().drawn) << "unchanged again after the change";
    EXPECT_EQ(At(Last(), 101, 101), c.want);
  }
}

// A frame that changes a little copies only that part to the window, whose own buffer keeps the
// rest; the window then shows the whole new picture. A window that may have lost its picture
// gets all of it again.
TEST_F(SdlUnchangedFrameTest, ASmallChangeCopiesOnlyItsPartToTheWindow) {
  // Whole means the full 800 x 600 of the back buffer.
  const auto is_whole = [](const SDL_Rect& r) { return r.x == 0 && r.y == 0 && r.w == 800 && r.h == 600; };
  struct Case {
    const char* name;
    std::function<void()> change;
    bool whole;     // the changed frame is copied whole
    uint32_t quad;  // the quad's colour after the change
  };
  const Case cases[] = {
      {"a quad moved by 2 pixels", [this] { x_ = 102; }, false, 0xFF0000u},
      {"a texture's contents", [this] { Fill(0xFF00FF00u); }, false, 0x00FF00u},
      {"an expose", [this] { x_ = 102; device_->InvalidateFrame(); }, true, 0xFF0000u},
      {"a resized and restored window",
       [this] {
         auto* w = static_cast<SDL_Window*>(window_->Handle().sdl_window);
         SDL_SetWindowSize(w, 640, 480);
         // A frame is shown at the smaller size, so the device has really presented to the changed
         // window before the old size returns.
         Frame();
         SDL_SetWindowSize(w, 800, 600);
       },
       true, 0xFF0000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeDevice(false);
    x_ = 100;
    shown_.clear();
    // Starts the list again, so its first entry is the first frame of this case.
    copies_.clear();
    Frame();
    ASSERT_EQ(copies_.size(), 1u);
    EXPECT_TRUE(is_whole(copies_[0])) << "the first frame";
    c.change();
    if (HasFatalFailure()) return;
    Frame();
    // The last copy belongs to the changed frame; the resize case has added one of its own in
    // between.
    const SDL_Rect& copied = copies_.back();
    EXPECT_EQ(is_whole(copied), c.whole) << copied.x << "," << copied.y << " " << copied.w << "x" << copied.h;
    if (!c.whole) {
      // The quad's old and new places, and no more than a few pixels around them.
      EXPECT_LE(copied.x, 100);
      EXPECT_GE(copied.x + copied.w, static_cast<int>(x_) + 4);
      EXPECT_LE(copied.y, 100);
      EXPECT_GE(copied.y + copied.h, 104);
      // A 4 x 4 quad moved by 2 touches 6 x 4 pixels, so 256 leaves room for a margin but not for
      // a copy of a whole row.
      EXPECT_LE(copied.w * copied.h, 16 * 16);
    }
    // What the window shows: the quad where it is now, the bar and the black around them.
    EXPECT_EQ(At(Last(), static_cast<int>(x_) + 1, 101), c.quad);
    EXPECT_EQ(At(Last(), 5, 1), 0x336699u);
    // The pixel just left of the quad's first place stays black in every case, whether or not it
    // was part of the copy.
    EXPECT_EQ(At(Last(), 99, 101), 0u);
    if (x_ == 102) {
      EXPECT_EQ(At(Last(), 100, 101), 0u) << "the quad's old place is cleared";
    }
  }
}

TEST_F(SdlUnchangedFrameTest, HeldCallsDrawWhatTheirTexturesHeldWhenTheyWereMade) {
  // Both modes must give the same picture, whether draws go out at once or are held until the
  // present.
  for (bool every_frame : {false, true}) {
    SCOPED_TRACE(every_frame ? "every frame drawn" : "unchanged frames saved");
    MakeDevice(every_frame);
    shown_.clear();
    // A texture freed after its quad was made, before the present: the quad is still drawn.
    Pair doomed = MakePair(4, 4, kFormatA8R8G8B8);
    WriteArgb(*doomed.sys, 0, 0, 0xFF0000FFu);
    ASSERT_EQ(device_->UpdateTexture(doomed.sys.get(), doomed.dev.get()), 0);
    ASSERT_EQ(device_->Clear(0xFF000000u), 0);
    // A 1 x 1 quad with coordinates up to 0.25 shows exactly the one written texel of the 4 x 4
    // texture.
    Draw(doomed.dev.get(), Quad(300, 100, 1, 1, 0.25f, 0.25f, 0xFFFFFFFFu));
    // Drops both textures while the frame may still be held, so the draw itself has to keep what
    // it needs.
    doomed = {};
    ASSERT_EQ(device_->Present(), 0);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(At(Last(), 300, 100), 0x0000FFu);
    // A texture changed between two of its quads: the first shows the old contents.
    ASSERT_EQ(device_->Clear(0xFF000000u), 0);
    Draw(pair_.dev.get(), Quad(100, 100, 4, 4, 1, 1, 0xFFFFFFFFu));
    // The upload falls between two draws of one frame. A held first draw must not pick up the
    // green that was written after it.
    Fill(0xFF00FF00u);
    Draw(pair_.dev.get(), Quad(200, 100, 4, 4, 1, 1, 0xFFFFFFFFu));
    ASSERT_EQ(device_->Present(), 0);
    ASSERT_EQ(shown_.size(), 2u);
    EXPECT_EQ(At(Last(), 101, 101), 0xFF0000u);
    EXPECT_EQ(At(Last(), 201, 101), 0x00FF00u);
    // The blue pixel of the frame before is gone, as this frame began with a clear.
    EXPECT_EQ(At(Last(), 300, 100), 0u);
  }
}

TEST_F(SdlUnchangedFrameTest, FramesAreAlwaysDrawnWithoutALeadingClearOrWithTheSavingOff) {
  // Additive quads over the kept back buffer: each equal frame brightens the picture.
  shown_.clear();
  for (int i = 0; i < 3; ++i) {
    // Without a clear the result depends on what the back buffer held, so three equal frames are
    // three different pictures: 3 * 0x20 = 0x60 over the black of a new device.
    Draw(nullptr, Quad(10, 10, 4, 4, 1, 1, 0xFF202020u), DeviceBlendMode::Additive);
    ASSERT_EQ(device_->Present(), 0);
  }
  ASSERT_EQ(shown_.size(), 3u);
  for (const Shown& s : shown_) EXPECT_TRUE(s.drawn);
  EXPECT_EQ(At(shown_[2], 11, 11), 0x606060u);

  // With the saving off, even a frame that starts with a clear and equals the last is drawn again,
  // with the same pixels.
  MakeDevice(true);
  shown_.clear();
  Frame();
  Frame();
  ASSERT_EQ(shown_.size(), 2u);
  EXPECT_TRUE(shown_[1].drawn);
  EXPECT_EQ(shown_[1].pixels, shown_[0].pixels);
}

TEST_F(SdlUnchangedFrameTest, ALostDeviceFailsThePresentOfAnUnchangedFrame) {
  Frame();
  // The state is checked although there is nothing new to draw; skipping before that check would
  // hide the loss from the caller.
  device_->SimulateDeviceState(DeviceState::Lost);
  EXPECT_EQ(device_->Present(), 1);
}

// A draw SDL refuses (texture coordinates past the texture) is logged once per cause, whether it
// goes out at once or only with a held frame at its present; frame after frame it stays one line.
TEST_F(SdlUnchangedFrameTest, ARefusedDrawIsLoggedOncePerCause) {
  for (bool everyFrame : {false, true}) {
    SCOPED_TRACE(everyFrame ? "drawing every frame" : "held frames");
    // A new device for each mode also starts the record of causes already logged afresh, so one
    // line is expected both times.
    MakeDevice(everyFrame);
    test::LogCapture log;
    // The three values lie past 1 by different amounts, but they are one cause and must not give
    // three lines.
    for (float u : {1.5f, 2.0f, 1.25f}) {
      ASSERT_EQ(device_->Clear(0xFF000000u), 0);
      ASSERT_EQ(device_->BeginScene(), 0);
      ASSERT_EQ(device_->SetTexture(pair_.dev.get()), 0);
      const std::vector<DeviceVertex> quad = Quad(100, 100, 4, 4, u, 1, 0xFFFFFFFFu);
      // Drawing at once, the refusal comes back from the call itself as 2. A held draw is accepted
      // with 0 and refused only at Present, which still returns 0.
      EXPECT_EQ(device_->DrawIndexedTriangles(quad.data(), 4, kQuadIndices, 2), everyFrame ? 2 : 0);
      ASSERT_EQ(device_->SetTexture(nullptr), 0);
      ASSERT_EQ(device_->EndScene(), 0);
      ASSERT_EQ(device_->Present(), 0);
    }
    const std::vector<std::u16string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u) << log.Dump();
    EXPECT_TRUE(log.Contains(u"texture coordinates outside 0 to 1")) << log.Dump();
  }
}

TEST(RecordingDeviceTest, RecordsDrawsUploadsAndBackBuffer) {
  GraphicsConfig config;
  config.DesktopFormat = kFormatR5G6B5;
  RecordingGraphicsSystem system(config);
  PresentParameters p = Params800x600();
  p.BackBufferFormat = kFormatR5G6B5;
  std::shared_ptr<IGraphicsDevice> base;
  // Asks for multithreaded behaviour as well, but the device reports only hardware vertex
  // processing below: that flag is not kept.
  ASSERT_EQ(system.CreateDevice(kDeviceHardware, {}, kBehaviourHardwareVertex | kBehaviourMultithreaded, p, &base), 0);
  auto device = system.LastDevice();
  ASSERT_TRUE(device);
  EXPECT_EQ(device->Behaviour(), kBehaviourHardwareVertex);
  std::shared_ptr<IDeviceTexture> sys, dev;
  ASSERT_EQ(device->CreateTexture(32, 32, 1, kUsageNone, kFormatA8R8G8B8, kPoolSystemMem, &sys), 0);
  ASSERT_EQ(device->CreateTexture(32, 32, 1, kUsageNone, kFormatA8R8G8B8, kPoolDefault, &dev), 0);
  // The lock and AddDirtyRect each mark a part, and the upload covers the box around both: left 2,
  // top 1, right 12, bottom 7.
  const DeviceRect r1{2, 3, 5, 7}, r2{10, 1, 12, 4};
  LockedRect lr;
  ASSERT_EQ(sys->Lock(&r1, kLockNone, &lr), 0);
  // The lock's first byte is that of texel (2, 3), so after the upload it stands at 3 * pitch + 2
  // * 4 in the device twin.
  lr.Bits[0] = 0xAB;
  ASSERT_EQ(sys->Unlock(), 0);
  sys->AddDirtyRect(&r2);
  ASSERT_EQ(device->UpdateTexture(sys.get(), dev.get()), 0);
  ASSERT_EQ(device->Uploads.size(), 1u);
  const DeviceRect u = device->Uploads[0].Rect;
  EXPECT_EQ((std::vector<int32_t>{u.left, u.top, u.right, u.bottom}), (std::vector<int32_t>{2, 1, 12, 7}));
  // Device textures refuse a lock, so the test reads the memory behind the recording device's
  // texture directly.
  auto* mem = dynamic_cast<MemoryTexture*>(dev.get());
  ASSERT_TRUE(mem);
  EXPECT_EQ(mem->Pixels()[3 * mem->Pitch() + 2 * 4], 0xAB);

  ASSERT_EQ(device->Clear(0xFFFFFFFFu), 0);
  EXPECT_EQ(device->BackBuffer[0], 0xFF);
  EXPECT_EQ(device->BackBuffer[1], 0xFF);
  // Another colour reaches every pixel, the last included.
  ASSERT_EQ(device->Clear(0xFF102030u), 0);
  ASSERT_EQ(device->BackBuffer.size(), 800u * 600u * 2u);
  // White fills both bytes of a 16-bit pixel with 0xFF. This shows that the second clear replaced
  // them before the loop compares each pixel with the first.
  EXPECT_NE(device->BackBuffer[0] & device->BackBuffer[1], 0xFF);
  for (size_t i = 2; i < device->BackBuffer.size(); i += 2)
    ASSERT_TRUE(device->BackBuffer[i] == device->BackBuffer[0] && device->BackBuffer[i + 1] == device->BackBuffer[1]) << i;
  ASSERT_EQ(device->BeginScene(), 0);
  ASSERT_EQ(device->SetTexture(dev.get()), 0);
  device->SetBlendMode(DeviceBlendMode::Additive);
  auto quad = Quad(1, 2, 3, 4, 0.5f, 0.25f, 0x80FF00FFu);
  ASSERT_EQ(device->DrawIndexedTriangles(quad.data(), 4, kQuadIndices, 2), 0);
  ASSERT_EQ(device->EndScene(), 0);
  ASSERT_EQ(device->Draws.size(), 1u);
  const RecordedDraw& d = device->Draws[0];
  EXPECT_EQ(d.TextureId, dev->Id());
  EXPECT_EQ(d.Blend, DeviceBlendMode::Additive);
  EXPECT_EQ(d.Indices.size(), 6u);
  // Corner 3 of the quad: x = 1 + 3 - 0.5 = 3.5, with v at the 0.25 that was passed in.
  EXPECT_FLOAT_EQ(d.Vertices[3].x, 3.5f);
  EXPECT_FLOAT_EQ(d.Vertices[3].v, 0.25f);
  EXPECT_EQ(d.Vertices[0].colour, 0x80FF00FFu);
  BackBufferDesc desc;
  ASSERT_EQ(device->LockBackBuffer(&desc, &lr), 0);
  EXPECT_EQ(desc.Format, kFormatR5G6B5);
  // The 16-bit format takes 2 bytes a pixel, so a row is 800 * 2 = 1600 bytes.
  EXPECT_EQ(lr.Pitch, 1600);
  // The back buffer can be locked only once at a time; the refusal leaves the first lock in place
  // for the unlock below.
  EXPECT_EQ(device->LockBackBuffer(&desc, &lr), 2);
  EXPECT_EQ(device->UnlockBackBuffer(), 0);
}

}  // namespace
}  // namespace velmora
