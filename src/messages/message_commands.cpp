// The message-window and full-screen text commands of the interpreter.
#include "messages/message_commands.h"


#include "base/log.h"
#include "graphics/particles.h"
#include "graphics/parts_table.h"
#include "savedata/system_data.h"
#include "screens/confirm.h"
#include "screens/system_bar.h"
#include "messages/message_display.h"
#include "messages/message_host.h"
#include "script/flow.h"
#include "script/operands.h"
#include "script/script_host.h"
#include "script/text_records.h"
#include "script/vm_state.h"
#include "text/message_layout.h"
#include "text/text_manager.h"

namespace velmora {
namespace {

constexpr int kSystemSheet = 9;

// The value of an operand word (its high 16 bits).
uint16_t ReadValue() { return static_cast<uint16_t>(ScriptReadOperand() >> 16); }

// An optional value: present when the next cell is an expression.
uint16_t ReadOptionalValue(uint16_t missing) {
  ScriptCursor c = LiveCursor();
  const bool present = HasValueOperand(c);
  if (!present) return missing;
  return ReadValue();
}

void NvlPageOrigin() {
  MessageOriginX = 48;
  MessageOriginY = 66;
}

}  // namespace

void OpSkipCancel() { SetSkipMode(false); }

void OpVoiceQueue() {
  ScriptCursor c = LiveCursor();
  const uint16_t voice = ReadVoiceQueue(c);
  CommitLiveCursor(c);
  // The queue holds eight voices; a ninth is refused rather than written past it.
  if (!QueueVoice(VmState, voice)) Log(u"voice_queue >> ボイスは8つまでです (%u)", voice);
}

void OpTextNoWait() { TextNoWaitOnce = 1; }
void OpTextContinue() { TextContinueOnce = 1; }

void OpMsgwinFrameClear() {
  if (ReadValue() != 2) return;
  for (int p = kMessageFrameFirst; p <= kMessageFrameLast; ++p) ClearPart(p);
}

void OpMsgwinShow() {
  const uint16_t v = ReadValue();
  if (v != 1 && v != 2) return;
  const bool shown = v == 1;
  MessageWindowShown = shown ? 1 : 0;
  SetMessageWindowPartsUsed(shown, true);
  SystemBarState.Visible = shown ? 1 : 0;
  if (!shown)
    for (int i = kSystemBarFirst; i <= kSystemBarLast; ++i) ClearPart(i);
}

// A line continued after the window's text was cleared starts at the window's first place, as
// the page's text (now only that line) is laid out again after a return; in full-screen mode the
// pen stays where the page's run ended.
void OpTextClear() {
  for (int p = kMessageGlyphPoolFirst; p <= kMessageGlyphPoolLast; ++p) PartsTable[p].used = 0;
  VmState.MessageGlyphCount = 0;
  ClearPageText(VmState);
  if (VmState.NvlMode == 0) {
    MessageOriginX = 74;
    MessageOriginY = 444;
  }
}

void OpMsgwinPartClear() {
  if (ReadValue() == 2) ClearPart(kMessageFramePart);
}

void OpSkipAutoCancel() {
  ClearPart(kModeIconPart);
  SkipMode = 0;
  AutoMode = 0;
  for (int i = 0; i < 5; ++i)
    if (!MessageFrame()) break;
  SystemBarState.SkipOn = SkipMode;
  SystemBarState.AutoOn = AutoMode;
}

// A rebuild that restarts at the `nvl_on` that left window text (the page's restart point) has
// left the screen black for a window message that never comes: the page's lines fade nothing in.
// The screen comes in from black here once the window is gone. When the mode was on already, the
// main loop faded the rebuilt page in.
void OpNvlOn() {
  const bool again = EnterFullScreenRecords(VmState, VmState.Pc - kCellSize);
  if (again) MessageGlyphFirst = MessageGlyphEnd = 0;
  TextLayoutState.NvlTextHeight = 0;
  TextLayoutState.NvlRunEnd = {};
  NvlPageStart = 1;
  NvlTextWasRead = 0;
  TextContinueOnce = 0;
  NvlPageOrigin();
  HidePageGlyphs();
  HideTiles();
  VmState.MessageGlyphCount = 0;
  VmState.TileCount = 0;
  for (int p : {kNamePlatePart, kMessageBoxPart, kMessageFramePart, kModeIconPart}) ClearPart(p);
  for (int p = kMessageFrameFirst; p <= kMessageFrameLast; ++p) ClearPart(p);
  if (JustRestored && !again) {
    MessageHost().FadeScreen(255, 0, 30);
    ClearPart(ScreenFaderPart);
  }
}

void OpNvlOff() {
  if (!LeaveFullScreenRecords(VmState)) return;
  NvlPageStart = 0;
  TextContinueOnce = 0;
  MessageOriginX = 74;
  MessageOriginY = 444;
  HidePageGlyphs();
  VmState.MessageGlyphCount = 0;
  ClearPart(kNvlBackdropPart);
  ClearPart(kNvlSkipIconPart);
}

void OpNvlNewline() {
  const uint16_t lines = ReadOptionalValue(1);
  if (VmState.NvlMode) AdvanceFullScreenLines(lines);
}

void OpNvlNewpage() {
  if (!VmState.NvlMode) return;
  HidePageGlyphs();
  VmState.MessageGlyphCount = 0;
  // A save or rewind resumes at the new page.
  FullScreenNewPageRecords(VmState);
  TextLayoutState.NvlTextHeight = 0;
  NvlPageStart = 1;
  NvlPageOrigin();
  MessageGlyphFirst = 0;
  MessageGlyphEnd = 0;
}

void OpNvlCenterOn() { SetFullScreenCentre(VmState, true); }
void OpNvlCenterOff() { SetFullScreenCentre(VmState, false); }

void OpNvlWaitClick() {
  ScriptCursor c = LiveCursor();
  const uint16_t icon = ReadFullScreenWaitIcon(c);
  CommitLiveCursor(c);
  MessageWindowShown = 1;
  if (!VmState.NvlMode) return;
  IScriptHost& in = ScriptHost();
  IMessageHost& host = MessageHost();
  auto finish = [&]() {
    ClearPart(kClickIconPart);
    host.StopVoices();
    NvlTextWasRead = 0;
  };

  SceneRebuildRequest = 0;
  if (!MessageFrame()) return finish();
  const bool skipping = in.IsDown(ActionSkipHold) || SkipMode;
  const bool stops_skip = NvlTextWasRead == 0 && SystemData.SkipReadOnly == 1 && SkipMode;
  if (skipping && !stops_skip && NvlHeldSkipBlocked == 0) {
    if (PressStopsHeldSkip()) {
      SetSkipMode(false);
      NvlHeldSkipBlocked = 1;
    }
    host.StopVoices();
    if (!VmState.SeALoop) host.StopChannel(2);
    if (!VmState.SeBLoop) host.StopChannel(3);
    NvlTextWasRead = 0;
    EndLiveDrainAtRead();
    return;
  }
  SetSkipMode(false);
  int32_t countdown = static_cast<int32_t>(CheckedAutoWait(SystemData) + 90);
  if (!MessageFrame()) return finish();

  ClickWaitMode mode;
  mode.fullscreen = true;
  mode.icon = icon;
  const bool alive = ClickWait(mode, countdown);
  finish();
  if (alive) EndDrainOnReadOn();
}

}  // namespace velmora
