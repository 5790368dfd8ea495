// RenderFrame of a full scene (background, three characters, overlay, message window, 640 glyphs)
// on the real drawing device (SDL's OpenGL renderer, offscreen), against the same quads drawn
// straight through SDL's renderer and the same draw calls sent straight to the device, all drawing
// every frame; the renderer and SDL also frame by frame in one benchmark, whose ratio is the
// renderer's overhead; the same when the frame is unchanged and the device leaves it out; and the
// allocations made per frame.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/direct3d.h"
#include "graphics/parts_links.h"
#include "graphics/parts_pictures.h"
#include "graphics/parts_table.h"
#include "graphics/renderer_batch.h"
#include "graphics/renderer_frame.h"
#include "graphics/visual_slots.h"
#include "platform/d3d_sdl.h"

namespace {

std::atomic<uint64_t> g_allocations{0};

}  // namespace

// Counting replacements of the global allocation functions. GCC pairs the inlined malloc and
// free of a replacement with new and delete and warns about a mismatch that is not there.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace velmora {
namespace {

// Glyph cells in a fixed grid of the atlas: the lookup costs what a cache hit costs.
class GridGlyphs : public IGlyphSource {
 public:
  explicit GridGlyphs(std::shared_ptr<CTexture> atlas) : atlas_(std::move(atlas)) {}
  std::shared_ptr<CTexture> GetAtlasTexture() override { return atlas_; }
  int GetGlyph(char16_t c, int size, int& x, int& y, int& w, int& h) override {
    x = (c % 42) * 24;
    y = (c / 42 % 42) * 24;
    w = h = size;
    return 0;
  }
  int GetFontSize() const override { return 24; }
  int GetFaceIndex() const override { return 0; }
  int SetFontSize(int) override { return 0; }
  int SetFontByIndex(int) override { return 0; }

 private:
  std::shared_ptr<CTexture> atlas_;
};

std::shared_ptr<CVisual> Solid(uint32_t w, uint32_t h, uint32_t argb) {
  auto v = std::make_shared<CVisual>();
  if (v->CreateTexture(w, h, kFormatA8R8G8B8, false) != 0) return nullptr;
  const std::shared_ptr<CTexture> t = v->GetSystemTexture();
  if (t->Lock(nullptr, kLockNone) == 0) {
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)
        std::memcpy(t->GetBits() + static_cast<size_t>(y) * static_cast<size_t>(t->GetPitch()) + 4 * x, &argb, 4);
    t->Unlock();
  }
  v->UpdateTexture();
  return v;
}

// One draw call as the renderer sent it to the device.
struct CapturedDraw {
  IDeviceTexture* texture;
  DeviceBlendMode blend;
  std::vector<DeviceVertex> vertices;
  std::vector<uint16_t> indices;
};

// The SDL device with every call passed on; while `capture` is set, the draw calls are copied into
// it (outside the timed loops), so the raw SDL benchmark draws exactly the renderer's vertex data.
class CapturingDevice : public IGraphicsDevice {
 public:
  explicit CapturingDevice(std::shared_ptr<IGraphicsDevice> device) : d_(std::move(device)) {}
  std::vector<CapturedDraw>* capture = nullptr;

