// The full-screen movie presenter.
#include "movie/movie_screen.h"

#include <cstring>

#include "app/direct3d.h"
#include "platform/window.h"

namespace velmora {

// Passes decoded frames from the player's thread to the main thread and draws them over the whole
// picture. SetMediaType must give a size before RenderSample keeps any pixels; Present then copies
// the newest frame into a system-memory texture, updates the drawn texture from it and shows it.
// The mutex guards the kept frame and its flags, and a frame that arrives before the last one was
// shown replaces it.
int32_t CMovieScreen::SetMediaType(int32_t width, int32_t height) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (width <= 0 || height <= 0) return 1;
  width_ = width;
  height_ = height;
  return 0;
}

void CMovieScreen::RenderSample(const uint8_t* pixels, int32_t pitch) {
  std::lock_guard<std::mutex> lock(mutex_);
  const size_t row = static_cast<size_t>(width_) * 4;
  // A row needs four bytes a pixel: at width 640 a pitch below 2560 cannot hold one, and the
  // sample is dropped.
  if (!pixels || width_ <= 0 || pitch < static_cast<int32_t>(row)) return;
  frame_.resize(row * static_cast<size_t>(height_));
  for (int32_t y = 0; y < height_; ++y)
    std::memcpy(frame_.data() + row * static_cast<size_t>(y), pixels + static_cast<size_t>(pitch) * y, row);
  fresh_ = true;
  has_frame_ = true;
}

// Called with the mutex held, as it reads the frame size. Both textures are kept while they exist
// and the size is unchanged; otherwise both are made again.
int32_t CMovieScreen::MakeTextures() {
  const auto w = static_cast<uint32_t>(width_), h = static_cast<uint32_t>(height_);
  if (system_ && drawn_ && system_->HasTexture() && drawn_->HasTexture() && system_->GetWidth() == w &&
      system_->GetHeight() == h)
    return 0;
  CDirect3D* d3d = CDirect3D::GetInstance().get();
  const int32_t format = d3d->IsTextureFormatSupported(kFormatX8R8G8B8) ? kFormatX8R8G8B8 : kFormatA8R8G8B8;
  if (!system_) system_ = std::make_shared<CTexture>();
  if (!drawn_) drawn_ = std::make_shared<CTexture>();
  if (system_->Create(w, h, format, kPoolSystemMem, kUsageNone) != 0) return 1;
  if (drawn_->Create(w, h, format, kPoolDefault, kUsageNone) != 0) return 1;
  return 0;
}

int32_t CMovieScreen::Present() {
  IGraphicsDevice* device = CDirect3D::GetInstance()->Device();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!has_frame_) return 1;
    // The request is taken only once a frame exists, so one made earlier waits for the first
    // frame.
    const bool repaint = repaint_.exchange(false);
    if (!fresh_ && !repaint) return 1;
    if (!device || MakeTextures() != 0) return 2;
    if (fresh_) {
      DeviceRect rect{0, 0, width_, height_};
      if (system_->Lock(&rect, kLockNone) == 0) {
        // Rows are copied one by one because the texture's pitch may be wider than the packed row.
        const size_t row = static_cast<size_t>(width_) * 4;
        for (int32_t y = 0; y < height_; ++y)
          std::memcpy(system_->GetBits() + static_cast<size_t>(system_->GetPitch()) * y,
                      frame_.data() + row * static_cast<size_t>(y), row);
        system_->Unlock();
      }
      fresh_ = false;
    } else {
      system_->AddDirtyRect();  // the drawn texture may have been made again empty by a reset
    }
  }
  // The mutex is free by now, so the player's thread can deliver the next frame during the upload
  // and drawing.
  if (device->UpdateTexture(system_->GetDeviceTexture(), drawn_->GetDeviceTexture()) != 0) return 2;
  device->Clear(0xFF000000u);
  if (device->BeginScene() == 0) {
    // The frame's rows are stored bottom-up: the top of the picture is the last row.
    const float u = static_cast<float>(width_) / static_cast<float>(drawn_->GetActualWidth());
    // The texture may be larger than the frame: 480 rows in a texture 512 high give v = 0.9375,
    // which the quad's top corners take while the bottom ones take 0.
    const float v = static_cast<float>(height_) / static_cast<float>(drawn_->GetActualHeight());
    // The half-pixel shift puts texels on pixel centres, following the Direct3D 9 rule for
    // screen-space vertices.
    const float x0 = -0.5f, y0 = -0.5f, x1 = kLogicalWidth - 0.5f, y1 = kLogicalHeight - 0.5f;
    const DeviceVertex quad[4] = {
        {x0, y0, 0.0f, 1.0f, 0xFFFFFFFFu, 0.0f, v},
        {x1, y0, 0.0f, 1.0f, 0xFFFFFFFFu, u, v},
        {x0, y1, 0.0f, 1.0f, 0xFFFFFFFFu, 0.0f, 0.0f},
        {x1, y1, 0.0f, 1.0f, 0xFFFFFFFFu, u, 0.0f},
    };
    // Two triangles share the edge between corners 1 and 2 and wind the same way.
    const uint16_t indices[6] = {0, 1, 2, 3, 2, 1};
    device->SetBlendMode(DeviceBlendMode::Alpha);
    device->SetTexture(drawn_->GetDeviceTexture());
    device->DrawIndexedTriangles(quad, 4, indices, 2);
    device->SetTexture(nullptr);
    device->EndScene();
  }
  device->Present();
  ++presented_;
  return 0;
}

}  // namespace velmora
