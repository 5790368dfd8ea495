// The movie texture and its frame renderer.
#include "movie/movie_texture.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "app/direct3d.h"
#include "base/log.h"
#include "files/cfile.h"
#include "files/paths.h"
#include "graphics/visual.h"
#include "movie/movie_com.h"

namespace velmora {

namespace {

// The first frame normally arrives within a few milliseconds; a file that never delivers one
// must not hold the game.
constexpr auto kFirstSampleLimit = std::chrono::seconds(3);

}  // namespace

// Plays a movie file into a texture that can be drawn like any other. The player's thread hands
// each frame to the renderer, whose owner copies it into a system-memory staging texture; Update
// handles the player's events and uploads the staging texture to the drawn one. A lock keeps copy
// and upload apart. Where only a 16-bit texture can be made, each pixel keeps the top five bits of
// each colour with the alpha bit set: blue 255, green 128, red 0 becomes 0x821F.
uint16_t MoviePixelToA1R5G5B5(const uint8_t* bgrx) {
  return static_cast<uint16_t>(0x8000u | (uint32_t{bgrx[2]} >> 3) << 10 | (uint32_t{bgrx[1]} >> 3) << 5 |
                               (uint32_t{bgrx[0]} >> 3));
}

int32_t CMovieTextureRenderer::SetMediaType(int32_t width, int32_t height) {
  Width = width;
  // Only the magnitude of the height is kept: -480 counts as 480 rows.
  Height = height < 0 ? -height : height;
  Pitch = width * 4;
  return 0;
}

void CMovieTextureRenderer::RenderSample(const uint8_t* pixels, int32_t /*pitch*/) {
  // The copy comes before the flag, so once Open sees the flag, a frame the owner accepted is
  // already in the staging texture. Without an owner the frame is dropped but still counts as
  // received.
  if (CMovieTexture* owner = Owner.load()) owner->CopyFrame(pixels);
  FirstSampleReceived = 1;
}

CMovieTexture::CMovieTexture() { MovieComAddRef(); }

CMovieTexture::~CMovieTexture() {
  // Has to run while the members still exist, since the player's thread may call CopyFrame until
  // it is joined.
  Close();
  MovieComRelease();
}

int32_t CMovieTexture::Open(std::u16string_view name, bool loop) {
  // An empty name returns before Close, so a movie already open stays as it is.
  if (name.empty()) return kMovieTextureNoName;
  Close();
  try {
    player_ = std::make_unique<MoviePlayer>();
    renderer_ = std::make_unique<CMovieTextureRenderer>();
  } catch (const std::bad_alloc&) {
    Log(u"CMovieTexture >> レンダラの作成に失敗");
    return kMovieTextureNoRenderer;
  }
  // Event movies are plain files: no archive.
  std::u16string extension = GetExtension(name);
  ToLower(extension);
  MovieContainer container = MovieContainer::Probe;
  // The result is not checked: unlike in CMovie::Play, an unknown extension does not end the
  // opening here.
  MovieContainerForExtension(extension, &container);
  if (stream_.Open(name, {}) != 0) {
    Log(u"CMovieTexture >> AddSourceFilterで失敗");
    return kMovieTextureNoSource;
  }
  // Only the video is connected: an event movie is silent.
  const int32_t opened = player_->Open(&stream_, container, renderer_.get(), nullptr);
  if (opened == 1 || opened == 4) {
    Log(u"CMovieTexture >> AddSourceFilterで失敗");
    return kMovieTextureNoSource;
  }
  if (opened != 0 || !player_->HasVideo()) {
    Log(u"CMovieTexture >> Connectで失敗");
    return kMovieTextureNoConnect;
  }
  const auto width = static_cast<uint32_t>(renderer_->Width), height = static_cast<uint32_t>(renderer_->Height);
  // The attempts run in order and stop at the first that succeeds; it is a failure only when all
  // three fail.
  if (Create(width, height, kFormatX8R8G8B8, kPoolDefault, kUsageDynamic) != 0 &&
      Create(width, height, kFormatX8R8G8B8, kPoolDefault, kUsageNone) != 0 &&
      Create(width, height, kFormatA1R5G5B5, kPoolDefault, kUsageNone) != 0) {
    Log(u"CMovieTexture >> CreateTexture Failed");
    return kMovieTextureNoTexture;
  }
  // Set before Pause starts the decoding, so that the first frame finds its owner.
  renderer_->Owner = this;
  {
    std::lock_guard<CCriticalSection> guard(lock_);
    // Takes the format the drawn texture ended up with, because UpdateTexture needs the same
    // format on both sides.
    if (staging_.Create(width, height, GetFormat(), kPoolSystemMem, kUsageNone) != 0) {
      Log(u"CMovieTexture >> CreateTexture Faild");
      return kMovieTextureNoStaging;
    }
  }
  // Pausing decodes with the clock standing, so the first picture can be awaited without the movie
  // running on.
  player_->Pause();
  // A steady clock keeps the limit right when the system time is changed.
  const auto limit = std::chrono::steady_clock::now() + kFirstSampleLimit;
  MovieEvent event = MovieEvent::None;
  while (!renderer_->FirstSampleReceived.load()) {
    // A movie that ends or fails before its first frame never delivers one.
    if (std::chrono::steady_clock::now() >= limit || player_->GetEvent(&event)) {
      Log(u"CMovieTexture >> 最初のフレームが届きません");
      return kMovieTextureNoSample;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (player_->Run() != 0) {
    Log(u"CMovieTexture >> Runに失敗");
    return kMovieTextureNoRun;
  }
  // Name, loop and playing state are set only here, after every step has succeeded.
  name_ = std::u16string(name);
  loop_ = loop ? 1 : 0;
  playing_ = 1;
  return 0;
}

void CMovieTexture::Close() {
  // The player's threads are joined first: no frame is copied after this.
  if (player_) player_->Stop();
  // The player was opened with raw pointers to the renderer and the stream, so it goes before
  // both.
  player_.reset();
  renderer_.reset();
  stream_.Close();
  {
    std::lock_guard<CCriticalSection> guard(lock_);
    staging_.Release();
  }
  loop_ = 0;
  playing_ = 0;
  cut_told_ = 0;
}

// Runs on the player's thread. A frame that cannot be taken is dropped, and the staging texture
// keeps the one before.
void CMovieTexture::CopyFrame(const uint8_t* pixels) {
  std::lock_guard<CCriticalSection> guard(lock_);
  if (!pixels || !staging_.HasTexture() || staging_.IsLocked() || !renderer_) return;
  // The smaller size wins, so a frame larger than the staging texture cannot write past it: 640 x
  // 480 into 320 x 240 copies 320 pixels of the first 240 rows.
  const int32_t width = std::min<int32_t>(renderer_->Width, static_cast<int32_t>(staging_.GetWidth()));
  const int32_t height = std::min<int32_t>(renderer_->Height, static_cast<int32_t>(staging_.GetHeight()));
  if (width <= 0 || height <= 0) return;
  DeviceRect rect{0, 0, width, height};
  if (staging_.Lock(&rect, kLockNone) != 0) return;
  const size_t source_pitch = static_cast<size_t>(renderer_->Pitch);
  // Rows keep the frame's order (the bottom row first); the quad batch flips the picture.
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* src = pixels + source_pitch * static_cast<size_t>(y);
    uint8_t* dst = staging_.GetBits() + static_cast<size_t>(staging_.GetPitch()) * static_cast<size_t>(y);
    if (staging_.GetFormat() == kFormatA1R5G5B5) {
      for (int32_t x = 0; x < width; ++x) {
        const uint16_t p = MoviePixelToA1R5G5B5(src + static_cast<size_t>(x) * 4);
        std::memcpy(dst + static_cast<size_t>(x) * 2, &p, 2);
      }
    } else {
      std::memcpy(dst, src, static_cast<size_t>(width) * 4);
    }
  }
  staging_.Unlock();
  ++copied_;
}

// Rows count in stored order, so row 0 is the bottom of the picture. The value is the raw pixel,
// with the upper 16 bits zero in the 16-bit format.
bool CMovieTexture::StagingPixel(uint32_t x, uint32_t row, uint32_t* value) const {
  std::lock_guard<CCriticalSection> guard(lock_);
  if (!staging_.HasTexture() || x >= staging_.GetWidth() || row >= staging_.GetHeight()) return false;
  if (staging_.Lock(nullptr, kLockReadOnly) != 0) return false;
  const uint8_t* p = staging_.GetBits() + static_cast<size_t>(staging_.GetPitch()) * row;
  if (staging_.GetFormat() == kFormatA1R5G5B5) {
    uint16_t v = 0;
    std::memcpy(&v, p + static_cast<size_t>(x) * 2, 2);
    *value = v;
  } else {
    std::memcpy(value, p + static_cast<size_t>(x) * 4, 4);
  }
  staging_.Unlock();
  return true;
}

void CMovieTexture::UploadFrame() {
  // Held through the upload so that the player's thread cannot change the frame halfway.
  std::lock_guard<CCriticalSection> guard(lock_);
  IGraphicsDevice* device = CDirect3D::GetInstance()->Device();
  if (!device || !staging_.HasTexture() || !HasTexture() || staging_.IsLocked()) return;
  device->UpdateTexture(staging_.GetDeviceTexture(), GetDeviceTexture());
}

void CMovieTexture::Update() {
  if (player_) {
    MovieEvent event = MovieEvent::None;
    // At most one event is taken per call; others wait for the next Update.
    if (player_->GetEvent(&event)) {
      // Told once, not at every pass of a looping movie.
      if (player_->EndedAtACut() && !cut_told_) {
        Log(u"CMovieTexture >> ムービーが途中で切れています (%s)", name_);
        cut_told_ = 1;
      }
      // Only a completed movie loops; an abort stops a looping one too, and so does a failed
      // rewind.
      if (event == MovieEvent::Complete && loop_) {
        if (player_->Rewind() != 0) playing_ = 0;
      } else {
        // The end of a movie played once, or an error: it stops on the frame it shows.
        playing_ = 0;
      }
    }
  }
  // Runs whether or not the movie still plays, so the last frame stays available after the end.
  UploadFrame();
}

void CMovieTexture::OnDeviceNotify(int32_t code) {
  CTexture::OnDeviceNotify(code);
  if (code == kNotifyAfterReset) {
    // The drawn texture came back empty: the next upload copies the whole last frame again.
    std::lock_guard<CCriticalSection> guard(lock_);
    if (staging_.HasTexture()) staging_.AddDirtyRect();
  }
}

void InstallMovieTextures() {
  SetMovieTextureOpener([](std::u16string_view name, bool loop, std::shared_ptr<CTexture>* texture) -> int32_t {
    auto movie = std::make_shared<CMovieTexture>();
    const int32_t result = movie->Open(name, loop);
    // The texture is handed over even when Open failed, so the caller has to go by the result.
    if (texture) *texture = movie;
    return result;
  });
}

}  // namespace velmora
