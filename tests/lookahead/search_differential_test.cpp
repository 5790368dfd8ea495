// The same script run by the live interpreter with the real stage commands (frame by frame, in
// the stage frame harness) and by the look-ahead: the picture numbers, filters, layer records and
// the state bytes a rebuild reads must agree.
#include <functional>
#include <string>

#include "lookahead/search_script.h"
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
    Fresh();
    VmStateBlock start;
    std::memcpy(&start, &VmState, sizeof start);
    RunLive(c.text);
    VmStateBlock live;
    std::memcpy(&live, &VmState, sizeof live);
    // The live run must have changed the state, or the comparison proves nothing.
    EXPECT_NE(std::memcmp(&live.VisualImageNumbers, &start.VisualImageNumbers, sizeof start.VisualImageNumbers) == 0 &&
                  std::memcmp(live.Locals, start.Locals, sizeof start.Locals) == 0 && live.BgmNo == start.BgmNo,
              true);
    TearDown();
    SetUp();
    RunSearch(c.text, start);
    ExpectSameStage(live, VmState);
  }
}

}  // namespace
}  // namespace velmora::test
