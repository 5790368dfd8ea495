// The same script run by the live interpreter with the real stage commands (frame by frame, in
// the stage frame harness) and by the look-ahead: the picture numbers, filters, layer records and
// the state bytes a rebuild reads must agree.
#include <cstring>
#include <functional>
#include <string>

#include "lookahead/search_script.h"
#include "stage/stage_layers.h"
#include "stage/stage_snapshot_layout.h"
#include "story/stage_snapshot.h"
#include "script/sound_commands.h"
#include "stage/stage_pictures_harness.h"
#include "stage/stage_sound.h"

namespace velmora::test {
namespace {

class LookaheadDifferentialTest : public PictureStageTest {
 protected:
  void SetUp() override {
    PictureStageTest::SetUp();
    SetScriptSoundManager(nullptr);
    InstallSoundCommands();
    InstallStageSoundCommands();
    SystemData.EffectsOn = 1;
    SystemData.SkipReadOnly = 0;
  }

  // The live run: statement by statement until the script's end command.
  void RunLive(const std::string& text) {
    Load(text + "\nend");
    uint8_t after_name = 0;
    for (int i = 0; i < 1000 && TitleReturnRequest == 0; ++i) ASSERT_NE(ScriptRunStatement(after_name), 0);
    CaptureStageSnapshot(VmState, PartsTable.data());
  }
  // The look-ahead over the same start.
  void RunSearch(const std::string& text, const VmStateBlock& start) {
    Load(text + "\nend");
    TitleReturnRequest = 0;
    CSearchScript search;
    search.Setup(CSearchScript::ReplayToTarget, 99, 0);
    std::memcpy(&search.State, &start, sizeof start);
    search.RunHere();
    EXPECT_EQ(search.Outcome(), SearchOutcome::StoryEnded);
    std::memcpy(&VmState, &search.State, sizeof VmState);
  }

  // `text` run live from a fresh stage, then by the look-ahead from the same start in a fresh
  // fixture: the start and live play's end state come back, VmState holds the look-ahead's.
  struct LiveRun {
    VmStateBlock start;
    VmStateBlock live;
  };
  LiveRun RunBothWays(const std::string& text) {
    LiveRun run;
    Fresh();
    std::memcpy(&run.start, &VmState, sizeof run.start);
    RunLive(text);
    std::memcpy(&run.live, &VmState, sizeof run.live);
    TearDown();
    SetUp();
    RunSearch(text, run.start);
    return run;
  }

