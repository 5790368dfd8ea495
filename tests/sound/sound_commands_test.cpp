// The interpreter's sound and movie commands, run from assembled scripts on the virtual device.
#include "script/sound_commands.h"

#include <gtest/gtest.h>

#include "graphics/part_indices.h"
#include "graphics/parts_setters.h"
#include "graphics/parts_table.h"
#include "script/script_fixture.h"
#include "sound/sound_manager.h"
#include "sound_fixtures.h"

namespace velmora {
namespace {

struct MovieLog {
  std::vector<std::string> calls;
  std::vector<uint16_t> movies, captions;
  // A part set before each command, which the command's clearing of the parts table takes away.
  static constexpr int kMarkerPart = 5;
  bool marker_seen = false;   // the marker stood at the previous note
  bool fader_seen = false;    // the black movie fader stood at the previous note
  // The changes of the parts table since the previous note ("parts" cleared, "fader" shown,
  // "unfader" cleared), then `what`.
  void Note(const std::string& what) {
    const bool marker = PartsTable[kMarkerPart].used != 0;
    const PartRecord& f = PartsTable[ScreenFaderPart];
    const bool fader = f.used != 0 && f.effect == EffectFill && f.A == 255 && f.R == 0 && f.G == 0 && f.B == 0;
    if (marker_seen && !marker) calls.push_back("parts");
    if (!fader_seen && fader) calls.push_back("fader");
    if (fader_seen && !fader) calls.push_back("unfader");
    marker_seen = marker;
    fader_seen = fader;
    calls.push_back(what);
  }
  // Before a command: the marker part set, the fader gone.
  void Mark() {
    SetPart(kMarkerPart, 10, 10, 0, 0, 9, 0, 0);
    ClearPart(ScreenFaderPart);
    marker_seen = true;
    fader_seen = false;
  }
  // After a command: the changes since the last note.
  void Finish() {
    Note("");
    calls.pop_back();
  }
};
MovieLog* g_log = nullptr;

class SoundCommandsTest : public test::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    std::filesystem::create_directories(dir.path() / "STR");
    std::filesystem::create_directories(dir.path() / "_SE");
    const auto tone = test::ToneBytes(test::Tone(22050, 1, {test::Sine(4.0, 22050)}));
    for (const char* f : {"STR/STR00012.ogg", "STR/STR00003.ogg", "_SE/_SE00005.ogg", "_SE/_SE00006.ogg"})
      test::WriteBytes(dir.str() + "/" + f, tone);
    device_ = test::OpenVirtualDevice({22050, 1, 16});
    env_ = std::make_shared<ScriptSoundEnvironment>();
    sound_ = std::make_unique<CSoundManager>(device_, env_);
    SetScriptSoundManager(sound_.get());
    g_log = &movie_log_;
    ScriptMovieHooks hooks;
    // The parts table and the movie fader are the real ones: each hook and the movie call record
    // what they had been given by then (the table cleared of the marker part, the fader shown).
    hooks.HideSystemBar = [] { g_log->Note("bar"); };
    hooks.ShowBgmCaption = [](uint16_t n) { g_log->captions.push_back(n); };
    hooks.ClearSystemBarModes = [] { g_log->Note("modes"); };
    SetScriptMovieHooks(hooks);
    host.on_movie = [](uint16_t n) {
      g_log->Note("movie");
      g_log->movies.push_back(n);
    };
    InstallSoundCommands();
  }
  void TearDown() override {
    SetScriptMovieHooks({});
    SetScriptSoundManager(nullptr);
    sound_.reset();
    g_log = nullptr;
    ScriptTest::TearDown();
  }
  void RunScript(const std::string& text) {
    Load(text + "\n  end\n");
    TitleReturnRequest = 0;  // left by the previous script's end
    Run();
  }

  MovieLog movie_log_;
  std::shared_ptr<VirtualAudioDevice> device_;
  std::shared_ptr<ScriptSoundEnvironment> env_;
  std::unique_ptr<CSoundManager> sound_;
};

TEST_F(SoundCommandsTest, BgmPlayRecordsTheNumberAndPlaysOnlyWithMusicOn) {
  SystemData.BgmOn = 0;
  VmState.SceneBgmVolume = 40;
  RunScript("  bgm_play 12");
  EXPECT_EQ(VmState.BgmNo, 12);
  EXPECT_EQ(VmState.SceneBgmVolume, 100);
  EXPECT_FALSE(sound_->IsPlaying(0));
  EXPECT_TRUE(movie_log_.captions.empty());
  SystemData.BgmOn = 1;
  SystemData.BgmVolume = 60;
  RunScript("  bgm_play 3");
  EXPECT_EQ(VmState.BgmNo, 3);
  EXPECT_TRUE(sound_->IsPlaying(0));
  EXPECT_EQ(sound_->Sound.Stream(0)->LoopCount(), -1);
  EXPECT_EQ(sound_->Sound.GetVolumeMb(0), CSound::PercentToMillibels(60));
  EXPECT_EQ(movie_log_.captions, std::vector<uint16_t>{3});
}

