// The plain message box's picture, drawn in software with a font face.
#include "platform/plain_box.h"

#include <algorithm>

namespace velmora {
namespace {

// Lays out and paints the box as pixels in memory, and separately turns its key and button presses
// into one answer. DrawPlainBox breaks and measures the text, sizes the picture from that, and
// only then paints through Canvas. Measuring and painting both step by Advance, so a change there
// moves the line breaks, the centring and the pen together. PlainBoxAnswer shares nothing with the
// drawing: it remembers a press and answers at the matching release, and a later release does not
// replace an answer already given.
constexpr uint32_t kBackground = 0xFFF0F0F0u;
constexpr uint32_t kInk = 0xFF000000u;
constexpr uint32_t kButtonFace = 0xFFE1E1E1u;
constexpr uint32_t kButtonLit = 0xFFCCE4F7u;
constexpr uint32_t kButtonEdge = 0xFF707070u;
constexpr int32_t kMargin = 20;
constexpr int32_t kMaxTextWidth = 560;
constexpr int32_t kButtonWidth = 96;
constexpr int32_t kButtonGap = 12;
constexpr int32_t kLineGap = 4;

// Half-width characters (ASCII, Latin-1 and the half-width katakana) take half the cell.
int32_t Advance(char16_t c, int32_t cell) {
  const bool half = c < 0x100 || (c >= 0xFF61 && c <= 0xFF9F);
  // Halving rounds down, so a cell of 17 gives 8; the floor of 1 keeps the pen moving when the
  // cell is 1.
  return half ? std::max(cell / 2, 1) : cell;
}

int32_t LineWidth(const std::u16string& line, int32_t cell) {
  int32_t w = 0;
  for (char16_t c : line) w += Advance(c, cell);
  return w;
}

// "\n" ends a line ("\r" is dropped); a line wider than `limit` breaks before the character that
// would cross it.
std::vector<std::u16string> BreakLines(const std::u16string& text, int32_t cell, int32_t limit) {
  // Starting with one empty line keeps lines.back() valid and gives empty text a line of its own.
  std::vector<std::u16string> lines(1);
  int32_t width = 0;
  for (char16_t c : text) {
    if (c == u'\r') continue;
    if (c == u'\n') {
      lines.emplace_back();
      width = 0;
      continue;
    }
    const int32_t a = Advance(c, cell);
    // With a cell of 24 and a limit of 560, 23 full-width characters take 552 and the 24th would
    // reach 576, so it opens a new line. The empty test lets a character wider than the limit
    // stand alone instead of leaving a blank line before it.
    if (width + a > limit && !lines.back().empty()) {
      lines.emplace_back();
      width = 0;
    }
    lines.back() += c;
    width += a;
  }
  return lines;
}

class Canvas {
 public:
  // Width and Height must be set before the canvas is made, since the pixel array is sized from
  // them here. The picture is held by reference and must outlive the canvas.
  Canvas(PlainBoxPicture& p) : p_(p) { p_.Pixels.assign(static_cast<size_t>(p_.Width) * p_.Height, kBackground); }

  void Fill(const ScreenRect& r, uint32_t argb) {
    // Clipping happens here because At checks nothing; an empty or inverted rectangle paints
    // nothing.
    for (int32_t y = std::max(r.Top, 0); y < std::min(r.Bottom, p_.Height); ++y)
      for (int32_t x = std::max(r.Left, 0); x < std::min(r.Right, p_.Width); ++x) At(x, y) = argb;
  }
  void Frame(const ScreenRect& r, uint32_t face, uint32_t edge) {
    // The edge is what the smaller face leaves uncovered, one pixel on each side, so the edge
    // colour has to go down first.
    Fill(r, edge);
    Fill({r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1}, face);
  }
  // The line with its cell's top at `top`, the pen starting at `left`.
  void Text(IFontFace& face, const std::u16string& line, int32_t left, int32_t top) {
    const FontMetrics m = face.Metrics();
    const int32_t baseline = top + m.Ascent;
    int32_t pen = left;
    GlyphBitmap g;
    for (char16_t c : line) {
      // A glyph that fails to render is left out, but the pen still advances, so the rest of the
      // line stays where LineWidth counted it.
      if (face.RenderGlyph(c, g) == 0) Glyph(g, pen + g.OriginX, baseline - g.OriginY);
      pen += Advance(c, m.MaxCharWidth);
    }
  }

