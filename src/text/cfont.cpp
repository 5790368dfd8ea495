// The message font and the face list.
#include "text/cfont.h"

#include <algorithm>

#include "base/log.h"

namespace velmora {
namespace {

// Draws characters through a chain of buffers: the font service renders into glyph_, the grey
// levels are scaled into the work buffer at the position the ascent gives, and the render mode
// turns that buffer into the caller's pixel cell. GetMoji depends on a successful SetFont, which
// sizes the buffer and stores the metrics. The face list is one static shared by the CFont objects
// and the free functions below, and the index a font stores is a position in it, so rebuilding the
// list can change what that index refers to.
std::vector<std::u16string>& FaceList() {
  static std::vector<std::u16string> list;
  return list;
}

// Created on the first call and then shared by every CFont that was constructed without a service.
std::shared_ptr<IFontSystem> InstalledFonts() {
  static std::shared_ptr<IFontSystem> fonts = CreateFontSystem();
  return fonts;
}

// Grey levels of the font service scaled to 0..255: the 65, 17 and 5 level forms by 4, 16 and 64,
// a one-bit glyph by 255, anything else in proportion; capped at 255.
uint8_t ScaleLevel(uint32_t v, int32_t maxLevel) {
  uint32_t scaled;
  // Levels that already span 0..255, or come without a usable maximum, pass through; this test
  // also keeps zero and negative values away from the divisions below.
  if (maxLevel >= 255 || maxLevel <= 0) scaled = v;
  else if (maxLevel == 1) scaled = v * 255u;
  else if (256 % maxLevel == 0) scaled = v * static_cast<uint32_t>(256 / maxLevel);
  else scaled = v * 255u / static_cast<uint32_t>(maxLevel);
  // The cap matters for the top level: 64 of 64 gives 64 * 4 = 256, which would wrap to 0 in a
  // byte.
  return static_cast<uint8_t>(std::min<uint32_t>(scaled, 255u));
}

}  // namespace

// The pixels start at 0, fully transparent. A negative side counts as 0 for the pixel store only.
CMojiData::CMojiData(int32_t width, int32_t height)
    : Pixels(static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)), 0u),
      Height(height),
      Width(width),
      Size(width * height * 4),
      Pitch(width * 4) {}

const std::vector<std::u16string>& FontFaceList() { return FaceList(); }

int32_t FindFontFace(std::u16string_view face) {
  const auto& list = FaceList();
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == face) return static_cast<int32_t>(i);
  return -1;
}

std::u16string GetFontFaceName(int32_t index) {
  const auto& list = FaceList();
  // The sign is tested before the cast, so -1, the answer for an absent face, gives an empty name.
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return {};
  return list[static_cast<size_t>(index)];
}

bool IsFontFaceAvailable(std::u16string_view face) { return FindFontFace(face) >= 0; }

void BuildFontFaceList(IFontSystem& fonts) {
  auto& list = FaceList();
  list.clear();
  for (auto& face : fonts.ListFaces()) {
    // The empty test comes first because front() on an empty string is undefined.
    if (face.empty() || face.front() == u'@') continue;
    if (face == u"HG正楷書体-PRO" || face == u"HG丸ｺﾞｼｯｸM-PRO") continue;
    list.push_back(std::move(face));
  }
}

void ClearFontFaceList() { FaceList().clear(); }

CFont::CFont(std::shared_ptr<IFontSystem> fonts) : fonts_(fonts ? std::move(fonts) : InstalledFonts()) {
  // Needs fonts_ to be set already. A later CFont with another service keeps the list it finds; a
  // list that came out empty is tried again by the next CFont.
  if (FaceList().empty()) BuildFontFaceList(*fonts_);
}

CFont::~CFont() { ReleaseFont(); }

// Keeps the face name, the font service and the render mode. With height_ at 0, GetMoji returns 1,
// and setting the same name at a real height is not mistaken for the current font.
void CFont::ReleaseFont() {
  face_.reset();
  work_.clear();
  work_.shrink_to_fit();
  work_rows_ = 0;
  pitch_ = 0;
  height_ = 0;
  max_char_width_ = 0;
  weight_ = 0;
  face_index_ = -1;
  metrics_ = FontMetrics{};
}

