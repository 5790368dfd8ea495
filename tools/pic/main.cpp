// velmora-pic IN OUT [--lzss] [--bpp 8|24|32] [--pad N]
// Converts PNG, PAM or PPM pictures to the game's OP2 / OPF pictures, and OP2 / OPF pictures
// back to PNG or PAM, choosing the formats by the file extensions.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "graphics/picture_writer.h"
#include "image_io.h"

namespace {

// Converts in one of two directions, chosen by the input's extension, with an RgbaImage as the
// common middle form. OP2 and OPF input is decoded and written as PNG or PAM; other input is read
// as PNG or PNM and goes to WritePictureFile. Extensions are compared in lower case, and the
// contents are left for the readers to judge. Wrong arguments give exit code 2, failed conversions
// 1.
std::string Extension(const std::string& path) {
  const size_t dot = path.rfind('.');
  const size_t slash = path.find_last_of("/\\");
  // A dot before the last slash belongs to a folder: in a.b/pic the dot is at 1 and the slash at
  // 3, so there is no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string e = path.substr(dot + 1);
  // Taking the character as unsigned keeps bytes above 127 from reaching tolower as negative
  // values, which it does not accept.
  std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return e;
}

int Usage() {
  std::fprintf(stderr,
               "usage: velmora-pic IN OUT [--lzss] [--bpp 8|24|32] [--pad N]\n"
               "  IN .png/.pam/.ppm -> OUT .op2/.opf (--lzss packs an .op2; --bpp defaults to 32;\n"
               "                       --pad adds N bytes after each row)\n"
               "  IN .op2/.opf      -> OUT .png/.pam\n");
  return 2;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "velmora-pic: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string in, out;
  velmora::PictureWriteOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--lzss") {
      options.Packed = true;
    } else if (a == "--bpp" && i + 1 < argc) {
      options.BitsPerPixel = std::atoi(argv[++i]);
      // atoi gives 0 for text that is not a number, and 0 is not an accepted depth.
      if (options.BitsPerPixel != 8 && options.BitsPerPixel != 24 && options.BitsPerPixel != 32) return Usage();
    } else if (a == "--pad" && i + 1 < argc) {
      int pad = std::atoi(argv[++i]);
      if (pad < 0 || pad > 4096) return Usage();
      options.RowPadding = static_cast<uint32_t>(pad);
    } else if (!a.empty() && a[0] == '-') {
      return Usage();
    } else if (in.empty()) {
      in = a;
    } else if (out.empty()) {
      out = a;
    } else {
      return Usage();
    }
  }
  if (in.empty() || out.empty()) return Usage();
  const std::string ein = Extension(in), eout = Extension(out);
  velmora::pic::RgbaImage image;

  if (ein == "op2" || ein == "opf") {
    std::ifstream file(in, std::ios::binary);
    if (!file) return Fail("cannot open " + in);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    int32_t rc = velmora::DecodePicture(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &image.Pixels,
                                        &image.Width, &image.Height);
    // Indexed by the return code of DecodePicture. Entry 0 is only a filler, as success never
    // reaches the lookup, and the range test below covers codes outside the table.
    static const char* const kReasons[] = {"", "wrong magic", "the packed pixels do not unpack",
                                           "the header does not fit the file"};
    if (rc != 0) return Fail(in + ": " + (rc >= 1 && rc <= 3 ? kReasons[rc] : "unreadable"));
    std::string error;
    // The output type is checked only after decoding, so a broken input is reported before a wrong
    // output extension.
    if (eout == "png")
      error = velmora::pic::WritePng(out, image);
    else if (eout == "pam")
      error = velmora::pic::WritePam(out, image);
    else
      return Fail("the output of an OP2/OPF picture must be .png or .pam");
    return error.empty() ? 0 : Fail(error);
  }

  std::string error;
  if (ein == "png")
    error = velmora::pic::ReadPng(in, &image);
  else if (ein == "pam" || ein == "ppm")
    error = velmora::pic::ReadPnm(in, &image);
  else
    return Fail("unknown input type: " + in);
  if (!error.empty()) return Fail(in + ": " + error);
  // Only .opf changes options.Op2; the .op2 case relies on its default. Packing is refused for
  // .opf rather than ignored.
  if (eout == "opf") {
    if (options.Packed) return Fail("--lzss needs an .op2 output");
    options.Op2 = false;
  } else if (eout != "op2") {
    return Fail("the output of a PNG/PAM/PPM picture must be .op2 or .opf");
  }
  int32_t rc = velmora::WritePictureFile(out, image.Pixels.data(), image.Width, image.Height, options);
  // Reported apart from other failures because the user can cure it with another --bpp value; the
  // rest end in one general message.
  if (rc == velmora::kPictureWriteTooManyColours) return Fail("more than 256 colours for --bpp 8");
  if (rc != velmora::kPictureWriteOk) return Fail("cannot write " + out);
  return 0;
}
