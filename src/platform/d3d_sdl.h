// The real drawing device over SDL's renderer with its OpenGL backend: an 800 x 600 target
// texture is the back buffer, presented scaled and letterboxed to the window; device textures
// are ARGB8888 streaming textures. SDL is called from the main thread only.
#pragma once
#include <memory>
#include <string>

#include "platform/d3d_device.h"

namespace velmora {

// The render system over SDL. Its config limits the caps (never above what the renderer
// allows), refuses formats and injects faults like the recording system's; the reference
// device kind is not offered (SDL's software renderer does not sample texel-exactly).
// The SDL video subsystem must be initialised and the window made before CreateDevice.
std::shared_ptr<IGraphicsSystem> CreateSdlGraphicsSystem(GraphicsConfig config = {});

// A hidden window for tests and tools: initialises SDL's video subsystem (reference-counted)
// and makes an 800 x 600 hidden OpenGL window. With SDL_VIDEODRIVER=offscreen it needs no
// display (Mesa through EGL).
class SdlHiddenWindow {
 public:
  SdlHiddenWindow();
  ~SdlHiddenWindow();
  SdlHiddenWindow(const SdlHiddenWindow&) = delete;
  SdlHiddenWindow& operator=(const SdlHiddenWindow&) = delete;
  // Null handle when SDL or the window could not be made; Error() then says why.
  RenderWindow Handle() const { return window_; }
  bool Ok() const { return window_.sdl_window != nullptr; }
  const std::string& Error() const { return error_; }

 private:
  RenderWindow window_;
  bool video_ = false;
  std::string error_;
};

}  // namespace velmora
