// Each part effect traced frame by frame through the real renderer on the recording device.
#include <cmath>
#include <functional>
#include <span>
#include <string>

#include "graphics/parts_harness.h"

namespace velmora {
namespace {

using test::DrawnQuad;
using test::PartsHarness;

// Fixture for tests that start an effect on a record of the global PartsTable, run frames through
// the harness and compare the quads each frame returns with hand-computed values. Start functions
// only set up the record; the frames then advance and draw it, so a state set between two frames,
// such as a key press, takes effect in the next one. At 60 frames a second 300 ms is 18 frames,
// and the expected steps are integer quotients over such counts, so many effects run a little
// longer than their nominal time.
class PartEffectTest : public PartsHarness {
 protected:
  // Reads the slot's texture at the moment of the call. A commit gives the slot its pending
  // picture, so a test that has to recognise the outgoing picture later must keep the id from
  // before the effect starts.
  uint64_t Id(int slot) const { return pictures->TextureId(slot); }

  // Runs frames until the part is idle or freed (at most `limit`); the number of frames run.
  int RunUntilIdle(int index, int limit = 10000) {
    // The count includes the frame that ends the effect, and at least one frame runs even if the
    // part is already idle.
    for (int n = 1; n <= limit; ++n) {
      Frame();
      // Both ends count: effects that remove their part clear `used`, the others keep the record
      // and only clear `busy`.
      const PartRecord& p = PartsTable[static_cast<size_t>(index)];
      if (!p.used || p.busy == 0) return n;
    }
    // An effect that never ends gives -1, which matches no expected frame count, so the test fails
    // instead of hanging.
    return -1;
  }

  static size_t IndexOf(const std::vector<DrawnQuad>& quads, uint64_t id) {
    for (size_t i = 0; i < quads.size(); ++i)
      if (quads[i].textureId == id) return i;
    return SIZE_MAX;
  }
};

// 300 ms is 18 frames and 255 / 18 rounds down to 14. A frame draws the current alpha and then
// lowers it, so the visible values run 255, 241 and so on down to 17.
TEST_F(PartEffectTest, FadeOutDrawsEachAlphaThenFreesThePart) {
  pictures->Put(1);
  pictures->Put(33);
  links().VisualImageNumbers[1] = 120;
  links().VisualColorFilters[1] = 2;
  Picture(1759, 1);
  StartPartFadeOut(1759, 300);  // step 14
  for (int k = 0; k < 18; ++k) {
    const auto quads = WithTexture(Frame(), Id(1));
    ASSERT_EQ(quads.size(), 1u) << "frame " << k + 1;
    EXPECT_EQ(quads[0].Alpha(), 255 - 14 * k) << "frame " << k + 1;
  }
  // 18 steps of 14 take away 252, leaving 3. That is less than one more step, so the next frame
  // frees the part without drawing it at 3.
  EXPECT_EQ(PartsTable[1759].A, 3);
  const auto last = Frame();
  EXPECT_TRUE(last.empty()) << "freed on the 19th frame";
  EXPECT_EQ(PartsTable[1759].used, 0);
  // Freeing also clears the slot's stored picture number and filter, and releases the slot
  // together with its pending twin, which sits 32 slots higher (1 and 33).
  EXPECT_EQ(links().VisualImageNumbers[1], 0u);
  EXPECT_EQ(links().VisualColorFilters[1], 0);
  EXPECT_EQ(pictures->releases, (std::vector<int>{1, 33}));
}

// Freed parts name their slot from stored records: only 0-19 have a recorded picture, and only
// 0-31 have a pending twin to empty.
TEST_F(PartEffectTest, FreeingTouchesOnlyWhatTheSlotOwns) {
  // Slot 19 has both a record and a twin (51), 25 has a twin (57) but no record, and 40 has
  // neither and is only released itself. The out-of-range -3 and 1000 must release nothing.
  const struct {
    int32_t slot;
    std::vector<int> releases;
  } cases[] = {{19, {19, 51}}, {25, {25, 57}}, {40, {40}}, {-3, {}}, {1000, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    pictures->ClearCalls();
    // Filling every record with a non-zero value first makes a write to the wrong record show up,
    // not just a missing clear of the right one.
    for (uint32_t& n : std::span(links().VisualImageNumbers, kVisualRecordCount)) n = 7;
    for (uint8_t& f : std::span(links().VisualColorFilters, kVisualRecordCount)) f = 1;
    // The slot is written straight into the record after a valid placement, so that numbers no
    // picture could be put in still reach the freeing code.
    Picture(1760, 0).slot = c.slot;
    StartPartFadeOut(1760, 17);  // 255 / 1 frame: freed on the first frame
    Frame();
    EXPECT_EQ(PartsTable[1760].used, 0);
    EXPECT_EQ(pictures->releases, c.releases);
    for (int s = 0; s < kVisualRecordCount; ++s) {
      EXPECT_EQ(links().VisualImageNumbers[s], s == c.slot ? 0u : 7u) << s;
      EXPECT_EQ(links().VisualColorFilters[s], s == c.slot ? 0 : 1) << s;
    }
  }
}

// Unlike the fade-outs, the cover keeps its part: it becomes idle at 255 and goes on being drawn.
// The quad is a black fill, checked by masking off the alpha byte and comparing the colour with 0.
TEST_F(PartEffectTest, CoverFadeRampsToFullAlphaAndStays) {
  SetPart(1755, 800, 600, 0, 0, 0, 0, 0);
  StartCoverFade(300);  // step 14
  std::vector<int> alphas;
  for (int k = 0; k < 22; ++k) {
    const auto quads = Frame();
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].textureId, 0u) << "a fill binds no texture";
    EXPECT_EQ(quads[0].v[0].colour & 0xFFFFFFu, 0u);
    alphas.push_back(quads[0].Alpha());
  }
  // The 19th frame shows 14 * 18 = 252. One more step would pass 255, so the 20th frame shows
  // exactly 255 and the effect is over.
  for (int k = 0; k < 19; ++k) EXPECT_EQ(alphas[static_cast<size_t>(k)], 14 * k) << k;
  for (int k = 19; k < 22; ++k) EXPECT_EQ(alphas[static_cast<size_t>(k)], 255) << k;
  EXPECT_EQ(PartsTable[1755].busy, 0);
}

// An effect ended early by the finish flag stays ended: an idle record only draws.
TEST_F(PartEffectTest, EffectEndedByTheFinishFlagDoesNotStartAgain) {
  SetPart(1755, 800, 600, 0, 0, 0, 0, 0);
  StartCoverFade(300);
  // Three frames bring the fade only to 28, so the 255 seen after the key press can only come from
  // the early finish.
  Frame();
  Frame();
  Frame();
  input->pressed.insert(ActionDecide);
  EXPECT_EQ(Frame()[0].Alpha(), 255);
  EXPECT_EQ(PartsTable[1755].busy, 0);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(Frame()[0].Alpha(), 255) << "idle frame " << k;
  EXPECT_EQ(PartsTable[1755].A, 255);
}

// Sets up a scene with a background (part 1769, slot 4), a character (1759, slot 1) and an overlay
// (1753, slot 6). The background's incoming picture waits in slot 36, the pending twin of 4. The
// three different picture numbers let a test tell which records a transition cleared and which it
// kept.
class BackgroundTransitionTest : public PartEffectTest {
 protected:
  void SetUp() override {
    PartEffectTest::SetUp();
    pictures->Put(4);
    pictures->Put(36);
    // The character is 512 wide and placed at x 64, unlike the full pictures around it.
    pictures->Put(1, 512, 600);
    pictures->Put(6);
    links().VisualImageNumbers[1] = 11;
    links().VisualImageNumbers[4] = 12;
    links().VisualImageNumbers[6] = 13;
    Picture(1769, 4);
    Picture(1759, 1, 512, 600, 64, 0);
    Picture(1753, 6);
  }
  uint64_t outgoing = 0, incoming = 0, chara = 0, overlay = 0;
  // Has to run before the transition starts. Once the incoming picture is committed, slot 4 holds
  // it, and slots 1 and 6 may have been released.
  void Remember() {
    outgoing = Id(4);
    incoming = Id(36);
    chara = Id(1);
    overlay = Id(6);
  }
};

// The wipe is a window of mask levels, 24 wide, that slides down from 255 by 4 a frame and is
// applied to the pending slot 36. Character and overlay are drawn between the two backgrounds, so
// the incoming picture covers them along with the old scene. Exactly four quads means that they
// are not drawn a second time in their own places.
TEST_F(BackgroundTransitionTest, CurtainDrawsTheOldSceneBetweenTheBackgroundsAndClearsItAtTheEnd) {
  Remember();
  StartCurtainTransition(1000, 0);  // step 4, softness 24
  ASSERT_EQ(pictures->masks, (std::vector<std::u16string>{u"EXFADE/curtain_right.op2"}));
  // In frame 70 the window is -21 to 3 and still touches level 0. The next step would put it at
  // -25 to -1, below every mask level, so frame 71 ends the wipe.
  for (int k = 1; k <= 70; ++k) {
    pictures->ClearCalls();
    const auto quads = Frame();
    ASSERT_EQ(quads.size(), 4u) << "frame " << k;
    EXPECT_EQ(quads[0].textureId, outgoing);
    EXPECT_EQ(quads[1].textureId, chara) << "the character lies between the backgrounds";
    EXPECT_EQ(quads[2].textureId, overlay);
    EXPECT_EQ(quads[3].textureId, incoming);
    ASSERT_EQ(pictures->blts.size(), 1u);
    EXPECT_EQ(pictures->blts[0].slot, 36);
    EXPECT_EQ(pictures->blts[0].mask, PartsMask::Mask);
    EXPECT_EQ(pictures->blts[0].lo, 255 - 4 * (k - 1));
    EXPECT_EQ(pictures->blts[0].hi, 255 - 4 * (k - 1) + 24);
  }
  pictures->ClearCalls();
  const auto last = Frame();  // the 71st frame ends the wipe
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].textureId, incoming) << "the committed picture";
  EXPECT_EQ(PartsTable[1769].busy, 0);
  EXPECT_EQ(PartsTable[1769].drawPending, 0);
  // The mask blits leave their alpha in the picture, so the end fills slot 4, which now holds the
  // committed picture, with full alpha.
  EXPECT_EQ(pictures->fills, (std::vector<std::pair<int, int>>{{4, 255}}));
  EXPECT_EQ(stage->charaClears, 1);
  EXPECT_EQ(PartsTable[1759].used, 0);
  EXPECT_EQ(PartsTable[1753].used, 0);
  EXPECT_EQ(links().VisualImageNumbers[1], 0u);
  EXPECT_EQ(links().VisualImageNumbers[6], 0u);
  // The background's own number survives; only the records of the character and overlay that were
  // removed with the old scene are cleared.
  EXPECT_EQ(links().VisualImageNumbers[4], 12u);
  // Both removed parts give up their slot and its pending twin: 1 with 33, 6 with 38. The order of
  // the releases does not matter here.
  for (int slot : {1, 33, 6, 38})
    EXPECT_NE(std::find(pictures->releases.begin(), pictures->releases.end(), slot), pictures->releases.end()) << slot;
}

