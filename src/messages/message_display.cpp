// The name and message blocks: layout into the glyph parts, the page kept in VmState, the backlog
// records, the voices, and the waits for the player.
#include "messages/message_display.h"

#include <atomic>
#include <cstring>
#include <string>

#include "base/log.h"
#include "base/ustring.h"
#include "graphics/particles.h"
#include "graphics/parts_setters.h"
#include "graphics/parts_table.h"
#include "graphics/renderer_draw.h"
#include "savedata/system_data.h"
#include "screens/confirm.h"
#include "story/history.h"
#include "screens/system_bar.h"
#include "messages/message_host.h"
#include "messages/message_layout_env.h"
#include "script/flow.h"
#include "script/operands.h"
#include "script/script_file.h"
#include "script/script_host.h"
#include "script/text_records.h"
#include "script/vm_state.h"
#include "text/message_layout.h"
#include "text/text_manager.h"

namespace velmora {

uint8_t HeldSkipBlocked = 0;
uint8_t NvlHeldSkipBlocked = 0;
uint32_t MessageGlyphFirst = 0;
uint32_t MessageGlyphEnd = 0;

namespace {

constexpr int kSystemSheet = 9;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// The name length kept for a continued name block.
size_t g_name_length = 0;

uint16_t AutoCountdownStart() { return static_cast<uint16_t>(CheckedAutoWait(SystemData) + 90); }
uint8_t WindowAlpha() { return CheckedWindowOpacity(SystemData); }

bool ReadBlock(uint8_t end_kind, std::u16string* out) {
  ScriptCursor c = LiveCursor();
  const bool ok = ReadTextBlock(c, end_kind, out);
  CommitLiveCursor(c);
  return ok;
}

// The font size and cell width the last message layout began with, in one word. The backlog
// measure reads this copy instead of the text manager, so it may run on the look-ahead thread.
std::atomic<uint64_t> g_measure_font{(uint64_t{24} << 32) | 24u};

void KeepMeasureFont(const CTextManager& tm) {
  const MeasureEnv font = MeasureEnvOf(tm);
  g_measure_font = (static_cast<uint64_t>(static_cast<uint32_t>(font.FontSize)) << 32) |
                   static_cast<uint32_t>(font.MaxCharWidth);
}

void Layout(std::u16string_view text, int32_t x, int32_t y, int32_t width, int32_t height, int32_t speed,
            int32_t centre) {
  MessageLayoutEnv env = LiveLayoutEnv();
  if (!env.TextManager) return;
  KeepMeasureFont(*env.TextManager);
  LayoutMessageText(env, 0, text, x, y, width, height, kWhite, speed, centre);
}

// A pending new page empties the old one: unless the text continues it, the page's glyphs are
// hidden and its records start afresh; `clear_window_parts` also empties the tiles, the name plate
// and the message box.
void StartNewPage(bool continued, bool clear_window_parts) {
  if (!continued) {
    HidePageGlyphs();
    VmState.MessageGlyphCount = 0;
    StartPageRecords(VmState, false);
  }
  if (clear_window_parts) {
    HideTiles();
    VmState.TileCount = 0;
    ClearPart(kNamePlatePart);
    ClearPart(kMessageBoxPart);
  }
}

uint8_t QueuedCount() { return QueuedVoiceCountOf(VmState); }

// The shown text into the backlog (a new record, or added to the last one when it continues the
// page) and the queued voices into the page's voice records.
void RecordMessage(std::u16string_view text, bool continued) {
  if (!continued)
    TheHistory.AddMessage(text.data(), static_cast<uint32_t>(text.size()), kHistoryAddMessage, VmState.QueuedVoices,
                          QueuedCount(), VmState);
  else
    TheHistory.AppendToLast(text.data(), static_cast<uint32_t>(text.size()), FirstQueuedVoice(VmState), VmState);
  RecordPageVoices(VmState, continued);
}

void StopForSkip() {
  IMessageHost& host = MessageHost();
  host.StopVoices();
  if (!VmState.SeALoop) host.StopChannel(2);
  if (!VmState.SeBLoop) host.StopChannel(3);
}

bool AnyMouseClick() {
  IScriptHost& in = ScriptHost();
  IMessageHost& host = MessageHost();
  return in.IsLeftClicked() || host.IsRightClicked() || host.IsMiddleClicked();
}

}  // namespace

bool PressStopsHeldSkip() {
  IScriptHost& in = ScriptHost();
  for (uint8_t a = ActionUp; a <= ActionTitle; ++a)
    if (a != ActionSkipHold && in.IsPressed(static_cast<InputAction>(a))) return true;
  return false;
}

namespace {

// What a right click asks for in the full-screen click wait, by the player's setting.
InputAction FullScreenRightClick() {
  switch (CheckedRightClickAction(SystemData)) {
    case 1: return ActionHideWindow;
    case 2: return ActionSkip;
    default: return MessageWindowShown ? ActionSystemMenu : ActionNone;
  }
}

// The click icon part 1705 for this frame of the wait: the window message's 40 x 40 icon cycles
// through three cells every 16 frames at the window's corner; the full-screen icon (24 x 24, in
// the row of `icon`) flips between two cells every 20 frames at the end of the text.
void DrawClickIcon(const ClickWaitMode& mode, int32_t& icon_frame) {
  IMessageHost& host = MessageHost();
  if (mode.fullscreen) {
    if (host.FrameCounter() % 20 == 0) icon_frame ^= 1;
    SetPart(kClickIconPart, 24, 24, static_cast<int16_t>(TextLayoutState.NvlRunEnd.x),
            static_cast<int16_t>(TextLayoutState.NvlRunEnd.y), kSystemSheet, static_cast<int16_t>(702 + 24 * icon_frame),
            static_cast<int16_t>(76 + 24 * mode.icon));
    return;
  }
  if (host.FrameCounter() % 16 == 0) {
    icon_frame += 40;
    if (icon_frame >= 120) icon_frame = 0;
  }
  SetPart(kClickIconPart, 40, 40, 716, 516, kSystemSheet, static_cast<int16_t>(208 + icon_frame), 90);
}

// The page's glyphs, the backdrop and the click icon of the full-screen text shown or hidden.
void SetFullScreenPartsUsed(bool shown) {
  const uint32_t glyphs = VmState.MessageGlyphCount < kGlyphPoolSize ? VmState.MessageGlyphCount : kGlyphPoolSize;
  for (uint32_t i = 0; i < glyphs; ++i) SetPartShown(kMessageGlyphPoolFirst + static_cast<int>(i), shown);
  SetPartShown(kNvlBackdropPart, shown);
  SetPartShown(kClickIconPart, shown);
}

}  // namespace

// One frame: the button bar as the frame tick draws it, then the frame step. (The bar is drawn
// here as well so that it shows while the program's frame tick does not draw it yet; drawing it
// twice in a frame changes nothing.)
bool MessageFrame() {
  // The mirrors follow the modes also when something else switched them (the frame tick
  // cancels skip mode on any input).
  SystemBarState.SkipOn = SkipMode ? 1 : 0;
  SystemBarState.AutoOn = AutoMode ? 1 : 0;
  DrawSystemBar(SystemBarHitTest());
  return ScriptHost().FrameStep();
}

void SetSystemBarShown(bool shown) {
  SystemBarState.Visible = shown ? 1 : 0;
  if (!shown)
    for (int i = kSystemBarFirst; i <= kSystemBarLast; ++i) ClearPart(i);
}

namespace {

// Where a pass of the click wait leads: on, the wait ended, the program ended.
enum class WaitStep { Stay, Done, Ended };

// The click wait's state between its passes, and this pass's click.
struct ClickWaitPass {
  const ClickWaitMode& mode;
  int32_t& countdown;
  uint8_t& held;  // the held skip key does not skip until it is taken up
  bool nvl;
  int32_t icon_frame = 0;
  InputAction click = ActionNone;  // what this pass's click asks for
  bool click_decide = false;       // a left click on the text

