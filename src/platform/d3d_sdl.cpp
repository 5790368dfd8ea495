// The drawing device over SDL's OpenGL renderer. The back buffer is a persistent target
// texture, so what was presented can be read back afterwards; device textures are ARGB8888
// streaming textures filled from system-memory byte arrays by dirty rectangle.
// A frame's calls are recorded and held back until its Present: a frame equal to the one last
// presented is neither drawn nor presented (the window shows it already), so an idle game costs
// almost nothing. Anything that needs the back buffer or changes a texture the held calls use
// sends them first.
#include "platform/d3d_sdl.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "base/log.h"
#include "platform/d3d_frame_record.h"
#include "platform/d3d_memory_texture.h"

namespace velmora {
namespace {

constexpr const char* kRenderDriver = "opengl";

class SdlGraphicsDevice;
class SdlDeviceTexture;

// Keeps the SDL renderer alive while the device or any of its textures is alive.
struct RendererHolder {
  SDL_Renderer* renderer = nullptr;
  SdlGraphicsDevice* device = nullptr;  // while the device lives; its textures tell it of changes
  // The window's buffer still holds the last picture after a present (what the driver does
  // with it is not promised, so it is tried once when the renderer is made).
  bool keeps_window_buffer = false;
  ~RendererHolder() {
    if (renderer) SDL_DestroyRenderer(renderer);
  }
};

int32_t FormatFromSdl(uint32_t sdl_format) {
  switch (sdl_format) {
    case SDL_PIXELFORMAT_RGB565:
      return kFormatR5G6B5;
    case SDL_PIXELFORMAT_RGB555:
      return kFormatX1R5G5B5;
    case SDL_PIXELFORMAT_ARGB1555:
      return kFormatA1R5G5B5;
    case SDL_PIXELFORMAT_ARGB8888:
      return kFormatA8R8G8B8;
    default:
      // 24- and 32-bit desktops show as 4-byte pixels.
      return kFormatX8R8G8B8;
  }
}

uint32_t BitsFromSdl(uint32_t sdl_format) {
  uint32_t bytes = SDL_BYTESPERPIXEL(sdl_format);
  if (bytes == 3) bytes = 4;
  return bytes ? bytes * 8 : 32;
}

// The software GL driver takes a buffer of several hundred KB from malloc and gives it back
// again with each frame. Above the C library's initial threshold (128 KB) each one is a fresh
// mapping: page faults, zeroing and TLB flushes that cost the main thread several milliseconds a
// frame. Blocks up to 4 MB are kept on the heap instead (what the library's own adjustment
// settles on after the first large block it frees; set at once, so no frame pays first).
void KeepDriverBuffersOnTheHeap() {
#ifdef __GLIBC__
  static const bool done = [] {
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 8 << 20);
    return true;
  }();
  (void)done;
#endif
}

// Whether a present leaves the window's buffer as it was: two nearly black frames are presented
// and the second must still be there (a driver that swaps between buffers shows the first, one
// that discards them shows anything else). Done while the window is hidden.
bool WindowBufferKept(SDL_Renderer* r) {
  constexpr uint8_t kFirst[3] = {1, 2, 3}, kSecond[3] = {4, 5, 6};
  if (SDL_SetRenderTarget(r, nullptr) != 0) return false;
  SDL_SetRenderDrawColor(r, kFirst[0], kFirst[1], kFirst[2], 255);
  SDL_RenderClear(r);
  SDL_RenderPresent(r);
  SDL_SetRenderDrawColor(r, kSecond[0], kSecond[1], kSecond[2], 255);
  SDL_RenderClear(r);
  SDL_RenderPresent(r);
  uint32_t pixels[4] = {};
  SDL_Rect corner{0, 0, 2, 2};
  if (SDL_RenderReadPixels(r, &corner, SDL_PIXELFORMAT_ARGB8888, pixels, 8) != 0) return false;
  const uint32_t want = uint32_t{kSecond[0]} << 16 | uint32_t{kSecond[1]} << 8 | kSecond[2];
  for (uint32_t p : pixels)
    if ((p & 0xFFFFFFu) != want) return false;
  return true;
}

// A descriptor that gets one line at the first drawn present and is then closed, so a benchmark
// sees the first frame from outside; taken from VELMORA_FIRST_FRAME_FD when the system is made,
// and -1 (nothing done) without it.
int first_frame_fd = -1;

void TakeFirstFrameDescriptor() {
  const char* fd = std::getenv("VELMORA_FIRST_FRAME_FD");
  if (!fd || !*fd || first_frame_fd >= 0) return;
  char* end = nullptr;
  const long n = std::strtol(fd, &end, 10);
  if (*end || n < 0 || fcntl(static_cast<int>(n), F_GETFD) < 0) return;
  first_frame_fd = static_cast<int>(n);
  // Not handed on to a helper the drawing driver starts.
  fcntl(first_frame_fd, F_SETFD, FD_CLOEXEC);
}

void TellFirstFrame() {
  const char line[] = "first frame\n";
  if (write(first_frame_fd, line, sizeof line - 1) < 0) Log(u"TellFirstFrame >> the write failed");
  close(first_frame_fd);
  first_frame_fd = -1;
}

int FindRenderDriver() {
  const int count = SDL_GetNumRenderDrivers();
  for (int i = 0; i < count; ++i) {
    SDL_RendererInfo info;
    if (SDL_GetRenderDriverInfo(i, &info) == 0 && info.name && std::strcmp(info.name, kRenderDriver) == 0) return i;
  }
  return -1;
}

// A device-memory texture. A dynamic one also keeps a lockable byte array whose dirty part is
// uploaded on the main thread when the texture is next bound.
class SdlDeviceTexture : public IDeviceTexture {
 public:
  SdlDeviceTexture(std::shared_ptr<RendererHolder> holder, SDL_Texture* texture, uint32_t width, uint32_t height,
                   int32_t format, uint32_t usage, const void* owner)
      : holder_(std::move(holder)),
        texture_(texture),
        width_(width),
        height_(height),
        format_(format),
        usage_(usage),
        owner_(owner),
        id_(NextTextureId()) {
    if (usage & kUsageDynamic)
      shadow_ = std::make_unique<MemoryTexture>(width, height, format, kPoolSystemMem, kUsageNone, owner, 0);
  }
  ~SdlDeviceTexture() override;

