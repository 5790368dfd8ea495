// Visuals, colour filters, alpha masks, the picture loaders and the visual slots, over the
// recording device.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "files/cfile.h"
#include "files/pack_writer.h"
#include "graphics/visual.h"
#include "graphics/visual_loader.h"
#include "graphics/visual_slots.h"
#include "graphics/visuals_fixture.h"
#include "platform/d3d_memory_texture.h"

namespace velmora {
namespace {

using test::LogCapture;
using test::PatternRgba;
using test::PictureBytes;
using test::RecordingD3D;
using test::StartFolder;
using test::WriteBytes;

// A hand-built picture file (not made by the writer, so writer and reader cannot agree on a
// mistake).
struct RawPicture {
  // Left open to the tests, which cut or overwrite bytes to make damaged pictures.
  std::vector<uint8_t> bytes;
  // Builds a 32-byte header: the magic, then seven 4-byte fields from width to the packed flag.
  // Nothing is checked, and negative numbers keep their bit pattern, so impossible headers can be
  // written on purpose.
  explicit RawPicture(const char* magic, int32_t w, int32_t h, int32_t bpp, int32_t row, uint32_t offset,
                      uint32_t unpacked = 0, uint32_t packed = 0) {
    bytes.resize(0x20);
    std::memcpy(bytes.data(), magic, 4);
    Put(0x04, static_cast<uint32_t>(w));
    Put(0x08, static_cast<uint32_t>(h));
    Put(0x0C, static_cast<uint32_t>(bpp));
    Put(0x10, static_cast<uint32_t>(row));
    Put(0x14, offset);
    Put(0x18, unpacked);
    Put(0x1C, packed);
  }
  // Lowest byte first, whatever the machine: 1025 (0x401) is stored as 01 04 00 00. The four bytes
  // must already exist.
  void Put(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  // Adds data behind the header and returns the object itself, so palette and pixels can be
  // chained in file order.
  RawPicture& Append(std::vector<uint8_t> more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
  }
};

// A full table of 256 entries of 4 bytes; entries not given stay zero, and more than 256 would run
// past its end.
std::vector<uint8_t> Palette(std::initializer_list<std::array<uint8_t, 4>> entries) {
  std::vector<uint8_t> p(1024, 0);
  size_t i = 0;
  for (const auto& e : entries) std::memcpy(&p[i++ * 4], e.data(), 4);
  return p;
}

// The buffer starts as 0xEE, so bytes the loader leaves unwritten, such as the padding of a wide
// pitch, cannot pass for zeros. The height and pitch alone set its size.
std::vector<uint8_t> Render(IVisualLoader& loader, int32_t format, uint32_t w, uint32_t h, int32_t pitch) {
  std::vector<uint8_t> out(static_cast<size_t>(pitch) * h, 0xEE);
  EXPECT_EQ(loader.RenderPixels(out.data(), pitch, format), 0);
  (void)w;
  return out;
}

TEST(PictureLoaderTest, ConvertsEachDepthIntoBothFormats) {
  // 8 bits, width 3, row length 4: indices at bytes 0-2 and 4-6.
  RawPicture eight("OPF ", 3, 2, 8, 4, 0x20 + 1024);
  // The 0xFF at the end of each row is padding. Read as an index it would reach an all-zero
  // palette entry and spoil the next pixel.
  eight.Append(Palette({{1, 2, 3, 4}, {0xFF, 0x80, 0x40, 0x7F}, {9, 9, 9, 9}}))
      .Append({0, 1, 2, 0xFF, 2, 1, 0, 0xFF});
  COPFLoader opf;
  ASSERT_EQ(opf.LoadData(eight.bytes.data(), eight.bytes.size()), 0);
  uint32_t w = 0, h = 0;
  ASSERT_EQ(opf.GetSize(&w, &h), 0);
  EXPECT_EQ(w, 3u);
  EXPECT_EQ(h, 2u);
  std::vector<uint8_t> a8 = Render(opf, kFormatA8R8G8B8, 3, 2, 12);
  EXPECT_EQ(std::vector<uint8_t>(a8.begin(), a8.begin() + 12),
            (std::vector<uint8_t>{1, 2, 3, 4, 0xFF, 0x80, 0x40, 0x7F, 9, 9, 9, 9}));
  EXPECT_EQ(std::vector<uint8_t>(a8.begin() + 12, a8.end()),
            (std::vector<uint8_t>{9, 9, 9, 9, 0xFF, 0x80, 0x40, 0x7F, 1, 2, 3, 4}));
  std::vector<uint8_t> a4 = Render(opf, kFormatA4R4G4B4, 3, 2, 8);
  // The second pixel is B FF, G 80, R 40, A 7F. Each channel keeps its upper four bits, with green
  // and blue in the first byte (0x8F) and alpha and red in the second (0x74).
  EXPECT_EQ(a4[2], 0x8F);
  EXPECT_EQ(a4[3], 0x74);

  // 24 bits: (B 0x10, G 0x20, R 0x30) becomes opaque.
  RawPicture rgb("OPF2", 1, 1, 24, 3, 0x20, 3, 0);
  rgb.Append({0x10, 0x20, 0x30});
  COPF2Loader op2;
  ASSERT_EQ(op2.LoadData(rgb.bytes.data(), rgb.bytes.size()), 0) << "packed flag 0 reads raw pixels";
  EXPECT_EQ(Render(op2, kFormatA8R8G8B8, 1, 1, 4), (std::vector<uint8_t>{0x10, 0x20, 0x30, 0xFF}));
  // Blue 0x10 and green 0x20 give 0x21; the added opaque alpha and red 0x30 give 0xF3.
  EXPECT_EQ(Render(op2, kFormatA4R4G4B4, 1, 1, 2), (std::vector<uint8_t>{0x21, 0xF3}));

  // 32 bits, padded rows.
  RawPicture argb("OPF ", 1, 2, 32, 6, 0x20);
  // Rows are 6 bytes apart but the data is only 10 bytes long: the last row may end with its
  // pixels, without the padding.
  argb.Append({1, 2, 3, 4, 0xAA, 0xAA, 0x50, 0x60, 0x70, 0x80});
  // The loader that held the 8-bit picture is used again, so nothing of its palette or size may
  // linger.
  ASSERT_EQ(opf.LoadData(argb.bytes.data(), argb.bytes.size()), 0);
  EXPECT_EQ(Render(opf, kFormatA8R8G8B8, 1, 2, 4), (std::vector<uint8_t>{1, 2, 3, 4, 0x50, 0x60, 0x70, 0x80}));
  EXPECT_EQ(Render(opf, kFormatA4R4G4B4, 1, 2, 2), (std::vector<uint8_t>{0x00, 0x00, 0x65, 0x87}));
}

TEST(PictureLoaderTest, UnpacksLzssPixels) {
  // A hand-made LZSS stream: flag byte 0xFF (eight literals), then one more flag for the rest.
  const std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8};
  // Row length 8 times one row equals the unpacked size of 8; the last argument marks the pixels
  // as packed.
  RawPicture packed("OPF2", 2, 1, 32, 8, 0x20, 8, 1);
  packed.Append({0xFF, 1, 2, 3, 4, 5, 6, 7, 8});
  COPF2Loader loader;
  ASSERT_EQ(loader.LoadData(packed.bytes.data(), packed.bytes.size()), 0);
  EXPECT_EQ(Render(loader, kFormatA8R8G8B8, 2, 1, 8), pixels);
  // The same from the writer, packed, at every depth.
  for (int32_t bpp : {8, 24, 32}) {
    PictureWriteOptions o;
    o.BitsPerPixel = bpp;
    o.Packed = true;
    o.RowPadding = 2;
    // A 24-bit picture cannot store alpha, so it starts opaque to make the round trip exact.
    auto rgba = PatternRgba(37, 11, bpp == 24 ? 255 : 200);
    if (bpp == 8)
      for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 1] = rgba[i + 2] = static_cast<uint8_t>(i / 4 % 7);
    auto file = PictureBytes(rgba, 37, 11, o);
    std::vector<uint8_t> back;
    uint32_t w, h;
    ASSERT_EQ(DecodePicture(file.data(), file.size(), &back, &w, &h), 0) << bpp;
    EXPECT_EQ(back, rgba) << bpp;
  }
}

struct BadPicture {
  const char* name;
  std::vector<uint8_t> bytes;
  const char16_t* file;  // the name the loader is chosen by
  int32_t loader_result;
};

// Most rows begin with a valid picture and break one thing, so that the expected result can only
// come from that one check. The values sit right at the limit where possible, to catch comparisons
// that are off by one.
std::vector<BadPicture> BadPictures() {
  std::vector<BadPicture> v;
  // A valid base of 4 x 2 pixels at 32 bits: two rows of 16 bytes, 32 bytes of pixels right behind
  // the header. The lambda returns a copy, so the temporary that Append refers to may go.
  auto good = [] { return RawPicture("OPF2", 4, 2, 32, 16, 0x20, 32, 0).Append(std::vector<uint8_t>(32, 7)); };
  v.push_back({"Empty", {}, u"a.op2", kLoaderBadHeader});
  {
    auto p = good();
    // 20 bytes end inside the 32-byte header, before the pixel offset.
    p.bytes.resize(20);
    v.push_back({"TruncatedHeader", p.bytes, u"a.op2", kLoaderBadHeader});
  }
  // The bytes are valid, but the name selects the loader that expects the other magic.
  v.push_back({"WrongMagic", good().bytes, u"a.opf", kLoaderWrongMagic});
  {
    auto p = good();
    p.bytes[3] = 'X';
    v.push_back({"UnknownMagic", p.bytes, u"a.op2", kLoaderWrongMagic});
  }
  auto with = [&](const char* name, size_t at, uint32_t value) {
    auto p = good();
    p.Put(at, value);
    v.push_back({name, p.bytes, u"a.op2", kLoaderBadHeader});
  };
  with("ZeroWidth", 0x04, 0);
  // Read as a signed number, this height is -1.
  with("NegativeHeight", 0x08, 0xFFFFFFFFu);
  with("WiderThanATexture", 0x04, 1025);
  with("SixteenBits", 0x0C, 16);
  // Four pixels of 4 bytes need 16.
  with("RowShorterThanPixels", 0x10, 15);
  with("NegativeRowLength", 0x10, 0x80000000u);
  // One byte further than the valid offset: 33 + 32 = 65 bytes are needed and the file has 64.
  with("PixelsPastTheEnd", 0x14, 0x21);
  // Added in 32 bits, 0xFFFFFFF0 + 32 wraps round to 16 and would look like a position inside the
  // file.
  with("OffsetPastTheEnd", 0x14, 0xFFFFFFF0u);
  {
    auto p = good();
    // Only the last byte of the last row is missing.
    p.bytes.pop_back();
    v.push_back({"LastRowShort", p.bytes, u"a.op2", kLoaderBadHeader});
  }
  {
    RawPicture p("OPF ", 2, 2, 8, 2, 0x20);
    // The 1000 bytes are 24 short of a palette, while the four pixel bytes named by the offset do
    // lie inside the file. Only the palette's own length can refuse it.
    p.Append(std::vector<uint8_t>(1000, 0));
    v.push_back({"PaletteCut", p.bytes, u"a.opf", kLoaderBadHeader});
  }
  {
    // Two rows of 16 bytes need 32; this picture announces 31 and the next one 33, and both are
    // refused from the header alone.
    RawPicture p("OPF2", 4, 2, 32, 16, 0x20, 31, 1);
    p.Append({0xFF, 1, 2, 3, 4, 5, 6, 7, 8});
    v.push_back({"UnpackedSmallerThanRows", p.bytes, u"a.op2", kLoaderBadHeader});
  }
  {
    RawPicture p("OPF2", 4, 2, 32, 16, 0x20, 33, 1);
    p.Append({0xFF, 1, 2, 3, 4, 5, 6, 7, 8});
    v.push_back({"UnpackedLargerThanRows", p.bytes, u"a.op2", kLoaderBadHeader});
  }
  {
    // The header agrees with itself (1000 rows of 4000 bytes), but nine packed bytes cannot grow
    // to four million. It has to be refused as a bad header, before memory is set aside for the
    // pixels.
    RawPicture p("OPF2", 1000, 1000, 32, 4000, 0x20, 4000000, 1);
    p.Append({0xFF, 1, 2, 3, 4, 5, 6, 7, 8});
    v.push_back({"UnpackedBeyondWhatTheStreamCanHold", p.bytes, u"a.op2", kLoaderBadHeader});
  }
  {
    // Eight literals of 32 needed bytes: the stream ends early.
    RawPicture p("OPF2", 4, 2, 32, 16, 0x20, 32, 1);
    // The announced sizes are plausible here, so the shortage comes out only while unpacking, and
    // the result differs from a bad header.
    p.Append({0xFF, 1, 2, 3, 4, 5, 6, 7, 8});
    v.push_back({"ShortLzssStream", p.bytes, u"a.op2", kLoaderUnpackFailed});
  }
  return v;
}

class BadPictureTest : public ::testing::TestWithParam<BadPicture> {};

TEST_P(BadPictureTest, IsRefusedBeforeAnyPixelIsRead) {
  const BadPicture& c = GetParam();
  GraphicsConfig config;
  // Sets the 1024 limit that the 1025-wide picture exceeds.
  config.Caps = DeviceCaps{1024, 1024, 0};
  RecordingD3D d3d(config);
  ASSERT_EQ(d3d.result, 0);
  auto loader = VisualLoader::CreateInstance(c.file);
  ASSERT_TRUE(loader);
  // A copy of exactly the file's size, so ASan sees any read past it.
  auto exact = std::make_unique<uint8_t[]>(c.bytes.size() + 1);
  if (!c.bytes.empty()) std::memcpy(exact.get(), c.bytes.data(), c.bytes.size());
  // The empty case passes a null pointer with size 0, which the loader must turn down without
  // reading.
  EXPECT_EQ(loader->LoadData(c.bytes.empty() ? nullptr : exact.get(), c.bytes.size()), c.loader_result);
  uint32_t w, h;
  // A failed load leaves no size behind, so a caller that missed the result cannot render
  // half-checked data.
  EXPECT_EQ(loader->GetSize(&w, &h), 1) << "nothing stays loaded";

  // Through a visual: result 2 and its log line; the visual is left empty.
  StartFolder folder;
  // The file goes by the name that picks the loader, and the visual finds it because relative
  // paths resolve into the start folder.
  WriteBytes(folder.dir.path() / Utf16ToUtf8(c.file), c.bytes);
  LogCapture log;
  CVisual visual;
  EXPECT_EQ(visual.Load(c.file, u"", 0), 2);
  // The line names the picture that failed.
  EXPECT_TRUE(log.Contains(u"CVisual::Load >> VisualLoader::Loadで失敗 " + std::u16string(c.file))) << log.Dump();
  visual.GetSize(&w, &h);
  EXPECT_EQ(w, 0u);
}

INSTANTIATE_TEST_SUITE_P(Pictures, BadPictureTest, ::testing::ValuesIn(BadPictures()),
                         [](const auto& info) { return info.param.name; });

TEST(PictureLoaderTest, LoaderIsChosenByTheExactExtension) {
  EXPECT_TRUE(std::dynamic_pointer_cast<COPF2Loader>(VisualLoader::CreateInstance(u"VIS\\VIS00001.op2")));
  // The dot in the folder name must not be taken for the start of the extension.
  auto opf = VisualLoader::CreateInstance(u"a.b/c.opf");
  EXPECT_TRUE(opf && !std::dynamic_pointer_cast<COPF2Loader>(opf));
  // Case matters, the dot is required, and only the last extension counts.
  for (const char16_t* name : {u"VIS00001.OP2", u"x.png", u"op2", u"x.op2.bak", u""})
    EXPECT_FALSE(VisualLoader::CreateInstance(name)) << Utf16ToUtf8(name);
}

TEST(VisualLoadTest, ResultsAndLogLinesOfEachStep) {
  StartFolder folder;
  LogCapture log;
  {
    // The scope releases this device before another one with a different configuration takes over
    // the same shared object below.
    RecordingD3D d3d;
    CVisual v;
    // The extension is judged first: neither the picture nor the archive exists yet, and still the
    // result is 1 and not 2.
    EXPECT_EQ(v.Load(u"VIS\\VIS00001.png", u"data4.pak", 0), 1);
    EXPECT_TRUE(log.Contains(u"CVisual::Load >> VisualLoader::CreateInstanceで失敗 VIS\\VIS00001.png (data4.pak)"))
        << log.Dump();
    EXPECT_EQ(v.Load(u"VIS\\VIS00001.op2", u"data4.pak", 0), 2);
    EXPECT_TRUE(log.Contains(u"CVisual::Load >> ファイルが読み込めない VIS\\VIS00001.op2 (data4.pak)")) << log.Dump();
    // A broken entry of the archive is named with the archive; a broken loose file by its path.
    PackWriter pack;
    // The archive entry has no folder in its name, although the picture is asked for with one.
    ASSERT_EQ(pack.Add(u"VIS00002.op2", {1, 2, 3}), 0);
    ASSERT_EQ(pack.WriteFile((folder.dir.path() / "data4.pak").string()), 0);
    EXPECT_EQ(v.Load(u"VIS\\VIS00002.op2", u"data4.pak", 0), 2);
    EXPECT_TRUE(log.Contains(u"CVisual::Load >> VisualLoader::Loadで失敗 VIS\\VIS00002.op2 (data4.pak)")) << log.Dump();
    std::filesystem::create_directories(folder.dir.path() / "VIS");
    WriteBytes(folder.dir.path() / "VIS" / "VIS00003.op2", {4, 5, 6});
    // Earlier lines mention the archive too, so they are cleared before checking that the next one
    // does not.
    log.Clear();
    // The archive is passed again, but the loose file is found first, and the message names only
    // the path that was read.
    EXPECT_EQ(v.Load(u"VIS\\VIS00003.op2", u"data4.pak", 0), 2);
    EXPECT_TRUE(log.Contains(u"CVisual::Load >> VisualLoader::Loadで失敗 VIS\\VIS00003.op2")) << log.Dump();
    EXPECT_FALSE(log.Contains(u"(data4.pak)")) << log.Dump();
  }
  // Neither texture format can be made.
  GraphicsConfig config;
  // Loading falls back from one format to the other, so both must be refused to reach result 4.
  config.RefusedTextureFormats = {kFormatA8R8G8B8, kFormatA4R4G4B4};
  RecordingD3D d3d(config);
  WriteBytes(folder.dir.path() / "p.op2", PictureBytes(PatternRgba(4, 4), 4, 4));
  CVisual v;
  EXPECT_EQ(v.Load(u"p.op2", u"", 0), 4);
  EXPECT_TRUE(log.Contains(u"CVisual::Load >> CreateTextureで失敗"));
}

TEST(VisualLoadTest, PictureTooLargeForTheTextureIsRefused) {
  StartFolder folder;
  GraphicsConfig config;
  config.Caps = DeviceCaps{64, 64, 0};
  RecordingD3D d3d(config);
  WriteBytes(folder.dir.path() / "wide.op2", PictureBytes(PatternRgba(65, 2), 65, 2));
  LogCapture log;
  CVisual v;
  // A width of 65 on a 64-pixel device is stopped by the loader with 2, before creating a texture
  // could fail with 4.
  EXPECT_EQ(v.Load(u"wide.op2", u"", 0), 2);
}

// --- colour filters and masks ---

TEST(ColorFilterTest, FilterPixel) {
  struct Case {
    int32_t filter;
    FilterRgba in, want;
  };
  // Filter 1 makes grey with red weighing more than blue (100 gives 29 against 11), and white ends
  // at 254. Filter 2 lifts red, by 30 for black, and stops at 255. Filter 3 subtracts each colour
  // from 255. Filter 0 and the unknown 9 change nothing, and alpha passes through in every case.
  const Case cases[] = {
      {1, {255, 255, 255, 7}, {254, 254, 254, 7}},  {2, {255, 255, 255, 9}, {255, 254, 224, 9}},
      {2, {0, 0, 0, 0}, {30, 0, 0, 0}},             {3, {10, 20, 30, 40}, {245, 235, 225, 40}},
      {0, {10, 20, 30, 40}, {10, 20, 30, 40}},      {9, {10, 20, 30, 40}, {10, 20, 30, 40}},
      {1, {100, 0, 0, 255}, {29, 29, 29, 255}},     {1, {0, 0, 100, 1}, {11, 11, 11, 1}},
  };
  for (const Case& c : cases) {
    FilterRgba got = FilterPixel(c.filter, c.in.R, c.in.G, c.in.B, c.in.A);
    EXPECT_EQ((std::array<int, 4>{got.R, got.G, got.B, got.A}), (std::array<int, 4>{c.want.R, c.want.G, c.want.B, c.want.A}))
        << "filter " << c.filter << " of " << int(c.in.R) << "," << int(c.in.G) << "," << int(c.in.B);
  }
}

// Collects just the picture's own pixels, row by row, leaving out the pitch and the unused part of
// the larger texture. The lock has to be given back, since a locked texture refuses the next lock.
// The visual must have a system texture.
std::vector<uint8_t> SystemPixels(const CVisual& v) {
  CTexture& t = *v.GetSystemTexture();
  EXPECT_EQ(t.Lock(nullptr, kLockReadOnly), 0);
  std::vector<uint8_t> out;
  const uint32_t bpp = FormatBytesPerPixel(t.GetFormat());
  for (uint32_t y = 0; y < t.GetHeight(); ++y)
    out.insert(out.end(), t.GetBits() + y * t.GetPitch(), t.GetBits() + y * t.GetPitch() + t.GetWidth() * bpp);
  t.Unlock();
  return out;
}

TEST(ColorFilterTest, LoadAppliesTheFilterInEitherFormat) {
  StartFolder folder;
  const auto rgba = PatternRgba(5, 3, 77);
  WriteBytes(folder.dir.path() / "p.op2", PictureBytes(rgba, 5, 3));
  for (bool four_bits : {false, true}) {
    GraphicsConfig config;
    // Refusing the 32-bit format makes the visual fall back to 4 bits per channel.
    if (four_bits) config.RefusedTextureFormats = {kFormatA8R8G8B8};
    RecordingD3D d3d(config);
    for (int32_t filter : {0, 1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << "filter " << filter << (four_bits ? " A4R4G4B4" : " A8R8G8B8"));
      CVisual v;
      ASSERT_EQ(v.Load(u"p.op2", u"", filter), 0);
      EXPECT_EQ(v.GetFormat(), four_bits ? kFormatA4R4G4B4 : kFormatA8R8G8B8);
      std::vector<uint8_t> px = SystemPixels(v);
      for (size_t i = 0; i < 15; ++i) {
        const uint8_t* s = &rgba[i * 4];
        if (!four_bits) {
          FilterRgba f = FilterPixel(filter, s[0], s[1], s[2], s[3]);
          // Memory holds blue, green, red, alpha, whereas the source picture starts with red.
          ASSERT_EQ((std::array<int, 4>{px[i * 4 + 2], px[i * 4 + 1], px[i * 4], px[i * 4 + 3]}),
                    (std::array<int, 4>{f.R, f.G, f.B, f.A}));
        } else {
          // Filtered at 4 bits per channel: nibbles widened by a shift of 4.
          FilterRgba f = FilterPixel(filter, s[0] & 0xF0, s[1] & 0xF0, s[2] & 0xF0, s[3] & 0xF0);
          ASSERT_EQ(px[i * 2], (f.G & 0xF0) | (f.B >> 4));
          ASSERT_EQ(px[i * 2 + 1], (f.A & 0xF0) | (f.R >> 4));
        }
      }
      // The drawn texture got the filtered pixels.
      ASSERT_FALSE(d3d.device->Uploads.empty());
      EXPECT_EQ(d3d.device->Uploads.back().DestinationId, v.GetTexture()->GetDeviceTexture()->Id());
    }
  }
}

TEST(AlphaMaskTest, RampTable) {
  BuildAlphaRamp(100, 104, 0, 255);
  // Between the ends the alpha is 255 * (i - 100) / 4, rounded down, so 101 gives 63. Below and
  // above, the end values continue.
  const std::pair<int, uint32_t> want[] = {{0, 0}, {100, 0}, {101, 63}, {102, 127}, {103, 191}, {104, 255}, {255, 255}};
  for (auto [i, a] : want) EXPECT_EQ(AlphaRampTable[i], a << 24) << i;
  // Both ends equal would mean a division by zero; instead the whole table, index 0 included,
  // takes the upper alpha.
  BuildAlphaRamp(0, 0, 0, 255);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(AlphaRampTable[i], 0xFF000000u) << i;
  BuildAlphaRamp(-20, 300, 255, 0);  // indices outside 0-255 are skipped
  // Index 0 is 20 steps into a falling ramp of 320: 255 * 20 / 320 = 15, which leaves 240.
  EXPECT_EQ(AlphaRampTable[0], uint32_t{255 - 255 * 20 / 320} << 24);
}

// A visual whose system pixels are set from a function of (x, y) and uploaded.
void FillVisual(CVisual& v, uint32_t (*argb)(uint32_t, uint32_t)) {
  CTexture& t = *v.GetSystemTexture();
  // An ASSERT here ends only this helper; the calling test goes on with its own checks.
  ASSERT_EQ(t.Lock(nullptr, 0), 0);
  for (uint32_t y = 0; y < t.GetHeight(); ++y)
    for (uint32_t x = 0; x < t.GetWidth(); ++x) {
      uint32_t c = argb(x, y);
      uint8_t* p = t.GetBits() + y * t.GetPitch() + x * FormatBytesPerPixel(t.GetFormat());
      // The colour is already laid out like the 32-bit format on a little-endian machine; other
      // formats need converting.
      if (t.GetFormat() == kFormatA8R8G8B8)
        std::memcpy(p, &c, 4);
      else
        ArgbToPixel(t.GetFormat(), c, p);
    }
  // The upload reads the system texture, so the lock has to end first.
  ASSERT_EQ(t.Unlock(), 0);
  ASSERT_EQ(v.UpdateTexture(), 0);
}

TEST(AlphaMaskTest, BltToAlphaTakesTheMaskBlueThroughTheRamp) {
  for (int32_t format : {kFormatA8R8G8B8, kFormatA4R4G4B4}) {
    SCOPED_TRACE(format);
    RecordingD3D d3d;
    CVisual picture, mask;
    ASSERT_EQ(picture.CreateTexture(16, 1, format, false), 0);
    ASSERT_EQ(mask.CreateTexture(16, 1, format, false), 0);
    FillVisual(picture, [](uint32_t, uint32_t) { return 0x11223344u; });
    // Blue runs from 8 to 248 in steps of 16. The ramp from 100 to 104 falls between x = 5 (88,
    // transparent) and x = 6 (104, opaque).
    FillVisual(mask, [](uint32_t x, uint32_t) { return 0xFF000000u | (x * 16 + 8); });
    ASSERT_EQ(picture.BltToAlpha(&mask, 100, 104, 0, 255), 0);
    std::vector<uint8_t> px = SystemPixels(picture);
    for (uint32_t x = 0; x < 16; ++x) {
      if (format == kFormatA8R8G8B8) {
        const uint32_t blue = x * 16 + 8;
        const uint32_t want = blue <= 100 ? 0 : blue >= 104 ? 255 : (255 * (blue - 100) / 4);
        // Only the alpha byte may change; the colours are checked next to it.
        EXPECT_EQ(px[x * 4 + 3], want) << x;
        EXPECT_EQ(px[x * 4 + 0], 0x44);
        EXPECT_EQ(px[x * 4 + 2], 0x22);
      } else {
        // The mask nibble x 16 indexes the ramp; the top nibble of the alpha is kept.
        const uint32_t index = x * 16;
        // The possible indices are multiples of 16, and none lies between 100 and 104: 96 gives 0
        // and 112 gives 255.
        const uint32_t want = index <= 100 ? 0 : 255;
        EXPECT_EQ(px[x * 2 + 1] >> 4, want >> 4) << x;
        EXPECT_EQ(px[x * 2 + 1] & 0x0F, 0x2) << "red stays";
      }
    }
  }
}

TEST(AlphaMaskTest, RefusesMissingMismatchedAndSmallerMasks) {
  RecordingD3D d3d;
  LogCapture log;
  CVisual empty, picture, small, other_format, mask;
  ASSERT_EQ(picture.CreateTexture(32, 16, kFormatA8R8G8B8, false), 0);
  // One row short of the picture, the smallest difference that must be refused.
  ASSERT_EQ(small.CreateTexture(32, 15, kFormatA8R8G8B8, false), 0);
  ASSERT_EQ(other_format.CreateTexture(32, 16, kFormatA4R4G4B4, false), 0);
  // Larger than the picture in both directions, which is allowed.
  ASSERT_EQ(mask.CreateTexture(64, 64, kFormatA8R8G8B8, false), 0);
  EXPECT_EQ(picture.BltToAlpha(nullptr, 0, 0, 0, 255), 1);
  EXPECT_EQ(empty.BltToAlpha(&mask, 0, 0, 0, 255), 2);
  EXPECT_EQ(picture.BltToAlpha(&other_format, 0, 0, 0, 255), 3);
  // The smaller mask's own power-of-two texture would hold the rows, but they are not its
  // picture: refused.
  EXPECT_EQ(picture.BltToAlpha(&small, 0, 0, 0, 255), 4);
  EXPECT_TRUE(log.Contains(u"CVisual::BltToAlphaで失敗"));
  EXPECT_EQ(picture.BltToAlpha(&mask, 0, 0, 0, 255), 0);
  // Copying colours follows the same rules as copying alpha: 3 for another format, 4 for a smaller
  // source, 0 for a larger one.
  EXPECT_EQ(picture.BltToTexture(&small), 4);
  EXPECT_EQ(picture.BltToTexture(&other_format), 3);
  EXPECT_EQ(picture.BltToTexture(&mask), 0);
}

TEST(CopyBitsTest, CopiesRowsAndRefusesASmallerDestination) {
  RecordingD3D d3d;
  CVisual v;
  ASSERT_EQ(v.CreateTexture(3, 2, kFormatA8R8G8B8, false), 0);
  FillVisual(v, [](uint32_t x, uint32_t y) { return 0xFF000000u | (y * 16 + x); });
  // Each row uses 12 of its 20 bytes; the 0xCC filling shows whether the other 8 are touched.
  std::vector<uint8_t> dest(2 * 20, 0xCC);
  EXPECT_EQ(v.CopyBits(dest.data(), 20, 3, 2), 0);
  EXPECT_EQ(dest[0], 0x00);
  EXPECT_EQ(dest[8], 0x02);
  EXPECT_EQ(dest[12], 0xCC) << "the pitch's padding is left alone";
  // The second row starts one pitch further, and its first pixel has blue 1 * 16 = 0x10.
  EXPECT_EQ(dest[20], 0x10);
  EXPECT_EQ(v.CopyBits(dest.data(), 20, 2, 2), 3) << "narrower destination";
  EXPECT_EQ(v.CopyBits(dest.data(), 20, 3, 1), 3) << "shorter destination";
  EXPECT_EQ(v.CopyBits(dest.data(), 11, 3, 2), 3) << "pitch shorter than a row";
  CVisual empty;
  EXPECT_EQ(empty.CopyBits(dest.data(), 20, 3, 2), 1);
}

TEST(VisualTest, ResetRefillsTheDrawnTextureFromSystemMemory) {
  RecordingD3D d3d;
  CVisual v;
  ASSERT_EQ(v.CreateTexture(20, 10, kFormatA8R8G8B8, false), 0);
  FillVisual(v, [](uint32_t x, uint32_t y) { return 0xFF000000u | (x << 8) | y; });
  // The reset destroys the drawn texture's memory, so the pixels checked below can only have come
  // from the system-memory copy.
  d3d.device->SimulateDeviceState(DeviceState::NotReset);
  ASSERT_EQ(d3d.d3d->RestoreDevice(), 0);
  // The recording device keeps its textures in ordinary memory, which allows their pixels to be
  // read directly.
  auto* drawn = dynamic_cast<MemoryTexture*>(v.GetTexture()->GetDeviceTexture());
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->Generation(), 2u) << "made again after the reset";
  // Looks at pixel (13, 7), where blue holds y and green holds x, so a swap of the two would show.
  const uint8_t* p = drawn->Pixels().data() + 7 * drawn->Pitch() + 13 * 4;
  EXPECT_EQ(p[0], 7);
  EXPECT_EQ(p[1], 13);
  EXPECT_EQ(p[3], 0xFF);
  uint32_t w, h;
  v.GetSize(&w, &h);
  EXPECT_EQ(w, 20u);
  EXPECT_EQ(h, 10u);
}

