// The part record's stored bytes, SetPart and the layer colour lookup.
#include <gtest/gtest.h>

#include <cstring>

#include "graphics/parts_links.h"
#include "graphics/parts_table.h"

namespace velmora {
namespace {

// Fixes the byte layout of a part record and the behaviour of the small functions around the part
// table: SetPart, the bounds checks, the layer tint lookup and the lookup of a character's
// outgoing copy. The layout test fills a record, copies it to raw bytes and reads these back by
// offset, while the others call a function and look at the global table or the returned value. The
// table and the links are global, so both are reset before and after each test.
class PartsTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPartsLinks();
    ClearPartsTable();
  }
  void TearDown() override {
    ClearPartsTable();
    ResetPartsLinks();
  }
};

// Puts the lowest byte first whatever the byte order of the host. The bytes FE FF with width 2
// give 0xFE | 0xFF << 8 = 0xFFFE, the stored form of x = -2. The width may be at most 4, the size
// of the result.
uint32_t ReadLe(const uint8_t* bytes, size_t offset, size_t width) {
  uint32_t v = 0;
  for (size_t i = 0; i < width; ++i) v |= static_cast<uint32_t>(bytes[offset + i]) << (8 * i);
  return v;
}

// Every field written with a distinct value lands at its stored offset, little-endian, and the
// reserved bytes survive a copy through raw bytes.
TEST_F(PartsTableTest, RecordBytesAreTheStoredLayout) {
  // Starts from zeros, so a field missing from the assignments below reads as 0 rather than as
  // leftover memory.
  PartRecord r{};
  r.used = 1;
  r.effect = 21;
  r.delay = 0x0302;
  r.busy = 0x0504;
  r.x = -2;
  r.y = 0x0706;
  r.srcX = 0x0908;
  r.srcY = 0x0B0A;
  r.width = 0x0D0C;
  r.height = 0x0F0E;
  r.A = 0x10;
  r.R = 0x11;
  r.G = 0x12;
  r.B = 0x13;
  // A distinct value per element shows the spacing. P[0] is at 0x16 and P[7] at 0x16 + 7 x 2 =
  // 0x24, and the table below checks these two ends.
  for (int i = 0; i < 8; ++i) r.P[i] = static_cast<int16_t>(0x2000 + i);
  r.pivotX = 0x31323334;
  r.pivotY = -1;
  r.scaleX = 100.0f;
  r.scaleY = 75.0f;
  r.angle = 359;
  r.slot = 36;
  r.drawPending = 1;
  r.zoomActive = 1;
  r.zoomFrames = 60;
  r.zoomTargetX = 200;
  r.zoomTargetY = 50;
  r.zoomStepX = 1.5f;
  r.zoomStepY = -0.5f;
  r.rotateActive = 1;
  r.rotateFrames = 4;
  r.rotateFrom = 90;
  r.rotateTo = -90;
  r.rotateCounter = 3;
  r.moveActive = 1;
  r.moveFrames = 18;
  r.moveFromX = -225;
  r.moveToX = 225;
  r.moveFromY = 10;
  r.moveToY = 20;
  r.moveCounter = 5;
  r.moveRepeat = 1;
  r.glyphChar = 0x3042;
  r.glyphSize = 24;
  r.glyphFace = 3;
  // Each reserved gap gets its own pattern, so a neighbouring field that grew or moved into it
  // shows up as a wrong value.
  std::memset(r.reserved26, 0xA1, 2);
  std::memset(r.reserved3A, 0xA2, 2);
  std::memset(r.reserved48, 0xA3, 4);
  r.reserved55 = 0xA4;
  r.reserved5F = 0xA5;
  std::memset(r.reserved6E, 0xA6, 2);
  std::memset(r.reserved72, 0xA7, 2);

  // The last field, glyphFace, starts at 0x78 and takes 4 bytes, so the record ends at 0x7C, which
  // is 124.
  uint8_t bytes[124];
  std::memcpy(bytes, &r, sizeof bytes);
  float f;
  struct Field {
    size_t offset, width;
    uint32_t value;
  };
  // Negative fields are listed as their unsigned bit patterns, because ReadLe does not extend the
  // sign: rotateTo of -90 is 65536 - 90 = 0xFFA6, and moveFromX of -225 is 0xFF1F.
  const Field fields[] = {
      {0x00, 1, 1},           {0x01, 1, 21},          {0x02, 2, 0x0302},      {0x04, 2, 0x0504},
      {0x06, 2, 0xFFFE},      {0x08, 2, 0x0706},      {0x0A, 2, 0x0908},      {0x0C, 2, 0x0B0A},
      {0x0E, 2, 0x0D0C},      {0x10, 2, 0x0F0E},      {0x12, 1, 0x10},        {0x13, 1, 0x11},
      {0x14, 1, 0x12},        {0x15, 1, 0x13},        {0x16, 2, 0x2000},      {0x24, 2, 0x2007},
      {0x26, 2, 0xA1A1},      {0x28, 4, 0x31323334},  {0x2C, 4, 0xFFFFFFFF},  {0x38, 2, 359},
      {0x3A, 2, 0xA2A2},      {0x3C, 4, 36},          {0x40, 1, 1},           {0x41, 1, 1},
      {0x42, 2, 60},          {0x44, 2, 200},         {0x46, 2, 50},          {0x48, 4, 0xA3A3A3A3},
      {0x54, 1, 1},           {0x55, 1, 0xA4},        {0x56, 2, 4},           {0x58, 2, 90},
      {0x5A, 2, 0xFFA6},      {0x5C, 2, 3},           {0x5E, 1, 1},           {0x5F, 1, 0xA5},
      {0x60, 2, 18},          {0x62, 2, 0xFF1F},      {0x64, 2, 225},         {0x66, 2, 10},
      {0x68, 2, 20},          {0x6A, 2, 5},           {0x6C, 2, 1},           {0x6E, 2, 0xA6A6},
      {0x70, 2, 0x3042},      {0x72, 2, 0xA7A7},      {0x74, 4, 24},          {0x78, 4, 3},
  };
  for (const Field& fd : fields) EXPECT_EQ(ReadLe(bytes, fd.offset, fd.width), fd.value) << "offset " << fd.offset;
  // The four values are exact in binary floating point, so they can be compared with plain
  // equality.
  const std::pair<size_t, float> floats[] = {{0x30, 100.0f}, {0x34, 75.0f}, {0x4C, 1.5f}, {0x50, -0.5f}};
  for (const auto& [offset, value] : floats) {
    std::memcpy(&f, bytes + offset, 4);
    EXPECT_EQ(f, value) << "offset " << offset;
  }
  PartRecord back{};
  std::memcpy(&back, bytes, sizeof bytes);
  EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);
}

