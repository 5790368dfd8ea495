// The parts table: the 1,770 records that describe the whole visible scene, their index map,
// SetPart and the colour lookup of the stage layers.
#pragma once
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "graphics/part_indices.h"

namespace velmora {

// One drawable of the scene. Stored byte for byte inside the saved interpreter state and in the
// parts snapshots, so every offset (reserved bytes included) is part of the file format.
struct PartRecord {
  uint8_t used;          // 1 = live and drawn; a freed record is zeroed whole
  uint8_t effect;        // PartEffect kind 0-21
  uint16_t delay;        // glyph parts: frames still to wait before the glyph shows
  uint16_t busy;         // 1 while an effect runs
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
  int16_t P[8];          // effect parameters, meaning per effect kind
  uint8_t reserved26[2];
  int32_t pivotX;        // centre of zoom and rotation, relative to x
  int32_t pivotY;
  float scaleX;          // percent, 100.0 = unscaled
  float scaleY;
  uint16_t angle;        // degrees, clockwise on screen
  uint8_t reserved3A[2];
  int32_t slot;          // visual slot; 0 for fills and glyphs
  uint8_t drawPending;   // 1 = draw from slot + 32
  uint8_t zoomActive;
  int16_t zoomFrames;
  int16_t zoomTargetX;
  int16_t zoomTargetY;
  uint8_t reserved48[4];
  float zoomStepX;
  float zoomStepY;
  uint8_t rotateActive;
  uint8_t reserved55;
  int16_t rotateFrames;
  int16_t rotateFrom;
  int16_t rotateTo;
  int16_t rotateCounter;
  uint8_t moveActive;
  uint8_t reserved5F;
  int16_t moveFrames;
  int16_t moveFromX;
  int16_t moveToX;
  int16_t moveFromY;
  int16_t moveToY;
  int16_t moveCounter;
  uint16_t moveRepeat;   // 0 = the move ends at its target; otherwise it starts over
  uint8_t reserved6E[2];
  uint16_t glyphChar;
  uint8_t reserved72[2];
  int32_t glyphSize;
  int32_t glyphFace;
};

static_assert(std::endian::native == std::endian::little, "stored records are little-endian");
static_assert(sizeof(float) == 4);
static_assert(sizeof(PartRecord) == 124);
static_assert(offsetof(PartRecord, used) == 0x00);
static_assert(offsetof(PartRecord, effect) == 0x01);
static_assert(offsetof(PartRecord, delay) == 0x02);
static_assert(offsetof(PartRecord, busy) == 0x04);
static_assert(offsetof(PartRecord, x) == 0x06);
static_assert(offsetof(PartRecord, y) == 0x08);
static_assert(offsetof(PartRecord, srcX) == 0x0A);
static_assert(offsetof(PartRecord, srcY) == 0x0C);
static_assert(offsetof(PartRecord, width) == 0x0E);
static_assert(offsetof(PartRecord, height) == 0x10);
static_assert(offsetof(PartRecord, A) == 0x12);
static_assert(offsetof(PartRecord, R) == 0x13);
static_assert(offsetof(PartRecord, G) == 0x14);
static_assert(offsetof(PartRecord, B) == 0x15);
static_assert(offsetof(PartRecord, P) == 0x16);
static_assert(offsetof(PartRecord, reserved26) == 0x26);
static_assert(offsetof(PartRecord, pivotX) == 0x28);
static_assert(offsetof(PartRecord, pivotY) == 0x2C);
static_assert(offsetof(PartRecord, scaleX) == 0x30);
static_assert(offsetof(PartRecord, scaleY) == 0x34);
static_assert(offsetof(PartRecord, angle) == 0x38);
static_assert(offsetof(PartRecord, reserved3A) == 0x3A);
static_assert(offsetof(PartRecord, slot) == 0x3C);
static_assert(offsetof(PartRecord, drawPending) == 0x40);
static_assert(offsetof(PartRecord, zoomActive) == 0x41);
static_assert(offsetof(PartRecord, zoomFrames) == 0x42);
static_assert(offsetof(PartRecord, zoomTargetX) == 0x44);
static_assert(offsetof(PartRecord, zoomTargetY) == 0x46);
static_assert(offsetof(PartRecord, reserved48) == 0x48);
static_assert(offsetof(PartRecord, zoomStepX) == 0x4C);
static_assert(offsetof(PartRecord, zoomStepY) == 0x50);
static_assert(offsetof(PartRecord, rotateActive) == 0x54);
static_assert(offsetof(PartRecord, reserved55) == 0x55);
static_assert(offsetof(PartRecord, rotateFrames) == 0x56);
static_assert(offsetof(PartRecord, rotateFrom) == 0x58);
static_assert(offsetof(PartRecord, rotateTo) == 0x5A);
static_assert(offsetof(PartRecord, rotateCounter) == 0x5C);
static_assert(offsetof(PartRecord, moveActive) == 0x5E);
static_assert(offsetof(PartRecord, reserved5F) == 0x5F);
static_assert(offsetof(PartRecord, moveFrames) == 0x60);
static_assert(offsetof(PartRecord, moveFromX) == 0x62);
static_assert(offsetof(PartRecord, moveToX) == 0x64);
static_assert(offsetof(PartRecord, moveFromY) == 0x66);
static_assert(offsetof(PartRecord, moveToY) == 0x68);
static_assert(offsetof(PartRecord, moveCounter) == 0x6A);
static_assert(offsetof(PartRecord, moveRepeat) == 0x6C);
static_assert(offsetof(PartRecord, reserved6E) == 0x6E);
static_assert(offsetof(PartRecord, glyphChar) == 0x70);
static_assert(offsetof(PartRecord, reserved72) == 0x72);
static_assert(offsetof(PartRecord, glyphSize) == 0x74);
static_assert(offsetof(PartRecord, glyphFace) == 0x78);

using PartsTableArray = std::array<PartRecord, kPartCount>;

// The one table, alive for the whole run; zero at start-up.
extern PartsTableArray PartsTable;
// Copies of each character slot's picture part taken before the slot's picture changes
// (entry 0 for CharaSlot 1, 1 for 2, 2 for 3). Memory only.
extern std::array<PartRecord, 3> CharaPrevParts;

// The quakes' displacement of a background or character part (1756-1769). It is drawn on top of
// the part's own x and y and never written into them, so every record, rest position and
// rebuild holds the places a command gave, whatever a shake does. Memory only.
struct PartShift {
  int16_t dx = 0;
  int16_t dy = 0;
};
// The displacement of part `index`; nullptr outside 1756-1769.
PartShift* PartShakeShift(int index);
// Where part `index` is drawn: its x and y with the displacement on top (16-bit, wrapping).
int16_t ShownX(int index);
int16_t ShownY(int index);
// Every displacement back to 0.
void ClearPartShakeShifts();

// Zeroes every byte of the table, and every displacement.
void ClearPartsTable();
// Zeroes one record (nothing for an index outside the table).
void ClearPart(int index);
// The record, or nullptr for an index outside 0-1769.
PartRecord* GetPart(int index);

// The CharaPrevParts entry of a character part (1756-1767), or nullptr for any other index.
PartRecord* CharaPrevPartOf(int index);

// used = 1, effect 0, no delay, idle, the rectangle and slot given, opaque white, the pivot at the
// centre, unscaled and unrotated. P0-P7, drawPending, the animations and the glyph fields stay.
void SetPart(int index, int16_t width, int16_t height, int16_t x, int16_t y, int32_t slot, int16_t srcX,
             int16_t srcY);
// The same on a record of its own (a layer record's part in the look-ahead's stage).
void SetPartRecord(PartRecord& record, int16_t width, int16_t height, int16_t x, int16_t y, int32_t slot,
                   int16_t srcX, int16_t srcY);

struct LayerTint {
  uint8_t A, R, G, B;
};

// The tint of stage layer `layer` (0 background, 1-3 the character slots, 4 the overlay) in a
// block of five A, R, G, B (VmStateBlock.LayerTints); opaque white for any other layer.
LayerTint LayerTintIn(const uint8_t* tints, int layer);
// The A, R, G, B that a stage layer's parts return to (LayerTintIn over the linked tints): 1769
// background, 1756-1767 the character slots, 1753 the overlay; opaque white for every other index.
LayerTint GetLayerTint(int index);

}  // namespace velmora