  uint32_t Width() const override { return width_; }
  uint32_t Height() const override { return height_; }
  int32_t Format() const override { return format_; }
  uint32_t Pool() const override { return kPoolDefault; }
  uint32_t Usage() const override { return usage_; }
  uint64_t Id() const override { return id_; }
  int32_t Lock(const DeviceRect* rect, uint32_t flags, LockedRect* out) override {
    return shadow_ ? shadow_->Lock(rect, flags, out) : 1;
  }
  int32_t Unlock() override { return shadow_ ? shadow_->Unlock() : 2; }
  void AddDirtyRect(const DeviceRect* rect) override {
    if (shadow_) shadow_->AddDirtyRect(rect);
  }

  SDL_Texture* Texture() const { return texture_; }
  const void* Owner() const { return owner_; }
  // Raised by every upload that changes the contents.
  uint64_t Generation() const { return generation_; }
  // Copies the dirty part of a byte-array texture of the same size and format into the SDL
  // texture. False when SDL refuses.
  bool UploadFrom(MemoryTexture& source, std::vector<uint8_t>& scratch);
  // Before the texture is first drawn: its dirty shadow part goes up, and whatever no upload has
  // written yet is cleared.
  bool PrepareToDraw(std::vector<uint8_t>& scratch) {
    const bool ok = shadow_ ? UploadFrom(*shadow_, scratch) : true;
    ClearAllBut(DeviceRect{});
    return ok;
  }

 private:
  std::shared_ptr<RendererHolder> holder_;
  SDL_Texture* texture_;
  uint32_t width_, height_;
  int32_t format_;
  uint32_t usage_;
  const void* owner_;
  uint64_t id_;
  uint64_t generation_ = 0;
  std::unique_ptr<MemoryTexture> shadow_;
  // New textures are transparent black. The clear waits for the first upload, which then clears
  // only what it does not write itself (a picture fills most of its power-of-two texture).
  bool cleared_ = false;
  void ClearAllBut(const DeviceRect& kept);
};

class SdlGraphicsDevice : public IGraphicsDevice {
 public:
  SdlGraphicsDevice(const GraphicsConfig& config, std::shared_ptr<RendererHolder> holder,
                  const PresentParameters& parameters, DeviceCaps caps)
      : config_(config),
        holder_(std::move(holder)),
        parameters_(parameters),
        caps_(caps),
        saving_(config.DrawEveryFrame == 0),
        live_(!saving_) {
    holder_->device = this;
  }
  ~SdlGraphicsDevice() override {
    holder_->device = nullptr;
    if (target_) SDL_DestroyTexture(target_);
  }

  // A texture is about to change its contents or to be freed: held calls that draw with it go
  // out first, so they show what it held when they were made.
  void BeforeTextureChange(const SdlDeviceTexture* texture) {
    textures_changed_ = true;
    if (!live_ && frame_.Uses(texture)) SendHeldCalls();
  }
  void BeforeTextureGone(const SdlDeviceTexture* texture) {
    BeforeTextureChange(texture);
    if (bound_ == texture) bound_ = nullptr;
  }