 private:
  uint32_t& At(int32_t x, int32_t y) { return p_.Pixels[static_cast<size_t>(y) * p_.Width + x]; }
  void Glyph(const GlyphBitmap& g, int32_t left, int32_t top) {
    // MaxLevel is the divisor below, so zero must leave here.
    if (g.MaxLevel <= 0) return;
    for (int32_t row = 0; row < g.Height; ++row) {
      const int32_t y = top + row;
      if (y < 0 || y >= p_.Height) continue;
      for (int32_t col = 0; col < g.Width; ++col) {
        const int32_t x = left + col;
        const size_t at = static_cast<size_t>(row) * g.Pitch + col;
        if (x < 0 || x >= p_.Width || at >= g.Levels.size()) continue;
        // Scales the level to 0 .. 255: 32 of 64 gives 127. Clamping to MaxLevel first keeps 255 -
        // cover from wrapping below zero.
        const uint32_t cover = std::min<uint32_t>(g.Levels[at], g.MaxLevel) * 255u / g.MaxLevel;
        uint32_t& px = At(x, y);
        uint32_t out = 0xFF000000u;
        for (int shift = 0; shift <= 16; shift += 8) {
          const uint32_t under = (px >> shift) & 0xFF;
          const uint32_t ink = (kInk >> shift) & 0xFF;
          // For black ink at cover 127 over 240, this gives 240 * 128 / 255 = 120. Alpha is not
          // blended; it starts out as 255.
          out |= ((ink * cover + under * (255 - cover)) / 255) << shift;
        }
        px = out;
      }
    }
  }

  PlainBoxPicture& p_;
};

}  // namespace

void PlainBoxAnswer::KeyDown(uint32_t key, PlainBoxKey role, bool repeat) {
  // Dropping repeats is what keeps a key held since before the box opened from being recorded. A
  // second key pressed meanwhile replaces the first, whose release then answers nothing.
  if (repeat || role == PlainBoxKey::Other) return;
  key_down_ = true;
  key_ = key;
  role_ = role;
}

void PlainBoxAnswer::KeyUp(uint32_t key) {
  if (!key_down_ || key != key_) return;
  key_down_ = false;
  if (answer_ != kBoxResultNone) return;
  answer_ = role_ == PlainBoxKey::Accept ? kBoxResultOk : EscapeAnswer();
}

void PlainBoxAnswer::ButtonDown(int32_t hit) { pressed_ = hit; }

void PlainBoxAnswer::ButtonUp(int32_t hit) {
  // Without the test for >= 0, a press and release both off the buttons would match as -1 and
  // count as Cancel.
  if (pressed_ >= 0 && hit == pressed_ && answer_ == kBoxResultNone)
    answer_ = pressed_ == 0 ? kBoxResultOk : kBoxResultCancel;
  pressed_ = -1;
}

PlainBoxPicture DrawPlainBox(IFontFace& face, const std::u16string& text, bool with_cancel, int32_t hovered) {
  const FontMetrics m = face.Metrics();
  const int32_t cell = std::max(m.MaxCharWidth, 1);
  const int32_t line_height = std::max(m.Height, 1) + kLineGap;
  const std::vector<std::u16string> lines = BreakLines(text, cell, kMaxTextWidth);
  int32_t text_width = 0;
  for (const std::u16string& line : lines) text_width = std::max(text_width, LineWidth(line, cell));
  const int32_t button_height = std::max(m.Height, 1) + 12;
  const int32_t buttons_width = with_cancel ? 2 * kButtonWidth + kButtonGap : kButtonWidth;

  PlainBoxPicture p;
  // OK alone gives at least 96 + 40 = 136 and both buttons 204 + 40 = 244, so short text never
  // squeezes the buttons; a line of 560 gives 600.
  p.Width = std::max(text_width, buttons_width) + 2 * kMargin;
  const int32_t text_height = line_height * static_cast<int32_t>(lines.size());
  p.Height = kMargin + text_height + kMargin + button_height + kMargin;
  p.Text = {kMargin, kMargin, kMargin + text_width, kMargin + text_height};
  const int32_t buttons_top = p.Text.Bottom + kMargin;
  const int32_t buttons_left = (p.Width - buttons_width) / 2;
  p.Ok = {buttons_left, buttons_top, buttons_left + kButtonWidth, buttons_top + button_height};
  if (with_cancel) {
    const int32_t left = p.Ok.Right + kButtonGap;
    p.Cancel = {left, buttons_top, left + kButtonWidth, buttons_top + button_height};
  }

  Canvas canvas(p);
  for (size_t i = 0; i < lines.size(); ++i)
    canvas.Text(face, lines[i], kMargin, kMargin + line_height * static_cast<int32_t>(i));
  auto button = [&](const ScreenRect& r, const std::u16string& label, bool lit) {
    canvas.Frame(r, lit ? kButtonLit : kButtonFace, kButtonEdge);
    const int32_t w = LineWidth(label, cell);
    // At a cell of 16 the five characters of キャンセル measure 80, so they start 8 pixels inside the
    // 96-pixel button.
    canvas.Text(face, label, r.Left + (r.Right - r.Left - w) / 2, r.Top + (r.Bottom - r.Top - m.Height) / 2);
  };
  button(p.Ok, u"OK", hovered == 0);
  if (with_cancel) button(p.Cancel, u"キャンセル", hovered == 1);
  return p;
}

}  // namespace velmora
