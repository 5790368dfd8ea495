// The backlog screen.
#include "screens/backlog_screen.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "base/ustring.h"
#include "graphics/fades_screen.h"
#include "graphics/parts_setters.h"
#include "graphics/parts_table.h"
#include "story/stage_snapshot.h"
#include "savedata/system_data.h"
#include "screens/confirm.h"
#include "screens/game_layout_env.h"
#include "screens/history_index.h"
#include "screens/list_scrolling.h"
#include "story/history.h"
#include "screens/screen_host.h"
#include "screens/screen_services.h"
#include "screens/system_bar.h"
#include "script/script_host.h"
#include "script/vm_state.h"
#include "text/message_layout.h"
#include "text/text_manager.h"

namespace velmora {
namespace {

constexpr int32_t kArrowX = 765;
constexpr int32_t kUpArrowY = 41;
constexpr int32_t kDownArrowY = 501;
constexpr int32_t kArrowSize = 24;
constexpr int32_t kButtonY = 543;
constexpr int32_t kIndexButtonX = 410;
constexpr int32_t kReturnButtonX = 206;
constexpr int32_t kButtonW = 184;
constexpr int32_t kButtonH = 34;
constexpr int32_t kTrackBottom = 500;
constexpr int32_t kScrollStep = 32;
constexpr int32_t kMaxSpeedStep = 5;
constexpr int32_t kKeyRepeatStep = 7;
constexpr int32_t kRepeatsPerSpeedStep = 11;
constexpr int32_t kArrowRepeatDelay = 20;
constexpr int64_t kFar = 1 << 20;

// Screen codes of a pass.
enum Code {
  kNone = 0,
  kScrollUp = 5,
  kScrollDown = 6,
  kOpenIndex = 7,
  kJumpBack = 8,
  kReplay = 9,
  kLeave = 10,
  kSelectPrevious = 11,
  kSelectNext = 12,
};

// What the player asked for in a pass. The pointer's own work (the record under it, the thumb
// drag, a click on the track) is done as it is read.
struct Command {
  Code code = kNone;
  Code hovered_button = kNone;
  bool on_up = false, on_down = false;  // the cursor on an arrow
  bool stop_auto = false;
  int32_t auto_from = -1;  // the record the automatic replay starts from
};

enum class Outcome { Stay, Leave, JumpedBack };

bool InRect(int32_t x, int32_t y, int32_t left, int32_t top, int32_t w, int32_t h) {
  return x >= left && x < left + w && y >= top && y < top + h;
}

class Backlog final : private ScrolledList {
 public:
  Backlog(CHistory& history, const ScreenDestinations& to) : h_(history), to_(to) {}
  int32_t Run();

