// The three-way fixture: the live interpreter with the real stage commands, the look-ahead's
// replay from the start, and a state put back and rebuilt, over real pictures in a start folder;
// with the comparisons of what the look-ahead writes and the rebuild reads and makes.
#pragma once
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/async_file.h"
#include "files/paths.h"
#include "graphics/visual_slots.h"
#include "graphics/visuals_fixture.h"
#include "lookahead/search_script.h"
#include "platform/registry.h"
#include "saves/save_slots.h"
#include "story/history.h"
#include "story/scene_list.h"
#include "story/stage_snapshot.h"
#include "script/cells.h"
#include "script/sound_commands.h"
#include "stage/stage_masks.h"
#include "stage/stage_real_pictures_harness.h"
#include "stage/stage_rebuild.h"
#include "stage/stage_sound.h"
#include "support/temp_dir.h"

namespace velmora::test {

constexpr int kLayerParts[kStageLayerCount] = {OverlayPicturePart, 1759, 1763, 1767, BackgroundPart};
constexpr int kRebuiltSlots[] = {1, 2, 3, 4, 6, 17};

struct Stage {
  VmStateBlock state;
  std::array<PartRecord, kStageLayerCount> layers;
  PartRecord rule;
  std::array<std::vector<uint8_t>, std::size(kRebuiltSlots)> pictures;  // pixels, rows of 4 bytes each
};

struct Case {
  const char* name;
  std::string text;  // the label "target" marks the statement all three stop at
  // What the live run shows at the target, so that no comparison passes on an empty stage.
  void (*shown)(const VmStateBlock& s, const StageSnapshot& snap);
};

class ThreeWayTest : public RebuildStageTest<> {
 protected:
  void SetUp() override {
    RebuildStageTest::SetUp();
    if (HasFatalFailure()) return;
    SetScriptSoundManager(nullptr);
    InstallSoundCommands();
    InstallStageSoundCommands();
    SystemData.EffectsOn = 1;
    SystemData.SkipReadOnly = 0;
    for (uint32_t n : {201u, 60129u}) WritePicture(n);
    // The save folder.
    SetRegistryStore(std::make_shared<CMemoryRegistryStore>());
    SetProgramFolder(Utf8ToUtf16(saves.str()));
    ReadDirectorySettings();
    ClearStoryStores();
    SaveSlotHooks hooks;
    hooks.LocalTime = [](uint16_t t[6]) {
      const uint16_t now[6] = {2026, 12, 16, 0, 10, 0};
      std::memcpy(t, now, sizeof now);
    };
    SetSaveSlotHooks(hooks);
  }
  void TearDown() override {
    for (CAsyncFile& w : SaveWriterPool) w.Join();
    SetSaveSlotHooks({});
    ClearStoryStores();
    SetRegistryStore(nullptr);
    RebuildStageTest::TearDown();
  }

  // A picture loaded live waits in its pending twin until its part is next drawn.
  std::vector<uint8_t> ShownOrPendingPixels(int slot) const {
    std::vector<uint8_t> pending = PixelsIn(slot + kVisualPendingOffset);
    return pending.empty() ? PixelsIn(slot) : pending;
  }

