// RenderFrame of a full scene (background, three characters, overlay, message window, 640 glyphs)
// on the real drawing device (SDL's OpenGL renderer, offscreen), against the same draw calls sent
// straight to the device, both drawing every frame; the same two when the frame is unchanged and
// the device leaves it out; and the allocations made per frame.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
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

// The device, the slots and the scene, made once for all benchmarks.
struct Scene {
  std::unique_ptr<SdlHiddenWindow> window;
  std::shared_ptr<CDirect3D> d3d;
  CVisualSlots slots;
  std::shared_ptr<CVisual> atlas;
  bool ok = false;
  bool drawEveryFrame;

  explicit Scene(bool everyFrame) : drawEveryFrame(everyFrame) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    window = std::make_unique<SdlHiddenWindow>();
    if (!window->Ok()) return;
    d3d = CDirect3D::GetInstance();
    GraphicsConfig config;
    config.DrawEveryFrame = everyFrame ? 1 : 0;
    d3d->UseGraphicsSystem(CreateSdlGraphicsSystem(config));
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
// An unchanged frame: the renderer still builds and sends every quad; the device compares them
// with the last frame's and neither draws nor presents.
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
