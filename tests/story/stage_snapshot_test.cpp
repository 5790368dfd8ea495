// Stage snapshots: layer packing, the capture at its byte offsets in the saved state, refused
// slots from damaged saves, and the parts snapshots of nested screens.
#include "story/stage_snapshot.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "support/log_capture.h"

namespace velmora {
namespace {

PartRecord LayerPart(int32_t slot, int32_t pivot_x, int32_t pivot_y) {
  PartRecord p{};
  p.used = 1;
  p.effect = 3;
  p.x = -12;
  p.y = 34;
  p.srcX = 56;
  p.srcY = 78;
  p.width = 400;
  p.height = 600;
  p.A = 200;
  p.R = 10;
  p.G = 20;
  p.B = 30;
  p.pivotX = pivot_x;
  p.pivotY = pivot_y;
  p.scaleX = 100.0f;
  p.scaleY = 87.5f;
  p.angle = 270;
  p.slot = slot;
  return p;
}

// Every field the record does not keep.
void AnimateEverything(PartRecord& p) {
  p.delay = 9;
  p.busy = 1;
  for (int i = 0; i < 8; ++i) p.P[i] = static_cast<int16_t>(i + 1);
  p.drawPending = 1;
  p.zoomActive = 1;
  p.zoomFrames = 5;
  p.zoomStepX = 1.5f;
  p.rotateActive = 1;
  p.rotateFrames = 7;
  p.moveActive = 1;
  p.moveFrames = 3;
  p.moveRepeat = 2;
  p.glyphChar = u'あ';
  p.glyphSize = 24;
  p.glyphFace = 1;
}

TEST(LayerRecordTest, PackThenUnpackKeepsTheStageFieldsOnly) {
  struct Case {
    int32_t slot, pivot_x, pivot_y;
    int32_t want_pivot_x, want_pivot_y;
  } cases[] = {
      {6, 400, 300, 400, 300},
      {0, 70000, -5, 4464, -5},     // low 16 bits, sign-extended
      {63, 40000, -70000, -25536, -4464},
  };
  for (const Case& c : cases) {
    PartRecord in = LayerPart(c.slot, c.pivot_x, c.pivot_y);
    AnimateEverything(in);
    LayerRecord r;
    std::memset(&r, 0xCD, sizeof(r));
    PackLayerRecord(r, in);
    EXPECT_EQ(r.reserved03, 0);
    EXPECT_EQ(r.reserved22, 0);
    PartRecord out;
    std::memset(&out, 0xCD, sizeof(out));
    ASSERT_EQ(UnpackLayerRecord(out, r), 0);

    PartRecord want = LayerPart(c.slot, c.want_pivot_x, c.want_pivot_y);
    EXPECT_EQ(std::memcmp(&out, &want, sizeof(PartRecord)), 0) << "slot " << c.slot;
  }
}

// A damaged save can name any slot: the layer is refused where it is unpacked.
TEST(LayerRecordTest, SlotOutsideTheSlotTableIsRefused) {
  for (int32_t slot : {-1, -128, 64, 127, 300 /* low byte 44: kept */}) {
    PartRecord in = LayerPart(slot, 0, 0);
    LayerRecord r;
    PackLayerRecord(r, in);
    PartRecord out = LayerPart(1, 1, 1);
    test::LogCapture log;
    const int8_t stored = r.slot;
    const int32_t result = UnpackLayerRecord(out, r);
    if (stored >= 0 && stored <= 63) {
      EXPECT_EQ(result, 0) << slot;
      EXPECT_EQ(out.slot, stored);
      continue;
    }
    EXPECT_EQ(result, 1) << slot;
    PartRecord zero{};
    EXPECT_EQ(std::memcmp(&out, &zero, sizeof(zero)), 0) << slot;
    EXPECT_TRUE(log.Contains(u"UnpackLayerRecord >> ")) << slot;
  }
}

class StageSnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearPartsTable();
    std::memset(&VmState, 0, sizeof(VmState));
    ClearPartsSnapshots();
  }
  void TearDown() override {
    ClearPartsSnapshots();
    ClearPartsTable();
  }
};