TEST(VisualTest, ReleaseLeavesTheListenersAndDestructorAlways) {
  auto d3d = CDirect3D::GetInstance();
  const size_t before = d3d->ListenerCount();
  RecordingD3D recording;
  auto v = std::make_unique<CVisual>();
  ASSERT_EQ(v->Create(8, 8), 0);
  EXPECT_EQ(d3d->ListenerCount(), before + 3);  // the visual and its two textures
  EXPECT_EQ(v->Release(), 0);
  EXPECT_EQ(d3d->ListenerCount(), before);
  ASSERT_EQ(v->Create(8, 8), 0);
  // The device goes before the visual, as at shutdown; the destructor must still take all three
  // listeners off the list.
  d3d->Release();
  v.reset();
  EXPECT_EQ(d3d->ListenerCount(), before);
  // Any entry left behind would now be called on freed memory.
  d3d->NotifyAll(kNotifyRefill);
}

// --- slots and numbered pictures ---

class SlotsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The loading functions take only slot numbers and work on the current table, so it must be
    // set before them and cleared before the table dies.
    CVisualSlots::SetCurrent(&slots);
  }
  void TearDown() override { CVisualSlots::SetCurrent(nullptr); }
  void WritePicture(int number, uint32_t w, uint32_t h) {
    char name[32];
    std::snprintf(name, sizeof name, "VIS/VIS%05d.op2", number);
    WriteBytes(folder.dir.path() / name, PictureBytes(PatternRgba(w, h), w, h));
  }
  // Members are destroyed in reverse order: the slots with their textures first, then the device,
  // then the folder.
  StartFolder folder;
  RecordingD3D d3d;
  CVisualSlots slots;
};