// With keepChara set, the incoming background is drawn straight after the outgoing one, and the
// character and overlay follow in front of both. They stay in use after the transition ends, and
// the stage is not told to clear its characters.
TEST_F(BackgroundTransitionTest, KeepingTheCharactersDrawsThemInTheirOwnPlace) {
  Remember();
  keepChara = 1;
  StartCurtainTransition(1000, 0);
  const auto quads = Frame();
  ASSERT_EQ(quads.size(), 4u);
  EXPECT_EQ(quads[0].textureId, outgoing);
  EXPECT_EQ(quads[1].textureId, incoming);
  EXPECT_EQ(quads[2].textureId, chara);
  EXPECT_EQ(quads[3].textureId, overlay);
  input->pressed.insert(ActionDecide);
  Frame();
  EXPECT_EQ(PartsTable[1769].busy, 0);
  EXPECT_EQ(stage->charaClears, 0);
  EXPECT_EQ(PartsTable[1759].used, 1);
  EXPECT_EQ(PartsTable[1753].used, 1);
}

// OverlayChangeFlag exempts the overlay alone: the character is still drawn between the
// backgrounds and cleared at the end, while the overlay keeps its part, its place in front and its
// picture number.
TEST_F(BackgroundTransitionTest, AnOverlayBeingChangedIsNeitherRedrawnNorRemoved) {
  Remember();
  OverlayChangeFlag = 1;
  StartCurtainTransition(1000, 0);
  const auto quads = Frame();
  ASSERT_EQ(quads.size(), 4u);
  EXPECT_EQ(quads[0].textureId, outgoing);
  EXPECT_EQ(quads[1].textureId, chara);
  EXPECT_EQ(quads[2].textureId, incoming);
  EXPECT_EQ(quads[3].textureId, overlay) << "in its own place, in front";
  input->pressed.insert(ActionDecide);
  Frame();
  EXPECT_EQ(stage->charaClears, 1);
  EXPECT_EQ(PartsTable[1753].used, 1);
  EXPECT_EQ(links().VisualImageNumbers[6], 13u);
}

