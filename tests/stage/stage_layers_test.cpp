// The stage model: layers, the transition clause, the transition kinds per target, the layer
// wait, the same-picture test, the kept colour and the layers' default colours, the quake rest
// refresh and ClearCharaSlots.
#include "stage/stage_layers.h"

#include <array>
#include <cstring>

#include "stage/stage_pictures.h"
#include "stage_harness.h"

namespace velmora::test {
namespace {

using StageLayers = StageTest;

// Layer numbers run from 0 to 4, but the parts do not follow that order. A character layer owns
// four consecutive parts with the picture in the last one, as in 1756 + 3 = 1759, while the
// background and the overlay each own a single part that is also the picture part.
TEST_F(StageLayers, LayersHaveTheirPartsAndSlotsAndNegativeNumbersAreNone) {
  struct Case {
    int32_t layer, first, count, picture, slot;
  };
  for (const Case& c : {Case{0, 1769, 1, 1769, 4}, Case{1, 1756, 4, 1759, 1}, Case{2, 1760, 4, 1763, 2},
                        Case{3, 1764, 4, 1767, 3}, Case{4, 1753, 1, 1753, 6}}) {
    const StageLayerInfo* info = GetStageLayer(c.layer);
    ASSERT_NE(info, nullptr) << c.layer;
    EXPECT_EQ(info->FirstPart, c.first);
    EXPECT_EQ(info->PartCount, c.count);
    EXPECT_EQ(info->PicturePart, c.picture);
    // Layer and visual slot agree only for layers 1 to 3. The background uses slot 4 and the
    // overlay slot 6, so per-slot state such as VisualImageNumbers has to be indexed with
    // VisualSlot and not with the layer number.
    EXPECT_EQ(info->VisualSlot, c.slot);
  }
  // 65535 is what -1 becomes when it is read as an unsigned 16-bit value. Both forms give a null
  // pointer, which a caller has to test before using the layer.
  for (int32_t bad : {-1, -32768, 5, 65535}) EXPECT_EQ(GetStageLayer(bad), nullptr) << bad;
  EXPECT_EQ(CharaPicturePart(0), -1);
  EXPECT_EQ(CharaPicturePart(2), 1763);
  EXPECT_EQ(GroupLayoutX(2, 1), 150);
  EXPECT_EQ(GroupLayoutX(3, 0), -225);
  EXPECT_EQ(GroupLayoutX(1, 0), 0);
}

// The clause is read with the cursor on the cell after the instruction.
TEST_F(StageLayers, TransitionClauseDurations) {
  struct Case {
    const char* operands;
    uint16_t kind;
    int32_t ms;
    int32_t frames;
    uint32_t cellsRead;
  };
  // A given duration is held to at least 17 ms, because 16 x 60 / 1000 truncates to no frame at
  // all while 17 gives one. An operand of -1 is taken as unsigned 16 bits: 65535 x 60 / 1000 =
  // 3932 frames.
  const Case cases[] = {
      {"", 0, 300, 18, 0},
      {"fx(200)", 200, 300, 18, 1},
      {"fx(200), 0", 200, 17, 1, 2},
      {"fx(200), 16", 200, 17, 1, 2},
      {"fx(200), 17", 200, 17, 1, 2},
      {"fx(203), 1000", 203, 1000, 60, 2},
      {"fx(200), -1", 200, 65535, 3932, 2},
      // A value without a clause is not a duration: nothing is read.
      {"500", 0, 300, 18, 0},
  };
  for (const Case& c : cases) {
    Load(std::string("op 8 ") + c.operands + "\nend");
    // Cells are four bytes wide, so PC 4 is just past the instruction cell. The interpreter does
    // not run here, so the test has to place the cursor itself.
    VmState.Pc = 4;
    ScriptCursor cur = LiveCursor();
    const TransitionClause clause = ReadTransitionClause(cur);
    EXPECT_EQ(clause.Kind, c.kind) << c.operands;
    EXPECT_EQ(clause.Ms, c.ms) << c.operands;
    EXPECT_EQ(MsToFrames(clause.Ms), c.frames) << c.operands;
    // The end position matters as much as the values: cells the clause does not own must stay
    // unread for whoever reads the next operand. With "500" the PC stays at 4, with fx(200) alone
    // it becomes 8, and with a duration 12.
    EXPECT_EQ(cur.State->Pc, 4 + 4 * c.cellsRead) << c.operands;
  }
  Load("op 8 fx(200)\nend");
  VmState.Pc = 4;
  ScriptCursor cur = LiveCursor();
  // The fallback duration belongs to the caller and applies only when the clause gives none, so
  // the same operands yield 300 without the second argument and 500 with this one.
  EXPECT_EQ(ReadTransitionClause(cur, kMaskDefaultMs).Ms, 500);
}

// Kind and target decide together. A kind that its target does not support is no error: it becomes
// AtOnce with EffectPlain, direction 0 and no mask, so the picture change can still be made
// without an animation.
TEST_F(StageLayers, TransitionKindsPerTarget) {
  using F = TransitionFamily;
  using T = StageTarget;
  struct Case {
    uint16_t kind;
    T target;
    F family;
    PartEffect effect;
    int direction;
    const char16_t* mask;
  };
  // Within a group of four kinds, Direction is the distance from the first: 206 - 203 = 3 and 232
  // - 230 = 2. The target can change the mask as well, as 234 uses the right-hand blind to show
  // the overlay and the left-hand one to hide it. Kind 0 is a cover fade for ScreenClear but
  // AtOnce for CharaShow.
  const Case cases[] = {
      {200, T::CharaShow, F::Fade, EffectFadeIn, 0, nullptr},
      {200, T::Background, F::Fade, EffectFadeIn, 0, nullptr},
      {200, T::OverlayShow, F::Fade, EffectOverlayDissolve, 0, nullptr},
      {200, T::CharaHide, F::Fade, EffectFadeOut, 0, nullptr},
      {200, T::OverlayHide, F::Fade, EffectFadeOut, 0, nullptr},
      {203, T::CharaShow, F::Wipe, EffectSlideIn, 0, nullptr},
      {206, T::CharaHide, F::Wipe, EffectSlideOut, 3, nullptr},
      {203, T::Background, F::AtOnce, EffectPlain, 0, nullptr},
      {207, T::Background, F::Curtain, EffectCurtain, 0, u"EXFADE/curtain_right.op2"},
      {210, T::Background, F::Curtain, EffectCurtain, 3, u"EXFADE/curtain_up.op2"},
      {207, T::BackgroundWithOverlay, F::AtOnce, EffectPlain, 0, nullptr},
      {207, T::OverlayShow, F::AtOnce, EffectPlain, 0, nullptr},
      {214, T::CharaShow, F::RiseAndSwitch, EffectCrossFade, 0, nullptr},
      {214, T::Background, F::RiseAndSwitch, EffectCrossFade, 0, nullptr},
      {214, T::BackgroundWithOverlay, F::RiseAndSwitch, EffectCrossFade, 0, nullptr},
      {214, T::OverlayShow, F::RiseAndSwitch, EffectOverlayFade, 0, nullptr},
      {214, T::CharaHide, F::AtOnce, EffectPlain, 0, nullptr},
      {214, T::OverlayHide, F::AtOnce, EffectPlain, 0, nullptr},
      {232, T::Background, F::Blinds, EffectBlinds, 2, u"EXFADE/blind32_v.op2"},
      {231, T::OverlayHide, F::Blinds, EffectOverlayBlindsOut, 1, u"EXFADE/blind16_h.op2"},
      {230, T::BackgroundWithOverlay, F::AtOnce, EffectPlain, 0, nullptr},
      {230, T::CharaShow, F::AtOnce, EffectPlain, 0, nullptr},
      {234, T::OverlayShow, F::SideBlinds, EffectSideBlinds, 0, u"EXFADE/blind_right.op2"},
      {234, T::OverlayHide, F::SideBlinds, EffectOverlaySideBlindsOut, 0, u"EXFADE/blind_left.op2"},
      {237, T::OverlayHide, F::SideBlinds, EffectOverlaySideBlindsOut, 3, u"EXFADE/blind_down.op2"},
      {238, T::Background, F::Scroll, EffectScroll, 0, nullptr},
      {241, T::OverlayHide, F::Scroll, EffectScroll, 3, nullptr},
      {238, T::CharaShow, F::AtOnce, EffectPlain, 0, nullptr},
      {201, T::ScreenClear, F::CoverFade, EffectCoverFade, 0, nullptr},
      {0, T::ScreenClear, F::CoverFade, EffectCoverFade, 0, nullptr},
      {233, T::ScreenClear, F::Blinds, EffectBlinds, 3, u"EXFADE/blind32_h.op2"},
      {201, T::Background, F::AtOnce, EffectPlain, 0, nullptr},
      {222, T::Quake, F::Shake, EffectPlain, 0, nullptr},
      {222, T::Background, F::AtOnce, EffectPlain, 0, nullptr},
      {200, T::Quake, F::AtOnce, EffectPlain, 0, nullptr},
      {0, T::CharaShow, F::AtOnce, EffectPlain, 0, nullptr},
      {999, T::OverlayShow, F::AtOnce, EffectPlain, 0, nullptr},
  };
  for (const Case& c : cases) {
    const TransitionSpec s = DescribeTransition(c.kind, c.target);
    const std::string what = std::to_string(c.kind) + " on target " + std::to_string(static_cast<int>(c.target));
    // Family has to be checked besides the effect, since a shake on Quake and an unsupported
    // pairing both carry EffectPlain.
    EXPECT_EQ(s.Family, c.family) << what;
    EXPECT_EQ(s.Effect, c.effect) << what;
    EXPECT_EQ(s.Direction, c.direction) << what;
    if (c.mask) {
      // This has to stop the test on null, because building a string from a null pointer is
      // undefined. The strings are then compared by content, as comparing the pointers would only
      // compare addresses.
      ASSERT_NE(s.Mask, nullptr) << what;
      EXPECT_EQ(std::u16string(s.Mask), std::u16string(c.mask)) << what;
    } else {
      EXPECT_EQ(s.Mask, nullptr) << what;
    }
  }
  const TransitionSpec blinds = DescribeTransition(233, T::Background);
  EXPECT_EQ(blinds.BandWidth, 32);
  EXPECT_EQ(blinds.Orientation, 1);
  struct Scroll {
    uint16_t kind;
    int16_t x, y;
    int8_t axis;
  };
  // Each scroll is offset along one axis only, by a full 800 across or 600 down, and ScrollAxis
  // names that axis: 0 for x, 1 for y.
  for (const Scroll& s : {Scroll{238, -800, 0, 0}, Scroll{239, 800, 0, 0}, Scroll{240, 0, -600, 1},
                          Scroll{241, 0, 600, 1}}) {
    const TransitionSpec t = DescribeTransition(s.kind, T::OverlayShow);
    EXPECT_EQ(t.StartX, s.x) << s.kind;
    EXPECT_EQ(t.StartY, s.y) << s.kind;
    EXPECT_EQ(t.ScrollAxis, s.axis) << s.kind;
  }
}

TEST_F(StageLayers, LayerWaitCostsAFramePerUsedPartAndWaitsForBusyOnes) {
  // Idle but used: one frame each; unused parts cost nothing.
  SetPart(1757, 10, 10, 0, 0, 1, 0, 0);
  // Layer 1 covers parts 1756 to 1759, and only two of them are in use, hence two frames for the
  // whole wait.
  SetPart(1759, 10, 10, 0, 0, 1, 0, 0);
  const uint32_t before = host.frames;
  WaitStageLayer(1);
  EXPECT_EQ(host.frames - before, 2u);

  // A busy part holds the wait until its busy word drops.
  Part(1769).used = 1;
  // The used flag is needed too, since the wait passes over unused parts whatever their busy word
  // holds.
  Part(1769).busy = 1;
  host.on_frame = [](uint32_t f) {
    // The callback runs after the frame was rendered and counted, so the wait sees the cleared
    // word on return from frame 5 and takes no further frame.
    if (f == 5) Part(1769).busy = 0;
  };
  WaitStageLayer(0);
  EXPECT_EQ(host.frames, 5u);

  // The end of the program ends the wait.
  Part(1769).busy = 1;
  host.on_frame = nullptr;
  // The part stays busy for good here. Frames 6, 7 and 8 succeed, then the frame step returns
  // false, and the wait must give up on that or it would loop forever.
  host.end_at = host.frames + 3;
  WaitStageLayer(0);
  EXPECT_EQ(host.frames, 8u);

  WaitStageLayer(-1);
  WaitStageLayer(5);
  EXPECT_EQ(host.frames, 8u);
}

TEST_F(StageLayers, SamePictureNeedsNumberAndFilter) {
  VmState.VisualImageNumbers[2] = 40000;
  VmState.VisualColorFilters[2] = 0;
  // As a signed 16-bit value 40000 would be -25536 and would not match the number recorded for the
  // slot.
  EXPECT_TRUE(IsSamePicture(2, 40000));  // zero-extended, not signed
  EXPECT_FALSE(IsSamePicture(2, 40001));
  // The slot keeps the filter recorded with its picture, and that is compared with the current
  // one. Changing the current filter therefore makes an unchanged number count as another picture
  // until the slot's record agrees again.
  VmState.CurrentColorFilter = 2;
  EXPECT_FALSE(IsSamePicture(2, 40000));
  VmState.VisualColorFilters[2] = 2;
  EXPECT_TRUE(IsSamePicture(2, 40000));
  EXPECT_FALSE(IsSamePicture(-1, 0));
  EXPECT_FALSE(IsSamePicture(20, 0));
}

TEST_F(StageLayers, ColourKeptAcrossSetPart) {
  SetPart(1763, 800, 600, 0, 0, 2, 0, 0);
  Part(1763).A = 10;
  Part(1763).R = 20;
  Part(1763).G = 30;
  Part(1763).B = 40;
  // The colour has to be taken before SetPart, which resets the part to full alpha, and given back
  // afterwards; in the other order the reset would overwrite it.
  const PartColour kept = TakePartColour(1763);
  SetPart(1763, 800, 600, -225, 0, 2, 0, 0);
  EXPECT_EQ(Part(1763).A, 255);
  GivePartColour(1763, kept);
  EXPECT_EQ(Part(1763).A, 10);
  EXPECT_EQ(Part(1763).R, 20);
  EXPECT_EQ(Part(1763).G, 30);
  EXPECT_EQ(Part(1763).B, 40);
  EXPECT_EQ(TakePartColour(5000).A, 255);
}

// The default colour of a layer is one lookup under each of its names: the layer's LayerTints
// entry, and opaque white for a number that names no layer (the overlay's tint once read the
// bytes after the array for layer 5).
TEST_F(StageLayers, EveryNameOfALayersDefaultColourReadsItsTintAndWhiteOutsideTheLayers) {
  VmStateBlock s{};
  // The filler byte 0x11 is 17, which is neither 255 nor one of the tints written below (1 to 4,
  // 11 to 14, up to 41 to 44), so a read outside LayerTints shows up as a wrong colour.
  std::memset(&s, 0x11, sizeof s);
  for (int32_t layer = 0; layer < kStageLayerCount; ++layer)
    for (int32_t k = 0; k < 4; ++k) s.LayerTints[layer][k] = static_cast<uint8_t>(10 * layer + k + 1);
  for (int32_t layer : {-1, 0, 1, 2, 3, 4, 5, 100}) {
    const bool named = layer >= 0 && layer < kStageLayerCount;
    const uint8_t want[4] = {
        static_cast<uint8_t>(named ? 10 * layer + 1 : 255), static_cast<uint8_t>(named ? 10 * layer + 2 : 255),
        static_cast<uint8_t>(named ? 10 * layer + 3 : 255), static_cast<uint8_t>(named ? 10 * layer + 4 : 255)};
    const PartColour colours[] = {LayerDefaultColour(s, layer), LayerTintColour(s, layer)};
    for (const PartColour& c : colours) {
      EXPECT_EQ(c.A, want[0]) << "layer " << layer;
      EXPECT_EQ(c.R, want[1]) << "layer " << layer;
      EXPECT_EQ(c.G, want[2]) << "layer " << layer;
      EXPECT_EQ(c.B, want[3]) << "layer " << layer;
    }
    // This form gets just a pointer to the first byte, with four bytes per layer in the order A,
    // R, G, B, so layer 2 begins at byte 8. The layer number must be checked before it is used as
    // an offset.
    const LayerTint t = LayerTintIn(&s.LayerTints[0][0], layer);
    EXPECT_EQ((std::array<uint8_t, 4>{t.A, t.R, t.G, t.B}), (std::array<uint8_t, 4>{want[0], want[1], want[2], want[3]}))
        << "layer " << layer;
  }
  PartRecord p{};
  // Every component first gets a value different from the overlay's, so one that PaintPart left
  // alone would show.
  GiveColour(p, PartColour{1, 2, 3, 4});
  PaintPart(p, LayerDefaultColour(s, StageOverlay));
  EXPECT_EQ((std::array<uint8_t, 4>{p.A, p.R, p.G, p.B}), (std::array<uint8_t, 4>{41, 42, 43, 44}));
}

TEST_F(StageLayers, QuakeRestPositionsFollowAPlacedSlot) {
  Show(2, -225, 7);
  // No quake: nothing is written.
  RefreshQuakeRestPositions(2);
  EXPECT_EQ(VmState.QuakeScreen.BaseX[4], 0);
  VmState.QuakeScreen.State = 1;
  RefreshQuakeRestPositions(2);
  // Slot 2 owns entries 4 to 7, one for each of its four parts, so slot 1 has the entries from 0,
  // which must stay untouched.
  for (int e = 4; e < 8; ++e) {
    EXPECT_EQ(VmState.QuakeScreen.BaseX[e], -225);
    EXPECT_EQ(VmState.QuakeScreen.BaseY[e], 7);
  }
  EXPECT_EQ(VmState.QuakeScreen.BaseX[0], 0);
  EXPECT_EQ(VmState.QuakeLayers.BaseX[4], 0);
  // Only the slot's own layer quake counts.
  VmState.QuakeScreen.State = 0;
  VmState.QuakeLayers.State[1] = 1;
  Show(2, 50, 0);
  RefreshQuakeRestPositions(2);
  EXPECT_EQ(VmState.QuakeLayers.BaseX[4], 0);
  // Any nonzero state counts as a running quake, 0xFF as well as 1. The screen quake is off by
  // now, so its entries keep the older -225 while the layer's take 50.
  VmState.QuakeLayers.State[2] = 0xFF;
  RefreshQuakeRestPositions(2);
  EXPECT_EQ(VmState.QuakeLayers.BaseX[7], 50);
  EXPECT_EQ(VmState.QuakeScreen.BaseX[4], -225);
  RefreshQuakeRestPositions(0);
  RefreshQuakeRestPositions(4);
}

TEST_F(StageLayers, ClearCharaSlotsEmptiesOnlyShownSlots) {
  // The picture number 12 is what marks the slot as shown; ClearCharaSlots goes by that record and
  // not by the used flags of the parts.
  Show(2, -225, 0, 12);
  VmState.VisualColorFilters[2] = 3;
  // Slot 1 has a part in use but no recorded picture: it is left alone.
  SetPart(1759, 800, 600, 0, 0, 1, 0, 0);
  Show(0);
  stage->ClearCharaSlots();
  EXPECT_EQ(VmState.VisualImageNumbers[2], 0u);
  EXPECT_EQ(VmState.VisualColorFilters[2], 0);
  for (int i = 1760; i <= 1763; ++i) EXPECT_EQ(Part(i).used, 0) << i;
  EXPECT_EQ(Part(1759).used, 1);
  EXPECT_EQ(Part(1769).used, 1);
  EXPECT_EQ(VmState.VisualImageNumbers[4], 100u);
  // Emptying slot 2 releases visual slots 2 and 34, in that order. The exact list also proves that
  // nothing was released for slot 1 or the background.
  EXPECT_EQ(pictures->releases, (std::vector<int>{2, 34}));
}

}  // namespace
}  // namespace velmora::test
