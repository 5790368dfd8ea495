// The stage rebuild: a scene run live, its state copied out, the stage wrecked and rebuilt from the
// copy and compared part by part and picture by picture; damaged states; pictures that cannot be
// loaded again; quakes, motion paths, particles, sounds, the modes and the frames of the rebuild.
// Pictures are loose 4-pixel-high files whose width is their number, so a slot tells its picture.
#include "stage/stage_rebuild.h"

#include <array>
#include <cstring>

#include "graphics/parts_pictures.h"
#include "graphics/particles.h"
#include "graphics/visual_slots.h"
#include "graphics/visuals_fixture.h"
#include "story/stage_snapshot.h"
#include "script/sound_commands.h"
#include "sound/sound_fixtures.h"
#include "sound/sound_manager.h"
#include "stage/stage_masks.h"
#include "stage/stage_motion_paths.h"
#include "stage/stage_movie.h"
#include "stage/stage_quakes.h"
#include "stage_real_pictures_harness.h"

namespace velmora::test {
namespace {

// Picture service that keeps each mask path asked for and then loads as the real one does. A test
// can thus tell which mask file the rebuild wanted, or that it wanted none.
class KeptRulePictures : public CSlotPictures {
 public:
  int LoadRuleWork(std::u16string_view path) override {
    // The view is copied into an owned string because the list is read long after the call. The
    // path is stored before the load, so a load that fails leaves its path as well.
    rules.emplace_back(path);
    return CSlotPictures::LoadRuleWork(path);
  }
  std::vector<std::u16string> rules;
};

// What the hooks report. They stand at namespace scope so that hooks without captures can reach
// them, and SetUp sets them back because they outlive a fixture.
int g_windowRebuilds = 0;
int g_barModesCleared = 0;
std::vector<uint16_t> g_captions;

// Fixture of the rebuild tests. A test runs a script, takes the state with Saved, may alter that
// copy, hands it to WreckAndRebuild and then looks at parts, slots and state.
class StageRebuildTest : public RebuildStageTest<KeptRulePictures> {
 protected:
  void SetUp() override {
    RebuildStageTest::SetUp();
    if (HasFatalFailure()) return;
    // The hooks the base installed are read back and changed in one place, so any other hook in
    // the set stays. The window rebuild itself is replaced by a counter.
    StageRebuildHooks hooks = GetStageRebuildHooks();
    hooks.RebuildMessageWindow = [] { ++g_windowRebuilds; };
    SetStageRebuildHooks(hooks);
    ScriptMovieHooks movie;
    movie.ShowBgmCaption = [](uint16_t n) { g_captions.push_back(n); };
    movie.ClearSystemBarModes = [] { ++g_barModesCleared; };
    SetScriptMovieHooks(movie);
    g_windowRebuilds = 0;
    g_barModesCleared = 0;
    g_captions.clear();
  }
  void TearDown() override {
    SetScriptMovieHooks({});
    // The script side holds a bare pointer to the manager, so it is cleared before the manager is
    // destroyed. Both steps come before the base tear-down, which removes the folder with the
    // sound files.
    SetScriptSoundManager(nullptr);
    sound.reset();
    RebuildStageTest::TearDown();
  }
  // Gives each case of a table a new device, folder and service within one test. Scripts, sounds
  // and state must be set up after this call, since the tear-down drops what was there.
  void FreshRebuild() {
    TearDown();
    SetUp();
  }


 public:
  // Public, like the names below, because the checks of the damage table get the fixture as a
  // StageRebuildTest&. A test's own class derives from it and may not reach protected members
  // through that type.
  bool Logged(std::u16string_view text) const { return log.Contains(text); }
  using RebuildStageTest::PixelsIn;
  using RebuildStageTest::real;
  using RebuildStageTest::WritePicture;
  // The width of the picture in a visual slot; 0 for an empty slot.
  uint32_t WidthIn(int slot) const {
    const std::shared_ptr<CVisual> v = slots.Get(slot);
    return v && v->GetSystemTexture() ? v->GetSystemTexture()->GetWidth() : 0;
  }


