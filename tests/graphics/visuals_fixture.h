// Test helpers: the device object over a recording device, pictures written in memory, and a
// start-up folder of loose files and archives.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/direct3d.h"
#include "base/ustring.h"
#include "files/file_cache.h"
#include "files/paths.h"
#include "graphics/picture_writer.h"
#include "platform/d3d_recording.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace velmora::test {

// CDirect3D over a recording device made with `config`; released at the end.
class RecordingD3D {
 public:
  explicit RecordingD3D(GraphicsConfig config = {}) {
    system = std::make_shared<RecordingGraphicsSystem>(std::move(config));
    d3d = CDirect3D::GetInstance();
    d3d->UseGraphicsSystem(system);
    result = d3d->Initialize(RenderWindow{});
    device = system->LastDevice();
  }
  ~RecordingD3D() {
    d3d->Release();
    d3d->UseGraphicsSystem(nullptr);
  }
  std::shared_ptr<RecordingGraphicsSystem> system;
  std::shared_ptr<CDirect3D> d3d;
  std::shared_ptr<RecordingGraphicsDevice> device;
  int32_t result = -1;
};

// An RGBA picture whose pixel (x, y) is a colour made from x and y.
inline std::vector<uint8_t> PatternRgba(uint32_t w, uint32_t h, uint8_t alpha = 255) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* d = &p[(static_cast<size_t>(y) * w + x) * 4];
      d[0] = static_cast<uint8_t>(x * 37 + 5);
      d[1] = static_cast<uint8_t>(y * 53 + 9);
      d[2] = static_cast<uint8_t>((x ^ y) * 17 + 1);
      d[3] = alpha;
    }
  return p;
}

inline std::vector<uint8_t> PictureBytes(const std::vector<uint8_t>& rgba, uint32_t w, uint32_t h,
                                         PictureWriteOptions options = {}) {
  std::vector<uint8_t> out;
  EXPECT_EQ(EncodePicture(rgba.data(), w, h, options, &out), 0);
  return out;
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A start-up folder for the test: relative paths resolve into it; the file cache is emptied.
class StartFolder {
 public:
  StartFolder() {
    previous_ = GetBaseDirectory();
    SetBaseDirectory(Utf8ToUtf16(dir.str()));
    ClearFileCache();
  }
  ~StartFolder() {
    ClearFileCache();
    SetBaseDirectory(previous_);
  }
  TempDir dir;

 private:
  std::u16string previous_;
};

}  // namespace velmora::test
