// choice_add and choice_menu: the pending items, the menu's slide-in, its input loop in mouse and
// keyboard mode, the slide-out, and what taking an item does (jump, chosen bit, backlog,
// automatic save, scene-list snapshot).
#include "messages/choice_menu.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "app/input_manager.h"
#include "base/log.h"
#include "base/ustring.h"
#include "graphics/parts_table.h"
#include "messages/message_display.h"
#include "messages/message_host.h"
#include "messages/message_layout_env.h"
#include "story/scene_list.h"
#include "savedata/system_data.h"
#include "screens/confirm.h"
#include "story/history.h"
#include "screens/system_bar.h"
#include "script/flow.h"
#include "script/opcode_table.h"
#include "script/operands.h"
#include "script/script_file.h"
#include "script/script_host.h"
#include "script/vm_state.h"
#include "text/message_layout.h"

namespace velmora {

ChoiceGlyphRange ChoiceGlyphRanges[kChoiceRows] = {};

namespace {

constexpr int kSystemSheet = 9;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr int32_t kRowX = 160, kRowY = 102, kRowStep = 58, kRowWidth = 510, kRowHeight = 56;
constexpr int16_t kBoxSrcY = 382, kBoxHighlightSrcY = 326;
constexpr int32_t kArrowX = 370, kArrowUpY = 76, kArrowDownY = 324, kArrowWidth = 64, kArrowHeight = 16;
constexpr int32_t kHideButtonX = 770, kHideButtonY = 572, kHideButtonSize = 20;
constexpr int32_t kRepeatFrames = 10;

// Clicks on the scroll arrows; not input actions.
constexpr uint8_t kScrollUpClick = 200;
constexpr uint8_t kScrollDownClick = 201;

// Keyboard mode: the first of these pressed is the frame's action.
constexpr InputAction kKeyboardActions[] = {
    ActionDecide,  ActionSkipHold,   ActionHideWindow, ActionQuickSave, ActionAuto, ActionSkip, ActionBacklog,
    ActionSystemMenu, ActionQuickLoad, ActionPrevChoice, ActionTitle,  ActionSave, ActionLoad,
};

bool InRect(int32_t x, int32_t y, int32_t left, int32_t top, int32_t width, int32_t height) {
  return x >= left && x < left + width && y >= top && y < top + height;
}

// An item's text as stored: at most 19 units up to its zero (a loaded state may hold none).
std::u16string ItemText(uint32_t item) {
  char16_t buffer[kChoiceTextUnits];
  const char16_t* stored = VmState.ChoiceText[item];
  CopyTruncated(buffer, kChoiceTextUnits, std::u16string_view(stored, BoundedLength(stored, kChoiceTextUnits)));
  return std::u16string(buffer, BoundedLength(buffer, kChoiceTextUnits));
}

class ChoiceMenu {
 public:
  ChoiceMenu(uint32_t count, bool has_title, std::u16string title)
      : count_(count), rows_(static_cast<int32_t>(std::min<uint32_t>(count, kChoiceRows))), has_title_(has_title),
        title_(std::move(title)) {}

  void Run();

 private:
  uint32_t GlyphEnd() const { return std::min<uint32_t>(VmState.MessageGlyphCount, kGlyphPoolSize); }
  int32_t MaxScroll() const { return static_cast<int32_t>(count_) - kChoiceRows; }
  void LayOutRows(bool record);
  void HideMenuGlyphs();
  void SetGlyphAlpha(uint8_t alpha);
  void SetBoxes(uint8_t alpha, float scale);
  uint8_t ReadInput(bool* keyboard);
  // Returns false when the loop is to be left (an item taken or a request set).
  bool Apply(uint8_t action, bool* scrolled);
  void ShowWithWindow(bool shown);
  void DrawArrows();
  void Take();

