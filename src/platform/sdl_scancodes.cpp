// SDL scancode to keyboard scan code table.
#include "platform/sdl_scancodes.h"

#include <SDL.h>

#include <array>

#include "platform/key_codes.h"

namespace velmora {
namespace {

// Translates an SDL scancode into a one-byte scan code by a single array lookup. BuildTable
// spreads a list of pairs over an array indexed by SDL scancode; ScanCodeFromSdl has it built on
// its first call and keeps it for the rest of the program. Nothing changes the table after that,
// so lookups need no lock. A key missing from the list and a number outside the array both come
// back as 0, which leaves callers one value to test for.
std::array<uint8_t, SDL_NUM_SCANCODES> BuildTable() {
  // The empty braces set each entry to 0, and that is what makes an unlisted key read as having no
  // code; without them the local array would start with indeterminate bytes.
  std::array<uint8_t, SDL_NUM_SCANCODES> t{};
  // The order of the pairs is free, because each one fills the slot of its own scancode; if a
  // scancode were listed twice, the later pair would win. SDL scancodes name key positions rather
  // than the letters printed on them, so the result does not follow the user's keyboard layout.
  // The digits 1 to 9 map to the digit plus one, as 5 to 0x06.
  const struct {
    SDL_Scancode sdl;
    uint8_t code;
  } pairs[] = {
      {SDL_SCANCODE_ESCAPE, kKeyEscape},
      {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04}, {SDL_SCANCODE_4, 0x05},
      {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08}, {SDL_SCANCODE_8, 0x09},
      {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, kKey0},
      {SDL_SCANCODE_MINUS, kKeyMinus}, {SDL_SCANCODE_EQUALS, kKeyEquals},
      {SDL_SCANCODE_BACKSPACE, kKeyBackspace}, {SDL_SCANCODE_TAB, kKeyTab},
      {SDL_SCANCODE_Q, kKeyQ}, {SDL_SCANCODE_W, kKeyW}, {SDL_SCANCODE_E, kKeyE}, {SDL_SCANCODE_R, kKeyR},
      {SDL_SCANCODE_T, kKeyT}, {SDL_SCANCODE_Y, kKeyY}, {SDL_SCANCODE_U, kKeyU}, {SDL_SCANCODE_I, kKeyI},
      {SDL_SCANCODE_O, kKeyO}, {SDL_SCANCODE_P, kKeyP},
      {SDL_SCANCODE_LEFTBRACKET, kKeyLeftBracket}, {SDL_SCANCODE_RIGHTBRACKET, kKeyRightBracket},
      {SDL_SCANCODE_RETURN, kKeyReturn}, {SDL_SCANCODE_LCTRL, kKeyLeftControl},
      {SDL_SCANCODE_A, kKeyA}, {SDL_SCANCODE_S, kKeyS}, {SDL_SCANCODE_D, kKeyD}, {SDL_SCANCODE_F, kKeyF},
      {SDL_SCANCODE_G, kKeyG}, {SDL_SCANCODE_H, kKeyH}, {SDL_SCANCODE_J, kKeyJ}, {SDL_SCANCODE_K, kKeyK},
      {SDL_SCANCODE_L, kKeyL},
      {SDL_SCANCODE_SEMICOLON, kKeySemicolon}, {SDL_SCANCODE_APOSTROPHE, kKeyApostrophe},
      {SDL_SCANCODE_GRAVE, kKeyGrave}, {SDL_SCANCODE_LSHIFT, kKeyLeftShift},
      {SDL_SCANCODE_BACKSLASH, kKeyBackslash},
      {SDL_SCANCODE_Z, kKeyZ}, {SDL_SCANCODE_X, kKeyX}, {SDL_SCANCODE_C, kKeyC}, {SDL_SCANCODE_V, kKeyV},
      {SDL_SCANCODE_B, kKeyB}, {SDL_SCANCODE_N, kKeyN}, {SDL_SCANCODE_M, kKeyM},
      {SDL_SCANCODE_COMMA, kKeyComma}, {SDL_SCANCODE_PERIOD, kKeyPeriod}, {SDL_SCANCODE_SLASH, kKeySlash},
      {SDL_SCANCODE_RSHIFT, kKeyRightShift}, {SDL_SCANCODE_KP_MULTIPLY, kKeyMultiply},
      {SDL_SCANCODE_LALT, kKeyLeftAlt}, {SDL_SCANCODE_SPACE, kKeySpace},
      {SDL_SCANCODE_CAPSLOCK, kKeyCapsLock},
      {SDL_SCANCODE_F1, kKeyF1}, {SDL_SCANCODE_F2, kKeyF2}, {SDL_SCANCODE_F3, kKeyF3}, {SDL_SCANCODE_F4, kKeyF4},
      {SDL_SCANCODE_F5, kKeyF5}, {SDL_SCANCODE_F6, kKeyF6}, {SDL_SCANCODE_F7, kKeyF7}, {SDL_SCANCODE_F8, kKeyF8},
      {SDL_SCANCODE_F9, kKeyF9}, {SDL_SCANCODE_F10, kKeyF10},
      {SDL_SCANCODE_NUMLOCKCLEAR, kKeyNumLock}, {SDL_SCANCODE_SCROLLLOCK, kKeyScrollLock},
      {SDL_SCANCODE_KP_7, kKeyNumPad7}, {SDL_SCANCODE_KP_8, kKeyNumPad8}, {SDL_SCANCODE_KP_9, kKeyNumPad9},
      {SDL_SCANCODE_KP_MINUS, kKeySubtract},
      {SDL_SCANCODE_KP_4, kKeyNumPad4}, {SDL_SCANCODE_KP_5, kKeyNumPad5}, {SDL_SCANCODE_KP_6, kKeyNumPad6},
      {SDL_SCANCODE_KP_PLUS, kKeyAdd},
      {SDL_SCANCODE_KP_1, kKeyNumPad1}, {SDL_SCANCODE_KP_2, kKeyNumPad2}, {SDL_SCANCODE_KP_3, kKeyNumPad3},
      {SDL_SCANCODE_KP_0, kKeyNumPad0}, {SDL_SCANCODE_KP_PERIOD, kKeyDecimal},
      {SDL_SCANCODE_NONUSBACKSLASH, kKeyOem102},
      {SDL_SCANCODE_F11, kKeyF11}, {SDL_SCANCODE_F12, kKeyF12},
      {SDL_SCANCODE_F13, kKeyF13}, {SDL_SCANCODE_F14, kKeyF14}, {SDL_SCANCODE_F15, kKeyF15},
      {SDL_SCANCODE_INTERNATIONAL2, kKeyKana}, {SDL_SCANCODE_INTERNATIONAL1, kKeyRo},
      {SDL_SCANCODE_INTERNATIONAL4, kKeyConvert}, {SDL_SCANCODE_INTERNATIONAL5, kKeyNoConvert},
      {SDL_SCANCODE_INTERNATIONAL3, kKeyYen},
      {SDL_SCANCODE_KP_EQUALS, kKeyNumPadEquals}, {SDL_SCANCODE_KP_ENTER, kKeyNumPadEnter},
      {SDL_SCANCODE_RCTRL, kKeyRightControl}, {SDL_SCANCODE_KP_DIVIDE, kKeyDivide},
      {SDL_SCANCODE_PRINTSCREEN, kKeySysRq}, {SDL_SCANCODE_RALT, kKeyRightAlt},
      {SDL_SCANCODE_PAUSE, kKeyPause},
      {SDL_SCANCODE_HOME, kKeyHome}, {SDL_SCANCODE_UP, kKeyUp}, {SDL_SCANCODE_PAGEUP, kKeyPageUp},
      {SDL_SCANCODE_LEFT, kKeyLeft}, {SDL_SCANCODE_RIGHT, kKeyRight}, {SDL_SCANCODE_END, kKeyEnd},
      {SDL_SCANCODE_DOWN, kKeyDown}, {SDL_SCANCODE_PAGEDOWN, kKeyPageDown},
      {SDL_SCANCODE_INSERT, kKeyInsert}, {SDL_SCANCODE_DELETE, kKeyDelete},
      {SDL_SCANCODE_LGUI, kKeyLeftWindows}, {SDL_SCANCODE_RGUI, kKeyRightWindows},
      {SDL_SCANCODE_APPLICATION, kKeyApps},
  };
  // The pair for SDL_SCANCODE_5 stores 0x06 at that index, which is what a later lookup of the key
  // returns. Indexing is unchecked, so a listed scancode must lie below SDL_NUM_SCANCODES.
  for (const auto& p : pairs) t[p.sdl] = p.code;
  return t;
}

}  // namespace

uint8_t ScanCodeFromSdl(int sdl_scancode) {
  // A local static is initialised once even when several threads make the first call together, and
  // building it on demand avoids depending on the order in which globals start up.
  static const std::array<uint8_t, SDL_NUM_SCANCODES> table = BuildTable();
  // The test has to precede the cast below: -1 turned into size_t would become a huge index.
  // SDL_NUM_SCANCODES itself is already one past the last entry, so it gives 0 as well.
  if (sdl_scancode < 0 || sdl_scancode >= SDL_NUM_SCANCODES) return 0;
  return table[static_cast<size_t>(sdl_scancode)];
}

}  // namespace velmora
