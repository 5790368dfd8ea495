// The mask transitions and the screen wipe: a full-screen picture on the rule picture part (in
// front of the stage, behind the message window) that comes or goes through a numbered mask, or
// slides in from the left and out to the right. Each waits for its transition.
#pragma once
#include <cstdint>
#include <string>

#include "graphics/parts_table.h"
#include "script/operands.h"
#include "script/vm_state.h"

namespace velmora {

constexpr int32_t kRuleSlot = 17;
constexpr int32_t kDefaultMaskNumber = 30;
// The cover picture a wipe in leaves on the rule part.
constexpr int32_t kWipeInPicture = 201;
constexpr uint32_t kRulePictureBase = 59999;  // + 100 x picture set + mask number

// "EXFADE/EF%02d.op2" for masks 1-99; empty for any other number, which would not fit the two
// digits of the picture numbers of a set.
std::u16string RuleMaskPath(int32_t mask);
// The picture of set 0 or 1 for mask 1-99, or 0 for any other set or mask.
uint32_t RulePictureNumber(int32_t set, int32_t mask);
// The mask number of a recorded rule picture (60000-60099 set 0, 60100-60199 set 1), or -1 for a
// number no mask transition records: the rebuild reloads only what it can name.
int32_t MaskNumberOfRulePicture(uint32_t number);
// Softness of the mask edge: strength x 127 / 100 + 1; strengths above 100 or negative are 100.
int32_t RuleSoftness(int32_t strength);

// Whether `s` records a mask's cover or a wipe's on the rule part. Every flash draws in that part
// and leaves it alone then: it passes unseen under the cover instead of taking away a cover that
// the records keep.
bool RuleCoverRecorded(const VmStateBlock& s);

// The rule slot's record that a mask transition leaves: its picture, without a filter (mask
// pictures load without one), while it covers; none once it has uncovered.
void RecordMaskCover(VmStateBlock& s, uint32_t picture, bool uncover);
// The rule slot's record that a wipe leaves: the cover picture in the current filter once it has
// wiped in; none once it has wiped out.
void RecordWipeCover(VmStateBlock& s, bool in);

// mask_trans_0 and mask_trans_1: kind (2 uncovers, any other covers) [mask [ms [strength]]];
// mask 0 is the default mask.
struct MaskOperands {
  bool Uncover = false;
  int32_t Mask = kDefaultMaskNumber;
  int32_t Ms = 500;
  int32_t Strength = 100;
};
// screen_wipe: direction (1 wipes in), an operand not used, [ms].
struct WipeOperands {
  bool In = false;
  int32_t Ms = 500;
};
// Each reads its command's operands at the cursor; false on a fault.
bool ReadMaskOperands(ScriptCursor& c, MaskOperands& out);
bool ReadWipeOperands(ScriptCursor& c, WipeOperands& out);

// The frames the command waits for its transition, as the rule part's updater steps it: the ramp
// moves a step a frame, and the frame after its last step ends it. `ruleUsed`: the rule part was
// in use before, and the command first waits a frame for it.
uint32_t MaskTransitionFrames(const MaskOperands& o, bool ruleUsed);
uint32_t ScreenWipeFrames(const WipeOperands& o, bool ruleUsed);

// A flash told to stop, which ends before a mask or a wipe takes the rule part.
bool FlashStopping(const VmStateBlock& s);
// The rule part set up for a cover picture: full-screen on the rule slot.
void SetUpRulePart(PartRecord& rule);
// What a mask transition leaves once it is over: covered, the rule part idle on the cover with
// the rule effect left on it; uncovered, the part cleared. The rule slot as RecordMaskCover.
void FinishMaskTransition(VmStateBlock& s, PartRecord& rule, uint32_t picture, bool uncover);
// What a wipe leaves once it is over: wiped in, the cover on the idle rule part, the slide's
// effect left on it; wiped out, the part cleared. The rule slot as RecordWipeCover.
void FinishScreenWipe(VmStateBlock& s, PartRecord& rule, bool in);
// A flash's white frame taken off the rule part, unless a mask's or a wipe's cover is recorded
// there (the flash passed unseen under it).
void ClearFlashFromRulePart(const VmStateBlock& s, PartRecord& rule);

void OpScreenWipe();  // 125
void OpMaskTrans0();  // 150
void OpMaskTrans1();  // 151

}  // namespace velmora