  // The scene as the current script and as the loose file the rebuild loads again; the offset of
  // its label "target".
  uint32_t LoadScene(const std::string& text) {
    Load(text + "\nend");
    WriteBytes(folder->dir.path() / "TAK/TAK00001.BIN", code);
    auto r = assembler::AssembleText(text + "\nend", 1);
    const auto it = r.Scripts[0].Labels.find("target");
    EXPECT_NE(it, r.Scripts[0].Labels.end()) << text;
    return it == r.Scripts[0].Labels.end() ? 0 : it->second;
  }
  // Where the next statement starts, as the interpreter's fetch finds it.
  uint32_t NextStatement() const {
    uint32_t pc = VmState.Pc;
    while (pc + 4 <= code.size() && !IsStatementKind(code[pc])) pc += 4;
    return pc;
  }
  Stage Shown() {
    CaptureStageSnapshot();
    Stage s;
    std::memcpy(&s.state, &VmState, sizeof s.state);
    for (size_t i = 0; i < s.layers.size(); ++i) s.layers[i] = Part(kLayerParts[i]);
    s.rule = Part(RulePicturePart);
    for (size_t i = 0; i < s.pictures.size(); ++i) s.pictures[i] = ShownOrPendingPixels(kRebuiltSlots[i]);
    return s;
  }
  // (1) The live run, statement by statement, up to the target.
  Stage RunLive(uint32_t target) {
    uint8_t after_name = 0;
    for (int i = 0; i < 200 && NextStatement() != target && TitleReturnRequest == 0; ++i)
      EXPECT_NE(ScriptRunStatement(after_name), 0);
    EXPECT_EQ(NextStatement(), target);
    return Shown();
  }
  // (2) The look-ahead from the start state to the same statement, as a replay runs it.
  // `random` is the script's generator state where the start state was taken (a snapshot's
  // context); by default the generator's state now.
  VmStateBlock RunAhead(const VmStateBlock& start, uint32_t target, std::optional<uint32_t> random = std::nullopt) {
    CSearchScript search;
    search.Setup(CSearchScript::ReplayToTarget, 1, target);
    if (random) search.RandomState = *random;
    std::memcpy(&search.State, &start, sizeof start);
    search.RunHere();
    EXPECT_EQ(search.Outcome(), SearchOutcome::Reached);
    EXPECT_EQ(search.State.RestartPc, target);
    VmStateBlock out;
    std::memcpy(&out, &search.State, sizeof out);
    return out;
  }
  // Another scene's leftovers everywhere, then `load` puts a state back and the stage is rebuilt.
  template <class LoadState>
  Stage WreckAndRebuild(LoadState load) {
    for (int i = 0; i < kVisualSlotCount; ++i) slots.Release(i);
    for (PartRecord& p : PartsTable) {
      p.used = 1;
      p.x = 77;
      p.slot = 5;
    }
    std::memset(&VmState, 0x5A, sizeof VmState);
    load();
    SceneRebuildRequest = 1;
    RebuildStageFromState();
    SceneRebuildRequest = 0;
    Stage s;
    std::memcpy(&s.state, &VmState, sizeof s.state);
    for (size_t i = 0; i < s.layers.size(); ++i) s.layers[i] = Part(kLayerParts[i]);
    s.rule = Part(RulePicturePart);
    for (size_t i = 0; i < s.pictures.size(); ++i) s.pictures[i] = PixelsIn(kRebuiltSlots[i]);
    return s;
  }

  // How a live layer reads on the other side. The look-ahead writes finished records: a
  // transition that has finished leaves its effect number on the idle part (which then draws its
  // picture as a plain part does), on both sides alike, so the number is compared as it is; a
  // finished rotation may leave its angle a turn or more above 0-359.
  enum class Effects { Exact, Finished };
  static uint16_t AngleSeen(uint16_t live, Effects effects) {
    return effects == Effects::Finished ? static_cast<uint16_t>(live % 360) : live;
  }
  // The look-ahead leaves a path that the live run finished open; the rebuild ends it at its end
  // point, which is what the live run shows.
  static VmStateBlock WithPathsEnded(const VmStateBlock& ahead) {
    VmStateBlock s;
    std::memcpy(&s, &ahead, sizeof s);
    StageSnapshot snap = ReadStageSnapshot(s);
    for (int slot = 1; slot <= 3; ++slot) {
      const size_t g = static_cast<size_t>(slot - 1);
      if (s.MotionPaths.PointsLeft[g] == 0) continue;
      snap.Layers[slot].x = static_cast<int16_t>(s.MotionPaths.LastX[g]);
      snap.Layers[slot].y = static_cast<int16_t>(s.MotionPaths.LastY[g]);
      s.MotionPaths.PointsLeft[g] = 0;
    }
    WriteStageSnapshot(s, snap);
    return s;
  }

  // Whether an endless alpha fade runs on layer record `i`: its alpha is wherever the cycle is.
  static bool EndlessFade(const VmStateBlock& live, int i) {
    const int layer = i == 0 ? 4 : i == 4 ? 0 : i;
    return live.AlphaFades.Step[layer] != 0 && live.AlphaFades.Repeat[layer] >= 0x8000;
  }

  // The same for an endless tint fade and the layer's red, green and blue.
  static bool EndlessTint(const VmStateBlock& live, int i) {
    const int layer = i == 0 ? 4 : i == 4 ? 0 : i;
    const int16_t* step = live.TintFades.Step[layer];
    return (step[0] | step[1] | step[2]) != 0 && live.TintFades.Repeat[layer] >= 0x8000;
  }

  static bool Flashing(const VmStateBlock& s) {
    return s.QuakeScreen.State != 0 && s.QuakeScreen.Kind == EffectKindShakeFlash;
  }

