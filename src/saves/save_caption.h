// The caption that saves of a state show: 24 units in the state, with no terminating zero when
// all 24 are used, so every reader goes through SaveCaptionOf.
#pragma once
#include <cstddef>
#include <string_view>

#include "base/ustring.h"
#include "script/vm_state.h"

namespace velmora {

constexpr size_t kSaveCaptionUnits = sizeof(VmStateBlock::SaveCaption) / sizeof(char16_t);
static_assert(kSaveCaptionUnits == 24);

// The caption of `state`: up to its first zero, at most 24 units.
inline std::u16string_view SaveCaptionOf(const VmStateBlock& state) {
  return std::u16string_view(state.SaveCaption, BoundedLength(state.SaveCaption, kSaveCaptionUnits));
}

}  // namespace velmora
