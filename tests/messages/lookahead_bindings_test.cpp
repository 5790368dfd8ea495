// The look-ahead's hooks over the real backlog and snapshot list: the rewind's cut of the backlog
// with its canvas height and scene index, and the stores put back after a failed replay.
#include <gtest/gtest.h>

#include <cstring>

#include "lookahead/search_script.h"
#include "messages/lookahead_bindings.h"
#include "story/scene_list.h"
#include "story/history.h"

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

class LookaheadBindingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TheHistory.Clear();
    TheSceneList.Clear();
    InstallLookaheadHooks();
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
    SetLookaheadHooks({});
    TheHistory.Clear();
    TheSceneList.Clear();
  }
};

TEST_F(LookaheadBindingsTest, TheCutKeepsTheRecordsBeforeTheSnapshotAndRebuildsTheIndex) {
  const LookaheadHooks& h = GetLookaheadHooks();
  LookaheadRecordPlace place;
  ASSERT_TRUE(h.HistoryPlaceAt(4, place));
  EXPECT_EQ(place.Kind, kHistoryChoice);
  EXPECT_FALSE(h.HistoryPlaceAt(5, place));
  h.CutHistory(0);
  ASSERT_EQ(TheHistory.Records.size(), 2u);
  EXPECT_EQ(TheHistory.CanvasHeight, 40u);
  // No record of a cut index that is not there: nothing is erased.
  h.CutHistory(7);
  EXPECT_EQ(TheHistory.Records.size(), 2u);
  EXPECT_EQ(TheHistory.CanvasHeight, 40u);
}

TEST_F(LookaheadBindingsTest, SavedStoresComeBackWhole) {
  const LookaheadHooks& h = GetLookaheadHooks();
  h.SaveStores();
  h.KeepScenes(1);
  h.CutHistory(0);
  EXPECT_EQ(h.SceneCount(), 1);
  h.RestoreStores();
  EXPECT_EQ(h.SceneCount(), 2);
  EXPECT_EQ(TheHistory.Records.size(), 5u);
  EXPECT_EQ(TheHistory.CanvasHeight, 105u);
  VmStateBlock out;
  EXPECT_TRUE(h.SceneAt(1, out));
  EXPECT_FALSE(h.SceneAt(2, out));
  EXPECT_FALSE(h.SceneAt(-1, out));
}

// A snapshot the skip takes keeps what the run had then (its generator and globals) beside it,
// through a failed replay's put-back; the snapshots pushed without one have none.
TEST_F(LookaheadBindingsTest, ASnapshotsContextComesBackWithIt) {
  const LookaheadHooks& h = GetLookaheadHooks();
  SnapshotContext c;
  c.RandomState = 0xABCDu;
  c.Globals[3] = -7;
  h.PushSnapshot(VmStateBlock{}, c);
  h.SaveStores();
  h.KeepScenes(1);
  h.RestoreStores();
  SnapshotContext out;
  ASSERT_TRUE(h.SceneContextAt(2, out));
  EXPECT_EQ(out.RandomState, 0xABCDu);
  EXPECT_EQ(out.Globals[3], -7);
  EXPECT_FALSE(h.SceneContextAt(0, out));
  EXPECT_FALSE(h.SceneContextAt(3, out));
  EXPECT_FALSE(h.SceneContextAt(-1, out));
}

}  // namespace
}  // namespace velmora::test
