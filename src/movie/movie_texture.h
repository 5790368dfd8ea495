// A texture whose pixels come from a movie: the player's video thread copies each due frame into
// a system-memory staging texture under the texture's lock, and the renderer uploads it into the
// drawn texture every time a quad is drawn with it. Event movies play this way inside the stage.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/critical_section.h"
#include "graphics/renderer_device.h"
#include "graphics/texture.h"
#include "movie/movie_file_stream.h"
#include "platform/movie_player.h"

namespace velmora {

class CMovieTexture;

// Receives the player's RGB32 frames (bottom row first) for its owner.
class CMovieTextureRenderer final : public IMovieVideoSink {
 public:
  int32_t SetMediaType(int32_t width, int32_t height) override;
  void RenderSample(const uint8_t* pixels, int32_t pitch) override;

  std::atomic<uint8_t> FirstSampleReceived{0};
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Pitch = 0;
  std::atomic<CMovieTexture*> Owner{nullptr};
};

// Failure codes of CMovieTexture::Open.
constexpr int32_t kMovieTextureNoName = 1;
constexpr int32_t kMovieTextureNoRenderer = 2;  // "CMovieTexture >> レンダラの作成に失敗"
constexpr int32_t kMovieTextureNoSource = 3;    // "CMovieTexture >> AddSourceFilterで失敗"
constexpr int32_t kMovieTextureNoConnect = 4;   // "CMovieTexture >> Connectで失敗"
constexpr int32_t kMovieTextureNoTexture = 5;   // "CMovieTexture >> CreateTexture Failed"
constexpr int32_t kMovieTextureNoStaging = 6;   // "CMovieTexture >> CreateTexture Faild"
constexpr int32_t kMovieTextureNoSample = 7;    // the first frame did not come within 3 s
constexpr int32_t kMovieTextureNoRun = 8;       // "CMovieTexture >> Runに失敗"

class CMovieTexture final : public CTexture, public IMovieFrameSource {
 public:
  CMovieTexture();
  ~CMovieTexture() override;

  // 0 playing, with the first frame in the staging texture; else a code above (logged).
  int32_t Open(std::u16string_view name, bool loop);
  // Stops the movie, releases the player, the renderer and the staging texture; loop and
  // playing := 0. The drawn texture keeps its last frame.
  void Close();
  // Once per drawn quad: the movie's next event (the end rewinds a looping movie and stops any
  // other; an error stops it too), then the upload.
  void Update() override;
  bool IsPlaying() const override { return playing_ != 0; }
  bool IsMovie() const override { return true; }
  void OnDeviceNotify(int32_t code) override;

  // Player's thread: the frame into the staging texture (nothing while it is locked).
  void CopyFrame(const uint8_t* pixels);
  // Main thread: the staging texture into the drawn texture.
  void UploadFrame();

  const std::u16string& Name() const { return name_; }
  bool Loops() const { return loop_ != 0; }
  const CTexture& Staging() const { return staging_; }
  // One pixel of the staging texture (row 0 is the frame's first row, the bottom one), as its
  // 32-bit or 16-bit value; false without one.
  bool StagingPixel(uint32_t x, uint32_t row, uint32_t* value) const;
  // Frames copied into the staging texture since Open.
  uint32_t FramesCopied() const { return copied_.load(); }

 private:
  mutable CTexture staging_;
  mutable CCriticalSection lock_;
  std::u16string name_;
  uint8_t loop_ = 0;
  uint8_t playing_ = 0;
  uint8_t cut_told_ = 0;  // the cut of a movie cut short is in the log
  CMovieFileStream stream_;
  std::unique_ptr<MoviePlayer> player_;
  std::unique_ptr<CMovieTextureRenderer> renderer_;
  std::atomic<uint32_t> copied_{0};
};

// The A1R5G5B5 pixel of an RGB32 pixel (bytes blue, green, red, ignored).
uint16_t MoviePixelToA1R5G5B5(const uint8_t* bgrx);

// The program's binding of visuals to movie textures (CVisual::OpenMovie).
void InstallMovieTextures();

}  // namespace velmora