  // Makes the back-buffer target. False when SDL refuses.
  bool MakeBackBuffer(std::string* error) {
    if (target_) SDL_DestroyTexture(target_);
    target_ = SDL_CreateTexture(holder_->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                static_cast<int>(parameters_.BackBufferWidth),
                                static_cast<int>(parameters_.BackBufferHeight));
    if (!target_ || SDL_SetRenderTarget(holder_->renderer, target_) != 0) {
      if (error) *error = SDL_GetError();
      return false;
    }
    SDL_SetTextureBlendMode(target_, SDL_BLENDMODE_NONE);
    viewport_ = SDL_Rect{0, 0, static_cast<int>(parameters_.BackBufferWidth),
                         static_cast<int>(parameters_.BackBufferHeight)};
    SDL_RenderSetViewport(holder_->renderer, &viewport_);
    SDL_SetRenderDrawColor(holder_->renderer, 0, 0, 0, 255);
    SDL_RenderClear(holder_->renderer);
    return true;
  }

  DeviceCaps GetCaps() const override { return caps_; }
  const PresentParameters& GetPresentParameters() const override { return parameters_; }

  int32_t CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, int32_t format,
                        uint32_t pool, std::shared_ptr<IDeviceTexture>* out) override {
    if (!out) return 1;
    out->reset();
    int32_t check = CheckTextureRequest(caps_, config_.RefusedTextureFormats, width, height, levels, format, pool);
    if (check) return check;
    if (pool == kPoolSystemMem) {
      *out = std::make_shared<MemoryTexture>(width, height, format, pool, usage, this, 0);
      return 0;
    }
    if (state_ != DeviceState::Ok) return 2;
    SDL_Texture* texture = SDL_CreateTexture(holder_->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                             static_cast<int>(width), static_cast<int>(height));
    if (!texture) return 2;
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    textures_changed_ = true;
    auto made = std::make_shared<SdlDeviceTexture>(holder_, texture, width, height, format, usage, this);
    std::erase_if(device_textures_, [](const std::weak_ptr<SdlDeviceTexture>& w) { return w.expired(); });
    device_textures_.push_back(made);
    *out = made;
    return 0;
  }

  int32_t UpdateTexture(IDeviceTexture* source, IDeviceTexture* destination) override {
    auto* src = dynamic_cast<MemoryTexture*>(source);
    auto* dst = dynamic_cast<SdlDeviceTexture*>(destination);
    if (!src || !dst || src->Pool() != kPoolSystemMem || dst->Owner() != this) return 1;
    if (src->Width() != dst->Width() || src->Height() != dst->Height() || src->Format() != dst->Format()) return 1;
    if (state_ != DeviceState::Ok) return 2;
    return dst->UploadFrom(*src, scratch_) ? 0 : 2;
  }

  int32_t SetViewport(uint32_t x, uint32_t y, uint32_t width, uint32_t height, float, float) override {
    if (config_.FailViewport) return 1;
    if (uint64_t{x} + width > parameters_.BackBufferWidth || uint64_t{y} + height > parameters_.BackBufferHeight)
      return 1;
    // The record does not hold the viewport: calls made before it go out under the old one.
    SendHeldCalls();
    force_ = true;
    viewport_ = SDL_Rect{static_cast<int>(x), static_cast<int>(y), static_cast<int>(width), static_cast<int>(height)};
    return SDL_RenderSetViewport(holder_->renderer, &viewport_) == 0 ? 0 : 1;
  }

  int32_t Clear(uint32_t colour) override {
    if (state_ != DeviceState::Ok) return 1;
    if (saving_) {
      frame_.AddClear(colour);
      if (!live_) return 0;
    }
    return SendClear(colour);
  }

  int32_t BeginScene() override {
    if (state_ != DeviceState::Ok || in_scene_) return 1;
    in_scene_ = true;
    return 0;
  }
  int32_t EndScene() override {
    if (!in_scene_) return 1;
    in_scene_ = false;
    return 0;
  }