 private:
  int32_t Count() const { return static_cast<int32_t>(h_.Records.size()); }
  int32_t CanvasHeight() const { return static_cast<int32_t>(std::min<uint32_t>(h_.CanvasHeight, INT32_MAX / 4)); }
  bool Scrollable() const { return CanvasHeight() >= kBacklogWindowHeight; }
  int32_t MaxTop() const { return CanvasHeight() - kBacklogWindowHeight; }
  void SetTop(int32_t top) { h_.View.Top = std::clamp(top, 0, std::max(MaxTop(), 0)); }
  // Records may come from a save: their places are combined in 64 bits and kept to a range in
  // which the drawing's own sums cannot wrap.
  static int32_t Near(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -kFar, kFar)); }
  int32_t ScreenX(const HistoryRecord& r) const { return Near(int64_t{r.X} + kBacklogCanvasX); }
  int32_t ScreenY(const HistoryRecord& r) const { return Near(int64_t{r.Y} - h_.View.Top + kBacklogCanvasY); }
  static int32_t HeightOf(const HistoryRecord& r) { return Near(std::max(r.Height, 0)); }
  static int32_t WidthOf(const HistoryRecord& r) { return std::clamp(r.Width, 0, kHistoryCanvasWidth); }
  bool Visible(const HistoryRecord& r) const {
    return int64_t{r.Y} + r.Height > h_.View.Top && r.Y < int64_t{h_.View.Top} + kBacklogWindowHeight;
  }
  int32_t RecordUnderCursor(int32_t x, int32_t y) const;
  // The held keys scroll faster every eleventh repeat, up to five steps.
  int32_t Speed() const { return std::min(keys_.Repeats() / kRepeatsPerSpeedStep, kMaxSpeedStep); }
  void Scroll(int32_t direction);
  void Centre(int32_t record);
  void SelectPrevious();
  void SelectNext();
  void StartReplay(int32_t record);
  void StepReplay();
  void Draw(int32_t hovered_button, bool up_glow, bool down_glow);
  void DrawPass(const Command& c);
  void DrawRecords();
  void DrawRecordText(const HistoryRecord& r, int32_t sx, int32_t sy);
  void ClearDrawn();
  void Open();
  Command ReadInput();
  void ReadMouse(Command& c, int32_t x, int32_t y);
  Code ClickAt(const Command& c, int32_t x, int32_t y);
  void RepeatHeldArrow(Command& c);
  void ReadMouseButtons(Command& c);
  void ReadKeys(Command& c);
  Outcome Apply(const Command& c);
  bool JumpBack();
  void Leave();
  void LoadSystemSheet();
  void ReleaseSheet();

  // The scroll bar in pixels of the canvas: a click on the track pages by the window.
  ScrollThumb Thumb() const override { return BacklogThumbOf(h_.CanvasHeight, h_.View.Top); }
  void PageBack() override { SetTop(h_.View.Top - kBacklogWindowHeight); }
  void PageForward() override { SetTop(h_.View.Top + kBacklogWindowHeight); }
  void DragToStart() override { SetTop(0); }
  void DragToEnd() override { SetTop(MaxTop()); }
  void DragTo(int32_t thumb_y) override { SetTop(BacklogDragTop(h_.CanvasHeight, thumb_y)); }

  CHistory& h_;
  const ScreenDestinations& to_;
  int32_t selected_ = -1;
  bool keyboard_ = false;
  ThumbDrag drag_{kBacklogTrackY, kBacklogTrackHeight};
  int32_t arrow_hold_ = 0;
  HeldKeyRepeat keys_{kKeyRepeatStep, false};
  bool ignore_up_ = false;
  // The voice replay: the record, its voices started so far; the automatic replay.
  bool replaying_ = false;
  int32_t replay_record_ = -1;
  int32_t replay_started_ = 0;
  bool auto_replay_ = false;
  MessageLayoutState layout_state_;
};

int32_t Backlog::RecordUnderCursor(int32_t x, int32_t y) const {
  for (int32_t i = 0; i < Count(); ++i) {
    const HistoryRecord& r = h_.Records[static_cast<size_t>(i)];
    if (!Visible(r)) continue;
    const int32_t top = std::max(ScreenY(r), kBacklogClipTop);
    const int32_t bottom = std::min(ScreenY(r) + HeightOf(r), kBacklogClipBottom);
    if (x >= ScreenX(r) && x < ScreenX(r) + WidthOf(r) && y >= top && y < bottom) return i;
  }
  return -1;
}

void Backlog::Scroll(int32_t direction) {
  if (!Scrollable()) return;
  SetTop(h_.View.Top + direction * (kScrollStep + kScrollStep * Speed()));
}

void Backlog::Centre(int32_t record) {
  if (!Scrollable() || record < 0 || record >= Count()) return;
  const HistoryRecord& r = h_.Records[static_cast<size_t>(record)];
  SetTop(Near(int64_t{r.Y} - (kBacklogWindowHeight - HeightOf(r)) / 2));
}

void Backlog::SelectPrevious() {
  selected_ = selected_ <= 0 ? 0 : selected_ - 1;
  if (selected_ >= Count()) selected_ = Count() - 1;
  Centre(selected_);
}

