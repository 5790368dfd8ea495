// The drawing and sound devices of the program.
#include "main_bindings.h"

#if VELMORA_HAVE_DIRECT3D
#include "app/direct3d.h"
#endif
#if VELMORA_HAVE_DIRECT_SOUND
#include "app/direct_sound.h"
#endif
#if VELMORA_HAVE_PARTS
#include "graphics/renderer_frame.h"
#endif

namespace velmora {
namespace {

// Gives the application one device interface whatever the build includes. Drawing and sound are
// switched separately at compile time, so real sound can go with stubbed drawing. A present
// subsystem is reached through its GetInstance object; an absent one is replaced by fixed answers
// that touch no device.
class ProgramDevices final : public IAppDevices {
 public:
#if VELMORA_HAVE_DIRECT3D
  int32_t InitializeDirect3D(void* window) override {
    RenderWindow w;
    // The untyped pointer is stored without a check, so the caller must pass the kind of window
    // that sdl_window expects.
    w.sdl_window = window;
    return CDirect3D::GetInstance()->Initialize(w);
  }
  uint32_t MaxTextureWidth() override { return CDirect3D::GetInstance()->GetCaps().MaxTextureWidth; }
  uint32_t MaxTextureHeight() override { return CDirect3D::GetInstance()->GetCaps().MaxTextureHeight; }
  // The device object answers for textures; a surface of a format is the same texture memory here.
  bool IsFormatSupported(int32_t format, bool) override { return CDirect3D::GetInstance()->IsTextureFormatSupported(format); }
  int32_t RestoreDevice() override { return CDirect3D::GetInstance()->RestoreDevice(); }
  int32_t GetDesktopMode() override { return CDirect3D::GetInstance()->GetDesktopMode(); }
  int32_t FindDisplayMode() override {
    DesktopModeRecord mode;
    // The record filled here is dropped on return; only the result code reaches the caller.
    return CDirect3D::GetInstance()->FindDisplayMode(&mode);
  }
  void ReleaseDirect3D() override { CDirect3D::GetInstance()->Release(); }
#else
  // Without Direct3D the window is ignored, every format is accepted and both texture limits are
  // 4096, so size and format queries still get usable answers.
  int32_t InitializeDirect3D(void*) override { return 0; }
  uint32_t MaxTextureWidth() override { return 4096; }
  uint32_t MaxTextureHeight() override { return 4096; }
  bool IsFormatSupported(int32_t, bool) override { return true; }
  int32_t RestoreDevice() override { return 0; }
  int32_t GetDesktopMode() override { return 0; }
  int32_t FindDisplayMode() override { return 0; }
  void ReleaseDirect3D() override {}
#endif
  void SetDeviceLost() override {
#if VELMORA_HAVE_PARTS
    // The flag comes with the renderer's header, so a build without the parts code makes this call
    // do nothing.
    DeviceLostFlag = 1;
#endif
  }
#if VELMORA_HAVE_DIRECT_SOUND
  int32_t InitializeDirectSound(void* window) override { return CDirectSound::GetInstance()->Initialize(window); }
  void ReleaseDirectSound() override { CDirectSound::GetInstance()->Release(); }
#else
  int32_t InitializeDirectSound(void*) override { return 0; }
  void ReleaseDirectSound() override {}
#endif
};

}  // namespace

// The class is local to this file, so callers elsewhere hold it only as IAppDevices.
std::shared_ptr<IAppDevices> MakeProgramDevices() { return std::make_shared<ProgramDevices>(); }

}  // namespace velmora
