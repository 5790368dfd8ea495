// The stage snapshot's layer records packed from and unpacked into parts.
#include "stage/stage_snapshot_layout.h"

#include <cstring>

#include "base/log.h"

namespace velmora {

// Converts stage layers between a live part and the compact record kept in the snapshot. Packing
// narrows the slot and the pivots without checking them; the slot is checked on unpacking.
// GetLayerPart and PutLayerPart join these conversions to the record copies at the snapshot's odd
// offsets.
void PackLayerRecord(LayerRecord& d, const PartRecord& s) {
  std::memset(&d, 0, sizeof(d));
  d.used = s.used;
  d.effect = s.effect;
  // Slot 200 becomes -56, which unpacking refuses, but slot 261 would come back as 5.
  d.slot = static_cast<int8_t>(static_cast<uint8_t>(s.slot & 0xFF));
  d.x = s.x;
  d.y = s.y;
  d.srcX = s.srcX;
  d.srcY = s.srcY;
  d.width = s.width;
  d.height = s.height;
  d.A = s.A;
  d.R = s.R;
  d.G = s.G;
  d.B = s.B;
  // Only the low 16 bits are kept (70,000 comes back as 4,464).
  d.pivotX = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(s.pivotX) & 0xFFFFu));
  d.pivotY = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(s.pivotY) & 0xFFFFu));
  d.scaleX = s.scaleX;
  d.scaleY = s.scaleY;
  d.angle = s.angle;
}

int32_t UnpackLayerRecord(PartRecord& d, const LayerRecord& s) {
  std::memset(&d, 0, sizeof(d));
  // Tested after the zeroing, so a refusal never leaves old contents in the part.
  if (!IsStageSlotUsable(s.slot)) {
    Log(u"UnpackLayerRecord >> visual slot %d lies outside 0-63; the layer stays empty", static_cast<int32_t>(s.slot));
    return 1;
  }
  d.used = s.used;
  d.effect = s.effect;
  d.slot = s.slot;
  d.x = s.x;
  d.y = s.y;
  d.srcX = s.srcX;
  d.srcY = s.srcY;
  d.width = s.width;
  d.height = s.height;
  d.A = s.A;
  d.R = s.R;
  d.G = s.G;
  d.B = s.B;
  d.pivotX = s.pivotX;
  d.pivotY = s.pivotY;
  d.scaleX = s.scaleX;
  d.scaleY = s.scaleY;
  d.angle = s.angle;
  return 0;
}

// The result code is dropped; putting a refused layer's part back overwrites its record with
// zeros.
PartRecord GetLayerPart(const VmStateBlock& s, int32_t layer) {
  PartRecord p;
  UnpackLayerRecord(p, GetLayerRecord(s, layer));
  return p;
}

void PutLayerPart(VmStateBlock& s, int32_t layer, const PartRecord& p) {
  LayerRecord r;
  PackLayerRecord(r, p);
  PutLayerRecord(s, layer, r);
}

}  // namespace velmora