  int32_t Present() override {
    if (state_ != DeviceState::Ok) return 1;
    SDL_Renderer* r = holder_->renderer;
    WindowLook look = LookOfWindow();
    // The part of the back buffer that differs from what the window shows, when only part does.
    SDL_Rect changed{};
    bool only_changed = false;
    if (saving_) {
      // A resized, shown, restored or mode-switched window needs the picture again.
      if (!(look == presented_look_)) force_ = true;
      if (!live_ && !force_ && frame_.StartsWithClear()) {
        if (frame_.SameAs(last_)) {
          // The same textures at the same generations: whatever else changed, the last frame's
          // textures are as they were.
          frame_.Reset();
          textures_changed_ = false;
          Observe(false);
          return 0;
        }
        // The back buffer holds the last frame: only the part where triangles differ is drawn
        // again (every call, clipped to it), the rest already shows the same pixels.
        DeviceRect damage;
        if (frame_.DamageAgainst(last_, damage)) {
          const int bw = static_cast<int>(parameters_.BackBufferWidth);
          const int bh = static_cast<int>(parameters_.BackBufferHeight);
          SDL_Rect clip{std::max(damage.left, 0), std::max(damage.top, 0), 0, 0};
          clip.w = std::min(damage.right, bw) - clip.x;
          clip.h = std::min(damage.bottom, bh) - clip.y;
          if (clip.w > 0 && clip.h > 0 && int64_t{clip.w} * clip.h < int64_t{bw} * bh) {
            SendHeldCalls(&clip);
            changed = clip;
            only_changed = true;
          }
        }
      }
      SendHeldCalls();
    }
    if (SDL_SetRenderTarget(r, nullptr) != 0) return 1;
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(r, &out_w, &out_h);
    const int bw = static_cast<int>(parameters_.BackBufferWidth), bh = static_cast<int>(parameters_.BackBufferHeight);
    // Letterbox: the largest rectangle of the back buffer's shape that fits the window.
    SDL_Rect dst{0, 0, out_w, out_h};
    if (int64_t{out_w} * bh > int64_t{out_h} * bw) {
      dst.w = static_cast<int>(int64_t{out_h} * bw / bh);
      dst.x = (out_w - dst.w) / 2;
    } else {
      dst.h = static_cast<int>(int64_t{out_w} * bh / bw);
      dst.y = (out_h - dst.h) / 2;
    }
    const bool unscaled = dst.w == bw && dst.h == bh;
    const bool one_to_one = unscaled && out_w == bw && out_h == bh;
    SDL_SetTextureScaleMode(target_, unscaled ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    if (only_changed && one_to_one && window_holds_last_) {
      // The window's own buffer still holds the last picture: only the changed part is copied.
      SDL_RenderCopy(r, target_, &changed, &changed);
    } else {
      changed = dst;
      // The bars of a letterbox are black; a picture that fills the window needs no clear first.
      if (dst.w != out_w || dst.h != out_h) {
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
      }
      SDL_RenderCopy(r, target_, nullptr, &dst);
    }
    SDL_RenderPresent(r);
    if (first_frame_fd >= 0) TellFirstFrame();
    window_holds_last_ = saving_ && one_to_one && holder_->keeps_window_buffer;
    if (config_.WindowCopyObserver) config_.WindowCopyObserver(changed.x, changed.y, changed.w, changed.h);
    // Drawing goes on into the kept back buffer.
    int32_t result = SDL_SetRenderTarget(r, target_) == 0 ? 0 : 1;
    SDL_RenderSetViewport(r, &viewport_);
    if (saving_) {
      std::swap(frame_, last_);
      frame_.Reset();
      live_ = false;
      force_ = false;
      presented_look_ = look;
    }
    textures_changed_ = false;
    Observe(true);
    return result;
  }

  void InvalidateFrame() override { force_ = true; }

  int32_t RepeatLastFrame() override {
    // The last frame's calls name its textures by address: they are sent again only while no
    // texture was made, changed or freed since it was presented. The frame so far may hold the
    // last frame's leading clear.
    if (!saving_ || live_ || state_ != DeviceState::Ok || textures_changed_ || !last_.StartsWithClear()) return 1;
    const auto& so_far = frame_.Commands();
    if (so_far.size() > 1 || (so_far.size() == 1 && (so_far[0].Type != FrameCommand::Kind::Clear ||
                                                     so_far[0].Colour != last_.Commands()[0].Colour)))
      return 1;
    frame_ = last_;
    return 0;
  }

  DeviceState TestCooperativeLevel() override { return state_; }

  int32_t Reset(const PresentParameters& parameters) override {
    if (state_ == DeviceState::Lost) return 1;
    size_t live = 0;
    for (const auto& w : device_textures_)
      if (!w.expired()) ++live;
    if (live) return 1;
    if (parameters.BackBufferWidth == 0 || parameters.BackBufferHeight == 0) return 1;
    parameters_ = parameters;
    bound_ = nullptr;
    in_scene_ = false;
    // A new back buffer holds nothing of the old frames.
    frame_.Reset();
    last_.Reset();
    live_ = !saving_;
    force_ = true;
    if (!MakeBackBuffer(nullptr)) return 1;
    state_ = DeviceState::Ok;
    return 0;
  }

  int32_t SetTexture(IDeviceTexture* texture) override {
    if (texture) {
      auto* t = dynamic_cast<SdlDeviceTexture*>(texture);
      if (!t || t->Owner() != this) return 1;
      t->PrepareToDraw(scratch_);
    }
    bound_ = texture;
    return 0;
  }
  IDeviceTexture* GetTexture() const override { return bound_; }
  void SetBlendMode(DeviceBlendMode mode) override { blend_ = mode; }
  DeviceBlendMode GetBlendMode() const override { return blend_; }

  int32_t DrawIndexedTriangles(const DeviceVertex* vertices, uint32_t vertex_count, const uint16_t* indices,
                               uint32_t triangle_count) override {
    if (!vertices || !indices || vertex_count == 0 || triangle_count == 0) return 1;
    const uint32_t index_count = triangle_count * 3;
    for (uint32_t i = 0; i < index_count; ++i)
      if (indices[i] >= vertex_count) return 1;
    if (!in_scene_ || state_ != DeviceState::Ok) return 2;
    const auto* texture = static_cast<const SdlDeviceTexture*>(bound_);
    if (saving_) {
      if (frame_.VertexTotal() > kMaxHeldVertices) {
        // A frame this large (drawing without presenting) is neither held back nor compared: it
        // goes out as it comes, and the record starts again so that it stays bounded.
        SendHeldCalls();
        force_ = true;
        frame_.Reset();
      }
      frame_.AddDraw(texture, texture ? texture->Id() : 0, texture ? texture->Generation() : 0, blend_, vertices,
                     vertex_count, indices, index_count);
      if (!live_) return 0;
    }
    return SendDraw(texture, blend_, vertices, vertex_count, indices, index_count);
  }

  int32_t LockBackBuffer(BackBufferDesc* desc, LockedRect* out) override {
    if (state_ != DeviceState::Ok) return 1;
    if (back_locked_) return 2;
    // The reader sees every call made so far; and the next frame is drawn again.
    SendHeldCalls();
    force_ = true;
    const uint32_t w = parameters_.BackBufferWidth, h = parameters_.BackBufferHeight;
    if (!ReadBackBuffer(read_)) return 1;
    int32_t format = parameters_.BackBufferFormat;
    uint32_t bpp = FormatBytesPerPixel(format);
    if (bpp == 0) {
      format = kFormatX8R8G8B8;
      bpp = 4;
    }
    if (bpp == 2) {
      // A 16-bit back buffer: pack in place (each 2-byte pixel is written behind the 4-byte
      // one it comes from).
      for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
        uint32_t argb = uint32_t{read_[i * 4]} | uint32_t{read_[i * 4 + 1]} << 8 | uint32_t{read_[i * 4 + 2]} << 16 |
                        uint32_t{read_[i * 4 + 3]} << 24;
        ArgbToPixel(format, argb, &read_[i * 2]);
      }
    }
    back_locked_ = true;
    if (desc) *desc = BackBufferDesc{format, w, h};
    if (out) {
      out->Pitch = static_cast<int32_t>(w * bpp);
      out->Bits = read_.data();
    }
    return 0;
  }

