// The full-screen movie player without a drawing device: the results of Play and SetVolume, the
// end of a movie, and PlayMovie of the engine waits ending on a click or at the movie's end.
#include "movie/movie.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "app/app_harness.h"
#include "app/engine_waits.h"
#include "base/ustring.h"
#include "files/paths.h"
#include "movie/movie_com.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

class FolderOfMovies {
 public:
  FolderOfMovies() : previous_(GetBaseDirectory()) { SetBaseDirectory(Utf8ToUtf16(VELMORA_MOVIE_FIXTURES)); }
  ~FolderOfMovies() { SetBaseDirectory(previous_); }

 private:
  std::u16string previous_;
};

TEST(MovieTest, PlayResultsAndVolumeAnswers) {
  FolderOfMovies folder;
  test::LogCapture log;
  CMovie movie;
  movie.UseAudioDevice(nullptr);
  EXPECT_EQ(movie.SetVolume(50), 1) << "idle";
  const struct {
    const char16_t* name;
    int32_t play;
    int32_t state;
    int32_t volume;
  } cases[] = {
      {u"MOV\\MOV00001.xyz", 1, CMovie::kOpening, 2},
      {u"MOV\\MOV00001", 1, CMovie::kOpening, 2},
      {u"MOV\\MOV00009.mpg", 3, CMovie::kOpening, 2},
      {u"MOV\\MOV00002.mpg", 0, CMovie::kPlaying, 2},  // video only
      {u"MOV\\MOV00001.MPG", 0, CMovie::kPlaying, 0},  // the extension in any case
  };
  for (const auto& c : cases) {
    EXPECT_EQ(movie.Play(c.name), c.play) << Utf16ToUtf8(c.name);
    EXPECT_EQ(movie.State(), c.state) << Utf16ToUtf8(c.name);
    EXPECT_EQ(movie.SetVolume(50), c.volume) << Utf16ToUtf8(c.name);
    EXPECT_EQ(movie.IsPlaying(), c.play == 0) << Utf16ToUtf8(c.name);
    movie.Stop();
    EXPECT_EQ(movie.State(), CMovie::kIdle);
    EXPECT_FALSE(movie.IsPlaying());
  }
  EXPECT_TRUE(log.Contains(u"CMovie::Play >> フォーマットが不明です"));
}

