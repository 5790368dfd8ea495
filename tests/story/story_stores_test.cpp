// The story's stores under a rewind: the cut of the backlog with its canvas height and scene
// index, and the stores put back after a failed replay.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "story/history.h"
#include "story/scene_list.h"
#include "story/story_stores.h"

namespace velmora::test {
namespace {

HistoryRecord Record(int16_t scene, int32_t height, uint8_t kind, const char16_t* name = u"") {
  HistoryRecord r{};
  r.SceneIndex = scene;
  r.Height = height;
  r.Kind = kind;
  std::memcpy(r.Name, name, std::char_traits<char16_t>::length(name) * sizeof(char16_t));
  return r;
}

class StoryStoresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TheHistory.Clear();
    TheSceneList.Clear();
    // A damaged height (negative) counts as nothing rather than shrinking the canvas.
    TheHistory.Records = {Record(-1, 40, kHistoryMessage), Record(-1, -5, kHistorySceneTitle, u"One"),
                          Record(0, 30, kHistorySceneTitle, u"Two"), Record(0, 20, kHistoryMessage),
                          Record(1, 20, kHistoryChoice)};
    TheHistory.CanvasHeight = 105;
    VmStateBlock s{};
    TheSceneList.Push(s);
    TheSceneList.Push(s);
  }
  void TearDown() override {
    TheHistory.Clear();
    TheSceneList.Clear();
  }
};

TEST_F(StoryStoresTest, TheCutKeepsTheRecordsBeforeTheSnapshotAndRebuildsTheIndex) {
  ASSERT_EQ(TheHistory.Records.size(), 5u);
  EXPECT_EQ(TheHistory.Records[4].Kind, kHistoryChoice);
  TheHistory.CutFromScene(0);
  ASSERT_EQ(TheHistory.Records.size(), 2u);
  EXPECT_EQ(TheHistory.CanvasHeight, 40u);
  // The scene index holds the kept titles only.
  ASSERT_EQ(TheHistory.Index.Entries.size(), 1u);
  EXPECT_EQ(std::u16string(TheHistory.Index.Entries[0].Title), u"One");
  EXPECT_EQ(TheHistory.Index.Selected, -1);
  // No record of a cut index that is not there: nothing is erased.
  TheHistory.CutFromScene(7);
  EXPECT_EQ(TheHistory.Records.size(), 2u);
  EXPECT_EQ(TheHistory.CanvasHeight, 40u);
}

TEST_F(StoryStoresTest, SavedStoresComeBackWhole) {
  PendingHistoryRecord.HasName = 1;
  const StoryStoresCopy copy = CopyStoryStores();
  PendingHistoryRecord = HistoryRecord{};
  TheSceneList.KeepFirst(1);
  TheHistory.CutFromScene(0);
  EXPECT_EQ(TheSceneList.Count(), 1);
  PutBackStoryStores(copy);
  EXPECT_EQ(TheSceneList.Count(), 2);
  EXPECT_EQ(TheHistory.Records.size(), 5u);
  EXPECT_EQ(TheHistory.CanvasHeight, 105u);
  EXPECT_EQ(TheHistory.Index.Entries.size(), 2u);
  EXPECT_EQ(PendingHistoryRecord.HasName, 1);
  PendingHistoryRecord = HistoryRecord{};
}

// A snapshot the skip takes keeps what the run had then (its generator and globals) beside it,
// through a failed replay's put-back; the snapshots pushed without one have none.
TEST_F(StoryStoresTest, ASnapshotsContextComesBackWithIt) {
  SnapshotContext c;
  c.RandomState = 0xABCDu;
  c.Globals[3] = -7;
  TheSceneList.Push(VmStateBlock{}, &c);
  const StoryStoresCopy copy = CopyStoryStores();
  TheSceneList.KeepFirst(1);
  PutBackStoryStores(copy);
  const SnapshotContext* out = TheSceneList.ContextAt(2);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->RandomState, 0xABCDu);
  EXPECT_EQ(out->Globals[3], -7);
  EXPECT_EQ(TheSceneList.ContextAt(0), nullptr);
  EXPECT_EQ(TheSceneList.ContextAt(3), nullptr);
}

}  // namespace
}  // namespace velmora::test
