// Cell constants and helpers shared by the assembler and the disassembler (tool side only).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velmora::assembler {

enum : uint8_t {
  kInstruction = 0xA1,
  kClause = 0xA2,
  kLiteral = 0xA7,
  kNameHead = 0xA8,
  kNameEnd = 0xA9,
  kMessageHead = 0xAA,
  kMessageEnd = 0xAB,
  kLabel = 0xAC,
  kImmediate = 0xAD,
  kLocal = 0xAE,
  kGlobal = 0xAF,
  kOpen = 0xB0,
  kClose = 0xB1,
  kAdd = 0xB2,
  kSub = 0xB3,
  kMul = 0xB4,
  kDiv = 0xB5,
  kAnd = 0xB6,
  kOr = 0xB7,
  kGe = 0xB8,
  kGt = 0xB9,
  kLe = 0xBA,
  kLt = 0xBB,
  kEq = 0xBC,
  kNe = 0xBD,
  kStringHead = 0xBE,
  kStringEnd = 0xBF,
};

inline uint8_t CellKind(uint32_t cell) { return static_cast<uint8_t>(cell); }
inline uint32_t Imm(int32_t v) { return kImmediate | (static_cast<uint32_t>(static_cast<uint16_t>(v)) << 16); }
inline uint8_t TextEnd(uint8_t head) {
  return head == kNameHead ? kNameEnd : head == kMessageHead ? kMessageEnd : kStringEnd;
}
inline bool IsExprKind(uint8_t k) { return k >= kImmediate && k <= kNe; }
inline bool IsValueCellKind(uint8_t k) { return k >= kImmediate && k <= kGlobal; }

// True when the expression cells form a well-formed infix expression.
bool CheckGrammar(const std::vector<uint32_t>& cells);
// The body of a string literal (between the quotes) to UTF-16 units: UTF-8 text with the escapes
// \n \t \r \" \\ and \uXXXX (one UTF-16 unit, lone surrogates allowed).
bool DecodeString(const std::string& body, std::u16string* out);

}  // namespace velmora::assembler
