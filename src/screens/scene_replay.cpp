// The scene replay's table, its screens and the arming and disarming of a replay.
#include "screens/scene_replay.h"

#include "base/log.h"
#include "graphics/parts_table.h"
#include "savedata/system_data.h"
#include "screens/confirm.h"
#include "screens/screen_host.h"
#include "screens/screen_services.h"
#include "screens/system_bar.h"
#include "script/script_file.h"
#include "script/vm_state.h"

namespace velmora {

// Lets the player pick a story scene already reached and turns the pick into a running script.
// RunSceneReplay goes from category selection to a category page; the page's Choose calls
// StartReplayScene, whose ReplayModeFlag tells the loop to load the script and leave. The flag
// stays set after leaving, so the next call takes it as a return, skips the selection and lets the
// page disarm first. Category, page and cursor are globals so that they outlast the replayed
// script.
const ReplayCategoryEntries ReplaySceneTable[kReplayCategories] = {
    {8, {{7, 21, 50}, {13, 22, 50}, {17, 23, 50}, {19, 24, 50}, {51, 25, 50}, {54, 26, 50}, {56, 27, 50}, {56, 28, 51}}},
    {7, {{20, 29, 50}, {23, 30, 50}, {24, 31, 50}, {25, 32, 50}, {58, 33, 50}, {63, 34, 50}, {63, 35, 51}}},
    {7, {{4, 36, 50}, {7, 37, 51}, {26, 38, 50}, {30, 39, 50}, {65, 40, 50}, {66, 41, 50}, {70, 42, 50}}},
    {9,
     {{32, 43, 50}, {37, 44, 50}, {38, 45, 50}, {38, 46, 51}, {73, 47, 50}, {73, 48, 51}, {77, 49, 50}, {77, 50, 51},
      {77, 51, 52}}},
    {8, {{39, 52, 50}, {42, 53, 50}, {43, 54, 50}, {44, 55, 50}, {45, 56, 50}, {79, 57, 50}, {80, 58, 50}, {83, 59, 50}}},
    {8, {{8, 60, 50}, {47, 61, 50}, {49, 62, 50}, {85, 63, 50}, {85, 64, 51}, {86, 65, 50}, {89, 66, 50}, {89, 67, 51}}},
    {2, {{1, 68, 50}, {11, 69, 50}}},
};

uint32_t ReplayModeFlag = 0;
int8_t ReplayCategory = 0;
int8_t ReplayPage = 0;
int32_t ReplayCursorColumn = -1;
int32_t ReplayCursorRow = -1;
GalleryGridShape ReplayGrid{};
uint8_t ReplaySavedByte = 0;

namespace {

constexpr int32_t kBackdropSlot = 1;
constexpr int32_t kSideSlot = 4;
constexpr int32_t kThumbSlot = 6;
// Counts of int32_t entries, not bytes: they bound the table's byte indices into Globals and
// Locals.
constexpr int32_t kGlobals = static_cast<int32_t>(sizeof(SystemDataBlock::Globals) / sizeof(int32_t));
constexpr int32_t kLocals = static_cast<int32_t>(sizeof(VmStateBlock::Locals) / sizeof(int32_t));

ReplayScriptLoader g_loader = nullptr;

bool ValidCategory(int32_t c) { return c >= 0 && c < kReplayCategories; }

// The bound is tested before the array is read; an index outside Globals counts as not seen.
bool SceneSeen(const ReplayScene& s) { return s.SeenGlobal < kGlobals && SystemData.Globals[s.SeenGlobal] != 0; }

// Buttons 4 to 7 are quick save, quick load, save and load in kSystemBarActions; they are off
// while a replay runs.
void SetBarButtons(uint8_t enabled) {
  for (int i = 4; i <= 7; ++i) SystemBarState.Enabled[i] = enabled;
}

// Back from a replay: the flag, the markers and the borrowed settings bytes as before.
void Disarm() {
  ReplayModeFlag = 0;
  // 50 to 52 are all the markers the table uses, so clearing the three needs no record of which
  // one was set.
  for (int i = 50; i <= 52; ++i) VmState.Locals[i] = 0;
  VmState.ReplayMode = 0;
  SystemData.Reserved2253[0] = SystemData.Reserved2253[1] = ReplaySavedByte;
  ReplaySavedByte = 0;
}

// Binds the grid page to one category. The base class gets pointers to the global page and cursor,
// the same ones StartReplayScene reads to find the chosen scene.
class CReplayPage final : public CGridPage {
 public:
  explicit CReplayPage(int32_t category) : category_(category) {
    Count = ReplaySceneTable[category].Count;
    Page = &ReplayPage;
    Column = &ReplayCursorColumn;
    Row = &ReplayCursorRow;
    Grid = &ReplayGrid;
    TitleY = kReplayTitleY;
    Dim = 128;
    RestartRepeatOnHover = true;
  }
  // Result of the last Choose; RunReplayCategoryPage reads it after Run to pick the fade length.
  bool armed = false;

 protected:
  // k is the place on the page, i the scene. The screen has three columns but the thumbnail sheet
  // four: k = 5 is drawn at (648, 200) from source (128, 96). A scene not yet seen gets a fixed
  // image from the gallery sheet.
  void SetTile(int32_t k, int32_t i) override {
    const int part = kGalleryTileFirst + k;
    const int16_t x = static_cast<int16_t>(364 + 142 * (k % 3)), y = static_cast<int16_t>(90 + 110 * (k / 3));
    if (i < 0 || i >= Count) ClearPart(part);
    else if (SceneSeen(ReplaySceneTable[category_].Scenes[i]))
      SetPart(part, 128, 96, x, y, kThumbSlot, static_cast<int16_t>(128 * (k % 4)), static_cast<int16_t>(96 * (k / 4)));
    else SetPart(part, 128, 96, x, y, kGallerySheetSlot, 0, 266);
  }
  bool Choose() override {
    armed = StartReplayScene();
    return armed;
  }
  // Whole percent, rounded down: 5 of 8 seen gives 62.
  int32_t Percent() const override { return Count > 0 ? CountSeenReplayScenes(category_) * 100 / Count : 0; }

