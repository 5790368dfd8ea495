// The movie texture on the recording device: the frame formats, a movie played once keeps its
// last frame, a looping one comes back to its first, the failures of Open, and the visual that
// shows a movie.
#include "movie/movie_texture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "app/direct3d.h"
#include "base/ustring.h"
#include "files/paths.h"
#include "graphics/renderer_batch.h"
#include "graphics/visual.h"
#include "platform/d3d_recording.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

class MovieTextureTest : public ::testing::Test {
 protected:
  void Start(GraphicsConfig config = {}) {
    previous_ = GetBaseDirectory();
    SetBaseDirectory(Utf8ToUtf16(VELMORA_MOVIE_FIXTURES));
    system_ = std::make_shared<RecordingGraphicsSystem>(std::move(config));
    d3d_ = CDirect3D::GetInstance();
    d3d_->UseGraphicsSystem(system_);
    ASSERT_EQ(d3d_->Initialize(RenderWindow{}), 0);
  }
  void TearDown() override {
    SetMovieTextureOpener(nullptr);
    if (d3d_) {
      d3d_->Release();
      d3d_->UseGraphicsSystem(nullptr);
    }
    SetBaseDirectory(previous_);
  }

  // The colour of the staging texture's middle pixel as 0xRRGGBB (X8R8G8B8).
  static uint32_t Middle(const CMovieTexture& movie) {
    uint32_t v = 0;
    EXPECT_TRUE(movie.StagingPixel(movie.GetWidth() / 2, movie.GetHeight() / 2, &v));
    return v & 0xFFFFFF;
  }
  static bool Near(uint32_t a, uint32_t b) {
    for (int s : {0, 8, 16})
      if (std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)) > 24) return false;
    return true;
  }
  // Draw-time updates every 10 ms until `until` holds or the limit passes (a bound only a hang
  // misses, however busy the machine).
  template <typename F>
  static bool UpdateUntil(CMovieTexture& movie, F until, std::chrono::milliseconds limit = 60000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      movie.Update();
      if (until()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  test::LogCapture log_;
  std::u16string previous_;
  std::shared_ptr<RecordingGraphicsSystem> system_;
  std::shared_ptr<CDirect3D> d3d_;
};

TEST(MovieTexturePixels, RgbFramesBecomeA1R5G5B5) {
  const struct {
    uint8_t b, g, r;
    uint16_t expected;
  } cases[] = {
      {0, 0, 0, 0x8000},       {255, 255, 255, 0xFFFF}, {0, 0, 255, 0xFC00},
      {0, 255, 0, 0x83E0},     {255, 0, 0, 0x801F},     {24, 16, 8, 0x8000 | 1 << 10 | 2 << 5 | 3},
      {7, 7, 7, 0x8000},  // the low three bits are dropped
  };
  for (const auto& c : cases) {
    const uint8_t px[4] = {c.b, c.g, c.r, 0x12};
    EXPECT_EQ(MoviePixelToA1R5G5B5(px), c.expected) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

TEST_F(MovieTextureTest, APlayedOnceMovieStopsOnItsLastFrame) {
  Start();
  auto movie = std::make_shared<CMovieTexture>();
  ASSERT_EQ(movie->Open(u"event\\EMOV00001.mpg", false), 0) << log_.Dump();
  EXPECT_TRUE(movie->IsMovie());
  EXPECT_TRUE(movie->IsPlaying());
  EXPECT_EQ(movie->GetFormat(), kFormatX8R8G8B8);
  EXPECT_EQ(movie->GetUsage(), kUsageDynamic);
  EXPECT_EQ(movie->GetWidth(), 160u);
  EXPECT_EQ(movie->GetHeight(), 120u);
  // The first frame is in the staging texture before anything is drawn.
  EXPECT_TRUE(Near(Middle(*movie), 0xFF0000)) << std::hex << Middle(*movie);
  ASSERT_TRUE(UpdateUntil(*movie, [&] { return !movie->IsPlaying(); })) << "the movie did not end";
  EXPECT_TRUE(Near(Middle(*movie), 0x0000FF)) << std::hex << Middle(*movie);
  std::this_thread::sleep_for(100ms);
  movie->Update();
  EXPECT_FALSE(movie->IsPlaying());
  EXPECT_TRUE(Near(Middle(*movie), 0x0000FF)) << "the last frame stays";
}

TEST_F(MovieTextureTest, ALoopingMovieComesBackToItsFirstFrame) {
  Start();
  CMovieTexture movie;
  ASSERT_EQ(movie.Open(u"event/EMOV00001.mpg", true), 0) << log_.Dump();
  EXPECT_TRUE(movie.Loops());
  ASSERT_TRUE(UpdateUntil(movie, [&] { return Near(Middle(movie), 0x0000FF); }));
  ASSERT_TRUE(UpdateUntil(movie, [&] { return Near(Middle(movie), 0xFF0000); })) << "red did not come back";
  EXPECT_TRUE(movie.IsPlaying());
  movie.Close();
  EXPECT_FALSE(movie.IsPlaying());
  EXPECT_FALSE(movie.Loops());
}

// An event movie cut short plays to its cut, and the cut is told once with its name, however
// often a looping one passes it; a whole one says nothing.
TEST_F(MovieTextureTest, AnEventMovieCutShortIsToldOnce) {
  Start();
  std::ifstream in(std::string(VELMORA_MOVIE_FIXTURES) + "/event/EMOV00001.mpg", std::ios::binary);
  const std::vector<char> whole((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(whole.size(), 1000u);
  test::TempDir dir;
  const std::string cut_path = (dir.path() / "EMOV00009.mpg").string();
  {
    // Inside its video (the second half of its one pack is padding, which is no loss).
    std::ofstream out(cut_path, std::ios::binary);
    out.write(whole.data(), static_cast<std::streamsize>(whole.size() / 4));
  }
  const std::u16string cut = Utf8ToUtf16(cut_path);
  const std::u16string said = u"CMovieTexture >> ムービーが途中で切れています (" + cut + u")";
  for (bool loop : {false, true}) {
    SCOPED_TRACE(loop ? "looping" : "once");
    log_.Clear();
    CMovieTexture movie;
    ASSERT_EQ(movie.Open(cut, loop), 0) << log_.Dump();
    ASSERT_TRUE(UpdateUntil(movie, [&] { return log_.Contains(said); })) << log_.Dump();
    if (loop) {
      // Round the loop twice more: as many frames again past the cut, twice.
      const uint32_t first_pass = movie.FramesCopied();
      ASSERT_GT(first_pass, 0u);
      ASSERT_TRUE(UpdateUntil(movie, [&] { return movie.FramesCopied() > 3 * first_pass; })) << "the loop stopped";
      EXPECT_TRUE(movie.IsPlaying());
    } else {
      ASSERT_TRUE(UpdateUntil(movie, [&] { return !movie.IsPlaying(); })) << "the cut movie did not end";
    }
    size_t told = 0;
    for (const std::u16string& line : log_.Lines()) told += line == said;
    EXPECT_EQ(told, 1u) << log_.Dump();
  }
  log_.Clear();
  CMovieTexture movie;
  ASSERT_EQ(movie.Open(u"event\\EMOV00001.mpg", false), 0) << log_.Dump();
  ASSERT_TRUE(UpdateUntil(movie, [&] { return !movie.IsPlaying(); }));
  EXPECT_FALSE(log_.Contains(u"途中で切れています")) << log_.Dump();
}

TEST_F(MovieTextureTest, ADeviceWithoutX8R8G8B8GetsA1R5G5B5Frames) {
  GraphicsConfig config;
  config.RefusedTextureFormats = {kFormatX8R8G8B8};
  Start(config);
  CMovieTexture movie;
  ASSERT_EQ(movie.Open(u"event/EMOV00001.mpg", false), 0) << log_.Dump();
  EXPECT_EQ(movie.GetFormat(), kFormatA1R5G5B5);
  EXPECT_EQ(movie.Staging().GetFormat(), kFormatA1R5G5B5);
  uint32_t v = 0;
  ASSERT_TRUE(movie.StagingPixel(80, 60, &v));
  // Red within the MPEG tolerance: alpha bit, red near 31, green and blue near 0.
  EXPECT_EQ(v & 0x8000, 0x8000u);
  EXPECT_GE((v >> 10) & 31, 28u);
  EXPECT_LE((v >> 5) & 31, 3u);
  EXPECT_LE(v & 31, 3u);
}

TEST_F(MovieTextureTest, OpenFailuresAreLoggedAndReturned) {
  Start();
  std::filesystem::path garbage = std::filesystem::path(VELMORA_MOVIE_FIXTURES) / "event" / "garbage.mpg";
  {
    std::ofstream out(garbage, std::ios::binary);
    for (int i = 0; i < 5000; ++i) out.put(static_cast<char>(i * 31));
  }
  const struct {
    const char16_t* name;
    int32_t result;
    const char16_t* log;
  } cases[] = {
      {u"", kMovieTextureNoName, nullptr},
      {u"event\\EMOV09999.mpg", kMovieTextureNoSource, u"CMovieTexture >> AddSourceFilterで失敗"},
      {u"event\\garbage.mpg", kMovieTextureNoSource, u"CMovieTexture >> AddSourceFilterで失敗"},
      {u"event\\sound.mpg", kMovieTextureNoConnect, u"CMovieTexture >> Connectで失敗"},
  };
  for (const auto& c : cases) {
    CMovieTexture movie;
    EXPECT_EQ(movie.Open(c.name, true), c.result) << Utf16ToUtf8(c.name);
    EXPECT_FALSE(movie.IsPlaying());
    if (c.log) {
      EXPECT_TRUE(log_.Contains(c.log)) << log_.Dump();
    }
    movie.Update();  // harmless after a failure
  }
  std::filesystem::remove(garbage);
}

TEST_F(MovieTextureTest, AVisualShowsAMovieThroughTheBoundOpener) {
  Start();
  CVisual unbound;
  EXPECT_EQ(unbound.OpenMovie(u"event/EMOV00003.mpg", true), 1) << "no movie player bound";
  InstallMovieTextures();
  CVisual visual;
  // The path resolver's case-insensitive fallback finds the plain file.
  ASSERT_EQ(visual.OpenMovie(u"EVENT\\emov00003.MPG", true), 0) << log_.Dump();
  uint32_t w = 0, h = 0;
  visual.GetSize(&w, &h);
  EXPECT_EQ(w, 48u);
  EXPECT_EQ(h, 32u);
  EXPECT_EQ(visual.GetFormat(), kFormatX8R8G8B8);
  EXPECT_FALSE(visual.GetSystemTexture());
  std::shared_ptr<IMovieFrameSource> source = AsMovieTexture(visual.GetTexture());
  ASSERT_TRUE(source);
  EXPECT_TRUE(source->IsPlaying());
  EXPECT_FALSE(AsMovieTexture(std::make_shared<CTexture>()));
  EXPECT_FALSE(AsMovieTexture(nullptr));
  CVisual failed;
  EXPECT_EQ(failed.OpenMovie(u"event/EMOV09999.mpg", true), kMovieTextureNoSource);
  EXPECT_FALSE(AsMovieTexture(failed.GetTexture()) && AsMovieTexture(failed.GetTexture())->IsPlaying());
}

}  // namespace
}  // namespace velmora
