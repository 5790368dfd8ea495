// Sine, cosine (degrees 0-359, value x 65536) and tangent (degrees 0-30, value x 100) tables.
#pragma once
#include <array>
#include <cstdint>

namespace velmora {

extern const std::array<int32_t, 360> SineTable;
extern const std::array<int32_t, 360> CosineTable;
extern const std::array<int32_t, 31> TangentTable;

}  // namespace velmora
