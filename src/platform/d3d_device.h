// The drawing device: what the graphics code asks of the 3D device, as a small interface with a
// real implementation over SDL's OpenGL renderer (d3d_sdl.h) and a recording double for tests
// (d3d_recording.h). Nothing here includes SDL; a window is passed as an opaque handle.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace velmora {

// Pixel formats, by the numeric codes the graphics code stores (a visual keeps 21 or 26).
constexpr int32_t kFormatUnknown = 0;
constexpr int32_t kFormatA8R8G8B8 = 21;
constexpr int32_t kFormatX8R8G8B8 = 22;
constexpr int32_t kFormatR5G6B5 = 23;
constexpr int32_t kFormatX1R5G5B5 = 24;
constexpr int32_t kFormatA1R5G5B5 = 25;
constexpr int32_t kFormatA4R4G4B4 = 26;

// Bytes per pixel of a format above; 0 for any other code.
uint32_t FormatBytesPerPixel(int32_t format);

// Memory pools: device memory (lost with the device) or system memory (kept).
constexpr uint32_t kPoolDefault = 0;
constexpr uint32_t kPoolSystemMem = 2;
// Usage flags of a texture.
constexpr uint32_t kUsageNone = 0;
constexpr uint32_t kUsageRenderTarget = 1;
constexpr uint32_t kUsageDynamic = 0x200;
// Lock flags.
constexpr uint32_t kLockNone = 0;
constexpr uint32_t kLockReadOnly = 0x10;

// The device kinds a device can be made as.
constexpr int32_t kDeviceNone = 0;
constexpr int32_t kDeviceHardware = 1;   // the accelerated device
constexpr int32_t kDeviceReference = 2;  // the slow fallback
// Vertex processing recorded for a made device, and the multithreaded flag asked for with it.
constexpr uint32_t kBehaviourSoftwareVertex = 0x20;
constexpr uint32_t kBehaviourHardwareVertex = 0x40;
constexpr uint32_t kBehaviourMultithreaded = 0x4;

// An opaque window for the device: the SDL_Window* made by the window code (create it with
// SDL_WINDOW_OPENGL so the renderer need not recreate it). Null is allowed by the recording double.
struct RenderWindow {
  void* sdl_window = nullptr;
};

struct DeviceCaps {
  uint32_t MaxTextureWidth = 4096;
  uint32_t MaxTextureHeight = 4096;
  uint8_t SquareOnly = 0;  // textures must be square
};

// A display or desktop mode. Format is one of the codes above.
struct DisplayMode {
  uint32_t Width = 0;
  uint32_t Height = 0;
  uint32_t RefreshRate = 0;
  int32_t Format = kFormatUnknown;
  uint32_t BitsPerPixel = 0;
};

struct PresentParameters {
  uint32_t BackBufferWidth = 0;
  uint32_t BackBufferHeight = 0;
  int32_t BackBufferFormat = kFormatUnknown;
  uint32_t BackBufferCount = 0;  // 0 means one
  RenderWindow Window;
  uint8_t Windowed = 1;
  uint8_t LockableBackBuffer = 1;
  uint32_t RefreshRate = 0;  // 0 when windowed
};

// Rectangles are half-open: left <= x < right, top <= y < bottom.
struct DeviceRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// A locked area: the first pixel of the rectangle and the bytes from one row to the next.
struct LockedRect {
  int32_t Pitch = 0;
  uint8_t* Bits = nullptr;
};

// One screen-space vertex: position (x, y, z, reciprocal w), A8R8G8B8 colour, texture u, v.
// 28 bytes, the layout of the renderer's quad vertices.
struct DeviceVertex {
  float x;
  float y;
  float z;
  float rhw;
  uint32_t colour;
  float u;
  float v;
};
static_assert(sizeof(DeviceVertex) == 28);
static_assert(offsetof(DeviceVertex, x) == 0);
static_assert(offsetof(DeviceVertex, y) == 4);
static_assert(offsetof(DeviceVertex, z) == 8);
static_assert(offsetof(DeviceVertex, rhw) == 12);
static_assert(offsetof(DeviceVertex, colour) == 16);
static_assert(offsetof(DeviceVertex, u) == 20);
static_assert(offsetof(DeviceVertex, v) == 24);

// The two blend modes drawing uses: source alpha / inverse source alpha, and source alpha / one.
enum class DeviceBlendMode : int32_t { Alpha = 0, Additive = 1 };

// The device's state as TestCooperativeLevel sees it.
enum class DeviceState : int32_t {
  Ok = 0,        // drawable
  Lost = 1,      // lost and not yet resettable
  NotReset = 2,  // lost and may be reset now
};

