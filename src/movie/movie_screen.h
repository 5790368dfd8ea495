// The full-screen movie presenter: keeps the newest decoded frame (from the player's thread) and
// draws it, stretched over the 800 x 600 picture, through the drawing device on the main thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "graphics/texture.h"
#include "platform/movie_player.h"

namespace velmora {

class CMovieScreen final : public IMovieVideoSink {
 public:
  CMovieScreen() = default;
  ~CMovieScreen() override = default;

  int32_t SetMediaType(int32_t width, int32_t height) override;
  void RenderSample(const uint8_t* pixels, int32_t pitch) override;

  // Draws and presents the newest frame when one arrived or a repaint was asked for. 0 drawn,
  // 1 nothing to draw, 2 no device or the textures could not be made.
  int32_t Present();
  void RequestRepaint() { repaint_ = true; }
  // Frames presented so far.
  uint32_t Presented() const { return presented_; }

 private:
  int32_t MakeTextures();

  std::mutex mutex_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<uint8_t> frame_;  // bottom-up rows of width x 4 bytes
  bool fresh_ = false;
  bool has_frame_ = false;
  std::atomic<bool> repaint_{false};
  std::shared_ptr<CTexture> system_;
  std::shared_ptr<CTexture> drawn_;
  uint32_t presented_ = 0;
};

}  // namespace velmora