// 800 pixels over 60 frames rounds down to 13 a frame. Both pictures move by the same step, with
// the incoming one always 800 to the right of the outgoing one. The -0.5 in the expected edges is
// the half pixel by which the renderer shifts its vertices.
TEST_F(BackgroundTransitionTest, ScrollPushesTheOldPictureOut) {
  Remember();
  StartPartScroll(1769, 800, 1000, 0, 255, 255);  // step -13
  // Frame 62 shows the incoming picture at 800 - 13 * 61 = 7. Another step would overshoot to -6,
  // so frame 63 ends the scroll at exactly 0.
  for (int k = 1; k <= 62; ++k) {
    const auto quads = Frame();
    ASSERT_EQ(quads.size(), 4u) << k;
    EXPECT_EQ(quads[0].textureId, outgoing);
    EXPECT_FLOAT_EQ(quads[0].Left(), -13.0f * static_cast<float>(k - 1) - 0.5f) << k;
    EXPECT_EQ(quads[1].textureId, chara);
    EXPECT_EQ(quads[3].textureId, incoming);
    EXPECT_FLOAT_EQ(quads[3].Left(), 800.0f - 13.0f * static_cast<float>(k - 1) - 0.5f) << k;
  }
  const auto last = Frame();
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].textureId, incoming);
  EXPECT_FLOAT_EQ(last[0].Left(), -0.5f);
  EXPECT_EQ(PartsTable[1769].x, 0);
  EXPECT_EQ(stage->charaClears, 1);
}

// The record belongs to the outgoing picture while the blinds run, so the target alpha of 200 is
// lent to it only while the incoming picture is drawn. It becomes the record's own alpha when the
// effect ends.
TEST_F(BackgroundTransitionTest, BlindsShowTheIncomingPictureAtTheirAlpha) {
  Remember();
  StartBlindsTransition(1769, 300, 16, 0, 200);
  const auto quads = Frame();
  ASSERT_EQ(quads.size(), 4u);
  EXPECT_EQ(quads[0].Alpha(), 255);
  EXPECT_EQ(quads[3].Alpha(), 200);
  EXPECT_EQ(PartsTable[1769].A, 255) << "the record's colour is restored after the draw";
  input->pressed.insert(ActionDown);
  const auto last = Frame();
  EXPECT_EQ(PartsTable[1769].A, 200);
  EXPECT_EQ(last[0].Alpha(), 200);
}

// The rise and the sink each take half the time: 18 frames in 64ths of an alpha level, 255 * 64 /
// 18 = 906. The incoming picture rises first over an outgoing one at full alpha, and only then
// does the outgoing one sink, so the background does not show through halfway.
TEST_F(PartEffectTest, FadeInOfACharacterOverItsPreviousPicture) {
  pictures->Put(1, 512, 600);
  pictures->Put(33, 512, 600);
  const uint64_t outgoing = Id(1), incoming = Id(33);
  Picture(1759, 1, 512, 600, 64, 0);
  // The outgoing picture is drawn from this separate copy of the record. Giving it another x shows
  // that its place comes from the copy and not from the part that is fading in.
  CharaPrevParts[0] = PartsTable[1759];
  CharaPrevParts[0].x = -116;
  StartPartFadeIn(1759, 600);  // rise and sink steps 906
  int frames = 0;
  int lastOutgoing = 255;
  for (int k = 1; k <= 40 && PartsTable[1759].busy; ++k) {
    const auto quads = Frame();
    ++frames;
    // The ending frame is counted but not checked further, because by then the outgoing picture
    // has been dropped and the pending one committed.
    if (PartsTable[1759].busy == 0) break;
    ASSERT_EQ(quads.size(), 2u) << k;
    EXPECT_EQ(quads[0].textureId, outgoing);
    EXPECT_FLOAT_EQ(quads[0].Left(), -116.5f) << "drawn where the previous picture stood";
    EXPECT_EQ(quads[1].textureId, incoming);
    EXPECT_FLOAT_EQ(quads[1].Left(), 63.5f);
    // Frame 19 gives 906 * 18 / 64 = 254, and one more step passes the top, so from frame 20 on
    // the alpha is 255.
    const int expectIn = k <= 19 ? 906 * (k - 1) / 64 : 255;
    EXPECT_EQ(quads[1].Alpha(), expectIn) << k;
    // The sink first shows in frame 21: (16320 - 906) >> 6 = 240. The last value checked is 28 in
    // frame 36, and frame 37 ends the fade.
    const int expectOut = k <= 20 ? 255 : (16320 - 906 * (k - 20)) >> 6;
    EXPECT_EQ(quads[0].Alpha(), expectOut) << k;
    lastOutgoing = quads[0].Alpha();
  }
  EXPECT_EQ(frames, 37);
  EXPECT_GT(lastOutgoing, 14);
  EXPECT_EQ(PartsTable[1759].A, 255);
  EXPECT_EQ(PartsTable[1759].x, 64) << "its own place is kept";
  EXPECT_EQ(Id(1), incoming) << "committed at the end";
}

// A faint outgoing picture over a long fade has a sink step of 0; the fade still ends without
// any input.
TEST_F(PartEffectTest, FadeInWithAZeroSinkStepEndsOnItsOwn) {
  pictures->Put(1);
  pictures->Put(33);
  PartRecord& p = Picture(1759, 1);
  p.A = 10;
  StartPartFadeIn(1759, 65535);  // 3932 frames: 640 / 3932 = 0
  // P[4] holds the sink step. At 0 the outgoing alpha can never be subtracted down to its end, so
  // the fade must have another way to finish.
  ASSERT_EQ(p.P[4], 0);
  // Thousands of frames: only the character band is stepped, without a device frame.
  int n = 0;
  // The cap turns a fade that never ends into a failed check instead of a hang.
  while (p.busy != 0 && n < 20000) {
    // The end of the range is exclusive, hence the + 1. The batch is reset by hand after every
    // pass because no device frame runs here.
    DrawParts(kCharaPartsFirst, kCharaPartsLast + 1);
    ResetSpriteBatch();
    ++n;
  }
  EXPECT_LT(n, 20000) << "never ended";
  EXPECT_EQ(p.busy, 0);
  EXPECT_EQ(p.A, 255);
}

// The level has to cross 255 plus the softness of 24: 279 / 30 frames rounds down to 9. Forward,
// the window falls from 255 and ends in a full picture; in reverse it rises from -24 and ends in
// an empty one, which is why the final fill is 255 in one case and 0 in the other.
TEST_F(PartEffectTest, RuleTransitionRevealsThroughTheRuleMask) {
  const struct {
    int reverse;
    int firstLevel;
    int step;
    int runningFrames;
    int finalAlpha;
  } cases[] = {{0, 255, -9, 32, 255}, {1, -24, 9, 31, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reverse);
    ClearPartsTable();
    pictures->ClearCalls();
    pictures->Put(17);
    Picture(1719, 17);
    StartRuleTransition(24, 500, c.reverse);  // step 9
    for (int k = 0; k < c.runningFrames; ++k) {
      const auto quads = Frame();
      ASSERT_EQ(quads.size(), 1u) << k;
      EXPECT_FLOAT_EQ(quads[0].Left(), -0.5f);
      // The blits are not cleared between frames, so the growing size proves exactly one blit a
      // frame.
      ASSERT_EQ(pictures->blts.size(), static_cast<size_t>(k + 1));
      EXPECT_EQ(pictures->blts.back().slot, 17);
      EXPECT_EQ(pictures->blts.back().mask, PartsMask::RuleWork);
      EXPECT_EQ(pictures->blts.back().lo, c.firstLevel + c.step * k);
      EXPECT_EQ(pictures->blts.back().hi, c.firstLevel + c.step * k + 24);
      EXPECT_EQ(PartsTable[1719].busy, 1);
    }
    Frame();
    EXPECT_EQ(PartsTable[1719].busy, 0);
    EXPECT_EQ(pictures->fills, (std::vector<std::pair<int, int>>{{17, c.finalAlpha}}));
    EXPECT_EQ(pictures->ruleWorkReleases, 1);
    // The part commits its slot in every frame, including the one that ends the transition, hence
    // one more than the running frames.
    EXPECT_EQ(std::count(pictures->commits.begin(), pictures->commits.end(), 17), c.runningFrames + 1);
  }
}