 protected:
  // The script as the current one and as the loose file the rebuild loads again.
  void LoadScene(const std::string& text) {
    // The same bytes go to memory and to the file. The rebuild reads the script from disk, and a
    // differing file would make the restart point and the code size meaningless.
    Load(text);
    WriteBytes(folder->dir.path() / "TAK/TAK00001.BIN", code);
  }
  void RunAll() {
    // Stops at the end of the code or at a return to the title. The limit of 64 commands keeps a
    // script that jumps back from running forever.
    for (int i = 0; i < 64 && VmState.Pc < code.size() && TitleReturnRequest == 0; ++i) RunNext();
  }
  // What a save keeps: the stage snapshot taken, the state copied.
  static VmStateBlock Saved() {
    // The capture writes its records into VmState, so it has to come before the copy; the other
    // way round the copy would hold an older snapshot.
    CaptureStageSnapshot();
    VmStateBlock s;
    std::memcpy(&s, &VmState, sizeof s);
    return s;
  }
  // Another scene's leftovers everywhere, then the saved state back and the rebuild.
  void WreckAndRebuild(const VmStateBlock& saved) {
    // The slots are emptied first, then some get the picture 14 wide, among them slots the tested
    // scenes leave empty and pending ones. A slot the rebuild forgets then shows the width 14
    // instead of 0.
    for (int i = 0; i < kVisualSlotCount; ++i) slots.Release(i);
    for (int n : {1, 2, 3, 4, 6, 13, 17, 33, 36, 45, 49}) Previous(n);
    // Every part is marked used with a wrong place and slot, so a part the rebuild fails to clear
    // or fill is noticed by the checks.
    for (PartRecord& p : PartsTable) {
      p.used = 1;
      p.x = 77;
      p.slot = 5;
    }
    std::memset(&VmState, 0x5A, sizeof VmState);
    // The state is replaced after the leftover pictures were loaded, so nothing those loads record
    // in it reaches the rebuild.
    std::memcpy(&VmState, &saved, sizeof VmState);
    // The request stays set after the rebuild returns. A test that goes on to run commands clears
    // it first.
    SceneRebuildRequest = 1;
    RebuildStageFromState();
  }
  // The previous scene's picture (14 wide) in slot n.
  void Previous(int n) {
    // vis_read puts a picture in the slot its argument names plus kVisualPendingOffset. Taking the
    // offset off beforehand makes the picture land in slot n itself, whether n is a shown or a
    // pending slot.
    vis_read(n - kVisualPendingOffset, 14);
    ASSERT_EQ(WidthIn(n), 14u);
  }
  // Compares where a part stands, what it draws and its colour, with the part number printed on
  // failure. Fields such as busy are left out, so a test that cares about them checks them itself.
  static void ExpectLayerPartsEqual(const PartRecord& a, const PartRecord& b, int index) {
    EXPECT_EQ(a.used, b.used) << index;
    EXPECT_EQ(a.effect, b.effect) << index;
    EXPECT_EQ(a.slot, b.slot) << index;
    EXPECT_EQ(a.x, b.x) << index;
    EXPECT_EQ(a.y, b.y) << index;
    EXPECT_EQ(a.srcX, b.srcX) << index;
    EXPECT_EQ(a.srcY, b.srcY) << index;
    EXPECT_EQ(a.width, b.width) << index;
    EXPECT_EQ(a.height, b.height) << index;
    EXPECT_EQ((std::array<uint8_t, 4>{a.A, a.R, a.G, a.B}), (std::array<uint8_t, 4>{b.A, b.R, b.G, b.B})) << index;
    EXPECT_EQ(a.pivotX, b.pivotX) << index;
    EXPECT_EQ(a.pivotY, b.pivotY) << index;
    EXPECT_EQ(a.scaleX, b.scaleX) << index;
    EXPECT_EQ(a.scaleY, b.scaleY) << index;
    EXPECT_EQ(a.angle, b.angle) << index;
  }
  // The sound manager on a virtual device, with the music, two effects and a voice as files.
  void UseSound() {
    // Needs the start folder, so it is called after SetUp or FreshRebuild. One tone serves for all
    // four files because the tests ask whether a channel sounds, not what it plays.
    for (const char* d : {"STR", "_SE", "VCE"}) std::filesystem::create_directories(folder->dir.path() / d);
    const auto tone = ToneBytes(Tone(22050, 1, {Sine(4.0, 22050)}));
    for (const char* f : {"STR/STR00003.ogg", "_SE/_SE00005.ogg", "_SE/_SE00006.ogg", "VCE/VCE00001.ogg"})
      WriteBytes(folder->dir.path() / f, tone);
    device = OpenVirtualDevice({22050, 1, 16});
    env = std::make_shared<ScriptSoundEnvironment>();
    sound = std::make_unique<CSoundManager>(device, env);
    // The fixture keeps ownership; the script side gets a bare pointer that TearDown takes back.
    SetScriptSoundManager(sound.get());
  }