  uint32_t count_;
  int32_t rows_;
  bool has_title_;
  std::u16string title_;
  uint32_t glyph_base_ = 0;
  int32_t scroll_ = 0;
  int32_t highlight_ = -1;
  bool mouse_mode_ = true;
  int32_t repeat_ = 0;
  int32_t last_x_ = -1, last_y_ = -1;
  int32_t taken_ = -1;
  bool alive_ = true;
};

void ChoiceMenu::LayOutRows(bool record) {
  MessageLayoutEnv env = LiveLayoutEnv();
  for (int32_t row = 0; row < rows_; ++row) {
    const uint32_t item = static_cast<uint32_t>(scroll_ + row);
    const std::u16string text = ItemText(item);
    ChoiceGlyphRange& range = ChoiceGlyphRanges[row];
    range.Item = item;
    range.First = VmState.MessageGlyphCount;
    if (env.TextManager) LayoutMessageText(env, 0, text, 188, 118 + kRowStep * row, 458, 24, kWhite, 0, 1);
    range.End = VmState.MessageGlyphCount;
    if (record) TheHistory.AddChoiceOption(text.data(), static_cast<uint32_t>(text.size()), row == 0);
  }
}

void ChoiceMenu::HideMenuGlyphs() {
  for (uint32_t g = glyph_base_; g < GlyphEnd(); ++g) PartsTable[MessageGlyphPool + g].used = 0;
  VmState.MessageGlyphCount = static_cast<uint16_t>(glyph_base_);
}

void ChoiceMenu::SetGlyphAlpha(uint8_t alpha) {
  for (uint32_t g = glyph_base_; g < GlyphEnd(); ++g) PartsTable[MessageGlyphPool + g].A = alpha;
}

void ChoiceMenu::SetBoxes(uint8_t alpha, float scale) {
  for (int32_t row = 0; row < rows_; ++row) {
    PartRecord& box = PartsTable[kChoiceBoxFirst + row];
    box.A = alpha;
    box.scaleX = box.scaleY = scale;
  }
}

// The frame's action (0 none). `keyboard` tells whether it came from the keys.
uint8_t ChoiceMenu::ReadInput(bool* keyboard) {
  IScriptHost& in = ScriptHost();
  IMessageHost& host = MessageHost();
  int32_t x = -1, y = -1;
  const bool has_cursor = host.Cursor(&x, &y);
  const bool moved = has_cursor && (x != last_x_ || y != last_y_);
  last_x_ = x;
  last_y_ = y;
  const bool left = in.IsLeftClicked(), right = host.IsRightClicked(), middle = host.IsMiddleClicked();
  const int32_t wheel = in.Wheel();
  *keyboard = false;

  bool read_keys = false;
  // Mouse activity in keyboard mode returns to mouse mode, and this frame is a mouse frame: a
  // click that comes with the pointer's move takes what it lands on, whatever the keys had lit.
  if (!mouse_mode_ && (moved || left || right || middle || wheel != 0)) mouse_mode_ = true;
  else if (!mouse_mode_) read_keys = true;
  if (mouse_mode_) {
    if (in.IsPressed(ActionNone)) {
      // A key press leaves mouse mode; the keys are read in this same frame.
      mouse_mode_ = false;
      highlight_ = -1;
      read_keys = true;
    } else {
      highlight_ = -1;
      if (has_cursor)
        for (int32_t row = 0; row < rows_; ++row)
          if (InRect(x, y, kRowX, kRowY + kRowStep * row, kRowWidth, kRowHeight)) highlight_ = row;
      if (left) {
        if (InRect(x, y, kArrowX, kArrowUpY, kArrowWidth, kArrowHeight)) return kScrollUpClick;
        if (InRect(x, y, kArrowX, kArrowDownY, kArrowWidth, kArrowHeight)) return kScrollDownClick;
        if (InRect(x, y, kHideButtonX, kHideButtonY, kHideButtonSize, kHideButtonSize)) return ActionHideWindow;
        const int32_t hit = SystemBarHitTest();
        if (hit >= 0) return kSystemBarActions[hit];
        return ActionDecide;
      }
      if (right) return ActionHideWindow;
      if (middle) return ActionSystemMenu;
      if (wheel == 1) return ActionBacklog;
      return 0;
    }
  }
  if (!read_keys) return 0;

  *keyboard = true;
  uint8_t action = 0;
  for (InputAction a : kKeyboardActions)
    if (in.IsPressed(a)) {
      action = a;
      break;
    }
  // A held arrow steps once, then every 11th frame: the counter only counts down while it runs.
  if (repeat_ > 0) {
    --repeat_;
  } else if (action == 0) {
    if (in.IsDown(ActionUp)) action = ActionUp;
    else if (in.IsDown(ActionDown)) action = ActionDown;
    if (action != 0) repeat_ = kRepeatFrames;
  }
  return action;
}

bool ChoiceMenu::Apply(uint8_t action, bool* scrolled) {
  IMessageHost& host = MessageHost();
  switch (action) {
    case ActionDecide:
      if (highlight_ >= 0 && MessageWindowShown) {
        taken_ = scroll_ + highlight_;
        // The click or key that chose is the menu's alone: no wait after the menu sees it.
        ScriptHost().ConsumeInputEdges();
        return false;
      }
      MessageWindowShown = 1;
      break;
    case ActionUp:
      if (highlight_ > 0) {
        --highlight_;
      } else if (highlight_ == -1) {
        highlight_ = 0;
      } else if (scroll_ > 0) {
        --scroll_;
        *scrolled = true;
      }
      MessageWindowShown = 1;
      break;
    case ActionDown:
      if (highlight_ < rows_ - 1) {
        ++highlight_;
      } else if (scroll_ < MaxScroll()) {
        ++scroll_;
        *scrolled = true;
      }
      MessageWindowShown = 1;
      break;
    case kScrollUpClick:
      if (scroll_ > 0) {
        --scroll_;
        *scrolled = true;
      }
      break;
    case kScrollDownClick:
      if (scroll_ < MaxScroll()) {
        ++scroll_;
        *scrolled = true;
      }
      break;
    case ActionSkipHold:
      if (AutoMode) SetAutoMode(false);
      else MessageWindowShown = 1;
      break;
    case ActionHideWindow:
      MessageWindowShown = MessageWindowShown ? 0 : 1;
      break;
    default:
      break;
  }
  if (!MessageWindowShown) return true;
  if (!VmState.ReplayMode) {
    if (action == ActionQuickSave) host.QuickSave();
    // A quick load or a slot loaded leaves the menu for the rebuild.
    else if (TakeStoryHotKey(static_cast<InputAction>(action), false) && SceneRebuildRequest) return false;
  }
  switch (action) {
    case ActionSystemMenu:
      host.RunSystemMenu();  // a rebuild it asks for leaves on the next pass
      break;
    case ActionAuto:
      SetAutoMode(!AutoMode);
      break;
    case ActionSkip:
      SetSkipMode(!SkipMode);
      break;
    case ActionBacklog:
      host.RunBacklog();
      break;
    default:
      break;
  }
  return true;
}

void ChoiceMenu::DrawArrows() {
  ClearPart(kChoiceArrowUpPart);
  ClearPart(kChoiceArrowDownPart);
  if (MessageHost().FrameCounter() % 40 < 20) return;
  if (scroll_ > 0) SetPart(kChoiceArrowUpPart, kArrowWidth, kArrowHeight, kArrowX, kArrowUpY, kSystemSheet, 622, 100);
  if (scroll_ < MaxScroll())
    SetPart(kChoiceArrowDownPart, kArrowWidth, kArrowHeight, kArrowX, kArrowDownY, kSystemSheet, 622, 116);
}

void ChoiceMenu::ShowWithWindow(bool shown) {
  for (uint32_t g = 0; g < GlyphEnd(); ++g) SetPartShown(MessageGlyphPool + static_cast<int>(g), shown);
  const uint32_t tiles = std::min<uint32_t>(VmState.TileCount, kTilePoolSize);
  for (uint32_t i = 0; i < tiles; ++i) SetPartShown(kTilePoolLast - static_cast<int>(i), shown);
  SetPartShown(kNamePlatePart, shown);
  SetPartShown(kMessageBoxPart, shown);
  for (int p = kChoiceMenuPart; p <= kChoiceArrowDownPart; ++p) SetPartShown(p, shown);
  for (int row = 0; row < kChoiceRows; ++row) SetPartShown(kChoiceBoxFirst + row, shown);
  SetSystemBarShown(shown);
}

void ChoiceMenu::Take() {
  IMessageHost& host = MessageHost();
  const uint32_t item = static_cast<uint32_t>(taken_);
  const std::u16string text = ItemText(item);
  for (int row = 0; row < kChoiceRows; ++row) ClearPart(kChoiceBoxFirst + row);
  for (int p = kChoiceMenuPart; p <= kChoiceArrowDownPart; ++p) ClearPart(p);
  if (!VmState.ReplayMode) host.AutoSave();
  HideMenuGlyphs();
  VmState.AtChoice = 0;
  VmState.ChoiceCount = 0;
  const uint32_t target = VmState.ChoiceTarget[item];
  // A target from a loaded state or a malformed script must name a cell of the script.
  if (!IsUsablePc(target, ScriptCodeSize)) {
    Log(u"choice_menu >> the target %u of item %u lies outside script %u or off a cell boundary", target, item,
        VmState.ScriptNo);
    ScriptCursor c = LiveCursor();
    SetCursorFault(c);
    CommitLiveCursor(c);
    return;
  }
  VmState.Pc = target;
  SetChoiceBit(SystemData, VmState.ChoiceId[item]);
  TheHistory.AddChoiceResult(has_title_ ? title_.c_str() : nullptr, text.data(), static_cast<uint32_t>(text.size()),
                             VmState);
  for (int p = kMessageFrameFirst; p <= kMessageFrameLast; ++p) SetPartShown(p, true);
  VmState.RestartPc = target;
  // In full-screen text the item's target begins a page, unless a continuation carries the page
  // across the item: the menu asked for one, and play resumes there. The page is emptied at once
  // (a wait before its first line shows it empty, as a return there does), its lines start at its
  // top (a line continued there too), and its first line is the page's start in the backlog,
  // which a save on the page names (the snapshot below carries the flag into the replays from it).
  if (VmState.NvlMode && TextContinueOnce == 0) {
    NvlPageStart = 1;
    HidePageGlyphs();
    VmState.MessageGlyphCount = 0;
    VmState.MessageContinued = 0;  // no line of the new page continued the one before
    MessageGlyphFirst = MessageGlyphEnd = 0;
    MessageOriginX = 48;
    MessageOriginY = 66;
    TextLayoutState.NvlTextHeight = 0;
    TextLayoutState.NvlRunEnd = {};
  }
  host.CaptureStageSnapshot();
  PushLiveSceneSnapshot();
  if (SystemData.StopAutoAtChoice == 1) SetAutoMode(false);
}

void ChoiceMenu::Run() {
  const BarClickWait bar;
  glyph_base_ = GlyphEnd();
  ClearPart(kMessageFrameFirst);
  ClearPart(kMessageFramePart);
  MessageWindowShown = 1;
  OpenChoiceRecords(VmState);
  SystemBarState.Enabled[0] = 0;
  for (int32_t row = 0; row < rows_; ++row)
    SetPart(kChoiceBoxFirst + row, kRowWidth, kRowHeight, kRowX, static_cast<int16_t>(kRowY + kRowStep * row),
            kSystemSheet, 0, kBoxSrcY);
  LayOutRows(true);

  // Slide-in.
  for (int32_t t = 0; t <= 16 && alive_; ++t) {
    const int32_t x = 70 * t;
    SetBoxes(static_cast<uint8_t>(110 + x / 16), x < 560 ? 90.0f + 1.25f * static_cast<float>(t) : 100.0f);
    SetGlyphAlpha(static_cast<uint8_t>(185 + x / 16));
    alive_ = MessageFrame();
  }

  SceneRebuildRequest = 0;
  while (alive_) {
    if (SceneRebuildRequest || TitleReturnRequest) break;
    bool keyboard = false;
    const uint8_t action = ReadInput(&keyboard);
    bool scrolled = false;
    if (!Apply(action, &scrolled)) break;
    // A screen that rewound left the stage empty for the rebuild: the menu and the button bar
    // do not come back over it.
    if (SceneRebuildRequest || TitleReturnRequest) break;
    if (scrolled && count_ > kChoiceRows) {
      HideMenuGlyphs();
      LayOutRows(false);
    }
    for (int32_t row = 0; row < rows_; ++row)
      PartsTable[kChoiceBoxFirst + row].srcY = row == highlight_ ? kBoxHighlightSrcY : kBoxSrcY;
    DrawArrows();
    ShowWithWindow(MessageWindowShown != 0);
    alive_ = MessageFrame();
  }

  const bool requested = SceneRebuildRequest || TitleReturnRequest;
  if (!alive_ || requested || taken_ < 0) return;

  // Slide-out.
  uint8_t start_alpha[kChoiceRows] = {};
  for (int32_t row = 0; row < rows_; ++row) start_alpha[row] = PartsTable[kChoiceBoxFirst + row].A;
  for (int32_t s = 0; s <= 8 && alive_; ++s) {
    const int32_t x = 255 * s;
    for (int32_t row = 0; row < rows_; ++row) {
      PartRecord& box = PartsTable[kChoiceBoxFirst + row];
      box.A = static_cast<uint8_t>(std::max(0, start_alpha[row] - x / 8));
      box.scaleX = box.scaleY = 100.0f - 12.5f * static_cast<float>(s);
    }
    SetGlyphAlpha(static_cast<uint8_t>(x < 1020 ? 255 - x / 4 : 0));
    alive_ = MessageFrame();
  }
  if (!alive_ || SceneRebuildRequest || TitleReturnRequest) return;
  Take();
}

}  // namespace

void OpChoiceAdd() {
  ScriptCursor c = LiveCursor();
  const ChoiceAddOperands o = ReadChoiceAdd(c);
  CommitLiveCursor(c);
  if (o.TextMissing) Log(u"choice_add >> the item has no text");
  if (!o.Ok || !o.HasText) return;
  if (!AddChoiceRecord(VmState, o)) {
    Log(u"choice_add >> 選択肢は8つまでです; the item is dropped");
    return;
  }
  if (o.Units >= kChoiceTextUnits) Log(u"choice_add >> an item text of %u units is cut to 19", o.Units);
}

void OpChoiceMenu() {
  bool has_title = false;
  std::u16string title;
  {
    ScriptCursor c = LiveCursor();
    if (HasTextOperand(c)) {
      TextOperand t;
      if (ReadTextOperand(c, t)) {
        title.assign(std::min<uint32_t>(t.Units, 255), u'\0');
        title.resize(CopyTextUnits(c, t, title.data(), title.size()));
        has_title = true;
      }
    }
    CommitLiveCursor(c);
    if (c.Fault) return;
  }
  // More than eight only from a damaged state: the arrays hold eight.
  if (VmState.ChoiceCount > kMaxChoices) Log(u"choice_menu >> %u items; the first 8 are shown", VmState.ChoiceCount);
  const uint32_t count = ChoiceMenuItems(VmState);
  if (count == 0) {
    Log(u"choice_menu >> no items; the menu is passed");
    return;
  }
  ChoiceMenu menu(count, has_title, std::move(title));
  menu.Run();
}

void InstallChoiceCommands() {
  SetOpcodeHandler(2, OpChoiceAdd);
  SetOpcodeHandler(42, OpChoiceMenu);
}

void RestoreMessageGlyphs() {
  // Only the alpha: red, green and blue hold the colour the markup gave each glyph.
  auto opaque = [](uint32_t first, uint32_t end) {
    for (uint32_t i = first; i < end && i < static_cast<uint32_t>(kGlyphPoolSize); ++i)
      PartsTable[static_cast<size_t>(MessageGlyphPool) + i].A = 255;
  };
  opaque(MessageGlyphFirst, MessageGlyphEnd);
  if (VmState.AtChoice == 1)
    for (const ChoiceGlyphRange& r : ChoiceGlyphRanges) opaque(r.First, r.End);
}

}  // namespace velmora
