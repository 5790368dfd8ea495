// The picture writer and the RGBA reader built on the loaders.
#include "graphics/picture_writer.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "files/lzss.h"
#include "graphics/visual_loader.h"

namespace velmora {

namespace {
// Turns an RGBA buffer into a picture file image and back. EncodePicture lays the pixels out as
// rows, packs them if asked, and puts a little-endian header (and a palette for 8 bits) in front;
// WritePictureFile saves that result to disk. DecodePicture picks a loader by the first four
// bytes, renders through it and reorders the channels. Stored pixels are in blue, green, red
// order, so both directions swap red and blue.
void PutU32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  v[at] = static_cast<uint8_t>(x);
  v[at + 1] = static_cast<uint8_t>(x >> 8);
  v[at + 2] = static_cast<uint8_t>(x >> 16);
  v[at + 3] = static_cast<uint8_t>(x >> 24);
}
}  // namespace

int32_t EncodePicture(const uint8_t* rgba, uint32_t width, uint32_t height, const PictureWriteOptions& o,
                      std::vector<uint8_t>* out) {
  if (!rgba || !out || width == 0 || height == 0 || width > 0x8000 || height > 0x8000) return kPictureWriteBadArguments;
  if (o.BitsPerPixel != 8 && o.BitsPerPixel != 24 && o.BitsPerPixel != 32) return kPictureWriteBadArguments;
  if (o.Packed && !o.Op2) return kPictureWriteBadArguments;
  const uint32_t bpp = static_cast<uint32_t>(o.BitsPerPixel) / 8;
  // Computed in 64 bits so that a huge padding cannot wrap before the check below. Width 3 at 24
  // bits with padding 3 gives 3 * 3 + 3 = 12 bytes a row.
  const uint64_t row_length = uint64_t{width} * bpp + o.RowPadding;
  if (row_length > 0x7FFFFFFF || row_length * height > 0x7FFFFFFF) return kPictureWriteBadArguments;

  // Palette of the 8-bit form, in order of first use.
  std::vector<uint8_t> palette;
  // Maps a whole RGBA value to its palette index. Alpha is part of the key, so one colour with two
  // alphas takes two entries.
  std::map<uint32_t, uint8_t> index_of;
  // Zero-filled, so the padding bytes after each row stay 0.
  std::vector<uint8_t> pixels(static_cast<size_t>(row_length * height), 0);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* d = pixels.data() + static_cast<size_t>(y * row_length);
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* s = rgba + (static_cast<size_t>(y) * width + x) * 4;
      if (bpp == 4) {
        d[x * 4] = s[2], d[x * 4 + 1] = s[1], d[x * 4 + 2] = s[0], d[x * 4 + 3] = s[3];
      } else if (bpp == 3) {
        d[x * 3] = s[2], d[x * 3 + 1] = s[1], d[x * 3 + 2] = s[0];
      } else {
        const uint32_t key = uint32_t{s[0]} | uint32_t{s[1]} << 8 | uint32_t{s[2]} << 16 | uint32_t{s[3]} << 24;
        auto it = index_of.find(key);
        if (it == index_of.end()) {
          // Reached only for a colour not seen yet: 256 colours fit, the 257th fails, and an index
          // never exceeds 255.
          if (index_of.size() == 256) return kPictureWriteTooManyColours;
          it = index_of.emplace(key, static_cast<uint8_t>(index_of.size())).first;
          palette.insert(palette.end(), {s[2], s[1], s[0], s[3]});
        }
        d[x] = it->second;
      }
    }
  }
  // Unused entries become zero, so the full palette can be copied below however few colours were
  // found.
  palette.resize(kPicturePaletteSize, 0);

  const size_t header_size = sizeof(PictureHeader) + (bpp == 1 ? kPicturePaletteSize : 0);
  std::vector<uint8_t> stored;
  if (o.Packed) {
    // Room for the longest packed result; cut to the real length once the encoder has reported it.
    stored.resize(static_cast<size_t>(LzssMaxPackedSize(pixels.size())));
    auto state = std::make_unique<LzssState>();
    uint32_t packed_size = 0;
    if (LzssEncode(pixels.data(), stored.data(), static_cast<uint32_t>(pixels.size()), &packed_size, *state) != 0)
      return kPictureWritePackFailed;
    stored.resize(packed_size);
  } else {
    stored = pixels;
  }
  std::vector<uint8_t>& f = *out;
  // The caller's vector is first touched here, so a failed call leaves it as it was.
  f.assign(header_size + stored.size(), 0);
  std::memcpy(f.data(), o.Op2 ? "OPF2" : "OPF ", 4);
  PutU32(f, 0x04, width);
  PutU32(f, 0x08, height);
  PutU32(f, 0x0C, static_cast<uint32_t>(o.BitsPerPixel));
  PutU32(f, 0x10, static_cast<uint32_t>(row_length));
  PutU32(f, 0x14, static_cast<uint32_t>(header_size));
  // The unpacked size, written for "OPF2" even when the pixels are not packed.
  PutU32(f, 0x18, o.Op2 ? static_cast<uint32_t>(pixels.size()) : 0);
  PutU32(f, 0x1C, o.Packed ? 1 : 0);
  if (bpp == 1) std::memcpy(f.data() + sizeof(PictureHeader), palette.data(), kPicturePaletteSize);
  if (!stored.empty()) std::memcpy(f.data() + header_size, stored.data(), stored.size());
  return kPictureWriteOk;
}

int32_t WritePictureFile(const std::string& path, const uint8_t* rgba, uint32_t width, uint32_t height,
                         const PictureWriteOptions& options) {
  std::vector<uint8_t> bytes;
  int32_t rc = EncodePicture(rgba, width, height, options, &bytes);
  if (rc != kPictureWriteOk) return rc;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return kPictureWriteIoFailed;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // The file is closed even after a short write, and a failing close counts as an error because
  // buffered bytes may be written only then.
  return (std::fclose(file) == 0 && ok) ? kPictureWriteOk : kPictureWriteIoFailed;
}

int32_t DecodePicture(const uint8_t* data, size_t size, std::vector<uint8_t>* rgba, uint32_t* width,
                      uint32_t* height) {
  std::unique_ptr<IVisualLoader> loader;
  // The length is tested first so that short data is not read past its end. Whatever lacks this
  // magic goes to the other loader, whose result is returned.
  if (size >= 4 && std::memcmp(data, "OPF2", 4) == 0)
    loader = std::make_unique<COPF2Loader>();
  else
    loader = std::make_unique<COPFLoader>();
  // The same limit per side as EncodePicture accepts.
  loader->SetMaxSize(0x8000, 0x8000);
  int32_t rc = loader->LoadData(data, size);
  if (rc != 0) return rc;
  uint32_t w = 0, h = 0;
  loader->GetSize(&w, &h);
  std::vector<uint8_t> argb(static_cast<size_t>(w) * h * 4);
  loader->RenderPixels(argb.data(), static_cast<int32_t>(w * 4), kFormatA8R8G8B8);
  if (rgba) {
    rgba->resize(argb.size());
    // A8R8G8B8 lies in memory as B, G, R, A on a little-endian machine, so bytes 0 and 2 change
    // places.
    for (size_t i = 0; i < argb.size(); i += 4) {
      (*rgba)[i] = argb[i + 2];
      (*rgba)[i + 1] = argb[i + 1];
      (*rgba)[i + 2] = argb[i];
      (*rgba)[i + 3] = argb[i + 3];
    }
  }
  if (width) *width = w;
  if (height) *height = h;
  return 0;
}

}  // namespace velmora
