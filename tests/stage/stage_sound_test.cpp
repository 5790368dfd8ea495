// The stage's sound commands, run from assembled scripts on the virtual audio device: what each
// command plays, fades and records, skipping or not, and how the waits end.
#include "stage/stage_sound.h"

#include <gtest/gtest.h>

#include "script/script_fixture.h"
#include "script/sound_commands.h"
#include "sound/sound_fixtures.h"
#include "sound/sound_manager.h"

namespace velmora {
namespace {

// Runs short scripts through the installed sound commands against a real sound manager on a
// virtual device, then compares three things: what the channels play, what VmState records, and
// what fade is pending. The fixture builds the manager, hands it to the script layer as a raw
// pointer and takes it back before destroying it. Channel 0 carries music, 2 and 3 the effects A
// and B, and 5 the voice played here. SkipMode, VmState and the frame counter outlive a single
// script, so the table tests reset state between cases while the wait test counts frames onward
// from script to script.
std::vector<uint16_t>* g_captions = nullptr;

class StageSoundTest : public test::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    for (const char* d : {"STR", "_SE", "VCE"}) std::filesystem::create_directories(dir.path() / d);
    const auto tone = test::ToneBytes(test::Tone(22050, 1, {test::Sine(4.0, 22050)}));
    // One tone serves every file, so the tests tell sounds apart by recorded number and channel,
    // never by content.
    for (const char* f : {"STR/STR00003.ogg", "_SE/_SE00005.ogg", "_SE/_SE00006.ogg", "VCE/VCE00001.ogg"})
      test::WriteBytes(dir.str() + "/" + f, tone);
    device_ = test::OpenVirtualDevice({22050, 1, 16});
    env_ = std::make_shared<ScriptSoundEnvironment>();
    sound_ = std::make_unique<CSoundManager>(device_, env_);
    SetScriptSoundManager(sound_.get());
    g_captions = &captions_;
    ScriptMovieHooks hooks;
    // The lambda captures nothing, so it reaches the fixture's list through the global pointer,
    // which must be set before a script plays music.
    hooks.ShowBgmCaption = [](uint16_t n) { g_captions->push_back(n); };
    SetScriptMovieHooks(hooks);
    InstallSoundCommands();
    InstallStageSoundCommands();
  }
  // The hooks and the manager pointer are withdrawn before what they refer to goes away: the
  // script layer would otherwise keep a pointer to a destroyed manager, and the caption hook would
  // write through a null g_captions.
  void TearDown() override {
    SetScriptMovieHooks({});
    SetScriptSoundManager(nullptr);
    sound_.reset();
    g_captions = nullptr;
    ScriptTest::TearDown();
  }
  // Takes one or more indented command lines and supplies the final "end" itself. It does not
  // reset the host, so host.frames keeps counting over successive calls.
  void RunScript(const std::string& text) {
    Load(text + "\n  end\n");
    TitleReturnRequest = 0;  // left by the previous script's end
    Run();
  }
  // Returns channels, fades and recorded values to a neutral state, so that a table case can't
  // pass or fail on what the previous one left. Clearing SkipMode also matters because a case's
  // preparatory script must run unskipped.
  void Quiet() {
    for (int ch = 0; ch < 16; ++ch) {
      sound_->Stop(ch);
      sound_->Fades[ch] = SoundFade{};
    }
    VmState.SeANo = VmState.SeBNo = VmState.BgmNo = 0;
    VmState.SeALoop = VmState.SeBLoop = 0;
    VmState.SceneSeAVolume = VmState.SceneSeBVolume = VmState.SceneBgmVolume = 100;
    SkipMode = 0;
  }

  std::vector<uint16_t> captions_;
  std::shared_ptr<VirtualAudioDevice> device_;
  std::shared_ptr<ScriptSoundEnvironment> env_;
  std::unique_ptr<CSoundManager> sound_;
};