  DeviceCaps GetCaps() const override { return d_->GetCaps(); }
  const PresentParameters& GetPresentParameters() const override { return d_->GetPresentParameters(); }
  int32_t CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, int32_t format,
                        uint32_t pool, std::shared_ptr<IDeviceTexture>* out) override {
    return d_->CreateTexture(width, height, levels, usage, format, pool, out);
  }
  int32_t UpdateTexture(IDeviceTexture* source, IDeviceTexture* destination) override {
    return d_->UpdateTexture(source, destination);
  }
  int32_t SetViewport(uint32_t x, uint32_t y, uint32_t width, uint32_t height, float min_z, float max_z) override {
    return d_->SetViewport(x, y, width, height, min_z, max_z);
  }
  int32_t Clear(uint32_t colour) override { return d_->Clear(colour); }
  int32_t BeginScene() override { return d_->BeginScene(); }
  int32_t EndScene() override { return d_->EndScene(); }
  int32_t Present() override { return d_->Present(); }
  void InvalidateFrame() override { d_->InvalidateFrame(); }
  int32_t RepeatLastFrame() override { return d_->RepeatLastFrame(); }
  DeviceState TestCooperativeLevel() override { return d_->TestCooperativeLevel(); }
  int32_t Reset(const PresentParameters& parameters) override { return d_->Reset(parameters); }
  int32_t SetTexture(IDeviceTexture* texture) override { return d_->SetTexture(texture); }
  IDeviceTexture* GetTexture() const override { return d_->GetTexture(); }
  void SetBlendMode(DeviceBlendMode mode) override { d_->SetBlendMode(mode); }
  DeviceBlendMode GetBlendMode() const override { return d_->GetBlendMode(); }
  int32_t DrawIndexedTriangles(const DeviceVertex* vertices, uint32_t vertex_count, const uint16_t* indices,
                               uint32_t triangle_count) override {
    if (capture)
      capture->push_back(CapturedDraw{d_->GetTexture(), d_->GetBlendMode(),
                                      std::vector<DeviceVertex>(vertices, vertices + vertex_count),
                                      std::vector<uint16_t>(indices, indices + triangle_count * 3)});
    return d_->DrawIndexedTriangles(vertices, vertex_count, indices, triangle_count);
  }
  int32_t LockBackBuffer(BackBufferDesc* desc, LockedRect* out) override { return d_->LockBackBuffer(desc, out); }
  int32_t UnlockBackBuffer() override { return d_->UnlockBackBuffer(); }
  void SimulateDeviceState(DeviceState state) override { d_->SimulateDeviceState(state); }

 private:
  std::shared_ptr<IGraphicsDevice> d_;
};

class CapturingSystem : public IGraphicsSystem {
 public:
  explicit CapturingSystem(std::shared_ptr<IGraphicsSystem> system) : s_(std::move(system)) {}
  std::shared_ptr<CapturingDevice> device;

  int32_t GetDeviceCaps(int32_t device_type, DeviceCaps* out) override { return s_->GetDeviceCaps(device_type, out); }
  int32_t GetAdapterDisplayMode(DisplayMode* out) override { return s_->GetAdapterDisplayMode(out); }
  std::vector<DisplayMode> EnumAdapterModes(int32_t format) override { return s_->EnumAdapterModes(format); }
  int32_t CheckDeviceType(int32_t device_type, int32_t display_format, int32_t back_buffer_format,
                          bool windowed) override {
    return s_->CheckDeviceType(device_type, display_format, back_buffer_format, windowed);
  }
  int32_t CheckDeviceFormat(int32_t device_type, int32_t adapter_format, uint32_t usage,
                            int32_t texture_format) override {
    return s_->CheckDeviceFormat(device_type, adapter_format, usage, texture_format);
  }
  int32_t CreateDevice(int32_t device_type, RenderWindow window, uint32_t behaviour,
                       const PresentParameters& parameters, std::shared_ptr<IGraphicsDevice>* out) override {
    std::shared_ptr<IGraphicsDevice> real;
    const int32_t rc = s_->CreateDevice(device_type, window, behaviour, parameters, &real);
    if (rc != 0 || !real) return rc;
    device = std::make_shared<CapturingDevice>(real);
    *out = device;
    return 0;
  }
  DisplayMode GetDesktopMode() override { return s_->GetDesktopMode(); }
  std::vector<DisplayMode> EnumDisplaySettings() override { return s_->EnumDisplaySettings(); }

 private:
  std::shared_ptr<IGraphicsSystem> s_;
};

class RawSdlFrame;

// The device, the slots and the scene, made once for all benchmarks.
struct Scene {
  std::unique_ptr<SdlHiddenWindow> window;
  std::shared_ptr<CDirect3D> d3d;
  std::shared_ptr<CapturingSystem> system;
  CVisualSlots slots;
  std::shared_ptr<CVisual> atlas;
  bool ok = false;
  bool drawEveryFrame;
  // The same frame drawn straight through SDL, made when first needed and kept with the scene (a
  // large block freed between benchmarks would move the C library's allocation thresholds).
  std::shared_ptr<RawSdlFrame> raw;