TEST_F(SlotsTest, PendingSlotAndCommit) {
  WritePicture(120, 7, 5);
  WritePicture(121, 3, 3);
  EXPECT_EQ(Utf16ToUtf8(PicturePath(120)), "VIS\\VIS00120.op2");
  // The first picture is loaded and committed so that slot 4 shows something the second can
  // replace.
  vis_read(4, 121);
  slots.Commit(4);
  // A weak pointer does not keep the picture alive, so its expiry later proves that the table let
  // go of it.
  std::weak_ptr<CVisual> old = slots.Get(4);
  ASSERT_FALSE(old.expired());
  vis_read(4, 120);
  // Slots 32 to 63 hold the pending pictures: number 4 waits in 4 + 32 = 36.
  ASSERT_TRUE(slots.Get(36));
  EXPECT_EQ(slots.Get(4), old.lock()) << "the shown slot waits for a commit";
  uint32_t w, h;
  slots.Get(36)->GetSize(&w, &h);
  EXPECT_EQ(w, 7u);
  slots.Commit(4);
  EXPECT_FALSE(slots.Get(36));
  ASSERT_TRUE(slots.Get(4));
  slots.Get(4)->GetSize(&w, &h);
  EXPECT_EQ(w, 7u);
  EXPECT_TRUE(old.expired()) << "the previous picture is released";
  // A commit with nothing pending changes nothing.
  auto shown = slots.Get(4);
  slots.Commit(4);
  EXPECT_EQ(slots.Get(4), shown);
}

