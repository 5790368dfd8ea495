// The record of a frame's draw calls and its comparison with the frame last presented.
#include "platform/d3d_frame_record.h"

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

bool FrameRecord::Uses(const void* texture) const {
  if (!texture) return false;
  for (const FrameCommand& c : commands_)
    if (c.Type == FrameCommand::Kind::Draw && c.Texture == texture) return true;
  return false;
}

}  // namespace velmora