  explicit Scene(bool everyFrame) : drawEveryFrame(everyFrame) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    window = std::make_unique<SdlHiddenWindow>();
    if (!window->Ok()) return;
    d3d = CDirect3D::GetInstance();
    GraphicsConfig config;
    config.DrawEveryFrame = everyFrame ? 1 : 0;
    system = std::make_shared<CapturingSystem>(CreateSdlGraphicsSystem(config));
    d3d->UseGraphicsSystem(system);
    if (d3d->Initialize(window->Handle()) != 0) return;
    slots.Set(4, Solid(800, 600, 0xFF336699));
    for (int s = 1; s <= 3; ++s) slots.Set(s, Solid(512, 600, 0xC0FFCC99));
    slots.Set(6, Solid(800, 600, 0x40FFFFFF));
    slots.Set(9, Solid(1024, 512, 0xE0202040));
    atlas = Solid(1024, 1024, 0xFFFFFFFF);
    InstallPartsServices(PartsServices{nullptr, nullptr, std::make_shared<CSlotPictures>(&slots), nullptr,
                                       std::make_shared<GridGlyphs>(atlas->GetTexture())});
    ClearPartsTable();
    SetPart(BackgroundPart, 800, 600, 0, 0, 4, 0, 0);
    SetPart(1767, 512, 600, 244, 0, 3, 0, 0);
    SetPart(1763, 512, 600, -116, 0, 2, 0, 0);
    SetPart(1759, 512, 600, 64, 0, 1, 0, 0);
    SetPart(OverlayPicturePart, 800, 600, 0, 0, 6, 0, 0);
    // The message window: its frame, the name plate and the box, all from the system sheet.
    for (int i = 1698; i <= 1704; ++i) SetPart(i, 120, 24, static_cast<int16_t>(40 + (i - 1698) * 100), 420, 9, 0, 0);
    SetPart(1708, 200, 32, 50, 400, 9, 0, 64);
    SetPart(1709, 720, 150, 40, 430, 9, 0, 128);
    for (int i = 0; i < 640; ++i) {
      PartRecord& g = PartsTable[static_cast<size_t>(kMessageGlyphPoolFirst + i)];
      g.used = 1;
      g.x = static_cast<int16_t>(74 + (i % 40) * 16);
      g.y = static_cast<int16_t>(444 + (i / 40) * 8);
      g.A = g.R = g.G = g.B = 255;
      g.glyphChar = static_cast<uint16_t>(0x3041 + i % 80);
      g.glyphSize = 24;
      g.width = g.height = 24;
    }
    ok = true;
  }
};

std::unique_ptr<Scene>& SceneHolder() {
  static std::unique_ptr<Scene> scene;
  return scene;
}

void CloseScene();

// The scene on a device that draws every frame, or one that leaves out unchanged frames.
Scene& TheScene(bool everyFrame = true) {
  if (SceneHolder() && SceneHolder()->drawEveryFrame != everyFrame) CloseScene();
  if (!SceneHolder()) SceneHolder() = std::make_unique<Scene>(everyFrame);
  return *SceneHolder();
}

// Everything that holds device objects goes before the device.
void CloseScene() {
  InstallPartsServices({});
  ResetRendererState();
  ClearPartsTable();
  if (!SceneHolder()) return;
  Scene& scene = *SceneHolder();
  scene.raw.reset();
  for (int i = 0; i < kVisualSlotCount; ++i) scene.slots.Release(i);
  scene.atlas.reset();
  if (scene.d3d) {
    scene.d3d->Release();
    scene.d3d->UseGraphicsSystem(nullptr);
  }
  SceneHolder().reset();  // the window last
}

void BM_RenderFrameFullScene(benchmark::State& state) {
  Scene& scene = TheScene(state.range(0) != 0);
  if (!scene.ok) {
    state.SkipWithError("no offscreen drawing device");
    return;
  }
  RenderFrame();  // first frame outside the timing
  const uint64_t before = g_allocations.load();
  for (auto _ : state) RenderFrame();
  const uint64_t allocations = g_allocations.load() - before;
  state.counters["allocations_per_frame"] =
      benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_RenderFrameFullScene)->ArgName("every_frame")->Arg(1)->Unit(benchmark::kMicrosecond);

