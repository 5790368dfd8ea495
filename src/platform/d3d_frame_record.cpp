// The record of a frame's draw calls and its comparison with the frame last presented.
#include "platform/d3d_frame_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora {

void FrameRecord::Reset() {
  commands_.clear();
  vertices_.clear();
  indices_.clear();
}

void FrameRecord::AddClear(uint32_t colour) {
  FrameCommand c;
  c.Type = FrameCommand::Kind::Clear;
  c.Colour = colour;
  commands_.push_back(c);
}

void FrameRecord::AddDraw(const void* texture, uint64_t texture_id, uint64_t texture_generation,
                          DeviceBlendMode blend, const DeviceVertex* vertices, uint32_t vertex_count,
                          const uint16_t* indices, uint32_t index_count) {
  FrameCommand c;
  c.Type = FrameCommand::Kind::Draw;
  c.Blend = blend;
  c.Texture = texture;
  c.TextureId = texture ? texture_id : 0;
  c.TextureGeneration = texture ? texture_generation : 0;
  c.FirstVertex = static_cast<uint32_t>(vertices_.size());
  c.VertexCount = vertex_count;
  c.FirstIndex = static_cast<uint32_t>(indices_.size());
  c.IndexCount = index_count;
  vertices_.insert(vertices_.end(), vertices, vertices + vertex_count);
  indices_.insert(indices_.end(), indices, indices + index_count);
  commands_.push_back(c);
}

bool FrameRecord::SameAs(const FrameRecord& other) const {
  if (commands_.size() != other.commands_.size() || vertices_.size() != other.vertices_.size() ||
      indices_.size() != other.indices_.size())
    return false;
  for (size_t i = 0; i < commands_.size(); ++i) {
    const FrameCommand& a = commands_[i];
    const FrameCommand& b = other.commands_[i];
    if (a.Type != b.Type || a.Blend != b.Blend || a.Colour != b.Colour || a.TextureId != b.TextureId ||
        a.TextureGeneration != b.TextureGeneration || a.FirstVertex != b.FirstVertex ||
        a.VertexCount != b.VertexCount || a.FirstIndex != b.FirstIndex || a.IndexCount != b.IndexCount)
      return false;
  }
  // DeviceVertex has no padding, so equal bytes are equal vertices (a -0 against a +0 counts as
  // a change, which only costs a drawn frame).
  if (!vertices_.empty() &&
      std::memcmp(vertices_.data(), other.vertices_.data(), vertices_.size() * sizeof(DeviceVertex)) != 0)
    return false;
  return indices_.empty() ||
         std::memcmp(indices_.data(), other.indices_.data(), indices_.size() * sizeof(uint16_t)) == 0;
}

namespace {

bool SameVertex(const DeviceVertex& a, const DeviceVertex& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Grows `box` (floats, min x/y then max x/y) by the triangle's corners; false when a corner is
// not a finite point (no box can hold it).
bool AddTriangle(float box[4], const DeviceVertex* v, const uint16_t* t) {
  for (int k = 0; k < 3; ++k) {
    const DeviceVertex& c = v[t[k]];
    if (!std::isfinite(c.x) || !std::isfinite(c.y)) return false;
    box[0] = std::min(box[0], c.x);
    box[1] = std::min(box[1], c.y);
    box[2] = std::max(box[2], c.x);
    box[3] = std::max(box[3], c.y);
  }
  return true;
}

}  // namespace

bool FrameRecord::DamageAgainst(const FrameRecord& last, DeviceRect& damage) const {
  damage = DeviceRect{};
  if (commands_.size() != last.commands_.size() || vertices_.size() != last.vertices_.size() ||
      indices_.size() != last.indices_.size())
    return false;
  if (!indices_.empty() && std::memcmp(indices_.data(), last.indices_.data(), indices_.size() * sizeof(uint16_t)) != 0)
    return false;
  float box[4] = {INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (size_t i = 0; i < commands_.size(); ++i) {
    const FrameCommand& a = commands_[i];
    const FrameCommand& b = last.commands_[i];
    if (a.Type != b.Type || a.Blend != b.Blend || a.Colour != b.Colour || a.TextureId != b.TextureId ||
        a.FirstVertex != b.FirstVertex || a.VertexCount != b.VertexCount || a.FirstIndex != b.FirstIndex ||
        a.IndexCount != b.IndexCount)
      return false;
    if (a.Type != FrameCommand::Kind::Draw) continue;
    const bool texture_changed = a.TextureGeneration != b.TextureGeneration;
    const DeviceVertex* now = Vertices(a);
    const DeviceVertex* before = last.Vertices(b);
    const uint16_t* index = Indices(a);
    for (uint32_t t = 0; t + 3 <= a.IndexCount; t += 3) {
      const uint16_t* tri = index + t;
      if (!texture_changed && SameVertex(now[tri[0]], before[tri[0]]) && SameVertex(now[tri[1]], before[tri[1]]) &&
          SameVertex(now[tri[2]], before[tri[2]]))
        continue;
      if (!AddTriangle(box, now, tri) || !AddTriangle(box, before, tri)) return false;
    }
  }
  if (!(box[0] <= box[2] && box[1] <= box[3])) return true;  // nothing differs
  // Pixel centres lie on whole coordinates, so a triangle covers pixels from floor(min) on; one
  // pixel more on each side keeps rounding out of the question. Coordinates beyond the int range
  // are clamped (they reach past any back buffer).
  auto edge = [](float v, float add) {
    const double e = std::floor(static_cast<double>(v)) + add;
    return static_cast<int32_t>(std::clamp(e, -1.0e9, 1.0e9));
  };
  damage = DeviceRect{edge(box[0], -1), edge(box[1], -1), edge(box[2], 2), edge(box[3], 2)};
  return true;
}

bool FrameRecord::Uses(const void* texture) const {
  if (!texture) return false;
  for (const FrameCommand& c : commands_)
    if (c.Type == FrameCommand::Kind::Draw && c.Texture == texture) return true;
  return false;
}

}  // namespace velmora
