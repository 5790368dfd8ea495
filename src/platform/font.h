// The font service: the installed faces that text may be set in, one face at a pixel height and
// weight, its metrics and grey-level glyph bitmaps with their origin.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Metrics of a face made at one height: the cell is Height rows, the baseline Ascent rows below
// its top, and every glyph cell is MaxCharWidth columns wide.
struct FontMetrics {
  int32_t Height = 0;
  int32_t Ascent = 0;
  int32_t MaxCharWidth = 0;
};

// One glyph's coverage: Height rows of Pitch bytes, top row first, one level (0..MaxLevel) per
// pixel. OriginX is the bitmap's left edge right of the pen, OriginY its top row above the
// baseline (either may be negative). A blank glyph has Width or Height 0.
struct GlyphBitmap {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Pitch = 0;
  int32_t OriginX = 0;
  int32_t OriginY = 0;
  int32_t MaxLevel = 255;
  std::vector<uint8_t> Levels;
};

// One face at one height, width and weight.
class IFontFace {
 public:
  virtual ~IFontFace() = default;
  virtual FontMetrics Metrics() const = 0;
  // 0 with the glyph (an empty bitmap for a blank glyph), 1 when the face gives no glyph.
  virtual int32_t RenderGlyph(char16_t c, GlyphBitmap& out) = 0;
};

// What the font service knows about one installed face (the input of SelectTextFaces).
struct FontFaceCandidate {
  std::u16string Family;  // the family's first name
  bool Outline = false;   // scalable outlines (not a bitmap font)
  bool Japanese = false;  // covers the Japanese character set
  int32_t Spacing = 0;    // 0 proportional, 90 dual (half and full width), 100 fixed
};

// The families that text may be set in: outline faces covering Japanese with fixed or dual
// pitch, each family once, sorted by name.
std::vector<std::u16string> SelectTextFaces(const std::vector<FontFaceCandidate>& candidates);

class IFontSystem {
 public:
  virtual ~IFontSystem() = default;
  // The installed families that text may be set in (SelectTextFaces over the installed faces).
  virtual std::vector<std::u16string> ListFaces() = 0;
  // The listed family that best stands in for `face` when it is not installed; empty when none.
  virtual std::u16string ResolveFace(std::u16string_view face) = 0;
  // The face at a cell height of `height` pixels. `width` above 0 asks for that average
  // character width (0 keeps the face's proportions); weight 400 is normal, 600 and above bold
  // (the family's bold face, else the regular one emboldened). nullptr when it cannot be made.
  virtual std::shared_ptr<IFontFace> CreateFace(std::u16string_view face, int32_t height, int32_t width,
                                                int32_t weight) = 0;
};

// The installed fonts, over FreeType and fontconfig (FONTCONFIG_FILE chooses the configuration).
std::shared_ptr<IFontSystem> CreateFontSystem();

}  // namespace velmora
