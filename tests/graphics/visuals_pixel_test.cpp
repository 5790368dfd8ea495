// Pictures drawn on the real OpenGL renderer (offscreen): a picture from an archive or a loose
// file shows in a visual slot with each colour filter, and a device reset refills every visual.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "files/pack_writer.h"
#include "graphics/visual_slots.h"
#include "graphics/visuals_fixture.h"
#include "platform/d3d_sdl.h"
#include "support/hidden_screen.h"
#include "support/screen_pixels.h"

namespace velmora {
namespace {

using test::PatternRgba;
using test::PictureBytes;
using test::StartFolder;
using test::WriteBytes;

// Draws visuals through the OpenGL renderer on a hidden screen and compares the presented frame
// pixel by pixel with the source pictures. A picture travels from a file or archive into a pending
// slot, is committed to its shown slot, is drawn as a textured quad and is then read back from the
// back buffer. The slot table has to be made current before any picture is read, since the loading
// functions take only slot numbers. Slots are emptied before the screen closes, because their
// textures belong to its device.
class VisualPixelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(screen_.Open());
    d3d_ = screen_.Direct3D();
    CVisualSlots::SetCurrent(&slots_);
  }
  void TearDown() override {
    CVisualSlots::SetCurrent(nullptr);
    for (int i = 0; i < kVisualSlotCount; ++i) slots_.Release(i);
    screen_.Close();
  }

  // Draws each visual unscaled at its position, the way the frame renderer does.
  void DrawFrame(const std::vector<std::pair<std::shared_ptr<CVisual>, std::pair<int, int>>>& items) {
    IGraphicsDevice* dev = d3d_->Device();
    ASSERT_EQ(dev->Clear(0xFF000000u), 0);
    ASSERT_EQ(dev->BeginScene(), 0);
    // With alpha blending, a picture matches the screen exactly only where it is opaque; the
    // pattern's default alpha of 255 ensures this.
    dev->SetBlendMode(DeviceBlendMode::Alpha);
    for (const auto& [visual, at] : items) {
      ASSERT_TRUE(visual);
      CTexture& t = *visual->GetTexture();
      const float x = static_cast<float>(at.first), y = static_cast<float>(at.second);
      const float w = static_cast<float>(t.GetWidth()), h = static_cast<float>(t.GetHeight());
      // The picture fills only part of its texture, so the coordinates stop at its edge. A 40 x 30
      // picture in a 64 x 32 texture ends at u = 0.625 and v = 0.9375.
      const float u = w / static_cast<float>(t.GetActualWidth()), v = h / static_cast<float>(t.GetActualHeight());
      // Direct3D 9 places pixel centres at whole coordinates. Moving the quad by half a pixel puts
      // each texel exactly on one pixel; without it, neighbouring texels could mix or shift.
      const DeviceVertex q[4] = {{x - 0.5f, y - 0.5f, 0, 1, 0xFFFFFFFFu, 0, 0},
                                 {x + w - 0.5f, y - 0.5f, 0, 1, 0xFFFFFFFFu, u, 0},
                                 {x - 0.5f, y + h - 0.5f, 0, 1, 0xFFFFFFFFu, 0, v},
                                 {x + w - 0.5f, y + h - 0.5f, 0, 1, 0xFFFFFFFFu, u, v}};
      // The two triangles share the edge between corners 1 and 2 and turn the same way, so culling
      // would treat both alike.
      const uint16_t idx[6] = {0, 1, 2, 3, 2, 1};
      ASSERT_EQ(t.Bind(), 0);
      ASSERT_EQ(dev->DrawIndexedTriangles(q, 4, idx, 2), 0);
      ASSERT_EQ(t.Unbind(), 0);
    }
    ASSERT_EQ(dev->EndScene(), 0);
    ASSERT_EQ(dev->Present(), 0);
  }
  // The last presented frame, 0x00RRGGBB.
  std::vector<uint32_t> Screen() { return test::ReadBackBuffer(*d3d_->Device()); }

  // Declared first and therefore destroyed last, after the slots and the screen that use its
  // files.
  StartFolder folder_;
  test::HiddenScreen screen_;
  std::shared_ptr<CDirect3D> d3d_;
  CVisualSlots slots_;
};

