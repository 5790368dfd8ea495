// The translation of SDL's scancodes into the keyboard scan codes of key_codes.h.
#pragma once
#include <cstdint>

namespace velmora {

// 0 for a key without a scan code of its own.
uint8_t ScanCodeFromSdl(int sdl_scancode);

}  // namespace velmora
