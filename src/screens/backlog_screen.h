// The backlog screen: the records of the backlog store on their tall canvas through a window of
// 720 x 484, scrolled by the keys, the wheel, the arrows and the thumb, with the replay of a
// record's voices (one record, or record after record), the scene index and the jump back.
// RunBacklogScreen runs it on a backlog store (story/history.h); the program's is TheHistory.
#pragma once
#include <cstdint>

#include "screens/list_scrolling.h"
#include "screens/screen_services.h"

namespace velmora {

class CHistory;

constexpr int32_t kBacklogSheet = 30042;
constexpr int32_t kSystemSheet = 30001;
constexpr int32_t kBacklogSheetSlot = 9;
constexpr int32_t kBacklogWindowHeight = 484;
constexpr int32_t kBacklogCanvasX = 33;  // screen position of the canvas origin
constexpr int32_t kBacklogCanvasY = 41;
constexpr int32_t kBacklogClipTop = 41;  // what reaches outside y 41 to 525 is cut or hidden
constexpr int32_t kBacklogClipBottom = 525;
constexpr int32_t kBacklogTrackY = 65;
constexpr int32_t kBacklogTrackHeight = 436;
constexpr int32_t kBacklogMinThumb = 60;

constexpr int kBacklogFramePart = 1698;
constexpr int kBacklogUpArrowPart = 1689;
constexpr int kBacklogDownArrowPart = 1690;
constexpr int kBacklogIndexButtonPart = 1353;
constexpr int kBacklogReturnButtonPart = 1354;
constexpr int kBacklogButtonGlowPart = 1352;
constexpr int kBacklogArrowGlowPart = 1688;
constexpr int kBacklogVoiceMarkFirst = 1356;  // 1356-1371, one per visible record with voices
constexpr int kBacklogVoiceMarks = 16;

// The scroll thumb for a canvas and a view top (track coordinates: 0 at the top of the track).
using BacklogThumb = ScrollThumb;
BacklogThumb BacklogThumbOf(uint32_t canvas_height, int32_t view_top);
// The view top for a thumb dragged to `thumb_y` on the track.
int32_t BacklogDragTop(uint32_t canvas_height, int32_t thumb_y);

// 1 when the backlog is empty (nothing shown), else 0 when the player leaves or jumped back (by
// the jump back of `to`).
int32_t RunBacklogScreen(CHistory& history, const ScreenDestinations& to = ProgramScreenDestinations());

}  // namespace velmora
