// The parts' pictures over real visual slots and visuals (on the recording device).
#include "graphics/parts_harness.h"
#include "graphics/parts_pictures.h"
#include "support/log_capture.h"

namespace velmora {
namespace {

using test::PartsHarness;

// Fixture for CSlotPictures over a CVisualSlots each test fills itself. Solid builds a uniformly
// coloured visual and Pixel reads one pixel back from its system-memory texture, so a test can
// compare exact bytes before and after an alpha operation. The device inherited from the harness
// records uploads, which is how a test sees that a changed picture also reached the device.
class SlotPicturesTest : public PartsHarness {
 public:
  // A visual of one colour in a format.
  static std::shared_ptr<CVisual> Solid(uint32_t w, uint32_t h, uint32_t argb, int32_t format = kFormatA8R8G8B8) {
    auto v = std::make_shared<CVisual>();
    // EXPECT rather than ASSERT, because a fatal gtest assertion cannot be used in a function that
    // returns a value.
    EXPECT_EQ(v->CreateTexture(w, h, format, false), 0);
    const std::shared_ptr<CTexture> t = v->GetSystemTexture();
    EXPECT_EQ(t->Lock(nullptr, kLockNone), 0);
    for (uint32_t y = 0; y < h; ++y) {
      // Rows are stepped by the pitch, which may be wider than the pixels of a row.
      uint8_t* row = t->GetBits() + static_cast<size_t>(y) * static_cast<size_t>(t->GetPitch());
      for (uint32_t x = 0; x < w; ++x) {
        if (format == kFormatA8R8G8B8) {
          std::memcpy(row + 4 * x, &argb, 4);
        } else {
          // Keeps the high four bits of each channel: 0x80204060 gives 8, 2, 4 and 6, packed as
          // 0x8246 and stored low byte first as 46 82.
          const auto nib = [&](int shift) { return static_cast<uint16_t>((argb >> (shift + 4)) & 0xF); };
          const uint16_t px = static_cast<uint16_t>(nib(24) << 12 | nib(16) << 8 | nib(8) << 4 | nib(0));
          std::memcpy(row + 2 * x, &px, 2);
        }
      }
    }
    EXPECT_EQ(t->Unlock(), 0);
    EXPECT_EQ(v->UpdateTexture(), 0);
    return v;
  }
  // Bytes of the system-memory pixel (x, y).
  static std::vector<uint8_t> Pixel(CVisual& v, uint32_t x, uint32_t y) {
    const std::shared_ptr<CTexture> t = v.GetSystemTexture();
    const size_t bpp = v.GetFormat() == kFormatA8R8G8B8 ? 4 : 2;
    EXPECT_EQ(t->Lock(nullptr, kLockReadOnly), 0);
    const uint8_t* p = t->GetBits() + static_cast<size_t>(y) * static_cast<size_t>(t->GetPitch()) + x * bpp;
    // The bytes are copied out before Unlock, since the pointer is only good while the texture is
    // locked.
    std::vector<uint8_t> out(p, p + bpp);
    EXPECT_EQ(t->Unlock(), 0);
    return out;
  }
};

TEST_F(SlotPicturesTest, SlotsGiveTheirDrawnTexturesAndCommit) {
  CVisualSlots slots;
  CSlotPictures pics(&slots);
  const auto shown = Solid(8, 8, 0xFF00FF00);
  const auto pending = Solid(8, 8, 0xFFFF0000);
  slots.Set(4, shown);
  slots.Set(36, pending);
  EXPECT_EQ(pics.GetSlotTexture(4), shown->GetTexture());
  EXPECT_EQ(pics.GetSlotTexture(36), pending->GetTexture());
  for (int bad : {5, 64, -1, 1000}) EXPECT_EQ(pics.GetSlotTexture(bad), nullptr) << bad;
  // Slot 36 is slot 4 plus 32, the place of the picture waiting to replace slot 4. Commit moves it
  // down and leaves slot 36 empty.
  pics.Commit(4);
  EXPECT_EQ(slots.Get(4), pending);
  EXPECT_EQ(slots.Get(36), nullptr);
  pics.Release(4);
  EXPECT_EQ(slots.Get(4), nullptr);
}

TEST_F(SlotPicturesTest, AlphaComesFromTheMaskAskedFor) {
  CVisualSlots slots;
  const auto mask = Solid(8, 8, 0xFF000010);      // blue 16
  const auto ruleWork = Solid(8, 8, 0xFF0000F0);  // blue 240
  CSlotPictures pics(&slots, mask, ruleWork);
  const auto picture = Solid(8, 8, 0xFF204060);
  slots.Set(17, picture);
  // The limits 100 and 101 lie one step apart, so the mask's blue acts as a threshold: 16 falls
  // below and gives alpha 0, while 240 in the other mask lies above and gives 255. The colour
  // bytes, in the order B, G, R, A, must not change.
  EXPECT_EQ(pics.BltToAlpha(17, PartsMask::Mask, 100, 101, 0, 255), 0);
  EXPECT_EQ(Pixel(*picture, 3, 3), (std::vector<uint8_t>{0x60, 0x40, 0x20, 0x00}));
  EXPECT_EQ(pics.BltToAlpha(17, PartsMask::RuleWork, 100, 101, 0, 255), 0);
  EXPECT_EQ(Pixel(*picture, 3, 3), (std::vector<uint8_t>{0x60, 0x40, 0x20, 0xFF}));
  EXPECT_NE(pics.BltToAlpha(18, PartsMask::Mask, 0, 1, 0, 255), 0) << "an empty slot";
  pics.ReleaseRuleWork();
  // The release empties the shared visual itself, so it shows through the test's own pointer too.
  EXPECT_EQ(ruleWork->GetFormat(), kFormatUnknown);
}

TEST_F(SlotPicturesTest, FillAlphaSetsEveryPixelAndUploads) {
  CVisualSlots slots;
  CSlotPictures pics(&slots);
  // In the 16-bit rows 0x80204060 is stored as 0x8246; alpha 255 makes it 0xF246, bytes 46 F2, and
  // alpha 0 makes it 0x0246, bytes 46 02.
  const struct {
    int32_t format;
    int alpha;
    std::vector<uint8_t> pixel;
  } cases[] = {
      {kFormatA8R8G8B8, 0, {0x60, 0x40, 0x20, 0x00}},
      {kFormatA8R8G8B8, 255, {0x60, 0x40, 0x20, 0xFF}},
      {kFormatA4R4G4B4, 255, {0x46, 0xF2}},
      {kFormatA4R4G4B4, 0, {0x46, 0x02}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << " " << c.alpha);
    const auto picture = Solid(5, 3, 0x80204060, c.format);
    slots.Set(4, picture);
    // Building the picture uploads it as well, so the record is cleared to count only the upload
    // of FillAlpha.
    device->ClearRecord();
    EXPECT_EQ(pics.FillAlpha(4, c.alpha), 0);
    EXPECT_EQ(Pixel(*picture, 0, 0), c.pixel);
    EXPECT_EQ(Pixel(*picture, 4, 2), c.pixel);
    EXPECT_EQ(device->Uploads.size(), 1u);
  }
  EXPECT_NE(pics.FillAlpha(9, 255), 0) << "an empty slot";
}

TEST_F(SlotPicturesTest, AMaskThatCannotBeReadLeavesNoPicture) {
  test::LogCapture log;
  CVisualSlots slots;
  const auto mask = Solid(8, 8, 0xFF000010);
  CSlotPictures pics(&slots, mask);
  EXPECT_NE(pics.LoadMask(u"EXFADE/curtain_right.op2"), 0);
  // The mask held an 8 x 8 picture before the failed load; it must end up empty rather than keep
  // the old one.
  EXPECT_EQ(mask->GetFormat(), kFormatUnknown);
}

}  // namespace
}  // namespace velmora
