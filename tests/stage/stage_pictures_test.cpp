// The background routine, the overlay commands and the interpreter's screen commands: the part
// effect each transition kind starts and its arguments, the records, the removal of the old
// scene, the fades, the shake and flash, the screen clear and the reset.
#include "stage/stage_pictures.h"

#include "graphics/fades_screen.h"
#include "savedata/cg_table.h"
#include "script/sound_commands.h"
#include "stage_pictures_harness.h"

namespace velmora::test {
namespace {

using StagePictures = PictureStageTest;

// Freezes the command right after it has started its transition: the frame step reports the end
// after `frames` more frames, so the part holds what the setter wrote, not yet stepped.
void FreezeAfter(StageFrames& host, uint32_t frames) { host.end_at = host.frames + frames; }

TEST_F(StagePictures, BackgroundKindsStartTheirEffectWithItsArguments) {
  struct Case {
    const char* clause;
    PartEffect effect;
    const char16_t* mask;  // the last mask loaded, or nullptr for none
    int16_t p0, p1, p3;    // P0, P1, P3 as the setter left them (kUnchecked to skip)
    int16_t p4, p5;
  };
  constexpr int16_t X = -32768;  // not checked
  // 600 ms: 36 frames.
  const Case cases[] = {
      {"fx(200), 600", EffectFadeIn, nullptr, 906, 0, 0, X, X},
      {"fx(214), 600", EffectCrossFade, nullptr, 453, 0, 0, X, X},
      {"fx(207), 600", EffectCurtain, u"EXFADE/curtain_right.op2", 255, 7, 24, X, X},
      {"fx(210), 600", EffectCurtain, u"EXFADE/curtain_up.op2", 255, 7, 24, X, X},
      {"fx(231), 600", EffectBlinds, u"EXFADE/blind16_h.op2", 255, 7, 1, X, 255},
      {"fx(232), 600", EffectBlinds, u"EXFADE/blind32_v.op2", 255, 7, 1, X, 255},
      {"fx(236), 600", EffectSideBlinds, u"EXFADE/blind_down.op2", 255, 7, 1, 2, 255},
      {"fx(238), 600", EffectScroll, nullptr, -800, 0, 0, X, 255},
      {"fx(239), 600", EffectScroll, nullptr, 800, 0, 0, X, 255},
      {"fx(240), 600", EffectScroll, nullptr, -600, 0, 1, X, 255},
      {"fx(241), 600", EffectScroll, nullptr, 600, 0, 1, X, 255},
  };
  for (const Case& c : cases) {
    FreshPictures();
    Show(0, 0, 0, 5);
    FreezeAfter(host, 1);
    Run(std::string("bg_show 7, ") + c.clause + "\nend");
    const PartRecord& p = Part(BackgroundPart);
    EXPECT_EQ(p.effect, c.effect) << c.clause;
    EXPECT_EQ(p.busy, 1) << c.clause;
    EXPECT_EQ(p.slot, 4) << c.clause;
    EXPECT_EQ(VmState.VisualImageNumbers[4], 7u) << c.clause;
    if (c.mask) {
      ASSERT_FALSE(pictures->masks.empty()) << c.clause;
      EXPECT_EQ(pictures->masks.back(), c.mask) << c.clause;
    } else {
      EXPECT_TRUE(pictures->masks.empty()) << c.clause;
    }
    EXPECT_EQ(p.P[0], c.p0) << c.clause;
    EXPECT_EQ(p.P[1], c.p1) << c.clause;
    EXPECT_EQ(p.P[3], c.p3) << c.clause;
    if (c.p4 != X) {
      EXPECT_EQ(p.P[4], c.p4) << c.clause;
    }
    if (c.p5 != X) {
      EXPECT_EQ(p.P[5], c.p5) << c.clause;
    }
  }
}

TEST_F(StagePictures, BackgroundKindsItDoesNotOfferShowAtOnceInTheLayerTint) {
  for (const char* clause : {"", ", fx(203), 600", ", fx(201)", ", fx(220)", ", fx(999)"}) {
    FreshPictures();
    Show(0, 0, 0, 5);
    const uint8_t tint[4] = {200, 10, 20, 30};
    std::memcpy(VmState.LayerTints[0], tint, 4);
    Run(std::string("bg_show 7") + clause + "\nend");
    const PartRecord& p = Part(BackgroundPart);
    EXPECT_EQ(p.effect, EffectPlain) << clause;
    EXPECT_EQ(p.busy, 0) << clause;
    EXPECT_EQ((std::array<uint8_t, 4>{p.A, p.R, p.G, p.B}), (std::array<uint8_t, 4>{200, 10, 20, 30})) << clause;
    EXPECT_EQ(VmState.VisualImageNumbers[4], 7u) << clause;
  }
}

TEST_F(StagePictures, BackgroundWaitsForItsTransitionAndTakesTheOldSceneAlong) {
  Show(0, 0, 0, 5);
  Show(1);
  Show(3, 225);
  Show(4);
  // 300 ms: the cross-fade rises in 9 frames and sinks in 9; one frame for the first wait.
  const uint32_t frames = Run("bg_show 7, fx(200)\nend");
  EXPECT_GE(frames, 19u);
  EXPECT_LE(frames, 21u);
  EXPECT_EQ(Part(BackgroundPart).busy, 0);
  for (int slot : {1, 2, 3, 6}) EXPECT_EQ(VmState.VisualImageNumbers[slot], 0u) << slot;
  for (int i = kCharaPartsFirst; i <= kCharaPartsLast; ++i) EXPECT_EQ(Part(i).used, 0) << i;
  EXPECT_EQ(Part(OverlayPicturePart).used, 0);
  EXPECT_EQ(KeepCharaFlag.load(), 0);
}

TEST_F(StagePictures, TheSamePictureIsNotLoadedAgainUnlessItScrolls) {
  // bg_show: nothing loaded or placed, but the characters and the overlay go at once.
  Show(0, 0, 0, 5);
  Part(BackgroundPart).x = 3;
  Show(2, -225);
  Show(4);
  Run("bg_show 5, fx(200)\nend");
  EXPECT_EQ(Part(BackgroundPart).x, 3);
  EXPECT_EQ(Part(BackgroundPart).effect, EffectPlain);
  EXPECT_EQ(VmState.VisualImageNumbers[2], 0u);
  EXPECT_EQ(VmState.VisualImageNumbers[6], 0u);

  // bg_show_keep_chara: nothing changes at all.
  FreshPictures();
  Show(0, 0, 0, 5);
  Show(2, -225);
  Show(4);
  Run("bg_show_keep_chara 5\nend");
  EXPECT_EQ(VmState.VisualImageNumbers[2], 100u);
  EXPECT_EQ(VmState.VisualImageNumbers[6], 100u);
  EXPECT_EQ(Part(1763).used, 1);

  // Another filter loads it again.
  FreshPictures();
  Show(0, 0, 0, 5);
  VmState.CurrentColorFilter = 2;
  Run("bg_show 5, fx(200)\nend");
  EXPECT_EQ(VmState.VisualColorFilters[4], 2);

  // A scroll brings the same picture in from the left, pushing the old copy out.
  FreshPictures();
  Show(0, 0, 0, 5);
  FreezeAfter(host, 1);
  Run("bg_show 5, fx(238)\nend");
  EXPECT_EQ(Part(BackgroundPart).effect, EffectScroll);
  EXPECT_EQ(Part(BackgroundPart).P[0], -800);
}

TEST_F(StagePictures, KeepCharaKeepsTheSceneInFrontAndEndsAtZero) {
  Show(0, 0, 0, 5);
  Show(1);
  Show(4);
  uint8_t seen = 0;
  host.on_frame = [&](uint32_t) { seen |= KeepCharaFlag.load(); };
  Run("bg_show_keep_chara 7, fx(200)\nend");
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(KeepCharaFlag.load(), 0);
  EXPECT_EQ(VmState.VisualImageNumbers[1], 100u);
  EXPECT_EQ(VmState.VisualImageNumbers[6], 100u);
  EXPECT_EQ(Part(1759).used, 1);
  EXPECT_EQ(Part(OverlayPicturePart).used, 1);
}

TEST_F(StagePictures, ThePulseDecorationFollowsPictures602And603) {
  Run("bg_show 602\nend");
  EXPECT_EQ(PulsePartIndex, BackgroundPart);
  PulseCounter = 9;
  PulsePhase = 1;
  Run("bg_show 603\nend");
  EXPECT_EQ(PulsePartIndex, BackgroundPart);
  EXPECT_EQ(PulseCounter, 1);  // zeroed, then one frame of the wait drew it
  Run("bg_show 3\nend");
  EXPECT_EQ(PulsePartIndex, -1);
}

TEST_F(StagePictures, EventPicturesAreMarkedSeenInTheGallery) {
  struct Case {
    uint16_t picture;
    int32_t bit;  // -1: no bit
  };
  for (const Case& c : {Case{505, 0}, Case{502, 10}, Case{531, 29}, Case{541, 30}, Case{694, 126}, Case{999, -1},
                        Case{560, -1}}) {
    FreshPictures();
    SetPart(kMessageFramePart, 10, 10, 0, 0, 9, 0, 0);
    SetPart(kMessageFrameLast, 10, 10, 0, 0, 9, 0, 0);
    SetPart(kMessageBoxPart, 10, 10, 0, 0, 9, 0, 0);
    Run("event_cg_show " + std::to_string(c.picture) + "\nend");
    EXPECT_EQ(VmState.VisualImageNumbers[4], c.picture);
    for (uint32_t bit = 0; bit < 512; ++bit)
      EXPECT_EQ(TestCgSeenBit(SystemData, bit), static_cast<int32_t>(bit) == c.bit) << c.picture << " bit " << bit;
    EXPECT_EQ(Part(kMessageFramePart).used, 0);
    EXPECT_EQ(Part(kMessageFrameLast).used, 0);
    EXPECT_EQ(Part(kMessageBoxPart).used, 1);
  }
}

TEST_F(StagePictures, BackgroundWithOverlay) {
  // (0, 12): the background stays, the overlay becomes 12 at alpha 128 at once, the characters stay.
  Show(0, 0, 0, 5);
  Show(1);
  Run("bg_overlay_show 0, 12\nend");
  EXPECT_EQ(VmState.VisualImageNumbers[4], 5u);
  EXPECT_EQ(VmState.VisualImageNumbers[6], 12u);
  EXPECT_EQ(A(OverlayPicturePart), 128);
  EXPECT_EQ(Part(OverlayPicturePart).effect, EffectPlain);
  EXPECT_EQ(VmState.VisualImageNumbers[1], 100u);
  EXPECT_EQ(OverlayChangeFlag, 0);

  // A new background with a curtain changes at once (no curtains here); the characters go, the
  // overlay stays.
  FreshPictures();
  Show(0, 0, 0, 5);
  Show(1);
  Show(4, 0, 0, 12);
  Run("bg_overlay_show 6, 12, 200, fx(207), 600\nend");
  EXPECT_EQ(Part(BackgroundPart).effect, EffectPlain);
  EXPECT_TRUE(pictures->masks.empty());
  EXPECT_EQ(VmState.VisualImageNumbers[4], 6u);
  EXPECT_EQ(VmState.VisualImageNumbers[1], 0u);
  EXPECT_EQ(VmState.VisualImageNumbers[6], 12u);
  EXPECT_EQ(A(OverlayPicturePart), 200);

  // The same overlay with a new alpha takes the alpha; a fade of it runs only the outgoing side.
  FreshPictures();
  Show(4, 0, 0, 12);
  Part(OverlayPicturePart).A = 100;
  Run("bg_overlay_show 0, 12, 40\nend");
  EXPECT_EQ(A(OverlayPicturePart), 40);
  FreshPictures();
  Show(4, 0, 0, 12);
  Part(OverlayPicturePart).A = 100;
  Run("bg_overlay_show 0, 12, 300, fx(200)\nend");
  EXPECT_EQ(Part(OverlayPicturePart).busy, 0);
  EXPECT_EQ(VmState.VisualImageNumbers[6], 12u);
}

TEST_F(StagePictures, OverlayShowKindsStartTheirEffectWithItsArguments) {
  struct Case {
    const char* clause;
    PartEffect effect;
    const char16_t* mask;
    int16_t p0, p3, p4, p5;
  };
  constexpr int16_t X = -32768;
  const Case cases[] = {
      // Dissolve and fade: P0 the rise step, P3 the old alpha, P4 the new one (8.6).
      {"fx(200), 600", EffectOverlayDissolve, nullptr, 2 * ((200 * 64) / 36), 100 * 64, 200 * 64, X},
      {"fx(214), 600", EffectOverlayFade, nullptr, (200 * 64) / 36, 100 * 64, 200 * 64, X},
      {"fx(230), 600", EffectBlinds, u"EXFADE/blind16_v.op2", 255, 1, X, 200},
      {"fx(234), 600", EffectSideBlinds, u"EXFADE/blind_right.op2", 255, 1, 0, 200},
      {"fx(239), 600", EffectScroll, nullptr, 800, 0, X, 100},
  };
  for (const Case& c : cases) {
    FreshPictures();
    Show(4, 0, 0, 12);
    Part(OverlayPicturePart).A = 100;
    FreezeAfter(host, 1);
    Run(std::string("overlay_show 9, 200, ") + c.clause + "\nend");
    const PartRecord& p = Part(OverlayPicturePart);
    EXPECT_EQ(p.effect, c.effect) << c.clause;
    EXPECT_EQ(p.busy, 1) << c.clause;
    EXPECT_EQ(VmState.VisualImageNumbers[6], 9u) << c.clause;
    if (c.mask) {
      ASSERT_FALSE(pictures->masks.empty()) << c.clause;
      EXPECT_EQ(pictures->masks.back(), c.mask) << c.clause;
    }
    EXPECT_EQ(p.P[0], c.p0) << c.clause;
    EXPECT_EQ(p.P[3], c.p3) << c.clause;
    if (c.p4 != X) {
      EXPECT_EQ(p.P[4], c.p4) << c.clause;
    }
    if (c.p5 != X) {
      EXPECT_EQ(p.P[5], c.p5) << c.clause;
    }
    if (c.effect == EffectScroll) {
      EXPECT_EQ(p.A, 200) << c.clause;
    }
  }
  // Kinds the overlay does not offer: at once, in the layer tint's colour at the given alpha.
  FreshPictures();
  const uint8_t tint[4] = {50, 1, 2, 3};
  std::memcpy(VmState.LayerTints[4], tint, 4);
  Run("overlay_show 9, 200, fx(207), 600\nend");
  const PartRecord& p = Part(OverlayPicturePart);
  EXPECT_EQ((std::array<uint8_t, 4>{p.A, p.R, p.G, p.B}), (std::array<uint8_t, 4>{200, 1, 2, 3}));
}

TEST_F(StagePictures, OverlayShowOperands) {
  // An alpha above 255 is 255; without an alpha 128 and no clause is read.
  Run("overlay_show 9, 300\nend");
  EXPECT_EQ(A(OverlayPicturePart), 255);
  FreshPictures();
  Run("op 124 9, fx(200)\nend");
  EXPECT_EQ(A(OverlayPicturePart), 128);
  EXPECT_EQ(VmState.Pc, 8u);  // on the clause cell

  // The same picture with another alpha leaves the alpha alone.
  FreshPictures();
  Show(4, 0, 0, 9);
  Part(OverlayPicturePart).A = 90;
  Run("overlay_show 9, 10\nend");
  EXPECT_EQ(A(OverlayPicturePart), 90);

  // Placed: a scroll ends with its moving coordinate at 0.
  FreshPictures();
  Run("overlay_show_at 9, 128, 100, 50, fx(239)\nend");
  EXPECT_EQ(Part(OverlayPicturePart).x, 0);
  EXPECT_EQ(Part(OverlayPicturePart).y, 50);
  FreshPictures();
  Run("overlay_show_at 9, 128, -100, 50\nend");
  EXPECT_EQ(Part(OverlayPicturePart).x, -100);
  EXPECT_EQ(Part(OverlayPicturePart).y, 50);
  EXPECT_EQ(OverlayChangeFlag, 0);
}

TEST_F(StagePictures, OverlayHideKinds) {
  struct Case {
    const char* clause;
    PartEffect effect;  // EffectPlain: removed at once
    const char16_t* mask;
    int16_t p0;
  };
  const Case cases[] = {
      {"fx(200), 600", EffectFadeOut, nullptr, 100 / 36},
      {"fx(233), 600", EffectOverlayBlindsOut, u"EXFADE/blind32_h.op2", 0},
      // Leaving through the mask of the opposite side.
      {"fx(234), 600", EffectOverlaySideBlindsOut, u"EXFADE/blind_left.op2", 0},
      {"fx(214), 600", EffectPlain, nullptr, 0},
      {"", EffectPlain, nullptr, 0},
  };
  for (const Case& c : cases) {
    FreshPictures();
    Show(4, 0, 0, 12);
    Part(OverlayPicturePart).A = 100;
    FreezeAfter(host, 1);
    Run(std::string("overlay_hide ") + c.clause + "\nend");
    const PartRecord& p = Part(OverlayPicturePart);
    if (c.effect == EffectPlain) {
      EXPECT_EQ(p.used, 0) << c.clause;
      EXPECT_EQ(VmState.VisualImageNumbers[6], 0u) << c.clause;
      continue;
    }
    EXPECT_EQ(p.effect, c.effect) << c.clause;
    EXPECT_EQ(p.P[0], c.p0) << c.clause;
    if (c.mask) {
      ASSERT_FALSE(pictures->masks.empty()) << c.clause;
      EXPECT_EQ(pictures->masks.back(), c.mask) << c.clause;
    }
  }
  // The scroll: seen in its first frame (a frozen command removes the overlay after the wait).
  FreshPictures();
  Show(4, 0, 0, 12);
  Part(OverlayPicturePart).A = 100;
  PartRecord first{};
  host.on_frame = [&](uint32_t n) {
    if (n == 2) first = Part(OverlayPicturePart);
  };
  Run("overlay_hide fx(240), 600\nend");
  EXPECT_EQ(first.effect, EffectScroll);
  EXPECT_EQ(first.P[3], 1);
  EXPECT_EQ(first.A, 0);  // nothing visible comes in
  EXPECT_EQ(first.P[5], 100);
  // Run to the end: the scroll leaves through the top, then the overlay is removed.
  FreshPictures();
  Show(4, 0, 0, 12);
  Run("overlay_hide fx(241)\nend");
  EXPECT_EQ(Part(OverlayPicturePart).used, 0);
  EXPECT_EQ(VmState.VisualImageNumbers[6], 0u);
}

int g_barHidden = 0;
void CountBarHidden() { ++g_barHidden; }

TEST_F(StagePictures, ScreenResetZeroesThePartsAndKeepsThePictures) {
  g_barHidden = 0;
  ScriptMovieHooks hooks;
  hooks.HideSystemBar = CountBarHidden;
  SetScriptMovieHooks(hooks);
  Show(0, 0, 0, 5);
  Show(1);
  SetPart(kMessageBoxPart, 10, 10, 0, 0, 9, 0, 0);
  SetPart(kSystemBarFirst, 10, 10, 0, 0, 9, 0, 0);
  VmState.MessageGlyphCount = 7;
  MessageWindowShown = 1;
  EXPECT_EQ(Run("screen_reset\nend"), 0u);
  for (int i = 0; i < kPartCount; ++i) ASSERT_EQ(Part(i).used, 0) << i;
  EXPECT_EQ(MessageWindowShown.load(), 0);
  EXPECT_EQ(g_barHidden, 1);
  EXPECT_EQ(VmState.MessageGlyphCount, 7);
  EXPECT_EQ(VmState.VisualImageNumbers[4], 5u);
  EXPECT_EQ(VmState.VisualImageNumbers[1], 100u);
  SetScriptMovieHooks({});
}

// The frames a fade of the screen fader takes when asked for `frames`, in this harness.
uint32_t FaderFrames(StageFrames& host, bool out, int32_t frames) {
  const uint32_t before = host.frames;
  FadeScreen(out ? 0 : 255, out ? 255 : 0, frames);
  ClearPart(ScreenFaderPart);
  return host.frames - before;
}

TEST_F(StagePictures, FadesInAndOutOfAColour) {
  struct Case {
    const char* line;
    uint8_t effectsOn;
    int32_t fadeFrames;  // what the fader is asked for
    uint32_t colour[3];  // FadeColor during the fade
    bool out;
  };
  const Case cases[] = {
      {"fade_in", 1, 30, {0, 0, 0}, false},
      {"fade_in 1000", 1, 60, {0, 0, 0}, false},
      {"fade_in 0", 1, 1, {0, 0, 0}, false},
      {"fade_out 500, 300, 0, -1", 1, 30, {255, 0, 255}, true},
      // The assembler wants all three components; the interpreter takes what is there.
      {"op 23 200, 10", 1, 12, {10, 0, 0}, true},
      {"fade_in 1000, 1, 2, 3", 0, 1, {1, 2, 3}, false},
      {"fade_out 1000", 0, 1, {0, 0, 0}, true},
  };
  for (const Case& c : cases) {
    FreshPictures();
    const uint32_t expected = FaderFrames(host, c.out, c.fadeFrames);
    SystemData.EffectsOn = c.effectsOn;
    SetPart(kNamePlatePart, 10, 10, 0, 0, 9, 0, 0);
    SetPart(kModeIconPart, 10, 10, 0, 0, 9, 0, 0);
    VmState.TileCount = 3;
    uint32_t seen[3] = {9, 9, 9};
    host.on_frame = [&](uint32_t) { std::copy(FadeColor, FadeColor + 3, seen); };
    EXPECT_EQ(Run(std::string(c.line) + "\nend"), expected) << c.line;
    EXPECT_EQ((std::array<uint32_t, 3>{seen[0], seen[1], seen[2]}),
              (std::array<uint32_t, 3>{c.colour[0], c.colour[1], c.colour[2]}))
        << c.line;
    EXPECT_EQ((std::array<uint32_t, 3>{FadeColor[0], FadeColor[1], FadeColor[2]}), (std::array<uint32_t, 3>{}))
        << c.line;
    EXPECT_EQ(Part(ScreenFaderPart).used, c.out ? 1 : 0) << c.line;
    if (c.out) {
      EXPECT_EQ(A(ScreenFaderPart), 255) << c.line;
      EXPECT_EQ(Part(ScreenFaderPart).R, c.colour[0]) << c.line;
    }
    EXPECT_EQ(Part(kNamePlatePart).used, c.out ? 0 : 1) << c.line;
    EXPECT_EQ(Part(kModeIconPart).used, c.out ? 0 : 1) << c.line;
    EXPECT_EQ(VmState.TileCount, c.out ? 0 : 3) << c.line;
  }
}

TEST_F(StagePictures, ShakesMoveTheCharactersAndTheBackground) {
  struct Case {
    const char* line;
    std::vector<std::pair<int, int>> offsets;  // per step
    uint32_t stepFrames;
  };
  const Case cases[] = {
      {"screen_shake fx(220)", {{8, 0}, {-8, 0}, {8, 0}, {-8, 0}}, 3},
      {"screen_shake fx(220), 1, 5", {{5, 0}, {-5, 0}}, 3},
      {"screen_shake fx(222), 2, 0", {{0, 1}, {0, -1}, {0, 1}, {0, -1}}, 3},
      {"screen_shake fx(223), 1, 4", {{-4, -4}, {-4, 4}, {4, -4}, {4, 4}}, 3},
      {"screen_shake fx(220), -3, 2", {{2, 0}, {-2, 0}}, 3},
  };
  for (const Case& c : cases) {
    FreshPictures();
    Show(0);
    Show(2, -225, 10);
    std::vector<std::pair<int, int>> trace;
    host.on_frame = [&](uint32_t) {
      // Drawn displaced; the places themselves never move.
      const std::pair<int, int> o{ShownX(1763) + 225, ShownY(1763) - 10};
      trace.push_back(o);
      EXPECT_EQ(ShownX(1760) + 225, o.first) << c.line;
      EXPECT_EQ(ShownX(BackgroundPart), o.first) << c.line;
      EXPECT_EQ(ShownY(BackgroundPart), o.second) << c.line;
      EXPECT_EQ((std::pair<int, int>{Part(1763).x, Part(1763).y}), (std::pair<int, int>{-225, 10})) << c.line;
    };
    const uint32_t frames = Run(std::string(c.line) + "\nend");
    ASSERT_EQ(frames, c.offsets.size() * c.stepFrames) << c.line;
    for (size_t i = 0; i < trace.size(); ++i) EXPECT_EQ(trace[i], c.offsets[i / c.stepFrames]) << c.line << " frame " << i;
    EXPECT_EQ(ShownX(1763), -225) << c.line;
    EXPECT_EQ(ShownY(1763), 10) << c.line;
    EXPECT_EQ(ShownX(BackgroundPart), 0) << c.line;
  }
}

TEST_F(StagePictures, ShakeConditionsAndSkipping) {
  // Effects off, a kind without a shake, a running quake: nothing happens.
  SystemData.EffectsOn = 0;
  EXPECT_EQ(Run("screen_shake fx(220)\nend"), 0u);
  FreshPictures();
  EXPECT_EQ(Run("screen_shake fx(200), 5, 100\nend"), 0u);
  EXPECT_EQ(VmState.Pc, 16u);  // every operand read
  FreshPictures();
  Show(2, -225);
  VmState.QuakeLayers.State[0] = 1;
  EXPECT_EQ(Run("screen_shake fx(220)\nend"), 0u);
  EXPECT_EQ(Part(1763).x, -225);

  // Skipping: one frame per step, one shake.
  FreshPictures();
  SkipMode = 1;
  EXPECT_EQ(Run("screen_shake fx(223), 5\nend"), 4u);
  FreshPictures();
  SkipMode = 1;
  EXPECT_EQ(Run("screen_shake fx(221), 3, 500\nend"), 6u);

  // From the 21st step on a click ends the shake.
  FreshPictures();
  for (uint32_t f = 1; f <= 300; ++f) host.input[f].left = true;
  EXPECT_EQ(Run("screen_shake fx(220), 40\nend"), 21u * 3u);
}

TEST_F(StagePictures, TheFlashShowsWhiteOnTheRulePart) {
  // Without a clause: one flash, 3 frames on and 3 off.
  std::vector<int> on;
  host.on_frame = [&](uint32_t) {
    const PartRecord& p = Part(RulePicturePart);
    on.push_back(p.used && p.effect == EffectFill && p.width == 800 && p.R == 255 ? 1 : 0);
  };
  EXPECT_EQ(Run("screen_shake\nend"), 6u);
  EXPECT_EQ(on, (std::vector<int>{1, 1, 1, 0, 0, 0}));
  EXPECT_EQ(Part(RulePicturePart).used, 0);

  // A time of 100 ms: 6 frames each way, twice.
  FreshPictures();
  EXPECT_EQ(Run("screen_shake fx(221), 2, 100\nend"), 24u);
  // Not while the screen quakes.
  FreshPictures();
  VmState.QuakeScreen.State = 1;
  EXPECT_EQ(Run("screen_shake fx(221), 2\nend"), 0u);
}

TEST_F(StagePictures, ScreenClearCoversAndRemovesTheScene) {
  struct Case {
    const char* line;
    PartEffect effect;
    uint8_t rgb;
    int32_t slot;
    const char16_t* mask;
    uint32_t background;  // entry 4 afterwards
  };
  const Case cases[] = {
      {"screen_clear fx(201), 600", EffectCoverFade, 255, 0, nullptr, 60129},
      {"screen_clear", EffectCoverFade, 0, 0, nullptr, 0},
      {"screen_clear 100", EffectCoverFade, 0, 0, nullptr, 0},
      {"screen_clear fx(231)", EffectBlinds, 255, 13, u"EXFADE/blind16_h.op2", 0},
      {"screen_clear fx(237), 100", EffectSideBlinds, 255, 13, u"EXFADE/blind_up.op2", 0},
  };
  for (const Case& c : cases) {
    FreshPictures();
    Show(0, 0, 0, 5);
    Show(1);
    Show(4);
    PartRecord cover{};
    host.on_frame = [&](uint32_t n) {
      if (n == 1) cover = Part(ScreenCoverPart);
    };
    Run(std::string(c.line) + "\nend");
    EXPECT_EQ(cover.used, 1) << c.line;
    EXPECT_EQ(cover.effect, c.effect) << c.line;
    EXPECT_EQ(cover.R, c.rgb) << c.line;
    EXPECT_EQ(cover.slot, c.slot) << c.line;
    if (c.mask) {
      ASSERT_FALSE(pictures->masks.empty()) << c.line;
      EXPECT_EQ(pictures->masks.back(), c.mask) << c.line;
    }
    EXPECT_EQ(Part(ScreenCoverPart).used, 0) << c.line;
    EXPECT_EQ(VmState.VisualImageNumbers[13], 0u) << c.line;
    EXPECT_EQ(VmState.VisualImageNumbers[1], 0u) << c.line;
    EXPECT_EQ(VmState.VisualImageNumbers[6], 100u) << c.line;  // the overlay is not the clear's
    EXPECT_EQ(VmState.VisualImageNumbers[4], c.background) << c.line;
    EXPECT_EQ(Part(BackgroundPart).used, c.background ? 1 : 0) << c.line;
    EXPECT_EQ(VmState.VisualColorFilters[4], 0) << c.line;
  }
}

}  // namespace
}  // namespace velmora::test
