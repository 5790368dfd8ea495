// The "Scene List" panel.
#include "screens/history_index.h"

#include <algorithm>

#include "app/input_manager.h"
#include "base/ustring.h"
#include "graphics/parts_table.h"
#include "savedata/system_data.h"
#include "story/history.h"
#include "screens/game_layout_env.h"
#include "screens/list_scrolling.h"
#include "script/script_host.h"
#include "script/vm_state.h"
#include "text/message_layout.h"
#include "text/text_manager.h"

namespace velmora {

namespace {

constexpr char16_t kHeading[] = u"Scene List";
constexpr uint32_t kCyan = 0xFF00FFFFu;
constexpr uint32_t kYellow = 0xFFFFFF00u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr int32_t kRightEdge = 770;
constexpr int32_t kRowTop = 60, kRowStep = 28, kRowsEnd = 564;
constexpr int32_t kHitX = 320, kHitWidth = 440, kHitHeight = 26;
constexpr int32_t kBarX = 780, kBarWidth = 20, kScreenHeight = 600;
constexpr int32_t kMinThumb = 60;
constexpr int32_t kFontSize = 26;
constexpr int32_t kViewHeight = 484, kScrollableCanvas = 500;
constexpr int32_t kRepeatStep = 7;

IHistoryIndexHost* g_host = nullptr;

int32_t LastTopRow(int32_t count) { return count > kHistoryIndexRows ? count - kHistoryIndexRows : 0; }

// The pixels of the bar a thumb of `height` moves over: a minimum-height thumb stops 60 short.
int32_t ThumbSpan(int32_t height) { return height == kMinThumb ? kScreenHeight - kMinThumb : kScreenHeight; }

// Frees the system glyph parts from `from` up to the count (both bounded by the pool, since the
// count comes from saved state) and sets the count back.
void FreeSystemGlyphs(int32_t from) {
  const int32_t start = std::clamp<int32_t>(from, 0, kGlyphPoolSize);
  const int32_t end = std::min<int32_t>(VmState.SystemGlyphCount, kGlyphPoolSize);
  for (int32_t i = start; i < end; ++i) ClearPart(SystemGlyphPool + i);
  VmState.SystemGlyphCount = static_cast<uint16_t>(std::max(from, 0));
}

void SetFill(int index, int16_t width, int16_t height, int16_t x, uint8_t alpha, uint8_t grey) {
  SetPart(index, width, height, x, 0, 0, 0, 0);
  PartRecord& p = PartsTable[index];
  p.effect = 1;
  p.A = alpha;
  p.R = p.G = p.B = grey;
}

}  // namespace

void SetHistoryIndexHost(IHistoryIndexHost* host) { g_host = host; }

HistoryIndexThumb HistoryIndexThumbOf(int32_t count, int32_t top_row) {
  if (count <= kHistoryIndexRows) return {0, kScreenHeight};
  // 18 x 600 first: (18 / count) x 600 in integers would be 0.
  const int32_t height = std::max(kHistoryIndexRows * kScreenHeight / count, kMinThumb);
  return {static_cast<int32_t>(static_cast<int64_t>(top_row) * ThumbSpan(height) / count), height};
}

void DrawHistoryIndex(CHistoryIndex& ix) {
  FreeSystemGlyphs(ix.SavedGlyphCount);
  CTextManager* tm = g_host ? g_host->Text() : nullptr;
  if (!tm) return;
  MessageLayoutEnv env = ShownAtOnceLayoutEnv(tm);
  // The layout itself stops at the pool's 640 parts; the rows shown are what fits.
  LayoutMessageText(env, 1, kHeading, kRightEdge - tm->GetTextWidth(kHeading), 30, 648, 160, kCyan, 0, 0);
  const int32_t count = static_cast<int32_t>(ix.Entries.size());
  for (int32_t r = 0; ix.TopRow + r < count && kRowTop + kRowStep * r < kRowsEnd; ++r) {
    if (ix.TopRow + r < 0) continue;
    const HistoryIndexEntry& e = ix.Entries[static_cast<size_t>(ix.TopRow + r)];
    const std::u16string_view title(e.Title, BoundedLength(e.Title, kHistoryIndexTitleUnits));
    LayoutMessageText(env, 1, title, kRightEdge - tm->GetTextWidth(title), kRowTop + kRowStep * r, 648, 160,
                      r == ix.Selected ? kYellow : kWhite, 0, 0);
  }
}

namespace {

// What the player asked for in a pass of the panel. The pointer's own work (the row under it, the
// thumb drag, a click on the bar) is done as it is read.
enum class PanelMove { None, RowBack, RowForward, SelectUp, SelectDown, First, Last };
struct PanelCommand {
  PanelMove move = PanelMove::None;
  bool choose = false;
  bool leave = false;
};

// The mouse in a pass (no cursor without a host: at -1, -1).
struct Pointer {
  int32_t x = -1, y = -1;
  bool has_cursor = false, moved = false, left = false, right = false;
  int32_t wheel = 0;
};

// What a pass redraws after: the rows and the thumb when any of these changed.
struct PanelLook {
  int32_t top, selected;
  bool dragging;
};

class ScenePanel final : private ScrolledList {
 public:
  explicit ScenePanel(CHistoryIndex& ix)
      : ix_(ix), count_(static_cast<int32_t>(ix.Entries.size())), last_top_(LastTopRow(count_)),
        rows_(std::min(count_, kHistoryIndexRows)) {}
  void Open();
  PanelCommand Read();
  // False when the panel closes.
  bool Apply(const PanelCommand& c);
  PanelLook Look() const { return {ix_.TopRow, ix_.Selected, drag_.Active()}; }
  void RedrawAfter(const PanelLook& before);
  void Close();

