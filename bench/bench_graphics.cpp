// Picture decode, texture upload and quad drawing through the SDL drawing device (offscreen).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "graphics/picture_writer.h"
#include "graphics/visual_loader.h"
#include "platform/d3d_sdl.h"

namespace velmora {
namespace {

// A picture with smooth areas and detail, like a background.
std::vector<uint8_t> ScenePicture(uint32_t w, uint32_t h) {
  std::vector<uint8_t> rgba(size_t{w} * h * 4);
  uint32_t seed = 12345;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      uint8_t* p = &rgba[(size_t{y} * w + x) * 4];
      p[0] = static_cast<uint8_t>(x / 4 + ((seed >> 16) & 3));
      p[1] = static_cast<uint8_t>(y / 3);
      p[2] = static_cast<uint8_t>((x + y) / 6);
      p[3] = static_cast<uint8_t>(x < 400 ? 255 : 128 + (y & 127));
    }
  return rgba;
}

void BM_DecodePackedOp2_800x600x32(benchmark::State& state) {
  const auto rgba = ScenePicture(800, 600);
  PictureWriteOptions options;
  options.Packed = true;
  std::vector<uint8_t> file;
  if (EncodePicture(rgba.data(), 800, 600, options, &file) != 0) {
    state.SkipWithError("encode failed");
    return;
  }
  std::vector<uint8_t> pixels(800 * 600 * 4);
  COPF2Loader loader;
  for (auto _ : state) {
    if (loader.LoadData(file.data(), file.size()) != 0) {
      state.SkipWithError("decode failed");
      return;
    }
    loader.RenderPixels(pixels.data(), 800 * 4, kFormatA8R8G8B8);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 800 * 600 * 4);
  state.counters["packed_bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_DecodePackedOp2_800x600x32)->Unit(benchmark::kMillisecond);

// One device for every drawing benchmark.
struct Device {
  std::unique_ptr<SdlHiddenWindow> window;
  std::shared_ptr<IGraphicsSystem> system;
  std::shared_ptr<IGraphicsDevice> device;
  bool Ok() const { return device != nullptr; }
};
Device& TheDevice() {
  static Device d = [] {
    Device made;
    made.window = std::make_unique<SdlHiddenWindow>();
    if (!made.window->Ok()) return made;
    made.system = CreateSdlGraphicsSystem();
    PresentParameters p;
    p.BackBufferWidth = 800;
    p.BackBufferHeight = 600;
    p.BackBufferFormat = kFormatX8R8G8B8;
    p.Window = made.window->Handle();
    made.system->CreateDevice(kDeviceHardware, made.window->Handle(), kBehaviourHardwareVertex, p, &made.device);
    return made;
  }();
  return d;
}

void Upload(benchmark::State& state, int32_t format, int32_t dirty) {
  Device& d = TheDevice();
  if (!d.Ok()) {
    state.SkipWithError("no OpenGL renderer");
    return;
  }
  std::shared_ptr<IDeviceTexture> sys, dev;
  d.device->CreateTexture(1024, 1024, 1, kUsageNone, format, kPoolSystemMem, &sys);
  d.device->CreateTexture(1024, 1024, 1, kUsageNone, format, kPoolDefault, &dev);
  const DeviceRect rect{100, 200, 100 + dirty, 200 + dirty};
  for (auto _ : state) {
    sys->AddDirtyRect(dirty >= 1024 ? nullptr : &rect);
    if (d.device->UpdateTexture(sys.get(), dev.get()) != 0) {
      state.SkipWithError("upload failed");
      return;
    }
  }
  // Make sure the last copy has landed before the clock stops.
  BackBufferDesc desc;
  LockedRect lr;
  if (d.device->LockBackBuffer(&desc, &lr) == 0) d.device->UnlockBackBuffer();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * dirty * dirty * 4);
}
void BM_UploadFull1024_A8R8G8B8(benchmark::State& state) { Upload(state, kFormatA8R8G8B8, 1024); }
void BM_UploadFull1024_A4R4G4B4(benchmark::State& state) { Upload(state, kFormatA4R4G4B4, 1024); }
void BM_UploadDirty32x32(benchmark::State& state) { Upload(state, kFormatA8R8G8B8, 32); }
BENCHMARK(BM_UploadFull1024_A8R8G8B8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UploadFull1024_A4R4G4B4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UploadDirty32x32)->Unit(benchmark::kMicrosecond);

// A frame: clear, 2,000 textured 32 x 32 quads of one texture in one draw call, present.
void BM_Frame2000TexturedQuads(benchmark::State& state) {
  Device& d = TheDevice();
  if (!d.Ok()) {
    state.SkipWithError("no OpenGL renderer");
    return;
  }
  std::shared_ptr<IDeviceTexture> sys, dev;
  d.device->CreateTexture(256, 256, 1, kUsageNone, kFormatA8R8G8B8, kPoolSystemMem, &sys);
  d.device->CreateTexture(256, 256, 1, kUsageNone, kFormatA8R8G8B8, kPoolDefault, &dev);
  LockedRect lr;
  sys->Lock(nullptr, kLockNone, &lr);
  for (int i = 0; i < 256 * lr.Pitch; ++i) lr.Bits[i] = static_cast<uint8_t>(i * 7);
  sys->Unlock();
  d.device->UpdateTexture(sys.get(), dev.get());
  constexpr int kQuads = 2000;
  std::vector<DeviceVertex> v(kQuads * 4);
  std::vector<uint16_t> idx(kQuads * 6);
  for (int q = 0; q < kQuads; ++q) {
    const float x = static_cast<float>((q * 37) % 768), y = static_cast<float>((q * 53) % 568);
    const float u = static_cast<float>(q % 8) / 8, t = static_cast<float>(q / 8 % 8) / 8;
    const uint32_t c = 0xC0FFFFFFu;
    v[q * 4 + 0] = {x - 0.5f, y - 0.5f, 0, 1, c, u, t};
    v[q * 4 + 1] = {x + 31.5f, y - 0.5f, 0, 1, c, u + 0.125f, t};
    v[q * 4 + 2] = {x - 0.5f, y + 31.5f, 0, 1, c, u, t + 0.125f};
    v[q * 4 + 3] = {x + 31.5f, y + 31.5f, 0, 1, c, u + 0.125f, t + 0.125f};
    const uint16_t n = static_cast<uint16_t>(q * 4);
    const uint16_t six[6] = {n, static_cast<uint16_t>(n + 1), static_cast<uint16_t>(n + 2),
                             static_cast<uint16_t>(n + 3), static_cast<uint16_t>(n + 2), static_cast<uint16_t>(n + 1)};
    std::copy(six, six + 6, idx.begin() + q * 6);
  }
  for (auto _ : state) {
    d.device->Clear(0xFF000000u);
    d.device->BeginScene();
    d.device->SetTexture(dev.get());
    d.device->DrawIndexedTriangles(v.data(), kQuads * 4, idx.data(), kQuads * 2);
    d.device->SetTexture(nullptr);
    d.device->EndScene();
    d.device->Present();
  }
  state.counters["quads_per_s"] = benchmark::Counter(static_cast<double>(kQuads) * state.iterations(),
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Frame2000TexturedQuads)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
  // Headless unless a display driver is chosen.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
