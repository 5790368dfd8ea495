// The event movie command on the stage frame harness, with real movie textures on the recording
// device: what each form of bg_movie shows and records, the wait for a running movie, and the
// background rebuilt from a recorded movie form.
#include "stage/stage_movie.h"

#include <gtest/gtest.h>

#include <cstring>

#include "app/direct3d.h"
#include "base/ustring.h"
#include "files/paths.h"
#include "graphics/renderer_batch.h"
#include "graphics/visual_slots.h"
#include "movie/movie_texture.h"
#include "platform/d3d_recording.h"
#include "savedata/cg_table.h"
#include "savedata/system_data.h"
#include "stage_harness.h"

namespace velmora {
namespace {

// Runs bg_movie scripts and compares three places afterwards: the number recorded in VmState, the
// visual in the slot table and the background part. The command leaves its new visual in slot 36
// while the part already names slot 4; a rebuild from the record ends with the visual in slot 4
// and slot 36 empty. MovieIn tells a movie from a still in either slot. Tests that need a running
// movie for the wait, or a clean slot table for a rebuild, prepare the slots by hand.
class StageMovieTest : public test::StageTest {
 protected:
  // The graphics system has to be chosen before Initialize, which creates the device on it. The
  // slot table becomes current before any script runs, so the commands and the tests look at the
  // same visuals.
  void SetUp() override {
    StageTest::SetUp();
    previous_ = GetBaseDirectory();
    SetBaseDirectory(Utf8ToUtf16(VELMORA_MOVIE_FIXTURES));
    d3d_ = CDirect3D::GetInstance();
    d3d_->UseGraphicsSystem(std::make_shared<RecordingGraphicsSystem>());
    ASSERT_EQ(d3d_->Initialize(RenderWindow{}), 0);
    CVisualSlots::SetCurrent(&slots_);
    InstallMovieTextures();
    InstallStageMovieCommands();
  }
  // The visuals are released while the device still exists, since their textures come from it;
  // only then is the device let go and the previous base directory put back.
  void TearDown() override {
    SetMovieTextureOpener(nullptr);
    CVisualSlots::SetCurrent(nullptr);
    for (int i = 0; i < kVisualSlotCount; ++i) slots_.Release(i);
    d3d_->Release();
    d3d_->UseGraphicsSystem(nullptr);
    SetBaseDirectory(previous_);
    StageTest::TearDown();
  }
  // Null means either an empty slot or a visual without a movie texture. A test that must tell
  // these apart also checks slots_.Get.
  std::shared_ptr<CMovieTexture> MovieIn(int slot) {
    std::shared_ptr<CVisual> v = slots_.Get(slot);
    return v ? std::dynamic_pointer_cast<CMovieTexture>(v->GetTexture()) : nullptr;
  }

  CVisualSlots slots_;