// The same draw calls (per texture run: bind, one indexed draw of its quads, unbind) sent straight
// to the device from prepared vertex arrays: the floor the renderer is measured against.
void BM_DeviceSameQuads(benchmark::State& state) {
  Scene& scene = TheScene(state.range(0) != 0);
  if (!scene.ok) {
    state.SkipWithError("no offscreen drawing device");
    return;
  }
  struct Run {
    IDeviceTexture* texture;
    std::vector<QuadVertex> vertices;
    std::vector<uint16_t> indices;
  };
  std::vector<Run> runs;
  auto add = [&](const std::shared_ptr<CVisual>& visual, const PartRecord& p) {
    IDeviceTexture* texture = visual ? visual->GetTexture()->GetDeviceTexture() : nullptr;
    if (runs.empty() || runs.back().texture != texture) runs.push_back(Run{texture, {}, {}});
    Run& run = runs.back();
    Quad q;
    SetQuadRect(q, p.x, p.y, static_cast<float>(p.x + p.width), static_cast<float>(p.y + p.height));
    SetQuadUV(q, p.srcX, p.srcY, p.width, p.height, 1024, 1024);
    SetQuadColour(q, 0xFFFFFFFF);
    const auto n = static_cast<uint16_t>(run.vertices.size());
    for (uint16_t i : {n, uint16_t(n + 1), uint16_t(n + 2), uint16_t(n + 3), uint16_t(n + 2), uint16_t(n + 1)})
      run.indices.push_back(i);
    run.vertices.insert(run.vertices.end(), q.v, q.v + 4);
  };
  for (int i = kPartCount - 1; i >= 0; --i) {
    const PartRecord& p = PartsTable[static_cast<size_t>(i)];
    if (!p.used) continue;
    const bool glyph = i >= kMessageGlyphPoolFirst && i <= kMessageGlyphPoolLast;
    add(glyph ? scene.atlas : scene.slots.Get(p.slot), p);
  }
  IGraphicsDevice* device = scene.d3d->Device();
  for (auto _ : state) {
    device->Clear(0xFF000000u);
    device->BeginScene();
    device->SetBlendMode(DeviceBlendMode::Alpha);
    for (const Run& run : runs) {
      device->SetTexture(run.texture);
      device->DrawIndexedTriangles(run.vertices.data(), static_cast<uint32_t>(run.vertices.size()), run.indices.data(),
                                   static_cast<uint32_t>(run.indices.size() / 3));
      device->SetTexture(nullptr);
    }
    device->EndScene();
    device->Present();
  }
  state.counters["draw_calls"] = static_cast<double>(runs.size());
}
BENCHMARK(BM_DeviceSameQuads)->ArgName("every_frame")->Arg(1)->Unit(benchmark::kMicrosecond);