// 800 / 18 frames rounds down to 44, so the window is 792 wide in frame 19 and is set to 800 in
// frame 20.
TEST_F(PartEffectTest, SlideInGrowsTheWindowWhileThePreviousPictureFades) {
  pictures->Put(1);
  pictures->Put(33);
  const uint64_t outgoing = Id(1), incoming = Id(33);
  Picture(1759, 1);
  CharaPrevParts[0] = PartsTable[1759];
  StartPartSlide(1759, 0, 800, 0, 0, 300);  // step 44; the copy's step 2 x 14
  for (int k = 1; k <= 19; ++k) {
    const auto quads = Frame();
    ASSERT_EQ(quads.size(), 2u) << k;
    EXPECT_EQ(quads[0].textureId, outgoing);
    // The copy is faded before it is drawn, so frame 1 already shows 227. It reaches 0 in frame 10
    // but is still drawn, fully transparent, until the slide ends.
    EXPECT_EQ(quads[0].Alpha(), std::max(0, 255 - 28 * k)) << k;
    EXPECT_EQ(quads[1].textureId, incoming);
    EXPECT_FLOAT_EQ(quads[1].v[1].x - quads[1].v[0].x, 44.0f * static_cast<float>(k - 1)) << k;
  }
  const auto last = Frame();
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(PartsTable[1759].width, 800);
  EXPECT_EQ(PartsTable[1759].busy, 0);
  EXPECT_EQ(last[0].textureId, incoming);
}

// When the slide starts at the far edge, the left side of the window moves while the picture stays
// still on screen. So x, srcX and width change together: srcX is x minus the part's own place of
// -225, and width is what remains of 800.
TEST_F(PartEffectTest, SlideFromTheFarEdgeMovesTheWindowStart) {
  pictures->Put(2);
  pictures->Put(34);
  Picture(1763, 2, 800, 600, -225, 0);
  StartPartSlide(1763, 575, -225, 0, 0, 1000);  // step -13
  PartRecord& p = PartsTable[1763];
  Frame();
  // Frame 1 shows the window from 575: source 800 in, width 0.
  EXPECT_EQ(p.x, 575);
  EXPECT_EQ(p.srcX, 800);
  EXPECT_EQ(p.width, 0);
  Frame();
  // One step on, x is 575 - 13 = 562, srcX is 562 + 225 = 787 and 800 - 787 = 13 columns are
  // visible.
  EXPECT_EQ(p.x, 562);
  EXPECT_EQ(p.srcX, 787);
  EXPECT_EQ(p.width, 13);
  input->pressed.insert(ActionDecide);
  Frame();
  EXPECT_EQ(p.x, -225);
  EXPECT_EQ(p.srcX, 0);
  EXPECT_EQ(p.width, 800);
  EXPECT_EQ(p.busy, 0);
}

TEST_F(PartEffectTest, SlideOutShrinksAndFrees) {
  pictures->Put(3);
  pictures->Put(35);
  Picture(1767, 3);
  links().VisualImageNumbers[3] = 9;
  StartPartSlide(1767, 800, 0, 0, 1, 300);  // step -44
  const auto first = Frame();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].textureId, Id(3)) << "the slot's own picture, not the pending one";
  EXPECT_EQ(PartsTable[1767].width, 800);
  Frame();
  EXPECT_EQ(PartsTable[1767].width, 756);
  const int n = RunUntilIdle(1767);
  // Two frames have already run, so the slide takes 20 in all. The 19th shows a width of 800 - 44
  // * 18 = 8, and the 20th passes 0 and frees the part.
  EXPECT_EQ(n, 18);
  EXPECT_EQ(PartsTable[1767].used, 0);
  EXPECT_EQ(links().VisualImageNumbers[3], 0u);
}

TEST_F(PartEffectTest, OverlayFadesRiseThenReplace) {
  // The plain fade spends all its 18 frames on the rise. The dissolve halves its 36, so both rise
  // by the same 906, and the dissolve then needs a second half in which the old overlay sinks.
  const struct {
    const char* name;
    bool dissolve;
    int ms;
    int runningFrames;
  } cases[] = {{"overlay fade", false, 300, 19}, {"overlay dissolve", true, 600, 36}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearPartsTable();
    pictures->Put(6);
    pictures->Put(38);
    const uint64_t outgoing = Id(6), incoming = Id(38);
    Picture(1753, 6);
    if (c.dissolve) StartOverlayDissolve(255, c.ms, 255);
    else StartOverlayFade(255, c.ms, 255);
    for (int k = 1; k <= c.runningFrames; ++k) {
      const auto quads = Frame();
      ASSERT_EQ(quads.size(), 2u) << k;
      EXPECT_EQ(quads[0].textureId, outgoing);
      EXPECT_EQ(quads[1].textureId, incoming);
      EXPECT_EQ(quads[1].Alpha(), k <= 19 ? 906 * (k - 1) / 64 : 255) << k;
      // Past frame 19 the dissolve lowers the outgoing overlay, so its alpha is pinned to 255 only
      // during the rise.
      if (!c.dissolve || k <= 19) {
        EXPECT_EQ(quads[0].Alpha(), 255) << k;
      }
    }
    const auto last = Frame();
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].textureId, incoming);
    EXPECT_EQ(last[0].Alpha(), 255);
    EXPECT_EQ(PartsTable[1753].busy, 0);
  }
}

// The decoration belongs to the background that PulsePartIndex names. During the cross-fade it is
// cut from the incoming picture and drawn after it, so the four pieces carry the new texture.
TEST_F(PartEffectTest, CrossFadeCarriesThePulsingDecoration) {
  pictures->Put(4);
  pictures->Put(36);
  Picture(1769, 4);
  PulsePartIndex = 1769;
  StartPartFadeOutTinted(1769, 300);  // rise 906
  const auto quads = Frame();
  // Outgoing, incoming, then the four pieces drawn from the incoming copy.
  ASSERT_EQ(quads.size(), 6u);
  EXPECT_EQ(quads[1].textureId, Id(36));
  for (size_t i = 2; i < 6; ++i) EXPECT_EQ(quads[i].textureId, Id(36)) << i;
  const int n = RunUntilIdle(1769);
  EXPECT_EQ(n, 19) << "the phase is reached in frame 19, the next frame ends";
}

