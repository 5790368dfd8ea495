// Message layout: a UTF-16 text with markup becomes one glyph part per visible character in a
// glyph pool of the parts table, with its position, colour, size and appearance delay, broken
// into lines by the Japanese line-breaking rules. The same rules, without glyphs, measure text.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "graphics/parts_table.h"
#include "text/kinsoku.h"

namespace velmora {

class CTextManager;

// Results of a layout or a measure: 0 ok, 1-4 a markup error (the tag's log line says which).
using LayoutResult = int32_t;

inline constexpr int32_t kGlyphPoolSize = 640;
inline constexpr int32_t MessageGlyphPool = kMessageGlyphPoolFirst;  // 712-1351, mode 0
inline constexpr int32_t SystemGlyphPool = kSystemGlyphPoolFirst;    // 64-703, mode 1
// The text after escape expansion holds at most this many units (its zero not counted).
inline constexpr size_t kLayoutTextUnits = 2049;
// A ruby token holds at most this many units.
inline constexpr size_t kMarkupTokenUnits = 255;
// Sizes a size tag may ask for: a larger cell leaves the atlas room for only a handful of glyphs.
inline constexpr int32_t kMaxMarkupSize = 255;

struct TextPoint {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const TextPoint&) const = default;
};

// The layout state kept between calls.
struct MessageLayoutState {
  TextPoint TextEndPos;           // where the last laid-out text ended
  TextPoint NvlRunEnd;            // full-screen text: pen x after the last glyph, and its y
  int32_t NvlTextHeight = 0;      // full-screen text: height laid out on the page so far
  int32_t HangingIndentActive = 0;  // the message began with an opening bracket
};
// The game's copy, read and reset by the message display, the full-screen text and the rebuild.
extern MessageLayoutState TextLayoutState;

// What a layout reads and writes besides its arguments. The message display fills it from
// VmState, the interpreter flags, the backlog and SystemDataBlock.
struct MessageLayoutEnv {
  CTextManager* TextManager = nullptr;     // its size and face; size tags change them
  PartRecord* Parts = nullptr;             // the parts table (kPartCount records)
  uint16_t* MessageGlyphCount = nullptr;   // VmStateBlock.MessageGlyphCount
  uint16_t* SystemGlyphCount = nullptr;    // VmStateBlock.SystemGlyphCount
  const char16_t* EscapeName1 = nullptr;   // VmStateBlock.EscapeName1 (8 units)
  const char16_t* EscapeName2 = nullptr;   // VmStateBlock.EscapeName2 (8 units)
  int32_t NvlMode = 0;                     // VmStateBlock.NvlMode
  int32_t TextState = 0;                   // VmStateBlock.TextState
  bool TextContinueOnce = false;
  bool BacklogOpen = false;                // CHistory.BacklogOpen: text shows at once
  bool PunctuationPause = false;           // SystemDataBlock.PunctuationPause
  MessageLayoutState* State = &TextLayoutState;
};

// Lays out `text` (`length` units, or up to its zero when length <= 0) in the message pool
// (mode 0) or the system pool (mode 1), the pen starting at (x, y) with lines wrapping at
// x + width and text stopping at y + height, in colour `argb`, `speed` thousandths of a frame
// between glyphs, each line centred in the box when `centre` is not 0.
LayoutResult LayoutMessageText(const MessageLayoutEnv& env, int32_t mode, const char16_t* text, int32_t length,
                               int32_t x, int32_t y, int32_t width, int32_t height, uint32_t argb, int32_t speed,
                               int32_t centre);
// The same for a text of exactly the view's units (an empty view is an empty text, never the
// units that happen to follow it).
inline LayoutResult LayoutMessageText(const MessageLayoutEnv& env, int32_t mode, std::u16string_view text,
                                      int32_t x, int32_t y, int32_t width, int32_t height, uint32_t argb,
                                      int32_t speed, int32_t centre) {
  return LayoutMessageText(env, mode, text.empty() ? u"" : text.data(), static_cast<int32_t>(text.size()), x, y,
                           width, height, argb, speed, centre);
}

// What a measure reads: a copy of the font's size and cell width and of the interpreter state,
// so it runs on the look-ahead thread without touching the text manager.
struct MeasureEnv {
  int32_t FontSize = 24;
  int32_t MaxCharWidth = 24;
  int32_t NvlMode = 0;
  int32_t TextState = 0;
  const char16_t* EscapeName1 = nullptr;
  const char16_t* EscapeName2 = nullptr;
};
MeasureEnv MeasureEnvOf(const CTextManager& text);

// The text in the message area (pen at (74, 444), 648 wide, stopping at y 604), no glyphs:
// out = left (74), top (444), the furthest pen x and the final pen y.
LayoutResult MeasureMessageText(const MeasureEnv& env, int32_t out[4], const char16_t* text, int32_t length);
inline LayoutResult MeasureMessageText(const MeasureEnv& env, int32_t out[4], std::u16string_view text) {
  return MeasureMessageText(env, out, text.empty() ? u"" : text.data(), static_cast<int32_t>(text.size()));
}

// Writes glyph part `index`: a fresh record, used, the character, colour, pen position, delay
// (clamped to 0..65535), width and height the size, the size and face. Returns the part.
PartRecord* SetGlyphPart(PartRecord* parts, int32_t index, char16_t c, uint32_t argb, int32_t x, int32_t y,
                         int32_t delay, int32_t size, int32_t face);
// Clears the used flag of system glyph parts 64 + start to 64 + end - 1.
void HideSystemGlyphParts(PartRecord* parts, int32_t start, int32_t end);

// "\1" and "\2" become the escape names (up to their zero, at most 8 units), "\s" a space; any
// other backslash and the character after it are dropped, a trailing lone one too. The result
// is cut at kLayoutTextUnits.
std::u16string ExpandMessageEscapes(const char16_t* text, int32_t length, const char16_t* name1,
                                    const char16_t* name2);

}  // namespace velmora