  // What the look-ahead writes and the rebuild reads.
  static void ExpectSameRecords(const Stage& shown, const VmStateBlock& other, Effects effects) {
    const VmStateBlock& live = shown.state;
    for (int slot : kRebuiltSlots) {
      SCOPED_TRACE("visual slot " + std::to_string(slot));
      EXPECT_EQ(other.VisualImageNumbers[slot], live.VisualImageNumbers[slot]);
      EXPECT_EQ(other.VisualColorFilters[slot], live.VisualColorFilters[slot]);
    }
    EXPECT_EQ(other.CurrentColorFilter, live.CurrentColorFilter);
    const StageSnapshot o = ReadStageSnapshot(other), l = ReadStageSnapshot(live);
    for (int i = 0; i < kStageLayerCount; ++i) {
      SCOPED_TRACE("layer record " + std::to_string(i));
      const LayerRecord& x = o.Layers[i];
      const LayerRecord& y = l.Layers[i];
      EXPECT_EQ(x.used, y.used);
      if (!y.used) continue;
      EXPECT_EQ(x.effect, y.effect) << "the effect word";
      EXPECT_EQ(x.slot, y.slot);
      // A quake only draws a part displaced: every record holds the part's own place.
      EXPECT_EQ((std::array<int16_t, 6>{x.x, x.y, x.srcX, x.srcY, x.width, x.height}),
                (std::array<int16_t, 6>{y.x, y.y, y.srcX, y.srcY, y.width, y.height}));
      const bool fading = EndlessFade(live, i), tinting = EndlessTint(live, i);
      EXPECT_EQ((std::array<uint8_t, 4>{fading ? y.A : x.A, tinting ? y.R : x.R, tinting ? y.G : x.G, tinting ? y.B : x.B}),
                (std::array<uint8_t, 4>{y.A, y.R, y.G, y.B}));
      EXPECT_EQ(x.pivotX, y.pivotX);
      EXPECT_EQ(x.pivotY, y.pivotY);
      EXPECT_EQ(x.scaleX, y.scaleX);
      EXPECT_EQ(x.scaleY, y.scaleY);
      EXPECT_EQ(x.angle, AngleSeen(y.angle, effects));
    }
    // The saved rule part is read back only under a recorded mask or cover picture (a flash
    // leaves it in use, and nothing reads it). A flash still running or told to stop takes part
    // 1719 in the first frame after a rebuild, before anything is drawn, so what the rebuild put
    // there is never seen; live play has a white frame, a cleared part or the cover that no frame
    // has reached yet.
    const bool seen = live.VisualImageNumbers[kRuleSlot] != 0 && !Flashing(live);
    if (seen) {
      EXPECT_EQ(o.RulePart.used, l.RulePart.used);
    }
    // A part taken away is an empty record on every side, not one with the old effect left in it.
    if ((l.RulePart.used && seen) || (!l.RulePart.used && !Flashing(live))) {
      EXPECT_EQ(o.RulePart.effect, l.RulePart.effect);
      EXPECT_EQ(o.RulePart.slot, l.RulePart.slot);
      EXPECT_EQ((std::array<int16_t, 4>{o.RulePart.x, o.RulePart.y, o.RulePart.width, o.RulePart.height}),
                (std::array<int16_t, 4>{l.RulePart.x, l.RulePart.y, l.RulePart.width, l.RulePart.height}));
    }
    EXPECT_EQ(std::memcmp(other.LayerTints, live.LayerTints, sizeof live.LayerTints), 0);
    EXPECT_EQ((std::array<uint8_t, 2>{other.ScriptByte0, other.ScriptByte1}),
              (std::array<uint8_t, 2>{live.ScriptByte0, live.ScriptByte1}));
    EXPECT_EQ(other.BgmNo, live.BgmNo);
    EXPECT_EQ(other.SeANo, live.SeANo);
    EXPECT_EQ(other.SeALoop, live.SeALoop);
    EXPECT_EQ(other.SeBNo, live.SeBNo);
    EXPECT_EQ(other.SeBLoop, live.SeBLoop);
    EXPECT_EQ(other.SceneBgmVolume, live.SceneBgmVolume);
    EXPECT_EQ(other.SceneSeAVolume, live.SceneSeAVolume);
    EXPECT_EQ(other.SceneSeBVolume, live.SceneSeBVolume);
    EXPECT_EQ(other.QuakeScreen.State, live.QuakeScreen.State);
    EXPECT_EQ(other.QuakeScreen.Kind, live.QuakeScreen.Kind);
    EXPECT_EQ(other.QuakeScreen.Count, live.QuakeScreen.Count);
    EXPECT_EQ(other.QuakeScreen.Amplitude, live.QuakeScreen.Amplitude);
    for (int l4 = 0; l4 < 4; ++l4) {
      SCOPED_TRACE("quake layer " + std::to_string(l4));
      EXPECT_EQ(other.QuakeLayers.State[l4], live.QuakeLayers.State[l4]);
      EXPECT_EQ(other.QuakeLayers.Kind[l4], live.QuakeLayers.Kind[l4]);
      EXPECT_EQ(other.QuakeLayers.Count[l4], live.QuakeLayers.Count[l4]);
      EXPECT_EQ(other.QuakeLayers.Amplitude[l4], live.QuakeLayers.Amplitude[l4]);
    }
    // The rest positions a running quake shakes the shown characters about.
    const StageSnapshot lsnap = ReadStageSnapshot(live);
    for (int slot = 1; slot <= 3; ++slot) {
      if (live.VisualImageNumbers[slot] == 0 || !lsnap.Layers[slot].used) continue;
      const int e = 4 * (slot - 1) + 3;
      SCOPED_TRACE("rest position of slot " + std::to_string(slot));
      if (live.QuakeScreen.State == 1 && live.QuakeScreen.Kind != 221) {
        EXPECT_EQ((std::array<int16_t, 2>{other.QuakeScreen.BaseX[e], other.QuakeScreen.BaseY[e]}),
                  (std::array<int16_t, 2>{live.QuakeScreen.BaseX[e], live.QuakeScreen.BaseY[e]}));
      }
      if (live.QuakeLayers.State[slot] == 1) {
        EXPECT_EQ((std::array<int16_t, 2>{other.QuakeLayers.BaseX[e], other.QuakeLayers.BaseY[e]}),
                  (std::array<int16_t, 2>{live.QuakeLayers.BaseX[e], live.QuakeLayers.BaseY[e]}));
      }
    }
    EXPECT_EQ(std::memcmp(other.MotionPaths.PointsLeft, live.MotionPaths.PointsLeft, 3), 0);
    // A finished fade has no step left on either side.
    // An endless back-and-forth fade turns its step round at each end.
    for (int layer = 0; layer < kStageLayerCount; ++layer)
      EXPECT_EQ(std::abs(other.AlphaFades.Step[layer]), std::abs(live.AlphaFades.Step[layer])) << "alpha fade " << layer;
    for (int layer = 0; layer < kStageLayerCount; ++layer)
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(std::abs(other.TintFades.Step[layer][k]), std::abs(live.TintFades.Step[layer][k]))
            << "tint fade " << layer << ", component " << k;
    // An endless fade goes on after a rebuild: its count and mode must be there.
    EXPECT_EQ(std::memcmp(other.AlphaFades.Repeat, live.AlphaFades.Repeat, sizeof live.AlphaFades.Repeat), 0);
    EXPECT_EQ(std::memcmp(other.AlphaFades.Mode, live.AlphaFades.Mode, sizeof live.AlphaFades.Mode), 0);
    // A drain is carried into a rebuild and drains there. How long it runs hangs on where the
    // particles happened to be, so the look-ahead, whose every stop is a wait for the player, ends
    // it there: live play's drain is seen ended, whether or not its particles had all left yet.
    // Every other effect must match.
    ParticleState particles = live.Particles;
    if (effects == Effects::Finished) EndDrainAtRead(particles);
    EXPECT_EQ(other.Particles.Kind, particles.Kind);
    if (particles.Kind != 0) {
      // The 16-bit fields by value: the record is packed.
      EXPECT_EQ(int{other.Particles.Count}, int{particles.Count});
      EXPECT_EQ(other.Particles.DrainRequest, particles.DrainRequest);
      EXPECT_EQ(int{other.Particles.Speed}, int{particles.Speed});
      EXPECT_EQ(int{other.Particles.Intensity}, int{particles.Intensity});
      EXPECT_EQ(std::memcmp(other.Particles.Color, particles.Color, 3), 0);
    }
  }
  static void ExpectSameLayerParts(const Stage& live, const Stage& rebuilt, Effects effects) {
    for (size_t i = 0; i < live.layers.size(); ++i) {
      SCOPED_TRACE("layer part " + std::to_string(kLayerParts[i]));
      const PartRecord& a = rebuilt.layers[i];
      const PartRecord& b = live.layers[i];
      EXPECT_EQ(a.used, b.used);
      if (!b.used) continue;
      EXPECT_EQ(a.effect, b.effect) << "the effect word";
      EXPECT_EQ(a.slot, b.slot);
      EXPECT_EQ((std::array<int16_t, 6>{a.x, a.y, a.srcX, a.srcY, a.width, a.height}),
                (std::array<int16_t, 6>{b.x, b.y, b.srcX, b.srcY, b.width, b.height}));
      const bool fading = EndlessFade(live.state, static_cast<int>(i));
      const bool tinting = EndlessTint(live.state, static_cast<int>(i));
      EXPECT_EQ((std::array<uint8_t, 4>{fading ? b.A : a.A, tinting ? b.R : a.R, tinting ? b.G : a.G, tinting ? b.B : a.B}),
                (std::array<uint8_t, 4>{b.A, b.R, b.G, b.B}));
      EXPECT_EQ(a.pivotX, b.pivotX);
      EXPECT_EQ(a.pivotY, b.pivotY);
      EXPECT_EQ(a.scaleX, b.scaleX);
      EXPECT_EQ(a.scaleY, b.scaleY);
      EXPECT_EQ(a.angle, AngleSeen(b.angle, effects));
    }
    // Under a flash part 1719 is the flash's from the first frame on.
    const bool flashing = Flashing(live.state);
    if (!flashing) {
      EXPECT_EQ(rebuilt.rule.used, live.rule.used);
    }
    if (live.rule.used && !flashing) {
      EXPECT_EQ(rebuilt.rule.effect, live.rule.effect);
      EXPECT_EQ(rebuilt.rule.slot, live.rule.slot);
    }
    // The rule slot's picture is seen only on part 1719 (a flash clears the part and leaves the
    // picture loaded); the part itself is compared above.
    const bool ruleShown = live.rule.used && live.rule.slot == kRuleSlot && !flashing;
    for (size_t i = 0; i < live.pictures.size(); ++i)
      if (ruleShown || kRebuiltSlots[i] != kRuleSlot) {
        EXPECT_EQ(rebuilt.pictures[i], live.pictures[i]) << "picture in visual slot " << kRebuiltSlots[i];
      }
  }