  int32_t UnlockBackBuffer() override {
    if (!back_locked_) return 2;
    back_locked_ = false;
    return 0;
  }

  void SimulateDeviceState(DeviceState state) override {
    state_ = state;
    force_ = true;
  }

 private:
  // Frames with more vertices than this are drawn as they come, never held back.
  static constexpr size_t kMaxHeldVertices = size_t{1} << 20;
  // Distinct refusals logged at most; past them the log would only fill.
  static constexpr size_t kMaxRefusedCauses = 16;

  // What of the window decides whether its picture must be shown again.
  struct WindowLook {
    int width = -1;
    int height = -1;
    uint32_t flags = 0;
    bool operator==(const WindowLook& o) const { return width == o.width && height == o.height && flags == o.flags; }
  };
  WindowLook LookOfWindow() const {
    WindowLook look;
    if (SDL_Window* window = SDL_RenderGetWindow(holder_->renderer)) {
      SDL_GetWindowSizeInPixels(window, &look.width, &look.height);
      look.flags = SDL_GetWindowFlags(window) & (SDL_WINDOW_SHOWN | SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED |
                                                 SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN |
                                                 SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    return look;
  }

  int32_t SendClear(uint32_t colour) {
    SDL_SetRenderDrawColor(holder_->renderer, static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                           static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 24));
    return SDL_RenderClear(holder_->renderer) == 0 ? 0 : 1;
  }

  int32_t SendDraw(const SdlDeviceTexture* bound, DeviceBlendMode blend, const DeviceVertex* vertices,
                   uint32_t vertex_count, const uint16_t* indices, uint32_t index_count) {
    xy_.resize(static_cast<size_t>(vertex_count) * 2);
    uv_.resize(static_cast<size_t>(vertex_count) * 2);
    colours_.resize(vertex_count);
    for (uint32_t i = 0; i < vertex_count; ++i) {
      const DeviceVertex& v = vertices[i];
      // Vertices come in the convention where pixel centres lie on whole coordinates; the GL
      // rasteriser puts them at +0.5.
      xy_[i * 2] = v.x + 0.5f;
      xy_[i * 2 + 1] = v.y + 0.5f;
      uv_[i * 2] = v.u;
      uv_[i * 2 + 1] = v.v;
      colours_[i] = SDL_Color{static_cast<uint8_t>(v.colour >> 16), static_cast<uint8_t>(v.colour >> 8),
                              static_cast<uint8_t>(v.colour), static_cast<uint8_t>(v.colour >> 24)};
    }
    const SDL_BlendMode mode = blend == DeviceBlendMode::Additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
    SDL_Texture* texture = nullptr;
    if (bound) {
      texture = bound->Texture();
      SDL_SetTextureBlendMode(texture, mode);
    } else {
      SDL_SetRenderDrawBlendMode(holder_->renderer, mode);
    }
    int rc = SDL_RenderGeometryRaw(holder_->renderer, texture, xy_.data(), sizeof(float) * 2, colours_.data(),
                                   sizeof(SDL_Color), texture ? uv_.data() : nullptr, sizeof(float) * 2,
                                   static_cast<int>(vertex_count), indices, static_cast<int>(index_count), 2);
    if (rc == 0) return 0;
    ReportRefusedDraw(texture != nullptr, vertex_count);
    return 2;
  }

  // A refused draw is logged once per cause: a fault that repeats every frame shows once, and a
  // held frame (whose calls go out only at the present) is never refused in silence.
  void ReportRefusedDraw(bool textured, uint32_t vertex_count) {
    std::string cause = SDL_GetError();
    if (textured) {
      // SDL names the offending values; the cause is the same whatever they are.
      for (uint32_t i = 0; i < vertex_count * 2; ++i)
        if (!(uv_[i] >= 0.0f && uv_[i] <= 1.0f)) {
          cause = "texture coordinates outside 0 to 1";
          break;
        }
    }
    if (refused_causes_.size() >= kMaxRefusedCauses ||
        std::find(refused_causes_.begin(), refused_causes_.end(), cause) != refused_causes_.end())
      return;
    refused_causes_.push_back(cause);
    Log(u"SdlGraphicsDevice >> SDL_RenderGeometryRaw refused a draw: %s", cause);
  }

  // Sends the calls held back so far; the rest of the frame goes straight out. With a clip only
  // that rectangle of the back buffer is drawn (a clear fills just the rectangle).
  void SendHeldCalls(const SDL_Rect* clip = nullptr) {
    if (live_) return;
    live_ = true;
    SDL_Renderer* r = holder_->renderer;
    if (clip) SDL_RenderSetClipRect(r, clip);
    for (const FrameCommand& c : frame_.Commands()) {
      if (c.Type == FrameCommand::Kind::Draw) {
        SendDraw(static_cast<const SdlDeviceTexture*>(c.Texture), c.Blend, frame_.Vertices(c), c.VertexCount,
                 frame_.Indices(c), c.IndexCount);
      } else if (!clip) {
        SendClear(c.Colour);
      } else {
        // SDL's clear ignores the clip rectangle: a fill that replaces the pixels instead.
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(r, static_cast<uint8_t>(c.Colour >> 16), static_cast<uint8_t>(c.Colour >> 8),
                               static_cast<uint8_t>(c.Colour), static_cast<uint8_t>(c.Colour >> 24));
        SDL_RenderFillRect(r, clip);
      }
    }
    if (clip) SDL_RenderSetClipRect(r, nullptr);
  }

  // The whole back buffer as A8R8G8B8 rows.
  bool ReadBackBuffer(std::vector<uint8_t>& pixels) {
    const uint32_t w = parameters_.BackBufferWidth, h = parameters_.BackBufferHeight;
    pixels.resize(static_cast<size_t>(w) * h * 4);
    SDL_Rect all{0, 0, static_cast<int>(w), static_cast<int>(h)};
    SDL_Rect saved = viewport_;
    SDL_RenderSetViewport(holder_->renderer, &all);
    int rc = SDL_RenderReadPixels(holder_->renderer, &all, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                                  static_cast<int>(w * 4));
    SDL_RenderSetViewport(holder_->renderer, &saved);
    return rc == 0;
  }

  // The window's own buffer at 1:1, as A8R8G8B8 rows.
  bool ReadWindow(std::vector<uint8_t>& pixels) {
    const uint32_t w = parameters_.BackBufferWidth, h = parameters_.BackBufferHeight;
    pixels.resize(static_cast<size_t>(w) * h * 4);
    SDL_Rect all{0, 0, static_cast<int>(w), static_cast<int>(h)};
    if (SDL_SetRenderTarget(holder_->renderer, nullptr) != 0) return false;
    int rc = SDL_RenderReadPixels(holder_->renderer, &all, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                                  static_cast<int>(w * 4));
    SDL_SetRenderTarget(holder_->renderer, target_);
    SDL_RenderSetViewport(holder_->renderer, &viewport_);
    return rc == 0;
  }

  // Shows a test what the window holds after a Present: its own buffer when that keeps the
  // picture (so a copy of only the changed part is checked too), else the back buffer.
  void Observe(bool drawn) {
    if (!config_.PresentObserver) return;
    if (!(window_holds_last_ ? ReadWindow(observed_) : ReadBackBuffer(observed_))) return;
    config_.PresentObserver(observed_.data(), parameters_.BackBufferWidth, parameters_.BackBufferHeight, drawn);
  }

  GraphicsConfig config_;
  std::shared_ptr<RendererHolder> holder_;
  PresentParameters parameters_;
  DeviceCaps caps_;
  SDL_Texture* target_ = nullptr;
  SDL_Rect viewport_{};
  DeviceState state_ = DeviceState::Ok;
  bool in_scene_ = false;
  bool back_locked_ = false;
  IDeviceTexture* bound_ = nullptr;
  DeviceBlendMode blend_ = DeviceBlendMode::Alpha;
  std::vector<std::weak_ptr<SdlDeviceTexture>> device_textures_;
  std::vector<uint8_t> scratch_;
  std::vector<uint8_t> read_;
  std::vector<float> xy_;
  std::vector<float> uv_;
  std::vector<SDL_Color> colours_;
  std::vector<uint8_t> observed_;
  std::vector<std::string> refused_causes_;
  // The saving: frame_ holds this frame's calls (sent when live_), last_ the frame presented last.
  bool saving_;
  bool live_;
  bool force_ = true;  // the next Present draws whatever its frame holds
  bool textures_changed_ = true;  // a device texture was made, changed or freed since the last present
  // The window's buffer shows the back buffer as it was at the last present, 1:1.
  bool window_holds_last_ = false;
  FrameRecord frame_;
  FrameRecord last_;
  WindowLook presented_look_;
};

SdlDeviceTexture::~SdlDeviceTexture() {
  if (holder_->device) holder_->device->BeforeTextureGone(this);
  if (texture_) SDL_DestroyTexture(texture_);
}

void SdlDeviceTexture::ClearAllBut(const DeviceRect& kept) {
  if (cleared_) return;
  cleared_ = true;
  const int w = static_cast<int>(width_), h = static_cast<int>(height_);
  const bool none = IsEmptyRect(kept);
  // Above, below, left of and right of the kept rectangle.
  const SDL_Rect parts[4] = {
      {0, 0, w, none ? h : kept.top},
      {0, none ? h : kept.bottom, w, none ? 0 : h - kept.bottom},
      {0, none ? 0 : kept.top, none ? 0 : kept.left, none ? 0 : kept.bottom - kept.top},
      {none ? w : kept.right, none ? 0 : kept.top, none ? 0 : w - kept.right, none ? 0 : kept.bottom - kept.top},
  };
  for (const SDL_Rect& part : parts) {
    if (part.w <= 0 || part.h <= 0) continue;
    void* bits = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, &part, &bits, &pitch) != 0) continue;
    for (int y = 0; y < part.h; ++y)
      std::memset(static_cast<uint8_t*>(bits) + static_cast<size_t>(y) * pitch, 0, static_cast<size_t>(part.w) * 4);
    SDL_UnlockTexture(texture_);
  }
}