// The frame count the look-ahead passes for a background's tinted fade is the one the updater takes,
// over the layer's tints and lengths (a transparent tint, a step rounded down, a step of one).
TEST_F(PartEffectTest, TintedFadeEndsInTheFramesItIsCountedFor) {
  struct Case {
    uint8_t tint;
    int32_t ms;
  };
  for (const Case& c : {Case{255, 500}, Case{255, 300}, Case{200, 1000}, Case{1, 500}, Case{0, 500}, Case{255, 16},
                        Case{128, 5000}}) {
    SCOPED_TRACE("tint " + std::to_string(c.tint) + ", " + std::to_string(c.ms) + " ms");
    ClearPartsTable();
    pictures->Put(4);
    pictures->Put(36);
    // Set before the start call, so that the fade is started with this tint.
    links().LayerTints[0] = c.tint;  // the background's alpha
    Picture(BackgroundPart, 4);
    StartPartFadeOutTinted(BackgroundPart, c.ms);
    EXPECT_EQ(RunUntilIdle(BackgroundPart), PartFadeTintedFrames(c.tint, c.ms));
  }
}

// The frame count the look-ahead holds a wipe in for is the one the updater takes, for slides in
// from each edge over a step rounded down, a step of one, a single frame and an empty distance;
// and a slide in from the far edge leaves the part at its own place on its axis in that frame,
// wherever it was put in the frames before.
TEST_F(PartEffectTest, SlideInEndsInTheFramesItIsCountedFor) {
  struct Case {
    int32_t from, to, axis, ms;
  };
  // These rows cover the edge cases: 512 over 48 frames rounds down to 10, 5 pixels over 60 frames
  // would divide to 0, 16 ms is shorter than one frame, and 7 to 7 has no distance at all.
  for (const Case& c : {Case{0, 800, 0, 300}, Case{512, 0, 1, 800}, Case{-134, 466, 2, 1000}, Case{466, -134, 3, 800},
                        Case{600, 0, 3, 300}, Case{0, 5, 2, 1000}, Case{40, 0, 1, 16}, Case{7, 7, 3, 300}}) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to) + " on axis " + std::to_string(c.axis) + ", " +
                 std::to_string(c.ms) + " ms");
    ClearPartsTable();
    pictures->Put(2);
    pictures->Put(34);
    Picture(1763, 2);
    PartRecord& p = PartsTable[1763];
    const bool vertical = c.axis >= 2;
    // A reference into the live record, so the writes in the frame loop below reach the part
    // itself, on whichever axis it slides.
    int16_t& position = vertical ? p.y : p.x;
    // The smaller end of the slide is the part's own place, whichever edge the slide comes from.
    position = static_cast<int16_t>(std::min(c.from, c.to));
    const int16_t home = position;
    StartPartSlide(1763, c.from, c.to, c.axis, 0, c.ms);
    const int32_t frames = PartSlideFrames(c.from, c.to, c.ms);
    int n = 0;
    while (p.busy != 0 && n < 10000) {
      position = 1;  // a path's point, before the parts are drawn
      Frame();
      ++n;
    }
    EXPECT_EQ(n, frames);
    if (c.from >= c.to) EXPECT_EQ(position, home) << "the far edge's slide puts the part back in its last frame";
    else EXPECT_EQ(position, 1) << "the near edge's slide leaves the place alone";
  }
}

// The frames a background's mask wipe holds its command for are the ones the updater takes, over
// long and short times, a step rounded down and a single frame.
TEST_F(PartEffectTest, MaskWipesEndInTheFramesTheyAreCountedFor) {
  const struct {
    const char* name;
    std::function<void(int32_t)> start;
    std::function<int32_t(int32_t)> frames;
  } kinds[] = {
      {"curtain", [](int32_t ms) { StartCurtainTransition(ms, 1); }, CurtainTransitionFrames},
      {"blinds", [](int32_t ms) { StartBlindsTransition(BackgroundPart, ms, 32, 1, 255); }, BlindsTransitionFrames},
      {"side blinds", [](int32_t ms) { StartDirectionalBlindsTransition(BackgroundPart, ms, 2, 255); },
       DirectionalBlindsTransitionFrames},
  };
  for (const auto& k : kinds) {
    for (int32_t ms : {800, 1000, 300, 70, 16, 5000}) {
      SCOPED_TRACE(std::string(k.name) + ", " + std::to_string(ms) + " ms");
      ClearPartsTable();
      pictures->Put(4);
      pictures->Put(36);
      Picture(BackgroundPart, 4);
      k.start(ms);
      EXPECT_EQ(RunUntilIdle(BackgroundPart), k.frames(ms));
    }
  }
}

// Piece 1 is 148 wide in one phase and three quarters of that, 111, in the other. Every frame
// draws the background followed by four pieces, so quads[1] is piece 1 and quads[3] is piece 3.
TEST_F(PartEffectTest, PulsingDecorationFlipsEveryTwentyFrames) {
  pictures->Put(4, 800, 1024);
  Picture(1769, 4);
  PulsePartIndex = 1769;
  std::vector<float> piece1;
  for (int k = 1; k <= 41; ++k) {
    const auto quads = Frame();
    ASSERT_EQ(quads.size(), 5u);
    piece1.push_back(quads[1].v[1].x - quads[1].v[0].x);
    // Piece 3 is turned by 16 degrees about its own pivot.
    EXPECT_NE(quads[3].v[0].y, quads[3].v[1].y);
  }
  EXPECT_FLOAT_EQ(piece1[0], 148.0f);
  // Index 18 is the 19th frame, the last of the first phase. The flips come in frames 20 and 40,
  // at indices 19 and 39.
  EXPECT_FLOAT_EQ(piece1[18], 148.0f);
  EXPECT_FLOAT_EQ(piece1[19], 111.0f) << "frame 20 flips the phase";
  EXPECT_FLOAT_EQ(piece1[38], 111.0f);
  EXPECT_FLOAT_EQ(piece1[39], 148.0f);
  // An index that matches no part switches the decoration off, leaving only the background.
  PulsePartIndex = -1;
  EXPECT_EQ(Frame().size(), 1u);
}

// An outward wipe works on the overlay's own slot 6, not on a pending picture, and its level rises
// from 0. The step of 256 clears the whole range at once, so the first frame is still drawn and
// the second removes the part.
TEST_F(PartEffectTest, OverlayBlindsOutRemovesTheOverlay) {
  pictures->Put(6);
  pictures->Put(38);
  links().VisualImageNumbers[6] = 77;
  Picture(1753, 6);
  StartOverlayDirectionalBlinds(17, 3);  // one frame: step 256
  EXPECT_EQ(pictures->masks, (std::vector<std::u16string>{u"EXFADE/blind_down.op2"}));
  const auto first = Frame();
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(pictures->blts.size(), 1u);
  EXPECT_EQ(pictures->blts[0].slot, 6);
  EXPECT_EQ(pictures->blts[0].lo, 0);
  EXPECT_EQ(pictures->blts[0].hi, 1);
  EXPECT_TRUE(Frame().empty());
  EXPECT_EQ(PartsTable[1753].used, 0);
  EXPECT_EQ(links().VisualImageNumbers[6], 0u);
  EXPECT_EQ(pictures->releases, (std::vector<int>{6, 38}));
}