 private:
  void SetThumb();
  Pointer ReadPointer();
  void UpdateMode(const Pointer& p);
  void ReadMouse(const Pointer& p, PanelCommand& c);
  void HoverRow(int32_t x, int32_t y);
  void ReadKeys(PanelCommand& c);
  void Move(PanelMove move);
  bool Choose();
  void RowBack() { ix_.TopRow = std::max(ix_.TopRow - 1, 0); }
  void RowForward() { ix_.TopRow = std::min(ix_.TopRow + 1, last_top_); }
  // The rows shown always end at the last entry at the latest.
  void ShowFromRow(int32_t row) { ix_.TopRow = std::clamp(row, 0, last_top_); }

  // The scroll bar in rows: a click on the bar pages by one row.
  ScrollThumb Thumb() const override { return HistoryIndexThumbOf(count_, ix_.TopRow); }
  void PageBack() override { RowBack(); }
  void PageForward() override { RowForward(); }
  void DragToStart() override { ShowFromRow(0); }
  void DragToEnd() override { ShowFromRow(count_ > kHistoryIndexRows ? last_top_ : ix_.TopRow); }
  void DragTo(int32_t thumb_y) override {
    ShowFromRow(static_cast<int32_t>(static_cast<int64_t>(count_) * thumb_y / ThumbSpan(Thumb().Height)));
  }

