// FadeScreen, FadeScreenIn, SetTiledImageParts and WaitFrames.
#include "graphics/fades_screen.h"

#include <algorithm>
#include <cstdio>

#include "graphics/parts_links.h"
#include "graphics/parts_setters.h"
#include "graphics/parts_table.h"

namespace velmora {

uint32_t FadeColor[3] = {0, 0, 0};

namespace {

constexpr int32_t kTileSlot = 9;

void SetFaderColour(PartRecord& p, int32_t alpha) {
  p.A = static_cast<uint8_t>(alpha);
  p.R = static_cast<uint8_t>(FadeColor[0]);
  p.G = static_cast<uint8_t>(FadeColor[1]);
  p.B = static_cast<uint8_t>(FadeColor[2]);
}

// ceil(a / b) for b > 0.
int32_t CeilDiv(int32_t a, int32_t b) { return a / b + (a % b > 0 ? 1 : 0); }

}  // namespace

void SetBlackFader(int32_t alpha) {
  SetPart(ScreenFaderPart, 800, 600, 0, 0, 0, 0, 0);
  PartRecord& p = PartsTable[ScreenFaderPart];
  p.effect = EffectFill;
  p.A = static_cast<uint8_t>(alpha);
  p.R = p.G = p.B = 0;
}

void FadeScreen(int32_t from, int32_t to, int32_t frames) {
  // A fade of no length is a one-step fade.
  frames = std::max(frames, 1);
  int32_t step = (to - from) / frames;
  if (step == 0) step = to > from ? 1 : -1;
  SetPart(ScreenFaderPart, 800, 600, 0, 0, 0, 0, 0);
  PartRecord& p = PartsTable[ScreenFaderPart];
  while (p.busy != 0) {
    if (!PartsFrameStep()) break;
  }
  p.effect = EffectFill;
  SetFaderColour(p, from);
  if (!PartsFrameStep()) return;
  for (int32_t c = from;;) {
    if ((step > 0 && c >= to) || (step < 0 && c <= to)) break;
    p.A = static_cast<uint8_t>(c);
    c += step;
    if (!PartsFrameStep()) return;
  }
  SetFaderColour(p, to);
}

void FadeScreenIn(int32_t frames) {
  FadeScreen(255, 0, frames);
  ClearPart(ScreenFaderPart);
}

void SetTiledImageParts(int32_t totalWidth, int32_t x, int32_t y, int32_t totalHeight, int32_t srcX, int32_t srcY,
                        int32_t tileHeight, int32_t tileWidth) {
  if (tileHeight <= 0 || tileWidth <= 0) return;
  const int32_t columns = CeilDiv(totalWidth, tileWidth);
  const int32_t rows = CeilDiv(totalHeight, tileHeight);
  const int32_t rest = totalHeight % tileHeight;
  if (rows <= 0 || columns <= 0) return;
  uint16_t& count = *PartsLinks().TileCount;
  // Wide arithmetic: the sizes come from scripts; positions are cut to 16 bits at the end.
  int64_t offset = 0;
  int64_t band = srcY;
  for (int32_t row = 0; row < rows; ++row) {
    // The row before the last takes up the rest, so that the last keeps the full height.
    const int64_t height = (row == rows - 2 && rest > 0) ? totalHeight - offset - tileHeight : tileHeight;
    for (int32_t c = 0; c < columns; ++c) {
      // The count comes from the saved state: clamp it; the pool ends at 1416, and the tiles that
      // do not fit are dropped.
      const int32_t used = std::min<int32_t>(count, kTilePoolSize);
      if (used + 1 >= kTilePoolSize) std::fputs(">>>> Parts OVER!! <<<<\n", stdout);
      if (used >= kTilePoolSize) {
        count = kTilePoolSize;
        return;
      }
      SetPart(kTilePoolLast - used, static_cast<int16_t>(tileWidth), static_cast<int16_t>(height),
              static_cast<int16_t>(x + static_cast<int64_t>(c) * tileWidth), static_cast<int16_t>(y + offset),
              kTileSlot, static_cast<int16_t>(srcX), static_cast<int16_t>(band));
      count = static_cast<uint16_t>(used + 1);
    }
    offset += height;
    if (row == 0) band += tileHeight;
    if (row == rows - 2) band += tileHeight;
  }
}

bool WaitFrames(uint32_t n) {
  std::atomic<uint32_t>& counter = *PartsLinks().VmFrameCounter;
  counter = 0;
  while (counter.load() < n) {
    if (!PartsFrameStep()) return false;
  }
  return true;
}

}  // namespace velmora