TEST_F(StageSnapshotTest, CaptureWritesTheStoredOffsetsAndNothingElse) {
  for (int i = 0; i < kStageLayerCount; ++i) PartsTable[kStageLayerParts[i]] = LayerPart(i + 1, 10 * i, 20 * i);
  PartsTable[1698].used = 1;
  PartsTable[RulePicturePart] = LayerPart(7, 1, 2);
  AnimateEverything(PartsTable[RulePicturePart]);
  PartsTable[ScreenCoverPart] = LayerPart(13, 3, 4);

  VmStateBlock before;
  std::memset(&before, 0x5A, sizeof(before));
  // With the quakes idle; a running one has its rest positions taken too (below).
  before.QuakeScreen.State = 0;
  std::memset(before.QuakeLayers.State, 0, sizeof before.QuakeLayers.State);
  VmState = before;
  CaptureStageSnapshot();

  const uint8_t* b = reinterpret_cast<const uint8_t*>(&VmState);
  EXPECT_EQ(b[0x7C9], 1);
  EXPECT_EQ(b[0x7CA], 0x5A);  // reserved: not written
  EXPECT_EQ(b[0x7CB], 0x5A);
  for (int i = 0; i < kStageLayerCount; ++i) {
    LayerRecord want;
    PackLayerRecord(want, PartsTable[kStageLayerParts[i]]);
    EXPECT_EQ(std::memcmp(b + 0x7CC + 36 * i, &want, 36), 0) << i;
  }
  EXPECT_EQ(std::memcmp(b + 0x880, &PartsTable[RulePicturePart], 124), 0);
  EXPECT_EQ(std::memcmp(b + 0x8FC, &PartsTable[ScreenCoverPart], 124), 0);
  // Outside the 431 bytes nothing moved.
  const uint8_t* a = reinterpret_cast<const uint8_t*>(&before);
  EXPECT_EQ(std::memcmp(a, b, 0x7C9), 0);
  EXPECT_EQ(std::memcmp(a + 0x978, b + 0x978, sizeof(VmStateBlock) - 0x978), 0);

  StageSnapshot s = ReadStageSnapshot(VmState);
  EXPECT_EQ(s.FrameShown, 1);
  EXPECT_EQ(s.Layers[4].slot, 5);
  EXPECT_EQ(s.RulePart.zoomFrames, 5);
  EXPECT_EQ(s.CoverPart.slot, 13);
  VmStateBlock copy = before;
  WriteStageSnapshot(copy, s);
  EXPECT_EQ(std::memcmp(&copy, &VmState, sizeof(copy)), 0);
}

// A glide drawn in a frame's last draw moves its part after the quake updaters took the rest
// positions: the snapshot takes them from the parts again, for the quakes that are not idle.
TEST_F(StageSnapshotTest, CaptureTakesTheRestPositionsOfRunningQuakesFromTheParts) {
  for (int i = 0; i < 12; ++i) PartsTable[static_cast<size_t>(1756 + i)].x = static_cast<int16_t>(10 + i);
  PartsTable[1759].y = 7;
  std::memset(&VmState, 0, sizeof VmState);
  VmState.QuakeScreen.State = 1;
  VmState.QuakeLayers.State[3] = 0xFF;  // told to stop: still its rest until it ends
  CaptureStageSnapshot();
  EXPECT_EQ((std::array<int16_t, 3>{VmState.QuakeScreen.BaseX[0], VmState.QuakeScreen.BaseX[3], VmState.QuakeScreen.BaseY[3]}),
            (std::array<int16_t, 3>{10, 13, 7}));
  EXPECT_EQ((std::array<int16_t, 3>{VmState.QuakeLayers.BaseX[0], VmState.QuakeLayers.BaseX[8], VmState.QuakeLayers.BaseX[11]}),
            (std::array<int16_t, 3>{0, 18, 21}));
  // Idle quakes keep what they had.
  std::memset(&VmState, 0, sizeof VmState);
  VmState.QuakeScreen.BaseX[3] = 99;
  CaptureStageSnapshot();
  EXPECT_EQ(VmState.QuakeScreen.BaseX[3], 99);
}

