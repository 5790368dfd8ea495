// The scene replay: the story scenes reached in any play, in seven categories of twelve-tile
// pages; choosing a seen one arms a replay, loads its script and hands it to the main loop, and
// the title dispatcher comes back to the same page afterwards.
//
// Binding at start-up (main thread): MainLoopHooks.ReplayModeOn := SceneReplayArmed. The title
// reaches RunSceneReplay through ScreenDestinations, and the screens ask SceneReplayArmed through
// ReplayModeOn (screens/screen_services.h).
#pragma once
#include <cstdint>

#include "screens/cg_gallery.h"

namespace velmora {

struct ReplayScene {
  uint16_t Script;     // script number
  uint8_t SeenGlobal;  // SystemDataBlock.Globals entry: not 0 = reached
  uint8_t MarkerLocal; // VmStateBlock.Locals entry set to 1 before the replay
};
static_assert(sizeof(ReplayScene) == 4);

constexpr int32_t kReplayCategories = 7;
constexpr int32_t kReplayCategoryCapacity = 9;
struct ReplayCategoryEntries {
  int32_t Count;
  ReplayScene Scenes[kReplayCategoryCapacity];
};
extern const ReplayCategoryEntries ReplaySceneTable[kReplayCategories];

extern uint32_t ReplayModeFlag;
extern int8_t ReplayCategory;
extern int8_t ReplayPage;
extern int32_t ReplayCursorColumn;
extern int32_t ReplayCursorRow;
extern GalleryGridShape ReplayGrid;
extern uint8_t ReplaySavedByte;

constexpr int32_t kReplaySelectBackdrop = 30045;

// The script loader of an armed replay (LoadScriptFile unless replaced; 0 loaded).
using ReplayScriptLoader = int32_t (*)(uint16_t script);
void SetReplayScriptLoader(ReplayScriptLoader loader);

bool SceneReplayArmed();
int32_t CountSeenReplayScenes(int32_t category);
void RunSceneReplay();
int32_t RunReplayCategorySelect();
void RunReplayCategoryPage(int32_t category);
// Arms the replay of the cursor's entry after asking; false when it is not seen, not there, or
// the player declined.
bool StartReplayScene();

}  // namespace velmora
