// The stored form of the stage snapshot inside VmStateBlock.Snapshot: the layer record and the
// offsets of the snapshot's fields, shared by the saves (which capture and restore it) and the
// look-ahead (which writes the records its stage shadows leave).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "graphics/parts_table.h"
#include "script/vm_state.h"
#include "stage/stage_layers.h"

namespace velmora {

// One stage layer packed into the saved state (stored record, little-endian).
struct LayerRecord {
  uint8_t used;
  uint8_t effect;
  int8_t slot;  // low byte of the part's visual slot; valid slots are 0-63
  uint8_t reserved03;
  int16_t x;
  int16_t y;
  int16_t srcX;
  int16_t srcY;
  int16_t width;
  int16_t height;
  uint8_t A;
  uint8_t R;
  uint8_t G;
  uint8_t B;
  int16_t pivotX;  // low 16 bits of the part's pivot
  int16_t pivotY;
  float scaleX;
  float scaleY;
  uint16_t angle;
  uint16_t reserved22;
};
static_assert(sizeof(LayerRecord) == 36);
static_assert(offsetof(LayerRecord, used) == 0x00);
static_assert(offsetof(LayerRecord, effect) == 0x01);
static_assert(offsetof(LayerRecord, slot) == 0x02);
static_assert(offsetof(LayerRecord, reserved03) == 0x03);
static_assert(offsetof(LayerRecord, x) == 0x04);
static_assert(offsetof(LayerRecord, y) == 0x06);
static_assert(offsetof(LayerRecord, srcX) == 0x08);
static_assert(offsetof(LayerRecord, srcY) == 0x0A);
static_assert(offsetof(LayerRecord, width) == 0x0C);
static_assert(offsetof(LayerRecord, height) == 0x0E);
static_assert(offsetof(LayerRecord, A) == 0x10);
static_assert(offsetof(LayerRecord, R) == 0x11);
static_assert(offsetof(LayerRecord, G) == 0x12);
static_assert(offsetof(LayerRecord, B) == 0x13);
static_assert(offsetof(LayerRecord, pivotX) == 0x14);
static_assert(offsetof(LayerRecord, pivotY) == 0x16);
static_assert(offsetof(LayerRecord, scaleX) == 0x18);
static_assert(offsetof(LayerRecord, scaleY) == 0x1C);
static_assert(offsetof(LayerRecord, angle) == 0x20);
static_assert(offsetof(LayerRecord, reserved22) == 0x22);

// The layers kept, in their order in the snapshot: overlay, character slots 1-3, background.
constexpr int kStageLayerParts[kStageLayerCount] = {OverlayPicturePart, kCharaSlot1First + 3, kCharaSlot2First + 3,
                                                    kCharaSlot3First + 3, BackgroundPart};

// Stage layer (0 background, 1-3 character slots, 4 overlay) -> its entry in the snapshot.
constexpr int kLayerRecordEntry[kStageLayerCount] = {4, 1, 2, 3, 0};

// The 431 bytes of VmStateBlock.Snapshot. The stored fields sit at odd offsets (the whole part
// copies included), so the block is read and written through StageSnapshot below, never cast.
constexpr size_t kStageSnapshotSize = sizeof(VmStateBlock::Snapshot);
constexpr size_t kStageFrameShownAt = 0;   // u8: used byte of the message frame part 1698
constexpr size_t kStageReservedAt = 1;     // u8[2], not written by the capture
constexpr size_t kStageLayersAt = 3;       // 5 x LayerRecord
constexpr size_t kStageRulePartAt = 183;   // PartRecord: part 1719
constexpr size_t kStageCoverPartAt = 307;  // PartRecord: part 1755
static_assert(kStageLayersAt + kStageLayerCount * sizeof(LayerRecord) == kStageRulePartAt);
static_assert(kStageRulePartAt + sizeof(PartRecord) == kStageCoverPartAt);
static_assert(kStageCoverPartAt + sizeof(PartRecord) == kStageSnapshotSize);
static_assert(offsetof(VmStateBlock, Snapshot) + kStageLayersAt == 0x7CC);
static_assert(offsetof(VmStateBlock, Snapshot) + kStageRulePartAt == 0x880);
static_assert(offsetof(VmStateBlock, Snapshot) + kStageCoverPartAt == 0x8FC);

// The layer record of stage layer `layer` (0-4), copied out of and into its odd offset.
inline LayerRecord GetLayerRecord(const VmStateBlock& s, int32_t layer) {
  LayerRecord r;
  std::memcpy(&r, s.Snapshot + kStageLayersAt + sizeof(LayerRecord) * kLayerRecordEntry[layer], sizeof r);
  return r;
}
inline void PutLayerRecord(VmStateBlock& s, int32_t layer, const LayerRecord& r) {
  std::memcpy(s.Snapshot + kStageLayersAt + sizeof(LayerRecord) * kLayerRecordEntry[layer], &r, sizeof r);
}

// Zeroes the record, then copies the kept fields of the part.
void PackLayerRecord(LayerRecord& destination, const PartRecord& source);
// Zeroes the part, then copies the fields back (slot and pivot sign-extended). A saved record is
// untrusted: a slot outside 0-63 is refused (logged, the part stays zero, result 1); else 0.
int32_t UnpackLayerRecord(PartRecord& destination, const LayerRecord& source);
// Whether a visual slot read from a saved record may be used.
inline bool IsStageSlotUsable(int32_t slot) { return slot >= 0 && slot <= 63; }

// The picture part that stage layer `layer`'s record holds (unpacked; a refused record gives a
// zero part), and that part packed back into the record: the look-ahead's stage is these records,
// so the commands' record writes over a part reach it through them.
PartRecord GetLayerPart(const VmStateBlock& s, int32_t layer);
void PutLayerPart(VmStateBlock& s, int32_t layer, const PartRecord& p);

}  // namespace velmora