void Backlog::SelectNext() {
  selected_ = std::min(selected_ + 1, Count() - 1);
  Centre(selected_);
}

void Backlog::StartReplay(int32_t record) {
  replay_record_ = record;
  replaying_ = false;
  if (record < 0 || record >= Count()) return;
  const HistoryRecord& r = h_.Records[static_cast<size_t>(record)];
  const uint8_t count = std::min<uint8_t>(r.VoiceCount, kHistoryVoices);
  if (r.Voices[0] == 0 || count == 0) return;
  IScreenServices& s = ScreenServices();
  s.StopVoices();
  if (r.VoicesTogether == 1) {
    s.PlayVoices(count, r.Voices);
    replay_started_ = count;
  } else {
    s.PlayVoices(1, r.Voices);
    replay_started_ = 1;
  }
  replaying_ = true;
}

void Backlog::StepReplay() {
  IScreenServices& s = ScreenServices();
  if (replaying_ && !s.IsVoicePlaying()) {
    const HistoryRecord& r = h_.Records[static_cast<size_t>(replay_record_)];
    const int32_t count = std::min<int32_t>(r.VoiceCount, kHistoryVoices);
    if (replay_started_ < count && r.VoicesTogether != 1) {
      s.PlayVoices(1, &r.Voices[replay_started_]);
      ++replay_started_;
    } else {
      if (replay_started_ < count) s.StopVoices();
      replaying_ = false;
    }
  }
  if (auto_replay_ && !replaying_) {
    if (replay_record_ + 1 < Count()) {
      selected_ = replay_record_ + 1;
      Centre(selected_);
      StartReplay(selected_);
    } else {
      auto_replay_ = false;
      selected_ = Count() - 1;
    }
  }
}

void Backlog::ClearDrawn() {
  const uint32_t glyphs = std::min<uint32_t>(VmState.MessageGlyphCount, kGlyphPoolSize);
  for (uint32_t i = 0; i < glyphs; ++i) ClearPart(kMessageGlyphPoolFirst + static_cast<int>(i));
  VmState.MessageGlyphCount = 0;
  const uint32_t tiles = std::min<uint32_t>(VmState.TileCount, kTilePoolSize);
  for (uint32_t i = 0; i < tiles; ++i) ClearPart(kTilePoolLast - static_cast<int>(i));
  VmState.TileCount = 0;
  for (int i = 0; i < kBacklogVoiceMarks; ++i) ClearPart(kBacklogVoiceMarkFirst + i);
}

void Backlog::DrawRecordText(const HistoryRecord& r, int32_t sx, int32_t sy) {
  CTextManager* tm = ScreenHost().Text();
  if (!tm) return;
  uint32_t colour = 0xFFFFFFFFu;
  if (r.Kind & kHistoryChoice) colour = 0xFFFF0000u;
  else if (r.Kind & kHistoryTitled) colour = 0xFF00FFFFu;
  MessageLayoutEnv env = ShownAtOnceLayoutEnv(tm);
  env.State = &layout_state_;
  const int32_t x = sx + 32;
  int32_t y = sy + 12;
  const std::u16string_view name(r.Name, BoundedLength(r.Name, kHistoryNameUnits));
  if (!name.empty() && !(r.Kind & kHistoryTitled)) {
    env.TextState = 0;
    LayoutMessageText(env, 0, name, x, y, 648, 160, colour, 0, 0);
    y += tm->FontSize() * 3 / 2;
  }
  VmState.TextState = r.HasName ? 1 : 0;
  env.TextState = VmState.TextState;
  const std::u16string_view text(r.Text, BoundedLength(r.Text, kHistoryTextUnits));
  LayoutMessageText(env, 0, text, x, y, 648, 160, colour, 0, 0);
}

