// The copy of the story's stores a failed run puts back.
#include "story/story_stores.h"

#include "story/scene_list.h"

namespace velmora {

// Holds the backlog and the scene list by value, so a run can change the live stores freely.
StoryStoresCopy CopyStoryStores() {
  StoryStoresCopy copy;
  copy.Records = TheHistory.Records;
  copy.CanvasHeight = TheHistory.CanvasHeight;
  copy.Pending = PendingHistoryRecord;
  copy.Scenes = TheSceneList.Entries;
  copy.Contexts = TheSceneList.Contexts;
  copy.ScenePending = TheSceneList.Pending;
  return copy;
}

void PutBackStoryStores(const StoryStoresCopy& copy) {
  TheHistory.Records = copy.Records;
  TheHistory.CanvasHeight = copy.CanvasHeight;
  PendingHistoryRecord = copy.Pending;
  // Contexts and Pending match Entries by index, so all three go back together.
  TheSceneList.Entries = copy.Scenes;
  TheSceneList.Contexts = copy.Contexts;
  TheSceneList.Pending = copy.ScenePending;
  // Must follow the Records assignment: the index is derived, not copied.
  TheHistory.RebuildIndex();
}

}  // namespace velmora
