// "OPF " and "OPF2" picture loaders. Every header field is checked against the file before a
// pixel is read, so a truncated or inconsistent picture is refused instead of read past.
#include "graphics/visual_loader.h"

#include <cstring>
#include <new>

#include "app/direct3d.h"
#include "files/cfile.h"
#include "files/lzss.h"
#include "graphics/texture.h"

namespace velmora {

namespace {
// The bytes are joined one by one, so the address needs no alignment and the host's byte order
// does not matter; widening to uint32_t first keeps the shift by 24 out of a sign bit. Bytes 80 02
// 00 00 give 640.
int32_t ReadI32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}
uint32_t ReadU32(const uint8_t* p) { return static_cast<uint32_t>(ReadI32(p)); }

// Reads 0x20 bytes without a length check, so the caller must have made sure that a whole header
// is there.
PictureHeader ParseHeader(const uint8_t* d) {
  PictureHeader h{};
  std::memcpy(h.Magic, d, 4);
  h.Width = ReadI32(d + 0x04);
  h.Height = ReadI32(d + 0x08);
  h.BitsPerPixel = ReadI32(d + 0x0C);
  h.RowLength = ReadI32(d + 0x10);
  h.PixelOffset = ReadU32(d + 0x14);
  h.UnpackedSize = ReadU32(d + 0x18);
  h.Packed = ReadU32(d + 0x1C);
  return h;
}

// An LZSS stream yields at most 18 bytes per 2-byte reference (plus its flag bit), so no
// stream unpacks to more than 9 bytes per byte it holds.
constexpr uint64_t kLzssMaxExpansion = 9;
}  // namespace

// Works on a local copy and stores it in header_ only when every test has passed. The magic is
// compared before the full header size, so a short file of another kind gives kLoaderWrongMagic,
// not kLoaderBadHeader.
int32_t COPFLoader::CheckHeader(const uint8_t* data, size_t size, const char* magic, bool packed_variant) {
  if (!data || size < 4) return kLoaderBadHeader;
  if (std::memcmp(data, magic, 4) != 0) return kLoaderWrongMagic;
  if (size < sizeof(PictureHeader)) return kLoaderBadHeader;
  const PictureHeader h = ParseHeader(data);
  // Must come before the unsigned casts and the Height - 1 below, which rely on both sizes being
  // at least 1.
  if (h.Width <= 0 || h.Height <= 0) return kLoaderBadHeader;
  if (static_cast<uint32_t>(h.Width) > max_width_ || static_cast<uint32_t>(h.Height) > max_height_)
    return kLoaderBadHeader;
  if (h.BitsPerPixel != 8 && h.BitsPerPixel != 24 && h.BitsPerPixel != 32) return kLoaderBadHeader;
  const uint64_t pixel_row = uint64_t(h.Width) * uint64_t(h.BitsPerPixel / 8);
  if (h.RowLength < 0 || uint64_t(h.RowLength) < pixel_row) return kLoaderBadHeader;
  if (h.BitsPerPixel == 8 && size < kPicturePaletteOffset + kPicturePaletteSize) return kLoaderBadHeader;
  // Keeps the subtraction for available from wrapping. An offset equal to the size passes here but
  // leaves 0 bytes, which the tests below refuse because needed is at least 1.
  if (h.PixelOffset > size) return kLoaderBadHeader;
  // Bytes the rows read: every row but the last steps a whole row length.
  const uint64_t needed = uint64_t(h.Height - 1) * uint64_t(h.RowLength) + pixel_row;
  const uint64_t available = size - h.PixelOffset;
  if (packed_variant && h.Packed != 0) {
    const uint64_t full = uint64_t(h.Height) * uint64_t(h.RowLength);
    // A 24-bit picture of 5 x 4 with RowLength 16 needs 3 * 16 + 15 = 63 bytes and fills 64, so
    // only 63 or 64 is accepted.
    if (h.UnpackedSize < needed || h.UnpackedSize > full) return kLoaderBadHeader;
    // Refused before LoadData allocates the buffer: 64 unpacked bytes need at least 8 packed ones,
    // since 7 * 9 is 63.
    if (uint64_t(h.UnpackedSize) > available * kLzssMaxExpansion) return kLoaderBadHeader;
  } else if (needed > available) {
    return kLoaderBadHeader;
  }
  header_ = h;
  return kLoaderOk;
}

int32_t COPFLoader::Load(const CFile& file) { return LoadData(file.Data, file.Size); }

// Nothing is copied: pixels_ and palette_ point into data. Unloading first means that a refused
// file leaves the loader empty instead of holding the previous picture.
int32_t COPFLoader::LoadData(const uint8_t* data, size_t size) {
  Unload();
  int32_t check = CheckHeader(data, size, "OPF ", false);
  if (check != kLoaderOk) return check;
  data_ = data;
  size_ = size;
  pixels_ = data + header_.PixelOffset;
  palette_ = header_.BitsPerPixel == 8 ? data + kPicturePaletteOffset : nullptr;
  loaded_ = true;
  return kLoaderOk;
}

void COPFLoader::Unload() {
  data_ = nullptr;
  size_ = 0;
  pixels_ = nullptr;
  palette_ = nullptr;
  header_ = PictureHeader{};
  loaded_ = false;
}