  std::shared_ptr<VirtualAudioDevice> device;
  std::shared_ptr<ScriptSoundEnvironment> env;
  std::unique_ptr<CSoundManager> sound;
};

// In the order of the snapshot's layer records: the damage test spoils Layers[1] and Layers[4] and
// finds parts 1759 and BackgroundPart empty, which are entries 1 and 4 here.
constexpr int kLayerParts[5] = {OverlayPicturePart, 1759, 1763, 1767, BackgroundPart};

TEST_F(StageRebuildTest, ASceneRunLiveComesBackFromItsSavedState) {
  // Sepia is switched on for the left character and off again before the right one, so the rebuild
  // must use the filter recorded with each picture and not one setting for the whole stage.
  LoadScene(
      "bg_show 10\n"
      "filter_sepia\n"
      "chara_show_left 11\n"
      "filter_none\n"
      "chara_show_right_at 12, 300, 5\n"
      "overlay_show 13, 200\n"
      "mask_trans_0 1, 30\n");
  RunAll();
  ASSERT_EQ(VmState.VisualImageNumbers[kRuleSlot], 60029u);
  VmState.RestartPc = 3;
  VmState.BgmNo = 0;
  SystemData.BackgroundMovies = 1;
  const VmStateBlock saved = Saved();
  std::array<PartRecord, 5> live;
  // Copies, not references, because the wrecking overwrites the parts table.
  for (int i = 0; i < 5; ++i) live[static_cast<size_t>(i)] = Part(kLayerParts[i]);
  const PartRecord liveRule = Part(RulePicturePart);
  const std::vector<uint8_t> liveSepia = PixelsIn(2), liveRulePixels = PixelsIn(kRuleSlot);
  // Two empty pixel lists would compare equal, so the live picture must be there for the later
  // comparison to mean anything.
  ASSERT_FALSE(liveSepia.empty());
  // The live transition loaded the mask too. Clearing the list leaves just what the rebuild asks
  // for.
  real->rules.clear();

  WreckAndRebuild(saved);

  for (int i = 0; i < 5; ++i) ExpectLayerPartsEqual(Part(kLayerParts[i]), live[static_cast<size_t>(i)], kLayerParts[i]);
  // The rest of each character group, the cover and every other part are empty.
  for (int i : {1756, 1757, 1758, 1760, 1764, 1766, ScreenCoverPart, 1700, 100}) EXPECT_EQ(Part(i).used, 0) << i;
  // The covering mask picture is drawn again from its reloaded mask, finished.
  EXPECT_EQ(real->rules, (std::vector<std::u16string>{u"EXFADE/EF30.op2"}));
  EXPECT_EQ(Part(RulePicturePart).used, 1);
  EXPECT_EQ(Part(RulePicturePart).effect, EffectRule);
  EXPECT_EQ(Part(RulePicturePart).busy, 0);
  EXPECT_EQ(Part(RulePicturePart).slot, liveRule.slot);
  EXPECT_EQ(PixelsIn(kRuleSlot), liveRulePixels);
  // Every picture reloaded with its recorded filter.
  for (auto [slot, width] : {std::pair{1, 0u}, std::pair{2, 11u}, std::pair{3, 12u}, std::pair{4, 10u},
                             std::pair{6, 13u}, std::pair{13, 0u}, std::pair{17, 64u}})
    EXPECT_EQ(WidthIn(slot), width) << slot;
  // Slots 33, 36 and 45 were given leftovers; the others would show a reloaded picture that stayed
  // in its pending slot.
  for (int pending : {33, 34, 35, 36, 38, 45}) EXPECT_EQ(WidthIn(pending), 0u) << pending;
  // The width shows which picture is in the slot but not its filter; equal pixels show that sepia
  // was applied again.
  EXPECT_EQ(PixelsIn(2), liveSepia);
  // The records themselves are what was saved.
  EXPECT_EQ(std::memcmp(VmState.VisualImageNumbers, saved.VisualImageNumbers, sizeof saved.VisualImageNumbers), 0);
  EXPECT_EQ(std::memcmp(VmState.VisualColorFilters, saved.VisualColorFilters, sizeof saved.VisualColorFilters), 0);
  EXPECT_EQ(std::memcmp(VmState.Snapshot, saved.Snapshot, sizeof saved.Snapshot), 0);
  // The script again from the restart point, the movie option's copy, the window, the fader.
  EXPECT_EQ(VmState.Pc, 3u);
  EXPECT_EQ(ScriptCodeSize, code.size());
  EXPECT_EQ(VmState.Locals[99], 1);
  // Exactly one call: a second window rebuild would fail here just as a missing one would.
  EXPECT_EQ(g_windowRebuilds, 1);
  EXPECT_EQ(Part(ScreenFaderPart).used, 1);
  EXPECT_EQ(Part(ScreenFaderPart).A, 255);
  EXPECT_EQ(VmState.TileCount, 0);
  EXPECT_EQ(VmState.MessageGlyphCount, 0);
}

TEST_F(StageRebuildTest, PicturesThatCannotBeLoadedAgainLeaveTheirSlotsEmpty) {
  LoadScene("bg_show 10\nchara_show_center 11\noverlay_show 13, 200\nmask_trans_0 1, 30\n");
  RunAll();
  VmStateBlock saved = Saved();
  // Numbers whose pictures are gone; the rule picture still names mask 30.
  saved.VisualImageNumbers[1] = 99;
  saved.VisualImageNumbers[4] = 98;
  saved.VisualImageNumbers[6] = 97;
  // This picture has no file either. Above 60000 the number gives the set and the mask less one:
  // 129 is set 1 and 29, hence mask 30, whose file does exist.
  saved.VisualImageNumbers[kRuleSlot] = 60129;
  WreckAndRebuild(saved);
  // These slots held the 14-wide leftover, so an old picture must not remain when the new one
  // fails. The pending slot must be empty too, or a later command could bring up what was left
  // there.
  for (int n : {1, 4, 6, 17}) {
    EXPECT_EQ(WidthIn(n), 0u) << n;
    EXPECT_FALSE(slots.Get(n + kVisualPendingOffset)) << n;
  }
  // Both messages are wanted, so the failures must have come through both loading calls.
  EXPECT_TRUE(log.Contains(u"vis_read_palchgで失敗"));
  EXPECT_TRUE(log.Contains(u"vis_readで失敗"));
  // Set 1, mask 30: the mask numbered 30 is asked for.
  EXPECT_EQ(real->rules.back(), u"EXFADE/EF30.op2");
}

TEST_F(StageRebuildTest, AMovieBackgroundComesBackAsItsStillWhenMoviesAreOffOrMissing) {
  // With movies off the still is used at once; with movies on the missing movie file leads to the
  // same still, 12 wide. The option must also turn up in Locals[99] in both rounds.
  for (uint8_t movies : {0, 1}) {
    FreshRebuild();
    SystemData.BackgroundMovies = movies;
    LoadScene("filter_none\n");
    VmStateBlock saved = Saved();
    saved.VisualImageNumbers[4] = MovieForm(true, 5, 12);  // no "event\EMOV00005.mpg"
    WreckAndRebuild(saved);
    EXPECT_EQ(WidthIn(4), 12u) << int{movies};
    EXPECT_EQ(VmState.Locals[99], movies);
  }
}

TEST_F(StageRebuildTest, DamagedStatesAreRefusedWithoutACrash) {
  // The functions are plain pointers made from lambdas without captures. That is why damage gets
  // the state to spoil and check gets the fixture as arguments.
  struct Case {
    const char* what;
    void (*damage)(VmStateBlock&);
    void (*check)(StageRebuildTest&);
  };
  const Case cases[] = {
      {"layer record naming slot 100",
       [](VmStateBlock& s) {
         // The snapshot lies in the state in stored form, so it is read out, changed and written
         // back.
         StageSnapshot snap = ReadStageSnapshot(s);
         // One slot above the range and one below it, so both ends of the test for 0 to 63 are
         // tried.
         snap.Layers[1].slot = 100;
         snap.Layers[4].slot = -3;
         WriteStageSnapshot(s, snap);
       },
       [](StageRebuildTest& t) {
         EXPECT_EQ(Part(1759).used, 0);
         EXPECT_EQ(Part(BackgroundPart).used, 0);
         EXPECT_TRUE(t.Logged(u"lies outside 0-63"));
       }},
      {"rule part naming slot 5000",
       [](VmStateBlock& s) {
         StageSnapshot snap = ReadStageSnapshot(s);
         // With its part refused, the rule picture must not be loaded and its mask must not be
         // asked for, although the recorded picture number is still a good one.
         snap.RulePart.slot = 5000;
         WriteStageSnapshot(s, snap);
       },
       [](StageRebuildTest& t) {
         EXPECT_EQ(Part(RulePicturePart).used, 0);
         EXPECT_EQ(t.WidthIn(kRuleSlot), 0u);
         EXPECT_TRUE(t.real->rules.empty());
       }},
      {"rule picture no mask transition records",
       [](VmStateBlock& s) { s.VisualImageNumbers[kRuleSlot] = 12; },
       [](StageRebuildTest& t) {
         EXPECT_EQ(Part(RulePicturePart).used, 0);
         EXPECT_EQ(t.WidthIn(kRuleSlot), 0u);
         EXPECT_TRUE(t.real->rules.empty());
       }},
      {"rule picture below the mask numbers",
       [](VmStateBlock& s) { s.VisualImageNumbers[kRuleSlot] = 59990; },
       [](StageRebuildTest& t) {
         EXPECT_EQ(Part(RulePicturePart).used, 0);
         EXPECT_TRUE(t.real->rules.empty());
       }},
      {"rule part left by a wipe, not a mask",
       [](VmStateBlock& s) {
         StageSnapshot snap = ReadStageSnapshot(s);
         // The picture number still names mask 30; the effect alone must be enough to refuse the
         // part.
         snap.RulePart.effect = EffectScroll;
         WriteStageSnapshot(s, snap);
       },
       [](StageRebuildTest& t) {
         EXPECT_EQ(Part(RulePicturePart).used, 0);
         EXPECT_EQ(t.WidthIn(kRuleSlot), 0u);
       }},
      {"colour filter 250",
       [](VmStateBlock& s) { s.VisualColorFilters[1] = 250; },
       [](StageRebuildTest& t) { EXPECT_EQ(t.WidthIn(1), 11u); }},
      {"particle kind 9",
       [](VmStateBlock& s) { s.Particles.Kind = 9; },
       [](StageRebuildTest&) {
         EXPECT_EQ(VmState.Particles.Kind, 0);
         EXPECT_EQ(ParticleGeometry(), nullptr);
       }},
      {"particle count 60000 and tilt 200",
       [](VmStateBlock& s) {
         // The kind is good, so the particles stay and the values are cut to their limits: 60000
         // becomes 180 and 200 becomes 30.
         s.Particles.Kind = 1;
         s.Particles.Count = 60000;
         s.Particles.Speed = 200;
       },
       [](StageRebuildTest&) {
         EXPECT_EQ(VmState.Particles.Kind, 1);
         EXPECT_EQ(VmState.Particles.Count, 180);
         EXPECT_EQ(VmState.Particles.Speed, 30);
         EXPECT_NE(ParticleGeometry(), nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshRebuild();
    LoadScene("bg_show 10\nchara_show_center 11\nmask_trans_0 1, 30\n");
    RunAll();
    VmStateBlock saved = Saved();
    // Cleared after the live run, whose transition loaded a mask, so that an empty list speaks for
    // the rebuild alone.
    real->rules.clear();
    c.damage(saved);
    WreckAndRebuild(saved);
    c.check(*this);
  }
}

TEST_F(StageRebuildTest, StatesOfAnyBytesRebuildWithinBounds) {
  LoadScene("bg_show 10\nchara_show_center 11\nmask_trans_0 1, 30\n");
  RunAll();
  const VmStateBlock base = Saved();
  // A fixed seed gives the same bytes on every run, so a failing round can be repeated. The byte
  // is taken from bits 16 to 23 because the low bits of such a generator repeat after short
  // periods.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<uint8_t>(seed >> 16);
  };
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    VmStateBlock s = base;
    auto* bytes = reinterpret_cast<uint8_t*>(&s);
    // Every other round the stage records only, so the pictures still load around them.
    const size_t from = round % 2 ? offsetof(VmStateBlock, VisualImageNumbers) : 0;
    // Even rounds replace every byte. Odd rounds draw once to decide and again for the value: 64
    // of 256 results pass, so about one byte in four changes, and only from VisualImageNumbers on.
    for (size_t i = from; i < sizeof s; ++i)
      if (round % 2 == 0 || next() < 64) bytes[i] = next();
    // The script file in the folder is number 1, so the rebuild can find its script whatever the
    // other bytes say.
    s.ScriptNo = 1;
    // The program ends 20 frames on, which bounds any waiting that a random state might cause.
    host.end_at = host.frames + 20;
    WreckAndRebuild(s);
    // The cast turns a negative slot into a huge number, so one comparison checks both ends of the
    // range: -3 becomes 4294967293.
    for (int index : kLayerParts) EXPECT_LT(static_cast<uint32_t>(Part(index).slot), 64u) << index;
    EXPECT_LT(static_cast<uint32_t>(Part(RulePicturePart).slot), 64u);
    EXPECT_LE(VmState.Particles.Kind, 3);
    if (VmState.Particles.Kind != 0) {
      EXPECT_LE(VmState.Particles.Count, 180);
    }
    // The rounds share one fixture without a fresh set-up, so the request and the geometry are
    // cleared by hand before the next one.
    SceneRebuildRequest = 0;
    FreeParticleGeometry();
  }
}

TEST_F(StageRebuildTest, QuakesGoOnFromTheirCycleStartOrEndAtRest) {
  struct Case {
    const char* what;
    QuakeScreenState screen;
    std::array<uint8_t, 4> layerState;
    std::array<uint16_t, 4> layerCount;
    uint8_t screenAfter;
    uint32_t screenSwing;                 // frames per swing after, when still running
    std::array<uint8_t, 4> layerAfter;
    std::array<int16_t, 2> centreAt, bgAt;  // picture part 1759 and the background afterwards
  };
  // The count that marks a quake without end. Such a quake starts its cycle again, while one with
  // a real count is ended by the rebuild.
  constexpr uint16_t E = 0xFFFF;
  // Saved mid-swing: the centre character at (108, 50), the background at (8, 0); rest (100, 50).
  const Case cases[] = {
      {"endless screen quake", {1, 0, 220, E, 8, {}, {}}, {}, {}, 1, 3, {}, {108, 50}, {8, 0}},
      {"endless flash", {1, 0, 221, E, 100, {}, {}}, {}, {}, 1, 6, {}, {108, 50}, {8, 0}},
      {"finite screen quake", {1, 0, 222, 4, 8, {}, {}}, {}, {}, 0, 0, {}, {100, 50}, {0, 0}},
      // A flash never wrote rest positions: the characters stay where they were saved.
      {"finite flash", {1, 0, 221, 2, 100, {}, {}}, {}, {}, 0, 0, {}, {108, 50}, {8, 0}},
      {"screen quake told to stop", {0xFF, 0, 220, 4, 8, {}, {}}, {}, {}, 0xFF, 0, {}, {108, 50}, {8, 0}},
      {"layer quakes", {}, {1, 1, 0xFF, 0}, {E, 3, 2, 0}, 0, 0, {1, 0, 0xFF, 0}, {100, 50}, {8, 0}},
      {"finite background layer", {}, {1, 0, 0, 0}, {3, 0, 0, 0}, 0, 0, {0, 0, 0, 0}, {108, 50}, {0, 0}},
      {"layers beside a running screen quake", {1, 0, 220, E, 8, {}, {}}, {0, 1, 0, 0}, {0, 3, 0, 0}, 1, 3,
       {0, 1, 0, 0}, {108, 50}, {8, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshRebuild();
    LoadScene("filter_none\n");
    Show(0, 8, 0, 10);
    Show(1, 108, 50, 11);
    VmState.QuakeScreen = c.screen;
    for (size_t l = 0; l < 4; ++l) {
      VmState.QuakeLayers.State[l] = c.layerState[l];
      VmState.QuakeLayers.Kind[l] = c.layerState[l] ? 220 : 0;
      VmState.QuakeLayers.Count[l] = c.layerCount[l];
      VmState.QuakeLayers.Amplitude[l] = c.layerState[l] ? 8 : 0;
    }
    // Saved by an earlier version, which moved the parts themselves: the records hold the swing
    // and the rest positions the places.
    VmStateBlock saved = Saved();
    for (int i = 0; i < 12; ++i) {
      saved.QuakeScreen.BaseX[i] = saved.QuakeLayers.BaseX[i] = 100;
      saved.QuakeScreen.BaseY[i] = saved.QuakeLayers.BaseY[i] = 50;
    }
    // The running counters are not part of the saved state, so they are filled with leftovers
    // after the save. The rebuild has to start them again itself.
    ScreenQuakeRun() = {7, 2, 5, 1};
    for (int l = 0; l < 4; ++l) LayerQuakeRun(l) = {9, 2, 5, 2};
    WreckAndRebuild(saved);

    EXPECT_EQ(VmState.QuakeScreen.State, c.screenAfter);
    if (c.screenAfter == 1) {
      EXPECT_EQ(VmState.QuakeScreen.Count, E);
      EXPECT_EQ(ScreenQuakeRun().FramesPerSwing, c.screenSwing);
      EXPECT_EQ(ScreenQuakeRun().FrameCounter, 0u);
      EXPECT_EQ(ScreenQuakeRun().ShakesDone, 0);
      EXPECT_EQ(ScreenQuakeRun().Phase, 0);
    } else if (c.screenAfter == 0) {
      EXPECT_EQ(VmState.QuakeScreen.Kind, 0);
      EXPECT_EQ(VmState.QuakeScreen.Count, 0);
      EXPECT_EQ(VmState.QuakeScreen.Amplitude, 0);
    }
    for (int l = 0; l < 4; ++l) {
      EXPECT_EQ(VmState.QuakeLayers.State[l], c.layerAfter[static_cast<size_t>(l)]) << l;
      // Layer counters are checked just when no screen quake runs, since beside one the layers are
      // not started again.
      if (c.layerAfter[static_cast<size_t>(l)] == 1 && c.screenAfter != 1) {
        EXPECT_EQ(LayerQuakeRun(l).FramesPerSwing, 3u) << l;
        EXPECT_EQ(LayerQuakeRun(l).FrameCounter, 0) << l;
        EXPECT_EQ(LayerQuakeRun(l).Phase, 0) << l;
      }
      // A layer told to stop is not covered here; this is for those that were running and have
      // been ended.
      if (c.layerAfter[static_cast<size_t>(l)] == 0 && c.layerState[static_cast<size_t>(l)] == 1) {
        EXPECT_EQ(VmState.QuakeLayers.Count[l], 0) << l;
        EXPECT_EQ(VmState.QuakeLayers.Kind[l], 0) << l;
      }
    }
    EXPECT_EQ((std::array<int16_t, 2>{Part(1759).x, Part(1759).y}), c.centreAt);
    EXPECT_EQ((std::array<int16_t, 2>{Part(BackgroundPart).x, Part(BackgroundPart).y}), c.bgAt);
  }
}

TEST_F(StageRebuildTest, AMotionPathEndsAtItsEndPointAndItsWaitReturnsAtOnce) {
  LoadScene("chara_show_left 11\nmotion_path 2, 100, 10, 20, 30, 40, 50, 60\nmotion_wait 2\n");
  RunNext();
  RunNext();
  // The path must still be under way when saved, or the end point would prove nothing. Layer 2 of
  // the command is entry 1 of the path arrays.
  ASSERT_NE(VmState.MotionPaths.PointsLeft[1], 0);
  VmStateBlock saved = Saved();
  // Two commands have run, so Pc stands at motion_wait. The rebuilt scene starts there and finds
  // no points left to wait for.
  saved.RestartPc = VmState.Pc;  // the wait runs next
  WreckAndRebuild(saved);
  EXPECT_EQ(Part(1763).x, 50);
  EXPECT_EQ(Part(1763).y, 60);
  EXPECT_EQ(VmState.MotionPaths.PointsLeft[1], 0);
  EXPECT_EQ(VmState.MotionPaths.LastX[1], 0);
  EXPECT_EQ(VmState.MotionPaths.LastY[1], 0);
  SceneRebuildRequest = 0;
  EXPECT_EQ(RunNext(), 0u);
}

// A fade saved on a layer whose slot holds no picture ends in the rebuild, as its updater would
// end it in the first frame; the fade of a layer with its picture goes on.
TEST_F(StageRebuildTest, FadesOfLayersWithoutAPictureEnd) {
  LoadScene("chara_show_left 11\nlayer_alpha_fade 2, 31, 300, -1, 2\nlayer_tint_fade 2, 10, 20, 30, 300, -1, 0\n");
  for (int i = 0; i < 3; ++i) RunNext();
  VmStateBlock saved = Saved();
  // The three colour steps are joined with OR, so one moving colour is enough to show that the
  // fade runs.
  ASSERT_NE(saved.AlphaFades.Step[2], 0);
  ASSERT_NE(saved.TintFades.Step[2][0] | saved.TintFades.Step[2][1] | saved.TintFades.Step[2][2], 0);
  // The same fades on layer 1, whose slot holds no picture (as when a command emptied it after
  // the fades began and no frame passed before the save).
  ASSERT_EQ(saved.VisualImageNumbers[1], 0u);
  ASSERT_NE(saved.VisualImageNumbers[2], 0u);
  auto copy = [](auto& field) { field[1] = field[2]; };
  copy(saved.AlphaFades.Step), copy(saved.AlphaFades.Target), copy(saved.AlphaFades.Current);
  copy(saved.AlphaFades.Turn), copy(saved.AlphaFades.Final), copy(saved.AlphaFades.Repeat);
  copy(saved.AlphaFades.Mode);
  // Each layer has a row of three steps here, and arrays cannot be assigned as the copy helper
  // does, so the row is copied as bytes.
  std::memcpy(saved.TintFades.Step[1], saved.TintFades.Step[2], sizeof saved.TintFades.Step[2]);
  saved.TintFades.Repeat[1] = saved.TintFades.Repeat[2];
  WreckAndRebuild(saved);
  EXPECT_EQ(VmState.AlphaFades.Step[1], 0);
  EXPECT_EQ(VmState.AlphaFades.Repeat[1], 0);
  EXPECT_EQ(VmState.AlphaFades.Mode[1], 0);
  EXPECT_EQ(VmState.TintFades.Step[1][0] | VmState.TintFades.Step[1][1] | VmState.TintFades.Step[1][2], 0);
  // The layer with a picture is compared by its steps and repeats. Together with the zeros of
  // layer 1 this shows that the rebuild judges each layer by its own slot.
  EXPECT_EQ(VmState.AlphaFades.Step[2], saved.AlphaFades.Step[2]);
  EXPECT_EQ(VmState.AlphaFades.Repeat[2], saved.AlphaFades.Repeat[2]);
  EXPECT_EQ(std::memcmp(VmState.TintFades.Step[2], saved.TintFades.Step[2], sizeof saved.TintFades.Step[2]), 0);
}

TEST_F(StageRebuildTest, MusicAndLoopingEffectsRestartVoicesStop) {
  struct Case {
    const char* what;
    uint8_t bgmOn, seOn;
    uint16_t bgm;
    uint8_t loopA, loopB;
    bool music, effectA, effectB;
    std::vector<uint16_t> captions;
  };
  const Case cases[] = {
      {"music and a looping effect", 1, 1, 3, 1, 0, true, true, false, {3}},
      {"music off", 0, 1, 3, 0, 1, false, false, true, {}},
      {"no music recorded", 1, 1, 0, 0, 0, false, false, false, {}},
      // Effects off: the channels are left as they are, both still sounding from before.
      {"effects off", 1, 0, 3, 1, 1, true, true, true, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshRebuild();
    UseSound();
    LoadScene("filter_none\n");
    VmState.BgmNo = c.bgm;
    VmState.SeANo = 5;
    VmState.SeBNo = 6;
    VmState.SeALoop = c.loopA;
    VmState.SeBLoop = c.loopB;
    VmState.SceneBgmVolume = VmState.SceneSeAVolume = VmState.SceneSeBVolume = 100;
    const VmStateBlock saved = Saved();
    // What sounded before the state was replaced.
    sound->Play(2, 5, 100, -1);
    sound->Play(3, 6, 100, 0);
    sound->PlayVoice(0, 1, true);
    ASSERT_TRUE(sound->IsVoicePlaying(-1));
    ASSERT_TRUE(sound->IsPlaying(2) && sound->IsPlaying(3));
    // The options change after the sounds have begun, so with effects off there is still something
    // sounding that the rebuild could wrongly touch.
    SystemData.BgmOn = c.bgmOn;
    SystemData.SeOn = c.seOn;
    WreckAndRebuild(saved);
    EXPECT_EQ(sound->IsPlaying(0), c.music);
    EXPECT_EQ(sound->IsPlaying(2), c.effectA);
    EXPECT_EQ(sound->IsPlaying(3), c.effectB);
    EXPECT_FALSE(sound->IsVoicePlaying(-1));
    // The caption goes with the music: number 3 is shown once when it restarts, and nothing is
    // shown when it stays silent.
    EXPECT_EQ(g_captions, c.captions);
  }
}

TEST_F(StageRebuildTest, ModesEndAndTheRebuildWaitsFiveFramesUnlessTheProgramEnds) {
  LoadScene("filter_none\n");
  const VmStateBlock saved = Saved();
  SkipMode = 1;
  AutoMode = 1;
  WreckAndRebuild(saved);
  EXPECT_EQ(SkipMode.load(), 0);
  EXPECT_EQ(AutoMode.load(), 0);
  EXPECT_EQ(g_barModesCleared, 1);
  EXPECT_EQ(VmFrameCounter.load(), 5u);
  // The caller clears the request.
  EXPECT_EQ(SceneRebuildRequest.load(), 1);

  // The program now ends two frames on. The counter stood at 5 after the first rebuild, so a value
  // below 5 shows both a new count and a wait that was cut short.
  host.end_at = host.frames + 2;
  WreckAndRebuild(saved);
  EXPECT_LT(VmFrameCounter.load(), 5u);
  SceneRebuildRequest = 0;
}

}  // namespace
}  // namespace velmora::test
