// The sprite batch and the quad builders.
#include "graphics/renderer_batch.h"

#include <utility>

#include "graphics/effects_tables.h"
#include "app/direct3d.h"
#include "base/log.h"

namespace velmora {

// Collects textured and plain quads in one shared batch and sends them to the device in as few
// draws as it can. A caller fills a Quad with the builders, each of which sets only its own fields
// (position, texture coordinates or colour), then hands it to AddSpriteQuad. That flushes when the
// texture changes or the arrays are full, so quads are drawn in the order they were added. Quads
// still waiting at the end of a frame need a FlushSpriteBatch call. The position builders take z
// from DepthCounter, which they read but do not advance.
SpriteBatch TheSpriteBatch;
uint32_t DepthCounter = 1;

namespace {

float DepthZ() { return static_cast<float>(DepthCounter) * (1.0f / 65536.0f); }

// The % operator keeps the sign of a negative angle, so -90 gives -90 and then 270, a valid table
// index.
int Mod360(int32_t degrees) {
  int m = degrees % 360;
  return m < 0 ? m + 360 : m;
}

// The failed draws already reported, one bit per result code: a draw that fails every frame is
// logged once, not sixty times a second.
uint32_t ReportedDrawFailures = 0;

void ReportDrawFailure(int32_t result) {
  // Codes 1 to 31 have their own bit; all others share bit 0, which also keeps the shift within 32
  // bits.
  const uint32_t bit = result > 0 && result < 32 ? 1u << result : 1u;
  if (ReportedDrawFailures & bit) return;
  ReportedDrawFailures |= bit;
  Log(u"FlushSpriteBatch >> DrawIndexedPrimitiveUPで失敗 (%d)", result);
}

}  // namespace

void FlushSpriteBatch() {
  SpriteBatch& b = TheSpriteBatch;
  if (b.vertexCount <= 0) return;
  if (IGraphicsDevice* device = CDirect3D::GetInstance()->Device()) {
    const int32_t result = device->DrawIndexedTriangles(b.vertices.data(), static_cast<uint32_t>(b.vertexCount),
                                                        b.indices.data(), static_cast<uint32_t>(b.indexCount / 3));
    if (result != 0) ReportDrawFailure(result);
  }
  // Emptied even when there is no device or the draw failed, so the quads are dropped and not
  // tried again.
  b.vertexCount = 0;
  b.indexCount = 0;
  if (b.texture) {
    b.texture->Unbind();
    // With the texture forgotten, the next quad that uses it differs from the batch's and binds it
    // again.
    b.texture.reset();
  }
}

void ResetSpriteBatch() {
  // Lets failures already reported be logged once more.
  ReportedDrawFailures = 0;
  TheSpriteBatch.vertexCount = 0;
  TheSpriteBatch.indexCount = 0;
  TheSpriteBatch.texture.reset();
}

std::shared_ptr<IMovieFrameSource> AsMovieTexture(const std::shared_ptr<CTexture>& texture) {
  if (!texture || !texture->IsMovie()) return {};
  // The result shares ownership with the texture, and is also empty if the cast fails.
  return std::dynamic_pointer_cast<IMovieFrameSource>(texture);
}

namespace {
bool g_movieQuadsDrawn = false;
}  // namespace

bool TakeMovieQuadsDrawn() { return std::exchange(g_movieQuadsDrawn, false); }

void AddSpriteQuad(const Quad& quad, const std::shared_ptr<CTexture>& texture) {
  SpriteBatch& b = TheSpriteBatch;
  if (texture != b.texture) {
    // The waiting quads must be drawn while their own texture is still bound, so the flush comes
    // before the new Bind.
    FlushSpriteBatch();
    if (texture) texture->Bind();
    b.texture = texture;
  }
  // A copy, so that the flip below does not change the caller's quad.
  Quad q = quad;
  if (texture && texture->IsMovie()) {
    // The movie frame is stored bottom-up.
    std::swap(q.v[0].v, q.v[2].v);
    std::swap(q.v[1].v, q.v[3].v);
    g_movieQuadsDrawn = true;
    if (auto* movie = dynamic_cast<IMovieFrameSource*>(texture.get())) movie->Update();
  }
  // Cannot overflow 16 bits, as the count stays below kBatchVertices here.
  const auto n = static_cast<uint16_t>(b.vertexCount);
  // Two triangles with the same winding that share the diagonal: for n = 4 they are 4, 5, 6 and 7,
  // 6, 5.
  const uint16_t idx[6] = {n, static_cast<uint16_t>(n + 1), static_cast<uint16_t>(n + 2),
                           static_cast<uint16_t>(n + 3), static_cast<uint16_t>(n + 2), static_cast<uint16_t>(n + 1)};
  for (uint16_t i : idx) b.indices[static_cast<size_t>(b.indexCount++)] = i;
  for (const QuadVertex& v : q.v) b.vertices[static_cast<size_t>(b.vertexCount++)] = v;
  // Checking after the append leaves room for the next quad. Both limits are met by the same one:
  // 7080 / 4 = 10620 / 6 = 1770.
  if (b.vertexCount >= kBatchVertices || b.indexCount >= kBatchIndices) FlushSpriteBatch();
}

void SetQuadRect(Quad& quad, float x0, float y0, float x1, float y1) {
  const float xs[4] = {x0, x1, x0, x1};
  const float ys[4] = {y0, y0, y1, y1};
  const float z = DepthZ();
  for (int i = 0; i < 4; ++i) {
    quad.v[i].x = xs[i] - 0.5f;
    quad.v[i].y = ys[i] - 0.5f;
    quad.v[i].z = z;
    quad.v[i].rhw = 1.0f;
  }
}

void SetQuadUV(Quad& quad, float srcX, float srcY, float width, float height, float textureWidth,
               float textureHeight) {
  float uLeft = 0, uRight = 0, vTop = 0, vBottom = 0;
  // A texture size of 0 leaves the coordinates at 0 and avoids a division by zero. For example,
  // srcX 64 and width 32 in a 256-wide texture give 0.25 to 0.375.
  if (textureWidth != 0) {
    uLeft = srcX / textureWidth;
    uRight = (srcX + width) / textureWidth;
  }
  if (textureHeight != 0) {
    vTop = srcY / textureHeight;
    vBottom = (srcY + height) / textureHeight;
  }
  quad.v[0].u = uLeft;
  quad.v[0].v = vTop;
  quad.v[1].u = uRight;
  quad.v[1].v = vTop;
  quad.v[2].u = uLeft;
  quad.v[2].v = vBottom;
  quad.v[3].u = uRight;
  quad.v[3].v = vBottom;
}

void SetQuadTransformed(Quad& quad, float x0, float y0, float x1, float y1, float centreX, float centreY,
                        float scaleX, float scaleY, uint16_t angle) {
  SetQuadRect(quad, x0, y0, x1, y1);
  if (scaleX == 100.0f && scaleY == 100.0f && angle == 0) return;
  for (QuadVertex& v : quad.v) {
    // Zoom comes before rotation, so unequal scales stretch along the part's own axes, not the
    // screen's.
    ZoomPoint(v.x, v.y, centreX, centreY, scaleX, scaleY);
    RotatePoint(angle, v.x, v.y, centreX, centreY);
  }
}

void SetQuadCorners(Quad& quad, const int64_t x[4], const int64_t y[4]) {
  const float z = DepthZ();
  for (int i = 0; i < 4; ++i) {
    quad.v[i].x = static_cast<float>(x[i]) - 0.5f;
    quad.v[i].y = static_cast<float>(y[i]) - 0.5f;
    quad.v[i].z = z;
    quad.v[i].rhw = 1.0f;
  }
}

void SetQuadColour(Quad& quad, uint32_t colour) {
  for (QuadVertex& v : quad.v) v.colour = colour;
}

void ZoomPoint(float& x, float& y, float centreX, float centreY, float scaleX, float scaleY) {
  if (scaleX == 100.0f && scaleY == 100.0f) return;
  // 100 is full size: at scale 50 with centre 100, x = 140 becomes 100 + 40 * 50 / 100 = 120.
  if (x != centreX) x = centreX + (x - centreX) * scaleX / 100.0f;
  if (y != centreY) y = centreY + (y - centreY) * scaleY / 100.0f;
}

void RotatePoint(uint16_t angle, float& x, float& y, float centreX, float centreY) {
  if (angle == 0) return;
  // Half a turn is added here and undone by negating both table values, as cos(a + 180) = -cos(a)
  // and likewise for sine. Angle 90 reads entry 270.
  const uint16_t a = static_cast<uint16_t>(angle + 180);
  const auto i = static_cast<size_t>(a % 360);
  const float cosA = static_cast<float>(-CosineTable[i]);
  const float sinA = static_cast<float>(-SineTable[i]);
  const float dx = x - centreX;
  const float dy = y - centreY;
  // The table values are scaled by 65536, which the division removes. dx and dy were saved first
  // because y needs the old x.
  x = centreX + (dx * cosA - dy * sinA) / 65536.0f;
  y = centreY + (dx * sinA + dy * cosA) / 65536.0f;
}

int32_t Sin100(int32_t degrees) {
  // Multiplied before the shift to keep the fraction: a table value of 32768 gives 50.
  return (SineTable[static_cast<size_t>(Mod360(degrees))] * 100) >> 16;
}

}  // namespace velmora
