// The mask transitions and the screen wipe: operands and defaults, the picture and mask numbers,
// refused masks, the records, and the alpha of the rule picture frame by frame on 8 x 8 masks.
#include "stage/stage_masks.h"

#include "graphics/visual_slots.h"
#include "graphics/visuals_fixture.h"
#include "stage_real_pictures_harness.h"

namespace velmora::test {
namespace {

using StageMasks = PictureStageTest;

// The picture number works out as 60000 + 100 * set + mask - 1 for sets 0 and 1 and masks 1 to 99,
// so set 1 with mask 30 gives 60129. The mask path depends on the mask alone, which is why set 2
// has no picture number but still gets a path.
TEST_F(StageMasks, PictureAndMaskNumbers) {
  struct Case {
    int32_t set, mask;
    uint32_t picture;
    const char16_t* path;
  };
  for (const Case& c : {Case{0, 1, 60000, u"EXFADE/EF01.op2"}, Case{1, 30, 60129, u"EXFADE/EF30.op2"},
                        Case{0, 99, 60098, u"EXFADE/EF99.op2"}, Case{1, 5, 60104, u"EXFADE/EF05.op2"},
                        Case{0, 100, 0, u""}, Case{0, 0, 0, u""}, Case{1, -1, 0, u""}, Case{2, 1, 0, u"EXFADE/EF01.op2"}}) {
    EXPECT_EQ(RulePictureNumber(c.set, c.mask), c.picture) << c.set << ", " << c.mask;
    EXPECT_EQ(RuleMaskPath(c.mask), c.path) << c.mask;
    if (c.picture != 0) {
      EXPECT_EQ(MaskNumberOfRulePicture(c.picture), c.mask) << c.picture;
    }
  }
  // Numbers no mask transition records name no mask.
  for (uint32_t number : {0u, 1u, 201u, 59999u, 60099u, 60199u, 60200u, 0xFFFFFFFFu})
    EXPECT_EQ(MaskNumberOfRulePicture(number), -1) << number;
  EXPECT_EQ(MaskNumberOfRulePicture(60100), 1);
  // The values inside 0 to 100 fit 1 + strength * 127 / 100 in whole numbers: 50 gives 1 + 63 =
  // 64, and 0 still gives 1. Outside that range the result is the full 128 on both sides, so -5 is
  // not treated as 0.
  for (auto [strength, softness] : {std::pair{0, 1}, std::pair{50, 64}, std::pair{100, 128}, std::pair{250, 128},
                                    std::pair{-5, 128}, std::pair{1, 2}})
    EXPECT_EQ(RuleSoftness(strength), softness) << strength;
}

TEST_F(StageMasks, OperandsDefaultsAndRecords) {
  struct Case {
    const char* line;
    uint32_t picture;
    const char16_t* mask;
    // The threshold has to travel softness + 255 in total, so the step is that sum divided by the
    // number of frames. At 500 ms and softness 128 this is 383 / 30 = 12.
    int16_t step, softness, direction;
    bool covered;  // the picture stays afterwards
  };
  // The digit in the command name picks the picture set, while the first operand picks the
  // direction: 2 uncovers, and 1 or 7 covers. Left out, the mask is 30, the time gives 30 frames
  // and the softness is 128. A time of -1 ends up with a step of 1.
  const Case cases[] = {
      {"mask_trans_0 1", 60029, u"EXFADE/EF30.op2", (128 + 255) / 30, 128, 0, true},
      {"mask_trans_1 2, 5, 1000, 0", 60104, u"EXFADE/EF05.op2", 256 / 60, 1, 1, false},
      {"mask_trans_0 7, 0, 16", 60029, u"EXFADE/EF30.op2", 383, 128, 0, true},  // 7 covers; 0 is 30; 17 ms
      {"mask_trans_1 1, 99, 500, 250", 60198, u"EXFADE/EF99.op2", (128 + 255) / 30, 128, 0, true},
      {"mask_trans_0 1, 1, 500, 50", 60000, u"EXFADE/EF01.op2", (64 + 255) / 30, 64, 0, true},
      {"mask_trans_0 2, 1, -1, 50", 60000, u"EXFADE/EF01.op2", 1, 64, 1, false},
  };
  for (const Case& c : cases) {
    FreshPictures();
    PartRecord first{};
    uint32_t recorded = 0;
    // The record is copied in the first frame because an uncovering transition clears both the
    // part and the recorded number when it ends. Comparing with 1 relies on the frame count
    // starting over for each case.
    host.on_frame = [&](uint32_t n) {
      if (n != 1) return;
      first = Part(RulePicturePart);
      recorded = VmState.VisualImageNumbers[kRuleSlot];
    };
    host.end_at = 5000;
    Run(std::string(c.line) + "\nend");
    EXPECT_EQ(first.effect, EffectRule) << c.line;
    EXPECT_EQ(first.slot, kRuleSlot) << c.line;
    EXPECT_EQ(first.width, 800) << c.line;
    EXPECT_EQ(first.P[1], c.step) << c.line;
    EXPECT_EQ(first.P[3], c.softness) << c.line;
    EXPECT_EQ(first.P[4], c.direction) << c.line;
    EXPECT_EQ(recorded, c.picture) << c.line;
    ASSERT_EQ(rulePictures->rules.size(), 1u) << c.line;
    EXPECT_EQ(rulePictures->rules[0], c.mask) << c.line;
    const PartRecord& p = Part(RulePicturePart);
    if (c.covered) {
      EXPECT_EQ(p.used, 1) << c.line;
      EXPECT_EQ(p.effect, EffectRule) << c.line;
      EXPECT_EQ(p.busy, 0) << c.line;
      EXPECT_EQ(VmState.VisualImageNumbers[kRuleSlot], c.picture) << c.line;
    } else {
      EXPECT_EQ(p.used, 0) << c.line;
      EXPECT_EQ(VmState.VisualImageNumbers[kRuleSlot], 0u) << c.line;
      EXPECT_GE(rulePictures->ruleReleases, 1) << c.line;
      // Slot 17 is the rule picture's own visual slot and 49 is its partner 32 higher; uncovering
      // has to release both.
      for (int slot : {17, 49}) {
        EXPECT_NE(std::find(pictures->releases.begin(), pictures->releases.end(), slot), pictures->releases.end())
            << c.line << " slot " << slot;
      }
    }
  }
}

// A refused mask takes no frames, is logged and leaves no trace in the part, the recorded number
// or the loaded masks. Zero is not among these lines because the command reads it as mask 30.
TEST_F(StageMasks, MasksOutsideTwoDigitsAreRefused) {
  for (const char* line : {"mask_trans_0 1, 100", "mask_trans_1 2, -3, 500", "mask_trans_0 1, 32767"}) {
    FreshPictures();
    Show(0);
    EXPECT_EQ(Run(std::string(line) + "\nend"), 0u) << line;
    EXPECT_TRUE(log.Contains(u"mask_trans")) << line;
    EXPECT_EQ(Part(RulePicturePart).used, 0) << line;
    EXPECT_EQ(VmState.VisualImageNumbers[kRuleSlot], 0u) << line;
    EXPECT_TRUE(rulePictures->rules.empty()) << line;
  }
}

TEST_F(StageMasks, ScreenWipeSlidesInAndOut) {
  VmState.CurrentColorFilter = 2;
  std::vector<int16_t> offsets;
  // P[0] is the horizontal offset of the incoming picture, sampled once per frame.
  host.on_frame = [&](uint32_t) { offsets.push_back(Part(RulePicturePart).P[0]); };
  const uint32_t in = Run("screen_wipe 1, 0\nend");
  // A step of 800 / 30 = 26 covers only 780 of the 800 in 30 frames, so the count is given a
  // little room above 30.
  EXPECT_GE(in, 30u);
  EXPECT_LE(in, 32u);
  EXPECT_EQ(offsets.front(), -800 + 800 / 30);  // the first frame moved it one step
  EXPECT_EQ(Part(RulePicturePart).used, 1);
  EXPECT_EQ(Part(RulePicturePart).effect, EffectScroll);
  EXPECT_EQ(Part(RulePicturePart).A, 255);
  // 201 is a number for which MaskNumberOfRulePicture answers -1, so a recorded wipe cannot be
  // mistaken for a mask transition.
  EXPECT_EQ(VmState.VisualImageNumbers[kRuleSlot], 201u);
  EXPECT_EQ(VmState.VisualColorFilters[kRuleSlot], 2);

  // Mode 2 (and any other value) slides it out to the right with nothing visible coming in.
  for (const char* line : {"screen_wipe 2, 0, 100", "screen_wipe 7, 9, 100"}) {
    // The callback from the previous round refers to that round's first and start, which no longer
    // exist, so it must be removed before anything runs frames again.
    host.on_frame = nullptr;
    Show(0);
    Run("screen_wipe 1, 0, 17\nend");
    PartRecord first{};
    const uint32_t start = host.frames;
    host.on_frame = [&](uint32_t n) {
      // Frame numbers keep counting across runs within a test, so the sample is taken relative to
      // the count before the wipe out began.
      if (n == start + 2) first = Part(RulePicturePart);
    };
    const uint32_t frames = Run(std::string(line) + "\nend");
    EXPECT_GE(frames, 6u) << line;
    EXPECT_LE(frames, 9u) << line;
    EXPECT_EQ(first.effect, EffectScroll) << line;
    EXPECT_EQ(first.A, 0) << line;
    EXPECT_EQ(first.P[5], 255) << line;
    EXPECT_EQ(Part(RulePicturePart).used, 0) << line;
    EXPECT_EQ(VmState.VisualImageNumbers[kRuleSlot], 0u) << line;
    EXPECT_EQ(VmState.VisualColorFilters[kRuleSlot], 0) << line;
  }
  host.on_frame = nullptr;
}

// --- On real visuals: 8 x 8 pictures and masks as loose files ---

class StageMaskPixels : public RealPictureStageTest<> {
 protected:
  void SetUp() override {
    RealPictureStageTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so without this check the
    // code below would go on to use a folder that may not be there.
    if (HasFatalFailure()) return;
    // The rule pictures: set 0 mask 1 red, set 1 mask 1 blue; the mask a ramp of 0, 4, ... 252.
    std::vector<uint8_t> red(8 * 8 * 4), blue(8 * 8 * 4), mask(8 * 8 * 4);
    // Each of the 64 pixels gets its own mask value, i * 4, so the tests can work out a pixel's
    // expected alpha from its index alone.
    for (size_t i = 0; i < 64; ++i) {
      const uint8_t m = static_cast<uint8_t>(i * 4);
      // The source bytes run R, G, B, A, whereas the locked texture is read as B, G, R, A.
      const uint8_t r[4] = {255, 0, 0, 255}, b[4] = {0, 0, 255, 255}, g[4] = {m, m, m, 255};
      std::copy(r, r + 4, &red[i * 4]);
      std::copy(b, b + 4, &blue[i * 4]);
      std::copy(g, g + 4, &mask[i * 4]);
    }
    WriteBytes(folder->dir.path() / "VIS/VIS60000.op2", PictureBytes(red, 8, 8));
    WriteBytes(folder->dir.path() / "VIS/VIS60100.op2", PictureBytes(blue, 8, 8));
    WriteBytes(folder->dir.path() / "EXFADE/EF01.op2", PictureBytes(mask, 8, 8));
  }
  // The alpha of each pixel of the rule picture (visual slot 17); empty without one.
  std::vector<int> RuleAlpha() {
    std::vector<int> out;
    const std::shared_ptr<CVisual> v = slots.Get(kRuleSlot);
    // Callers check for 64 entries before indexing, since the result is empty when there is no
    // visual or texture.
    if (!v || !v->GetSystemTexture()) return out;
    const std::shared_ptr<CTexture> t = v->GetSystemTexture();
    EXPECT_EQ(t->Lock(nullptr, kLockReadOnly), 0);
    // Rows are stepped by the pitch, which can be wider than 8 * 4 bytes; offset 3 in a pixel is
    // its alpha.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) out.push_back(t->GetBits()[y * t->GetPitch() + x * 4 + 3]);
    t->Unlock();
    return out;
  }
  // The alpha a mask value gets for threshold lo and softness s: transparent at or below lo,
  // opaque from lo + s, a straight ramp between.
  static int Expected(int m, int lo, int s) {
    // With lo 100 and s 128, a mask value of 100 gives 0, 164 gives 64 * 255 / 128 = 127 and 228
    // gives 255. With s 1 the two tests catch every whole value, which makes a hard edge.
    if (m <= lo) return 0;
    if (m >= lo + s) return 255;
    return (m - lo) * 255 / s;
  }
};

TEST_F(StageMaskPixels, EachFrameCutsThePictureAtTheMaskThreshold) {
  struct Case {
    const char* line;
    int softness;
    bool uncover;
  };
  for (const Case& c : {Case{"mask_trans_0 1, 1, 200, 0", 1, false}, Case{"mask_trans_0 1, 1, 200, 100", 128, false},
                        Case{"mask_trans_1 1, 1, 300, 30", 39, false}}) {
    FreshPictures();
    int checked = 0;
    host.on_frame = [&](uint32_t) {
      const PartRecord& p = Part(RulePicturePart);
      if (p.busy == 0 || p.P[2] == 1) return;  // the last frames fill the alpha instead
      // The frame's threshold is the one before this frame's step.
      const int lo = c.uncover ? p.P[0] - p.P[1] : p.P[0] + p.P[1];
      const std::vector<int> alpha = RuleAlpha();
      ASSERT_EQ(alpha.size(), 64u) << c.line;
      for (int i = 0; i < 64; ++i) ASSERT_EQ(alpha[static_cast<size_t>(i)], Expected(i * 4, lo, c.softness)) << c.line << " pixel " << i << " lo " << lo;
      ++checked;
    };
    Run(std::string(c.line) + "\nend");
    // Without a minimum count the test would pass even if the callback had returned early in every
    // frame. 200 ms is about 12 frames, some of which are skipped at the end.
    EXPECT_GE(checked, 10) << c.line;
    // Covered: the whole picture opaque, the mask released.
    const std::vector<int> alpha = RuleAlpha();
    ASSERT_EQ(alpha.size(), 64u) << c.line;
    for (int a : alpha) EXPECT_EQ(a, 255) << c.line;
    EXPECT_FALSE(real->RuleWorkVisual()->GetSystemTexture()) << c.line;
    EXPECT_EQ(Part(RulePicturePart).used, 1) << c.line;
  }
  // The blue picture of set 1 is the one shown.
  const std::shared_ptr<CTexture> t = slots.Get(kRuleSlot)->GetSystemTexture();
  // This reads what the last case left behind, so a case of set 1 has to stay last. Red would give
  // 0 in byte 0 and 255 in byte 2.
  ASSERT_EQ(t->Lock(nullptr, kLockReadOnly), 0);
  EXPECT_EQ(t->GetBits()[0], 255);  // B of A8R8G8B8
  EXPECT_EQ(t->GetBits()[2], 0);
  t->Unlock();
}

TEST_F(StageMaskPixels, UncoveringRunsTheThresholdUpAndEmptiesTheSlots) {
  // A one-frame cover puts the picture up first, so that the second command has something to
  // uncover.
  Run("mask_trans_0 1, 1, 17\nend");
  int checked = 0;
  // The covered picture is fully opaque, so 255 is the right starting point for checking that no
  // pixel's alpha ever rises while the threshold goes up.
  std::vector<int> previous(64, 255);
  host.on_frame = [&](uint32_t) {
    const PartRecord& p = Part(RulePicturePart);
    if (!p.used || p.busy == 0 || p.P[2] == 1) return;
    const int lo = p.P[0] - p.P[1];
    const std::vector<int> alpha = RuleAlpha();
    ASSERT_EQ(alpha.size(), 64u);
    for (int i = 0; i < 64; ++i) {
      ASSERT_EQ(alpha[static_cast<size_t>(i)], Expected(i * 4, lo, 1)) << "pixel " << i << " lo " << lo;
      EXPECT_LE(alpha[static_cast<size_t>(i)], previous[static_cast<size_t>(i)]) << "pixel " << i;
    }
    previous = alpha;
    ++checked;
  };
  Run("mask_trans_0 2, 1, 300, 0\nend");
  // 300 ms is about 18 frames; the bound leaves room for the closing frames that the callback
  // skips.
  EXPECT_GE(checked, 15);
  EXPECT_FALSE(slots.Get(kRuleSlot));
  EXPECT_FALSE(slots.Get(kRuleSlot + 32));
  EXPECT_EQ(Part(RulePicturePart).used, 0);
  EXPECT_EQ(VmState.VisualImageNumbers[kRuleSlot], 0u);
}

}  // namespace
}  // namespace velmora::test