  bool Pressed(InputAction action) const { return click == action || ScriptHost().IsPressed(action); }
};

// The player's input that ends the wait in this frame ends it alone: a stage wait that follows
// in the same frame (a path, an effect, a quake) no longer sees that click or key press. Keys
// held stay down.
void UseUpInput() { ScriptHost().ConsumeInputEdges(); }

// A request to the interpreter (or skip mode) ends the wait after one more frame; full-screen
// text leaves automatic mode with it.
WaitStep LeaveForRequest(ClickWaitPass& w) {
  const bool alive = MessageFrame();
  if (w.nvl) SetAutoMode(false);
  w.held = 0;
  return alive ? WaitStep::Done : WaitStep::Ended;
}

// A left click is its button's action on the bar (window messages), else "decide"; the right
// and middle buttons ask for what each wait gives them.
void ReadClick(ClickWaitPass& w) {
  IMessageHost& host = MessageHost();
  w.click = ActionNone;
  w.click_decide = false;
  if (ScriptHost().IsLeftClicked()) {
    const int32_t hit = w.nvl ? -1 : SystemBarHitTest();
    w.click = hit >= 0 ? kSystemBarActions[hit] : ActionDecide;
    w.click_decide = hit < 0;
  } else if (host.IsRightClicked()) {
    w.click = w.nvl ? FullScreenRightClick() : ActionHideWindow;
  } else if (host.IsMiddleClicked()) {
    if (w.nvl) w.click = ActionHideWindow;
    else if (MessageWindowShown) w.click = ActionSystemMenu;
  }
}

// Reading on (a hidden window is only shown again), the held skip key's block, and the window
// hidden or shown.
WaitStep ReadOnOrHide(ClickWaitPass& w) {
  IScriptHost& in = ScriptHost();
  // The click or key that completed the appearing text in this frame does not read on as well:
  // the player sees the text whole first.
  const bool reads_on = TextCutShortFlag == 0 && (in.IsPressed(ActionDecide) || in.IsPressed(ActionDown) ||
                                                  in.Wheel() == 2 || w.click_decide);
  if (reads_on || (w.held == 0 && in.IsDown(ActionSkipHold))) {
    // Used up before the frame below, which brings the next frame's input.
    UseUpInput();
    if (!MessageFrame()) return WaitStep::Ended;
    if (MessageWindowShown) return WaitStep::Done;
    MessageWindowShown = 1;
    w.held = 1;
  }
  if (in.IsPressed(ActionSkipHold)) w.held = 0;
  if (w.Pressed(ActionHideWindow)) {
    if (w.nvl && AutoMode) SetAutoMode(false);
    else MessageWindowShown = MessageWindowShown ? 0 : 1;
  }
  return WaitStep::Stay;
}

// While the window shows: the click icon, the mode keys and the screens they open, and the
// automatic reading's countdown (held while a voice plays).
WaitStep TakeModeKeys(ClickWaitPass& w) {
  IScriptHost& in = ScriptHost();
  IMessageHost& host = MessageHost();
  ClearPart(w.nvl ? kNvlSkipIconPart : kModeIconPart);
  if (!MessageWindowShown) return WaitStep::Stay;
  DrawClickIcon(w.mode, w.icon_frame);
  if (!AutoMode) w.countdown = AutoCountdownStart();
  if (w.Pressed(ActionQuickSave) && (w.nvl || !VmState.ReplayMode)) {
    host.QuickSave();
    w.held = 1;
  } else if (w.Pressed(ActionAuto)) {
    SetAutoMode(!AutoMode);
  } else if (w.Pressed(ActionSkip)) {
    SetSkipMode(!SkipMode);
  } else if (w.Pressed(ActionBacklog) || in.IsPressed(ActionUp) || in.Wheel() == 1) {
    host.RunBacklog();
    w.held = 1;
  } else if (w.Pressed(ActionSystemMenu)) {
    // No system menu in full-screen text.
    if (!w.nvl && host.RunSystemMenu() == 2) {
      SkipToChoiceRequest = 1;
      UseUpInput();
      return WaitStep::Done;
    }
    w.held = 1;
  } else if (!w.nvl && w.Pressed(ActionReplayVoice) && *w.mode.replay_allowed) {
    host.PlayVoices(QueuedCount(), VmState.QueuedVoices);
  }
  if (AutoMode) {
    if (host.IsVoicePlaying()) w.countdown = AutoCountdownStart();
    else if (w.countdown <= 0) return WaitStep::Done;
    else --w.countdown;
  }
  return WaitStep::Stay;
}

// The window's parts (and in window messages the button bar) shown or hidden with it.
void ShowWaitWindow(bool nvl) {
  if (nvl) {
    SetFullScreenPartsUsed(MessageWindowShown != 0);
  } else {
    SetMessageWindowPartsUsed(MessageWindowShown != 0, false);
    SetSystemBarShown(MessageWindowShown != 0);
  }
}

// The hot keys, only while the window shows and no scene replay runs in window messages: the
// story's own, and there the jump to the next choice (first in the order after the rewinds).
WaitStep TakeHotKeys(ClickWaitPass& w) {
  if (!w.nvl && (!MessageWindowShown || VmState.ReplayMode)) return WaitStep::Stay;
  InputAction hot = ActionNone;
  for (InputAction a : {ActionQuickLoad, ActionPrevChoice, ActionNextChoice, ActionTitle, ActionLoad, ActionSave})
    if ((a != ActionNextChoice || !w.nvl) && w.Pressed(a)) {
      hot = a;
      break;
    }
  if (hot != ActionNextChoice) {
    TakeStoryHotKey(hot, w.nvl);
    return WaitStep::Stay;
  }
  if (!ConfirmAction(kConfirmNextChoice)) return WaitStep::Stay;
  MessageHost().CaptureStageSnapshot();
  SkipToChoiceRequest = 1;
  UseUpInput();
  return WaitStep::Done;
}

// The voice replay button becomes usable once the page's queued voices have played.
void AllowVoiceReplay(const ClickWaitPass& w) {
  if (w.nvl || *w.mode.replay_allowed || VmState.QueuedVoiceCount == 0 || MessageHost().IsVoicePlaying()) return;
  *w.mode.replay_allowed = 1;
  SystemBarState.Enabled[0] = 1;
}

}  // namespace

bool ClickWait(const ClickWaitMode& mode, int32_t& countdown) {
  ClickWaitPass w{mode, countdown, mode.fullscreen ? NvlHeldSkipBlocked : HeldSkipBlocked, mode.fullscreen};
  for (;;) {
    if (SceneRebuildRequest || SkipMode || TitleReturnRequest) return LeaveForRequest(w) == WaitStep::Done;
    ReadClick(w);
    WaitStep step = ReadOnOrHide(w);
    if (step == WaitStep::Stay) step = TakeModeKeys(w);
    if (step != WaitStep::Stay) return step == WaitStep::Done;
    // A screen that rewound left the stage empty for the rebuild: the window and the button bar
    // do not come back over it.
    if (SceneRebuildRequest) continue;
    ShowWaitWindow(w.nvl);
    if (TakeHotKeys(w) == WaitStep::Done) return true;
    AllowVoiceReplay(w);
    if (!MessageFrame()) return false;
  }
}

bool TakeStoryHotKey(InputAction action, bool fullscreen) {
  IMessageHost& host = MessageHost();
  switch (action) {
    case ActionQuickLoad:
      if (host.QuickLoad() == 0) RequestSceneRebuild();
      return true;
    case ActionPrevChoice:
      if (ConfirmAction(kConfirmPreviousChoice)) host.BackToLastChoice();
      return true;
    case ActionTitle:
      if (fullscreen ? AskOkCancel(u"タイトルに戻ります。\nよろしいですか") : ConfirmAction(kConfirmTitle)) {
        TitleReturnRequest = 1;
        host.FadeScreen(0, 255, 30);
      }
      return true;
    case ActionSave:
    case ActionLoad:
      if (host.OpenSaveLoadScreen(action == ActionLoad ? 1 : 0) >= 0) RequestSceneRebuild();
      return true;
    default:
      return false;
  }
}

namespace {

// Glyphs still appearing: one frame each; the mode keys work meanwhile.
bool WhileGlyphsAppear() {
  IScriptHost& in = ScriptHost();
  while (TextAppearingFlag) {
    if (in.IsPressed(ActionAuto)) SetAutoMode(!AutoMode);
    if (in.IsPressed(ActionSkip)) SetSkipMode(!SkipMode);
    if (!MessageFrame()) return false;
  }
  return true;
}

}  // namespace

void SetSkipMode(bool on) {
  SkipMode = on ? 1 : 0;
  SystemBarState.SkipOn = on ? 1 : 0;
}

void SetAutoMode(bool on) {
  AutoMode = on ? 1 : 0;
  SystemBarState.AutoOn = on ? 1 : 0;
}

namespace {
uint32_t g_bar_click_waits = 0;
constexpr int32_t kAutoButton = 3;
}  // namespace

BarClickWait::BarClickWait() { ++g_bar_click_waits; }
BarClickWait::~BarClickWait() { --g_bar_click_waits; }

void TakeAutoButtonClick() {
  if (g_bar_click_waits != 0 || VmState.NvlMode) return;
  if (!ScriptHost().IsLeftClicked() || SystemBarHitTest() != kAutoButton) return;
  SetAutoMode(!AutoMode);
}

void HidePageGlyphs() {
  const uint32_t n = VmState.MessageGlyphCount < kGlyphPoolSize ? VmState.MessageGlyphCount : kGlyphPoolSize;
  for (uint32_t i = 0; i < n; ++i) PartsTable[MessageGlyphPool + i].used = 0;
}

void HideTiles() {
  const uint32_t n = VmState.TileCount < kTilePoolSize ? VmState.TileCount : kTilePoolSize;
  for (uint32_t i = 0; i < n; ++i) PartsTable[kTilePoolLast - i].used = 0;
}

void SetPartShown(int index, bool shown) {
  // A cleared part has nothing to show: it stays unused rather than becoming an empty live part.
  PartRecord& p = PartsTable[static_cast<size_t>(index)];
  p.used = shown && p.width > 0 && p.height > 0 ? 1 : 0;
}

void SetMessageWindowPartsUsed(bool shown, bool with_backdrop) {
  auto set = [shown](int index) { SetPartShown(index, shown); };
  const uint32_t glyphs = VmState.MessageGlyphCount < kGlyphPoolSize ? VmState.MessageGlyphCount : kGlyphPoolSize;
  for (uint32_t i = 0; i < glyphs; ++i) set(MessageGlyphPool + static_cast<int>(i));
  const uint32_t tiles = VmState.TileCount < kTilePoolSize ? VmState.TileCount : kTilePoolSize;
  for (uint32_t i = 0; i < tiles; ++i) set(kTilePoolLast - static_cast<int>(i));
  for (int p : {kNamePlatePart, kMessageBoxPart, kMessageFramePart, kClickIconPart}) set(p);
  for (int p = kMessageFrameFirst; p <= kMessageFrameLast; ++p) set(p);
  if (with_backdrop) set(kNvlBackdropPart);
}

int32_t MeasureTextHeight(std::u16string_view text, const VmStateBlock& state) {
  const uint64_t font = g_measure_font.load();
  MeasureEnv env;
  env.FontSize = static_cast<int32_t>(static_cast<uint32_t>(font >> 32));
  env.MaxCharWidth = static_cast<int32_t>(static_cast<uint32_t>(font));
  // What the layout of the same text reads: the full-screen margin, the escape names and the
  // text state that decides the quote indent.
  env.NvlMode = state.NvlMode;
  env.TextState = state.TextState;
  env.EscapeName1 = state.EscapeName1;
  env.EscapeName2 = state.EscapeName2;
  int32_t out[4] = {0, 0, 0, 0};
  if (MeasureMessageText(env, out, text.data(), static_cast<int32_t>(text.size())) != 0) return 0;
  return out[3] - out[1];
}

void ResetMessageDisplayState() {
  HeldSkipBlocked = 0;
  NvlHeldSkipBlocked = 0;
  MessageGlyphFirst = 0;
  MessageGlyphEnd = 0;
  g_name_length = 0;
  g_measure_font = (uint64_t{24} << 32) | 24u;
}

void ShowSpeakerName() {
  const bool continued = TextContinueOnce != 0;
  std::u16string name;
  if (!ReadBlock(NameBlockEnd, &name)) return;
  if (!continued) g_name_length = name.size();
  // A two-character name is spread over three cells.
  SpreadShortName(name);
  if (VmState.NewPagePending) StartNewPage(continued, true);
  if (!continued && IsBlankName(name)) {
    MarkNameGiven(VmState);
    return;
  }
  SetPart(kNamePlatePart, 208, 66, 16, 348, kSystemSheet, 0, 90);
  PartsTable[kNamePlatePart].A = WindowAlpha();
  if (!continued) {
    CTextManager* tm = MessageHost().Text();
    const int32_t width = tm ? tm->GetTextWidth(name) : 0;
    Layout(name, 38 + (172 - width) / 2, 376, 648, 160, 0, 0);
  }
  if (RecordSpeakerName(VmState, name, continued))
    TheHistory.AddMessage(name.data(), static_cast<uint32_t>(name.size()), kHistoryAddName, nullptr, 0, VmState);
  // Last: the layout and the backlog's measure read the text state the page had before the name.
  MarkNameGiven(VmState);
}

void ShowMessageText() {
  IScriptHost& in = ScriptHost();
  IMessageHost& host = MessageHost();
  const BarClickWait bar;
  if (!MessageWindowShown) {
    MessageWindowShown = 1;
    SetMessageWindowPartsUsed(true, false);
    SystemBarState.Visible = 1;
  }
  const bool continued = TextContinueOnce != 0;
  BeginMessageRecords(VmState, continued, true);
  std::u16string text;
  if (!ReadBlock(MessageBlockEnd, &text)) return;
  if (!continued) {
    MessageOriginX = 74;
    MessageOriginY = 444;
  }
  if (VmState.NewPagePending) StartNewPage(continued, !continued || VmState.TextState == 0);

  const bool read = TestReadMark(SystemData, VmState.MessageId);
  const int32_t speed = (read && SystemData.ShowReadTextAtOnce == 1) ? 0 : static_cast<int32_t>(CheckedTextSpeed(SystemData));

  SetPart(kMessageBoxPart, 750, 170, 16, 400, kSystemSheet, 0, 156);
  PartsTable[kMessageBoxPart].A = WindowAlpha();

  MessageGlyphFirst = VmState.MessageGlyphCount;
  Layout(text, MessageOriginX, MessageOriginY, 648, 160, speed, 0);
  MessageOriginX = TextLayoutState.TextEndPos.x;
  MessageOriginY = TextLayoutState.TextEndPos.y;
  MessageGlyphEnd = VmState.MessageGlyphCount;

  RecordPageText(VmState, text, continued);
  RecordMessage(text, continued);

  TextContinueOnce = 0;
  if (JustRestored) {
    host.FadeScreen(255, 0, 30);
    ClearPart(ScreenFaderPart);
  }

  bool alive = MessageFrame();
  if (alive) {
    const bool skipping = in.IsDown(ActionSkipHold) || SkipMode;
    const bool stops_skip = !read && SystemData.SkipReadOnly == 1 && SkipMode;
    if (skipping && !stops_skip && HeldSkipBlocked == 0) {
      if (PressStopsHeldSkip() || AnyMouseClick()) {
        SetSkipMode(false);
        HeldSkipBlocked = 1;
      }
      StopForSkip();
    } else {
      uint8_t replay_allowed = read ? 1 : 0;
      if (VmState.QueuedVoiceCount != 0) {
        host.PlayVoices(QueuedCount(), VmState.QueuedVoices);
        SystemBarState.Enabled[0] = replay_allowed;
      } else {
        SystemBarState.Enabled[0] = 0;
      }
      // An unread message stops skip mode.
      SetSkipMode(false);
      int32_t countdown = AutoCountdownStart();
      alive = WhileGlyphsAppear();
      if (alive && !TextNoWaitOnce) {
        ClickWaitMode mode;
        mode.replay_allowed = &replay_allowed;
        alive = ClickWait(mode, countdown);
      }
      ClearPart(kClickIconPart);
      if (SystemData.KeepVoiceAfterMessage != 1) host.StopVoices();
      if (SystemData.SkipAfterMessage == 1) {
        SetSkipMode(true);
        HeldSkipBlocked = 0;
      }
    }
  }

  // A jump back or a load during the wait replaced the state: its page stands as rebuilt (setting
  // the flag here would clear the rebuilt name plate with the next message).
  if (!SceneRebuildRequest) MarkPageShown(VmState);
  if (alive && ReadOnKeepsState()) {
    ReadOnRecords(VmState, SystemData);
    EndLiveDrainAtRead();
  }
  TextNoWaitOnce = 0;
}

namespace {

// The backdrop's place and size. Its effect and busy word stay as they are, so that the fill
// that follows waits for an effect still running on it instead of cutting it off.
void PlaceNvlBackdrop() {
  PartRecord& p = PartsTable[kNvlBackdropPart];
  p.used = 1;
  p.x = 0;
  p.y = 0;
  p.width = 800;
  p.height = 600;
  p.srcX = 0;
  p.srcY = 0;
  p.slot = 0;
  p.pivotX = 400;
  p.pivotY = 300;
  p.scaleX = 100.0f;
  p.scaleY = 100.0f;
  p.angle = 0;
}

// A line of the page: one and a half heights of the message font.
int32_t FullScreenLineStep() {
  const CTextManager* tm = MessageHost().Text();
  const int32_t h = tm ? tm->Font().Height() : 24;
  return h + h / 2;
}

}  // namespace

namespace {

FullScreenPageStart CurrentPageLayout() {
  FullScreenPageStart at;
  at.Height = TextLayoutState.NvlTextHeight;
  at.OriginX = MessageOriginX;
  at.OriginY = MessageOriginY;
  at.RunEndX = TextLayoutState.NvlRunEnd.x;
  at.RunEndY = TextLayoutState.NvlRunEnd.y;
  return at;
}

FullScreenPageLog& ShownPage() {
  static FullScreenPageLog page;
  return page;
}

// A step of the page shown. Every glyph of a full-screen page is laid out here, so a page without
// glyphs was emptied since the steps kept: it begins again with the layout as it stands.
void NotePageStep(FullScreenPageStep step) {
  FullScreenPageLog& page = ShownPage();
  if (VmState.MessageGlyphCount == 0 || !page.Known) {
    page.Known = true;
    page.Start = CurrentPageLayout();
    page.Steps.clear();
  }
  page.Steps.push_back(std::move(step));
}

}  // namespace

FullScreenPageLog ShownFullScreenPage() {
  if (VmState.MessageGlyphCount == 0 || !ShownPage().Known) return FullScreenPageLog{true, CurrentPageLayout(), {}};
  return ShownPage();
}

void LayOutFullScreenText(std::u16string_view text, bool continued, bool centred, int32_t speed) {
  FullScreenPageStep step;
  step.kind = FullScreenPageStep::Text;
  step.text = std::u16string(text);
  step.continued = continued;
  step.centred = centred;
  NotePageStep(std::move(step));
  if (!continued) {
    Layout(text, 48, TextLayoutState.NvlTextHeight + 66, 676, 540, speed, centred ? 1 : 0);
  } else {
    Layout(text, MessageOriginX, MessageOriginY, 676, 540, speed, 0);
    TextLayoutState.NvlRunEnd = TextLayoutState.TextEndPos;
    TextLayoutState.NvlTextHeight = TextLayoutState.TextEndPos.y + FullScreenLineStep() - 66;
  }
  MessageOriginX = TextLayoutState.TextEndPos.x;
  MessageOriginY = TextLayoutState.TextEndPos.y;
}

void AdvanceFullScreenLines(uint16_t lines) {
  FullScreenPageStep step;
  step.kind = FullScreenPageStep::Newline;
  step.lines = lines;
  NotePageStep(std::move(step));
  TextLayoutState.NvlTextHeight += FullScreenLineStep() * static_cast<int32_t>(lines);
}

void ShowNvlText(int kind) {
  IScriptHost& in = ScriptHost();
  IMessageHost& host = MessageHost();
  if (!MessageWindowShown) {
    MessageWindowShown = 1;
    const uint32_t glyphs = VmState.MessageGlyphCount < kGlyphPoolSize ? VmState.MessageGlyphCount : kGlyphPoolSize;
    for (uint32_t i = 0; i < glyphs; ++i) SetPartShown(MessageGlyphPool + static_cast<int>(i), true);
    SetPartShown(kNvlBackdropPart, true);
    SetPartShown(kClickIconPart, true);
    SystemBarState.Visible = 1;
  }
  bool continued = TextContinueOnce != 0;
  BeginMessageRecords(VmState, continued, false);
  std::u16string text;
  if (!ReadBlock(kind == 0 ? NameBlockEnd : MessageBlockEnd, &text)) return;
  if (continued && CentredTextBreaksContinuation(VmState)) {
    // Centred text starts on a new line.
    TextContinueOnce = 0;
    continued = false;
    MessageOriginX = 48;
    MessageOriginY = TextLayoutState.NvlTextHeight + 66;
  }
  if (continued && NvlPageStart != 0 && VmState.MessageGlyphCount == 0) {
    // A page begun shows nothing yet to go on after (an emptied page, or one a rebuild left
    // empty): the text goes on from the page's start, never from where the text shown before
    // ended (the message window's place, say).
    MessageOriginX = 48;
    MessageOriginY = 66;
  }
  if (VmState.NewPagePending) {
    StartNewPage(continued, true);
    // A page cleared (after a menu, whose items were laid out over it) lays its lines out from
    // the top again, as the page play resumes at after a load or a return does.
    if (!continued) TextLayoutState.NvlTextHeight = 0;
    ClearPart(kNvlBackdropPart);
  }
  PlaceNvlBackdrop();
  // The fill setter first lets an effect still running on the backdrop finish.
  SetPartFill(kNvlBackdropPart);
  PartRecord& backdrop = PartsTable[kNvlBackdropPart];
  backdrop.R = backdrop.G = backdrop.B = 0;
  backdrop.A = WindowAlpha();

  if (kind == 0) {
    // The name is not shown; the record under construction remembers that one was given.
    MarkPendingFullScreenName();
    MarkNameGiven(VmState);
    return;
  }

  const bool read = TestReadMark(SystemData, VmState.MessageId);
  const int32_t speed = (read && SystemData.ShowReadTextAtOnce == 1) ? 0 : static_cast<int32_t>(CheckedTextSpeed(SystemData));
  RecordFullScreenPageText(VmState, text);
  LayOutFullScreenText(text, continued, VmState.NvlCenter == 1, speed);
  MessageGlyphEnd = VmState.MessageGlyphCount;

  RecordMessage(text, continued);
  StepFullScreenTextState(VmState);

  bool alive = MessageFrame();
  NvlTextWasRead = read ? 1 : 0;
  if (alive) {
    const bool skipping = in.IsDown(ActionSkipHold) || SkipMode;
    const bool stops_skip = !read && SystemData.SkipReadOnly == 1 && SkipMode;
    if (!skipping || stops_skip) {
      host.PlayVoices(QueuedCount(), VmState.QueuedVoices);
      alive = WhileGlyphsAppear();
    } else {
      if (in.IsPressed(ActionNone) || AnyMouseClick() || in.Wheel() != 0) SetSkipMode(false);
      if (!AutoMode) {
        ClearPart(kNvlSkipIconPart);
        if (SkipMode) SetPart(kNvlSkipIconPart, 52, 34, 734, 18, kSystemSheet, 518, 100);
      }
      StopForSkip();
    }
  }
  if (alive && ReadOnKeepsState()) {
    ReadOnRecords(VmState, SystemData);
    NvlPageStart = 0;
    EndLiveDrainAtRead();
  }
  TextNoWaitOnce = 0;
  TextContinueOnce = 0;
}

}  // namespace velmora