  static void ExpectSameStage(const VmStateBlock& live, const VmStateBlock& ahead) {
    for (int slot : {1, 2, 3, 4, 6, 17}) {
      SCOPED_TRACE("visual slot " + std::to_string(slot));
      EXPECT_EQ(ahead.VisualImageNumbers[slot], live.VisualImageNumbers[slot]);
      EXPECT_EQ(ahead.VisualColorFilters[slot], live.VisualColorFilters[slot]);
    }
    EXPECT_EQ(ahead.CurrentColorFilter, live.CurrentColorFilter);
    const StageSnapshot a = ReadStageSnapshot(ahead), l = ReadStageSnapshot(live);
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE("layer record " + std::to_string(i));
      const LayerRecord& x = a.Layers[i];
      const LayerRecord& y = l.Layers[i];
      EXPECT_EQ(x.used, y.used);
      if (!y.used) continue;
      EXPECT_EQ(x.slot, y.slot);
      EXPECT_EQ(x.x, y.x);
      EXPECT_EQ(x.y, y.y);
      EXPECT_EQ(x.width, y.width);
      EXPECT_EQ(x.height, y.height);
      EXPECT_EQ(x.A, y.A);
      EXPECT_EQ(x.R, y.R);
      EXPECT_EQ(x.G, y.G);
      EXPECT_EQ(x.B, y.B);
      EXPECT_EQ(x.scaleX, y.scaleX);
      EXPECT_EQ(x.scaleY, y.scaleY);
      EXPECT_EQ(x.angle, y.angle);
    }
    EXPECT_EQ(a.RulePart.used, l.RulePart.used);
    if (l.RulePart.used) {
      EXPECT_EQ(a.RulePart.slot, l.RulePart.slot);
      EXPECT_EQ(a.RulePart.x, l.RulePart.x);
      EXPECT_EQ(a.RulePart.width, l.RulePart.width);
    }
    EXPECT_EQ(ahead.BgmNo, live.BgmNo);
    EXPECT_EQ(ahead.SeANo, live.SeANo);
    EXPECT_EQ(ahead.SeALoop, live.SeALoop);
    EXPECT_EQ(ahead.SeBNo, live.SeBNo);
    EXPECT_EQ(ahead.SeBLoop, live.SeBLoop);
    EXPECT_EQ(ahead.SceneBgmVolume, live.SceneBgmVolume);
    EXPECT_EQ(ahead.SceneSeAVolume, live.SceneSeAVolume);
    EXPECT_EQ(ahead.SceneSeBVolume, live.SceneSeBVolume);
    EXPECT_EQ(std::memcmp(ahead.LayerTints, live.LayerTints, sizeof live.LayerTints), 0);
    EXPECT_EQ(std::memcmp(ahead.Locals, live.Locals, sizeof live.Locals), 0);
    EXPECT_EQ(ahead.QuakeScreen.State, live.QuakeScreen.State);
    EXPECT_EQ(ahead.QuakeScreen.Kind, live.QuakeScreen.Kind);
    EXPECT_EQ(ahead.QuakeScreen.Count, live.QuakeScreen.Count);
    EXPECT_EQ(std::memcmp(&ahead.QuakeLayers.State, &live.QuakeLayers.State, sizeof live.QuakeLayers.State), 0);
  }
};

TEST_F(LookaheadDifferentialTest, LiveAndLookaheadAgreeOnTheStage) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"backgrounds, characters, filters and the overlay",
       "bg_show 100\nchara_show_center 10\nchara_show_left 11\nfilter_sepia\nchara_show_right 12\n"
       "overlay_show 5, 200\nfilter_none\nbg_show_keep_chara 101"},
      {"a new background clears the characters and the overlay", "chara_show_left 11\noverlay_show 5\nbg_show 102"},
      {"placed shows and hides", "chara_show_center_at 10, 30, 40\nchara_show_left_at 11, -50, 0\nchara_hide_center"},
      {"narrow and wide shows", "chara_show_center_narrow 20, 0\nchara_show_left_wide 21, 0\nchara_show_right_narrow_at 22, 5, 6, 0"},
      {"the group commands", "chara_show_center 10\nchara_change 0, 20\nchara_change 0, 30\nchara_exit 1"},
      {"a slide and a swap", "chara_show_center 10\nchara_slide 2, 11, 3, 12\nchara_swap 1, 3"},
      {"three at once", "chara_show_three 1, 2, 3\nchara_show_three -1, 0, 4"},
      {"the screen clear to white", "bg_show 100\nchara_show_center 10\nscreen_clear fx(201)"},
      {"layer effects", "bg_show 100\nchara_show_center 10\nlayer_alpha_fade 0, 100, 200\nlayer_alpha_wait 0\n"
                        "layer_move 1, 30, 40, 100\nlayer_move_wait 1\nlayer_tint_default 2, 10, 20, 30\n"
                        "layer_alpha_default 2, 128\nchara_show_left 11"},
      {"sounds", "bgm_play 3\nse_a_play 4, mode(1)\nse_b_play_vol 5, 60, mode(1)\nbgm_play_vol 7, 40\nse_a_stop"},
      {"an endless quake", "chara_show_center 10\nquake_screen fx(220), -1, 4"},
      {"background with overlay", "bg_overlay_show 100, 5, 90\nchara_show_center 10\nbg_overlay_show 101, 6"},
      {"a placed overlay and its hide", "overlay_show_at 5, 100, 10, 20\noverlay_show 6\noverlay_hide\noverlay_show_at 7, 30"},
      {"mask transitions", "bg_show 100\nmask_trans_0 1, 5\nbg_show 101\nmask_trans_0 2"},
      {"the screen wipe", "bg_show 100\nscreen_wipe 1, 0\nbg_show 101"},
      {"an endless layer quake", "chara_show_left 11\nquake_left fx(222), -1, 5"},
      {"variables and flow", "set L1, 3\nif L1 == 3\n set L2, 1\nelse\n set L2, 2\nendif\nmul L1, 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [start, live] = RunBothWays(c.text);
    // The live run must have changed the state, or the comparison proves nothing.
    EXPECT_NE(std::memcmp(&live.VisualImageNumbers, &start.VisualImageNumbers, sizeof start.VisualImageNumbers) == 0 &&
                  std::memcmp(live.Locals, start.Locals, sizeof start.Locals) == 0 && live.BgmNo == start.BgmNo,
              true);
    ExpectSameStage(live, VmState);
  }
}

