// mask_trans_0, mask_trans_1 and screen_wipe.
#include "stage/stage_masks.h"

#include <algorithm>

#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "base/ustring.h"
#include "graphics/parts_links.h"
#include "graphics/parts_setters.h"
#include "graphics/parts_table.h"
#include "graphics/visual_slots.h"
#include "script/cells.h"
#include "script/operands.h"
#include "script/vm_state.h"
#include "stage/stage_layers.h"
#include "stage/stage_pictures.h"

namespace velmora {

// The width the wipe's cover slides over.
constexpr int32_t kWipeDistance = 800;
namespace {

constexpr int32_t kWipeOutPicture = 1;

bool ValidMask(int32_t mask) { return mask >= 1 && mask <= 99; }

// Durations of these commands are plain values: unsigned, at least one frame.
int32_t ReadDuration(ScriptCursor& c) {
  if (!HasValueOperand(c)) return kMaskDefaultMs;
  const int32_t ms = CellU16(ReadOperand(c));
  return ms < kStageShortestMs ? kStageShortestMs : ms;
}

void ReleaseRulePicture() { ReleaseVisualPair(kRuleSlot); }

// A flash told to stop clears part 1719 in the frame that ends it: it ends before the part is
// taken, or it would take the new picture with it.
void WaitStoppingFlash() {
  for (int32_t frame = 0; frame < 2 && FlashStopping(VmState); ++frame)
    if (!PartsFrameStep()) return;
}

void MaskTransition(int32_t set) {
  ScriptCursor c = LiveCursor();
  MaskOperands o;
  ReadMaskOperands(c, o);
  CommitLiveCursor(c);
  if (c.Fault) return;
  const int32_t mask = o.Mask;
  if (!ValidMask(mask)) {
    // Picture numbers hold the mask in two digits: mask 100 of set 0 would be set 1's mask 0.
    Log(u"mask_trans >> マスク番号 %d は 1 から 99 までです", mask);
    return;
  }

  WaitStoppingFlash();
  WaitPartIdle(RulePicturePart);
  const uint32_t picture = RulePictureNumber(set, mask);
  vis_read(kRuleSlot, static_cast<int32_t>(picture));
  RecordMaskCover(VmState, picture, false);
  // A missing mask is logged by its loader; the transition runs all the same.
  if (const auto& pictures = GetPartsServices().pictures) pictures->LoadRuleWork(RuleMaskPath(mask));
  PartRecord& rule = PartsTable[RulePicturePart];
  SetUpRulePart(rule);
  StartRuleTransition(RuleSoftness(o.Strength), o.Ms, o.Uncover ? 1 : 0);
  WaitPartIdle(RulePicturePart);
  FinishMaskTransition(VmState, rule, picture, o.Uncover);
  if (o.Uncover) {
    ReleaseRulePicture();
    if (const auto& pictures = GetPartsServices().pictures) pictures->ReleaseRuleWork();
  }
}

}  // namespace

std::u16string RuleMaskPath(int32_t mask) {
  if (!ValidMask(mask)) return {};
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "EXFADE/EF%02d.op2", mask);
  return Utf8ToUtf16(buffer);
}

uint32_t RulePictureNumber(int32_t set, int32_t mask) {
  if ((set != 0 && set != 1) || !ValidMask(mask)) return 0;
  return kRulePictureBase + 100u * static_cast<uint32_t>(set) + static_cast<uint32_t>(mask);
}

int32_t MaskNumberOfRulePicture(uint32_t number) {
  // Unsigned and range-checked first, so the remainder is never taken of a negative difference.
  if (number <= kRulePictureBase || number > kRulePictureBase + 200) return -1;
  const int32_t mask = static_cast<int32_t>((number - kRulePictureBase) % 100);
  return ValidMask(mask) ? mask : -1;
}

int32_t RuleSoftness(int32_t strength) {
  if (strength < 0 || strength > 100) strength = 100;
  return strength * 127 / 100 + 1;
}

bool RuleCoverRecorded(const VmStateBlock& s) { return s.VisualImageNumbers[kRuleSlot] != 0; }

void RecordMaskCover(VmStateBlock& s, uint32_t picture, bool uncover) {
  s.VisualImageNumbers[kRuleSlot] = uncover ? 0 : picture;
  s.VisualColorFilters[kRuleSlot] = 0;
}