bool SdlDeviceTexture::UploadFrom(MemoryTexture& source, std::vector<uint8_t>& scratch) {
  std::lock_guard<std::mutex> lock(source.Mutex());
  if (source.IsLocked()) return false;
  DeviceRect r = source.TakeDirty();
  if (IsEmptyRect(r)) return true;
  if (holder_->device) holder_->device->BeforeTextureChange(this);
  ++generation_;
  ClearAllBut(r);
  const uint32_t w = static_cast<uint32_t>(r.right - r.left), h = static_cast<uint32_t>(r.bottom - r.top);
  const uint32_t bpp = FormatBytesPerPixel(source.Format());
  const uint8_t* first =
      source.Pixels().data() + static_cast<size_t>(r.top) * source.Pitch() + static_cast<size_t>(r.left) * bpp;
  SDL_Rect rect{r.left, r.top, static_cast<int>(w), static_cast<int>(h)};
  if (source.Format() == kFormatA8R8G8B8)
    return SDL_UpdateTexture(texture_, &rect, first, static_cast<int>(source.Pitch())) == 0;
  scratch.resize(static_cast<size_t>(w) * h * 4);
  ConvertRowsToArgb8888(source.Format(), first, source.Pitch(), w, h, scratch.data(), w * 4);
  return SDL_UpdateTexture(texture_, &rect, scratch.data(), static_cast<int>(w * 4)) == 0;
}

