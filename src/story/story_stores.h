// A copy of the story's stores (the backlog with its record under construction, and the scene
// list with what live play had at each snapshot), taken before a rewind, a replay or a skip and put
// back when it fails, so the player keeps what the failed run would have cut.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "script/operands.h"
#include "script/vm_state.h"
#include "story/history.h"

namespace velmora {

struct StoryStoresCopy {
  std::vector<HistoryRecord> Records;
  uint32_t CanvasHeight = 0;
  HistoryRecord Pending{};
  std::vector<VmStateBlock> Scenes;
  std::vector<std::optional<SnapshotContext>> Contexts;
  std::vector<std::optional<HistoryRecord>> ScenePending;
};

StoryStoresCopy CopyStoryStores();
// The stores as they were in `copy`, and the scene index rebuilt from the records.
void PutBackStoryStores(const StoryStoresCopy& copy);

}  // namespace velmora