  static void ClearStoryStores() {
    TheHistory.Clear();
    PendingHistoryRecord = HistoryRecord{};
    TheSceneList.Clear();
  }

  // The three runs of one case and their comparisons.
  void RunCase(const Case& c) {
    const std::u16string path = GetSaveFilePath(3);
    SCOPED_TRACE(c.name);
    Fresh();
    // Each case starts its story afresh: the runs below write the backlog and the scene list.
    ClearStoryStores();
    const uint32_t target = LoadScene(c.text);
    ASSERT_GT(target, 0u);
    VmStateBlock start;
    std::memcpy(&start, &VmState, sizeof start);

    const Stage live = RunLive(target);
    ASSERT_EQ(SaveGame(path), 0);
    c.shown(live.state, ReadStageSnapshot(live.state));
    {
      SCOPED_TRACE("look-ahead");
      const VmStateBlock ahead = RunAhead(start, target);
      ExpectSameRecords(live, WithPathsEnded(ahead), Effects::Finished);
      // Locals 15-20 are the motion path updater's own, written along the path by the live run only.
      for (int i = 0; i < 256; ++i)
        if (i < 15 || i > 20) {
          EXPECT_EQ(ahead.Locals[i], live.state.Locals[i]) << "local " << i;
        }
      // The rest of a rewind: the look-ahead's state rebuilt.
      const Stage rewound = WreckAndRebuild([&] { std::memcpy(&VmState, &ahead, sizeof VmState); });
      ExpectSameLayerParts(live, rewound, Effects::Finished);
    }
    {
      SCOPED_TRACE("saved, loaded and rebuilt");
      // The load without its replay, so that the state rebuilt is the saved one (the replay is the
      // look-ahead's run, compared above).
      const Stage rebuilt = WreckAndRebuild([&] {
        LoadedSave save;
        ASSERT_EQ(ReadSavedGame(path, &save), 0);
        SettleLoadedState(*save.Record);
      });
      ExpectSameRecords(live, rebuilt.state, Effects::Exact);
      ExpectSameLayerParts(live, rebuilt, Effects::Exact);
    }
  }

  test::TempDir saves;
};

}  // namespace velmora::test
