// PNG through libpng's simplified interface; PAM and PPM by hand (they are plain headers).
#include "image_io.h"

#include <png.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace velmora::pic {

// Moves pictures between files and RgbaImage, whose pixels are tightly packed 8-bit RGBA on every
// path. libpng does the PNG conversions, while the PNM reader walks a header with NextToken and
// ParseDimension and then widens each pixel to four bytes. Errors come back as text, and an empty
// string means success. The writers expect Pixels to hold Width * Height * 4 bytes and do not
// check it.
std::string ReadPng(const std::string& path, RgbaImage* image) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  // libpng's simplified interface wants a zeroed struct with the version set before the first
  // call.
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return std::string("cannot read PNG: ") + png.message;
  // Set between the two read calls: begin has filled in the file's own format, and finish converts
  // to the one asked for here. PNG_IMAGE_SIZE below depends on it too, giving 4 bytes per pixel.
  png.format = PNG_FORMAT_RGBA;
  image->Width = png.width;
  image->Height = png.height;
  image->Pixels.assign(PNG_IMAGE_SIZE(png), 0);
  // The image already has its size and a zeroed buffer at this point, so after an error its
  // contents mean nothing. The stride 0 stands for rows without gaps.
  if (!png_image_finish_read(&png, nullptr, image->Pixels.data(), 0, nullptr)) {
    std::string error = std::string("cannot decode PNG: ") + png.message;
    png_image_free(&png);
    return error;
  }
  return {};
}

std::string WritePng(const std::string& path, const RgbaImage& image) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = image.Width;
  png.height = image.Height;
  png.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&png, path.c_str(), 0, image.Pixels.data(), 0, nullptr))
    return std::string("cannot write PNG: ") + png.message;
  return {};
}

namespace {
// Reads the next header token, skipping white space and comments.
bool NextToken(const std::string& data, size_t& pos, std::string* token) {
  // Goes round again after a comment, because white space or another comment may follow it.
  for (;;) {
    while (pos < data.size() && std::isspace(static_cast<unsigned char>(data[pos]))) ++pos;
    if (pos < data.size() && data[pos] == '#') {
      while (pos < data.size() && data[pos] != '\n') ++pos;
      continue;
    }
    break;
  }
  // The token stops at white space without consuming it. ReadPnm relies on this to find the first
  // sample exactly one byte after the last header token.
  size_t start = pos;
  while (pos < data.size() && !std::isspace(static_cast<unsigned char>(data[pos]))) ++pos;
  *token = data.substr(start, pos - start);
  return !token->empty();
}

bool ParseDimension(const std::string& token, uint32_t* value) {
  // Six digits allow at most 999999, so stoul cannot overflow or throw. Zero is refused at the
  // end.
  if (token.empty() || token.size() > 6) return false;
  for (char c : token)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  *value = static_cast<uint32_t>(std::stoul(token));
  return *value > 0;
}
}  // namespace

std::string ReadPnm(const std::string& path, RgbaImage* image) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot open " + path;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t pos = 0;
  std::string token;
  if (!NextToken(data, pos, &token)) return "empty file";
  uint32_t width = 0, height = 0, depth = 0, maxval = 0;
  if (token == "P6") {
    std::string w, h, m;
    if (!NextToken(data, pos, &w) || !NextToken(data, pos, &h) || !NextToken(data, pos, &m)) return "short PPM header";
    if (!ParseDimension(w, &width) || !ParseDimension(h, &height) || !ParseDimension(m, &maxval))
      return "bad PPM header";
    depth = 3;
    ++pos;  // the single white-space byte before the samples
  } else if (token == "P7") {
    std::string tupltype;
    // Key and value pairs may come in any order, and unknown keys are skipped with their value.
    // The number of channels is taken from DEPTH alone.
    for (;;) {
      if (!NextToken(data, pos, &token)) return "short PAM header";
      if (token == "ENDHDR") break;
      std::string value;
      if (!NextToken(data, pos, &value)) return "short PAM header";
      if (token == "WIDTH" && !ParseDimension(value, &width)) return "bad WIDTH";
      if (token == "HEIGHT" && !ParseDimension(value, &height)) return "bad HEIGHT";
      if (token == "DEPTH" && !ParseDimension(value, &depth)) return "bad DEPTH";
      if (token == "MAXVAL" && !ParseDimension(value, &maxval)) return "bad MAXVAL";
      if (token == "TUPLTYPE") tupltype = value;
    }
    ++pos;
    if (depth < 1 || depth > 4) return "unsupported DEPTH";
  } else {
    return "not a PAM (P7) or PPM (P6) file";
  }
  if (maxval != 255) return "only MAXVAL 255 is supported";
  // Needs 64 bits: three maximal factors, 999999 * 999999 * 4, come to about 4 * 10^12.
  const uint64_t samples = uint64_t{width} * height * depth;
  // pos may be one past the end when the file stops right after the header. Testing that first
  // keeps the unsigned subtraction from wrapping to a huge number.
  if (pos > data.size() || data.size() - pos < samples) return "pixel data is short";
  image->Width = width;
  image->Height = height;
  // Filling with 255 makes pixels opaque when the file has no alpha channel.
  image->Pixels.assign(static_cast<size_t>(width) * height * 4, 255);
  const auto* s = reinterpret_cast<const uint8_t*>(data.data() + pos);
  for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i, s += depth) {
    uint8_t* d = &image->Pixels[i * 4];
    if (depth >= 3) {
      d[0] = s[0], d[1] = s[1], d[2] = s[2];
      if (depth == 4) d[3] = s[3];
    } else {
      // Grey goes to all three colours: with depth 2 the bytes 40, 128 become 40, 40, 40, 128.
      d[0] = d[1] = d[2] = s[0];
      if (depth == 2) d[3] = s[1];
    }
  }
  return {};
}

std::string WritePam(const std::string& path, const RgbaImage& image) {
  std::ofstream out(path, std::ios::binary);
  if (!out) return "cannot create " + path;
  // The header matches the memory layout, so the pixels can follow as they are. The newline after
  // ENDHDR is the one byte ReadPnm steps over.
  out << "P7\nWIDTH " << image.Width << "\nHEIGHT " << image.Height
      << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  out.write(reinterpret_cast<const char*>(image.Pixels.data()), static_cast<std::streamsize>(image.Pixels.size()));
  return out ? std::string() : "cannot write " + path;
}

}  // namespace velmora::pic
