// The compiled script format: 4-byte cells whose first byte is the kind, read little-endian.
#pragma once
#include <cstdint>
#include <cstring>

namespace velmora {

// Cell kinds (byte 0 of every cell).
enum CellKind : uint8_t {
  InstructionCell = 0xA1,  // byte 1 opcode, bytes 2-3 u16 id
  EffectClause = 0xA2,     // bytes 2-3 u16 kind (transition kind or sound play mode)
  LiteralCell = 0xA7,      // bytes 2-3 u16 value (second operand of bg_movie only)
  NameBlockHead = 0xA8,    // bytes 2-3 u16 id
  NameBlockEnd = 0xA9,
  MessageBlockHead = 0xAA,  // bytes 2-3 u16 id (the read-mark bit)
  MessageBlockEnd = 0xAB,
  LabelCell = 0xAC,      // bytes 1-3 24-bit byte offset into the current script
  ImmediateCell = 0xAD,  // byte 1 is 0, bytes 2-3 i16
  LocalVarCell = 0xAE,   // bytes 2-3 u16 index into VmStateBlock.Locals
  GlobalVarCell = 0xAF,  // bytes 2-3 u16 index into SystemDataBlock.Globals
  ExprOpenBracket = 0xB0,
  ExprCloseBracket = 0xB1,
  ExprAdd = 0xB2,
  ExprSubtract = 0xB3,
  ExprMultiply = 0xB4,
  ExprDivide = 0xB5,
  ExprLogicalAnd = 0xB6,
  ExprLogicalOr = 0xB7,
  ExprGreaterEqual = 0xB8,
  ExprGreater = 0xB9,
  ExprLessEqual = 0xBA,
  ExprLess = 0xBB,
  ExprEqual = 0xBC,
  ExprNotEqual = 0xBD,
  StringOperandHead = 0xBE,
  StringOperandEnd = 0xBF,
};

constexpr uint32_t kCellSize = 4;
constexpr uint32_t kOpcodeCount = 159;
constexpr uint32_t kLocalCount = 256;
constexpr uint32_t kGlobalCount = 96;
// Work buffer of one expression run, in cells.
constexpr uint32_t kExprBufferCells = 256;
// The unit count of a text operand word has 8 bits.
constexpr uint32_t kMaxTextOperandUnits = 255;

constexpr bool IsExpressionKind(uint8_t kind) { return kind >= ImmediateCell && kind <= ExprNotEqual; }
constexpr bool IsValueKind(uint8_t kind) { return kind >= ImmediateCell && kind <= GlobalVarCell; }
constexpr bool IsStatementKind(uint8_t kind) {
  return kind == InstructionCell || kind == NameBlockHead || kind == MessageBlockHead;
}
constexpr bool IsTextHeadKind(uint8_t kind) {
  return kind == NameBlockHead || kind == MessageBlockHead || kind == StringOperandHead;
}
// The end kind that closes a text block of the given head kind (0 for any other kind).
constexpr uint8_t TextEndKind(uint8_t head) {
  return head == NameBlockHead ? NameBlockEnd
         : head == MessageBlockHead ? MessageBlockEnd
         : head == StringOperandHead ? StringOperandEnd
                                     : 0;
}

inline uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline void WriteU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Cell helpers over a cell held as its little-endian u32.
constexpr uint8_t CellKindOf(uint32_t cell) { return static_cast<uint8_t>(cell); }
constexpr uint16_t CellU16(uint32_t cell) { return static_cast<uint16_t>(cell >> 16); }
constexpr int16_t CellI16(uint32_t cell) { return static_cast<int16_t>(static_cast<uint16_t>(cell >> 16)); }
constexpr uint32_t CellLabel(uint32_t cell) { return cell >> 8; }
constexpr uint32_t MakeImmediate(int32_t value) {
  return ImmediateCell | (static_cast<uint32_t>(static_cast<uint16_t>(value)) << 16);
}

}  // namespace velmora