// One level-0 texture. A system-memory texture (and a dynamic device texture) is a byte array
// that can be locked; a device texture is filled by IGraphicsDevice::UpdateTexture.
class IDeviceTexture {
 public:
  virtual ~IDeviceTexture() = default;
  virtual uint32_t Width() const = 0;
  virtual uint32_t Height() const = 0;
  virtual int32_t Format() const = 0;
  virtual uint32_t Pool() const = 0;
  virtual uint32_t Usage() const = 0;
  // A number unique among all textures made in this run (for identity in tests and logs).
  virtual uint64_t Id() const = 0;
  // Locks level 0, the whole texture when rect is null. A lock without kLockReadOnly adds the
  // rectangle to the dirty region. 0 ok; 1 not lockable (device memory without dynamic usage,
  // or lost with the device); 2 already locked; 3 the rectangle lies outside the texture or is
  // empty.
  virtual int32_t Lock(const DeviceRect* rect, uint32_t flags, LockedRect* out) = 0;
  // 0 ok; 2 not locked.
  virtual int32_t Unlock() = 0;
  // Adds a rectangle (null: all) to the region the next upload copies.
  virtual void AddDirtyRect(const DeviceRect* rect) = 0;
};

// What a back-buffer lock describes.
struct BackBufferDesc {
  int32_t Format = kFormatUnknown;
  uint32_t Width = 0;
  uint32_t Height = 0;
};

// The one rendering device.
class IGraphicsDevice {
 public:
  virtual ~IGraphicsDevice() = default;

  virtual DeviceCaps GetCaps() const = 0;
  virtual const PresentParameters& GetPresentParameters() const = 0;

  // 0 ok; 1 bad arguments (size 0, levels other than 1, unknown format or pool); 2 refused
  // (size above the caps, a refused format, not square on a square-only device, device lost).
  virtual int32_t CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, int32_t format,
                                uint32_t pool, std::shared_ptr<IDeviceTexture>* out) = 0;
  // Copies the dirty region of a system-memory texture into a device texture of the same size
  // and format, converting to what the device stores; the dirty region is then empty.
  // 0 ok; 1 bad pair (pools, size or format differ, null); 2 the device is lost or the copy failed.
  virtual int32_t UpdateTexture(IDeviceTexture* source, IDeviceTexture* destination) = 0;

  // 0 ok, 1 outside the back buffer.
  virtual int32_t SetViewport(uint32_t x, uint32_t y, uint32_t width, uint32_t height, float min_z, float max_z) = 0;
  // Fills the back buffer with an A8R8G8B8 colour. 0 ok, 1 lost.
  virtual int32_t Clear(uint32_t colour) = 0;
  // 0 ok; 1 lost, or begin while in a scene / end outside one.
  virtual int32_t BeginScene() = 0;
  virtual int32_t EndScene() = 0;
  // Shows the whole back buffer in the window, scaled and letterboxed. The back buffer keeps the
  // frame, so it can still be read afterwards. 0 ok, 1 the device is lost.
  // A device may leave out the drawing and the present of a frame whose calls (from its first
  // Clear on) equal those of the frame it last presented, with no texture content changed since:
  // the window already shows that picture.
  virtual int32_t Present() = 0;
  // The window's picture may be damaged (an expose or repaint): the next Present draws and shows
  // its frame even when it equals the last one.
  virtual void InvalidateFrame() = 0;
  // The frame about to be drawn is the one presented last, call for call, and nothing it draws
  // with changed since: 0 when the device holds that frame and takes it as this frame's calls
  // (the caller goes straight to Present, which shows it as it would the same calls made
  // again); 1 when the caller must make the calls. Only devices that keep their last frame
  // answer 0.
  virtual int32_t RepeatLastFrame() = 0;

  virtual DeviceState TestCooperativeLevel() = 0;
  // Resets a lost (resettable) device. Every device-memory texture must have been released
  // before. 0 ok; 1 the device is still lost, a device texture is alive, or the parameters are bad.
  virtual int32_t Reset(const PresentParameters& parameters) = 0;

  // Texture stage 0: a device texture (or a dynamic one), or null for vertex colour only.
  // 0 ok; 1 a system-memory texture or a texture of another device.
  virtual int32_t SetTexture(IDeviceTexture* texture) = 0;
  virtual IDeviceTexture* GetTexture() const = 0;
  virtual void SetBlendMode(DeviceBlendMode mode) = 0;
  virtual DeviceBlendMode GetBlendMode() const = 0;
  // Draws an indexed triangle list of screen-space vertices with the bound texture (nearest
  // sampling; the vertex colour modulates texture colour and alpha) and the blend mode.
  // 0 ok; 1 bad arguments (an index outside the vertices, null arrays); 2 outside a scene or lost.
  virtual int32_t DrawIndexedTriangles(const DeviceVertex* vertices, uint32_t vertex_count, const uint16_t* indices,
                                       uint32_t triangle_count) = 0;

  // Read-only lock of the whole back buffer (what was last drawn or presented).
  // 0 ok; 1 the device is lost or the read failed; 2 already locked.
  virtual int32_t LockBackBuffer(BackBufferDesc* desc, LockedRect* out) = 0;
  virtual int32_t UnlockBackBuffer() = 0;

  // Test control: the device becomes lost (Lost or NotReset) or is well again (Ok). A loss
  // makes Present fail; device textures made before a successful Reset stay unusable.
  virtual void SimulateDeviceState(DeviceState state) = 0;
};

