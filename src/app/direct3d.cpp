// The drawing device object: creation with its fallbacks, the restore protocol after a device
// loss, the desktop mode record and the texture format query.
#include "app/direct3d.h"

#include <algorithm>

#include "base/log.h"
#include "platform/d3d_sdl.h"

namespace velmora {

namespace {
constexpr uint32_t kBackBufferWidth = 800;
constexpr uint32_t kBackBufferHeight = 600;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;
}  // namespace

CDirect3D::~CDirect3D() { Release(); }

// The captured pointer keeps the given system alive across Release, and MakeSystem hands out that
// same one each time. Passing null clears the factory, which brings MakeSystem back to the SDL
// system.
void CDirect3D::UseGraphicsSystem(std::shared_ptr<IGraphicsSystem> system) {
  if (system)
    factory_ = [system] { return system; };
  else
    factory_ = nullptr;
}

void CDirect3D::UseGraphicsSystemFactory(std::function<std::shared_ptr<IGraphicsSystem>()> factory) {
  factory_ = std::move(factory);
}

// The render system is made on first need: the desktop mode may be asked before the device.
static std::shared_ptr<IGraphicsSystem> MakeSystem(const std::function<std::shared_ptr<IGraphicsSystem>()>& factory) {
  return factory ? factory() : CreateSdlGraphicsSystem();
}

int32_t CDirect3D::Initialize(RenderWindow window) {
  // Starting from a released state sets device_type_ back to kDeviceNone, which
  // SetupPresentParameters needs in order to run its device type checks. The listeners stay
  // registered and are not told.
  Release();
  system_ = MakeSystem(factory_);
  if (!system_) {
    Log(u"CDirect3D::Initialize >> Direct3D9 オブジェクト作成に失敗。");
    return 1;
  }
  // Has to follow Release, which wipes the desktop record.
  GetDesktopMode();

  DeviceCaps caps;
  if (system_->GetDeviceCaps(kDeviceHardware, &caps) != 0) {
    Log(u"CDirect3D::Initialize >> GetDeviceCaps(HAL) Failed");
    if (system_->GetDeviceCaps(kDeviceReference, &caps) != 0) {
      Log(u"CDirect3D::Initialize >> GetDeviceCaps(REF) Failed");
      return 2;
    }
  }
  caps_ = caps;

  if (SetupPresentParameters(window, kBackBufferWidth, kBackBufferHeight, true) != 0) {
    Log(u"CDirect3D::Initialize >> PresentParameterの設定に失敗");
    return 3;
  }

  struct Attempt {
    int32_t type;
    uint32_t asked;
    uint32_t recorded;
  };
  // Tried in order, first success wins: hardware with hardware vertex processing, hardware with
  // software vertex processing, then the reference device. The multithreaded flag is asked for but
  // left out of the recorded value, so GetBehaviour does not report it.
  const Attempt attempts[] = {
      {kDeviceHardware, kBehaviourHardwareVertex | kBehaviourMultithreaded, kBehaviourHardwareVertex},
      {kDeviceHardware, kBehaviourSoftwareVertex | kBehaviourMultithreaded, kBehaviourSoftwareVertex},
      {kDeviceReference, kBehaviourHardwareVertex | kBehaviourMultithreaded, kBehaviourHardwareVertex},
  };
  for (const Attempt& a : attempts) {
    std::shared_ptr<IGraphicsDevice> device;
    if (system_->CreateDevice(a.type, window, a.asked, present_, &device) == 0 && device) {
      device_ = std::move(device);
      device_type_ = a.type;
      behaviour_ = a.recorded;
      break;
    }
  }
  if (!device_) {
    Log(u"CDirect3D::Initialize >> CreateDevice Failed");
    return 4;
  }
  // The device may allow less than the system said (the renderer's own limit).
  caps_ = device_->GetCaps();

  if (device_->SetViewport(0, 0, kBackBufferWidth, kBackBufferHeight, 0.0f, 1.0f) != 0) {
    Log(u"CDirect3D::Initialize >> SetViewport Failed");
    return 6;
  }
  device_->Clear(kOpaqueBlack);
  window_ = window;
  width_ = kBackBufferWidth;
  height_ = kBackBufferHeight;
  initialized_ = 1;
  return 0;
}

void CDirect3D::Release() {
  // The device goes before the system that made it. The factory is left alone, so a later
  // Initialize uses the same source.
  device_.reset();
  system_.reset();
  present_ = PresentParameters{};
  caps_ = DeviceCaps{};
  device_type_ = kDeviceNone;
  behaviour_ = 0;
  window_ = RenderWindow{};
  width_ = height_ = 0;
  initialized_ = 0;
  desktop_ = DesktopModeRecord{};
}

// A device that is neither lost nor waiting for a reset still goes through the last three steps,
// so listeners can receive kNotifyAfterReset and kNotifyRefill without a kNotifyBeforeReset ahead
// of them. If Reset fails, the before-reset notice has already gone out and a later attempt may
// send it again; listeners must accept repeats.
int32_t CDirect3D::RestoreDevice() {
  if (!device_) return 1;
  DeviceState state = device_->TestCooperativeLevel();
  if (state == DeviceState::Lost) return 1;
  if (state == DeviceState::NotReset) {
    NotifyAll(kNotifyBeforeReset);
    SetupPresentParameters(window_, width_, height_, initialized_ != 0);
    if (device_->Reset(present_) != 0) return 1;
  }
  NotifyAll(kNotifyAfterReset);
  device_->Clear(kOpaqueBlack);
  NotifyAll(kNotifyRefill);
  return 0;
}

// Works before Initialize too: a system made here for the query is held only by the local pointer.
// With no system the record stays zeroed, yet the result is still 0.
int32_t CDirect3D::GetDesktopMode() {
  std::shared_ptr<IGraphicsSystem> system = system_ ? system_ : MakeSystem(factory_);
  desktop_ = DesktopModeRecord{};
  if (!system) return 0;
  DisplayMode mode = system->GetDesktopMode();
  // Linux stands for the NT family here: the refresh rate is always recorded.
  desktop_.BitsPerPixel = mode.BitsPerPixel;
  desktop_.Width = mode.Width;
  desktop_.Height = mode.Height;
  desktop_.DisplayFrequency = mode.RefreshRate;
  desktop_.Fields = kModeBitsPerPixel | kModeWidth | kModeHeight | kModeFrequency;
  return 0;
}

int32_t CDirect3D::FindDisplayMode(DesktopModeRecord* out) {
  std::shared_ptr<IGraphicsSystem> system = system_ ? system_ : MakeSystem(factory_);
  if (!system) return 1;
  // A depth of 0 means the desktop has not been recorded yet, and the comparison below needs it.
  // With a 32-bit desktop, for example, an 800 x 600 entry at 16 bits is passed over and one at 32
  // bits is taken.
  if (desktop_.BitsPerPixel == 0) GetDesktopMode();
  for (const DisplayMode& m : system->EnumDisplaySettings()) {
    if (m.BitsPerPixel == desktop_.BitsPerPixel && m.Width == 800 && m.Height == 600) {
      if (out) {
        out->BitsPerPixel = m.BitsPerPixel;
        out->Width = m.Width;
        out->Height = m.Height;
        // The rate comes from the desktop record, not from the matched mode.
        out->DisplayFrequency = desktop_.DisplayFrequency;
        out->Fields = kModeBitsPerPixel | kModeWidth | kModeHeight | kModeFrequency;
      }
      return 0;
    }
  }
  return 1;
}

int32_t CDirect3D::SetupPresentParameters(RenderWindow window, uint32_t width, uint32_t height, bool windowed) {
  if (!system_) return 1;
  DisplayMode mode;
  if (system_->GetAdapterDisplayMode(&mode) != 0) return 1;
  bool listed = false;
  // The size must be listed in the adapter's current format even for a windowed device.
  for (const DisplayMode& m : system_->EnumAdapterModes(mode.Format))
    if (m.Width == width && m.Height == height && m.Format == mode.Format) {
      listed = true;
      break;
    }
  if (!listed) return 2;
  // Fails only when both device kinds refuse the format. Once a device exists its kind is settled,
  // so the calls from RestoreDevice skip this test.
  if (device_type_ == kDeviceNone && system_->CheckDeviceType(kDeviceHardware, mode.Format, mode.Format, windowed) != 0 &&
      system_->CheckDeviceType(kDeviceReference, mode.Format, mode.Format, windowed) != 0)
    return 3;
  // Filled in a local and stored at the end, so a failed call leaves the previous present_ intact
  // for RestoreDevice, which does not check the result.
  PresentParameters p;
  p.BackBufferWidth = width;
  p.BackBufferHeight = height;
  p.BackBufferFormat = mode.Format;
  p.BackBufferCount = 0;
  p.Window = window;
  p.Windowed = windowed ? 1 : 0;
  p.LockableBackBuffer = 1;
  // Direct3D 9 expects a refresh rate of 0 for a windowed device.
  p.RefreshRate = windowed ? 0 : mode.RefreshRate;
  present_ = p;
  return 0;
}

bool CDirect3D::IsTextureFormatSupported(int32_t format) {
  if (!system_) return false;
  // Before a device is chosen the question is put for the hardware kind.
  int32_t type = device_type_ != kDeviceNone ? device_type_ : kDeviceHardware;
  return system_->CheckDeviceFormat(type, present_.BackBufferFormat, kUsageNone, format) == 0;
}

void CDirect3D::AddNotify(ID3DNotify* listener) {
  if (!listener) return;
  // A second registration is ignored, so no listener is told twice per notice. The list holds
  // plain pointers and owns nothing: a listener must be removed before it is destroyed.
  if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) listeners_.push_back(listener);
}

void CDirect3D::RemoveNotify(ID3DNotify* listener) { std::erase(listeners_, listener); }

int32_t CDirect3D::NotifyAll(int32_t code) {
  if (listeners_.empty()) return 1;
  // A listener may add or remove listeners (or destroy another object) while it is told; each
  // one still registered when its turn comes is told once.
  const std::vector<ID3DNotify*> snapshot = listeners_;
  // A pointer from the snapshot is looked up before it is called, so one removed during the round
  // is never dereferenced. One added during the round waits for the next notice.
  for (ID3DNotify* listener : snapshot)
    if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) listener->OnDeviceNotify(code);
  return 0;
}

}  // namespace velmora
