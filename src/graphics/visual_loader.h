// The picture loaders of "OPF " (raw) and "OPF2" (raw or LZSS-packed) files: the header is checked
// whole before any pixel is read, then the pixels are converted into a texture's format.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/d3d_device.h"

namespace velmora {

class CFile;
class CTexture;

// The picture header, little-endian, at the start of the file.
struct PictureHeader {
  char Magic[4];            // "OPF " or "OPF2"
  int32_t Width;
  int32_t Height;
  int32_t BitsPerPixel;     // 8, 24 or 32
  int32_t RowLength;        // bytes from one source row to the next
  uint32_t PixelOffset;     // from the start of the file
  uint32_t UnpackedSize;    // "OPF2": bytes of the unpacked pixels
  uint32_t Packed;          // "OPF2": 0 raw, otherwise LZSS
};
static_assert(sizeof(PictureHeader) == 0x20);
static_assert(offsetof(PictureHeader, Magic) == 0x00);
static_assert(offsetof(PictureHeader, Width) == 0x04);
static_assert(offsetof(PictureHeader, Height) == 0x08);
static_assert(offsetof(PictureHeader, BitsPerPixel) == 0x0C);
static_assert(offsetof(PictureHeader, RowLength) == 0x10);
static_assert(offsetof(PictureHeader, PixelOffset) == 0x14);
static_assert(offsetof(PictureHeader, UnpackedSize) == 0x18);
static_assert(offsetof(PictureHeader, Packed) == 0x1C);
constexpr size_t kPicturePaletteOffset = 0x20;
constexpr size_t kPicturePaletteSize = 1024;  // 256 entries of B, G, R, A

// Loader results.
constexpr int32_t kLoaderOk = 0;
constexpr int32_t kLoaderWrongMagic = 1;
constexpr int32_t kLoaderUnpackFailed = 2;  // no memory, or the LZSS stream is short or broken
constexpr int32_t kLoaderBadHeader = 3;     // a field is out of range or points outside the file

class IVisualLoader {
 public:
  virtual ~IVisualLoader() = default;
  // Checks and keeps the file (read whole). 0 ok, else one of the loader results.
  virtual int32_t Load(const CFile& file) = 0;
  // The same for bytes in memory, which must outlive the loader's use.
  virtual int32_t LoadData(const uint8_t* data, size_t size) = 0;
  virtual void Unload() = 0;
  // 0, or 1 when nothing is loaded.
  virtual int32_t GetSize(uint32_t* width, uint32_t* height) const = 0;
  // Converts the pixels into a lockable texture (A8R8G8B8 or A4R4G4B4; other formats are left
  // unwritten). 0 ok; 1 nothing loaded, no texture, or a device texture that is not lockable;
  // 2 the lock failed.
  virtual int32_t Render(CTexture* texture) = 0;
  // Converts into caller memory of the picture's size, rows `pitch` bytes apart. 0 ok, 1 nothing
  // loaded or an unsupported format.
  virtual int32_t RenderPixels(uint8_t* bits, int32_t pitch, int32_t format) const = 0;
  // The largest width and height accepted (the device's maximum texture size).
  virtual void SetMaxSize(uint32_t width, uint32_t height) = 0;
};

// Reads "OPF " files.
class COPFLoader : public IVisualLoader {
 public:
  int32_t Load(const CFile& file) override;
  int32_t LoadData(const uint8_t* data, size_t size) override;
  void Unload() override;
  int32_t GetSize(uint32_t* width, uint32_t* height) const override;
  int32_t Render(CTexture* texture) override;
  int32_t RenderPixels(uint8_t* bits, int32_t pitch, int32_t format) const override;
  void SetMaxSize(uint32_t width, uint32_t height) override;

 protected:
  // Checks every header field against the file; `pixel_bytes` is what the pixel data needs.
  int32_t CheckHeader(const uint8_t* data, size_t size, const char* magic, bool packed_variant);

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  PictureHeader header_{};
  bool loaded_ = false;
  const uint8_t* pixels_ = nullptr;  // the first source row
  const uint8_t* palette_ = nullptr;
  uint32_t max_width_ = 4096;
  uint32_t max_height_ = 4096;
};

// Reads "OPF2" files, unpacking LZSS pixels into a buffer of their own.
class COPF2Loader : public COPFLoader {
 public:
  int32_t LoadData(const uint8_t* data, size_t size) override;
  void Unload() override;

 private:
  std::unique_ptr<uint8_t[]> unpacked_;
};

namespace VisualLoader {
// "opf" gives a COPFLoader, "op2" a COPF2Loader (the extension compared exactly, case included),
// anything else an empty reference. The loader takes its maximum size from the device's caps.
std::shared_ptr<IVisualLoader> CreateInstance(std::u16string_view file_name);
}  // namespace VisualLoader

}  // namespace velmora