// Once the finish flag has ended an effect, the idle record only draws: every kind leaves its
// end state exactly as it is in the frames after.
TEST_F(PartEffectTest, EndedEffectsStayAtTheirEndState) {
  const struct {
    const char* name;
    int index;
    std::function<void()> start;
  } cases[] = {
      {"curtain", 1769, [] { StartCurtainTransition(1000, 0); }},
      {"blinds", 1769, [] { StartBlindsTransition(1769, 1000, 16, 0, 200); }},
      {"side blinds", 1753, [] { StartDirectionalBlindsTransition(1753, 1000, 1, 255); }},
      {"fade in", 1759, [] { StartPartFadeIn(1759, 1000); }},
      {"cover fade", 1755, [] { StartCoverFade(1000); }},
      {"rule", 1719, [] { StartRuleTransition(24, 1000, 0); }},
      {"slide in", 1763, [] { StartPartSlide(1763, 0, 800, 0, 0, 1000); }},
      {"slide in on a part without an outgoing copy", 1769, [] { StartPartSlide(1769, 600, 0, 2, 0, 1000); }},
      {"overlay fade", 1753, [] { StartOverlayFade(200, 1000, 255); }},
      {"scroll", 1769, [] { StartPartScroll(1769, -800, 1000, 0, 255, 255); }},
      {"cross-fade", 1767, [] { StartPartFadeOutTinted(1767, 1000); }},
      {"overlay dissolve", 1753, [] { StartOverlayDissolve(255, 1000, 128); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearPartsTable();
    CharaPrevParts = {};
    // Every picture slot used by the cases is filled together with its pending twin, so that each
    // effect finds an incoming picture to commit.
    for (int slot : {1, 2, 3, 4, 6, 17}) {
      pictures->Put(slot, 64, 64);
      pictures->Put(slot + 32, 64, 64);
    }
    // Maps the part to its picture slot. For the character parts the integer division gives 1759
    // slot 1, 1763 slot 2 and 1767 slot 3; the cover, 1755, also comes out as slot 1.
    Picture(c.index, c.index == 1719 ? 17 : c.index == 1753 ? 6 : c.index == 1769 ? 4 : (c.index - 1756) / 4 + 1);
    c.start();
    // Two frames put the effect under way, so that the key press ends it early.
    Frame();
    Frame();
    input->pressed.insert(ActionDecide);
    Frame();
    const PartRecord ended = PartsTable[static_cast<size_t>(c.index)];
    ASSERT_EQ(ended.busy, 0);
    for (int k = 0; k < 3; ++k) {
      const auto quads = Frame();
      // The whole record is compared byte by byte, so a counter or step that still moved would be
      // caught even if nothing changed on screen.
      EXPECT_EQ(std::memcmp(&PartsTable[static_cast<size_t>(c.index)], &ended, sizeof ended), 0) << "frame " << k;
      EXPECT_EQ(quads.size(), 1u) << "frame " << k;
    }
    // A copy of the outgoing picture that was still in use would be drawn beside the part, so it
    // must be gone once the effect has ended.
    for (const PartRecord& prev : CharaPrevParts) EXPECT_EQ(prev.used, 0);
  }
}

// The record an effect and the zoom, rotation and move of its part leave at their end, worked out
// at once without drawing (what a snapshot taken while they still run keeps), is the record the
// updaters leave when they run them out frame by frame, or when the finish flag ends the effect;
// an effect whose end frees the part is told as such.
TEST_F(PartEffectTest, FinishedRecordIsTheRecordTheUpdatersLeaveAtTheEnd) {
  const struct {
    const char* name;
    int index;
    std::function<void()> start;
    bool stays;
  } cases[] = {
      {"curtain", 1769, [] { StartCurtainTransition(1000, 0); }, true},
      {"blinds", 1769, [] { StartBlindsTransition(1769, 1000, 16, 0, 200); }, true},
      {"side blinds", 1753, [] { StartDirectionalBlindsTransition(1753, 1000, 1, 255); }, true},
      {"fade in", 1759, [] { StartPartFadeIn(1759, 1000); }, true},
      {"cover fade", 1755, [] { StartCoverFade(1000); }, true},
      {"rule", 1719, [] { StartRuleTransition(24, 1000, 0); }, true},
      {"slide in", 1763, [] { StartPartSlide(1763, 0, 800, 0, 0, 1000); }, true},
      {"slide in from the far edge", 1769, [] { StartPartSlide(1769, 600, 0, 2, 0, 1000); }, true},
      {"overlay fade", 1753, [] { StartOverlayFade(200, 1000, 255); }, true},
      {"scroll", 1769, [] { StartPartScroll(1769, -800, 1000, 0, 255, 255); }, true},
      {"cross-fade", 1767, [] { StartPartFadeOutTinted(1767, 1000); }, true},
      {"overlay dissolve", 1753, [] { StartOverlayDissolve(255, 1000, 128); }, true},
      {"fade out", 1759, [] { StartPartFadeOut(1759, 1000); }, false},
      {"slide out", 1767, [] { StartPartSlide(1767, 800, 0, 0, 1, 1000); }, false},
      {"overlay blinds out", 1753, [] { StartOverlayBlinds(1000, 0, 16); }, false},
      {"overlay side blinds out", 1753, [] { StartOverlayDirectionalBlinds(1000, 3); }, false},
      {"move", 1759, [] { StartPartMove(1759, 0, 0, 120, -40, 1000); }, true},
      {"zoom", 1763, [] { StartPartZoom(1763, 100, 100, 150, 80, 1000); }, true},
      {"turn toward a smaller angle", 1767, [] { StartPartRotate(1767, 90, -30, 1000); }, true},
      {"a glide under a fade-in", 1759,
       [] {
         StartPartFadeIn(1759, 500);
         StartPartMove(1759, 0, 0, -150, 0, 1000);
       },
       true},
  };
  // A part can be animated without an effect, so `busy` alone does not tell whether anything is
  // still to come.
  const auto running = [](const PartRecord& p) {
    return p.used && (p.busy || p.zoomActive || p.rotateActive || p.moveActive);
  };
  for (const auto& c : cases) {
    for (const bool byFlag : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (byFlag ? ", ended by the finish flag" : ", run out"));
      ClearPartsTable();
      CharaPrevParts = {};
      input->pressed.clear();
      for (int slot : {1, 2, 3, 4, 6, 17}) {
        pictures->Put(slot, 64, 64);
        pictures->Put(slot + 32, 64, 64);
      }
      Picture(c.index, c.index == 1719 ? 17 : c.index == 1753 ? 6 : c.index == 1769 ? 4 : (c.index - 1756) / 4 + 1);
      c.start();
      Frame();
      Frame();
      // A copy, because FinishedPartRecord writes the end state into the record it is given, while
      // the table's own record has to run on normally for the comparison.
      PartRecord finished = PartsTable[static_cast<size_t>(c.index)];
      ASSERT_TRUE(running(finished)) << "still running when the record is worked out";
      EXPECT_EQ(FinishedPartRecord(c.index, finished), c.stays);
      if (byFlag) input->pressed.insert(ActionDecide);
      // 200 frames leave room for the longest case, the curtain, which needs 71 for its 1000 ms.
      // The press is cleared after the first frame, so it acts once.
      for (int n = 0; n < 200 && running(PartsTable[static_cast<size_t>(c.index)]); ++n) {
        Frame();
        input->pressed.clear();
      }
      const PartRecord& ended = PartsTable[static_cast<size_t>(c.index)];
      ASSERT_FALSE(running(ended));
      EXPECT_EQ(ended.used != 0, c.stays);
      // A part that was freed has no end state to compare; for those cases only the return value
      // and `used` matter.
      if (!c.stays || !ended.used) continue;
      // Compares the fields that place, crop, colour and turn the part, with the scales following
      // as floats. Leftover working values, such as counters and steps, may differ and are left
      // out.
      EXPECT_EQ((std::vector<int>{ended.used, ended.effect, ended.busy, ended.slot, ended.x, ended.y, ended.srcX,
                                  ended.srcY, ended.width, ended.height, ended.A, ended.R, ended.G, ended.B,
                                  ended.angle}),
                (std::vector<int>{finished.used, finished.effect, finished.busy, finished.slot, finished.x, finished.y,
                                  finished.srcX, finished.srcY, finished.width, finished.height, finished.A,
                                  finished.R, finished.G, finished.B, finished.angle}));
      EXPECT_EQ((std::vector<float>{ended.scaleX, ended.scaleY}), (std::vector<float>{finished.scaleX, finished.scaleY}));
    }
  }
}

TEST_F(PartEffectTest, PlainPartsCommitOnlySlotsThatHaveAPendingTwin) {
  const struct {
    int32_t slot;
    // The pending twin is the slot plus 32, so 31 is the last slot that has one. -32 is included
    // because adding 32 gives 0, a valid slot number, so a check on the twin alone would let it
    // through.
    bool commits;
  } cases[] = {{0, true}, {4, true}, {31, true}, {32, false}, {40, false}, {-5, false}, {-32, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    ClearPartsTable();
    pictures->ClearCalls();
    Picture(10, 0).slot = c.slot;
    Frame();
    EXPECT_EQ(pictures->commits.size(), c.commits ? 1u : 0u);
  }
}

// A fixed part ignores its scale and angle: a 100 by 100 picture at 10, 10 keeps its corners at
// 9.5 and 109.5 despite a scale of 200 and a turn of 30 degrees. It also does not commit its slot.
// The effect numbers in the loop draw nothing at all, even though the part is in use.
TEST_F(PartEffectTest, FixedAndHiddenKinds) {
  pictures->Put(1);
  PartRecord& fixed = Picture(1759, 1, 100, 100, 10, 10);
  fixed.effect = EffectFixed;
  fixed.scaleX = 200.0f;
  fixed.angle = 30;
  const auto quads = Frame();
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_FLOAT_EQ(quads[0].v[0].x, 9.5f) << "untransformed";
  EXPECT_FLOAT_EQ(quads[0].v[3].y, 109.5f);
  EXPECT_TRUE(pictures->commits.empty());
  for (uint8_t kind : {2, 5, 9, 22, 255}) {
    fixed.effect = kind;
    EXPECT_TRUE(Frame().empty()) << int{kind};
  }
}

TEST_F(PartEffectTest, EveryFinishConditionEndsEveryEffectInTheSameFrame) {
  const struct {
    const char* name;
    // The action receives the fixture as an argument because it has to change the harness's input
    // and settings.
    std::function<void(PartEffectTest&)> give;
    bool finishes;
  } cases[] = {
      {"decide pressed", [](PartEffectTest& t) { t.input->pressed.insert(ActionDecide); }, true},
      {"down pressed", [](PartEffectTest& t) { t.input->pressed.insert(ActionDown); }, true},
      {"skip held", [](PartEffectTest& t) { t.input->down.insert(ActionSkipHold); }, true},
      {"left click", [](PartEffectTest& t) { t.input->leftClick = true; }, true},
      {"wheel backward", [](PartEffectTest& t) { t.input->wheelBack = true; }, true},
      {"skip mode", [](PartEffectTest& t) { t.skipMode = 1; }, true},
      {"effects off", [](PartEffectTest& t) { t.effectsOn = 0; }, true},
      {"auto pressed", [](PartEffectTest& t) { t.input->pressed.insert(ActionAuto); }, false},
      {"decide during a page turn",
       [](PartEffectTest& t) {
         t.input->pressed.insert(ActionDecide);
         PageTurnFlag = 1;
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearPartsTable();
    // Held keys, skip mode, the effects setting and the page-turn flag outlast a frame, so they
    // are put back by hand before each case. Otherwise the cases that must not finish would
    // inherit a reason to do so.
    skipMode = 0;
    input->down.clear();
    effectsOn = 1;
    PageTurnFlag = 0;
    pictures->Put(1);
    pictures->Put(33);
    Picture(1759, 1);
    Picture(1755, 0);
    StartPartFadeOut(1759, 1000);
    StartCoverFade(1000);
    // One normal frame first, so that both effects are running when the condition arrives.
    Frame();
    c.give(*this);
    Frame();
    // The two effects show their end differently: the fade-out frees its part, while the cover
    // stays in use and becomes idle.
    EXPECT_EQ(PartsTable[1759].used == 0, c.finishes);
    EXPECT_EQ(PartsTable[1755].busy == 0, c.finishes);
    EXPECT_EQ(FinishEffectsFlag, c.finishes ? 1 : 0);
  }
  // The last case leaves this global set, and it would keep later tests from finishing their
  // effects early.
  PageTurnFlag = 0;
}

TEST_F(PartEffectTest, AnimationSteppers) {
  pictures->Put(1);
  PartRecord& p = Picture(1759, 1);
  // A rotation from 90 to 0 keeps its angles positive.
  StartPartRotate(1759, 90, 0, 67);  // 4 frames
  std::vector<int> angles;
  for (int k = 0; k < 5; ++k) {
    Frame();
    angles.push_back(p.angle);
  }
  // The turn is moved up by 360, so it runs from 450 to 360. The steps are 22.5 degrees, and the
  // fourth frame goes straight to the target instead of showing the three-quarter point. The fifth
  // frame shows that the angle then stays.
  EXPECT_EQ(angles, (std::vector<int>{450, 428, 405, 360, 360}));
  EXPECT_EQ(p.rotateActive, 0);
  StartPartRotate(1759, 0, 90, 67);
  angles.clear();
  for (int k = 0; k < 4; ++k) {
    Frame();
    angles.push_back(p.angle);
  }
  EXPECT_EQ(angles, (std::vector<int>{0, 22, 45, 90}));

  // A move shows its start at the first step and ends on its target.
  StartPartMove(1759, 0, 0, 100, -50, 50);  // 3 frames
  std::vector<std::pair<int, int>> at;
  for (int k = 0; k < 3; ++k) {
    Frame();
    at.emplace_back(p.x, p.y);
  }
  // A third of the way is 33 and -16, the fractions being dropped toward zero. The third frame
  // lands on the target instead of showing two thirds.
  EXPECT_EQ(at, (std::vector<std::pair<int, int>>{{0, 0}, {33, -16}, {100, -50}}));
  EXPECT_EQ(p.moveActive, 0);
  // With no frames it ends at once; a repeating move starts over.
  p.moveActive = 1;
  p.moveFrames = 0;
  p.moveCounter = 0;
  p.moveToX = 7;
  p.moveToY = 8;
  Frame();
  EXPECT_EQ(p.x, 7);
  EXPECT_EQ(p.moveActive, 0);
  StartPartMove(1759, 0, 0, 20, 0, 34);  // 2 frames
  p.moveRepeat = 1;
  std::vector<int> xs;
  for (int k = 0; k < 4; ++k) {
    Frame();
    xs.push_back(p.x);
  }
  // A repeating move starts over in the frame that would have landed on the target, so 20 is never
  // shown and the move stays active.
  EXPECT_EQ(xs, (std::vector<int>{0, 10, 0, 10}));
  EXPECT_EQ(p.moveActive, 1);
  p.moveActive = 0;

  // A zoom lands exactly on its targets; an axis that does not change is done at once.
  // The end comes from reaching the target, not from the frame count: three float steps of
  // 33.333332 fall just short of 200, so the fourth frame lands on it.
  StartPartZoom(1759, 100, 100, 200, 100, 50);  // 3 frames
  // Unlike the turn and the move, a zoom takes its first step before the first frame is drawn, so
  // the start value of 100 is not seen.
  std::vector<float> scales;
  for (int k = 0; k < 4; ++k) {
    Frame();
    scales.push_back(p.scaleX);
    EXPECT_EQ(p.scaleY, 100.0f);
  }
  EXPECT_NEAR(scales[0], 133.333f, 0.01f);
  EXPECT_NEAR(scales[1], 166.667f, 0.01f);
  EXPECT_NEAR(scales[2], 200.0f, 0.001f);
  EXPECT_LT(scales[2], 200.0f);
  EXPECT_EQ(scales[3], 200.0f);
  EXPECT_EQ(p.zoomActive, 0);
  StartPartZoom(1759, 50, 100, 150, 100, 1000);
  for (int k = 0; k < 100 && p.zoomActive; ++k) Frame();
  EXPECT_EQ(p.scaleX, 150.0f);
  EXPECT_EQ(p.zoomActive, 0);
}

// The frames an animation still runs, counted from its record, are the frames its stepper takes
// to end it: from its start and part of the way in, a zoom whose float steps fall short of its
// target included. A repeating move never ends and counts none.
TEST_F(PartEffectTest, FramesLeftAreTheFramesTheSteppersTakeToTheEnd) {
  const struct {
    const char* name;
    std::function<void()> start;
    // A counting function and a pointer to the matching active flag let one loop serve zooms,
    // turns and moves.
    uint32_t (*left)(const PartRecord&);
    uint8_t PartRecord::*active;
  } cases[] = {
      {"a zoom three steps fall short of", [] { StartPartZoom(1759, 100, 100, 200, 100, 50); }, ZoomFramesLeft,
       &PartRecord::zoomActive},
      {"a zoom on both axes", [] { StartPartZoom(1759, 100, 100, 164, 67, 800); }, ZoomFramesLeft,
       &PartRecord::zoomActive},
      {"a turn toward a smaller angle", [] { StartPartRotate(1759, 90, -30, 500); }, RotateFramesLeft,
       &PartRecord::rotateActive},
      {"a move", [] { StartPartMove(1759, 0, 0, 40, 10, 800); }, MoveFramesLeft, &PartRecord::moveActive},
      {"a move without frames", [] { StartPartMove(1759, 0, 0, 40, 10, 0); }, MoveFramesLeft,
       &PartRecord::moveActive},
  };
  pictures->Put(1);
  for (const auto& c : cases) {
    // The count is taken at the start, one frame in and five frames in. Short animations may be
    // over by then, and those combinations are skipped below.
    for (int stepped : {0, 1, 5}) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(stepped) + " frames in");
      PartRecord& p = Picture(1759, 1);
      c.start();
      for (int k = 0; k < stepped && p.*c.active; ++k) Frame();
      if (!(p.*c.active)) continue;
      // Must be read before the loop that follows runs the animation out. For the 50 ms zoom it
      // has to be 4 at the start and not 3, because the float steps fall just short of the target.
      const uint32_t left = c.left(p);
      uint32_t frames = 0;
      for (; frames < 200 && p.*c.active; ++frames) Frame();
      EXPECT_EQ(left, frames);
      EXPECT_EQ(c.left(p), 0u) << "once it has ended";
    }
  }
  PartRecord& p = Picture(1759, 1);
  StartPartMove(1759, 0, 0, 20, 0, 34);
  p.moveRepeat = 1;
  EXPECT_EQ(MoveFramesLeft(p), 0u) << "a repeating move";
}

// A skipped frame moves the effects on by a full step but neither clears, draws nor presents, so
// skipping keeps the timing. The fade loses 3 * 14 and the rule level, held in P[0], falls by 3 *
// 9.
TEST_F(PartEffectTest, SkippedFramesAdvanceEffectsWithoutDrawing) {
  pictures->Put(1);
  pictures->Put(17);
  Picture(1759, 1);
  Picture(1719, 17);
  StartPartFadeOut(1759, 300);
  StartRuleTransition(24, 500, 0);
  skipDraw = 1;
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(Frame().empty());
  EXPECT_EQ(device->Presents, 0u);
  EXPECT_EQ(device->Clears, 0u);
  EXPECT_EQ(PartsTable[1759].A, 255 - 3 * 14);
  EXPECT_EQ(PartsTable[1719].P[0], 255 - 3 * 9);
  EXPECT_TRUE(pictures->blts.empty()) << "the mask is not applied to a frame nobody sees";
  skipDraw = 0;
  const auto quads = Frame();
  // The first drawn frame continues from the advanced state, at 213 instead of 255, and applies
  // the rule mask once, for itself only.
  EXPECT_EQ(WithTexture(quads, Id(1))[0].Alpha(), 255 - 3 * 14);
  EXPECT_EQ(pictures->blts.size(), 1u);
}

}  // namespace
}  // namespace velmora
