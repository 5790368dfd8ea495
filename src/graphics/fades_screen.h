// Blocking screen fades through the fader part 704, the tiler of the system sheet and the wait for
// a number of frames. Each runs the frame step itself, once per frame.
#pragma once
#include <cstdint>

namespace velmora {

// Red, green and blue of the fader (low byte used); black by default.
extern uint32_t FadeColor[3];

// Fades part 704 from alpha `from` to `to`; the part stays in use with alpha `to`.
void FadeScreen(int32_t from, int32_t to, int32_t frames);
// Part 704 at once: an 800 x 600 black fill at `alpha`, with no frame step (the movie fader).
void SetBlackFader(int32_t alpha);
// FadeScreen(255, 0, frames), then part 704 is zeroed.
void FadeScreenIn(int32_t frames);
// Covers a rectangle with tiles of visual slot 9 in the tile pool (1671 downward).
void SetTiledImageParts(int32_t totalWidth, int32_t x, int32_t y, int32_t totalHeight, int32_t srcX, int32_t srcY,
                        int32_t tileHeight, int32_t tileWidth);
// True once n frames have passed, false when the frame step reported the end.
bool WaitFrames(uint32_t n);

}  // namespace velmora