TEST_F(StageSoundTest, EffectCommandsPlayFadeAndRecordByModeAndSkipping) {
  // Zero can serve as the marker because the counts checked are -1 or positive.
  constexpr int32_t kAny = 0;  // loop count not checked
  struct Case {
    const char* before;  // run first, not skipping
    const char* command;
    bool skipping;
    int32_t channel;
    bool playing;
    // Repeat counts are held to 1 to 100: "se_a_play_repeat 5, 0" gives 1 and 250 gives 100. In
    // the fx cases, modes 1 and 3 loop forever and mode 2 plays once.
    int32_t loops;  // -1 forever, n times
    // A fade-out clears the number and loop flag at once, although the channel is still sounding;
    // only the volume stays as it was until the fade is over.
    uint16_t number;
    uint8_t loop;
    uint8_t volume;
    // Mode 1 fades out and 2 fades in. Milliseconds become sixtieths of a second, rounded down:
    // 1000 gives 60 and 500 gives 30, but 16 gives 0, which means no fade, so a play starts at
    // full volume and a stop takes effect immediately.
    int32_t fade_mode, fade_length;
  } cases[] = {
      {"", "se_b_play 5", false, 3, true, 1, 5, 0, 100, 0, 0},
      {"", "se_b_play 5, fx(1)", false, 3, true, -1, 5, 1, 100, 0, 0},
      {"", "se_b_play 5, fx(3)", false, 3, true, -1, 5, 3, 100, 0, 0},
      {"", "se_b_play 5, fx(300)", false, 3, true, -1, 5, 255, 100, 0, 0},  // loops: kept non-zero
      {"", "se_b_play 5", true, 3, false, kAny, 0, 0, 100, 0, 0},
      {"", "se_b_play 5, fx(1)", true, 3, true, -1, 5, 1, 100, 0, 0},
      {"se_b_play 6, fx(1)", "se_b_play 5, fx(3)", true, 3, false, kAny, 0, 0, 100, 0, 0},
      {"se_b_play 6", "se_b_play 5", true, 3, true, 1, 6, 0, 100, 0, 0},
      {"", "se_a_play_vol 5, 40, fx(1)", false, 2, true, -1, 5, 1, 40, 0, 0},
      {"", "se_a_play_vol 5, 250", false, 2, true, 1, 5, 0, 100, 0, 0},
      {"", "se_a_play_vol 5", false, 2, true, 1, 5, 0, 100, 0, 0},
      {"", "se_b_play_vol 6, 0, fx(2)", false, 3, true, 1, 6, 0, 0, 0, 0},
      {"", "se_a_play_fade 5, 1000", false, 2, true, 1, 5, 0, 100, 2, 60},
      {"", "se_a_play_fade 5, 16", false, 2, true, 1, 5, 0, 100, 0, 0},
      {"", "se_b_play_fade 6, 500, fx(1)", false, 3, true, -1, 6, 1, 100, 2, 30},
      {"", "se_a_play_fade 5, 1000, fx(1)", true, 2, true, -1, 5, 1, 100, 0, 0},
      {"", "se_a_play_repeat 5, 0", false, 2, true, 1, 5, 0, 100, 0, 0},
      {"", "se_a_play_repeat 5, 250, 30", false, 2, true, 100, 5, 0, 30, 0, 0},
      {"", "se_b_play_repeat 6", false, 3, true, 1, 6, 0, 100, 0, 0},
      {"se_a_play 6, fx(1)", "se_a_play_repeat 5, 3", true, 2, false, kAny, 0, 0, 100, 0, 0},
      {"se_a_play 6", "se_a_play_repeat 5, 3", true, 2, true, 1, 6, 0, 100, 0, 0},
      {"", "se_a_play_repeat_fade 5, 2, 500", false, 2, true, 2, 5, 0, 100, 2, 30},
      {"", "se_b_play_repeat_fade 6, 2", false, 3, true, 2, 6, 0, 100, 0, 0},
      {"se_a_play_vol 6, 40, fx(1)", "se_a_stop_fade 1000", false, 2, true, -1, 0, 0, 40, 1, 60},
      {"se_b_play 6, fx(1)", "se_b_stop_fade 1000", true, 3, true, -1, 0, 0, 100, 1, 60},
      {"se_a_play_vol 6, 40, fx(1)", "se_a_stop_fade", false, 2, false, kAny, 0, 0, 100, 0, 0},
      {"se_a_play_vol 6, 40, fx(1)", "se_a_stop_fade 10", false, 2, false, kAny, 0, 0, 100, 0, 0},
      {"se_b_play_vol 6, 40, fx(1)", "se_b_stop", false, 3, false, kAny, 0, 0, 100, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " / " + c.command + (c.skipping ? " (skipping)" : ""));
    Quiet();
    if (*c.before) RunScript(std::string("  ") + c.before);
    // Set only after the preparatory script, since skipping would have dropped a one-shot meant to
    // be playing already.
    SkipMode = c.skipping ? 1 : 0;
    RunScript(std::string("  ") + c.command);
    SkipMode = 0;
    const bool a = c.channel == 2;
    EXPECT_EQ(sound_->IsPlaying(c.channel), c.playing);
    if (c.playing && c.loops != kAny) {
      // The assertion guards the dereference below; a missing stream ends the whole test, not just
      // this case.
      ASSERT_TRUE(sound_->Sound.Stream(c.channel));
      EXPECT_EQ(sound_->Sound.Stream(c.channel)->LoopCount(), c.loops);
    }
    EXPECT_EQ(a ? VmState.SeANo : VmState.SeBNo, c.number);
    EXPECT_EQ(a ? VmState.SeALoop : VmState.SeBLoop, c.loop);
    EXPECT_EQ(a ? VmState.SceneSeAVolume : VmState.SceneSeBVolume, c.volume);
    EXPECT_EQ(sound_->Fades[c.channel].Mode, c.fade_mode);
    if (c.fade_mode) {
      EXPECT_EQ(sound_->Fades[c.channel].Length, c.fade_length);
      EXPECT_EQ(sound_->Fades[c.channel].Elapsed, 0);
    }
  }
}

