// velmora-art's drawing: blocks, outlines, gradients and 5 x 7 labels on an RGBA canvas.
#include "art/art.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace velmora::art {
namespace {

// Turns a line-based picture description into RGBA pixels and writes them out as PAM. Draw reads
// one command per line, checks its operands and calls Canvas, whose shapes all end in Set, where
// pixels outside the picture are dropped. Canvas holds a pointer to the caller's Picture, so the
// canvas command can size the buffer after the Canvas is built, and other commands are refused
// until it has. Later shapes overwrite earlier ones, alpha included, with no blending. The first
// error ends the drawing and leaves in the picture what was drawn so far.
struct Glyph {
  char C;
  const char* Rows[7];
};

// Each row is five columns, '#' set.
const Glyph kFont[] = {
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
    {'C', {" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "}},
    {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {'G', {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"}},
    {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'J', {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
    {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "#   #", "##  #", "# # #", "#  ##", "#   #", "#   #"}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
    {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # "}},
    {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
    {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {'6', {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "}},
    {' ', {"     ", "     ", "     ", "     ", "     ", "     ", "     "}},
    {'-', {"     ", "     ", "     ", "#####", "     ", "     ", "     "}},
    {'+', {"     ", "  #  ", "  #  ", "#####", "  #  ", "  #  ", "     "}},
    {'/', {"    #", "    #", "   # ", "  #  ", " #   ", "#    ", "#    "}},
    {'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
    {',', {"     ", "     ", "     ", "     ", " ##  ", "  #  ", " #   "}},
    {':', {"     ", " ##  ", " ##  ", "     ", " ##  ", " ##  ", "     "}},
    {'(', {"   # ", "  #  ", " #   ", " #   ", " #   ", "  #  ", "   # "}},
    {')', {" #   ", "  #  ", "   # ", "   # ", "   # ", "  #  ", " #   "}},
    {'<', {"   # ", "  #  ", " #   ", "#    ", " #   ", "  #  ", "   # "}},
    {'>', {" #   ", "  #  ", "   # ", "    #", "   # ", "  #  ", " #   "}},
    {'=', {"     ", "     ", "#####", "     ", "#####", "     ", "     "}},
    {'!', {"  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "     ", "  #  "}},
    {'?', {" ### ", "#   #", "    #", "   # ", "  #  ", "     ", "  #  "}},
    {'_', {"     ", "     ", "     ", "     ", "     ", "     ", "#####"}},
    {'#', {" # # ", " # # ", "#####", " # # ", "#####", " # # ", " # # "}},
    {'%', {"##  #", "##  #", "   # ", "  #  ", " #   ", "#  ##", "#  ##"}},
};

// Folds the character to upper case and searches the table in order, so 'a' finds the entry of
// 'A'. The unsigned char cast is needed because toupper is undefined for negative values, which
// bytes of UTF-8 text can be. The result points into the static table, or is null for a character
// without a glyph.
const Glyph* FindGlyph(char c) {
  c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const Glyph& g : kFont)
    if (g.C == c) return &g;
  return nullptr;
}

struct Rgba {
  uint8_t R = 0, G = 0, B = 0, A = 0;
};

// Takes exactly eight hex digits, red first: FF800040 gives R 255, G 128, B 0, A 64. The digits
// are tested before strtoul, which would also accept a sign, leading blanks or a 0x prefix. On
// failure *c keeps its value.
bool ParseColour(const std::string& s, Rgba* c) {
  if (s.size() != 8) return false;
  for (char ch : s)
    if (!std::isxdigit(static_cast<unsigned char>(ch))) return false;
  uint32_t v = static_cast<uint32_t>(std::strtoul(s.c_str(), nullptr, 16));
  *c = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
        static_cast<uint8_t>(v)};
  return true;
}

class Canvas {
 public:
  explicit Canvas(Picture* p) : p_(p) {}
  // Coordinates are signed so that a shape may begin left of or above the picture and be clipped
  // here. The range test comes before the casts to size_t, where a negative value would become
  // huge. In a picture 2 wide, pixel (1, 1) starts at byte (1 * 2 + 1) * 4 = 12.
  void Set(int64_t x, int64_t y, Rgba c) {
    if (x < 0 || y < 0 || x >= p_->Width || y >= p_->Height) return;
    uint8_t* px = &p_->Pixels[(static_cast<size_t>(y) * p_->Width + static_cast<size_t>(x)) * 4];
    px[0] = c.R;
    px[1] = c.G;
    px[2] = c.B;
    px[3] = c.A;
  }
  void Fill(int64_t x, int64_t y, int64_t w, int64_t h, Rgba c) {
    for (int64_t j = 0; j < h; ++j)
      for (int64_t i = 0; i < w; ++i) Set(x + i, y + j, c);
  }
  // The four edges lie inside the rectangle: x 10 and w 5 draw columns 10 and 14. Corners are
  // written twice with the same colour.
  void Frame(int64_t x, int64_t y, int64_t w, int64_t h, Rgba c) {
    Fill(x, y, w, 1, c);
    Fill(x, y + h - 1, w, 1, c);
    Fill(x, y, 1, h, c);
    Fill(x + w - 1, y, 1, h, c);
  }
  void Gradient(int64_t x, int64_t y, int64_t w, int64_t h, Rgba a, Rgba b, bool horizontal) {
    // The number of steps is one less than the number of pixels, so the first pixel is exactly a
    // and the last exactly b. The minimum of 1 avoids a division by zero for a single pixel, which
    // then gets a.
    const int64_t span = std::max<int64_t>(1, (horizontal ? w : h) - 1);
    // The two weights add up to span, so the result stays between p and q and fits a byte. Adding
    // span / 2 rounds to nearest: from 0 to 255 over three pixels, the middle one is (255 + 1) / 2
    // = 128.
    auto mix = [&](uint8_t p, uint8_t q, int64_t t) {
      return static_cast<uint8_t>((p * (span - t) + q * t + span / 2) / span);
    };
    for (int64_t j = 0; j < h; ++j)
      for (int64_t i = 0; i < w; ++i) {
        int64_t t = horizontal ? i : j;
        Set(x + i, y + j, {mix(a.R, b.R, t), mix(a.G, b.G, t), mix(a.B, b.B, t), mix(a.A, b.A, t)});
      }
  }
  // A label of 5 x 7 cells, one blank column between characters.
  void Text(int64_t x, int64_t y, int64_t scale, Rgba c, const std::string& text) {
    for (char ch : text) {
      const Glyph* g = FindGlyph(ch);
      for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 5; ++col) {
          // A character without a glyph gets the outline of its cell, so it still takes its place
          // in the label. The loop goes by bytes, so a UTF-8 character of three bytes gives three
          // boxes.
          bool on = g ? g->Rows[row][col] == '#' : (row == 0 || row == 6 || col == 0 || col == 4);
          if (on) Fill(x + col * scale, y + row * scale, scale, scale, c);
        }
      // Five columns and the blank one: at scale 2 the next character starts 12 pixels further
      // right.
      x += 6 * scale;
    }
  }

 private:
  Picture* p_;
};

// A label colour that stands out from the block: black on light blocks, white on dark ones.
Rgba LabelColour(Rgba block) {
  // The weights sum to 10, which keeps the result within 0 to 255. Yellow FFFF00 gives 229 and a
  // black label, blue 0000FF gives 25 and a white one. Alpha plays no part.
  const int luma = (block.R * 3 + block.G * 6 + block.B) / 10;
  return luma > 140 ? Rgba{0, 0, 0, 255} : Rgba{255, 255, 255, 255};
}

}  // namespace

bool HasGlyph(char c) { return FindGlyph(c) != nullptr; }

std::string Draw(const std::string& description, Picture* picture) {
  std::istringstream in(description);
  std::string line;
  int number = 0;
  bool have_canvas = false;
  Canvas canvas(picture);
  auto error = [&](const std::string& what) { return "line " + std::to_string(number) + ": " + what; };
  while (std::getline(in, line)) {
    ++number;
    // The sign starts a comment just at the start of the line or after a blank, so a label such as
    // A#1 keeps it.
    if (auto hash = line.find('#'); hash != std::string::npos && (hash == 0 || line[hash - 1] == ' ' || line[hash - 1] == '\t'))
      line.erase(hash);
    // Extraction by words skips a carriage return as white space, so files with CRLF line ends
    // read the same.
    std::istringstream words(line);
    std::string op;
    if (!(words >> op)) continue;
    if (op == "canvas") {
      int64_t w = 0, h = 0;
      std::string colour = "00000000";
      // The limit of 8192 also bounds the buffer, to 8192 * 8192 * 4 = 268435456 bytes.
      if (!(words >> w >> h) || w <= 0 || h <= 0 || w > 8192 || h > 8192) return error("bad canvas size");
      // With no further word on the line the extraction fails without touching the string, so the
      // default colour stays.
      words >> colour;
      Rgba c;
      if (!ParseColour(colour, &c)) return error("bad colour " + colour);
      picture->Width = static_cast<uint32_t>(w);
      picture->Height = static_cast<uint32_t>(h);
      // A second canvas command starts again with its own size, and earlier drawing is lost.
      picture->Pixels.assign(static_cast<size_t>(w * h) * 4, 0);
      canvas.Fill(0, 0, w, h, c);
      have_canvas = true;
      continue;
    }
    if (!have_canvas) return error("\"canvas\" must come first");
    if (op == "block" || op == "frame" || op == "hgradient" || op == "vgradient") {
      int64_t x, y, w, h;
      std::string colour;
      // X and Y may be negative, for shapes that begin off the picture, and a size of 0 is
      // accepted.
      if (!(words >> x >> y >> w >> h >> colour) || w < 0 || h < 0) return error("expected X Y W H COLOUR");
      Rgba c;
      if (!ParseColour(colour, &c)) return error("bad colour " + colour);
      if (op == "block") {
        canvas.Fill(x, y, w, h, c);
        // Words are joined again with one blank, so runs of blanks in a label shrink to one.
        std::string label, word;
        while (words >> word) label += (label.empty() ? "" : " ") + word;
        // This test also keeps the division by the label's length below from dividing by zero.
        if (!label.empty()) {
          // As large as fits the block, from 1 to 4.
          const int64_t by_width = (w - 4) / (6 * static_cast<int64_t>(label.size()));
          // A character takes 6 columns and is allowed 9 rows per scale step, inside a margin of 2
          // pixels. SAVE in a 100 x 40 block gives 96 / 24 = 4 by width and 36 / 9 = 4 by height,
          // so 4. The lower bound of 1 means that a label too long for its block runs past the
          // block's edge.
          const int64_t scale = std::clamp<int64_t>(std::min<int64_t>((h - 4) / 9, by_width), 1, 4);
          canvas.Text(x + 2, y + 2, scale, LabelColour(c), label);
        }
      } else if (op == "frame") {
        canvas.Frame(x, y, w, h, c);
      } else {
        std::string to;
        Rgba d;
        if (!(words >> to) || !ParseColour(to, &d)) return error("expected the second colour");
        canvas.Gradient(x, y, w, h, c, d, op == "hgradient");
      }
    } else if (op == "text") {
      int64_t x, y, scale;
      std::string colour, label, word;
      if (!(words >> x >> y >> scale >> colour) || scale < 1 || scale > 64) return error("expected X Y SCALE COLOUR");
      Rgba c;
      if (!ParseColour(colour, &c)) return error("bad colour " + colour);
      while (words >> word) label += (label.empty() ? "" : " ") + word;
      canvas.Text(x, y, scale, c, label);
    } else {
      return error("unknown command " + op);
    }
  }
  // Reached by an empty description or one of comments alone, so there is no line number to
  // report.
  if (!have_canvas) return "no canvas";
  return {};
}

std::string WritePam(const std::string& path, const Picture& picture) {
  // Binary mode keeps the newlines of the header and bytes of value 10 in the pixels from being
  // changed on Windows.
  std::ofstream out(path, std::ios::binary);
  if (!out) return "cannot write " + path;
  out << "P7\nWIDTH " << picture.Width << "\nHEIGHT " << picture.Height
      << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  out.write(reinterpret_cast<const char*>(picture.Pixels.data()), static_cast<std::streamsize>(picture.Pixels.size()));
  return out ? std::string() : "cannot write " + path;
}

}  // namespace velmora::art