void Backlog::DrawRecords() {
  int marks = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    const HistoryRecord& r = h_.Records[static_cast<size_t>(i)];
    if (!Visible(r)) continue;
    const int32_t sx = ScreenX(r);
    const int32_t sy = ScreenY(r);
    const int32_t height = HeightOf(r);
    const int32_t top = std::max(sy, kBacklogClipTop);
    const int32_t bottom = std::min(sy + height, kBacklogClipBottom);
    if (bottom > top) {
      const uint32_t first_tile = std::min<uint32_t>(VmState.TileCount, kTilePoolSize);
      SetTiledImageParts(WidthOf(r), sx, top, bottom - top, 0, i == selected_ ? 742 : 658, 28, 720);
      // A band cut to less than one tile still gets a whole tile: it is cut to the record's part
      // inside the window, so it neither crosses the window's frame nor covers the next record.
      const uint32_t end_tile = std::min<uint32_t>(VmState.TileCount, kTilePoolSize);
      for (uint32_t t = first_tile; t < end_tile; ++t) {
        PartRecord& p = PartsTable[static_cast<size_t>(kTilePoolLast) - t];
        if (p.y + p.height <= bottom) continue;
        if (p.y >= bottom) {
          p.used = 0;
          continue;
        }
        p.height = static_cast<int16_t>(bottom - p.y);
        p.pivotY = p.height / 2;
      }
    }
    // Only sixteen mark parts exist: a window of very short records shows no more marks.
    if (r.VoiceCount > 0 && marks < kBacklogVoiceMarks) {
      const int32_t my = sy + (height - kArrowSize) / 2;
      if (my >= kBacklogClipTop && my + kArrowSize <= kBacklogClipBottom) {
        SetPart(kBacklogVoiceMarkFirst + marks, kArrowSize, kArrowSize, static_cast<int16_t>(sx + 4),
                static_cast<int16_t>(my), kBacklogSheetSlot, 440, 590);
        ++marks;
      }
    }
    const uint32_t first = VmState.MessageGlyphCount;
    DrawRecordText(r, sx, sy);
    const uint32_t end = std::min<uint32_t>(VmState.MessageGlyphCount, kGlyphPoolSize);
    for (uint32_t g = first; g < end; ++g) {
      PartRecord& p = PartsTable[static_cast<size_t>(kMessageGlyphPoolFirst) + g];
      if (p.y < kBacklogClipTop || p.y + p.height > kBacklogClipBottom) p.used = 0;
    }
  }
}

void Backlog::Draw(int32_t hovered_button, bool up_glow, bool down_glow) {
  ClearDrawn();
  SetPart(kBacklogFramePart, 792, 590, 4, 3, kBacklogSheetSlot, 0, 0);
  SetPart(kBacklogUpArrowPart, kArrowSize, kArrowSize, kArrowX, kUpArrowY, kBacklogSheetSlot, 392, 590);
  SetPart(kBacklogDownArrowPart, kArrowSize, kArrowSize, kArrowX, kDownArrowY, kBacklogSheetSlot, 416, 590);
  SetPart(kBacklogIndexButtonPart, kButtonW, kButtonH, kIndexButtonX, kButtonY, kBacklogSheetSlot, 184, 624);
  SetPart(kBacklogReturnButtonPart, kButtonW, kButtonH, kReturnButtonX, kButtonY, kBacklogSheetSlot, 0, 624);
  const bool replay = ReplayModeOn();
  if (replay) {
    PartRecord& p = PartsTable[kBacklogIndexButtonPart];
    p.R = p.G = p.B = 160;
  }
  ClearPart(kBacklogButtonGlowPart);
  if (hovered_button == kOpenIndex && !replay)
    SetPart(kBacklogButtonGlowPart, kButtonW, kButtonH, kIndexButtonX, kButtonY, kBacklogSheetSlot, 184, 590);
  else if (hovered_button == kLeave)
    SetPart(kBacklogButtonGlowPart, kButtonW, kButtonH, kReturnButtonX, kButtonY, kBacklogSheetSlot, 0, 590);
  ClearPart(kBacklogArrowGlowPart);
  if (up_glow || down_glow) {
    const int arrow = up_glow ? kBacklogUpArrowPart : kBacklogDownArrowPart;
    PartsTable[kBacklogArrowGlowPart] = PartsTable[static_cast<size_t>(arrow)];
    PartsTable[kBacklogArrowGlowPart].effect = EffectHighlight;
    PartsTable[kBacklogArrowGlowPart].A = 96;
  }
  DrawRecords();
  BacklogThumb t = BacklogThumbOf(h_.CanvasHeight, h_.View.Top);
  if (drag_.Active()) t.Y = std::clamp(drag_.ThumbY(), 0, kBacklogTrackHeight - t.Height);
  SetTiledImageParts(kArrowSize, kArrowX, kBacklogTrackY + t.Y, t.Height, 368, 590, 16, kArrowSize);
}