// Faults and limits a render system can be told to show, so every fallback can be exercised.
struct GraphicsConfig {
  DeviceCaps Caps;                          // caps of both device kinds
  uint8_t HardwareAvailable = 1;            // caps of the hardware kind can be read
  uint8_t ReferenceAvailable = 1;           // caps of the reference kind can be read
  std::vector<int32_t> RefusedTextureFormats;  // CheckDeviceFormat and CreateTexture refuse them
  int32_t DesktopFormat = kFormatX8R8G8B8;  // also the back-buffer format
  uint32_t DesktopBitsPerPixel = 32;
  uint32_t DesktopWidth = 1024;
  uint32_t DesktopHeight = 768;
  uint32_t DesktopRefreshRate = 60;
  uint8_t List800x600 = 1;                  // the adapter lists 800 x 600 in the desktop format
  uint8_t FailCreateSystem = 0;             // the render system cannot be made
  uint8_t FailDisplayMode = 0;              // reading the adapter's mode fails
  uint8_t HardwareAcceptsFormat = 1;        // CheckDeviceType for the hardware kind
  uint8_t ReferenceAcceptsFormat = 1;       // CheckDeviceType for the reference kind
  uint8_t FailHardwareVertexDevice = 0;     // CreateDevice(hardware kind, hardware vertex) fails
  uint8_t FailSoftwareVertexDevice = 0;     // CreateDevice(hardware kind, software vertex) fails
  uint8_t FailReferenceDevice = 0;          // CreateDevice(reference kind) fails
  uint8_t FailViewport = 0;                 // SetViewport fails
  // Every frame is drawn and presented, even one equal to the last (the saving switched off, to
  // measure it; also set by VELMORA_DRAW_EVERY_FRAME=1 on the SDL system).
  uint8_t DrawEveryFrame = 0;
  // Called at every Present of an SDL device with the picture the window now shows (A8R8G8B8
  // rows, width x 4 bytes apart) and whether the frame was drawn; for tests that compare runs.
  std::function<void(const uint8_t* pixels, uint32_t width, uint32_t height, bool drawn)> PresentObserver;
  // Called at every drawn Present of an SDL device with the rectangle of the back buffer copied
  // to the window (in window pixels): a small change copies only its part.
  std::function<void(int x, int y, int width, int height)> WindowCopyObserver;
};

// The object that makes devices (the 3D system of the adapter).
class IGraphicsSystem {
 public:
  virtual ~IGraphicsSystem() = default;
  // 0 ok, 1 that device kind is not available.
  virtual int32_t GetDeviceCaps(int32_t device_type, DeviceCaps* out) = 0;
  // 0 ok, 1 failed.
  virtual int32_t GetAdapterDisplayMode(DisplayMode* out) = 0;
  // The adapter's modes in a format.
  virtual std::vector<DisplayMode> EnumAdapterModes(int32_t format) = 0;
  // 0 when the device kind accepts the display and back-buffer formats, windowed or not.
  virtual int32_t CheckDeviceType(int32_t device_type, int32_t display_format, int32_t back_buffer_format,
                                  bool windowed) = 0;
  // 0 when textures of the format can be made (with the usage) on that device kind.
  virtual int32_t CheckDeviceFormat(int32_t device_type, int32_t adapter_format, uint32_t usage,
                                    int32_t texture_format) = 0;
  // 0 ok with *out set, 1 failed.
  virtual int32_t CreateDevice(int32_t device_type, RenderWindow window, uint32_t behaviour,
                               const PresentParameters& parameters, std::shared_ptr<IGraphicsDevice>* out) = 0;
  // The desktop's mode (bits per pixel, size, refresh rate), and the primary display's full-screen
  // modes.
  virtual DisplayMode GetDesktopMode() = 0;
  virtual std::vector<DisplayMode> EnumDisplaySettings() = 0;
};

}  // namespace velmora
