// The stage rebuild from a replaced interpreter state.
#include "stage/stage_rebuild.h"

#include <cstring>

#include "base/log.h"
#include "graphics/fades_screen.h"
#include "graphics/parts_links.h"
#include "graphics/parts_setters.h"
#include "graphics/parts_table.h"
#include "graphics/visual_slots.h"
#include "savedata/system_data.h"
#include "script/script_file.h"
#include "script/script_host.h"
#include "script/sound_commands.h"
#include "script/vm_state.h"
#include "sound/sound_manager.h"
#include "stage/stage_layer_effects.h"
#include "stage/stage_layers.h"
#include "stage/stage_masks.h"
#include "stage/stage_motion_paths.h"
#include "stage/stage_movie.h"
#include "stage/stage_particles.h"
#include "stage/stage_pictures.h"
#include "stage/stage_quakes.h"
#include "stage/stage_snapshot_layout.h"

namespace velmora {
namespace {

StageRebuildHooks g_hooks;

constexpr int32_t kMovieOptionLocal = 99;
constexpr uint16_t kEndlessQuake = 0xFFFF;
constexpr int32_t kRebuildWaitFrames = 5;
constexpr int32_t kMusicChannel = 0;
constexpr int32_t kSeAChannel = 2;
constexpr int32_t kSeBChannel = 3;
constexpr int32_t kFirstVoiceChannel = 5;
constexpr int32_t kLastVoiceChannel = 12;

// The five layer records of VmState's stage snapshot into their parts (a record naming a visual
// slot outside 0-63 leaves its part empty).
void UnpackStageLayers() {
  for (int i = 0; i < kStageLayerCount; ++i) {
    LayerRecord record;
    std::memcpy(&record, VmState.Snapshot + kStageLayersAt + sizeof(LayerRecord) * static_cast<size_t>(i), sizeof record);
    UnpackLayerRecord(PartsTable[static_cast<size_t>(kStageLayerParts[i])], record);
  }
}

// The saved rule part of VmState's stage snapshot.
PartRecord SavedRulePart() {
  PartRecord part;
  std::memcpy(&part, VmState.Snapshot + kStageRulePartAt, sizeof part);
  return part;
}

// A picture slot reloaded from its record. The pair is emptied first, so a picture that fails to
// load leaves the slot empty instead of showing what the previous scene had there.
void ReloadPicture(int32_t n, uint32_t number, int32_t filter) {
  ReleaseVisualPair(n);
  vis_read_palchg(n, static_cast<int32_t>(number), filter);
  if (const auto& pictures = GetPartsServices().pictures) pictures->Commit(n);
}

void ReloadBackground() {
  const uint32_t number = VmState.VisualImageNumbers[kBackgroundSlot];
  ReleaseVisualPair(kBackgroundSlot);
  if (number != 0) RebuildBackgroundFromState(number, VmState.VisualColorFilters[kBackgroundSlot]);
}

void ReloadCharacters() {
  for (int32_t n = 1; n <= kCharaSlotCount; ++n) {
    const uint32_t number = VmState.VisualImageNumbers[n];
    if (number == 0) ReleaseVisualPair(n);
    else ReloadPicture(n, number, VmState.VisualColorFilters[n]);
  }
}

// The cover that a wipe in left: its picture on the saved rule part, which stands idle over the
// stage. Brought back too, or a load or a rewind would show the stage the cover hid.
bool ReloadWipeCover(uint32_t number, PartRecord& rule) {
  if (number != static_cast<uint32_t>(kWipeInPicture)) return false;
  rule = SavedRulePart();
  if (rule.used == 0 || rule.effect == EffectRule || rule.slot != kRuleSlot) return false;
  ReloadPicture(kRuleSlot, number, VmState.VisualColorFilters[kRuleSlot]);
  rule.busy = 0;
  return true;
}

// The rule picture that a covering mask transition left; true when part 1719 is to be drawn again
// from `rule`. Only a saved rule effect on a picture that a mask transition records counts: the
// mask number is taken from a checked, non-negative difference.
bool ReloadRulePicture(PartRecord& rule) {
  const uint32_t number = VmState.VisualImageNumbers[kRuleSlot];
  if (ReloadWipeCover(number, rule)) return true;
  if (number != 0) rule = SavedRulePart();
  bool keep = number != 0 && rule.effect == EffectRule;
  int32_t mask = -1;
  if (keep) {
    mask = MaskNumberOfRulePicture(number);
    if (mask < 0) Log(u"RebuildStageFromState >> 画像 %d はマスクの画像ではありません", static_cast<int32_t>(number));
    if (static_cast<uint32_t>(rule.slot) >= static_cast<uint32_t>(kVisualSlotCount)) {
      Log(u"RebuildStageFromState >> マスクの部品のスロット %d は 0 から 63 までです", rule.slot);
      mask = -1;
    }
    keep = mask >= 0;
  }
  ReleaseVisualPair(kRuleSlot);
  if (!keep) return false;
  vis_read(kRuleSlot, static_cast<int32_t>(number));
  if (const auto& pictures = GetPartsServices().pictures) pictures->LoadRuleWork(RuleMaskPath(mask));
  return true;
}

void PlaceAt(int32_t index, int16_t x, int16_t y) {
  if (PartRecord* p = GetPart(index)) {
    p->x = x;
    p->y = y;
  }
}

bool IsMovingQuake(uint16_t kind) {
  return kind >= EffectKindShakeHorizontal && kind <= EffectKindShakeBoth && kind != EffectKindShakeFlash;
}

void RestartQuakes() {
  QuakeScreenState& s = VmState.QuakeScreen;
  if (s.State == 1) {
    if (s.Count == kEndlessQuake) {
      QuakeScreenRun& run = ScreenQuakeRun();
      run = {};
      run.FramesPerSwing = s.Kind == EffectKindShakeFlash ? uint32_t{s.Amplitude} * 60u / 1000u : 3u;
    } else {
      // Only a moving quake has rest positions; a flash never wrote them, and placing the
      // characters at stale ones would move them.
      if (IsMovingQuake(s.Kind)) {
        for (int32_t i = 0; i < 12; ++i) PlaceAt(kCharaPartsFirst + i, s.BaseX[i], s.BaseY[i]);
        PlaceAt(BackgroundPart, 0, 0);
      }
      s.State = 0;
      s.Kind = 0;
      s.Count = 0;
      s.Amplitude = 0;
      ScreenQuakeRun() = {};
    }
    return;
  }
  QuakeLayerState& q = VmState.QuakeLayers;
  for (int32_t layer = 0; layer < 4; ++layer) {
    if (q.State[layer] != 1) continue;
    QuakeLayerRun& run = LayerQuakeRun(layer);
    run = {};
    if (q.Count[layer] == kEndlessQuake) {
      run.FramesPerSwing = 3;
      continue;
    }
    if (layer == 0) {
      PlaceAt(BackgroundPart, 0, 0);
    } else {
      for (int32_t k = 0; k < 4; ++k) {
        const int32_t e = 4 * (layer - 1) + k;
        PlaceAt(kCharaPartsFirst + e, q.BaseX[e], q.BaseY[e]);
      }
    }
    q.State[layer] = 0;
    q.Kind[layer] = 0;
    q.Count[layer] = 0;
    q.Amplitude[layer] = 0;
  }
}

void EndMotionPaths() {
  MotionPathState& m = VmState.MotionPaths;
  for (int32_t slot = 1; slot <= kCharaSlotCount; ++slot) {
    const size_t i = static_cast<size_t>(slot - 1);
    if (m.PointsLeft[i] == 0) continue;
    PlaceAt(CharaPicturePart(slot), static_cast<int16_t>(m.LastX[i]), static_cast<int16_t>(m.LastY[i]));
    m.PointsLeft[i] = 0;
    m.LastX[i] = 0;
    m.LastY[i] = 0;
    std::memset(&MotionPathPointsOf(slot), 0, sizeof(MotionPathPoints));
  }
}

void RestartSounds() {
  CSoundManager* sound = ScriptSoundManager();
  if (VmState.BgmNo != 0 && SystemData.BgmOn == 1) {
    if (const auto caption = GetScriptMovieHooks().ShowBgmCaption) caption(VmState.BgmNo);
    if (sound)
      sound->Play(kMusicChannel, VmState.BgmNo,
                  static_cast<int32_t>(uint32_t{SystemData.BgmVolume} * VmState.SceneBgmVolume / 100u), -1);
  } else if (sound) {
    sound->Stop(kMusicChannel);
  }
  if (sound)
    for (int32_t ch = kFirstVoiceChannel; ch <= kLastVoiceChannel; ++ch) sound->Stop(ch);
  auto effect = [&](int32_t channel, uint8_t loop, uint16_t number, uint8_t scene) {
    if (!sound) return;
    if (loop != 0 && number != 0) {
      if (SystemData.SeOn != 0)
        sound->Play(channel, number, static_cast<int32_t>(uint32_t{SystemData.SeVolume} * scene / 100u), -1);
    } else {
      sound->Stop(channel);
    }
  };
  effect(kSeAChannel, VmState.SeALoop, VmState.SeANo, VmState.SceneSeAVolume);
  effect(kSeBChannel, VmState.SeBLoop, VmState.SeBNo, VmState.SceneSeBVolume);
}

}  // namespace

void SetStageRebuildHooks(const StageRebuildHooks& hooks) { g_hooks = hooks; }
const StageRebuildHooks& GetStageRebuildHooks() { return g_hooks; }

void RebuildStageFromState() {
  VmState.Locals[kMovieOptionLocal] = SystemData.BackgroundMovies;
  VmState.Pc = VmState.RestartPc;
  LoadScriptFile(VmState.ScriptNo);
  // A fade saved on a layer without a picture would end in the first frame; it ends here, so that
  // the rebuilt records do not hang on whether a frame passed before the save.
  EndFadesOfEmptyLayers(VmState);

  ReloadCharacters();
  ReloadBackground();
  PartRecord rule{};
  const bool withRule = ReloadRulePicture(rule);

  ClearPartsTable();
  VmState.TileCount = 0;
  VmState.MessageGlyphCount = 0;
  FadeScreen(0, 255, 1);
  ReleaseVisualPair(kCoverSlot);

  UnpackStageLayers();
  if (withRule) {
    PartRecord& p = PartsTable[RulePicturePart];
    p = rule;
    // The mask is drawn again by the rule updater; a wipe's cover stands as it was saved.
    if (rule.effect == EffectRule) {
      p.busy = 1;
      p.P[4] = 0;
    }
  }
  if (g_hooks.RebuildMessageWindow) g_hooks.RebuildMessageWindow();

  SkipMode = 0;
  AutoMode = 0;
  if (const auto clear = GetScriptMovieHooks().ClearSystemBarModes) clear();

  RestartSounds();
  RebuildParticles();
  RestartQuakes();
  EndMotionPaths();

  const uint32_t overlay = VmState.VisualImageNumbers[kOverlaySlot];
  if (overlay != 0) ReloadPicture(kOverlaySlot, overlay, VmState.VisualColorFilters[kOverlaySlot]);
  else ReleaseVisualPair(kOverlaySlot);

  VmFrameCounter = 0;
  IScriptHost& host = ScriptHost();
  while (VmFrameCounter.load() < kRebuildWaitFrames)
    if (!host.FrameStep()) break;
}

}  // namespace velmora