int32_t COPFLoader::GetSize(uint32_t* width, uint32_t* height) const {
  if (!loaded_) return 1;
  if (width) *width = static_cast<uint32_t>(header_.Width);
  if (height) *height = static_cast<uint32_t>(header_.Height);
  return 0;
}

void COPFLoader::SetMaxSize(uint32_t width, uint32_t height) {
  max_width_ = width;
  max_height_ = height;
}

int32_t COPFLoader::Render(CTexture* texture) {
  if (!loaded_ || !texture || !texture->HasTexture()) return 1;
  if (texture->GetPool() == kPoolDefault && (texture->GetUsage() & kUsageDynamic) == 0) return 1;
  DeviceRect rect{0, 0, header_.Width, header_.Height};
  if (texture->Lock(&rect, kLockNone) != 0) return 2;
  RenderPixels(texture->GetBits(), texture->GetPitch(), texture->GetFormat());
  texture->Unlock();
  return 0;
}

int32_t COPFLoader::RenderPixels(uint8_t* bits, int32_t pitch, int32_t format) const {
  if (!loaded_ || !bits) return 1;
  if (format != kFormatA8R8G8B8 && format != kFormatA4R4G4B4) return 1;
  const uint32_t w = static_cast<uint32_t>(header_.Width), h = static_cast<uint32_t>(header_.Height);
  const int32_t bpp = header_.BitsPerPixel;
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* s = pixels_ + size_t(y) * size_t(header_.RowLength);
    uint8_t* d = bits + ptrdiff_t(y) * pitch;
    if (format == kFormatA8R8G8B8) {
      if (bpp == 32) {
        // Source pixels are B, G, R, A bytes, the order of A8R8G8B8 in little-endian memory, so
        // the row needs no conversion.
        std::memcpy(d, s, size_t(w) * 4);
      } else if (bpp == 24) {
        for (uint32_t x = 0; x < w; ++x, s += 3, d += 4) {
          d[0] = s[0];
          d[1] = s[1];
          d[2] = s[2];
          d[3] = 255;
        }
      } else {
        for (uint32_t x = 0; x < w; ++x, d += 4) std::memcpy(d, palette_ + size_t(s[x]) * 4, 4);
      }
    } else {
      for (uint32_t x = 0; x < w; ++x, d += 2) {
        const uint8_t* p;
        uint8_t a;
        if (bpp == 8) {
          p = palette_ + size_t(s[x]) * 4;
          a = p[3];
        } else if (bpp == 24) {
          p = s + size_t(x) * 3;
          a = 0xF0;
        } else {
          p = s + size_t(x) * 4;
          a = p[3];
        }
        // Each channel keeps its upper four bits, blue and green in the low byte, red and alpha in
        // the high one. B 12, G 34, R 56, A 78 (hex) give the bytes 31 75, the 16-bit value 7531.
        d[0] = static_cast<uint8_t>((p[1] & 0xF0) | (p[0] >> 4));
        d[1] = static_cast<uint8_t>((a & 0xF0) | (p[2] >> 4));
      }
    }
  }
  return 0;
}

int32_t COPF2Loader::LoadData(const uint8_t* data, size_t size) {
  Unload();
  int32_t check = CheckHeader(data, size, "OPF2", true);
  if (check != kLoaderOk) return check;
  if (header_.Packed != 0) {
    try {
      // Not cleared: the decoder writes every byte or fails.
      unpacked_.reset(new uint8_t[header_.UnpackedSize]);
    } catch (const std::bad_alloc&) {
      // CheckHeader has already stored the header, so a failure from here on has to clear it
      // again.
      Unload();
      return kLoaderUnpackFailed;
    }
    auto state = std::make_unique<LzssState>();
    if (LzssDecode(unpacked_.get(), data + header_.PixelOffset, size - header_.PixelOffset, *state,
                   header_.UnpackedSize) != 0) {
      Unload();
      return kLoaderUnpackFailed;
    }
    pixels_ = unpacked_.get();
  } else {
    pixels_ = data + header_.PixelOffset;
  }
  data_ = data;
  size_ = size;
  // The palette is not packed and stays in the caller's bytes, so data must outlive the loader's
  // use even when the pixels have their own buffer.
  palette_ = header_.BitsPerPixel == 8 ? data + kPicturePaletteOffset : nullptr;
  loaded_ = true;
  return kLoaderOk;
}

// pixels_ may point into unpacked_, so the base clears it before the buffer is freed.
void COPF2Loader::Unload() {
  COPFLoader::Unload();
  unpacked_.reset();
}

std::shared_ptr<IVisualLoader> VisualLoader::CreateInstance(std::u16string_view file_name) {
  const std::u16string extension = GetExtension(file_name);
  std::shared_ptr<IVisualLoader> loader;
  if (extension == u"opf")
    loader = std::make_shared<COPFLoader>();
  else if (extension == u"op2")
    loader = std::make_shared<COPF2Loader>();
  else
    return loader;
  const CDirect3D& d3d = *CDirect3D::GetInstance();
  // Without a device the limits stay at the 4096 x 4096 the loader starts with.
  if (d3d.Device()) loader->SetMaxSize(d3d.GetCaps().MaxTextureWidth, d3d.GetCaps().MaxTextureHeight);
  return loader;
}

}  // namespace velmora
