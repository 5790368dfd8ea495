// The "Scene List" panel the backlog screen opens over itself to jump to one of the scene index's
// titles.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "screens/list_scrolling.h"
#include "story/history_index.h"

namespace velmora {

class CHistory;
class CTextManager;

constexpr int32_t kHistoryIndexRows = 18;

// Parts of the panel.
constexpr int kHistoryIndexThumbPart = 705;
constexpr int kHistoryIndexTrackPart = 706;
constexpr int kHistoryIndexVeilPart = 707;

// What the panel reads besides the interpreter's host (frame step, actions, left click, wheel):
// the cursor, the left button held, the right click and the text engine. The program binds the
// application's mouse and text manager (InstallAppHistoryIndexHost); tests bind their own.
class IHistoryIndexHost {
 public:
  virtual ~IHistoryIndexHost() = default;
  virtual bool Cursor(int32_t* x, int32_t* y) = 0;
  virtual bool IsLeftDown() = 0;
  virtual bool IsRightClicked() = 0;
  // Null: nothing is laid out.
  virtual CTextManager* Text() = 0;
};
// Not owned; null unbinds (the panel then sees no mouse and lays out nothing).
void SetHistoryIndexHost(IHistoryIndexHost* host);
// Binds the application's mouse and text manager (read from TheApp when used).
void InstallAppHistoryIndexHost();

// The scroll thumb of `count` entries with `top_row` in the first row: 600 high for at most 18
// entries, else 18 x 600 / count (at least 60); its y.
using HistoryIndexThumb = ScrollThumb;
HistoryIndexThumb HistoryIndexThumbOf(int32_t count, int32_t top_row);

// Lays out the heading and the rows of `index` shown, in the system glyph pool.
void DrawHistoryIndex(CHistoryIndex& index);
// The modal panel over the backlog screen: 1 when the index is empty, else 0 when it closes
// (cancel, right click, a choice, or the end of the program).
int32_t RunHistoryIndex(CHistoryIndex& index);

}  // namespace velmora
