// Writes pictures in the program's own format from an RGBA buffer, and reads them back to RGBA:
// for the picture tool and for tests and build steps that make their own fixtures.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

struct PictureWriteOptions {
  int32_t BitsPerPixel = 32;  // 8 (palette of at most 256 colours), 24 (alpha dropped) or 32
  bool Op2 = true;            // "OPF2" when set, else "OPF "
  bool Packed = false;        // LZSS-packed pixels ("OPF2" only)
  uint32_t RowPadding = 0;    // bytes added after each row's pixels
};

// Results of the writer.
constexpr int32_t kPictureWriteOk = 0;
constexpr int32_t kPictureWriteBadArguments = 1;  // no pixels, size 0, bits other than 8/24/32, packed "OPF "
constexpr int32_t kPictureWriteTooManyColours = 2;
constexpr int32_t kPictureWritePackFailed = 3;
constexpr int32_t kPictureWriteIoFailed = 4;

// `rgba` holds width x height pixels of 4 bytes R, G, B, A, top row first.
int32_t EncodePicture(const uint8_t* rgba, uint32_t width, uint32_t height, const PictureWriteOptions& options,
                      std::vector<uint8_t>* out);
int32_t WritePictureFile(const std::string& path, const uint8_t* rgba, uint32_t width, uint32_t height,
                         const PictureWriteOptions& options);

// Reads a picture ("OPF " or "OPF2", chosen by its magic) into RGBA. 0 ok, otherwise the
// loader's result (1 wrong magic, 2 unpack failed, 3 bad header).
int32_t DecodePicture(const uint8_t* data, size_t size, std::vector<uint8_t>* rgba, uint32_t* width,
                      uint32_t* height);

}  // namespace velmora
