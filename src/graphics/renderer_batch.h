// The sprite batch of the frame renderer (1,770 quads, sent to the device whenever the texture
// changes) and the quad builders.
#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "graphics/renderer_device.h"

namespace velmora {

constexpr int kBatchVertices = 7080;
constexpr int kBatchIndices = 10620;

struct SpriteBatch {
  std::array<QuadVertex, kBatchVertices> vertices;
  std::array<uint16_t, kBatchIndices> indices;
  int32_t vertexCount = 0;
  int32_t indexCount = 0;
  std::shared_ptr<CTexture> texture;  // the quads' texture; empty for untextured quads
};

extern SpriteBatch TheSpriteBatch;

// 1 at the start of the part passes; + 1 after each drawn picture or fill quad and after each
// glyph pass. A vertex's z is DepthCounter / 65536.
extern uint32_t DepthCounter;

// The same texture as a movie's frame source, or empty when it is not a movie texture.
std::shared_ptr<IMovieFrameSource> AsMovieTexture(const std::shared_ptr<CTexture>& texture);

// Appends a quad drawn with the texture (identity compared; a change flushes and binds).
void AddSpriteQuad(const Quad& quad, const std::shared_ptr<CTexture>& texture);
// Draws what the batch holds, empties it and unbinds its texture.
void FlushSpriteBatch();
// Empties the batch without drawing (start-up and tests).
void ResetSpriteBatch();
// Whether a movie texture was drawn since the last call (its frames change on their own), and
// the mark cleared.
bool TakeMovieQuadsDrawn();

// Corners (x0, y0) to (x1, y1) moved by -0.5 so that texel centres fall on pixel centres.
void SetQuadRect(Quad& quad, float x0, float y0, float x1, float y1);
void SetQuadUV(Quad& quad, float srcX, float srcY, float width, float height, float textureWidth,
               float textureHeight);
// SetQuadRect, then each corner zoomed and rotated about the centre (scales in percent, angle in
// degrees clockwise).
void SetQuadTransformed(Quad& quad, float x0, float y0, float x1, float y1, float centreX, float centreY,
                        float scaleX, float scaleY, uint16_t angle);
// Four explicit corners (top left, top right, bottom left, bottom right), each minus 0.5.
void SetQuadCorners(Quad& quad, const int64_t x[4], const int64_t y[4]);
void SetQuadColour(Quad& quad, uint32_t colour);
void ZoomPoint(float& x, float& y, float centreX, float centreY, float scaleX, float scaleY);
void RotatePoint(uint16_t angle, float& x, float& y, float centreX, float centreY);
// SineTable[degrees mod 360] x 100 >> 16.
int32_t Sin100(int32_t degrees);

}  // namespace velmora