TEST_F(VisualPixelTest, PictureInASlotShowsWithEachColourFilter) {
  const uint32_t w = 40, h = 30;
  const auto rgba = PatternRgba(w, h);
  PictureWriteOptions packed;
  packed.Packed = true;
  PackWriter pack;
  ASSERT_EQ(pack.Add(u"VIS00007.op2", PictureBytes(rgba, w, h, packed)), 0);
  ASSERT_EQ(pack.WriteFile((folder_.dir.path() / "data4.pak").string()), 0);
  PictureWriteOptions eight;
  // Picture 8 is stored with 24 bits and loose, picture 7 packed and in the archive. Both hold the
  // same pixels, so one expected value serves both.
  eight.BitsPerPixel = 24;
  WriteBytes(folder_.dir.path() / "VIS" / "VIS00008.op2", PictureBytes(rgba, w, h, eight));

  for (int32_t number : {7, 8}) {
    for (int32_t filter : {0, 1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << "picture " << number << " filter " << filter);
      vis_read_palchg(4, number, filter);
      // Reading fills only the pending slot; without the commit, slot 4 would still hold the
      // previous picture.
      slots_.Commit(4);
      auto visual = slots_.Get(4);
      ASSERT_TRUE(visual);
      DrawFrame({{visual, {101, 57}}});
      std::vector<uint32_t> s = Screen();
      ASSERT_EQ(s.size(), 800u * 600u);
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
          const uint8_t* p = &rgba[(y * w + x) * 4];
          // The expected colour comes from the filter function itself; this test checks the way to
          // the screen, not the filter's arithmetic.
          FilterRgba f = FilterPixel(filter, p[0], p[1], p[2], p[3]);
          const uint32_t want = uint32_t{f.R} << 16 | uint32_t{f.G} << 8 | f.B;
          ASSERT_EQ(s[(57 + y) * 800 + 101 + x], want) << x << "," << y;
        }
      // The pixel just above the top left corner and the one just right of the first row stay
      // black, so the quad does not spill over its edges.
      EXPECT_EQ(s[56 * 800 + 101], 0u);
      EXPECT_EQ(s[57 * 800 + 101 + w], 0u);
    }
  }
}

TEST_F(VisualPixelTest, DeviceResetRefillsEveryVisual) {
  const std::pair<uint32_t, uint32_t> sizes[] = {{64, 48}, {100, 20}, {7, 90}};
  for (int i = 0; i < 3; ++i) {
    auto rgba = PatternRgba(sizes[i].first, sizes[i].second);
    // Red is moved by 60 per picture, so that visuals refilled with each other's pixels would not
    // pass.
    for (size_t k = 0; k < rgba.size(); k += 4) rgba[k] = static_cast<uint8_t>(rgba[k] + i * 60);
    char name[32];
    std::snprintf(name, sizeof name, "VIS/VIS%05d.op2", 20 + i);
    WriteBytes(folder_.dir.path() / name, PictureBytes(rgba, sizes[i].first, sizes[i].second));
    vis_read(1 + i, 20 + i);
    slots_.Commit(1 + i);
    ASSERT_TRUE(slots_.Get(1 + i));
  }
  // The three places do not overlap and lie fully inside 800 x 600; the lowest ends at row 590.
  auto frame = [&] {
    DrawFrame({{slots_.Get(1), {0, 0}}, {slots_.Get(2), {200, 300}}, {slots_.Get(3), {700, 500}}});
    return Screen();
  };
  const std::vector<uint32_t> before = frame();
  ASSERT_FALSE(before.empty());
  std::vector<uint64_t> ids;
  // Ids are noted before the reset, since the same picture on screen would not prove that the
  // textures were replaced.
  for (int i = 1; i <= 3; ++i) ids.push_back(slots_.Get(i)->GetTexture()->GetDeviceTexture()->Id());

  d3d_->Device()->SimulateDeviceState(DeviceState::Lost);
  // While the device is lost, presenting and restoring both give 1, and the restore succeeds only
  // once the state allows a reset.
  EXPECT_EQ(d3d_->Device()->Present(), 1);
  EXPECT_EQ(d3d_->RestoreDevice(), 1);
  d3d_->Device()->SimulateDeviceState(DeviceState::NotReset);
  ASSERT_EQ(d3d_->RestoreDevice(), 0);
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(slots_.Get(i)->GetTexture()->HasTexture());
    EXPECT_NE(slots_.Get(i)->GetTexture()->GetDeviceTexture()->Id(), ids[i - 1]) << "made again";
  }
  const std::vector<uint32_t> after = frame();
  EXPECT_TRUE(after == before) << "every visual was refilled from its system-memory pixels";
}

}  // namespace
}  // namespace velmora
