// The save and load screen: twelve pages of ten slots (ten pages of normal slots, the automatic
// ring, the quick ring) with thumbnail, caption, date and play time; the in-game entry that freezes
// the scene around it; and the quick save and load of the waits.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {


constexpr int32_t kSavePages = 12;
constexpr int32_t kSaveSlotsPerPage = 10;
constexpr int32_t kSaveAutoPage = 10;
constexpr int32_t kSaveQuickPage = 11;
constexpr int32_t kSaveSheetSlot = 15;
constexpr int32_t kSaveThumbSheetSlot = 13;
constexpr int32_t kSaveSheetSaveMode = 30041;
constexpr int32_t kSaveSheetLoadMode = 30040;
constexpr int32_t kSaveBackgroundPart = 1392;
constexpr int32_t kSaveTabFirst = 1354;     // 10 page tabs, then the Auto (1364) and Quick (1365) tabs
constexpr int32_t kSaveButtonFirst = 1366;  // buttons 12-15
constexpr int32_t kSaveMarkerPart = 1371;
constexpr int32_t kSaveThumbFirst = 1372;
constexpr int32_t kSaveFrameFirst = 1382;
// The hover and highlight of buttons: tabs 0-11, bottom buttons 12 (switch), 13 (title),
// 14 (quit), 15 (back).
constexpr int32_t kSaveButtonSwitch = 12;
constexpr int32_t kSaveButtonTitle = 13;
constexpr int32_t kSaveButtonQuit = 14;
constexpr int32_t kSaveButtonBack = 15;

// The screen's record of one slot of the current page.
struct SaveSlotInfo {
  uint8_t valid = 0;
  uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
  uint32_t play_time = 0;
  char16_t caption[32] = {};
  char16_t text[64] = {};
  uint8_t thumbnail[27648] = {};
};
extern SaveSlotInfo SaveSlotInfos[kSaveSlotsPerPage];

struct SaveLoadScreenStateBlock {
  int32_t mode = 0;  // 0 save, 1 load
  uint8_t from_game = 0;
};
extern SaveLoadScreenStateBlock SaveLoadScreenState;

// The file number of slot index n (0-119): 1-100, 801-810, 901-910.
int32_t SaveFileNumberOf(int32_t index);
// The label of slot index n: "%02d:%s", "Auto%02d:%s", "Quick%02d:%s".
std::u16string SaveSlotLabel(int32_t index, std::u16string_view caption);
// The date and play-time lines of a slot.
std::u16string SaveDateText(const SaveSlotInfo& info);
std::u16string SavePlayTimeText(uint32_t ms);

void LoadSavePage(int32_t page);
void PutSaveThumbnail(int32_t slot, const uint8_t* pixels);
void SetSavePageTabs(int32_t hovered_button, int32_t page);
void SetSaveSlotFrames(int32_t page, int32_t hovered_slot);
void DrawSaveSlotTexts(int32_t page);

// load 1 load mode, 0 save mode; from_game 1 opened during play. 0 a load succeeded; -1 back or
// a failed load; -2 back to the title (confirmed); -3 quit (confirmed).
int32_t RunSaveLoadScreen(int32_t load, int32_t from_game);
// The in-game entry: freezes the scene (stage snapshot, thumbnail, parts snapshot) around the
// screen, and afterwards raises the title return, quits, or restores the scene. Its result.
int32_t OpenSaveLoadScreen(int32_t load);

// The quick ring of the waits: -1 declined, else SaveGame's result (sound 10001 after it).
int32_t QuickSave();
// 1 only when the newest quick save was loaded; 0 declined, none, or the load failed.
int32_t QuickLoad();

}  // namespace velmora
