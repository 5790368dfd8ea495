// The drawing and sound devices of the program.
#include "main/program.h"

#include "app/direct3d.h"
#include "app/direct_sound.h"
#include "graphics/renderer_frame.h"

namespace velmora {
namespace {

// Passes the application's device calls on to the objects that CDirect3D and CDirectSound hand out
// through GetInstance. The adapter has no fields, so device state lives entirely behind those
// calls and a second adapter would drive the same devices. Device loss takes another path: it is
// only recorded in a shared flag.
class ProgramDevices final : public IAppDevices {
 public:
  int32_t InitializeDirect3D(void* window) override {
    RenderWindow w;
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
    // The mode record is a local that ends with the call; the caller gets only the result code.
    return CDirect3D::GetInstance()->FindDisplayMode(&mode);
  }
  void ReleaseDirect3D() override { CDirect3D::GetInstance()->Release(); }
  void SetDeviceLost() override {
    // Only raises the flag; restoring is a separate call, RestoreDevice.
    DeviceLostFlag = 1;
  }
  int32_t InitializeDirectSound(void* window) override { return CDirectSound::GetInstance()->Initialize(window); }
  void ReleaseDirectSound() override { CDirectSound::GetInstance()->Release(); }
};

}  // namespace

std::shared_ptr<IAppDevices> MakeProgramDevices() { return std::make_shared<ProgramDevices>(); }

}  // namespace velmora
