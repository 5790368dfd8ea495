// Layer fades and tints frame by frame (steps, legs of both repeat modes, endless repeats and
// their waits), the defaults, zoom, rotation and movement with their waits, and the records.
#include "stage/stage_layer_effects.h"

#include <array>
#include <string>

#include "app/input_manager.h"
#include "stage_harness.h"

namespace velmora::test {
namespace {

class StageLayerEffects : public StageTest {
 protected:
  void SetUp() override {
    StageTest::SetUp();
    Show(0);
    Show(1);
    Show(4);
  }
  // The alpha of `part` after each of `n` frames.
  std::vector<int> Alphas(int part, uint32_t n) {
    std::vector<int> out;
    for (uint32_t i = 0; i < n; ++i) {
      host.FrameStep();
      out.push_back(Part(part).A);
    }
    return out;
  }
  static void SetAlpha(int layerFirst, int count, uint8_t a) {
    for (int i = layerFirst; i < layerFirst + count; ++i) Part(i).A = a;
  }
  static void ExpectNoAlphaFade(int layer) {
    const LayerAlphaFadeState& f = VmState.AlphaFades;
    EXPECT_EQ((std::array<int, 7>{f.Step[layer], f.Target[layer], f.Current[layer], f.Turn[layer], f.Final[layer],
                                  f.Repeat[layer], f.Mode[layer]}),
              (std::array<int, 7>{}))
        << "alpha fade record of layer " << layer;
  }
};

// A fade given while another runs on the layer starts from the running one's final alpha,
// however many frames the running one has had.
TEST_F(StageLayerEffects, AFadeOverARunningFadeStartsFromItsFinalAlpha) {
  struct Case {
    const char* running;
    uint8_t final_alpha;
  } cases[] = {
      {"layer_alpha_fade 0, 200, 1000", 200},
      {"layer_alpha_fade 0, 30, 500, -1, 1", 30},
      {"layer_alpha_fade 0, 90, 300, -1, 2", 90},
  };
  for (const Case& c : cases) {
    for (uint32_t frames : {0u, 7u, 23u}) {
      SCOPED_TRACE(std::string(c.running) + " after " + std::to_string(frames) + " frames");
      SetAlpha(1769, 1, 0);
      Run(c.running);
      Frames(frames);
      Run("layer_alpha_fade 0, 160, 300, -1, 2");
      const LayerAlphaFadeState& f = VmState.AlphaFades;
      EXPECT_EQ(f.Current[0], c.final_alpha << 8);
      EXPECT_EQ(f.Turn[0], c.final_alpha << 8);
      EXPECT_EQ(f.Step[0], FadeStep(static_cast<uint16_t>(c.final_alpha << 8), 160 << 8, 18, true));
      EXPECT_EQ(Part(1769).A, c.final_alpha);
    }
  }
  // Also when the new fade first waits for a transition on the layer that ends at another alpha.
  SetAlpha(1769, 1, 0);
  Run("layer_alpha_fade 0, 90, 300, -1, 2");
  Part(1769).busy = 1;
  Part(1769).effect = EffectFixed;
  host.on_frame = [](uint32_t) {
    Part(1769).busy = 0;
    Part(1769).A = 228;
  };
  Run("layer_alpha_fade 0, 160, 300, -1, 2");
  host.on_frame = nullptr;
  EXPECT_EQ(VmState.AlphaFades.Current[0], 90 << 8);
  EXPECT_EQ(Part(1769).A, 90);
}

// The same for the tint: a tint fade given over a running one starts where the running one ends
// by itself (its leg's target, a back-and-forth one its final colour), whatever its frames; -1
// keeps a component of that end.
TEST_F(StageLayerEffects, ATintFadeOverARunningTintFadeStartsFromItsEnd) {
  struct Case {
    const char* running;
    std::array<uint8_t, 3> end;
  } cases[] = {
      {"layer_tint_fade 0, 200, 10, -1, 1000", {200, 10, 255}},
      {"layer_tint_fade 0, 30, 40, 50, 500, -1, 1", {30, 40, 50}},
      {"layer_tint_fade 0, 90, 0, 0, 300, 2, 2", {90, 0, 0}},
  };
  for (const Case& c : cases) {
    for (uint32_t frames : {0u, 7u, 23u}) {
      SCOPED_TRACE(std::string(c.running) + " after " + std::to_string(frames) + " frames");
      Run("layer_tint_fade 0, 255, 255, 255");
      Run(c.running);
      Frames(frames);
      Run("layer_tint_fade 0, 160, -1, 160, 300");
      const LayerTintFadeState& f = VmState.TintFades;
      EXPECT_EQ((std::array<int, 3>{f.Current[0][0], f.Current[0][1], f.Current[0][2]}),
                (std::array<int, 3>{c.end[0] << 8, c.end[1] << 8, c.end[2] << 8}));
      EXPECT_EQ(f.Step[0][1], 0);  // kept: no change for the green
      EXPECT_EQ((std::array<int, 3>{Part(1769).R, Part(1769).G, Part(1769).B}),
                (std::array<int, 3>{c.end[0], c.end[1], c.end[2]}));
    }
  }
}

// A fade that waits for its layer's transition and finds the picture gone with it starts nothing.
TEST_F(StageLayerEffects, AFadeOnALayerItsTransitionEmptiesStartsNothing) {
  for (const char* fade : {"layer_alpha_fade 1, 120, 300, -1, 2", "layer_tint_fade 1, 10, 20, 30, 300, -1, 2"}) {
    SCOPED_TRACE(fade);
    Show(1);
    Part(1759).busy = 1;
    Part(1759).effect = EffectFixed;
    host.on_frame = [](uint32_t) {
      Part(1759).busy = 0;
      VmState.VisualImageNumbers[1] = 0;
    };
    Run(fade);
    host.on_frame = nullptr;
    ExpectNoAlphaFade(1);
    const LayerTintFadeState& t = VmState.TintFades;
    EXPECT_EQ((std::array<int, 3>{t.Step[1][0], t.Step[1][1], t.Step[1][2]}), (std::array<int, 3>{}));
  }
}

TEST_F(StageLayerEffects, FadeStepsAndRepeats) {
  struct Case {
    uint16_t current, target;
    int32_t frames;
    bool doubled;
    int16_t step;
  };
  const Case cases[] = {
      {0, 0xFF00, 60, false, 0x0440},
      {0xFF00, 0, 60, false, -0x0440},
      {0, 0xFF00, 60, true, 0x0880},
      {0, 0x0100, 300, false, 1},  // below one unit a frame: one unit toward the target
      {0x0100, 0, 300, false, -1},
      {0x0100, 0, 300, true, -2},
      {0x8000, 0xFF00, 3, false, 10837},
      // One frame over more than half the range: saturated, never of the other sign.
      {0, 0xFF00, 1, false, 0x7FFF},
      {0xFF00, 0, 1, false, -0x7FFF},
      {0, 0xFF00, 2, true, 0x7FFF},
      {0, 0x7F00, 1, false, 0x7F00},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FadeStep(c.current, c.target, c.frames, c.doubled), c.step)
        << c.current << " -> " << c.target << " in " << c.frames << (c.doubled ? " doubled" : "");
  struct Repeat {
    uint16_t given, doubled;
  };
  for (const Repeat& r : {Repeat{1, 2}, Repeat{0x3FFF, 0x7FFE}, Repeat{0x4000, 0x7FFF}, Repeat{0x7FFF, 0x7FFF},
                          Repeat{0x8000, 0x8000}, Repeat{0xFFFF, 0xFFFF}})
    EXPECT_EQ(DoubledRepeat(r.given), r.doubled) << r.given;
}

TEST_F(StageLayerEffects, AlphaFadeOverASecondReachesItsTargetInTheSixtiethFrame) {
  SetAlpha(1756, 4, 0);
  Run("layer_alpha_fade 1, 255, 1000");
  EXPECT_EQ(VmState.AlphaFades.Step[1], 0x0440);
  const std::vector<int> a = Alphas(1759, 61);
  EXPECT_EQ(a[0], 4);    // 0x0440 >> 8
  EXPECT_EQ(a[58], 250);  // frame 59: 59 x 0x440 = 0xFAC0
  EXPECT_EQ(a[59], 255);
  EXPECT_EQ(a[60], 255);
  EXPECT_EQ(VmState.AlphaFades.Step[1], 0);
  // Every part of the slot follows.
  for (int i = 1756; i <= 1759; ++i) EXPECT_EQ(Part(i).A, 255) << i;
}

// Alpha after each frame, 0 to 255 (or back) with legs of 6 frames.
TEST_F(StageLayerEffects, LegSequencesOfBothModes) {
  struct Case {
    const char* script;
    std::vector<int> legEnds;  // alpha at frames 6, 12, 18, ...
    uint32_t endsAt;           // the frame the record is cleared in
  };
  const Case cases[] = {
      // 12 frames given, legs at double speed: there, back, there.
      {"layer_alpha_fade 0, 255, 200, 1, 2", {255, 0, 255}, 18},
      // Three fades to the target, jumping back to the start after the first two.
      {"layer_alpha_fade 0, 255, 100, 2, 1", {255, 255, 255}, 18},
      {"layer_alpha_fade 0, 255, 100, 2, 0", {255, 255, 255}, 18},  // mode 0 means 1
      {"layer_alpha_fade 0, 255, 100, 2, 7", {255, 255, 255}, 18},
      {"layer_alpha_fade 0, 255, 100", {255}, 6},
      // The alpha fade doubles only with repeats: mode 2 without one runs the time given.
      {"layer_alpha_fade 0, 255, 200, 0, 2", {127, 255}, 12},
  };
  for (const Case& c : cases) {
    Fresh();
    SetAlpha(1769, 1, 0);
    Run(c.script);
    uint32_t cleared = 0;
    std::vector<int> ends;
    for (uint32_t f = 1; f <= 40; ++f) {
      host.FrameStep();
      if (f % 6 == 0 && f <= c.endsAt) ends.push_back(Part(1769).A);
      if (!cleared && VmState.AlphaFades.Step[0] == 0) cleared = f;
    }
    EXPECT_EQ(ends, c.legEnds) << c.script;
    EXPECT_EQ(cleared, c.endsAt) << c.script;
    EXPECT_EQ(Part(1769).A, 255) << c.script;
  }
  // A restart shows the first step from the start value again, never the start value itself.
  Fresh();
  SetAlpha(1769, 1, 0);
  Run("layer_alpha_fade 0, 255, 100, 1, 1");
  const std::vector<int> a = Alphas(1769, 8);
  EXPECT_EQ(a[5], 255);
  EXPECT_EQ(a[6], 42);  // 0x2A80 >> 8
}

TEST_F(StageLayerEffects, OneFrameFadesLandOnTheirTargetWithoutReversing) {
  struct Case {
    const char* script;
    uint8_t from;
    std::vector<int> alphas;
  };
  const Case cases[] = {
      {"layer_alpha_fade 0, 255, 17", 0, {255, 255}},
      {"layer_alpha_fade 0, 0, 20", 255, {0, 0}},
      {"layer_alpha_fade 0, 255, 20, 1, 2", 0, {255, 0, 255, 255}},
      {"layer_alpha_fade 0, 255, 40, 1, 2", 0, {255, 0, 255, 255}},  // 2 frames doubled: one a leg
      {"layer_alpha_fade 0, 100, 17", 0, {100, 100}},
  };
  for (const Case& c : cases) {
    Fresh();
    SetAlpha(1769, 1, c.from);
    Run(c.script);
    EXPECT_EQ(Alphas(1769, static_cast<uint32_t>(c.alphas.size())), c.alphas) << c.script;
    EXPECT_EQ(VmState.AlphaFades.Step[0], 0) << c.script;
  }
}

TEST_F(StageLayerEffects, AlphaFadeAtOnceToTheSameValueAndOnBadLayers) {
  // No ms: at once, every part of the layer, 255 for values above it.
  Run("layer_alpha_fade 1, 300");
  for (int i = 1756; i <= 1759; ++i) EXPECT_EQ(Part(i).A, 255);
  Run("layer_alpha_fade 1, 40, 0");
  EXPECT_EQ(Part(1756).A, 40);
  // To the alpha it already has: the record is cleared, nothing changes.
  VmState.AlphaFades.Repeat[1] = 5;
  Run("layer_alpha_fade 1, 40, 500, 3, 2");
  EXPECT_EQ(VmState.AlphaFades.Repeat[1], 0);
  EXPECT_EQ(VmState.AlphaFades.Step[1], 0);
  // The effects option off: at once.
  SystemData.EffectsOn = 0;
  Run("layer_alpha_fade 1, 90, 1000");
  EXPECT_EQ(Part(1759).A, 90);
  EXPECT_EQ(VmState.AlphaFades.Step[1], 0);
  SystemData.EffectsOn = 1;
  // Layers outside 0-4, negative ones too, do nothing at all.
  const VmStateBlock before = VmState;
  const auto parts = PartsTable;
  for (const char* s : {"layer_alpha_fade 5, 0", "layer_alpha_fade -1, 0, 500", "layer_tint_fade -3, 0, 0, 0",
                        "layer_tint_fade 7, 0, 0, 0, 500", "layer_alpha_default -1, 3", "layer_tint_default -1, 1, 2, 3",
                        "layer_tint_default 5, 1, 2, 3", "layer_zoom -1, 50, 50, 100", "layer_rotate -2, 0, 90, 100",
                        "layer_move -1, 10, 10, 100", "layer_move 5, 10, 10", "layer_alpha_wait -1",
                        "layer_zoom_wait -1"}) {
    Run(s);
    EXPECT_EQ(std::memcmp(&before.AlphaFades, &VmState.AlphaFades, sizeof before.AlphaFades), 0) << s;
    EXPECT_EQ(std::memcmp(&before.TintFades, &VmState.TintFades, sizeof before.TintFades), 0) << s;
    EXPECT_EQ(std::memcmp(before.LayerTints, VmState.LayerTints, sizeof before.LayerTints), 0) << s;
    EXPECT_EQ(std::memcmp(parts.data(), PartsTable.data(), sizeof PartsTable), 0) << s;
  }
}

TEST_F(StageLayerEffects, FadeWaitsForABusyPictureAndEndsWithThePicture) {
  SetAlpha(1769, 1, 0);
  Run("layer_alpha_fade 0, 255, 100");
  Part(1769).busy = 1;
  Part(1769).effect = EffectFixed;
  Frames(3);
  EXPECT_EQ(VmState.AlphaFades.Current[0], 0);
  Part(1769).busy = 0;
  Frames(1);
  EXPECT_EQ(VmState.AlphaFades.Current[0], 0x2A80);
  // The picture removed: the record is cleared in the next frame, the parts are not touched.
  VmState.VisualImageNumbers[4] = 0;
  Part(1769).A = 7;
  Frames(1);
  EXPECT_EQ(VmState.AlphaFades.Step[0], 0);
  EXPECT_EQ(VmState.AlphaFades.Current[0], 0);
  EXPECT_EQ(Part(1769).A, 7);
  // While a rebuild is asked for, nothing moves.
  VmState.VisualImageNumbers[4] = 1;
  Run("layer_alpha_fade 0, 255, 100");
  SceneRebuildRequest = 1;
  Frames(5);
  EXPECT_EQ(Part(1769).A, 7);
  SceneRebuildRequest = 0;
}

TEST_F(StageLayerEffects, AlphaWaitEndsAnEndlessFadeAfterItsLegOrFinishesItOnInput) {
  // Endless back and forth: the wait turns it into a last leg (and one more when it heads back).
  SetAlpha(1769, 1, 0);
  Run("layer_alpha_fade 0, 255, 200, -1, 2");
  EXPECT_EQ(VmState.AlphaFades.Repeat[0], 0xFFFF);
  // 0x8000 is endless too, and stays so when the legs are counted twice.
  Run("layer_alpha_fade 1, 0, 200, 0x8000, 2");
  EXPECT_EQ(VmState.AlphaFades.Repeat[1], 0x8000);
  Run("layer_alpha_fade 1, 128, 200, 0x4000, 2");
  EXPECT_EQ(VmState.AlphaFades.Repeat[1], 0x7FFF);
  Run("layer_alpha_fade 1, 0, 200, 3, 1");
  EXPECT_EQ(VmState.AlphaFades.Repeat[1], 3);
  Run("layer_alpha_fade 1, 0");
  Frames(8);  // on the way back
  EXPECT_EQ(Run("layer_alpha_wait 0, 1"), 10u);
  EXPECT_EQ(Part(1769).A, 255);

  // A click finishes it at once at the commanded alpha.
  SetAlpha(1769, 1, 0);
  Run("layer_alpha_fade 0, 200, 1000, -1, 1");
  host.input[host.frames + 4].left = true;
  EXPECT_EQ(Run("layer_alpha_wait 0"), 4u);
  EXPECT_EQ(Part(1769).A, 200);
  // Its record is left empty, as a fade that ends by itself leaves it.
  ExpectNoAlphaFade(0);

  // Skip mode and the effects option end it before any frame; no fade: no frame.
  Run("layer_alpha_fade 0, 0, 1000");
  SkipMode = 1;
  EXPECT_EQ(Run("layer_alpha_wait 0"), 0u);
  EXPECT_EQ(Part(1769).A, 0);
  SkipMode = 0;
  EXPECT_EQ(Run("layer_alpha_wait 0"), 0u);
  Run("layer_alpha_fade 0, 90, 1000");
  SystemData.EffectsOn = 0;
  EXPECT_EQ(Run("layer_alpha_wait 0"), 0u);
  EXPECT_EQ(Part(1769).A, 90);
}

TEST_F(StageLayerEffects, TintFadePerComponent) {
  for (int i = 1756; i <= 1759; ++i) {
    Part(i).R = 100;
    Part(i).G = 150;
    Part(i).B = 200;
  }
  Run("layer_tint_fade 1, 300, -1, 0, 1000");
  const LayerTintFadeState& f = VmState.TintFades;
  EXPECT_EQ(f.Target[1][0], 0xFF00);
  EXPECT_EQ(f.Step[1][1], 0);  // green keeps its value
  EXPECT_EQ(f.Target[1][1], 150 << 8);
  EXPECT_EQ(f.Step[1][2], -(200 << 8) / 60);
  // Truncated steps fall short after 60 frames; the 61st passes red's target and puts every
  // moving component on its target.
  Frames(60);
  EXPECT_EQ(Part(1759).R, 254);
  Frames(1);
  for (int i = 1756; i <= 1759; ++i) {
    EXPECT_EQ(Part(i).R, 255) << i;
    EXPECT_EQ(Part(i).G, 150) << i;
    EXPECT_EQ(Part(i).B, 0) << i;
  }
  EXPECT_FALSE(f.Step[1][0] || f.Step[1][1] || f.Step[1][2]);

  // Mode 2 with one repeat: red there, back and there again.
  Run("layer_tint_fade 1, 0, -1, -1, 200, 1, 2");
  std::vector<int> ends;
  for (int frame = 1; frame <= 18; ++frame) {
    host.FrameStep();
    if (frame % 6 == 0) ends.push_back(Part(1759).R);
  }
  EXPECT_EQ(ends, (std::vector<int>{0, 255, 0}));
  EXPECT_EQ(f.Step[1][0], 0);
  // At once, and nothing to change.
  Run("layer_tint_fade 1, 10, 20, 30");
  EXPECT_EQ(Part(1757).G, 20);
  Run("layer_tint_fade 1, 10, 20, 30, 500, 2, 2");
  EXPECT_EQ(f.Repeat[1], 0);
  EXPECT_EQ(f.Mode[1], 0);
}

// Red after each frame, 0 to 255 (or back), of the centre character slot.
TEST_F(StageLayerEffects, TintLegSequencesOfBothModes) {
  struct Case {
    const char* script;
    std::vector<int> legEnds;  // red at frames 6, 12, 18, ...
    uint32_t endsAt;           // the frame the record is cleared in
  };
  const Case cases[] = {
      {"layer_tint_fade 1, 255, -1, -1, 200", {127, 255}, 12},
      {"layer_tint_fade 1, 255, -1, -1, 200, 0, 1", {127, 255}, 12},
      // Mode 2 doubles the tint step whether or not it repeats.
      {"layer_tint_fade 1, 255, -1, -1, 200, 0, 2", {255}, 6},
      {"layer_tint_fade 1, 255, -1, -1, 200, 1, 2", {255, 0, 255}, 18},
      {"layer_tint_fade 1, 255, -1, -1, 100, 2, 1", {255, 255, 255}, 18},
  };
  for (const Case& c : cases) {
    Fresh();
    for (int i = 1756; i <= 1759; ++i) Part(i).R = 0;
    Run(c.script);
    uint32_t cleared = 0;
    std::vector<int> ends;
    for (uint32_t f = 1; f <= 40; ++f) {
      host.FrameStep();
      if (f % 6 == 0 && f <= c.endsAt) ends.push_back(Part(1759).R);
      if (!cleared && VmState.TintFades.Step[1][0] == 0) cleared = f;
    }
    EXPECT_EQ(ends, c.legEnds) << c.script;
    EXPECT_EQ(cleared, c.endsAt) << c.script;
    for (int i = 1756; i <= 1759; ++i) EXPECT_EQ(Part(i).R, 255) << c.script << " part " << i;
  }
}

// A finite back-and-forth tint whose components come to their targets in different frames (their
// steps do not divide alike) still ends, at its targets.
TEST_F(StageLayerEffects, AFiniteBackAndForthTintWithComponentsApartEnds) {
  struct Case {
    const char* script;
    std::array<int, 3> end;
  };
  const Case cases[] = {
      {"layer_tint_fade 1, 0, 128, 0, 100, 1, 2", {0, 128, 0}},
      {"layer_tint_fade 1, 0, 128, 0, 100, 2, 2", {0, 128, 0}},
      {"layer_tint_fade 1, 10, 200, -1, 300, 1, 2", {10, 200, 255}},
  };
  for (const Case& c : cases) {
    Fresh();
    for (int i = 1756; i <= 1759; ++i) Part(i).R = Part(i).G = Part(i).B = 255;
    Run(c.script);
    const int16_t* step = VmState.TintFades.Step[1];
    ASSERT_NE(step[0] | step[1] | step[2], 0) << c.script;
    int frames = 0;
    while ((step[0] | step[1] | step[2]) != 0 && frames < 600) {
      host.FrameStep();
      ++frames;
    }
    EXPECT_LT(frames, 600) << c.script << ": the fade never ends";
    EXPECT_EQ((std::array<int, 3>{Part(1759).R, Part(1759).G, Part(1759).B}), c.end) << c.script;
  }
}

TEST_F(StageLayerEffects, TintWaitFinishesAtTheTargetsItStartedWith) {
  Run("layer_tint_fade 4, 0, 0, 0, 1000, -1, 2");
  Frames(3);
  host.input[host.frames + 2].pressed.insert(ActionDecide);
  EXPECT_EQ(Run("layer_tint_wait 4"), 2u);
  EXPECT_EQ(Part(1753).R, 0);
  EXPECT_EQ(Part(1753).B, 0);
  const LayerTintFadeState& f = VmState.TintFades;
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ((std::array<int, 5>{f.Step[4][k], f.Target[4][k], f.Current[4][k], f.Turn[4][k], f.Final[4][k]}),
              (std::array<int, 5>{}))
        << "component " << k;
  EXPECT_EQ((std::array<int, 2>{f.Repeat[4], f.Mode[4]}), (std::array<int, 2>{}));
  // No-cancel: only the end of the fade ends it.
  Run("layer_tint_fade 4, 255, 255, 255, 100");
  host.input[host.frames + 1].left = true;
  EXPECT_EQ(Run("layer_tint_wait 4, 1"), 6u);
  EXPECT_EQ(Part(1753).G, 255);
}

TEST_F(StageLayerEffects, Defaults) {
  Run("layer_alpha_default 2, 128");
  EXPECT_EQ(VmState.LayerTints[2][0], 128);
  for (const char* s : {"layer_alpha_default 4, 10", "layer_alpha_default 2, 256", "layer_alpha_default 2, -1"}) {
    Run(s);
    EXPECT_EQ(VmState.LayerTints[2][0], 128) << s;
    EXPECT_EQ(VmState.LayerTints[4][0], 255) << s;
  }
  Run("layer_tint_default 4, 10, -1, 300");
  EXPECT_EQ(VmState.LayerTints[4][1], 10);
  EXPECT_EQ(VmState.LayerTints[4][2], 255);
  EXPECT_EQ(VmState.LayerTints[4][3], 255);
  EXPECT_EQ(VmState.LayerTints[4][0], 255);
}

TEST_F(StageLayerEffects, ZoomRotateAndMoveAnimateThePicturePart) {
  Part(1759).scaleX = 150.7f;
  Run("layer_zoom 1, 50, 100, 834, 10, -20");
  EXPECT_EQ(Part(1759).zoomActive, 1);
  EXPECT_EQ(Part(1759).scaleX, 150.0f);  // from the present scale, whole percent
  EXPECT_EQ(Part(1759).zoomFrames, 50);
  EXPECT_EQ(Part(1759).pivotX, 10);
  EXPECT_EQ(Part(1759).pivotY, -20);
  EXPECT_EQ(Part(1756).zoomActive, 0);  // the picture part only
  EXPECT_EQ(Run("layer_zoom_wait 1"), 50u);
  EXPECT_EQ(Part(1759).scaleX, 50.0f);
  // Without ms: from the target, one frame.
  Run("layer_zoom 1, 120, 120");
  EXPECT_EQ(Part(1759).scaleX, 120.0f);
  EXPECT_EQ(Part(1759).zoomFrames, 1);

  Part(1769).angle = 400;
  Run("layer_rotate 0, -1, 90, 500");
  EXPECT_EQ(Part(1769).rotateFrom, 40);  // the present angle, modulo 360
  EXPECT_EQ(Part(1769).rotateFrames, 30);
  Run("layer_rotate 0, 90, -30, 1000");
  host.input[host.frames + 2].left = true;
  EXPECT_EQ(Run("layer_rotate_wait 0"), 2u);
  EXPECT_EQ(Part(1769).rotateActive, 0);
  EXPECT_EQ(Part(1769).angle, 330);
  Frames(1);  // past the frame of the click

  Part(1753).x = 5;
  Run("layer_move 4, 100, 50, 100");
  EXPECT_EQ(Part(1753).moveFromX, 5);
  EXPECT_EQ(Part(1753).x, 5);  // the position changes in the animation's first frame
  EXPECT_EQ(Run("layer_move_wait 4"), 6u);
  EXPECT_EQ(Part(1753).x, 100);
  Run("layer_move 4, -20, 0");
  EXPECT_EQ(Part(1753).moveFromX, -20);
  EXPECT_EQ(Part(1753).moveFrames, 1);

  // With the effects option off: one frame, and the move wait returns at once.
  SystemData.EffectsOn = 0;
  Run("layer_move 4, 300, 0, 2000");
  EXPECT_EQ(Part(1753).moveFrames, 1);
  EXPECT_EQ(Run("layer_move_wait 4"), 0u);
  EXPECT_EQ(Part(1753).x, 300);
  Run("layer_zoom 4, 10, 10, 2000");
  EXPECT_EQ(Part(1753).zoomFrames, 1);
  EXPECT_EQ(Run("layer_zoom_wait 4"), 1u);  // the zoom wait does not look at the option
  // Nothing running: no frame.
  EXPECT_EQ(Run("layer_rotate_wait 4"), 0u);
}

// An empty layer's picture part is never stepped: its waits return at once instead of waiting for
// an animation that cannot run.
// A move given while a transition still brings the layer's picture in starts when it is over,
// so the transition's own placing of the part cannot undo it.
TEST_F(StageLayerEffects, AMoveWaitsForTheLayersTransition) {
  Part(1759).busy = 1;
  Part(1759).effect = EffectFixed;
  int frames = 0;
  host.on_frame = [&frames](uint32_t) {
    if (++frames == 3) {
      Part(1759).busy = 0;
      Part(1759).y = 0;  // where the transition leaves it
    }
  };
  EXPECT_EQ(Run("layer_move 1, 78, -95, 17"), 3u);
  host.on_frame = nullptr;
  EXPECT_EQ(Part(1759).moveActive, 1);
  Frames(2);
  EXPECT_EQ((std::array<int, 2>{Part(1759).x, Part(1759).y}), (std::array<int, 2>{78, -95}));
}

TEST_F(StageLayerEffects, WaitsOnAnEmptyLayerReturnAtOnce) {
  const struct {
    const char* start;
    const char* wait;
  } cases[] = {
      {"layer_zoom 3, 50, 50, 500", "layer_zoom_wait 3"},
      {"layer_rotate 3, 0, 49, 100", "layer_rotate_wait 3"},
      {"layer_move 3, 100, 50, 500", "layer_move_wait 3"},
  };
  for (const auto& c : cases) {
    Run(c.start);
    EXPECT_EQ(Run(c.wait), 0u) << c.wait;
  }
}

TEST_F(StageLayerEffects, FadeRecordsAreByteExact) {
  SetAlpha(1760, 4, 255);
  Show(2);
  Run("layer_alpha_fade 2, 0, 1000, 3, 2");
  struct Field {
    size_t offset;
    uint8_t lo, hi;
  };
  for (const Field& f : {Field{0xa1e + 4, 0x80, 0xF7},  // Step: -0x0880
                         Field{0xa28 + 4, 0x00, 0x00}, Field{0xa32 + 4, 0x00, 0xFF}, Field{0xa3c + 4, 0x00, 0xFF},
                         Field{0xa46 + 4, 0x00, 0x00}, Field{0xa50 + 4, 6, 0}})
    EXPECT_EQ(StateBytes(f.offset)[0] | StateBytes(f.offset)[1] << 8, f.lo | f.hi << 8) << std::hex << f.offset;
  EXPECT_EQ(StateBytes(0xa5a)[2], 2);
  EXPECT_EQ(StateBytes(0xa5f)[0], 0);

  Show(3);
  Run("layer_tint_fade 3, 0, -1, 255, 1000, 2, 1");
  // [3][0] red from 255 to 0: step -0x0440 at 0xa60 + 2 x (3 x 3 + 0).
  EXPECT_EQ(StateBytes(0xa60 + 18)[0] | StateBytes(0xa60 + 18)[1] << 8, 0xFBC0);
  EXPECT_EQ(StateBytes(0xa60 + 20)[0] | StateBytes(0xa60 + 20)[1] << 8, 0);  // green: no step
  EXPECT_EQ(StateBytes(0xa7e + 18)[0] | StateBytes(0xa7e + 18)[1] << 8, 0);  // red target
  EXPECT_EQ(StateBytes(0xa9c + 18)[1], 0xFF);                               // red current
  EXPECT_EQ(StateBytes(0xaba + 18)[1], 0xFF);                               // red turn
  EXPECT_EQ(StateBytes(0xad8 + 20)[1], 0);                                  // green final
  EXPECT_EQ(StateBytes(0xaf6 + 6)[0], 2);
  EXPECT_EQ(StateBytes(0xb00 + 3)[0], 1);
  Run("layer_tint_default 3, 1, 2, 3");
  const uint8_t tints[4] = {255, 1, 2, 3};
  EXPECT_EQ(std::memcmp(StateBytes(0xb05 + 12), tints, 4), 0);
}

}  // namespace
}  // namespace velmora::test
