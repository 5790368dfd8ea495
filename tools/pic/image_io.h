// Reading and writing PNG (through libpng) and PAM / PPM pictures as RGBA buffers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace velmora::pic {

struct RgbaImage {
  uint32_t Width = 0;
  uint32_t Height = 0;
  std::vector<uint8_t> Pixels;  // R, G, B, A per pixel, top row first
};

// Each returns an empty string on success, otherwise what went wrong.
std::string ReadPng(const std::string& path, RgbaImage* image);
std::string WritePng(const std::string& path, const RgbaImage& image);
// PAM (P7: RGB_ALPHA, RGB, GRAYSCALE, GRAYSCALE_ALPHA, maxval 255) and PPM (P6, maxval 255).
std::string ReadPnm(const std::string& path, RgbaImage* image);
// PAM with TUPLTYPE RGB_ALPHA.
std::string WritePam(const std::string& path, const RgbaImage& image);

}  // namespace velmora::pic
