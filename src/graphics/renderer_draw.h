// Drawing of picture, fill and glyph parts into the sprite batch, and the renderer's flags.
#pragma once
#include <cstdint>

#include "graphics/parts_table.h"

namespace velmora {

// Set for the length of RedrawFrame: draw regardless of the frame timer's skip flag, step nothing
// but the animations.
extern uint8_t ForceDrawFlag;
// Set while any glyph part still waits for its delay.
extern uint32_t TextAppearingFlag;
// Set for a frame whose input (a click, a decide or down key, the wheel turned back, held skip)
// made message glyphs that were still waiting appear at once: the input that completed the text
// is not also the one that reads on (the click waits pass over it). Skip mode does not set it.
extern uint32_t TextCutShortFlag;

// The frame is late and is updated without drawing (skip flag set, not a repaint).
bool IsFrameSkipped();

// The displacement added to the x and y of every part drawn: UpdateDrawPart sets the quake shift of
// the part it draws for the time of that draw (and of the copies it draws for it).
void SetDrawShift(PartShift shift);
PartShift DrawShift();

// A picture part as it stands / with its pivot, scale and angle (effect 21 additively).
void DrawPart(const PartRecord& part);
void DrawPartTransformed(const PartRecord& part);
// An untextured rectangle in the part's colour.
void DrawFillPart(const PartRecord& part);

// The glyph passes over 1351-712 and 703-64.
void DrawMessageGlyphs();
void DrawSystemGlyphs();
// Points every glyph part at its current atlas cell again.
void RelayoutGlyphParts();

}  // namespace velmora