// The renderer's frame drawn straight through SDL's renderer: the draw calls of one RenderFrame,
// converted once into SDL's vertex layout (pixel centres at +0.5, RGBA colours), with textures of
// the same sizes and contents, the same blend mode, the clear, the kept back-buffer target and
// the present the device does.
class RawSdlFrame {
 public:
  explicit RawSdlFrame(Scene& scene) {
    renderer_ = SDL_GetRenderer(static_cast<SDL_Window*>(scene.window->Handle().sdl_window));
    if (!renderer_) return;
    std::vector<CapturedDraw> draws;
    scene.system->device->capture = &draws;
    RenderFrame();
    scene.system->device->capture = nullptr;
    std::vector<std::shared_ptr<CVisual>> visuals{scene.atlas};
    for (int i = 0; i < kVisualSlotCount; ++i)
      if (auto v = scene.slots.Get(i)) visuals.push_back(v);
    for (const CapturedDraw& d : draws) {
      Run run;
      run.blend = d.blend == DeviceBlendMode::Additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
      if (d.texture) {
        auto it = std::find_if(visuals.begin(), visuals.end(), [&](const std::shared_ptr<CVisual>& v) {
          return v->GetTexture() && v->GetTexture()->GetDeviceTexture() == d.texture;
        });
        if (it == visuals.end()) return;
        run.texture = TextureOf(**it);
        if (!run.texture) return;
      }
      for (const DeviceVertex& v : d.vertices) {
        run.xy.push_back(v.x + 0.5f);
        run.xy.push_back(v.y + 0.5f);
        run.uv.push_back(v.u);
        run.uv.push_back(v.v);
        run.colours.push_back(SDL_Color{static_cast<uint8_t>(v.colour >> 16), static_cast<uint8_t>(v.colour >> 8),
                                        static_cast<uint8_t>(v.colour), static_cast<uint8_t>(v.colour >> 24)});
      }
      run.indices = d.indices;
      runs_.push_back(std::move(run));
    }
    // The device keeps its back buffer as the render target between frames: SDL draws into it too.
    if (runs_.empty() || !SDL_GetRenderTarget(renderer_)) return;
    // The comparison holds only when both draw the same picture.
    rendered_.resize(800 * 600 * 4);
    drawn_.resize(800 * 600 * 4);
    if (!ReadTarget(rendered_)) return;
    Draw();
    if (!ReadTarget(drawn_)) return;
    differing_ = 0;
    for (size_t i = 0; i < rendered_.size(); i += 4)
      if (std::memcmp(&rendered_[i], &drawn_[i], 3) != 0) ++differing_;
    ok_ = differing_ == 0;
  }
  size_t Differing() const { return differing_; }
  ~RawSdlFrame() {
    for (SDL_Texture* t : textures_) SDL_DestroyTexture(t);
  }
  bool Ok() const { return ok_; }
  size_t DrawCalls() const { return runs_.size(); }

  void Draw() {
    SDL_Texture* target = SDL_GetRenderTarget(renderer_);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    for (const Run& run : runs_) {
      if (run.texture)
        SDL_SetTextureBlendMode(run.texture, run.blend);
      else
        SDL_SetRenderDrawBlendMode(renderer_, run.blend);
      SDL_RenderGeometryRaw(renderer_, run.texture, run.xy.data(), sizeof(float) * 2, run.colours.data(),
                            sizeof(SDL_Color), run.texture ? run.uv.data() : nullptr, sizeof(float) * 2,
                            static_cast<int>(run.colours.size()), run.indices.data(),
                            static_cast<int>(run.indices.size()), 2);
    }
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_RenderCopy(renderer_, target, nullptr, &viewport_);
    SDL_RenderPresent(renderer_);
    SDL_SetRenderTarget(renderer_, target);
    SDL_RenderSetViewport(renderer_, &viewport_);
  }

 private:
  struct Run {
    SDL_Texture* texture = nullptr;
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    std::vector<float> xy, uv;
    std::vector<SDL_Color> colours;
    std::vector<uint16_t> indices;
  };
  // The back buffer as ARGB rows, read in strips: SDL's read of the whole buffer takes a buffer
  // large enough to move the C library's allocation thresholds, which would change what the
  // frames after it cost.
  bool ReadTarget(std::vector<uint8_t>& out) {
    for (int y = 0; y < 600; y += 24) {
      const SDL_Rect strip{0, y, 800, 24};
      if (SDL_RenderReadPixels(renderer_, &strip, SDL_PIXELFORMAT_ARGB8888, &out[static_cast<size_t>(y) * 3200],
                               3200) != 0)
        return false;
    }
    return true;
  }
  // An SDL texture of the visual's size holding its pixels, made once per visual.
  SDL_Texture* TextureOf(CVisual& visual) {
    for (size_t i = 0; i < made_.size(); ++i)
      if (made_[i] == &visual) return textures_[i];
    const std::shared_ptr<CTexture> system = visual.GetSystemTexture();
    const auto w = static_cast<int>(system->GetActualWidth()), h = static_cast<int>(system->GetActualHeight());
    SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!t) return nullptr;
    SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
    if (system->Lock(nullptr, kLockReadOnly) == 0) {
      SDL_UpdateTexture(t, nullptr, system->GetBits(), system->GetPitch());
      system->Unlock();
    }
    made_.push_back(&visual);
    textures_.push_back(t);
    return t;
  }

  SDL_Renderer* renderer_ = nullptr;
  SDL_Rect viewport_{0, 0, 800, 600};
  std::vector<Run> runs_;
  std::vector<const CVisual*> made_;
  std::vector<SDL_Texture*> textures_;
  std::vector<uint8_t> rendered_, drawn_;
  bool ok_ = false;
  size_t differing_ = 0;
};

