// The look-ahead on its worker thread (ThreadSanitizer preset: label threads): the frame step
// runs on the main thread while the worker runs, the state comes back after the join, and an
// object destroyed mid-run stops and joins its worker before its script copy goes.
#include <atomic>

#include "graphics/particles.h"
#include "lookahead_fixture.h"

namespace velmora::test {
namespace {

using LookaheadThreadTest = LookaheadTest;

TEST_F(LookaheadThreadTest, SearchRunsOnTheWorkerAndCopiesTheStateBack) {
  Load("set L1, 5\nmsg \"a\"\nparticle1_start 2\nchoice_add c, \"x\"\nchoice_menu\nc:\nend");
  VmState.Particles.Kind = 0;
  CSearchScript search;
  search.Setup(CSearchScript::SkipAhead);
  EXPECT_EQ(search.Search(VmState), 0);
  EXPECT_EQ(search.Outcome(), SearchOutcome::Reached);
  EXPECT_EQ(search.Running, 0);
  EXPECT_EQ(PreparedRuns(), 1);
  EXPECT_EQ(VmState.Locals[1], 5);
  EXPECT_EQ(VmState.AtChoice, 1);
  EXPECT_EQ(VmState.Particles.Kind, 1);
  // A running effect has its geometry after the copy-back.
  EXPECT_NE(ParticleGeometry(), nullptr);
  FreeParticleGeometry();
}

TEST_F(LookaheadThreadTest, TheProgramEndingStopsAnEndlessRun) {
  Load("top:\nadd L1, 1\njump top");
  host.end_at = 50;
  CSearchScript search;
  search.Setup(CSearchScript::SkipAhead);
  search.Search(VmState);
  EXPECT_EQ(search.Outcome(), SearchOutcome::Stopped);
  EXPECT_EQ(search.Running, 0);
}

TEST_F(LookaheadThreadTest, DestroyingTheObjectMidRunJoinsTheWorkerFirst) {
  Load("top:\nadd L1, 1\njump top");
  for (int i = 0; i < 20; ++i) {
    auto search = std::make_unique<CSearchScript>();
    search->Setup(CSearchScript::SkipAhead);
    std::memcpy(&search->State, &VmState, sizeof VmState);
    ASSERT_EQ(search->Start(), 0);
    std::this_thread::yield();
    search.reset();  // stops and joins; ASan and TSan see any use of the freed copy
  }
}

TEST_F(LookaheadThreadTest, ATitleReturnAskedElsewhereEndsTheRun) {
  Load("top:\nadd L1, 1\njump top");
  host.on_frame = [](uint32_t frame) {
    if (frame == 20) TitleReturnRequest = 1;
    std::this_thread::yield();
  };
  CSearchScript search;
  search.Setup(CSearchScript::SkipAhead);
  search.Search(VmState);
  EXPECT_EQ(search.Outcome(), SearchOutcome::StoryEnded);
}

}  // namespace
}  // namespace velmora::test