void Backlog::ReleaseSheet() {
  IScreenServices& s = ScreenServices();
  s.ReleaseSlot(kBacklogSheetSlot);
}

void Backlog::LoadSystemSheet() {
  ReleaseSheet();
  ScreenServices().LoadPicture(kBacklogSheetSlot, kSystemSheet);
  h_.BacklogOpen = 0;
}

void Backlog::Leave() {
  IScreenServices& s = ScreenServices();
  PlayScreenSe(kSeLeave);
  s.SetDoubleClicks(false);
  s.StopVoices();
  ClearPartsTable();
  VmState.MessageGlyphCount = 0;
  PopPartsSnapshot();
  const bool se_on = SystemData.SeOn != 0;
  if (VmState.SeALoop && VmState.SeANo != 0 && se_on)
    s.PlaySound(2, VmState.SeANo, SystemData.SeVolume * VmState.SceneSeAVolume / 100, -1);
  else
    s.StopChannel(2);
  if (VmState.SeBLoop && VmState.SeBNo != 0 && se_on)
    s.PlaySound(3, VmState.SeBNo, SystemData.SeVolume * VmState.SceneSeBVolume / 100, -1);
  else
    s.StopChannel(3);
  SystemBarState.Visible = 1;
  LoadSystemSheet();
}

// A held arrow glows, as does the arrow of a held up or down key (up before down).
void Backlog::DrawPass(const Command& c) {
  IScriptHost& in = ScriptHost();
  const bool up_glow = in.IsDown(ActionUp) || c.on_up;
  const bool down_glow = !up_glow && (in.IsDown(ActionDown) || c.on_down);
  Draw(c.hovered_button, up_glow, down_glow);
}

// Stops the scene's voices and looping effects, keeps the stage's parts to give back on leaving
// and hides the message window, the choice boxes and the button bar. Up held on opening selects
// the last record and is not read until it is let go.
void Backlog::Open() {
  IScreenServices& s = ScreenServices();
  s.StopVoices();
  s.StopChannel(2);
  s.StopChannel(3);
  PushPartsSnapshot();
  ClearDrawn();
  for (int i : {kClickIconPart, kNamePlatePart, kMessageBoxPart}) ClearPart(i);
  for (int i = kChoiceBoxFirst; i <= kChoiceBoxLast; ++i) ClearPart(i);
  for (int i = kSystemBarFirst; i <= kSystemBarLast; ++i) ClearPart(i);
  SystemBarState.Visible = 0;
  h_.BacklogOpen = 1;
  ReleaseSheet();
  s.LoadPicture(kBacklogSheetSlot, kBacklogSheet);
  h_.View = HistoryView{0, CanvasHeight() - kBacklogWindowHeight, kHistoryCanvasWidth, kBacklogWindowHeight};
  if (ScriptHost().IsDown(ActionUp)) {
    keyboard_ = true;
    selected_ = Count() - 1;
    ignore_up_ = true;
  }
  s.SetDoubleClicks(true);
  Draw(kNone, false, false);
}