 private:
  std::u16string previous_;
  std::shared_ptr<CDirect3D> d3d_;
};

TEST_F(StageMovieTest, AMovieBecomesTheBackgroundAndIsRecordedInItsForm) {
  const struct {
    const char* script;
    uint32_t recorded;
    bool loops;
  } cases[] = {
      {"bg_movie 1", MovieForm(true, 1, 1), true},
      {"bg_movie 1, 7", MovieForm(true, 1, 7), true},
      {"bg_movie 1, lit(7), mode(2)", MovieForm(false, 1, 7), false},
      // Mode 3 loops now but is recorded as played once.
      {"bg_movie 1, lit(7), mode(3)", MovieForm(false, 1, 7), true},
      // A still of the gallery.
      {"bg_movie 1, 505", MovieForm(true, 1, 505), true},
  };
  for (const auto& c : cases) {
    Fresh();
    // A value other than 0, so that the check below proves the command clears the filter.
    VmState.VisualColorFilters[4] = 2;
    // The gallery marks the still seen, as a skip across the command does.
    SystemDataBlock expected = SystemData;
    // Marked on a copy, and the whole bit array is compared, so a mark missing or one too many
    // both fail.
    MarkCgSeen(expected, static_cast<int32_t>(MovieFormStill(c.recorded)));
    Run(std::string(c.script) + "\nend");
    EXPECT_EQ(std::memcmp(SystemData.CgSeenBits, expected.CgSeenBits, sizeof expected.CgSeenBits), 0) << c.script;
    EXPECT_EQ(VmState.VisualImageNumbers[4], c.recorded) << c.script;
    EXPECT_EQ(VmState.VisualColorFilters[4], 0) << c.script;
    std::shared_ptr<CMovieTexture> movie = MovieIn(36);
    ASSERT_TRUE(movie) << c.script << "\n" << log.Dump();
    EXPECT_TRUE(movie->IsPlaying()) << c.script;
    EXPECT_EQ(movie->Loops(), c.loops) << c.script;
    EXPECT_EQ(Part(BackgroundPart).used, 1);
    EXPECT_EQ(Part(BackgroundPart).slot, 4);
    EXPECT_EQ(Part(BackgroundPart).width, 800);
    EXPECT_EQ(PageTurnFlag, 0);
  }
  EXPECT_TRUE(IsCgSeen(SystemData, 0, 0)) << "picture 505";
}

TEST_F(StageMovieTest, TheSameMovieIsNotRestartedButCharactersAndOverlayGo) {
  Run("bg_movie 1\nend");
  // Holding the pointer keeps the first visual alive, so a reloaded one could not get the same
  // address and pass as unchanged.
  std::shared_ptr<CVisual> first = slots_.Get(36);
  ASSERT_TRUE(first);
  Show(1);
  Show(4, 0, 0, 77);
  VmState.VisualColorFilters[6] = 1;
  slots_.Set(6, std::make_shared<CVisual>());
  Run("bg_movie 1, 3\nend");
  EXPECT_EQ(slots_.Get(36), first) << "reloaded";
  // Only the still differs between the two commands, 1 and then 3: the record follows it although
  // the visual stays.
  EXPECT_EQ(VmState.VisualImageNumbers[4], MovieForm(true, 1, 3));
  EXPECT_EQ(VmState.VisualImageNumbers[1], 0u);
  EXPECT_EQ(VmState.VisualImageNumbers[6], 0u);
  EXPECT_EQ(VmState.VisualColorFilters[6], 0);
  EXPECT_EQ(Part(OverlayPicturePart).used, 0);
  EXPECT_FALSE(slots_.Get(6));

  KeepCharaFlag = 1;
  Show(2);
  Run("bg_movie 1\nend");
  EXPECT_EQ(VmState.VisualImageNumbers[2], 100u) << "kept";
  KeepCharaFlag = 0;
}

TEST_F(StageMovieTest, WithMoviesOffTheStillShowsOnceAndZeroRecordsPictureOne) {
  SystemData.BackgroundMovies = 0;
  EXPECT_GT(Run("bg_movie 1, 7\nend"), 0u) << "the cross-fade is waited for";
  EXPECT_FALSE(MovieIn(36)) << "no movie while movies are off";
  EXPECT_EQ(VmState.VisualImageNumbers[4], MovieForm(true, 1, 7));
  EXPECT_EQ(Run("bg_movie 1, 7\nend"), 0u) << "the same still again: nothing to show";
  EXPECT_EQ(Part(BackgroundPart).busy, 0) << "no transition started";

  SystemData.BackgroundMovies = 1;
  // Number 0 records the plain picture number 1, not a movie form, and takes no frames.
  EXPECT_EQ(Run("bg_movie 0\nend"), 0u);
  EXPECT_EQ(VmState.VisualImageNumbers[4], 1u) << "the state records the picture shown";
  EXPECT_EQ(Part(BackgroundPart).used, 1);
  EXPECT_EQ(Part(BackgroundPart).slot, 4);
}

TEST_F(StageMovieTest, AMissingMovieIsLoggedAndStillRecorded) {
  Run("bg_movie 99, 4\nend");
  EXPECT_TRUE(log.Contains(u"ムービー再生に失敗")) << log.Dump();
  ASSERT_TRUE(slots_.Get(36)) << "the empty visual is the background all the same";
  // Passes both when the visual has no movie texture and when it has one that is not playing.
  EXPECT_FALSE(MovieIn(36) && MovieIn(36)->IsPlaying());
  EXPECT_EQ(VmState.VisualImageNumbers[4], MovieForm(true, 99, 4));
}

TEST_F(StageMovieTest, ANegativeNumberWaitsForTheRunningMovieUntilAClick) {
  EXPECT_EQ(Run("bg_movie -1\nend"), 0u) << "no movie: no wait";
  auto visual = std::make_shared<CVisual>();
  ASSERT_EQ(visual->OpenMovie(u"event/EMOV00001.mpg", true), 0);
  // Placed in slot 4, the slot the part shows, as if the movie had already been taken over from
  // slot 36.
  slots_.Set(4, visual);
  SetPart(BackgroundPart, 800, 600, 0, 0, 4, 0, 0);
  VmState.VisualImageNumbers[4] = MovieForm(true, 1, 1);
  host.input[6].left = true;
  EXPECT_EQ(Run("bg_movie -1\nend"), 6u);
  EXPECT_TRUE(MovieIn(4)->IsPlaying()) << "the movie goes on";
  EXPECT_EQ(VmState.VisualImageNumbers[4], MovieForm(true, 1, 1)) << "the state is kept";
  // Input is keyed by the running frame count, not by frames of this wait: 6 frames have passed,
  // so a press at frame 10 ends the wait after 4.
  host.input[10].pressed.insert(ActionDecide);
  EXPECT_EQ(Run("bg_movie -1\nend"), 4u);
  SkipMode = 1;
  EXPECT_EQ(Run("bg_movie -1\nend"), 1u) << "one frame, then skip mode ends it";
  SkipMode = 0;
}

TEST_F(StageMovieTest, TheRebuildPlaysARecordedMovieOrShowsItsStill) {
  const struct {
    const char* name;
    uint8_t movies;
    uint32_t number;
    bool movie;
    bool loops;
  } cases[] = {
      {"looping movie", 1, MovieForm(true, 1, 5), true, true},
      {"movie once", 1, MovieForm(false, 2, 5), true, false},
      {"movies off", 0, MovieForm(true, 1, 5), false, false},
      {"missing file", 1, MovieForm(true, 99, 5), false, false},
      // A plain picture is movie 0, never "event\EMOV00000.mpg".
      {"plain picture", 1, 5, false, false},
  };
  for (const auto& c : cases) {
    SystemData.BackgroundMovies = c.movies;
    // Emptied for each case, so a movie left by the previous one cannot pass for a rebuilt one.
    for (int i = 0; i < kVisualSlotCount; ++i) slots_.Release(i);
    RebuildBackgroundFromState(c.number, 0);
    std::shared_ptr<CMovieTexture> movie = MovieIn(4);
    EXPECT_EQ(movie != nullptr, c.movie) << c.name;
    if (movie) {
      EXPECT_TRUE(movie->IsPlaying()) << c.name;
      EXPECT_EQ(movie->Loops(), c.loops) << c.name;
    }
    EXPECT_FALSE(slots_.Get(36)) << c.name << ": committed";
  }
  // The number is padded with zeros to five digits, 12 giving 00012.
  EXPECT_EQ(EventMoviePath(12), u"event\\EMOV00012.mpg");
}

}  // namespace
}  // namespace velmora
