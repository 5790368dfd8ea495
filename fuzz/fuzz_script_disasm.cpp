// Fuzzes the disassembler: any input is shown as text that assembles back to the same bytes.
#include <cstdint>
#include <vector>

#include "asm/assembler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::string text = velmora::assembler::Disassemble(data, size);
  auto r = velmora::assembler::AssembleText(text);
  if (!r.Ok || r.Scripts.size() != 1) __builtin_trap();
  const auto& b = r.Scripts[0].Bytes;
  if (b.size() != size || !std::equal(b.begin(), b.end(), data)) __builtin_trap();
  return 0;
}