// The fields are first given values that differ from what SetPart writes, so a field it resets and
// one it leaves alone can be told apart. It ends a running effect by zeroing effect, busy and
// delay, but a zoom, rotation or move carries on.
TEST_F(PartsTableTest, SetPartWritesItsFieldsAndKeepsTheRest) {
  PartRecord& p = PartsTable[1759];
  p.effect = 7;
  p.busy = 1;
  p.delay = 9;
  p.A = 3;
  p.P[0] = 11;
  p.P[7] = 77;
  p.drawPending = 1;
  p.zoomActive = 1;
  p.zoomStepX = 2.0f;
  p.rotateActive = 1;
  p.moveActive = 1;
  p.moveToX = 40;
  p.glyphChar = u'あ';
  p.glyphSize = 30;
  p.angle = 45;
  p.scaleX = 50.0f;

  // The arguments are index, width, height, x, y, slot, srcX and srcY: size comes before position,
  // and the slot stands between position and source.
  SetPart(1759, 512, 600, -116, 4, 1, 10, 20);
  EXPECT_EQ(p.used, 1);
  EXPECT_EQ(p.effect, 0);
  EXPECT_EQ(p.delay, 0);
  EXPECT_EQ(p.busy, 0);
  EXPECT_EQ(p.x, -116);
  EXPECT_EQ(p.y, 4);
  EXPECT_EQ(p.width, 512);
  EXPECT_EQ(p.height, 600);
  EXPECT_EQ(p.srcX, 10);
  EXPECT_EQ(p.srcY, 20);
  EXPECT_EQ(p.slot, 1);
  EXPECT_EQ(p.A, 255);
  EXPECT_EQ(p.R, 255);
  EXPECT_EQ(p.G, 255);
  EXPECT_EQ(p.B, 255);
  EXPECT_EQ(p.pivotX, 256);
  EXPECT_EQ(p.pivotY, 300);
  EXPECT_EQ(p.scaleX, 100.0f);
  EXPECT_EQ(p.scaleY, 100.0f);
  EXPECT_EQ(p.angle, 0);
  // Left as they were: parameters, pending flag, the animations (a running zoom goes on) and the
  // glyph fields.
  EXPECT_EQ(p.P[0], 11);
  EXPECT_EQ(p.P[7], 77);
  EXPECT_EQ(p.drawPending, 1);
  EXPECT_EQ(p.zoomActive, 1);
  EXPECT_EQ(p.zoomStepX, 2.0f);
  EXPECT_EQ(p.rotateActive, 1);
  EXPECT_EQ(p.moveActive, 1);
  EXPECT_EQ(p.moveToX, 40);
  EXPECT_EQ(p.glyphChar, u'あ');
  EXPECT_EQ(p.glyphSize, 30);
}

