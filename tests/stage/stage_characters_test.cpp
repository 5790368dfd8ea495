// The character commands: the show forms by opcode, the transition kinds of shows and hides, the
// same-picture rule, the kept colour, the three-slot shows, the wipe of a kept part, and the group
// commands with their layout, 300 ms moves and the click that ends them.
#include "stage/stage_characters.h"

#include <array>
#include <cstring>
#include <string>

#include "stage/stage_layers.h"
#include "stage_pictures_harness.h"

namespace velmora::test {
namespace {

struct Stage3 {
  int16_t x[4];  // per slot; kNone: empty
};
constexpr int16_t kNone = -32768;

class StageCharacters : public PictureStageTest {
 protected:
  // Characters at these x, each with picture 10 + slot.
  static void SetStage(const Stage3& s) {
    for (int slot = 1; slot <= 3; ++slot)
      if (s.x[slot] != kNone) Show(slot, s.x[slot], 0, static_cast<uint32_t>(10 + slot));
  }
};

constexpr int kPicturePart[4] = {0, 1759, 1763, 1767};

TEST_F(StageCharacters, ShowFormsPlaceThePictureBySlotFrameAndOperands) {
  struct Case {
    const char* line;
    int slot;
    int16_t width, x, y;
  };
  const Case cases[] = {
      {"chara_show_center 7", 1, 800, 0, 0},
      {"chara_show_left 7", 2, 800, -225, 0},
      {"chara_show_right 7", 3, 800, 225, 0},
      {"chara_show_center_at 7, 100, -20", 1, 800, 100, -20},
      {"chara_show_left_at 7, -300, 5", 2, 800, -300, 5},
      {"chara_show_right_at 7, 0, 40", 3, 800, 0, 40},
      {"chara_show_center_narrow 7, 0", 1, 512, 64, 0},
      {"chara_show_left_narrow 7, 2", 2, 512, -116, 0},
      {"chara_show_right_narrow 7, 0", 3, 512, 244, 0},
      {"chara_show_center_wide 7, 0", 1, 800, 0, 0},
      {"chara_show_left_wide 7, 0", 2, 800, -180, 0},
      {"chara_show_right_wide 7, 0", 3, 800, 180, 0},
      {"chara_show_center_narrow_at 7, 10, 20, 0", 1, 512, 10, 20},
      {"chara_show_left_narrow_at 7, -10, 20, 0", 2, 512, -10, 20},
      {"chara_show_right_narrow_at 7, 400, 0, 0", 3, 512, 400, 0},
      {"chara_show_center_wide_at 7, 1, 2, 0", 1, 800, 1, 2},
      {"chara_show_left_wide_at 7, -1, 2, 0", 2, 800, -1, 2},
      {"chara_show_right_wide_at 7, 1, -2, 0", 3, 800, 1, -2},
  };
  for (const Case& c : cases) {
    FreshPictures();
    const uint8_t tint[4] = {90, 1, 2, 3};
    std::memcpy(VmState.LayerTints[c.slot], tint, 4);
    VmState.CurrentColorFilter = 1;
    EXPECT_EQ(Run(std::string(c.line) + "\nend"), 0u) << c.line;  // shows do not wait for an empty slot
    const PartRecord& p = Part(kPicturePart[c.slot]);
    EXPECT_EQ(p.used, 1) << c.line;
    EXPECT_EQ(p.width, c.width) << c.line;
    EXPECT_EQ(p.height, 600) << c.line;
    EXPECT_EQ(p.x, c.x) << c.line;
    EXPECT_EQ(p.y, c.y) << c.line;
    EXPECT_EQ(p.slot, c.slot) << c.line;
    EXPECT_EQ((std::array<uint8_t, 4>{p.A, p.R, p.G, p.B}), (std::array<uint8_t, 4>{90, 1, 2, 3})) << c.line;
    EXPECT_EQ(VmState.VisualImageNumbers[c.slot], 7u) << c.line;
    EXPECT_EQ(VmState.VisualColorFilters[c.slot], 1) << c.line;
    for (int other = 1; other <= 3; ++other) {
      if (other != c.slot) {
        EXPECT_EQ(Part(kPicturePart[other]).used, 0) << c.line;
      }
    }
  }
}

TEST_F(StageCharacters, KeepOneLeavesThePartAsItIs) {
  // After a placed show, a narrow show with keep 1 takes the 800-wide part at (100, 20).
  Run("chara_show_center_at 5, 100, 20\nend");
  Run("chara_show_center_narrow 6, 1\nend");
  EXPECT_EQ(Part(1759).width, 800);
  EXPECT_EQ(Part(1759).x, 100);
  EXPECT_EQ(Part(1759).y, 20);
  EXPECT_EQ(VmState.VisualImageNumbers[1], 6u);
  // On an empty slot the number is recorded while the part stays invisible.
  Run("chara_show_left_wide_at 8, 10, 10, 1\nend");
  EXPECT_EQ(Part(1763).used, 0);
  EXPECT_EQ(VmState.VisualImageNumbers[2], 8u);
}

// A command that takes a character away ends its layer's fades at once, also while the picture
// still leaves through a transition; another character's fades go on.
TEST_F(StageCharacters, TakingACharacterAwayEndsItsLayersFadesAtOnce) {
  for (const char* away : {"chara_hide_left", "chara_hide_left fx(200), 500", "chara_hide_all fx(200), 500",
                           "chara_show_three -1, 0, 0, fx(200), 500", "bg_show 3"}) {
    SCOPED_TRACE(away);
    FreshPictures();
    SetStage({{0, 0, -225, 225}});
    for (const char* fade :
         {"layer_alpha_fade 2, 30, 300, -1, 2", "layer_tint_fade 2, 10, 20, 30, 300, -1, 2", "layer_alpha_fade 3, 30, 300, -1, 2"})
      Run(fade);
    ASSERT_NE(VmState.AlphaFades.Step[2], 0);
    ASSERT_NE(VmState.TintFades.Step[2][0], 0);
    Run(std::string(away) + "\nend");
    const LayerAlphaFadeState& a = VmState.AlphaFades;
    const LayerTintFadeState& t = VmState.TintFades;
    EXPECT_EQ((std::array<int, 4>{a.Step[2], a.Repeat[2], a.Mode[2], a.Final[2]}), (std::array<int, 4>{}));
    EXPECT_EQ((std::array<int, 4>{t.Step[2][0], t.Step[2][1], t.Step[2][2], t.Repeat[2]}), (std::array<int, 4>{}));
    if (std::string(away).find("left") != std::string::npos) {
      EXPECT_NE(a.Step[3], 0) << "the right character's fade goes on";
    }
  }
}

TEST_F(StageCharacters, ShowKindsStartTheirEffect) {
  struct Case {
    const char* line;
    PartEffect effect;
    bool allFour;        // the effect is on the four parts, not only the picture part
    int16_t from, to;    // a wipe's P0 and P1
    int16_t axis;
  };
  const Case cases[] = {
      {"chara_show_left 7, fx(200), 600", EffectFadeIn, true, 0, 0, 0},
      {"chara_show_left 7, fx(214), 600", EffectCrossFade, true, 0, 0, 0},
      {"chara_show_left 7, fx(203), 600", EffectSlideIn, false, -225, 575, 0},
      {"chara_show_left 7, fx(204), 600", EffectSlideIn, false, 575, -225, 1},
      {"chara_show_left 7, fx(205), 600", EffectSlideIn, false, 0, 600, 2},
      {"chara_show_left 7, fx(206), 600", EffectSlideIn, false, 600, 0, 3},
      {"chara_show_left_narrow_at 7, 50, 30, 0, fx(203)", EffectSlideIn, false, 50, 562, 0},
      {"chara_show_left_narrow_at 7, 50, 30, 0, fx(206)", EffectSlideIn, false, 630, 30, 3},
  };
  for (const Case& c : cases) {
    FreshPictures();
    Show(2, -225, 0, 5);
    Part(1763).A = 100;
    Run(std::string(c.line) + "\nend");
    const PartRecord& p = Part(1763);
    EXPECT_EQ(p.effect, c.effect) << c.line;
    EXPECT_EQ(p.busy, 1) << c.line;
    EXPECT_EQ(Part(1760).effect, c.allFour ? c.effect : EffectPlain) << c.line;
    if (c.effect == EffectSlideIn) {
      EXPECT_EQ(p.P[0], c.from) << c.line;
      EXPECT_EQ(p.P[1], c.to) << c.line;
      EXPECT_EQ(p.P[7], c.axis) << c.line;
    } else {
      EXPECT_EQ(p.A, 100) << c.line;  // the old picture's colour is kept for the transition
    }
    // The outgoing copy is the old picture part.
    EXPECT_EQ(CharaPrevParts[1].x, -225) << c.line;
    EXPECT_EQ(VmState.VisualImageNumbers[2], 7u) << c.line;
  }
  // A wipe on an empty slot uncovers from -225 to 575; nothing fades out.
  FreshPictures();
  Run("chara_show_left 7, fx(203)\nend");
  EXPECT_EQ(Part(1763).P[0], -225);
  EXPECT_EQ(Part(1763).P[1], 575);
  EXPECT_EQ(CharaPrevParts[1].used, 0);
}

TEST_F(StageCharacters, TheSamePictureChangesNothingButAPlacedShowMoves) {
  Show(1, 0, 0, 5);
  Part(1759).A = 77;
  // One frame of waiting for each of the slot's four used parts.
  EXPECT_EQ(Run("chara_show_center 5, fx(200)\nend"), 4u);
  EXPECT_EQ(Part(1759).effect, EffectPlain);
  EXPECT_EQ(A(1759), 77);
  Run("chara_show_center_at 5, 100, 20, fx(200)\nend");
  EXPECT_EQ(Part(1759).x, 100);
  EXPECT_EQ(Part(1759).y, 20);
  EXPECT_EQ(Part(1759).effect, EffectPlain);
  // The narrow placed shows place nothing for the same picture.
  Run("chara_show_center_narrow_at 5, 300, 30, 0\nend");
  EXPECT_EQ(Part(1759).x, 100);
  // After a filter command the picture is loaded again.
  VmState.CurrentColorFilter = 3;
  Run("chara_show_center 5, fx(200)\nend");
  EXPECT_EQ(Part(1759).effect, EffectFadeIn);
  EXPECT_EQ(VmState.VisualColorFilters[1], 3);
}

TEST_F(StageCharacters, AShowDuringAScreenQuakeRefreshesTheRestPositions) {
  VmState.QuakeScreen.State = 1;
  Run("chara_show_right_at 7, 300, 40\nend");
  EXPECT_EQ(VmState.QuakeScreen.BaseX[11], 300);
  EXPECT_EQ(VmState.QuakeScreen.BaseY[11], 40);
  EXPECT_EQ(VmState.QuakeLayers.BaseX[11], 0);  // the layer quake is idle
}

TEST_F(StageCharacters, ThreeSlotShows) {
  // (0, 5, -1) at once: left untouched, centre shows 5 in opaque white, right removed at once.
  Show(2, -225, 0, 4);
  Part(1763).A = 60;
  Show(3, 225, 0, 6);
  std::memset(VmState.LayerTints[1], 10, 4);
  Run("chara_show_three 0, 5, -1\nend");
  EXPECT_EQ(VmState.VisualImageNumbers[2], 4u);
  EXPECT_EQ(A(1763), 60);
  EXPECT_EQ(VmState.VisualImageNumbers[1], 5u);
  EXPECT_EQ(Part(1759).x, 0);
  EXPECT_EQ((std::array<uint8_t, 4>{A(1759), Part(1759).R, Part(1759).G, Part(1759).B}),
            (std::array<uint8_t, 4>{255, 255, 255, 255}));
  EXPECT_EQ(VmState.VisualImageNumbers[3], 0u);
  EXPECT_EQ(Part(1767).used, 0);
  EXPECT_EQ(Part(1764).used, 0);

  // With a fade: shows fade in, removals fade out; 214 counts as at once here.
  FreshPictures();
  Show(1, 0, 0, 5);
  Show(3, 225, 0, 6);
  Run("chara_show_three 7, -1, 0, fx(200)\nend");
  EXPECT_EQ(Part(1763).effect, EffectFadeIn);
  EXPECT_EQ(Part(1763).x, -225);
  EXPECT_EQ(Part(1759).effect, EffectFadeOut);
  EXPECT_EQ(Part(1756).effect, EffectFadeOut);
  EXPECT_EQ(Part(1767).effect, EffectPlain);
  FreshPictures();
  Show(1, 0, 0, 5);
  Run("chara_show_three 7, -1, 0, fx(214)\nend");
  EXPECT_EQ(Part(1763).effect, EffectPlain);
  EXPECT_EQ(VmState.VisualImageNumbers[1], 0u);

  // Narrow with a wipe: each slot over its own narrow frame; a removal is covered from the edge.
  FreshPictures();
  Show(3, 244, 0, 6);
  Run("chara_show_three_narrow 7, 8, -1, 0, fx(204)\nend");
  EXPECT_EQ(Part(1763).effect, EffectSlideIn);
  EXPECT_EQ(Part(1763).P[0], -116 + 512);
  EXPECT_EQ(Part(1759).P[0], 64 + 512);
  EXPECT_EQ(Part(1759).width, 0);
  EXPECT_EQ(Part(1767).effect, EffectSlideOut);
  EXPECT_EQ(Part(1767).P[0], 244 + 512);
  // Keep 1: nothing is placed, the numbers are recorded.
  FreshPictures();
  Run("chara_show_three_narrow 7, 8, 9, 1\nend");
  for (int slot = 1; slot <= 3; ++slot) EXPECT_EQ(Part(kPicturePart[slot]).used, 0) << slot;
  EXPECT_EQ(VmState.VisualImageNumbers[3], 9u);
}

TEST_F(StageCharacters, HideKinds) {
  struct Case {
    const char* line;
    int slot;
    PartEffect effect;  // EffectPlain: cleared at once
    int16_t from, to, axis;
  };
  const Case cases[] = {
      {"chara_hide_left fx(200)", 2, EffectFadeOut, 0, 0, 0},
      {"chara_hide_left_alt fx(203)", 2, EffectSlideOut, -200, 600, 0},
      {"chara_hide_right fx(204)", 3, EffectSlideOut, 600, -200, 1},
      {"chara_hide_center fx(205)", 1, EffectSlideOut, 10, 610, 2},
      {"chara_hide_center_alt fx(206)", 1, EffectSlideOut, 610, 10, 3},
      {"chara_hide_right_alt fx(214)", 3, EffectPlain, 0, 0, 0},
      {"chara_hide_left", 2, EffectPlain, 0, 0, 0},
  };
  for (const Case& c : cases) {
    FreshPictures();
    Show(c.slot, -200, 10, 5);
    Run(std::string(c.line) + "\nend");
    const int pp = kPicturePart[c.slot];
    if (c.effect == EffectPlain) {
      EXPECT_EQ(VmState.VisualImageNumbers[c.slot], 0u) << c.line;
      for (int i = pp - 3; i <= pp; ++i) EXPECT_EQ(Part(i).used, 0) << c.line;
      continue;
    }
    EXPECT_EQ(Part(pp).effect, c.effect) << c.line;
    if (c.effect == EffectFadeOut) {
      EXPECT_EQ(Part(pp - 3).effect, EffectFadeOut) << c.line;
    } else {
      EXPECT_EQ(Part(pp - 3).used, 0) << c.line;  // the spare parts go at once
      EXPECT_EQ(Part(pp).P[0], c.from) << c.line;
      EXPECT_EQ(Part(pp).P[1], c.to) << c.line;
      EXPECT_EQ(Part(pp).P[7], c.axis) << c.line;
    }
    // Run the frames out: the part is freed and the records cleared.
    Frames(70);
    EXPECT_EQ(Part(pp).used, 0) << c.line;
    EXPECT_EQ(VmState.VisualImageNumbers[c.slot], 0u) << c.line;
  }
  // A hide on an empty slot changes nothing.
  FreshPictures();
  Show(1);
  EXPECT_EQ(Run("chara_hide_left fx(200)\nend"), 0u);
  EXPECT_EQ(VmState.VisualImageNumbers[1], 100u);
}

TEST_F(StageCharacters, HideAll) {
  Show(1, 0, 0, 5);
  Show(2, -225, 0, 6);
  Run("chara_hide_all fx(205)\nend");
  for (int slot : {1, 2}) {
    EXPECT_EQ(Part(kPicturePart[slot]).effect, EffectSlideOut) << slot;
    EXPECT_EQ(Part(kPicturePart[slot]).P[7], 2) << slot;
    EXPECT_EQ(Part(kPicturePart[slot] - 1).used, 0) << slot;
  }
  FreshPictures();
  Show(1, 0, 0, 5);
  Show(3, 225, 0, 6);
  Run("chara_hide_all\nend");
  for (int slot = 1; slot <= 3; ++slot) EXPECT_EQ(VmState.VisualImageNumbers[slot], 0u) << slot;
  for (int i = kCharaPartsFirst; i <= kCharaPartsLast; ++i) EXPECT_EQ(Part(i).used, 0) << i;
  FreshPictures();
  Show(2, -225, 0, 6);
  Run("chara_hide_all fx(200)\nend");
  EXPECT_EQ(Part(1760).effect, EffectFadeOut);
  EXPECT_EQ(Part(1763).effect, EffectFadeOut);
}

// A wipe run by a show with keep 1 over the command's frame while the part stands elsewhere: the
// visible width stays between 0 and the part's width and ends whole.
TEST_F(StageCharacters, AKeptWipeOnADisplacedPartNeverGoesBelowZero) {
  struct Case {
    const char* line;
    bool horizontal;
  };
  for (const Case& c : {Case{"chara_show_center_narrow 9, 1, fx(203)", true},
                        Case{"chara_show_center_narrow 9, 1, fx(204)", true},
                        Case{"chara_show_center_narrow_at 9, 0, -300, 1, fx(206)", false}}) {
    FreshPictures();
    Run("chara_show_center_at 5, 300, 100\nend");
    int minimum = 100000, maximum = -100000;
    host.on_frame = [&](uint32_t) {
      const PartRecord& p = Part(1759);
      const int extent = c.horizontal ? p.width : p.height;
      minimum = std::min(minimum, extent);
      maximum = std::max(maximum, extent);
    };
    Run(std::string(c.line) + "\nend");
    Frames(40);
    EXPECT_GE(minimum, 0) << c.line;
    EXPECT_LE(maximum, c.horizontal ? 800 : 600) << c.line;
    EXPECT_EQ(Part(1759).width, 800) << c.line;
    EXPECT_EQ(Part(1759).height, 600) << c.line;
    EXPECT_EQ(Part(1759).x, 300) << c.line;
    EXPECT_EQ(Part(1759).busy, 0) << c.line;
  }
}

// --- The group commands ---

TEST_F(StageCharacters, GroupLayoutOfChangeSlideExitAndSwap) {
  struct Case {
    const char* name;
    Stage3 before;
    const char* line;
    Stage3 after;       // picture part x per slot once the command is done; kNone: empty
    int fadeIn;         // bit n: slot n's new picture fades in
    uint32_t frames;    // frames the command took (0: not checked); a used picture part costs
                        // one frame of waiting, the move 18, the bring-in one more
  };
  const Case cases[] = {
      {"empty stage, change 2", {{0, kNone, kNone, kNone}}, "chara_change 2, 7", {{0, kNone, 0, kNone}}, 4, 1},
      {"centre, change 3", {{0, 0, kNone, kNone}}, "chara_change 3, 7", {{0, -150, kNone, 150}}, 8, 1 + 18 + 1},
      {"centre and right, change 0", {{0, 0, kNone, 225}}, "chara_change 0, 7", {{0, 0, -225, 225}}, 4,
       2 + 18 + 1},
      {"all three, change 0", {{0, 0, -225, 225}}, "chara_change 0, 7", {{0, 0, -225, 225}}, 8, 3 + 18 + 1},
      {"out of range slot counts as 0", {{0, kNone, -225, kNone}}, "chara_change 9, 7", {{0, 150, -150, kNone}}, 2,
       1 + 18 + 1},
      {"same picture: only the move", {{0, 100, kNone, kNone}}, "chara_change 1, 11", {{0, 0, kNone, kNone}}, 0,
       1 + 18 + 1},
      {"slide 1, 1 does nothing", {{0, 0, kNone, kNone}}, "chara_slide 1, 7, 1, 8", {{0, 0, kNone, kNone}}, 0, 1},
      {"slide 2, 3 on an empty stage", {{0, kNone, kNone, kNone}}, "chara_slide 2, 7, 3, 8",
       {{0, kNone, -150, 150}}, 4 | 8, 1},
      {"exit 1 of three", {{0, 0, -225, 225}}, "chara_exit 1", {{0, kNone, -150, 150}}, 0, 0},
      {"exit 4 does nothing", {{0, 0, -225, 225}}, "chara_exit 4", {{0, 0, -225, 225}}, 0, 3},
      {"swap 1, 3 of three", {{0, 0, -225, 225}}, "chara_swap 1, 3", {{0, kNone, 0, kNone}}, 0, 0},
      {"swap 2, 2 of three", {{0, 0, -225, 225}}, "chara_swap 2, 2", {{0, 0, kNone, 225}}, 0, 0},
      {"swap 0, 1 does nothing", {{0, 0, -225, 225}}, "chara_swap 0, 1", {{0, 0, -225, 225}}, 0, 3},
  };
  for (const Case& c : cases) {
    FreshPictures();
    SetStage(c.before);
    const uint32_t frames = Run(std::string(c.line) + "\nend");
    if (c.frames != 0) {
      EXPECT_EQ(frames, c.frames) << c.name;
    }
    for (int slot = 1; slot <= 3; ++slot) {
      const PartRecord& p = Part(kPicturePart[slot]);
      if (c.after.x[slot] == kNone) {
        EXPECT_EQ(VmState.VisualImageNumbers[slot], 0u) << c.name << " slot " << slot;
        EXPECT_EQ(p.used, 0) << c.name << " slot " << slot;
        continue;
      }
      EXPECT_NE(VmState.VisualImageNumbers[slot], 0u) << c.name << " slot " << slot;
      EXPECT_EQ(p.x, c.after.x[slot]) << c.name << " slot " << slot;
      EXPECT_EQ(p.moveActive, 0) << c.name << " slot " << slot;
      EXPECT_EQ(p.effect, (c.fadeIn >> slot) & 1 ? EffectFadeIn : EffectPlain) << c.name << " slot " << slot;
    }
  }
}

TEST_F(StageCharacters, GroupMovesGlideOver300MsAndHoldTheOldPicture) {
  // All three on the stage, the right one away from its place; its picture changes.
  SetStage({{0, 0, -225, 300}});
  std::vector<int16_t> right;
  std::vector<uint8_t> held;
  host.on_frame = [&](uint32_t) {
    right.push_back(Part(1767).x);
    held.push_back(Part(1767).effect);
  };
  // Three frames of waiting, then 18 from 300 to 225, then one more before the bring-in, the old
  // picture held (effect 3) all the while.
  EXPECT_EQ(Run("chara_change 3, 7\nend"), 3u + 18u + 1u);
  ASSERT_EQ(right.size(), 22u);
  EXPECT_EQ(right[2], 300);
  EXPECT_EQ(right[3], 300);
  EXPECT_LT(right[12], 300);
  EXPECT_GT(right[12], 225);
  EXPECT_EQ(right[20], 225);
  for (size_t i = 3; i < 22; ++i) EXPECT_EQ(held[i], EffectFixed) << i;
  // The outgoing copy fades where the character now stands.
  EXPECT_EQ(CharaPrevParts[2].x, 225);
  EXPECT_EQ(Part(1767).effect, EffectFadeIn);
}

// A kept show on an empty slot records its picture with no part: the group commands count the
// slot in the layout but have nothing there to glide, and do not wait for it.
TEST_F(StageCharacters, AGroupDoesNotWaitForASlotWithoutAPart) {
  for (const char* command : {"chara_change 3, 7", "chara_slide 3, 7, 2, 8"}) {
    SCOPED_TRACE(command);
    FreshPictures();
    Run(std::string("chara_show_center_wide 11, 1\n") + command + "\nend");
    const uint32_t frames = RunNext();
    EXPECT_EQ(VmState.VisualImageNumbers[1], 11u);
    EXPECT_EQ(Part(1759).used, 0);
    EXPECT_LT(frames, 40u);
    EXPECT_EQ(Part(1767).used, 1);
    EXPECT_EQ(Part(1767).effect, EffectFadeIn);
  }
}

// The slot without a part still stands in the layout: its free part takes its place in the group
// at once (what a later kept show, which keeps the part's geometry, or a saved state finds there),
// as the look-ahead's group leaves it.
TEST_F(StageCharacters, AGroupPutsTheFreePartOfASlotWithoutAPartAtItsPlace) {
  struct Case {
    const char* commands;
    int16_t x;  // the left slot's place in the group
  };
  const Case cases[] = {
      {"chara_change 1, 7", -150},
      {"chara_slide 1, 7, 3, 8", -225},
      {"chara_show_center 12\nchara_show_right 13\nchara_exit 1", -150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commands);
    FreshPictures();
    Run(std::string("chara_show_left_wide 11, 1\n") + c.commands + "\nend");
    for (const char* l = c.commands; l; l = std::strchr(l + 1, '\n')) RunNext();
    Frames(30);
    EXPECT_EQ(VmState.VisualImageNumbers[2], 11u);
    EXPECT_EQ(Part(1763).used, 0);
    EXPECT_EQ((std::array<int, 2>{Part(1763).x, Part(1763).y}), (std::array<int, 2>{c.x, 0}));
    EXPECT_EQ(Part(1763).moveActive, 0);
  }
}

// Hidden through a fade or a wipe, a slot without a part is cleared at once: no effect would
// ever run there to clear it.
TEST_F(StageCharacters, AHideOfASlotWithoutAPartClearsItAtOnce) {
  for (const char* hide : {"chara_hide_center fx(200), 100", "chara_hide_center fx(204), 100", "chara_hide_center",
                           "chara_show_three 0, -1, 0, fx(200)", "chara_hide_all fx(200), 100",
                           "chara_hide_all fx(204), 100"}) {
    SCOPED_TRACE(hide);
    FreshPictures();
    Run(std::string("chara_show_center_wide 11, 1\n") + hide + "\nend");
    ASSERT_EQ(VmState.VisualImageNumbers[1], 11u);
    RunNext();
    Frames(30);
    EXPECT_EQ(VmState.VisualImageNumbers[1], 0u);
    EXPECT_EQ(Part(1759).used, 0);
  }
}

// A group's glide over a layer move still running starts from the move's end, so the picture's y
// does not hang on the frames the move had.
TEST_F(StageCharacters, AGlideOverARunningMoveStartsFromItsEnd) {
  for (uint32_t frames : {0u, 5u, 20u}) {
    SCOPED_TRACE(std::to_string(frames) + " frames of the move");
    FreshPictures();
    SetStage({{0, kNone, -225, kNone}});
    Run("layer_move 2, -105, 139, 800\nchara_change 1, 15\nend");
    Frames(frames);
    RunNext();
    Frames(30);
    EXPECT_EQ((std::array<int, 2>{Part(1763).x, Part(1763).y}), (std::array<int, 2>{-150, 139}));
  }
}

TEST_F(StageCharacters, AClickPutsEveryMoverAtItsTarget) {
  SetStage({{0, 0, kNone, 225}});
  host.input[5].left = true;
  // Slot 2 joins: the centre glides to 0 (no distance), the right to 225... so move them first.
  Part(1759).x = 40;
  Part(1767).x = 300;
  const uint32_t frames = Run("chara_change 2, 7\nend");
  EXPECT_EQ(frames, 5u + 1u);
  EXPECT_EQ(Part(1759).x, 0);
  EXPECT_EQ(Part(1767).x, 225);
  EXPECT_EQ(Part(1759).moveActive, 0);
  EXPECT_EQ(Part(1763).x, -225);

  // Skip mode and the effects option end the move at once as well.
  for (int variant = 0; variant < 2; ++variant) {
    FreshPictures();
    SetStage({{0, 0, kNone, kNone}});
    if (variant == 0) SkipMode = 1;
    else SystemData.EffectsOn = 0;
    EXPECT_EQ(Run("chara_change 3, 7\nend"), 1u + 1u) << variant;
    EXPECT_EQ(Part(1759).x, -150) << variant;
  }
}

TEST_F(StageCharacters, ExitWaitsForTheFadeThenMovesTheRest) {
  SetStage({{0, 0, -225, 225}});
  std::vector<int16_t> left;
  host.on_frame = [&](uint32_t) { left.push_back(Part(1763).x); };
  const uint32_t frames = Run("chara_exit 1\nend");
  // The fade frees the centre in about 300 ms, then the 18-frame move.
  EXPECT_GE(frames, 3u + 18u + 18u);
  EXPECT_LE(frames, 3u + 21u + 18u);
  EXPECT_EQ(left[10], -225);  // still fading: nobody moves yet
  EXPECT_EQ(left.back(), -150);
  EXPECT_EQ(Part(1767).x, 150);
  EXPECT_EQ(VmState.VisualImageNumbers[1], 0u);
}

}  // namespace
}  // namespace velmora::test
