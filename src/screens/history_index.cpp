// The "Scene List" panel.
#include "screens/history_index.h"

#include <algorithm>

#include "app/input_manager.h"
#include "base/ustring.h"
#include "graphics/parts_table.h"
#include "savedata/system_data.h"
#include "story/history.h"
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

MessageLayoutEnv PanelLayoutEnv(CTextManager* tm) {
  MessageLayoutEnv env;
  env.TextManager = tm;
  env.Parts = PartsTable.data();
  env.MessageGlyphCount = &VmState.MessageGlyphCount;
  env.SystemGlyphCount = &VmState.SystemGlyphCount;
  env.EscapeName1 = VmState.EscapeName1;
  env.EscapeName2 = VmState.EscapeName2;
  env.BacklogOpen = true;
  return env;
}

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
  const int32_t span = height == kMinThumb ? kScreenHeight - kMinThumb : kScreenHeight;
  return {static_cast<int32_t>(static_cast<int64_t>(top_row) * span / count), height};
}

void DrawHistoryIndex(CHistoryIndex& ix) {
  FreeSystemGlyphs(ix.SavedGlyphCount);
  CTextManager* tm = g_host ? g_host->Text() : nullptr;
  if (!tm) return;
  MessageLayoutEnv env = PanelLayoutEnv(tm);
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

int32_t RunHistoryIndex(CHistoryIndex& ix) {
  if (ix.Entries.empty()) return 1;
  IScriptHost& in = ScriptHost();
  IHistoryIndexHost* host = g_host;
  CTextManager* tm = host ? host->Text() : nullptr;
  ix.SavedGlyphCount = std::min<int32_t>(VmState.SystemGlyphCount, kGlyphPoolSize);
  const int32_t old_size = tm ? tm->FontSize() : 0;
  if (tm) {
    tm->SetFontByName(CheckedFontFace(SystemData));
    tm->SetFontSize(kFontSize);
  }
  const int32_t count = static_cast<int32_t>(ix.Entries.size());
  const int32_t last_top = LastTopRow(count);
  const int32_t rows = std::min(count, kHistoryIndexRows);
  ix.TopRow = last_top;
  if (ix.Selected >= rows) ix.Selected = -1;

  SetFill(kHistoryIndexVeilPart, 800, 600, 0, 160, 0);
  SetFill(kHistoryIndexTrackPart, kBarWidth, 600, kBarX, 192, 0);

  bool dragging = false;
  int32_t grab = 0, drag_y = 0;
  auto set_thumb = [&] {
    HistoryIndexThumb t = HistoryIndexThumbOf(count, ix.TopRow);
    if (dragging) t.Y = drag_y;
    SetFill(kHistoryIndexThumbPart, kBarWidth, static_cast<int16_t>(t.Height), kBarX, 160, 255);
    PartsTable[kHistoryIndexThumbPart].y = static_cast<int16_t>(t.Y);
  };
  DrawHistoryIndex(ix);
  set_thumb();

  bool mouse_mode = true;
  int32_t last_x = -1, last_y = -1;
  InputAction held = ActionNone;
  int32_t held_frames = 0;
  bool choose = false;
  for (;;) {
    if (!in.FrameStep()) break;
    const int32_t before_top = ix.TopRow, before_selected = ix.Selected;
    const bool was_dragging = dragging;
    int32_t x = -1, y = -1;
    const bool has_cursor = host && host->Cursor(&x, &y);
    const bool moved = has_cursor && (x != last_x || y != last_y);
    last_x = x;
    last_y = y;
    const bool left = in.IsLeftClicked();
    const bool right = host && host->IsRightClicked();
    const int32_t wheel = in.Wheel();
    bool leave = false;

    if (!mouse_mode && (moved || left || right || wheel != 0)) mouse_mode = true;
    else if (mouse_mode && in.IsPressed(ActionNone)) mouse_mode = false;

    if (mouse_mode) {
      if (dragging) {
        if (host && host->IsLeftDown()) {
          const HistoryIndexThumb t = HistoryIndexThumbOf(count, ix.TopRow);
          drag_y = y - grab;
          if (drag_y < 0) {
            drag_y = 0;
            ix.TopRow = 0;
          } else if (drag_y >= kScreenHeight - t.Height) {
            drag_y = kScreenHeight - t.Height;
            if (count > kHistoryIndexRows) ix.TopRow = last_top;
          } else {
            const int32_t span = t.Height == kMinThumb ? kScreenHeight - kMinThumb : kScreenHeight;
            ix.TopRow = static_cast<int32_t>(static_cast<int64_t>(count) * drag_y / span);
          }
          // The rows shown always end at the last entry at the latest.
          ix.TopRow = std::clamp(ix.TopRow, 0, last_top);
        } else {
          dragging = false;
        }
      } else if (has_cursor) {
        ix.Selected = -1;
        for (int32_t r = 0; r < kHistoryIndexRows; ++r)
          if (x >= kHitX && x < kHitX + kHitWidth && y >= kRowTop + kRowStep * r && y < kRowTop + kRowStep * r + kHitHeight)
            ix.Selected = ix.TopRow + r < count ? r : -1;
      }
      if (left && !dragging) {
        if (has_cursor && x >= kBarX && x < kBarX + kBarWidth) {
          const HistoryIndexThumb t = HistoryIndexThumbOf(count, ix.TopRow);
          if (y < t.Y) {
            ix.TopRow = std::max(ix.TopRow - 1, 0);
          } else if (y >= t.Y + t.Height) {
            ix.TopRow = std::min(ix.TopRow + 1, last_top);
          } else {
            dragging = true;
            grab = y - t.Y;
            drag_y = t.Y;
          }
        } else {
          choose = true;
        }
      } else if (right) {
        leave = true;
      } else if (wheel == 1) {
        ix.TopRow = std::max(ix.TopRow - 1, 0);
      } else if (wheel == 2) {
        ix.TopRow = std::min(ix.TopRow + 1, last_top);
      }
    } else {
      if (in.IsPressed(ActionCancel)) leave = true;
      else if (in.IsPressed(ActionDecide)) choose = true;
      // The first held key of these acts at once, then on every seventh frame.
      InputAction key = ActionNone;
      for (InputAction a : {ActionUp, ActionDown, ActionPageUp, ActionPageDown, ActionHome, ActionEnd})
        if (in.IsDown(a)) {
          key = a;
          break;
        }
      if (key != held) {
        held = key;
        held_frames = 0;
      } else if (key != ActionNone) {
        ++held_frames;
      }
      if (key != ActionNone && held_frames % kRepeatStep == 0) {
        switch (key) {
          case ActionUp:
            if (ix.Selected == -1) ix.Selected = rows - 1;
            else if (ix.Selected > 0) --ix.Selected;
            else ix.TopRow = std::max(ix.TopRow - 1, 0);
            break;
          case ActionDown:
            if (ix.Selected < rows - 1) ++ix.Selected;
            else ix.TopRow = std::min(ix.TopRow + 1, last_top);
            break;
          case ActionPageUp:
            ix.TopRow = std::max(ix.TopRow - 1, 0);
            break;
          case ActionPageDown:
            ix.TopRow = std::min(ix.TopRow + 1, last_top);
            break;
          case ActionHome:
            ix.TopRow = 0;
            break;
          case ActionEnd:
            ix.TopRow = last_top;
            break;
          default:
            break;
        }
      }
    }

    if (choose) {
      choose = false;
      if (ix.Selected != -1 && ix.TopRow + ix.Selected >= 0 && ix.TopRow + ix.Selected < count) {
        const HistoryIndexEntry& e = ix.Entries[static_cast<size_t>(ix.TopRow + ix.Selected)];
        if (ix.Owner && ix.Owner->CanvasHeight >= static_cast<uint32_t>(kScrollableCanvas)) {
          HistoryView& view = ix.Owner->View;
          const int32_t height = view.Bottom - view.Top > 0 ? view.Bottom - view.Top : kViewHeight;
          const int64_t last = static_cast<int64_t>(ix.Owner->CanvasHeight) - kViewHeight;
          view.Top = static_cast<int32_t>(std::clamp<int64_t>(e.Y, 0, last));
          view.Bottom = view.Top + height;
        }
        leave = true;
      }
    }
    if (leave) break;
    if (ix.TopRow != before_top || ix.Selected != before_selected || dragging || was_dragging) {
      DrawHistoryIndex(ix);
      set_thumb();
    }
  }

  FreeSystemGlyphs(ix.SavedGlyphCount);
  ClearPart(kHistoryIndexThumbPart);
  ClearPart(kHistoryIndexTrackPart);
  ClearPart(kHistoryIndexVeilPart);
  VmState.SystemGlyphCount = static_cast<uint16_t>(ix.SavedGlyphCount);
  if (tm) {
    tm->SetFontByName(CheckedFontFace(SystemData));
    tm->SetFontSize(old_size);
  }
  return 0;
}

}  // namespace velmora