// Negative sizes tell division from a shift: -7 / 2 is -3, where an arithmetic shift right would
// give -4, and -1 / 2 is 0 rather than -1.
TEST_F(PartsTableTest, PivotIsHalfTheSizeRoundedTowardZero) {
  const struct {
    int16_t w, h;
    int32_t px, py;
  } cases[] = {{7, 9, 3, 4}, {8, 600, 4, 300}, {-7, -1, -3, 0}, {0, 1, 0, 0}};
  for (const auto& c : cases) {
    SetPart(5, c.w, c.h, 0, 0, 0, 0, 0);
    EXPECT_EQ(PartsTable[5].pivotX, c.px) << c.w;
    EXPECT_EQ(PartsTable[5].pivotY, c.py) << c.h;
  }
}

// The valid range is 0 to kPartCount - 1. SetPart and ClearPart do nothing outside it, and GetPart
// returns null there, so its result needs a check when the index may be out of range.
TEST_F(PartsTableTest, OutOfTableIndicesAreIgnored) {
  SetPart(-1, 10, 10, 0, 0, 0, 0, 0);
  SetPart(kPartCount, 10, 10, 0, 0, 0, 0, 0);
  ClearPart(kPartCount);
  EXPECT_EQ(GetPart(-1), nullptr);
  EXPECT_EQ(GetPart(kPartCount), nullptr);
  // Scans the whole table, so an index that was wrapped or clamped onto a real record would be
  // noticed.
  for (const PartRecord& p : PartsTable) EXPECT_EQ(p.used, 0);
}

// Each group has four bytes in the order alpha, red, green, blue. The channels start at 10, 20, 30
// and 40 and the group number is added, so a mixed-up channel or group gives a different value:
// red of group 3 is 23. The cases test both ends of the four-part ranges, and an index outside the
// groups, even a negative one, gets opaque white.
TEST_F(PartsTableTest, LayerTintOfEachStageIndex) {
  uint8_t* t = PartsLinks().LayerTints;
  for (int g = 0; g < 5; ++g) {
    t[4 * g + 0] = static_cast<uint8_t>(10 + g);
    t[4 * g + 1] = static_cast<uint8_t>(20 + g);
    t[4 * g + 2] = static_cast<uint8_t>(30 + g);
    t[4 * g + 3] = static_cast<uint8_t>(40 + g);
  }
  const struct {
    int index;
    int group;  // -1: opaque white
  } cases[] = {{1769, 0}, {1768, -1}, {1767, 3}, {1764, 3}, {1763, 2}, {1760, 2}, {1759, 1},
               {1756, 1}, {1755, -1}, {1754, -1}, {1753, 4}, {1719, -1}, {0, -1},  {-5, -1}};
  for (const auto& c : cases) {
    const LayerTint tint = GetLayerTint(c.index);
    if (c.group < 0) {
      EXPECT_EQ(tint.A, 255) << c.index;
      EXPECT_EQ(tint.R, 255) << c.index;
      EXPECT_EQ(tint.G, 255) << c.index;
      EXPECT_EQ(tint.B, 255) << c.index;
    } else {
      EXPECT_EQ(tint.A, 10 + c.group) << c.index;
      EXPECT_EQ(tint.R, 20 + c.group) << c.index;
      EXPECT_EQ(tint.G, 30 + c.group) << c.index;
      EXPECT_EQ(tint.B, 40 + c.group) << c.index;
    }
  }
}

// Four parts share one copy, counted from 1756: (1759 - 1756) / 4 = 0, (1760 - 1756) / 4 = 1 and
// (1767 - 1756) / 4 = 2. The indices just outside, 1755 and 1768, give null, so a caller has to
// test for it.
TEST_F(PartsTableTest, CharaPrevPartCoversOnlyTheCharacterParts) {
  EXPECT_EQ(CharaPrevPartOf(1756), &CharaPrevParts[0]);
  EXPECT_EQ(CharaPrevPartOf(1759), &CharaPrevParts[0]);
  EXPECT_EQ(CharaPrevPartOf(1760), &CharaPrevParts[1]);
  EXPECT_EQ(CharaPrevPartOf(1767), &CharaPrevParts[2]);
  EXPECT_EQ(CharaPrevPartOf(1755), nullptr);
  EXPECT_EQ(CharaPrevPartOf(1768), nullptr);
  EXPECT_EQ(CharaPrevPartOf(1753), nullptr);
}

}  // namespace
}  // namespace velmora