Command Backlog::ReadInput() {
  Command c;
  int32_t x = -1, y = -1;
  ScreenHost().Cursor(&x, &y);
  // Unlike the other screens, the pass that switches to mouse mode goes on as a mouse pass:
  // the click or wheel turn that switched is not lost.
  UpdateScreenInputMode(keyboard_, true);
  if (keyboard_) ReadKeys(c);
  else ReadMouse(c, x, y);
  return c;
}

void Backlog::ReadMouse(Command& c, int32_t x, int32_t y) {
  c.on_up = InRect(x, y, kArrowX, kUpArrowY, kArrowSize, kArrowSize);
  c.on_down = InRect(x, y, kArrowX, kDownArrowY, kArrowSize, kArrowSize);
  if (InRect(x, y, kIndexButtonX, kButtonY, kButtonW, kButtonH)) c.hovered_button = kOpenIndex;
  else if (InRect(x, y, kReturnButtonX, kButtonY, kButtonW, kButtonH)) c.hovered_button = kLeave;
  if (!drag_.Active()) selected_ = RecordUnderCursor(x, y);
  if (drag_.Active()) drag_.Follow(*this, ScreenServices().IsLeftDown(), y);
  else if (ScriptHost().IsLeftClicked()) c.code = ClickAt(c, x, y);
  RepeatHeldArrow(c);
  ReadMouseButtons(c);
}

// The arrows, then the buttons, then the track (which pages or grabs the thumb when the canvas
// scrolls at all); a click anywhere else replays the record under the cursor.
Code Backlog::ClickAt(const Command& c, int32_t x, int32_t y) {
  if (c.on_up) return kScrollUp;
  if (c.on_down) return kScrollDown;
  if (c.hovered_button != kNone) return c.hovered_button;
  if (x >= kArrowX && x < kArrowX + kArrowSize && y >= kBacklogTrackY && y <= kTrackBottom) {
    if (Scrollable()) drag_.Click(*this, y);
    return kNone;
  }
  return kReplay;
}

// An arrow held down repeats its scroll every frame after 20 frames.
void Backlog::RepeatHeldArrow(Command& c) {
  if ((c.on_up || c.on_down) && ScreenServices().IsLeftDown() && !drag_.Active()) {
    if (++arrow_hold_ > kArrowRepeatDelay && c.code == kNone) c.code = c.on_up ? kScrollUp : kScrollDown;
  } else {
    arrow_hold_ = 0;
  }
}

// A right click stops the automatic replay or leaves; a double click jumps back; the wheel
// scrolls when nothing else was asked.
void Backlog::ReadMouseButtons(Command& c) {
  IScriptHost& in = ScriptHost();
  if (ScreenHost().IsRightClicked()) {
    if (auto_replay_) c.stop_auto = true;
    else c.code = kLeave;
  } else if (ScreenServices().DoubleClicked()) {
    c.code = kJumpBack;
  } else if (c.code == kNone && in.Wheel() == 1) {
    c.code = kScrollUp;
  } else if (c.code == kNone && in.Wheel() == 2) {
    c.code = kScrollDown;
  }
}

// Cancel stops the automatic replay or leaves, decide replays, the auto key starts the automatic
// replay from the selected record; then the held list key acts when nothing else was asked.
void Backlog::ReadKeys(Command& c) {
  IScriptHost& in = ScriptHost();
  if (in.IsPressed(ActionCancel)) {
    if (auto_replay_) c.stop_auto = true;
    else c.code = kLeave;
  } else if (in.IsPressed(ActionDecide)) {
    c.code = kReplay;
  } else if (in.IsPressed(ActionAuto)) {
    if (selected_ >= 0 && selected_ + 1 < Count()) c.auto_from = selected_;
  }
  const InputAction key = HeldListKey(in, ignore_up_);
  if (!keys_.Tick(key) || c.code != kNone) return;
  switch (key) {
    case ActionUp: c.code = kSelectPrevious; break;
    case ActionDown: c.code = kSelectNext; break;
    case ActionPageUp: c.code = kScrollUp; break;
    case ActionPageDown: c.code = kScrollDown; break;
    case ActionHome: c.code = kOpenIndex; break;
    default: c.code = kJumpBack; break;
  }
}