class SdlGraphicsSystem : public IGraphicsSystem {
 public:
  explicit SdlGraphicsSystem(GraphicsConfig config) : config_(std::move(config)) {}

  int32_t GetDeviceCaps(int32_t device_type, DeviceCaps* out) override {
    // Only the OpenGL renderer counts as a device; SDL's software renderer is never used.
    if (device_type != kDeviceHardware || !config_.HardwareAvailable || FindRenderDriver() < 0) return 1;
    if (out) *out = config_.Caps;
    return 0;
  }

  int32_t GetAdapterDisplayMode(DisplayMode* out) override {
    if (config_.FailDisplayMode) return 1;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 1;
    if (out) *out = ToMode(mode);
    return 0;
  }

  std::vector<DisplayMode> EnumAdapterModes(int32_t format) override {
    std::vector<DisplayMode> modes;
    bool has_800x600 = false;
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
      SDL_DisplayMode mode;
      if (SDL_GetDisplayMode(0, i, &mode) != 0) continue;
      DisplayMode m = ToMode(mode);
      if (m.Format != format) continue;
      has_800x600 = has_800x600 || (m.Width == 800 && m.Height == 600);
      modes.push_back(m);
    }
    // Full screen scales the 800 x 600 picture to the desktop, so every display offers it.
    if (config_.List800x600 && !has_800x600) {
      DisplayMode desktop{};
      GetAdapterDisplayMode(&desktop);
      if (desktop.Format == format) modes.push_back(DisplayMode{800, 600, desktop.RefreshRate, format, desktop.BitsPerPixel});
    }
    if (!config_.List800x600)
      std::erase_if(modes, [](const DisplayMode& m) { return m.Width == 800 && m.Height == 600; });
    return modes;
  }

  int32_t CheckDeviceType(int32_t device_type, int32_t display_format, int32_t back_buffer_format, bool) override {
    if (device_type != kDeviceHardware || !config_.HardwareAcceptsFormat) return 1;
    return FormatBytesPerPixel(display_format) && FormatBytesPerPixel(back_buffer_format) ? 0 : 1;
  }

  int32_t CheckDeviceFormat(int32_t device_type, int32_t, uint32_t, int32_t texture_format) override {
    if (device_type != kDeviceHardware || FormatBytesPerPixel(texture_format) == 0) return 1;
    const auto& refused = config_.RefusedTextureFormats;
    return std::find(refused.begin(), refused.end(), texture_format) != refused.end() ? 1 : 0;
  }

  int32_t CreateDevice(int32_t device_type, RenderWindow window, uint32_t behaviour,
                       const PresentParameters& parameters, std::shared_ptr<IGraphicsDevice>* out) override {
    if (!out) return 1;
    out->reset();
    if (GetDeviceCaps(device_type, nullptr)) return 1;
    if ((behaviour & kBehaviourHardwareVertex) && config_.FailHardwareVertexDevice) return 1;
    if ((behaviour & kBehaviourSoftwareVertex) && config_.FailSoftwareVertexDevice) return 1;
    auto* sdl_window = static_cast<SDL_Window*>(window.sdl_window);
    if (!sdl_window || parameters.BackBufferWidth == 0 || parameters.BackBufferHeight == 0) return 1;
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, kRenderDriver);
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    KeepDriverBuffersOnTheHeap();
    const int index = FindRenderDriver();
    if (index < 0) return 1;
    auto holder = std::make_shared<RendererHolder>();
    holder->renderer = SDL_CreateRenderer(sdl_window, index, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    if (!holder->renderer) return 1;
    SDL_RendererInfo info;
    DeviceCaps caps = config_.Caps;
    if (SDL_GetRendererInfo(holder->renderer, &info) == 0) {
      if (!info.name || std::strcmp(info.name, kRenderDriver) != 0) return 1;
      if (info.max_texture_width > 0)
        caps.MaxTextureWidth = std::min<uint32_t>(caps.MaxTextureWidth, static_cast<uint32_t>(info.max_texture_width));
      if (info.max_texture_height > 0)
        caps.MaxTextureHeight =
            std::min<uint32_t>(caps.MaxTextureHeight, static_cast<uint32_t>(info.max_texture_height));
    }
    holder->keeps_window_buffer = WindowBufferKept(holder->renderer);
    auto device = std::make_shared<SdlGraphicsDevice>(config_, holder, parameters, caps);
    if (!device->MakeBackBuffer(nullptr)) return 1;
    *out = device;
    return 0;
  }

  DisplayMode GetDesktopMode() override {
    DisplayMode m{};
    GetAdapterDisplayMode(&m);
    return m;
  }

  std::vector<DisplayMode> EnumDisplaySettings() override {
    DisplayMode desktop = GetDesktopMode();
    return EnumAdapterModes(desktop.Format);
  }

 private:
  static DisplayMode ToMode(const SDL_DisplayMode& mode) {
    return DisplayMode{static_cast<uint32_t>(mode.w), static_cast<uint32_t>(mode.h),
                       static_cast<uint32_t>(mode.refresh_rate), FormatFromSdl(mode.format), BitsFromSdl(mode.format)};
  }

  GraphicsConfig config_;
};

}  // namespace

std::shared_ptr<IGraphicsSystem> CreateSdlGraphicsSystem(GraphicsConfig config) {
  if (config.FailCreateSystem) return nullptr;
  // The saving can be switched off from outside, so a benchmark can measure what it saves.
  if (const char* every = std::getenv("VELMORA_DRAW_EVERY_FRAME"); every && *every && std::strcmp(every, "0") != 0)
    config.DrawEveryFrame = 1;
  TakeFirstFrameDescriptor();
  return std::make_shared<SdlGraphicsSystem>(std::move(config));
}

SdlHiddenWindow::SdlHiddenWindow() {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error_ = SDL_GetError();
    return;
  }
  video_ = true;
  SDL_Window* window = SDL_CreateWindow("velmora", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 800, 600,
                                        SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
  if (!window) {
    error_ = SDL_GetError();
    return;
  }
  window_.sdl_window = window;
}

SdlHiddenWindow::~SdlHiddenWindow() {
  if (window_.sdl_window) SDL_DestroyWindow(static_cast<SDL_Window*>(window_.sdl_window));
  if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace velmora
