// bg_show_keep_chara, bg_show, screen_reset, event_cg_show, screen_shake, fade_in, fade_out,
// screen_clear, and InstallStagePictureCommands.
#include "stage/stage_screen.h"

#include <algorithm>
#include <cstring>

#include "graphics/fades_screen.h"
#include "graphics/parts_links.h"
#include "graphics/parts_setters.h"
#include "graphics/parts_table.h"
#include "graphics/visual_slots.h"
#include "savedata/cg_table.h"
#include "savedata/system_data.h"
#include "script/cells.h"
#include "script/opcode_table.h"
#include "script/operands.h"
#include "script/script_host.h"
#include "script/sound_commands.h"
#include "script/vm_state.h"
#include "stage/stage_characters.h"
#include "stage/stage_layers.h"
#include "stage/stage_masks.h"
#include "stage/stage_pictures.h"
#include "stage/stage_quakes.h"

namespace velmora {
namespace {

// Carries out the script's whole-screen commands: background changes, the reset, shakes, colour
// fades and the screen clear. A handler that reads operands here works on a copy of the live
// cursor, commits it before drawing and gives up on a fault. The background commands leave the
// work to ChangeBackground, steered by KeepCharaFlag. Shake and clear step frames themselves; when
// the program ends they stop waiting but still bring the parts to their final state. VmState,
// PartsTable and FadeColor are shared with the rest of the program, so the fades put FadeColor
// back before they return.
constexpr int32_t kFadeDefaultMs = 500;
constexpr int32_t kCoverPicture = 60029;

// Clears the bar's parts by index, both ends included, then tells the hook. With no hook bound the
// parts are still cleared.
void HideSystemBar() {
  for (int32_t i = kSystemBarFirst; i <= kSystemBarLast; ++i) ClearPart(i);
  if (const auto hook = GetScriptMovieHooks().HideSystemBar) hook();
}

void ClearMessageFrame() {
  ClearPart(kMessageFramePart);
  for (int32_t i = kMessageFrameFirst; i <= kMessageFrameLast; ++i) ClearPart(i);
}

// --- screen_shake ---

bool Timed(uint16_t kind) { return kind == EffectKindShakeFlash || kind > EffectKindShakeBoth; }
// A range test: whatever lies between the two ends counts as a shake, so the order of the
// enumerators matters.
bool IsShakeKind(uint16_t kind) { return kind >= EffectKindShakeHorizontal && kind <= EffectKindShakeBoth; }

// True only when the screen quake and every layer quake have state 0; one active layer is enough
// to hold a shake back.
bool NoQuakeRuns() {
  if (VmState.QuakeScreen.State != 0) return false;
  for (uint8_t state : VmState.QuakeLayers.State)
    if (state != 0) return false;
  return true;
}

// The shake is drawn on top of the parts' own places (their quake shift); it never moves them,
// so an animation that moves a character meanwhile keeps its place once the shake is over.
void PlaceShake(int32_t dx, int32_t dy) { ShiftStageParts(dx, dy); }

bool ShakeCutShort() { return StageWaitInterrupted(false, true); }

void FlashOnce(int32_t frames, bool& ended) {
  PartRecord& p = PartsTable[RulePicturePart];
  while (p.used && p.busy != 0) {
    if (!ScriptHost().FrameStep()) {
      ended = true;
      break;
    }
  }
  // Under a recorded cover the flash keeps its time and shows nothing.
  const bool draws = !RuleCoverRecorded(VmState);
  if (draws) {
    SetPart(RulePicturePart, 800, kStageFrameHeight, 0, 0, 0, 0, 0);
    p.effect = EffectFill;
  }
  if (!ended && !WaitFrames(static_cast<uint32_t>(frames))) ended = true;
  if (draws) ClearPart(RulePicturePart);
  if (!ended && !WaitFrames(static_cast<uint32_t>(frames))) ended = true;
}

// --- fades ---

struct FadeOperands {
  int32_t Frames = 1;
  uint32_t Colour[3] = {0, 0, 0};
};

// The colour is read only when a time is given, and a component left out stays 0. The cursor is
// committed even on a fault, while the caller draws nothing then. Unless EffectsOn is 1 the time
// is ignored and the fade takes one frame.
bool ReadFadeOperands(FadeOperands& f) {
  ScriptCursor c = LiveCursor();
  int32_t ms = kFadeDefaultMs;
  if (HasValueOperand(c)) {
    ms = std::max<int32_t>(kStageShortestMs, CellU16(ReadOperand(c)));
    // A negative component is 65535 unsigned, so 255.
    for (uint32_t& component : f.Colour)
      if (HasValueOperand(c)) component = std::min<uint32_t>(CellU16(ReadOperand(c)), 255);
  }
  CommitLiveCursor(c);
  f.Frames = SystemData.EffectsOn == 1 ? MsToFrames(ms) : 1;
  return !c.Fault;
}

void SetFadeColour(const uint32_t (&colour)[3]) { std::copy(colour, colour + 3, FadeColor); }

}  // namespace

// Fills in the defaults of the kind first, then lets the operands replace them, each one read only
// if the one before it was there. A horizontal shake alone gives count 2 and amplitude 8; with
// operands 5 and 0 it gives count 5 and amplitude 1.
bool ReadScreenShake(ScriptCursor& c, ScreenShakeCommand& s) {
  s = ScreenShakeCommand{};
  int32_t ms = 50;
  if (HasClauseOperand(c)) {
    s.Kind = CellU16(ReadOperand(c));
    switch (s.Kind) {
      case EffectKindShakeFlash: break;
      case EffectKindShakeHorizontal:
      case EffectKindShakeVertical:
        s.Count = 2;
        s.Amplitude = 8;
        break;
      case EffectKindShakeBoth:
        s.Count = 3;
        s.Amplitude = 10;
        break;
      default:
        s.Count = 30;
        ms = 500;
        break;
    }
    if (HasValueOperand(c)) {
      const int32_t v = CellI16(ReadOperand(c));
      if (IsShakeKind(s.Kind)) s.Count = v <= 0 ? 1 : v;
      else s.Count = (v == 0 || v > 48) ? 30 : v;
      if (HasValueOperand(c)) {
        const uint32_t w = ReadOperand(c);
        if (Timed(s.Kind)) {
          ms = std::max<int32_t>(kStageShortestMs, CellU16(w));
        } else {
          // Signed, so a negative amplitude is kept and only reverses the direction of the first
          // swing.
          s.Amplitude = CellI16(w);
          if (s.Amplitude == 0) s.Amplitude = 1;
        }
      }
    }
  }
  // A shake skips this and keeps the three frames set by the struct's default.
  if (Timed(s.Kind)) s.StepFrames = MsToFrames(ms);
  return !c.Fault;
}


void OpBgShowKeepChara() {
  // ChangeBackground takes no argument for this, so the flag is raised just for the call and
  // lowered again; left at 1 it would carry over into later background changes.
  KeepCharaFlag = 1;
  ChangeBackground(VmState.CurrentColorFilter);
  KeepCharaFlag = 0;
}

void OpBgShow() {
  KeepCharaFlag = 0;
  ChangeBackground(VmState.CurrentColorFilter);
}

void OpScreenReset() {
  // Every used flag of the glyphs, tiles and window parts goes with the table; the counters and
  // the pictures stay.
  ClearPartsTable();
  MessageWindowShown = 0;
  HideSystemBar();
}

void OpEventCgShow() {
  // The returned picture number is used for the gallery mark, so the operands are not read twice.
  // The message frame is cleared only once the background routine has returned.
  const uint16_t number = ChangeBackground(VmState.CurrentColorFilter);
  ClearMessageFrame();
  MarkCgSeen(number);
}

void OpScreenShake() {
  ScriptCursor c = LiveCursor();
  ScreenShakeCommand s;
  const bool ok = ReadScreenShake(c, s);
  // Committed before any early return, so the script continues behind the operands even when no
  // shake is played.
  CommitLiveCursor(c);
  if (!ok) return;
  // Comes before the effects check, so it also happens when the shake is left out, and before the
  // quake states are tested below.
  EndStoppingQuakes();
  if (SystemData.EffectsOn == 0 || !IsShakeKind(s.Kind)) return;
  // While skipping, a shake shrinks to one count of one-frame steps: two frames along one axis,
  // four for both axes.
  if (StageSkipping()) {
    s.StepFrames = 1;
    if (s.Kind != EffectKindShakeFlash) s.Count = 1;
  }
  bool ended = false;  // the frame step reported the end: nothing waits any more
  // Once a wait has failed, later calls return at once, so the rest of a group runs through
  // without stepping another frame.
  const auto wait = [&] {
    if (!ended && !WaitFrames(static_cast<uint32_t>(s.StepFrames))) ended = true;
  };

  if (s.Kind == EffectKindShakeFlash) {
    if (VmState.QuakeScreen.State != 0) return;
    for (int32_t i = 0; i < s.Count && !ended; ++i) {
      if (i >= 10 && ShakeCutShort()) break;
      FlashOnce(s.StepFrames, ended);
    }
    return;
  }
  // A running quake owns the positions: the shake neither moves nor puts back anything then.
  if (!NoQuakeRuns()) return;
  const int32_t a = s.Amplitude;
  if (s.Kind == EffectKindShakeBoth) {
    static constexpr int32_t kSigns[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    // One count visits the four diagonals, so the default of 3 counts at three frames each lasts
    // 36 frames. A cut is accepted only from the eleventh group on, after the parts are back in
    // place.
    for (int32_t g = 0; g < s.Count && !ended; ++g) {
      for (const auto& sign : kSigns) {
        PlaceShake(sign[0] * a, sign[1] * a);
        wait();
      }
      PlaceShake(0, 0);
      if (g >= 10 && ShakeCutShort()) break;
    }
  } else {
    const bool horizontal = s.Kind == EffectKindShakeHorizontal;
    // One count is a swing each way: count 2 with amplitude 8 gives +8, -8, +8, -8, twelve frames
    // in all. A cut is accepted from the twenty-first swing on.
    for (int32_t i = 0; i < 2 * s.Count && !ended; ++i) {
      const int32_t offset = (i % 2 == 0 ? 1 : -1) * a;
      PlaceShake(horizontal ? offset : 0, horizontal ? 0 : offset);
      wait();
      if (i >= 20 && ShakeCutShort()) break;
    }
  }
  // The last swing leaves the parts shifted by the amplitude; without this they would stay there,
  // also after a cut or the end of the program.
  PlaceShake(0, 0);
}

void OpFadeIn() {
  FadeOperands f;
  if (!ReadFadeOperands(f)) return;
  SetFadeColour(f.Colour);
  FadeScreen(255, 0, f.Frames);
  ClearPart(ScreenFaderPart);
  // FadeColor is global, so it returns to black to keep this colour out of later fades that set
  // none.
  FadeColor[0] = FadeColor[1] = FadeColor[2] = 0;
}

void OpFadeOut() {
  FadeOperands f;
  if (!ReadFadeOperands(f)) return;
  SetFadeColour(f.Colour);
  FadeScreen(0, 255, f.Frames);
  // The tiles, name plate, message box, icon and button bar are dropped only after the fade call.
  // ScreenFaderPart is not cleared here, unlike in OpFadeIn.
  VmState.TileCount = 0;
  ClearPart(kNamePlatePart);
  ClearPart(kMessageBoxPart);
  ClearPart(kModeIconPart);
  HideSystemBar();
  FadeColor[0] = FadeColor[1] = FadeColor[2] = 0;
}

// The two operands are tested separately, and one that is absent leaves the default in place. A
// shorter time is raised to kStageShortestMs.
bool ReadScreenClearOperands(ScriptCursor& c, ScreenClearOperands& out) {
  if (HasClauseOperand(c)) out.Kind = CellU16(ReadOperand(c));
  if (HasValueOperand(c)) out.Ms = std::max<int32_t>(kStageShortestMs, CellU16(ReadOperand(c)));
  return !c.Fault;
}

// Works on the state and part it is given and neither loads nor releases the picture slot;
// OpScreenClear does that around the call.
void ClearScreenBackground(VmStateBlock& s, PartRecord& background, uint16_t kind) {
  if (kind == EffectKindWhiteCover) {
    ShowLayerPicture(s, background, StageBackground, kWhiteBackground, ColorFilterNone, 0, 0);
  } else {
    std::memset(&background, 0, sizeof background);
    RecordPicture(s, kBackgroundSlot, 0, ColorFilterNone);
  }
}

void OpScreenClear() {
  ScriptCursor c = LiveCursor();
  ScreenClearOperands o;
  ReadScreenClearOperands(c, o);
  CommitLiveCursor(c);
  if (c.Fault) return;
  const uint16_t kind = o.Kind;
  const int32_t ms = o.Ms;

  const TransitionSpec s = DescribeTransition(kind, StageTarget::ScreenClear);
  const bool bands = s.Family == TransitionFamily::Blinds || s.Family == TransitionFamily::SideBlinds;
  // Only the band transitions draw the cover from a picture, so it must be in its slot before
  // SetPart refers to it; the plain fade uses slot 0.
  if (bands) vis_read_palchg(kCoverSlot, kCoverPicture, ColorFilterNone);
  SetPart(ScreenCoverPart, 800, kStageFrameHeight, 0, 0, bands ? kCoverSlot : 0, 0, 0);
  if (s.Family == TransitionFamily::Blinds) {
    StartBlindsTransition(ScreenCoverPart, ms, s.BandWidth, s.Orientation, 255);
  } else if (s.Family == TransitionFamily::SideBlinds) {
    StartDirectionalBlindsTransition(ScreenCoverPart, ms, s.Direction, 255);
  } else {
    StartCoverFade(ms);
    if (kind == EffectKindWhiteCover) {
      PartRecord& p = PartsTable[ScreenCoverPart];
      p.R = p.G = p.B = 255;
    }
  }
  const PartRecord& cover = PartsTable[ScreenCoverPart];
  // The reference follows the live table entry, so the wait also ends if the part is cleared
  // meanwhile. When the program ends the loop stops, but the cleanup below still runs.
  while (cover.used && cover.busy != 0) {
    if (!ScriptHost().FrameStep()) break;
  }
  // From here the stage is swapped beneath the finished cover. The white picture is loaded before
  // the part shows it, while the old background is released only after its part was zeroed.
  ClearCharaSlots();
  if (kind == EffectKindWhiteCover) vis_read_palchg(kBackgroundSlot, kWhiteBackground, ColorFilterNone);
  ClearScreenBackground(VmState, PartsTable[BackgroundPart], kind);
  if (kind != EffectKindWhiteCover) ReleaseVisualPair(kBackgroundSlot);
  // Gives the new background one frame under the cover before the cover goes. The cover's slot is
  // released last, when its part no longer refers to it.
  WaitFrames(1);
  ClearPart(ScreenCoverPart);
  VmState.VisualImageNumbers[kCoverSlot] = 0;
  VmState.VisualColorFilters[kCoverSlot] = 0;
  ReleaseVisualPair(kCoverSlot);
}

// Binds the overlay, wipe and mask handlers along with the ones above, then lets
// InstallCharaCommands add its own.
void InstallStagePictureCommands() {
  SetOpcodeHandler(3, OpBgShowKeepChara);
  SetOpcodeHandler(4, OpBgShow);
  SetOpcodeHandler(5, OpScreenReset);
  SetOpcodeHandler(7, OpEventCgShow);
  SetOpcodeHandler(18, OpScreenShake);
  SetOpcodeHandler(22, OpFadeIn);
  SetOpcodeHandler(23, OpFadeOut);
  SetOpcodeHandler(24, OpScreenClear);
  SetOpcodeHandler(32, OpBgOverlayShow);
  SetOpcodeHandler(123, OpOverlayHide);
  SetOpcodeHandler(124, OpOverlayShow);
  SetOpcodeHandler(125, OpScreenWipe);
  SetOpcodeHandler(150, OpMaskTrans0);
  SetOpcodeHandler(151, OpMaskTrans1);
  SetOpcodeHandler(158, OpOverlayShowAt);
  InstallCharaCommands();
}

}  // namespace velmora
