// The plain message box: the box the program shows before it can draw in its own window (the
// start-up questions). It is a small window of its own, drawn in software with an installed
// Japanese face, so its Japanese text shows: the window system's own boxes set their text in the
// display server's core fonts, which often hold no Japanese at all.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/font.h"
#include "platform/window.h"

namespace velmora {

// The box's picture: the text's lines ("\n" breaks them; a line wider than the box's widest
// breaks between characters), then OK, or OK and キャンセル, centred below them.
struct PlainBoxPicture {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint32_t> Pixels;  // ARGB, row after row
  ScreenRect Ok;
  ScreenRect Cancel;  // empty for a box with OK alone
  ScreenRect Text;    // where the text's lines stand
};

// `hovered`: 0 lights OK, 1 キャンセル, -1 neither.
PlainBoxPicture DrawPlainBox(IFontFace& face, const std::u16string& text, bool with_cancel, int32_t hovered);

}  // namespace velmora