TEST_F(SlotsTest, IndicesOutsideTheTableAreIgnored) {
  WritePicture(5, 2, 2);
  // 32 + 32 = 64 is one past the last slot, so the load is dropped.
  vis_read(32, 5);
  for (int i = 0; i < 64; ++i) EXPECT_FALSE(slots.Get(i)) << i;
  // -32 + 32 = 0 lies inside the table and is accepted: the range check applies to the pending
  // index, not to the number passed in.
  vis_read(-32, 5);
  EXPECT_TRUE(slots.Get(0));
  EXPECT_FALSE(slots.Get(64));
  EXPECT_FALSE(slots.Get(-1));
  EXPECT_FALSE(slots.Get(INT32_MIN));
  // Adding 32 to INT32_MAX would overflow, so the range has to be checked without that sum in 32
  // bits.
  vis_read(INT32_MAX, 5);
  vis_read(INT32_MIN, 5);
  slots.Commit(INT32_MAX);
  // The pending index would be 31, inside the table, but the shown slot -1 is not, so both ends
  // need checking.
  slots.Commit(-1);
  slots.Commit(40);
  slots.Swap(0, 64);
  // Swapping a slot with itself must not lose its picture.
  slots.Swap(0, 0);
  EXPECT_TRUE(slots.Get(0));
  slots.Swap(0, 63);
  EXPECT_TRUE(slots.Get(63));
  slots.Release(63);
  slots.Release(64);
  EXPECT_FALSE(slots.Get(63));
}