TEST_F(StageSoundTest, TheSkipRuleGoesByTheRecordedLoopFlagNotByWhatPlays) {
  // A looping effect recorded, but the channel already silent (as the look-ahead sees it): the
  // number and flag are cleared all the same.
  VmState.SeBNo = 6;
  // Any non-zero flag counts as looping, hence 1 on one channel and 3 on the other.
  VmState.SeBLoop = 1;
  VmState.SeANo = 6;
  VmState.SeALoop = 3;
  SkipMode = 1;
  RunScript("  se_b_play 5\n  se_a_play 5");
  EXPECT_EQ(VmState.SeBNo, 0);
  EXPECT_EQ(VmState.SeBLoop, 0);
  EXPECT_EQ(VmState.SeANo, 0);  // the interpreter's own se_a_play follows the same rule
  EXPECT_EQ(VmState.SeALoop, 0);
  // A one-shot still playing is not stopped: its flag is 0.
  SkipMode = 0;
  RunScript("  se_a_play 6");
  SkipMode = 1;
  RunScript("  se_a_play_vol 5, 100, fx(2)");
  SkipMode = 0;
  EXPECT_TRUE(sound_->IsPlaying(2));
  EXPECT_EQ(VmState.SeANo, 6);

  // The same rule on a state of its own, as the look-ahead records it, playing nothing.
  struct Case {
    uint8_t loop_before;
    // While skipping, a recorded loop leads to Stop. With no recorded loop, mode 1 still starts
    // its loop, but mode 3 does nothing.
    uint16_t mode;
    bool skipping;
    EffectPlayAction action;
    uint16_t number;
    uint8_t loop;
  } cases[] = {
      {0, 2, false, EffectPlayAction::PlayOnce, 5, 0}, {0, 3, false, EffectPlayAction::PlayLoop, 5, 3},
      {0, 1, true, EffectPlayAction::PlayLoop, 5, 1},  {1, 2, true, EffectPlayAction::Stop, 0, 0},
      {0, 3, true, EffectPlayAction::None, 9, 0},
  };
  for (const auto& c : cases) {
    VmStateBlock state{};
    // 9 differs from both the requested 5 and the cleared 0, so an untouched record can be
    // recognised.
    state.SeBNo = 9;
    state.SeBLoop = c.loop_before;
    EXPECT_EQ(RecordEffectPlay(state, 3, 5, c.mode, c.skipping), c.action) << c.mode;
    EXPECT_EQ(state.SeBNo, c.number) << c.mode;
    EXPECT_EQ(state.SeBLoop, c.loop) << c.mode;
  }
}