// The layer records and the rule part whole, as a scene title packs live play's stage into its
// snapshot (each layer as its effect leaves it at the end) and as the look-ahead writes them into
// the snapshots it takes at the titles a skip passes: the bytes are stored in saves and compared
// by the rewinds, so an idle transition's effect word, the words a ramp ended on and the fields
// of an empty layer count as much as the picture.
TEST_F(LookaheadDifferentialTest, LayerRecordsAgreeByteForByteAsATitlePacksThem) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      // An empty layer's part is not animated live: its record stays all zero.
      {"a move of an empty character slot", "bg_show 100\nlayer_move 3, 95, 20, 100\nlayer_move_wait 3"},
      {"a zoom and a rotation of empty layers", "layer_zoom 1, 66, 130, 100\nlayer_rotate 2, 0, 40\nlayer_zoom 4, 50, 50"},
      {"a slot emptied before its move", "chara_show_center 10\nchara_hide_center\nlayer_move 1, 5, 6"},
      // A transition that has run out leaves its kind on the part; only its busy word is 0.
      {"a wipe of no time", "chara_show_right_at 14, -69, 103, fx(206), 0"},
      {"a fade and a rise of characters", "chara_show_center 10, fx(200)\nchara_show_left 11, fx(214), 100"},
      {"a kept show that fades", "chara_show_center 10\nchara_show_center_narrow 12, 1, fx(200)"},
      {"three at once with a fade", "chara_show_three 1, 2, 3, fx(200)"},
      {"a character brought in by the group", "chara_show_center 10\nchara_change 0, 20\nchara_slide 1, 21, 3, 22"},
      {"backgrounds by each kind", "bg_show 100, fx(214)\nbg_show_keep_chara 101, fx(207)\nevent_cg_show 3, fx(230)"},
      {"a background shown at once after a transition keeps no word", "bg_show 100, fx(200)\nbg_show 101"},
      {"overlays by each kind", "overlay_show 5, 200, fx(200)\nwait 17\noverlay_show_at 6, 90, 10, 20, fx(214)"},
      {"a background with an overlay, faded", "bg_overlay_show 100, 5, 90, fx(200)\nbg_overlay_show 100, 5, 40, fx(214)"},
      // A command that writes on an empty slot's free part leaves it there: clearing the
      // characters passes over a slot without a picture.
      {"an empty slot's faded alpha through a background change", "bg_show 100\nlayer_alpha_fade 2, 197\nbg_overlay_show 101, 5, 90"},
      {"and through a clear at once", "layer_alpha_fade 3, 60\nchara_show_center 10\nchara_hide_all"},
      // The rule part keeps the words its ramp ended on under the plain record set up at the end.
      {"a mask's cover", "bg_show 100\nmask_trans_0 1, 5\nbg_show 101\nmask_trans_1 1, 7, 300, 40"},
      {"a wipe's cover", "bg_show 100\nscreen_wipe 1, 0, 250"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VmStateBlock live = RunBothWays(c.text).live;
    const StageSnapshot a = ReadStageSnapshot(VmState), l = ReadStageSnapshot(live);
    for (int i = 0; i < kStageLayerCount; ++i) {
      const LayerRecord &x = a.Layers[i], &y = l.Layers[i];
      EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0)
          << "layer record " << i << ": look-ahead used " << int{x.used} << " effect " << int{x.effect} << " at " << x.x
          << ", " << x.y << " scale " << x.scaleX << " angle " << x.angle << "; live used " << int{y.used} << " effect "
          << int{y.effect} << " at " << y.x << ", " << y.y << " scale " << y.scaleX << " angle " << y.angle;
    }
    EXPECT_EQ(std::memcmp(&a.RulePart, &l.RulePart, sizeof a.RulePart), 0)
        << "the rule part: look-ahead effect " << int{a.RulePart.effect} << " words " << a.RulePart.P[0] << ", "
        << a.RulePart.P[1] << ", " << a.RulePart.P[2] << ", " << a.RulePart.P[3] << ", " << a.RulePart.P[4] << "; live effect "
        << int{l.RulePart.effect} << " words " << l.RulePart.P[0] << ", " << l.RulePart.P[1] << ", " << l.RulePart.P[2]
        << ", " << l.RulePart.P[3] << ", " << l.RulePart.P[4];
  }
}

}  // namespace
}  // namespace velmora::test
