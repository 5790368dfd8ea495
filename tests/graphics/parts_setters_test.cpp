// The part setters: the fields each writes, the wait for an idle part, the mask pictures.
#include <climits>
#include <functional>
#include <optional>

#include "graphics/parts_harness.h"

namespace velmora {
namespace {

using test::PartsHarness;

// Checks what the part setters leave in a part's record: effect code, parameters, tints, window,
// and the mask picture they ask for. The main test runs a table of cases: it sets up a record,
// alters it, makes the call and compares. Later tests cover free records, a record still busy, and
// a program that ends during the wait. The part tables, mask list and frame counter are shared
// state, so a test that runs several cases clears what the next one relies on. Effect setters wait
// for busy to clear; the zoom, rotate and move setters do not.
constexpr int kAny = INT_MIN;

struct SetterCase {
  const char* name;
  // Must be the part that the call really writes. Setters without an index argument pick the part
  // themselves: 1719 for the rule transition, 1755 for the cover fade, 1769 for the curtain and
  // 1753 for the overlay effects.
  int index;
  std::function<void(PartRecord&)> prepare;  // on the used record before the call
  std::function<void()> call;
  uint8_t effect;
  // The record's parameters are 16-bit, so INT_MIN cannot collide with a value that a case really
  // expects.
  std::array<int, 8> P;  // kAny: not checked
  int drawPending;       // -1: not checked
  std::u16string mask;   // empty: no mask loaded
  // For fields outside the common columns; nullptr makes an empty function, which the loop tests
  // for before calling.
  std::function<void(const PartRecord&)> extra;
};

// Keeps the record as Picture set it up, at alpha 255. The 300 ms fade out depends on that: 255 /
// 18 frames gives its step of 14.
void Opaque(PartRecord&) {}

class PartSetterTest : public PartsHarness {
 protected:
  // The frame object comes from the harness, so the base SetUp has to run before its render flag
  // is changed.
  void SetUp() override {
    PartsHarness::SetUp();
    frame->render = false;
  }
};

// A step that would round to zero is raised to 1, since a zero step would not move the effect at
// all. Alpha 10 over 60 frames gives 0 and becomes 1, and a scroll of 5 over 60 frames becomes -1.
// The scroll step has the opposite sign to the distance: 800 / 60 = 13, stored as -13.
TEST_F(PartSetterTest, EachSetterWritesItsEffect) {
  // Steps are divided by the frame count and lose their fraction. The first rule case has 500 ms,
  // so 30 frames, and (255 + 24) / 30 = 9. Fades scale alpha by 64: 255 x 64 = 16320, over 36
  // frames is 453, which fade in doubles to 906. At 17 ms, one frame, the doubled step of 32640 is
  // capped at 16320. Plain blinds spread 256 over at least two frames, so 17 ms gives 128, while
  // side blinds accept one frame and give 256. Overlay dissolve takes an alpha first, so its 300
  // is held to 255.
  const SetterCase cases[] = {
      {"rule 500 ms", 1719, Opaque, [] { StartRuleTransition(24, 500, 0); }, 10,
       {255, 9, 0, 24, 0, kAny, kAny, kAny}, -1, u"", nullptr},
      {"rule reverse, softness clamped to 128", 1719, Opaque, [] { StartRuleTransition(300, 17, 1); }, 10,
       {-128, 383, 0, 128, 1, kAny, kAny, kAny}, -1, u"", nullptr},
      {"rule softness raised to 1", 1719, [](PartRecord& p) { p.A = 9; }, [] { StartRuleTransition(0, 1000, 0); }, 10,
       {255, 4, 0, 1, 0, kAny, kAny, kAny}, -1, u"", [](const PartRecord& p) { EXPECT_EQ(p.A, 255); }},
      {"cover fade in one frame", 1755, [](PartRecord& p) { p.A = 77; }, [] { StartCoverFade(17); }, 8,
       {0, 255, 255, kAny, kAny, kAny, kAny, kAny}, -1, u"",
       [](const PartRecord& p) {
         // The cover fade turns the colour black but must not touch alpha, so an unusual 77 is put
         // there beforehand. The channels are unsigned, so a sum of 0 means that all three are 0.
         EXPECT_EQ(p.A, 77);
         EXPECT_EQ(p.R + p.G + p.B, 0);
       }},
      {"curtain left over 1000 ms", 1769, Opaque, [] { StartCurtainTransition(1000, 1); }, 4,
       {255, 4, 0, 24, kAny, kAny, kAny, kAny}, 1, u"EXFADE/curtain_left.op2", nullptr},
      {"curtain in an unknown direction loads no mask", 1769, Opaque, [] { StartCurtainTransition(1000, 7); }, 4,
       {255, 4, 0, 24, kAny, kAny, kAny, kAny}, 1, u"", nullptr},
      {"fade out 300 ms", 1759, Opaque, [] { StartPartFadeOut(1759, 300); }, 6,
       {14, kAny, kAny, kAny, kAny, kAny, kAny, kAny}, -1, u"", nullptr},
      {"fade out of a faint part still steps", 1753, [](PartRecord& p) { p.A = 10; },
       [] { StartPartFadeOut(1753, 1000); }, 6, {1, kAny, kAny, kAny, kAny, kAny, kAny, kAny}, -1, u"", nullptr},
      {"fade in 600 ms", 1759, Opaque, [] { StartPartFadeIn(1759, 600); }, 7, {906, 0, 0, 0, 906, kAny, kAny, kAny},
       -1, u"", nullptr},
      {"fade in 17 ms is capped at the full alphas", 1769, [](PartRecord& p) { p.A = 100; },
       [] { StartPartFadeIn(1769, 17); }, 7, {16320, 0, 0, 0, 6400, kAny, kAny, kAny}, -1, u"", nullptr},
      {"fade in from nothing", 1763, [](PartRecord& p) { p.A = 0; }, [] { StartPartFadeIn(1763, 300); }, 7,
       {1812, 0, 0, 0, 0, kAny, kAny, kAny}, -1, u"", nullptr},
      {"cross-fade 300 ms", 1769, Opaque, [] { StartPartFadeOutTinted(1769, 300); }, 17,
       {906, 0, 0, 0, kAny, kAny, kAny, kAny}, -1, u"", nullptr},
      {"overlay dissolve", 1753, Opaque, [] { StartOverlayDissolve(300, 600, 128); }, 18,
       {906, 0, 0, 8192, 16320, kAny, kAny, kAny}, -1, u"", nullptr},
      {"overlay fade", 1753, Opaque, [] { StartOverlayFade(100, 1000, 0); }, 15, {106, 0, 0, 0, 6400, kAny, kAny, kAny},
       -1, u"", nullptr},
      {"blinds 17 ms take two frames", 1769, Opaque, [] { StartBlindsTransition(1769, 17, 16, 0, 200); }, 11,
       {255, 128, 0, 1, kAny, 200, kAny, kAny}, 1, u"EXFADE/blind16_v.op2", nullptr},
      {"blinds 32 horizontal", 1755, Opaque, [] { StartBlindsTransition(1755, 1000, 32, 1, 255); }, 11,
       {255, 4, 0, 1, kAny, 255, kAny, kAny}, 1, u"EXFADE/blind32_h.op2", nullptr},
      {"blinds of another band width use the 32 mask", 1753, Opaque, [] { StartBlindsTransition(1753, 300, 24, 0, 9); },
       11, {255, 14, 0, 1, kAny, 9, kAny, kAny}, 1, u"EXFADE/blind32_v.op2", nullptr},
      {"side blinds 17 ms take one frame", 1753, Opaque, [] { StartDirectionalBlindsTransition(1753, 17, 2, 255); },
       12, {255, 256, 0, 1, 2, 255, kAny, kAny}, 1, u"EXFADE/blind_down.op2", nullptr},
      {"overlay blinds out", 1753, [](PartRecord& p) { p.drawPending = 1; }, [] { StartOverlayBlinds(17, 1, 16); }, 19,
       {0, 128, 0, 1, kAny, kAny, kAny, kAny}, 0, u"EXFADE/blind16_h.op2", nullptr},
      {"overlay side blinds leave by the opposite side", 1753, Opaque, [] { StartOverlayDirectionalBlinds(300, 0); },
       20, {0, 14, 0, 1, 0, kAny, kAny, kAny}, 0, u"EXFADE/blind_left.op2", nullptr},
      {"scroll 800 over 1000 ms", 1769, Opaque, [] { StartPartScroll(1769, 800, 1000, 0, 255, 128); }, 16,
       {800, 0, -13, 0, 0, 255, kAny, kAny}, 1, u"", [](const PartRecord& p) { EXPECT_EQ(p.A, 128); }},
      {"scroll of -5 steps by 1", 1753, Opaque, [] { StartPartScroll(1753, -5, 1000, 1, 0, 255); }, 16,
       {-5, 0, 1, 1, 0, 0, kAny, kAny}, 1, u"", nullptr},
      {"scroll of 5 steps by -1", 1719, Opaque, [] { StartPartScroll(1719, 5, 1000, 0, 0, 255); }, 16,
       {5, 0, -1, 0, 0, 0, kAny, kAny}, 1, u"", nullptr},
      {"slide in from the bottom", 1759, [](PartRecord& p) { p.srcY = 4; }, [] { StartPartSlide(1759, 600, 0, 2, 0, 300); },
       13, {600, 0, -33, 600, 0, 4, kAny, 2}, 1, u"",
       [](const PartRecord& p) {
         // A slide in starts with an empty window. From the bottom, the height is 0 and both y and
         // srcY are advanced by the full 600, so srcY goes from 4 to 604; the width is not
         // involved. P[5] keeps the original srcY of 4.
         EXPECT_EQ(p.height, 0);
         EXPECT_EQ(p.y, 600);
         EXPECT_EQ(p.srcY, 604);
         EXPECT_EQ(p.width, 800);
       }},
      {"slide in by 1 from the left", 1763, [](PartRecord& p) { p.x = -225; }, [] { StartPartSlide(1763, 0, 5, 0, 0, 1000); },
       13, {0, 5, 1, 800, -225, 0, kAny, 0}, 1, u"",
       [](const PartRecord& p) {
         // From the left only the width is emptied. The part's own x of -225 stays and is also
         // saved in P[4].
         EXPECT_EQ(p.width, 0);
         EXPECT_EQ(p.x, -225);
       }},
      {"slide out keeps the window", 1767, [](PartRecord& p) { p.drawPending = 1; },
       [] { StartPartSlide(1767, 0, 800, 1, 1, 300); }, 14, {0, 800, 44, 800, 0, 0, kAny, 1}, 0, u"",
       [](const PartRecord& p) { EXPECT_EQ(p.width, 800); }},
  };
  for (const SetterCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Without these two resets, a record or mask request left by the previous case could satisfy
    // or break the checks of this one.
    ClearPartsTable();
    pictures->ClearCalls();
    // The reference is read again after the call, so the checks see what the setter stored in the
    // record.
    PartRecord& p = Picture(c.index, 4);
    c.prepare(p);
    c.call();
    EXPECT_EQ(p.effect, c.effect);
    EXPECT_EQ(p.busy, 1);
    for (int i = 0; i < 8; ++i) {
      if (c.P[static_cast<size_t>(i)] != kAny) {
        EXPECT_EQ(p.P[i], c.P[static_cast<size_t>(i)]) << "P" << i;
      }
    }
    if (c.drawPending >= 0) {
      EXPECT_EQ(p.drawPending, c.drawPending);
    }
    if (c.mask.empty()) {
      EXPECT_TRUE(pictures->masks.empty());
    } else {
      ASSERT_EQ(pictures->masks.size(), 1u);
      EXPECT_EQ(pictures->masks[0], c.mask);
    }
    if (c.extra) c.extra(p);
    // The loop does not reset this counter, so a frame run by one case also fails the cases after
    // it.
    EXPECT_EQ(frame->frames, 0) << "an idle part needs no frame";
  }
}

// Slide in copies the part's layer tint into its record and works on the matching entry of
// CharaPrevParts. That entry's step is its own alpha over the frame count, at least 1, then
// doubled: 200 / 18 = 11 gives 22, and alpha 0 gives 1 and so 2.
TEST_F(PartSetterTest, SlideInTintsThePartAndSetsTheOutgoingCopysStep) {
  // Four bytes per group, alpha first, so bytes 4 and 5 are the alpha and red of group 1, which
  // part 1759 uses.
  uint8_t* tints = links().LayerTints;
  tints[4] = 200;  // group 1 alpha
  tints[5] = 10;
  CharaPrevParts[0].A = 200;
  CharaPrevParts[0].drawPending = 1;
  CharaPrevParts[1].A = 0;
  // Neither 1753 nor 1769 has an outgoing copy, so this entry is a witness that must keep its
  // alpha of 90 and a zero step. The slide on 1769 must still start.
  CharaPrevParts[2].A = 90;
  Picture(1759, 1);
  StartPartSlide(1759, 0, 800, 0, 0, 300);
  EXPECT_EQ(PartsTable[1759].A, 200);
  EXPECT_EQ(PartsTable[1759].R, 10);
  EXPECT_EQ(CharaPrevParts[0].P[6], 22);  // 2 x (200 / 18)
  EXPECT_EQ(CharaPrevParts[0].drawPending, 0);
  Picture(1763, 2);
  StartPartSlide(1763, 0, 800, 0, 0, 300);
  EXPECT_EQ(CharaPrevParts[1].P[6], 2);  // at least 1, doubled
  // An index no character slot covers leaves every copy alone.
  Picture(1753, 6);
  StartPartSlide(1753, 0, 800, 0, 0, 300);
  Picture(1769, 4);
  StartPartSlide(1769, 0, 800, 0, 0, 300);
  EXPECT_EQ(CharaPrevParts[2].P[6], 0);
  EXPECT_EQ(CharaPrevParts[2].A, 90);
  EXPECT_EQ(PartsTable[1769].effect, EffectSlideIn);
}

// A record with used at 0 must stay untouched, and the setter must return before it waits or asks
// for a mask.
TEST_F(PartSetterTest, SettersOnAFreeRecordDoNothing) {
  const std::function<void()> calls[] = {
      [] { SetPartFill(3); },
      [] { StartRuleTransition(24, 500, 0); },
      [] { StartCoverFade(300); },
      [] { StartCurtainTransition(300, 0); },
      [] { StartPartFadeOut(1759, 300); },
      [] { StartPartFadeIn(1759, 300); },
      [] { StartPartFadeOutTinted(1769, 300); },
      [] { StartOverlayDissolve(255, 300, 255); },
      [] { StartOverlayFade(255, 300, 255); },
      [] { StartBlindsTransition(1769, 300, 16, 0, 255); },
      [] { StartDirectionalBlindsTransition(1769, 300, 0, 255); },
      [] { StartOverlayBlinds(300, 0, 16); },
      [] { StartOverlayDirectionalBlinds(300, 0); },
      [] { StartPartSlide(1759, 0, 800, 0, 0, 300); },
      [] { StartPartScroll(1769, 800, 300, 0, 255, 255); },
  };
  for (size_t i = 0; i < std::size(calls); ++i) {
    SCOPED_TRACE(i);
    calls[i]();
    // The OR is 0 only when all three fields are 0. The whole table is scanned, so a write to some
    // other part is caught too.
    for (const PartRecord& p : PartsTable) ASSERT_EQ(p.used | p.busy | p.effect, 0);
  }
  EXPECT_TRUE(pictures->masks.empty());
  EXPECT_EQ(frame->frames, 0);
}

TEST_F(PartSetterTest, SetterWaitsForTheRunningEffect) {
  PartRecord& p = Picture(1759, 1);
  p.busy = 1;
  p.effect = EffectFadeIn;
  // Runs before each frame, counting from 1. Clearing busy before frame 3 lets the setter go on
  // after that frame, hence exactly three frames, and the check in every call catches an effect
  // written too early.
  frame->beforeFrame = [&](int n) {
    EXPECT_EQ(p.effect, EffectFadeIn) << "written before the part was idle";
    if (n == 3) p.busy = 0;
  };
  StartPartFadeOut(1759, 300);
  EXPECT_EQ(frame->frames, 3);
  EXPECT_EQ(p.effect, EffectFadeOut);
  EXPECT_EQ(p.busy, 1);
}

// Busy is never cleared here, so only the end of the program can break the wait. The setter then
// still writes its effect and loads its mask.
TEST_F(PartSetterTest, SetterWritesAnywayWhenTheProgramEnds) {
  PartRecord& p = Picture(1769, 4);
  p.busy = 1;
  frame->endAfter = 2;
  StartCurtainTransition(300, 0);
  EXPECT_EQ(frame->frames, 2);
  EXPECT_EQ(p.effect, EffectCurtain);
  EXPECT_EQ(pictures->masks.size(), 1u);
}

// A used part costs one frame even when it is idle, unlike the effect setters, which run no frame
// for an idle part.
TEST_F(PartSetterTest, WaitPartIdle) {
  const struct {
    const char* name;
    bool used;
    int busyFrames;  // frames until busy clears; 0: idle from the start
    int endAfter;
    int frames;
  } cases[] = {
      {"free record: no frame", false, 0, 1 << 30, 0},
      {"idle part: one frame", true, 0, 1 << 30, 1},
      {"busy for four frames", true, 4, 1 << 30, 4},
      {"the end of the program stops the wait", true, 50, 3, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearPartsTable();
    frame->frames = 0;
    frame->endAfter = c.endAfter;
    PartRecord& p = PartsTable[1760];
    if (c.used) SetPart(1760, 10, 10, 0, 0, 2, 0, 0);
    // Has to follow SetPart, which sets busy to 0.
    p.busy = c.busyFrames > 0 ? 1 : 0;
    // Captures this round's case and record by reference, so it must be replaced for each case.
    frame->beforeFrame = [&](int n) {
      if (n == c.busyFrames) p.busy = 0;
    };
    WaitPartIdle(1760);
    EXPECT_EQ(frame->frames, c.frames);
  }
}

// These setters ignore both busy and used. Zoom steps are signed fractions per frame, here (200 -
// 100) / 60 and (50 - 100) / 60, and the current scale and angle are set to the start values at
// once.
TEST_F(PartSetterTest, AnimationSettersStartAtOnceOnAnyRecord) {
  PartRecord& p = PartsTable[40];
  p.busy = 1;  // not waited for
  StartPartZoom(40, 100, 100, 200, 50, 1000);
  EXPECT_EQ(p.zoomActive, 1);
  EXPECT_EQ(p.zoomFrames, 60);
  EXPECT_EQ(p.zoomTargetX, 200);
  EXPECT_EQ(p.zoomTargetY, 50);
  EXPECT_FLOAT_EQ(p.zoomStepX, 100.0f / 60.0f);
  EXPECT_FLOAT_EQ(p.zoomStepY, -50.0f / 60.0f);
  EXPECT_EQ(p.scaleX, 100.0f);
  StartPartRotate(40, 90, -90, 300);
  EXPECT_EQ(p.rotateActive, 1);
  EXPECT_EQ(p.rotateFrames, 18);
  EXPECT_EQ(p.rotateTo, -90);
  EXPECT_EQ(p.angle, 90);
  StartPartMove(40, -225, 0, 225, 10, 17);
  EXPECT_EQ(p.moveActive, 1);
  EXPECT_EQ(p.moveFrames, 1);
  EXPECT_EQ(p.moveFromX, -225);
  EXPECT_EQ(p.moveToY, 10);
  EXPECT_EQ(p.moveRepeat, 0);
  EXPECT_EQ(p.used, 0);
  EXPECT_EQ(frame->frames, 0);
}

// The count is ms x 60 / 1000 with the fraction dropped, then raised to at least 1. So 16 ms gives
// 0.96 and becomes 1, a negative duration also becomes 1, and 65535 ms gives 3932.
TEST_F(PartSetterTest, DurationsBecomeAtLeastOneFrame) {
  const std::pair<int32_t, int32_t> cases[] = {{17, 1}, {16, 1}, {0, 1}, {-100, 1}, {300, 18}, {1000, 60},
                                               {600, 36}, {65535, 3932}};
  for (const auto& [ms, frames] : cases) EXPECT_EQ(MsToFrames(ms), frames) << ms;
}

}  // namespace
}  // namespace velmora