void SetCounters(uint16_t n) {
  VmState.MessageGlyphCount = n;
  VmState.SystemGlyphCount = static_cast<uint16_t>(n + 1);
  VmState.TextState = static_cast<uint8_t>(n % 3);
  VmState.TileCount = static_cast<uint16_t>(n + 2);
}

void ExpectScene(uint16_t n) {
  EXPECT_EQ(PartsTable[100].x, n);
  EXPECT_EQ(PartsTable[1769].width, n);
  EXPECT_EQ(VmState.MessageGlyphCount, n);
  EXPECT_EQ(VmState.SystemGlyphCount, n + 1);
  EXPECT_EQ(VmState.TextState, n % 3);
  EXPECT_EQ(VmState.TileCount, n + 2);
}

void Draw(uint16_t n) {
  PartsTable[100].x = static_cast<int16_t>(n);
  PartsTable[1769].width = static_cast<int16_t>(n);
  SetCounters(n);
}

TEST_F(StageSnapshotTest, PopTwiceRestoresOnceThenNothing) {
  Draw(5);
  ASSERT_EQ(PushPartsSnapshot(), 0);
  Draw(9);
  EXPECT_EQ(PopPartsSnapshot(), 0);
  ExpectScene(5);
  Draw(11);
  EXPECT_EQ(PopPartsSnapshot(), 1);
  ExpectScene(11);
}

// A screen opened from a screen: each pop gives back what its own push saw, so closing both
// returns to the scene as it was before the first one.
TEST_F(StageSnapshotTest, NestedScreensKeepTheOuterCopy) {
  Draw(1);
  ASSERT_EQ(PushPartsSnapshot(), 0);  // backlog over the game
  Draw(2);
  ASSERT_EQ(PushPartsSnapshot(), 0);  // option screen from the backlog
  Draw(3);
  EXPECT_EQ(PopPartsSnapshot(), 0);
  ExpectScene(2);
  EXPECT_EQ(PopPartsSnapshot(), 0);
  ExpectScene(1);
  EXPECT_EQ(PartsSnapshotDepth(), 0u);
}

// Past the depth a push keeps no copy but still pairs with its pop, so the outer pops restore
// their own copies.
TEST_F(StageSnapshotTest, PushesPastTheDepthStayPaired) {
  test::LogCapture log;
  for (uint16_t n = 1; n <= kPartsSnapshotDepth + 1; ++n) {
    Draw(n);
    EXPECT_EQ(PushPartsSnapshot(), n <= kPartsSnapshotDepth ? 0 : 1);
  }
  EXPECT_TRUE(log.Contains(u"PushPartsSnapshot >> "));
  Draw(99);
  EXPECT_EQ(PopPartsSnapshot(), 1);
  ExpectScene(99);
  for (uint16_t n = kPartsSnapshotDepth; n >= 1; --n) {
    EXPECT_EQ(PopPartsSnapshot(), 0);
    ExpectScene(n);
  }
  EXPECT_EQ(PopPartsSnapshot(), 1);
}

// A drop forgets the innermost copy without putting it back; the outer screen's pop still
// restores its own. A drop with nothing pushed does nothing.
TEST_F(StageSnapshotTest, ADropForgetsOnlyTheInnermostCopy) {
  Draw(1);
  ASSERT_EQ(PushPartsSnapshot(), 0);
  Draw(2);
  ASSERT_EQ(PushPartsSnapshot(), 0);
  Draw(3);
  DropPartsSnapshot();
  ExpectScene(3);
  EXPECT_EQ(PartsSnapshotDepth(), 1u);
  EXPECT_EQ(PopPartsSnapshot(), 0);
  ExpectScene(1);
  DropPartsSnapshot();
  EXPECT_EQ(PartsSnapshotDepth(), 0u);
}

}  // namespace
}  // namespace velmora