 private:
  int32_t category_;
};

}  // namespace

void SetReplayScriptLoader(ReplayScriptLoader loader) { g_loader = loader; }

bool SceneReplayArmed() { return ReplayModeFlag != 0; }

int32_t CountSeenReplayScenes(int32_t category) {
  if (!ValidCategory(category)) return 0;
  int32_t n = 0;
  const ReplayCategoryEntries& c = ReplaySceneTable[category];
  for (int32_t i = 0; i < c.Count; ++i) n += SceneSeen(c.Scenes[i]);
  return n;
}

// Every check comes before the first write, so a refusal leaves the VM and the settings bytes as
// they were. Arming only stores the script number; RunSceneReplay loads it.
bool StartReplayScene() {
  if (!ValidCategory(ReplayCategory)) return false;
  const ReplayCategoryEntries& c = ReplaySceneTable[ReplayCategory];
  if (ReplayCursorColumn < 0 || ReplayCursorColumn > 2 || ReplayCursorRow < 0 || ReplayCursorRow > 3) return false;
  // On page 0, row 2 and column 1 give entry 7, the last of a category of 8; column 2 gives 8,
  // which the next test refuses.
  const int32_t i = kGalleryTiles * ReplayPage + 3 * ReplayCursorRow + ReplayCursorColumn;
  if (i < 0 || i >= c.Count) return false;
  const ReplayScene& s = c.Scenes[i];
  // The seen test comes first, so the player is asked only about a scene that can start.
  if (!SceneSeen(s) || !ConfirmAction(kConfirmSceneReplay)) return false;
  VmState.ScriptNo = s.Script;
  static_assert(kLocals > 0xFF, "every marker byte names a local");
  // Entries can share a script: 77 is listed with markers 50, 51 and 52, and only the marker tells
  // the script which scene is meant.
  VmState.Locals[s.MarkerLocal] = 1;
  ReplayModeFlag = 1;
  VmState.ReplayMode = 1;
  // Saved before the next line zeroes it, because Disarm restores from this copy.
  ReplaySavedByte = SystemData.Reserved2253[1];
  SystemData.Reserved2253[0] = SystemData.Reserved2253[1] = 0;
  return true;
}

int32_t RunReplayCategorySelect() { return RunCategorySelect(kReplaySelectBackdrop, kReplayTitleY, ReplayCategory); }

void RunReplayCategoryPage(int32_t category) {
  IScreenServices& s = ScreenServices();
  // After a replay the argument is ignored and page and cursor stay; a fresh entry starts on page
  // 0 with no tile chosen.
  if (ReplayModeFlag) {
    Disarm();
  } else {
    if (!ValidCategory(category)) return;
    ReplayCursorColumn = ReplayCursorRow = -1;
    ReplayPage = 0;
    ReplayCategory = static_cast<int8_t>(category);
  }
  // The return path has not checked the stored category, so it is bounded here before it indexes
  // the table.
  const int32_t c = ValidCategory(ReplayCategory) ? ReplayCategory : 0;
  ReplayCategory = static_cast<int8_t>(c);
  if (ReplayPage < 0 || ReplayPage >= GalleryPageCount(ReplaySceneTable[c].Count)) ReplayPage = 0;
  ReplayGrid = ComputeGridShape(ReplaySceneTable[c].Count, ReplayPage);
  s.LoadPicture(kBackdropSlot, 30050 + c);
  s.LoadPicture(kSideSlot, 30060 + c);
  s.LoadPicture(kThumbSlot, 30080 + c);
  CReplayPage page(c);
  // This exit skips the fade and the releases; RunSceneReplay releases the same slots when it
  // ends.
  if (!page.Run(false)) return;
  s.FadeScreen(0, 255, page.armed ? 60 : 20);
  ClearPartsTable();
  s.ReleaseSlot(kBackdropSlot);
  s.ReleaseSlot(kSideSlot);
  s.ReleaseSlot(kThumbSlot);
}

void RunSceneReplay() {
  IScreenServices& s = ScreenServices();
  ResetGalleryEnded();
  bool back = ReplayModeFlag != 0;
  if (back) SetBarButtons(1);
  s.LoadPicture(kGallerySheetSlot, kGallerySheet);
  for (;;) {
    if (!back) {
      const int32_t c = RunReplayCategorySelect();
      if (c < 0 || GalleryEnded()) break;
      RunReplayCategoryPage(c);
    } else {
      // The page disarms what came back and keeps its place.
      back = false;
      RunReplayCategoryPage(ReplayCategory);
    }
    if (GalleryEnded()) break;
    if (!ReplayModeFlag) continue;
    const int32_t r = g_loader ? g_loader(VmState.ScriptNo) : LoadScriptFile(VmState.ScriptNo);
    if (r == 0) {
      // Done only once the script is loaded. ReplayModeFlag stays set here, which is how the next
      // call knows it is a return.
      SetBarButtons(0);
      break;
    }
    // A scene that cannot be loaded is not replayed: the same page again, disarmed there.
    Log(u"RunSceneReplay >> シーン %u が読み込めない", static_cast<uint32_t>(VmState.ScriptNo));
    TitleReturnRequest = 0;
    back = true;
  }
  for (int32_t slot : {kBackdropSlot, kSideSlot, kThumbSlot, kGallerySheetSlot}) s.ReleaseSlot(slot);
}

}  // namespace velmora