  CHistoryIndex& ix_;
  const int32_t count_, last_top_, rows_;
  IHistoryIndexHost* host_ = g_host;
  CTextManager* tm_ = nullptr;
  int32_t old_size_ = 0;
  ThumbDrag drag_{0, kScreenHeight};
  HeldKeyRepeat keys_{kRepeatStep, true};
  bool mouse_mode_ = true;
  int32_t last_x_ = -1, last_y_ = -1;
};

void ScenePanel::SetThumb() {
  HistoryIndexThumb t = Thumb();
  if (drag_.Active()) t.Y = drag_.ThumbY();
  SetFill(kHistoryIndexThumbPart, kBarWidth, static_cast<int16_t>(t.Height), kBarX, 160, 255);
  PartsTable[kHistoryIndexThumbPart].y = static_cast<int16_t>(t.Y);
}

// Keeps the system glyphs in use to give back on closing, sets the panel's font and shows the
// last rows under a veil, with the bar.
void ScenePanel::Open() {
  tm_ = host_ ? host_->Text() : nullptr;
  ix_.SavedGlyphCount = std::min<int32_t>(VmState.SystemGlyphCount, kGlyphPoolSize);
  old_size_ = tm_ ? tm_->FontSize() : 0;
  if (tm_) {
    tm_->SetFontByName(CheckedFontFace(SystemData));
    tm_->SetFontSize(kFontSize);
  }
  ix_.TopRow = last_top_;
  if (ix_.Selected >= rows_) ix_.Selected = -1;
  SetFill(kHistoryIndexVeilPart, 800, 600, 0, 160, 0);
  SetFill(kHistoryIndexTrackPart, kBarWidth, 600, kBarX, 192, 0);
  DrawHistoryIndex(ix_);
  SetThumb();
}

Pointer ScenePanel::ReadPointer() {
  IScriptHost& in = ScriptHost();
  Pointer p;
  p.has_cursor = host_ && host_->Cursor(&p.x, &p.y);
  p.moved = p.has_cursor && (p.x != last_x_ || p.y != last_y_);
  last_x_ = p.x;
  last_y_ = p.y;
  p.left = in.IsLeftClicked();
  p.right = host_ && host_->IsRightClicked();
  p.wheel = in.Wheel();
  return p;
}

// The mouse's moves, buttons and wheel bring the mouse mode back; a pressed key ends it.
void ScenePanel::UpdateMode(const Pointer& p) {
  if (!mouse_mode_ && (p.moved || p.left || p.right || p.wheel != 0)) mouse_mode_ = true;
  else if (mouse_mode_ && ScriptHost().IsPressed(ActionNone)) mouse_mode_ = false;
}

PanelCommand ScenePanel::Read() {
  const Pointer p = ReadPointer();
  UpdateMode(p);
  PanelCommand c;
  if (mouse_mode_) ReadMouse(p, c);
  else ReadKeys(c);
  return c;
}

void ScenePanel::HoverRow(int32_t x, int32_t y) {
  ix_.Selected = -1;
  for (int32_t r = 0; r < kHistoryIndexRows; ++r)
    if (x >= kHitX && x < kHitX + kHitWidth && y >= kRowTop + kRowStep * r && y < kRowTop + kRowStep * r + kHitHeight)
      ix_.Selected = ix_.TopRow + r < count_ ? r : -1;
}

// The drag or the row under the cursor; a left click on the bar pages or grabs the thumb, else
// chooses; a right click leaves; the wheel scrolls a row.
void ScenePanel::ReadMouse(const Pointer& p, PanelCommand& c) {
  if (drag_.Active()) drag_.Follow(*this, host_ && host_->IsLeftDown(), p.y);
  else if (p.has_cursor) HoverRow(p.x, p.y);
  if (p.left && !drag_.Active()) {
    if (p.has_cursor && p.x >= kBarX && p.x < kBarX + kBarWidth) drag_.Click(*this, p.y);
    else c.choose = true;
  } else if (p.right) {
    c.leave = true;
  } else if (p.wheel == 1) {
    c.move = PanelMove::RowBack;
  } else if (p.wheel == 2) {
    c.move = PanelMove::RowForward;
  }
}

// Cancel leaves, decide chooses; the first held list key acts at once, then on every seventh
// frame.
void ScenePanel::ReadKeys(PanelCommand& c) {
  IScriptHost& in = ScriptHost();
  if (in.IsPressed(ActionCancel)) c.leave = true;
  else if (in.IsPressed(ActionDecide)) c.choose = true;
  const InputAction key = HeldListKey(in, false);
  if (!keys_.Tick(key)) return;
  switch (key) {
    case ActionUp: c.move = PanelMove::SelectUp; break;
    case ActionDown: c.move = PanelMove::SelectDown; break;
    case ActionPageUp: c.move = PanelMove::RowBack; break;
    case ActionPageDown: c.move = PanelMove::RowForward; break;
    case ActionHome: c.move = PanelMove::First; break;
    case ActionEnd: c.move = PanelMove::Last; break;
    default: break;
  }
}

// Up from no highlight lights the last row shown; up and down past the rows shown scroll.
void ScenePanel::Move(PanelMove move) {
  switch (move) {
    case PanelMove::SelectUp:
      if (ix_.Selected == -1) ix_.Selected = rows_ - 1;
      else if (ix_.Selected > 0) --ix_.Selected;
      else RowBack();
      break;
    case PanelMove::SelectDown:
      if (ix_.Selected < rows_ - 1) ++ix_.Selected;
      else RowForward();
      break;
    case PanelMove::RowBack: RowBack(); break;
    case PanelMove::RowForward: RowForward(); break;
    case PanelMove::First: ix_.TopRow = 0; break;
    case PanelMove::Last: ix_.TopRow = last_top_; break;
    case PanelMove::None: break;
  }
}

// The highlighted entry moves the backlog's view to it when the canvas scrolls at all (never
// past the canvas's end): true, the panel closes. No entry highlighted: false.
bool ScenePanel::Choose() {
  if (ix_.Selected == -1 || ix_.TopRow + ix_.Selected < 0 || ix_.TopRow + ix_.Selected >= count_) return false;
  const HistoryIndexEntry& e = ix_.Entries[static_cast<size_t>(ix_.TopRow + ix_.Selected)];
  if (ix_.Owner && ix_.Owner->CanvasHeight >= static_cast<uint32_t>(kScrollableCanvas)) {
    HistoryView& view = ix_.Owner->View;
    const int32_t height = view.Bottom - view.Top > 0 ? view.Bottom - view.Top : kViewHeight;
    const int64_t last = static_cast<int64_t>(ix_.Owner->CanvasHeight) - kViewHeight;
    view.Top = static_cast<int32_t>(std::clamp<int64_t>(e.Y, 0, last));
    view.Bottom = view.Top + height;
  }
  return true;
}

bool ScenePanel::Apply(const PanelCommand& c) {
  Move(c.move);
  if (c.choose && Choose()) return false;
  return !c.leave;
}

void ScenePanel::RedrawAfter(const PanelLook& before) {
  if (ix_.TopRow == before.top && ix_.Selected == before.selected && !drag_.Active() && !before.dragging) return;
  DrawHistoryIndex(ix_);
  SetThumb();
}

// Gives back the system glyphs and the parts, and the font size the panel found.
void ScenePanel::Close() {
  FreeSystemGlyphs(ix_.SavedGlyphCount);
  ClearPart(kHistoryIndexThumbPart);
  ClearPart(kHistoryIndexTrackPart);
  ClearPart(kHistoryIndexVeilPart);
  VmState.SystemGlyphCount = static_cast<uint16_t>(ix_.SavedGlyphCount);
  if (tm_) {
    tm_->SetFontByName(CheckedFontFace(SystemData));
    tm_->SetFontSize(old_size_);
  }
}

}  // namespace

int32_t RunHistoryIndex(CHistoryIndex& ix) {
  if (ix.Entries.empty()) return 1;
  ScenePanel panel(ix);
  panel.Open();
  while (ScriptHost().FrameStep()) {
    const PanelLook before = panel.Look();
    if (!panel.Apply(panel.Read())) break;
    panel.RedrawAfter(before);
  }
  panel.Close();
  return 0;
}

}  // namespace velmora
