// libFuzzer target for the picture loaders: any bytes as an "OPF " and as an "OPF2" file, and
// every accepted picture converted into both texture formats.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/visual_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmora::COPFLoader opf;
  velmora::COPF2Loader op2;
  velmora::IVisualLoader* loaders[] = {&opf, &op2};
  std::vector<uint8_t> pixels;
  for (velmora::IVisualLoader* loader : loaders) {
    loader->SetMaxSize(1024, 1024);
    if (loader->LoadData(data, size) != 0) continue;
    uint32_t w = 0, h = 0;
    if (loader->GetSize(&w, &h) != 0) __builtin_trap();
    pixels.assign(static_cast<size_t>(w) * h * 4, 0);
    loader->RenderPixels(pixels.data(), static_cast<int32_t>(w * 4), velmora::kFormatA8R8G8B8);
    loader->RenderPixels(pixels.data(), static_cast<int32_t>(w * 2), velmora::kFormatA4R4G4B4);
  }
  return 0;
}
