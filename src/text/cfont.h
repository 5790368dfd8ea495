// The message font: one face at one height and weight, turning a character into a cell bitmap of
// the font's height and maximum character width, white on clear or outlined in black; and the
// list of faces the player may choose from.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/font.h"

namespace velmora {

// The face the game asks for when nothing else is chosen. When it is not installed, the font
// service's best match draws it; the name itself is kept as it was asked.
inline constexpr std::u16string_view kDefaultFaceName = u"SimHei";

// One glyph cell: Height rows of Width A8R8G8B8 pixels (A << 24 | R << 16 | G << 8 | B), top row
// first; Size = Width x Height x 4 bytes, Pitch = Width x 4 bytes.
class CMojiData {
 public:
  CMojiData(int32_t width, int32_t height);
  std::vector<uint32_t> Pixels;
  int32_t Height = 0;
  int32_t Width = 0;
  int32_t Size = 0;
  int32_t Pitch = 0;
  uint32_t At(int32_t x, int32_t y) const { return Pixels[static_cast<size_t>(y) * Width + x]; }
};

// Render modes of the glyphs.
enum : int32_t { kRenderPlain = 0, kRenderOutline = 2 };

class CFont {
 public:
  // Fills the face list from `fonts` when it is empty. A null service means the installed fonts.
  explicit CFont(std::shared_ptr<IFontSystem> fonts = nullptr);
  virtual ~CFont();
  CFont(const CFont&) = delete;
  CFont& operator=(const CFont&) = delete;

  // 0 ok; 1 the same face, height and weight as now, or a face that is not in the face list
  // (nothing changed); 3 the face could not be made; 4 it has no usable metrics. After a
  // failure past the checks there is no font until a face is set again.
  int32_t SetFont(std::u16string_view face, int32_t height, int32_t width, int32_t weight);
  // The same height and weight in another face, width 0.
  int32_t SetFontW(std::u16string_view face);
  // 0 with the cell (also for a blank glyph); 1 no font; 2 the face gave no glyph.
  int32_t GetMoji(char16_t c, std::shared_ptr<CMojiData>& out);
  void ReleaseFont();

  const std::u16string& FaceName() const { return face_name_; }
  int32_t FaceIndex() const { return face_index_; }
  int32_t Height() const { return height_; }
  int32_t MaxCharWidth() const { return max_char_width_; }
  int32_t Weight() const { return weight_; }
  int32_t Ascent() const { return metrics_.Ascent; }
  // The face's own cell height (normally the height asked for).
  int32_t CellHeight() const { return metrics_.Height; }
  int32_t RenderMode() const { return render_mode_; }
  void SetRenderMode(int32_t mode) { render_mode_ = mode; }

 private:
  std::shared_ptr<IFontSystem> fonts_;
  std::shared_ptr<IFontFace> face_;
  std::u16string face_name_;
  int32_t face_index_ = -1;
  int32_t height_ = 0;
  int32_t max_char_width_ = 0;
  int32_t weight_ = 0;
  int32_t render_mode_ = kRenderPlain;
  FontMetrics metrics_;
  // The grey work buffer: WorkRows() rows of pitch_ bytes, reused for every glyph.
  std::vector<uint8_t> work_;
  int32_t work_rows_ = 0;
  int32_t pitch_ = 0;
  GlyphBitmap glyph_;
};

// The faces the player may choose from, built by the first CFont and kept for the whole run.
const std::vector<std::u16string>& FontFaceList();
// The position of `face` in the list (whole, case-sensitive names), -1 when absent.
int32_t FindFontFace(std::u16string_view face);
// The name at `index`, empty when the index is outside the list.
std::u16string GetFontFaceName(int32_t index);
bool IsFontFaceAvailable(std::u16string_view face);
// Builds the list from a font service's faces: the vertical faces ("@" names) and the two faces
// text is never set in are left out. Called by the first CFont; tests call it again.
void BuildFontFaceList(IFontSystem& fonts);
// Empties the list, so the next CFont builds it again (tests that switch font services).
void ClearFontFaceList();

}  // namespace velmora