RawSdlFrame& RawFrameOf(Scene& scene) {
  if (!scene.raw) scene.raw = std::make_shared<RawSdlFrame>(scene);
  return *scene.raw;
}

void BM_SdlSameQuads(benchmark::State& state) {
  Scene& scene = TheScene(true);
  if (!scene.ok) {
    state.SkipWithError("no offscreen drawing device");
    return;
  }
  RawSdlFrame& raw = RawFrameOf(scene);
  if (!raw.Ok()) {
    state.SkipWithError(("the frame could not be drawn the same through SDL (" + std::to_string(raw.Differing()) +
                         " pixels differ)")
                            .c_str());
    return;
  }
  raw.Draw();  // first frame outside the timing
  for (auto _ : state) raw.Draw();
  state.counters["draw_calls"] = static_cast<double>(raw.DrawCalls());
}
BENCHMARK(BM_SdlSameQuads)->Unit(benchmark::kMicrosecond);

// The renderer's frame and the same quads through SDL, one after the other in every iteration, so
// both see the same load of a shared machine: the ratio of their times is the renderer's cost over
// SDL's (the budget is 1.05).
void BM_RendererBesideSdl(benchmark::State& state) {
  Scene& scene = TheScene(true);
  if (!scene.ok) {
    state.SkipWithError("no offscreen drawing device");
    return;
  }
  RawSdlFrame& raw = RawFrameOf(scene);
  if (!raw.Ok()) {
    state.SkipWithError(("the frame could not be drawn the same through SDL (" + std::to_string(raw.Differing()) +
                         " pixels differ)")
                            .c_str());
    return;
  }
  using Clock = std::chrono::steady_clock;
  Clock::duration renderer{}, sdl{};
  RenderFrame();
  raw.Draw();
  for (auto _ : state) {
    const auto t0 = Clock::now();
    RenderFrame();
    const auto t1 = Clock::now();
    raw.Draw();
    const auto t2 = Clock::now();
    renderer += t1 - t0;
    sdl += t2 - t1;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["renderer_us"] = std::chrono::duration<double, std::micro>(renderer).count() / n;
  state.counters["sdl_us"] = std::chrono::duration<double, std::micro>(sdl).count() / n;
  state.counters["ratio"] = std::chrono::duration<double>(renderer).count() / std::chrono::duration<double>(sdl).count();
}
BENCHMARK(BM_RendererBesideSdl)->Unit(benchmark::kMicrosecond);
// An unchanged frame: the renderer finds nothing changed, so it lays out no glyph and makes no
// quad, and the device repeats its last frame without drawing or presenting it.
BENCHMARK(BM_RenderFrameFullScene)->ArgName("every_frame")->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeviceSameQuads)->ArgName("every_frame")->Arg(0)->Unit(benchmark::kMicrosecond);

// A late frame: every part and glyph is stepped, nothing is drawn.
void BM_SkippedFrameFullScene(benchmark::State& state) {
  Scene& scene = TheScene();
  if (!scene.ok) {
    state.SkipWithError("no offscreen drawing device");
    return;
  }
  uint8_t skip = 1;
  const uint8_t* saved = PartsLinks().SkipDraw;
  PartsLinks().SkipDraw = &skip;
  const uint64_t before = g_allocations.load();
  for (auto _ : state) RenderFrame();
  state.counters["allocations_per_frame"] = benchmark::Counter(
      static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations()));
  PartsLinks().SkipDraw = saved;
}
BENCHMARK(BM_SkippedFrameFullScene)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  velmora::CloseScene();
  return 0;
}