void RecordWipeCover(VmStateBlock& s, bool in) {
  s.VisualImageNumbers[kRuleSlot] = in ? static_cast<uint32_t>(kWipeInPicture) : 0;
  s.VisualColorFilters[kRuleSlot] = in ? s.CurrentColorFilter : uint8_t{0};
}

void OpMaskTrans0() { MaskTransition(0); }
void OpMaskTrans1() { MaskTransition(1); }

void OpScreenWipe() {
  ScriptCursor c = LiveCursor();
  WipeOperands o;
  ReadWipeOperands(c, o);
  CommitLiveCursor(c);
  if (c.Fault) return;

  WaitStoppingFlash();
  WaitPartIdle(RulePicturePart);
  vis_read_palchg(kRuleSlot, o.In ? kWipeInPicture : kWipeOutPicture, VmState.CurrentColorFilter);
  PartRecord& rule = PartsTable[RulePicturePart];
  SetUpRulePart(rule);
  // Wiped in, the cover is recorded from the start: a flash running meanwhile leaves it alone.
  if (o.In) RecordWipeCover(VmState, true);
  StartPartScroll(RulePicturePart, -kWipeDistance, o.Ms, 0, 255, o.In ? 255 : 0);
  WaitPartIdle(RulePicturePart);
  FinishScreenWipe(VmState, rule, o.In);
  if (!o.In) ReleaseRulePicture();
}

bool ReadMaskOperands(ScriptCursor& c, MaskOperands& out) {
  out.Uncover = CellI16(ReadOperand(c)) == 2;
  if (HasValueOperand(c)) {
    out.Mask = CellI16(ReadOperand(c));
    if (out.Mask == 0) out.Mask = kDefaultMaskNumber;
    if (HasValueOperand(c)) {
      out.Ms = ReadDuration(c);
      if (HasValueOperand(c)) out.Strength = CellI16(ReadOperand(c));
    }
  }
  return !c.Fault;
}

bool ReadWipeOperands(ScriptCursor& c, WipeOperands& out) {
  out.In = CellI16(ReadOperand(c)) == 1;
  ReadOperand(c);  // read and not used
  out.Ms = ReadDuration(c);
  return !c.Fault;
}

bool FlashStopping(const VmStateBlock& s) {
  return s.QuakeScreen.State == 0xFF && s.QuakeScreen.Kind == EffectKindShakeFlash;
}

void SetUpRulePart(PartRecord& rule) { SetPartRecord(rule, 800, kStageFrameHeight, 0, 0, kRuleSlot, 0, 0); }

void FinishMaskTransition(VmStateBlock& s, PartRecord& rule, uint32_t picture, bool uncover) {
  if (uncover) {
    std::memset(&rule, 0, sizeof rule);
  } else {
    SetUpRulePart(rule);
    rule.effect = EffectRule;
    // The ramp's end mark, as the rule updater leaves it: a rebuild, which sets the updater going
    // again, ends the cover in its first frame instead of ramping from nothing until a click.
    rule.P[2] = 1;
  }
  RecordMaskCover(s, picture, uncover);
}

void FinishScreenWipe(VmStateBlock& s, PartRecord& rule, bool in) {
  if (in) {
    SetUpRulePart(rule);
    rule.effect = EffectScroll;
  } else {
    std::memset(&rule, 0, sizeof rule);
  }
  RecordWipeCover(s, in);
}

uint32_t MaskTransitionFrames(const MaskOperands& o, bool ruleUsed) {
  const int32_t softness = std::clamp(RuleSoftness(o.Strength), 1, 128);
  const int32_t step = std::max(1, (softness + 255) / MsToFrames(o.Ms));
  // Covering, the ramp falls from 255 until it and the softness are below 0; uncovering, it rises
  // from -softness to 255.
  const int32_t steps = o.Uncover ? (255 + softness + step - 1) / step : (255 + softness) / step + 1;
  return static_cast<uint32_t>(steps + 1) + (ruleUsed ? 1u : 0u);
}

uint32_t ScreenWipeFrames(const WipeOperands& o, bool ruleUsed) {
  // The cover slides 800 pixels in steps of 800 / frames (at least 1).
  const int32_t step = std::max(1, kWipeDistance / MsToFrames(o.Ms));
  const int32_t steps = (kWipeDistance + step - 1) / step;
  return static_cast<uint32_t>(steps + 1) + (ruleUsed ? 1u : 0u);
}

void ClearFlashFromRulePart(const VmStateBlock& s, PartRecord& rule) {
  if (!RuleCoverRecorded(s)) std::memset(&rule, 0, sizeof rule);
}

}  // namespace velmora
