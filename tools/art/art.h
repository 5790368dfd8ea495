// The drawing behind velmora-art: a description of blocks, outlines, gradients and labels turned
// into an RGBA picture.
//
// Description lines (colours are RRGGBBAA in hex; "#" starts a comment):
//   canvas W H [COLOUR]              the picture's size and background (default 00000000)
//   block X Y W H COLOUR [LABEL...]  a filled block, its label drawn inside at its top left
//   frame X Y W H COLOUR             a one-pixel outline
//   hgradient X Y W H FROM TO        a left-to-right blend between two colours
//   vgradient X Y W H FROM TO        a top-to-bottom blend
//   text X Y SCALE COLOUR LABEL...   a label at any place
// Labels use a built-in 5 x 7 font of capitals, digits and a few signs; lower case is drawn as
// capitals and other characters as a box.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace velmora::art {

struct Picture {
  uint32_t Width = 0;
  uint32_t Height = 0;
  std::vector<uint8_t> Pixels;  // R, G, B, A, top row first
};

// Whether the label font draws C (lower case as its capital); any other character is a box.
bool HasGlyph(char c);
// Draws the description. Empty string on success, else "line N: what is wrong".
std::string Draw(const std::string& description, Picture* picture);
// PAM, TUPLTYPE RGB_ALPHA.
std::string WritePam(const std::string& path, const Picture& picture);

}  // namespace velmora::art