TEST_F(SlotsTest, FailedLoadKeepsThePendingPicture) {
  WritePicture(10, 4, 4);
  vis_read(4, 10);
  auto pending = slots.Get(36);
  ASSERT_TRUE(pending);
  LogCapture log;
  // Picture 11 does not exist. The new visual is put into the slot only after a successful load,
  // so picture 10 keeps waiting.
  vis_read(4, 11);
  EXPECT_TRUE(log.Contains(u"vis_readで失敗"));
  EXPECT_TRUE(log.Contains(u"CVisual::Load >> ファイルが読み込めない VIS\\VIS00011.op2 (data4.pak)")) << log.Dump();
  vis_read_palchg(4, 12, 2);
  EXPECT_TRUE(log.Contains(u"vis_read_palchgで失敗"));
  EXPECT_EQ(slots.Get(36), pending);
  slots.Commit(4);
  // The same object, not a reloaded copy, moves to the shown slot.
  EXPECT_EQ(slots.Get(4), pending);
}

TEST_F(SlotsTest, ArchiveEntryAndLooseFileFirst) {
  // The two widths, 6 and 9, tell which source a picture came from.
  const auto in_archive = PatternRgba(6, 2), loose = PatternRgba(9, 2);
  PackWriter pack;
  ASSERT_EQ(pack.Add(u"VIS00300.op2", PictureBytes(in_archive, 6, 2)), 0);
  // This entry is hidden by the loose file of the same number written below.
  ASSERT_EQ(pack.Add(u"VIS00301.op2", PictureBytes(in_archive, 6, 2), PackWriter::kLzss), 0);
  ASSERT_EQ(pack.WriteFile((folder.dir.path() / "data4.pak").string()), 0);
  WritePicture(301, 9, 2);
  uint32_t w, h;
  vis_read(1, 300);
  ASSERT_TRUE(slots.Get(33));
  slots.Get(33)->GetSize(&w, &h);
  EXPECT_EQ(w, 6u);
  vis_read_palchg(2, 301, 3);
  ASSERT_TRUE(slots.Get(34));
  slots.Get(34)->GetSize(&w, &h);
  EXPECT_EQ(w, 9u) << "the loose file comes first";
  // Negative filter applied on the loose picture.
  std::vector<uint8_t> px = SystemPixels(*slots.Get(34));
  // The visual stores blue first and the source red first, so the indices run in opposite
  // directions; alpha is not inverted.
  EXPECT_EQ(px[2], 255 - loose[0]);
  EXPECT_EQ(px[1], 255 - loose[1]);
  EXPECT_EQ(px[0], 255 - loose[2]);
  EXPECT_EQ(px[3], loose[3]);
}

TEST(SlotsNoTableTest, NumberedLoadWithoutATableIsLogged) {
  CVisualSlots::SetCurrent(nullptr);
  LogCapture log;
  // Without a current table there is nowhere to put the picture; the call must log this and
  // return.
  vis_read(1, 1);
  EXPECT_TRUE(log.Contains(u"vis_readで失敗"));
}

}  // namespace
}  // namespace velmora
