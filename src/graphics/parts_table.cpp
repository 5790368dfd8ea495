// The parts table, SetPart and the colour lookup of the stage layers.
#include "graphics/parts_table.h"

#include <cstring>

#include "graphics/parts_links.h"

namespace velmora {

// Holds the scene's records in one global array and hands them out by index. Access goes through
// GetPart, whose null for a bad index makes ClearPart and SetPart do nothing and ShownX and ShownY
// return 0. Shake displacements sit in a separate array, joined to a position only when it is
// asked for. The tint lookup turns a part index into a layer number and reads that layer's four
// bytes.
PartsTableArray PartsTable{};
std::array<PartRecord, 3> CharaPrevParts{};

namespace {
// Both ends count, hence the + 1: 1756 to 1769 makes 14 entries.
std::array<PartShift, BackgroundPart - kCharaPartsFirst + 1> g_shakeShifts{};
// Keeps the low 16 bits, so 32767 + 1 comes out as -32768.
int16_t Wrap16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }
}  // namespace

PartShift* PartShakeShift(int index) {
  if (index < kCharaPartsFirst || index > BackgroundPart) return nullptr;
  return &g_shakeShifts[static_cast<size_t>(index - kCharaPartsFirst)];
}

int16_t ShownX(int index) {
  const PartRecord* p = GetPart(index);
  const PartShift* s = PartShakeShift(index);
  // The sum is made in int and cannot overflow before the wrap; a part without a shift entry shows
  // its plain x.
  return p ? Wrap16(p->x + (s ? s->dx : 0)) : int16_t{0};
}

int16_t ShownY(int index) {
  const PartRecord* p = GetPart(index);
  const PartShift* s = PartShakeShift(index);
  return p ? Wrap16(p->y + (s ? s->dy : 0)) : int16_t{0};
}

void ClearPartShakeShifts() { g_shakeShifts = {}; }

// CharaPrevParts is left as it is.
void ClearPartsTable() {
  std::memset(PartsTable.data(), 0, sizeof(PartsTable));
  ClearPartShakeShifts();
}

void ClearPart(int index) {
  // Clears the reserved bytes as well, since they are stored with the record.
  if (PartRecord* p = GetPart(index)) std::memset(p, 0, sizeof(PartRecord));
}

PartRecord* GetPart(int index) {
  if (index < 0 || index >= kPartCount) return nullptr;
  return &PartsTable[static_cast<size_t>(index)];
}

PartRecord* CharaPrevPartOf(int index) {
  if (index < kCharaPartsFirst || index > kCharaPartsLast) return nullptr;
  // Four parts share a character slot: index 1761 gives 5 / 4 = 1, the entry of CharaSlot 2.
  return &CharaPrevParts[static_cast<size_t>((index - kCharaPartsFirst) / 4)];
}

void SetPart(int index, int16_t width, int16_t height, int16_t x, int16_t y, int32_t slot, int16_t srcX,
             int16_t srcY) {
  if (PartRecord* p = GetPart(index)) SetPartRecord(*p, width, height, x, y, slot, srcX, srcY);
}

void SetPartRecord(PartRecord& record, int16_t width, int16_t height, int16_t x, int16_t y, int32_t slot,
                   int16_t srcX, int16_t srcY) {
  PartRecord* p = &record;
  // Fields not set below keep their old values, a running animation included; call ClearPart first
  // where they must be 0.
  p->used = 1;
  p->effect = 0;
  p->delay = 0;
  p->busy = 0;
  p->x = x;
  p->y = y;
  p->srcX = srcX;
  p->srcY = srcY;
  p->width = width;
  p->height = height;
  p->A = p->R = p->G = p->B = 255;
  p->pivotX = width / 2;  // rounded toward zero, also for negative sizes
  p->pivotY = height / 2;
  p->scaleX = 100.0f;
  p->scaleY = 100.0f;
  p->angle = 0;
  p->slot = slot;
}

LayerTint GetLayerTint(int index) {
  // Stays -1 for a part of no layer, which LayerTintIn answers with opaque white.
  int group = -1;
  if (index == BackgroundPart) group = 0;
  else if (index >= kCharaSlot1First && index < kCharaSlot2First) group = 1;
  else if (index >= kCharaSlot2First && index < kCharaSlot3First) group = 2;
  else if (index >= kCharaSlot3First && index <= kCharaPartsLast) group = 3;
  else if (index == OverlayPicturePart) group = 4;
  return LayerTintIn(PartsLinks().LayerTints, group);
}

LayerTint LayerTintIn(const uint8_t* tints, int layer) {
  // Tested before tints is touched, so the pointer is not read for such a layer.
  if (layer < 0 || layer > 4) return LayerTint{255, 255, 255, 255};
  // Four bytes a layer: layer 2 starts at byte 8.
  const uint8_t* t = tints + 4 * layer;
  return LayerTint{t[0], t[1], t[2], t[3]};
}

}  // namespace velmora
