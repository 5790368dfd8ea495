// mask_trans_0, mask_trans_1 and screen_wipe.
#include "stage/stage_masks.h"

#include <cstdio>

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
namespace {

constexpr int32_t kWipeOutPicture = 1;

bool ValidMask(int32_t mask) { return mask >= 1 && mask <= 99; }

// Durations of these commands are plain values: unsigned, at least one frame.
int32_t ReadDuration(ScriptCursor& c) {
  if (!HasValueOperand(c)) return kMaskDefaultMs;
  const int32_t ms = CellU16(ReadOperand(c));
  return ms < kStageShortestMs ? kStageShortestMs : ms;
}

void Uncover() {
  ClearPart(RulePicturePart);
  ReleaseVisualPair(kRuleSlot);
}

// A flash told to stop clears part 1719 in the frame that ends it: it ends before the part is
// taken, or it would take the new picture with it.
void WaitStoppingFlash() {
  const QuakeScreenState& q = VmState.QuakeScreen;
  for (int32_t frame = 0; frame < 2 && q.State == 0xFF && q.Kind == EffectKindShakeFlash; ++frame)
    if (!PartsFrameStep()) return;
}

void MaskTransition(int32_t set) {
  ScriptCursor c = LiveCursor();
  const int16_t kind = CellI16(ReadOperand(c));
  int32_t mask = kDefaultMaskNumber;
  int32_t ms = kMaskDefaultMs;
  int32_t strength = 100;
  if (HasValueOperand(c)) {
    mask = CellI16(ReadOperand(c));
    if (mask == 0) mask = kDefaultMaskNumber;
    if (HasValueOperand(c)) {
      ms = ReadDuration(c);
      if (HasValueOperand(c)) strength = CellI16(ReadOperand(c));
    }
  }
  CommitLiveCursor(c);
  if (c.Fault) return;
  if (!ValidMask(mask)) {
    // Picture numbers hold the mask in two digits: mask 100 of set 0 would be set 1's mask 0.
    Log(u"mask_trans >> マスク番号 %d は 1 から 99 までです", mask);
    return;
  }
  const bool uncover = kind == 2;

  WaitStoppingFlash();
  WaitPartIdle(RulePicturePart);
  const uint32_t picture = RulePictureNumber(set, mask);
  vis_read(kRuleSlot, static_cast<int32_t>(picture));
  RecordMaskCover(VmState, picture, false);
  // A missing mask is logged by its loader; the transition runs all the same.
  if (const auto& pictures = GetPartsServices().pictures) pictures->LoadRuleWork(RuleMaskPath(mask));
  SetPart(RulePicturePart, 800, kStageFrameHeight, 0, 0, kRuleSlot, 0, 0);
  StartRuleTransition(RuleSoftness(strength), ms, uncover ? 1 : 0);
  WaitPartIdle(RulePicturePart);
  if (uncover) {
    Uncover();
    RecordMaskCover(VmState, picture, true);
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
  const bool in = CellI16(ReadOperand(c)) == 1;
  ReadOperand(c);  // read and not used
  const int32_t ms = ReadDuration(c);
  CommitLiveCursor(c);
  if (c.Fault) return;

  WaitStoppingFlash();
  WaitPartIdle(RulePicturePart);
  vis_read_palchg(kRuleSlot, in ? kWipeInPicture : kWipeOutPicture, VmState.CurrentColorFilter);
  SetPart(RulePicturePart, 800, kStageFrameHeight, 0, 0, kRuleSlot, 0, 0);
  if (in) {
    StartPartScroll(RulePicturePart, -800, ms, 0, 255, 255);
    RecordWipeCover(VmState, true);
    WaitPartIdle(RulePicturePart);
  } else {
    StartPartScroll(RulePicturePart, -800, ms, 0, 255, 0);
    WaitPartIdle(RulePicturePart);
    Uncover();
    RecordWipeCover(VmState, false);
  }
}

}  // namespace velmora