Outcome Backlog::Apply(const Command& c) {
  if (c.stop_auto) auto_replay_ = false;
  if (c.auto_from >= 0) {
    auto_replay_ = true;
    StartReplay(c.auto_from);
  }
  switch (c.code) {
    case kSelectPrevious: SelectPrevious(); break;
    case kSelectNext: SelectNext(); break;
    case kScrollUp: Scroll(-1); break;
    case kScrollDown: Scroll(1); break;
    case kOpenIndex: RunHistoryIndex(h_.Index); break;
    case kJumpBack: return JumpBack() ? Outcome::JumpedBack : Outcome::Stay;
    case kReplay:
      if (selected_ >= 0) StartReplay(selected_);
      break;
    case kLeave: return Outcome::Leave;
    default: break;
  }
  return Outcome::Stay;
}

bool Backlog::JumpBack() {
  if (ReplayModeOn() || selected_ < 0 || selected_ >= Count() || !to_.JumpBackToRecord || !ConfirmAction(kConfirmSceneJump))
    return false;
  // The screen's own state goes as on any leave (double clicks off, the parts snapshot taken on
  // opening popped), before the rewind replaces the interpreter state that the pop would
  // otherwise overwrite; the rebuild that follows draws the stage again. The rewind's fade
  // covers the backlog as it stands, not the scene given back under it (whose message window
  // would be drawn from the backlog's sheet).
  ScreenServices().SetDoubleClicks(false);
  const std::unique_ptr<PartsTableArray> shown = std::make_unique<PartsTableArray>(PartsTable);
  PopPartsSnapshot();
  to_.JumpBackToRecord(selected_, shown.get());
  LoadSystemSheet();
  return true;
}

int32_t Backlog::Run() {
  if (h_.Records.empty()) return 1;
  Open();
  while (ScriptHost().FrameStep()) {
    if (ignore_up_ && !ScriptHost().IsDown(ActionUp)) ignore_up_ = false;
    const Command c = ReadInput();
    const Outcome outcome = Apply(c);
    if (outcome == Outcome::JumpedBack) return 0;
    if (outcome == Outcome::Leave) break;
    StepReplay();
    DrawPass(c);
  }
  Leave();
  return 0;
}

}  // namespace

BacklogThumb BacklogThumbOf(uint32_t canvas_height, int32_t view_top) {
  if (canvas_height < static_cast<uint32_t>(kBacklogWindowHeight)) return {0, kBacklogTrackHeight};
  const int64_t ch = canvas_height;
  const int32_t height = std::max<int32_t>(static_cast<int32_t>(211024 / ch), kBacklogMinThumb);
  if (height > kBacklogMinThumb)
    return {static_cast<int32_t>(static_cast<int64_t>(view_top) * kBacklogTrackHeight / ch), height};
  if (view_top >= ch - kBacklogWindowHeight) return {kBacklogTrackHeight - kBacklogMinThumb, height};
  return {static_cast<int32_t>(view_top / (static_cast<double>(ch) / 376.0)), height};
}

int32_t BacklogDragTop(uint32_t canvas_height, int32_t thumb_y) {
  const int64_t ch = canvas_height;
  if (ch < kBacklogWindowHeight) return 0;
  const BacklogThumb t = BacklogThumbOf(canvas_height, 0);
  if (t.Height == kBacklogMinThumb) return static_cast<int32_t>((ch - kBacklogWindowHeight) / 376 * thumb_y);
  return static_cast<int32_t>(ch * thumb_y / kBacklogTrackHeight);
}

int32_t RunBacklogScreen(CHistory& history, const ScreenDestinations& to) { return Backlog(history, to).Run(); }

}  // namespace velmora