int32_t CFont::SetFont(std::u16string_view asked, int32_t height, int32_t width, int32_t weight) {
  // A copy: the name may be this font's own, which the release below clears.
  const std::u16string face(asked);
  // The width takes no part in this test, so a call that changes the width alone returns 1 and
  // keeps the face.
  if (face == face_name_ && height == height_ && weight == weight_) return 1;
  std::u16string drawn(face);
  int32_t index = FindFontFace(face);
  // Only the default name gets a substitute, and the substitute must itself be in the list.
  if (index < 0 && face == kDefaultFaceName) {
    drawn = fonts_->ResolveFace(face);
    index = FindFontFace(drawn);
  }
  if (index < 0) return 1;
  ReleaseFont();
  face_name_.clear();
  // Half the width, rounded up: 24 asks for 12 and 25 for 13. Zero or less is passed as 0.
  std::shared_ptr<IFontFace> made = fonts_->CreateFace(drawn, height, width > 0 ? (width + 1) / 2 : 0, weight);
  if (!made) {
    Log(u"CFont::SetFont() >> CreateFontで失敗");
    return 3;
  }
  const FontMetrics m = made->Metrics();
  if (m.Height < 1 || m.MaxCharWidth < 1 || m.Ascent < 0) {
    Log(u"CFont::SetFont() >> GetOutlineTextMetricsで失敗");
    return 4;
  }
  // State is stored only after the metrics pass, so a failure leaves the font in its released
  // state.
  face_ = std::move(made);
  metrics_ = m;
  face_name_ = face;
  face_index_ = index;
  max_char_width_ = m.MaxCharWidth;
  // Rows are rounded up to a multiple of 4 bytes: a width of 30 gives a pitch of 32.
  pitch_ = (m.MaxCharWidth + 3) & ~3;
  // Sized for the taller of the asked height and the face's own cell, so neither copy overruns.
  work_rows_ = std::max(height, m.Height);
  work_.assign(static_cast<size_t>(work_rows_) * static_cast<size_t>(pitch_), 0);
  height_ = height;
  weight_ = weight;
  return 0;
}

int32_t CFont::SetFontW(std::u16string_view face) { return SetFont(face, height_, 0, weight_); }

int32_t CFont::GetMoji(char16_t c, std::shared_ptr<CMojiData>& out) {
  if (!face_ || face_name_.empty() || height_ == 0) return 1;
  auto moji = std::make_shared<CMojiData>(max_char_width_, height_);
  // Spaces skip the face and keep an all-zero cell, whereas the empty pixels of a plain glyph are
  // 0x00FFFFFF.
  if (c == u'\u3000' || c == u' ') {
    out = std::move(moji);
    return 0;
  }
  if (face_->RenderGlyph(c, glyph_) != 0) {
    Log(u"CFont::GetMoji() >> GetGlyphOutlineで失敗");
    return 2;
  }
  // The buffer is reused, so without this the previous glyph would show through.
  std::fill(work_.begin(), work_.end(), uint8_t{0});
  // A blank glyph (no black box) leaves the cell empty.
  const GlyphBitmap& g = glyph_;
  if (g.Width > 0 && g.Height > 0 && g.Pitch >= g.Width &&
      g.Levels.size() >= static_cast<size_t>(g.Pitch) * static_cast<size_t>(g.Height)) {
    // A glyph reaching above the cell or left of it is moved in, not cut.
    const int32_t top = std::max(0, metrics_.Ascent - g.OriginY);
    const int32_t left = std::max(0, g.OriginX);
    // With an Ascent of 20 and an OriginY of 18 the glyph starts at row 2. Both loops stop at the
    // buffer's edge, which cuts whatever reaches past the bottom or the right.
    for (int32_t row = 0; row < g.Height && top + row < work_rows_; ++row) {
      const uint8_t* src = &g.Levels[static_cast<size_t>(row) * g.Pitch];
      uint8_t* dst = &work_[static_cast<size_t>(top + row) * pitch_];
      for (int32_t col = 0; col < g.Width && left + col < max_char_width_; ++col)
        dst[left + col] = ScaleLevel(src[col], g.MaxLevel);
    }
  }
  // The buffer has at least height_ rows; rows below that, present when the face's own cell is
  // taller, are not copied.
  const int32_t rows = std::min(height_, work_rows_);
  const int32_t w = max_char_width_;
  auto level = [&](int32_t x, int32_t y) -> uint32_t { return work_[static_cast<size_t>(y) * pitch_ + x]; };
  // The level becomes the alpha of a white pixel: 128 gives 0x80FFFFFF.
  if (render_mode_ == kRenderPlain) {
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t x = 0; x < w; ++x) moji->Pixels[static_cast<size_t>(y) * w + x] = level(x, y) << 24 | 0x00FFFFFFu;
  } else if (render_mode_ == kRenderOutline) {
    // Black with the coverage of the four neighbours around the glyph, the glyph itself opaque grey.
    for (int32_t y = 0; y < rows; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t v = level(x, y);
        uint32_t pixel;
        if (v > 0) {
          pixel = 0xFF000000u | v << 16 | v << 8 | v;
        } else {
          // The neighbours are combined with OR, so the result fits a byte without a cap: 0x80 and
          // 0x40 give 0xC0. Neighbours outside the cell are not read.
          uint32_t a = 0;
          if (x > 0) a |= level(x - 1, y);
          if (x + 1 < w) a |= level(x + 1, y);
          if (y > 0) a |= level(x, y - 1);
          if (y + 1 < rows) a |= level(x, y + 1);
          pixel = a << 24;
        }
        moji->Pixels[static_cast<size_t>(y) * w + x] = pixel;
      }
    }
  }
  // A mode other than plain or outline arrives here with the cell still fully transparent. `out`
  // is written only on success.
  out = std::move(moji);
  return 0;
}

}  // namespace velmora