TEST(MovieTest, BrokenMoviesAreLoggedAndACutOnePlaysToItsCutAndIsTold) {
  test::TempDir dir;
  std::ifstream in(std::string(VELMORA_MOVIE_FIXTURES) + "/MOV/MOV00001.mpg", std::ios::binary);
  const std::vector<char> good((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(good.size(), 4096u);
  std::filesystem::create_directories(dir.path() / "MOV");
  auto write = [&](const char* name, const std::vector<char>& bytes) {
    std::ofstream out(dir.path() / "MOV" / name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  };
  write("MOV00007.mpg", std::vector<char>(good.begin(), good.begin() + 40));
  std::vector<char> garbage(8000);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 131 + 7);
  write("MOV00008.mpg", garbage);
  // Cut inside one of its packs (a cut between two packs leaves a shorter movie whole: the system
  // stream has no length to miss).
  write("MOV00006.mpg", std::vector<char>(good.begin(), good.begin() + static_cast<long>(good.size() / 4 + 700)));
  write("MOV00005.mpg", good);
  const std::u16string previous = GetBaseDirectory();
  SetBaseDirectory(Utf8ToUtf16(dir.str()));
  test::LogCapture log;
  CMovie movie;
  movie.UseAudioDevice(nullptr);
  for (const char16_t* name : {u"MOV\\MOV00007.mpg", u"MOV\\MOV00008.mpg"}) {
    EXPECT_EQ(movie.Play(name), 3) << Utf16ToUtf8(name);
    EXPECT_FALSE(movie.IsPlaying());
    movie.Stop();
  }
  EXPECT_TRUE(log.Contains(u"CMovie::Play >> ムービーを開けません")) << log.Dump();
  ASSERT_EQ(movie.Play(u"MOV\\MOV00006.mpg"), 0);
  const auto start = std::chrono::steady_clock::now();
  while (movie.IsPlaying() && std::chrono::steady_clock::now() - start < 60s) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(movie.IsPlaying()) << "the cut movie did not end";
  EXPECT_TRUE(log.Contains(u"CMovie::IsPlaying >> ムービーが途中で切れています (MOV\\MOV00006.mpg)")) << log.Dump();
  movie.Stop();
  // The whole movie plays to its end without a word of a cut.
  log.Clear();
  ASSERT_EQ(movie.Play(u"MOV\\MOV00005.mpg"), 0);
  const auto whole = std::chrono::steady_clock::now();
  while (movie.IsPlaying() && std::chrono::steady_clock::now() - whole < 60s) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(movie.IsPlaying()) << "the whole movie did not end";
  EXPECT_FALSE(log.Contains(u"途中で切れています")) << log.Dump();
  movie.Stop();
  SetBaseDirectory(previous);
}

TEST(MovieTest, PercentsBecomeMillibels) {
  const struct {
    int32_t percent;
    int32_t millibels;
  } cases[] = {{-5, -10000}, {0, -10000}, {1, -4000}, {50, -602}, {99, -8}, {100, 0}, {150, 0}};
  for (const auto& c : cases) EXPECT_EQ(MoviePercentToMillibels(c.percent), c.millibels) << c.percent;
}

TEST(MovieTest, IsPlayingTurnsFalseWithinTheMoviesLength) {
  FolderOfMovies folder;
  const uint32_t before = MovieComCount;
  CMovie movie;
  EXPECT_EQ(MovieComCount, before + 1);
  movie.UseAudioDevice(nullptr);
  ASSERT_EQ(movie.Play(u"MOV/MOV00001.mpg"), 0);
  const auto start = std::chrono::steady_clock::now();
  while (movie.IsPlaying() && std::chrono::steady_clock::now() - start < 60s) std::this_thread::sleep_for(10ms);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 1000ms) << "30 frames at 25 per second";
  EXPECT_FALSE(movie.IsPlaying());
  EXPECT_EQ(movie.State(), CMovie::kPlaying) << "the caller stops it";
  movie.Stop();
}

// The application's movie calls bound to a real player, as the program binds them.
class MovieParts : public test::RecordingParts {
 public:
  CMovie* CreateMovie() override {
    auto* movie = new CMovie();
    movie->UseAudioDevice(nullptr);
    player = movie;
    return movie;
  }
  void DeleteMovie(CMovie* movie) override {
    delete movie;
    player = nullptr;
  }
  bool MoviePlaying() override { return player && player->State() == CMovie::kPlaying; }
  int32_t MoviePlay(const std::u16string& name) override { return player->Play(name); }
  void MovieSetVolume(int32_t percent) override { player->SetVolume(percent); }
  bool MovieIsPlaying() override {
    const bool playing = player->IsPlaying();
    playing_answers += playing;
    return playing;
  }
  void MovieStop() override { player->Stop(); }

  CMovie* player = nullptr;
  int32_t playing_answers = 0;
};

TEST(PlayMovieTest, AClickEndsTheMovieAndOtherwiseItPlaysToItsEnd) {
  test::AppHarness h;
  auto parts = std::make_shared<MovieParts>();
  h.parts = parts;
  CAppCore& app = h.Start();
  FolderOfMovies folder;  // after the start-up, which takes the working directory
  ASSERT_NE(parts->player, nullptr);
  parts->OnTick = [&] {
    if (parts->Ticks == 5) h.windows->Queue({MsgKind::LButtonDown, 0, 400, 300});
    EXPECT_EQ(parts->Renders, 0) << "the frame is not drawn while the movie plays";
  };
  PlayMovie(1);
  // The click at tick 5 ends it within a tick or two; played through, its 1.2 s would take dozens.
  EXPECT_LE(parts->Ticks, 8) << "the click did not end it";
  EXPECT_GE(parts->playing_answers, 5);
  EXPECT_EQ(parts->player->State(), CMovie::kIdle);
  EXPECT_EQ(app.Window.CursorShown, 1);

  parts->OnTick = nullptr;
  parts->Ticks = 0;
  const auto start = std::chrono::steady_clock::now();
  PlayMovie(2);  // ten frames: 0.4 s, never faster
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  EXPECT_EQ(parts->player->State(), CMovie::kIdle);

  parts->Ticks = 0;
  PlayMovie(9);  // no such entry: stopped at once
  EXPECT_EQ(parts->Ticks, 0);
  EXPECT_EQ(parts->player->State(), CMovie::kIdle);
}

}  // namespace
}  // namespace velmora
