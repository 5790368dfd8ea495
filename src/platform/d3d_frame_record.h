// The draw calls of one frame as the drawing device received them, kept so that a frame whose
// calls equal those of the frame last presented (same clear, quads, colours, textures and their
// contents, blend modes) need not be drawn or presented again.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/d3d_device.h"

namespace velmora {

struct FrameCommand {
  enum class Kind : uint8_t { Clear, Draw };
  Kind Type = Kind::Clear;
  DeviceBlendMode Blend = DeviceBlendMode::Alpha;
  uint32_t Colour = 0;              // the clear colour
  // The texture drawn with, for replaying the call; only its identity and content generation
  // take part in comparisons (a freed texture's address may be reused).
  const void* Texture = nullptr;
  uint64_t TextureId = 0;           // 0: vertex colour only
  uint64_t TextureGeneration = 0;   // the texture's content generation when the call was made
  uint32_t FirstVertex = 0;
  uint32_t VertexCount = 0;
  uint32_t FirstIndex = 0;
  uint32_t IndexCount = 0;
};

class FrameRecord {
 public:
  // Empties the record; its arrays keep their capacity, so steady frames allocate nothing.
  void Reset();
  void AddClear(uint32_t colour);
  void AddDraw(const void* texture, uint64_t texture_id, uint64_t texture_generation, DeviceBlendMode blend,
               const DeviceVertex* vertices, uint32_t vertex_count, const uint16_t* indices, uint32_t index_count);

  bool Empty() const { return commands_.empty(); }
  size_t VertexTotal() const { return vertices_.size(); }
  // The frame starts by clearing the whole back buffer, so its picture does not depend on what
  // the back buffer held before.
  bool StartsWithClear() const { return !commands_.empty() && commands_.front().Type == FrameCommand::Kind::Clear; }
  // Every call equal, in order (vertices compared bit for bit).
  bool SameAs(const FrameRecord& other) const;
  // When this frame makes the same calls as `last` (the same clears, blend modes, textures and
  // index lists, as many vertices each) so that only vertex contents or texture contents differ:
  // true, with `damage` the rectangle of the back buffer (in pixels, half-open) that holds every
  // triangle that differs, before or after. False when the calls themselves differ.
  bool DamageAgainst(const FrameRecord& last, DeviceRect& damage) const;
  // Some call draws with this texture.
  bool Uses(const void* texture) const;

  const std::vector<FrameCommand>& Commands() const { return commands_; }
  const DeviceVertex* Vertices(const FrameCommand& c) const { return vertices_.data() + c.FirstVertex; }
  const uint16_t* Indices(const FrameCommand& c) const { return indices_.data() + c.FirstIndex; }

 private:
  std::vector<FrameCommand> commands_;
  std::vector<DeviceVertex> vertices_;
  std::vector<uint16_t> indices_;
};

}  // namespace velmora
