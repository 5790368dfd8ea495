// Movies on the real drawing device (SDL's OpenGL renderer, offscreen): a screenshot of a playing
// full-screen movie, and a movie texture's bottom-up frame drawn upright by the frame renderer.
#include "movie/movie.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "app/direct3d.h"
#include "base/ustring.h"
#include "files/paths.h"
#include "graphics/parts_links.h"
#include "graphics/parts_pictures.h"
#include "graphics/parts_table.h"
#include "graphics/renderer_frame.h"
#include "graphics/visual_slots.h"
#include "movie/movie_texture.h"
#include "platform/d3d_sdl.h"
#include "support/log_capture.h"
#include "support/screen_pixels.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

class MoviePixelTest : public ::testing::Test {
 public:
  void SetUp() override {
    previous_ = GetBaseDirectory();
    SetBaseDirectory(Utf8ToUtf16(VELMORA_MOVIE_FIXTURES));
    window_ = std::make_unique<SdlHiddenWindow>();
    ASSERT_TRUE(window_->Ok()) << window_->Error();
    d3d_ = CDirect3D::GetInstance();
    d3d_->UseGraphicsSystem(CreateSdlGraphicsSystem());
    ASSERT_EQ(d3d_->Initialize(window_->Handle()), 0);
  }
  void TearDown() override {
    SetMovieTextureOpener(nullptr);
    if (d3d_) {
      d3d_->Release();
      d3d_->UseGraphicsSystem(nullptr);
    }
    window_.reset();
    SetBaseDirectory(previous_);
  }

  // The back buffer, 0x00RRGGBB per pixel.
  std::vector<uint32_t> BackBuffer() { return test::ReadBackBuffer(*d3d_->Device()); }
  static void ExpectNear(const std::vector<uint32_t>& px, int x, int y, uint32_t want, const char* what) {
    ASSERT_FALSE(px.empty());
    test::ExpectRgbNear(px[static_cast<size_t>(y * 800 + x)], want, 24,
                        std::string(what) + " at " + std::to_string(x) + "," + std::to_string(y));
  }

  test::LogCapture log_;
  std::shared_ptr<CDirect3D> d3d_;

 private:
  std::u16string previous_;
  std::unique_ptr<SdlHiddenWindow> window_;
};

TEST_F(MoviePixelTest, APlayingMovieFillsTheScreenUpright) {
  CMovie movie;
  movie.UseAudioDevice(nullptr);
  ASSERT_EQ(movie.Play(u"MOV\\MOV00003.mpg"), 0) << log_.Dump();
  // The first picture is on the screen once the top turns from black; a busy machine may take a
  // while to decode it, so the test waits for it rather than for a fixed time. The movie's clock
  // stands until that picture is drawn, so however slow this loop is, the movie cannot end first.
  std::vector<uint32_t> px;
  for (int i = 0; i < 1000; ++i) {
    ASSERT_TRUE(movie.IsPlaying());
    std::this_thread::sleep_for(10ms);
    px = BackBuffer();
    if (!px.empty() && (px[100 * 800 + 400] & 0xFFFFFF) != 0) break;
  }
  // Yellow over blue, stretched from 160 x 120 over the whole picture.
  ExpectNear(px, 400, 100, 0xFFFF00, "top");
  ExpectNear(px, 2, 2, 0xFFFF00, "top left");
  ExpectNear(px, 797, 280, 0xFFFF00, "top right");
  ExpectNear(px, 400, 500, 0x0000FF, "bottom");
  ExpectNear(px, 2, 597, 0x0000FF, "bottom left");
  ExpectNear(px, 797, 320, 0x0000FF, "bottom right");
  movie.Stop();
}

TEST_F(MoviePixelTest, TheFrameRendererDrawsAMovieTextureUpright) {
  ResetPartsLinks();
  std::atomic<uint8_t> keep_chara{0};
  uint8_t effects_on = 1;
  PartsLinks().KeepCharaFlag = &keep_chara;
  PartsLinks().EffectsOn = &effects_on;
  ClearPartsTable();
  ResetRendererState();
  auto slots = std::make_unique<CVisualSlots>();
  auto pictures = std::make_shared<CSlotPictures>(slots.get(), std::make_shared<CVisual>());
  InstallPartsServices(PartsServices{nullptr, nullptr, pictures, nullptr, nullptr});
  InstallMovieTextures();

  auto visual = std::make_shared<CVisual>();
  ASSERT_EQ(visual->OpenMovie(u"event/EMOV00002.mpg", true), 0) << log_.Dump();
  slots->Set(4, visual);
  SetPart(BackgroundPart, 160, 120, 100, 50, 4, 0, 0);
  RenderFrame();
  const auto px = BackBuffer();
  ExpectNear(px, 180, 60, 0xFFFF00, "top of the movie");
  ExpectNear(px, 180, 160, 0x0000FF, "bottom of the movie");
  ExpectNear(px, 50, 50, 0x000000, "outside");

  InstallPartsServices({});
  ResetRendererState();
  ClearPartsTable();
  ResetPartsLinks();
  slots.reset();
}

}  // namespace
}  // namespace velmora