TEST_F(StageSoundTest, MusicCommandsRecordThePieceAndFadeInOnlyWhenNotSkipping) {
  struct Case {
    const char* command;
    bool skipping;
    // With music off, the number and scene volume are still recorded, but nothing plays and no
    // caption is shown.
    uint8_t bgm_on;
    bool playing;
    uint8_t scene_volume;
    int32_t fade_mode, fade_length;
  } cases[] = {
      {"bgm_play_fade 3, 1000", false, 1, true, 100, 2, 60},
      {"bgm_play_fade 3, 1000", true, 1, true, 100, 0, 0},
      {"bgm_play_fade 3, 10", false, 1, true, 100, 0, 0},
      {"bgm_play_fade 3", false, 1, true, 100, 0, 0},
      {"bgm_play_vol 3, 50", false, 1, true, 50, 0, 0},
      {"bgm_play_vol 3, 300", false, 1, true, 100, 0, 0},
      {"bgm_play_vol 3, 50", false, 0, false, 50, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    Quiet();
    // Cleared for each case, so the comparison below also catches a caption shown twice.
    captions_.clear();
    SystemData.BgmOn = c.bgm_on;
    SystemData.BgmVolume = 80;
    SkipMode = c.skipping ? 1 : 0;
    RunScript(std::string("  ") + c.command);
    SkipMode = 0;
    EXPECT_EQ(VmState.BgmNo, 3);
    EXPECT_EQ(VmState.SceneBgmVolume, c.scene_volume);
    EXPECT_EQ(sound_->IsPlaying(0), c.playing);
    EXPECT_EQ(captions_, c.bgm_on ? std::vector<uint16_t>{3} : std::vector<uint16_t>{});
    EXPECT_EQ(sound_->Fades[0].Mode, c.fade_mode);
    if (c.fade_mode) {
      EXPECT_EQ(sound_->Fades[0].Length, c.fade_length);
    }
    if (c.playing) {
      EXPECT_EQ(sound_->Sound.Stream(0)->LoopCount(), -1);
      if (!c.fade_mode) {
        // The system and scene volumes multiply as percentages: 80 with a scene volume of 50 gives
        // 40 percent. Cases with a fade-in are left out because their volume is still on its way
        // up.
        EXPECT_EQ(sound_->Sound.GetVolumeMb(0), CSound::PercentToMillibels(80 * c.scene_volume / 100));
      }
    }
  }
}

TEST_F(StageSoundTest, WaitsEndWhenTheSoundEndsOrAreCutShort) {
  // A silent channel: no frame.
  RunScript("  se_a_wait");
  EXPECT_EQ(host.frames, 0u);
  // The voice wait always lets a frame pass; so does the wait for both channels.
  RunScript("  voice_wait\n  se_wait_all");
  // One frame for each of the two waits, even though nothing is playing.
  EXPECT_EQ(host.frames, 2u);

  // A looping effect on A only ends its loop; nothing here pulls the audio, so a click ends it.
  RunScript("  se_a_play_vol 5, 30, fx(1)");
  // Input is keyed by the running frame number. Two frames have passed, so the wait takes frames
  // 3, 4 and 5 and ends on the click.
  host.input[5].left_click = true;
  RunScript("  se_a_wait");
  EXPECT_EQ(host.frames, 5u);
  EXPECT_FALSE(sound_->IsPlaying(2));
  EXPECT_EQ(VmState.SeANo, 0);
  // The wait's end also resets the scene volume, which the play command had set to 30.
  EXPECT_EQ(VmState.SceneSeAVolume, 100);

  // Both channels: stopped and reset after the wait, cut short by skip mode here.
  RunScript("  se_a_play 5, fx(1)\n  se_b_play_vol 6, 20, fx(1)");
  host.on_frame = [](uint32_t f) {
    if (f == 8) SkipMode = 1;
  };
  RunScript("  se_wait_all");
  host.on_frame = nullptr;
  // Left on, skip mode would cut the voice wait below short before its wheel input arrives.
  SkipMode = 0;
  EXPECT_EQ(host.frames, 8u);
  EXPECT_FALSE(sound_->IsPlaying(2));
  EXPECT_FALSE(sound_->IsPlaying(3));
  EXPECT_EQ(VmState.SeBNo, 0);
  EXPECT_EQ(VmState.SceneSeBVolume, 100);

  // A voice: the wait holds until the wheel turns back, then every voice channel is stopped.
  ASSERT_EQ(sound_->PlayVoice(0, 1, true), 0);
  ASSERT_TRUE(sound_->IsPlaying(5));
  // The count stands at 8 here, so the voice wait holds for three frames.
  host.input[11].wheel = 2;
  RunScript("  voice_wait");
  EXPECT_EQ(host.frames, 11u);
  EXPECT_FALSE(sound_->IsPlaying(5));

  // The end of the program ends a wait at once.
  ASSERT_EQ(sound_->PlayVoice(1, 1, true), 0);
  // Two frames after the 11 already counted, with no input given, so only the program's end can
  // finish this wait.
  host.end_at = 13;
  RunScript("  voice_wait");
  EXPECT_EQ(host.frames, 13u);
  // Started again so that voice_stop_all has a voice to stop, whatever the ended wait left behind.
  ASSERT_EQ(sound_->PlayVoice(1, 1, true), 0);
  RunScript("  voice_stop_all");
  EXPECT_FALSE(sound_->IsVoicePlaying(-1));
}

}  // namespace
}  // namespace velmora