TEST_F(SoundCommandsTest, EffectModesAreRecordedAsGiven) {
  struct Case {
    const char* operands;
    uint8_t recorded;
    bool loops;
  } cases[] = {
      {"5", 0, false}, {"5, fx(2)", 0, false}, {"5, fx(0)", 0, false},
      {"5, fx(1)", 1, true}, {"5, fx(3)", 3, true}, {"6, fx(7)", 7, true},
  };
  for (const auto& c : cases) {
    VmState.SceneSeAVolume = 20;
    RunScript(std::string("  se_a_play ") + c.operands);
    EXPECT_EQ(VmState.SeALoop, c.recorded) << c.operands;
    EXPECT_EQ(VmState.SceneSeAVolume, 100);
    EXPECT_NE(VmState.SeANo, 0);
    ASSERT_TRUE(sound_->IsPlaying(2)) << c.operands;
    EXPECT_EQ(sound_->Sound.Stream(2)->LoopCount() == -1, c.loops) << c.operands;
  }
  RunScript("  se_a_stop");
  EXPECT_FALSE(sound_->IsPlaying(2));
  EXPECT_EQ(VmState.SeANo, 0);
  EXPECT_EQ(VmState.SeALoop, 0);
}

TEST_F(SoundCommandsTest, WhileSkippingOnlyAMode1EffectStarts) {
  struct Case {
    const char* before;   // what plays on channel A first (not skipping)
    const char* skipped;  // the command while skipping
    bool playing;
    uint16_t number;
    uint8_t loop;
  } cases[] = {
      {"", "se_a_play 5", false, 0, 0},                           // a one-shot is not started
      {"se_a_play 6, fx(1)", "se_a_play 5", false, 0, 0},         // and a looping one is stopped
      {"se_a_play 6, fx(3)", "se_a_play 5, fx(3)", false, 0, 0},  // mode 3 starts nothing
      {"se_a_play 6", "se_a_play 5, fx(2)", true, 6, 0},          // a one-shot playing is left alone
      {"", "se_a_play 5, fx(1)", true, 5, 1},                     // mode 1 still starts, looping
  };
  for (const auto& c : cases) {
    sound_->Stop(2);
    VmState.SeANo = 0;
    VmState.SeALoop = 0;
    SkipMode = 0;
    if (*c.before) RunScript(std::string("  ") + c.before);
    SkipMode = 1;
    RunScript(std::string("  ") + c.skipped);
    SkipMode = 0;
    EXPECT_EQ(sound_->IsPlaying(2), c.playing) << c.before << " / " << c.skipped;
    EXPECT_EQ(VmState.SeANo, c.number) << c.before << " / " << c.skipped;
    EXPECT_EQ(VmState.SeALoop, c.loop) << c.before << " / " << c.skipped;
  }
}

TEST_F(SoundCommandsTest, BgmStopAtOnceOrFading) {
  struct Case {
    const char* command;
    bool skipping;
    bool playing_after;
    int32_t fade_mode, fade_frames;
  } cases[] = {
      {"bgm_stop", false, false, 0, 0},
      {"bgm_stop 1000", false, true, 1, 60},
      {"bgm_stop 10", false, false, 0, 0},  // 0 frames
      {"bgm_stop 1000", true, false, 0, 0},
  };
  for (const auto& c : cases) {
    SkipMode = 0;
    RunScript("  bgm_play 3");
    SkipMode = c.skipping;
    RunScript(std::string("  ") + c.command);
    SkipMode = 0;
    EXPECT_EQ(VmState.BgmNo, 0) << c.command;
    EXPECT_EQ(sound_->IsPlaying(0), c.playing_after) << c.command;
    if (c.fade_mode) {
      EXPECT_EQ(sound_->Fades[0].Mode, c.fade_mode);
      EXPECT_EQ(sound_->Fades[0].Length, c.fade_frames);
    }
  }
}

TEST_F(SoundCommandsTest, MoviePlayClearsAndStopsEverythingAndSkipsWhenSkipping) {
  RunScript("  bgm_play 3\n  se_a_play 5, fx(1)");
  ASSERT_TRUE(sound_->IsPlaying(0));
  SkipMode = 1;
  movie_log_.Mark();
  RunScript("  movie_play 4");
  movie_log_.Finish();
  SkipMode = 0;
  EXPECT_FALSE(sound_->IsPlaying(0));
  EXPECT_FALSE(sound_->IsPlaying(2));
  EXPECT_EQ(movie_log_.calls, std::vector<std::string>{"parts"});
  EXPECT_TRUE(movie_log_.movies.empty());

  movie_log_.calls.clear();
  SystemData.StopAutoAtChoice = 1;
  AutoMode = 1;
  const uint32_t frames_before = host.frames;
  movie_log_.Mark();
  RunScript("  movie_play 4");
  movie_log_.Finish();
  EXPECT_EQ(host.frames - frames_before, 20u);
  EXPECT_EQ(movie_log_.calls, (std::vector<std::string>{"parts", "bar", "fader", "movie", "unfader", "modes"}));
  EXPECT_EQ(movie_log_.movies, std::vector<uint16_t>{4});
  EXPECT_EQ(AutoMode.load(), 0);
}

}  // namespace
}  // namespace velmora
