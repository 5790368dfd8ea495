// The Japanese line-breaking classes: what may not start a line, what may hang past the right
// margin, and the opening brackets that may not end one.
#pragma once
#include <cstdint>

namespace velmora {

enum KinsokuClass : int32_t {
  KinsokuNone = 0,     // breaks anywhere
  KinsokuNoStart = 1,  // must not start a line
  KinsokuHang = 3,     // must not start a line and may hang past the right margin
};

KinsokuClass GetKinsokuClass(char16_t c);
bool IsOpeningBracket(char16_t c);

}  // namespace velmora
