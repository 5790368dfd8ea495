// The line-breaking tables.
#include "text/kinsoku.h"

#include <algorithm>
#include <array>

namespace velmora {
namespace {

// Closing punctuation that may hang: " ' ) , . > ] } ’ ” 、 。 〉 》 」 』 】 〕 ゛ ゜ ） ， ． ］ ｝
constexpr std::array<char16_t, 25> kHang = {
    0x0022, 0x0027, 0x0029, 0x002C, 0x002E, 0x003E, 0x005D, 0x007D, 0x2019, 0x201D, 0x3001, 0x3002, 0x3009,
    0x300B, 0x300D, 0x300F, 0x3011, 0x3015, 0x309B, 0x309C, 0xFF09, 0xFF0C, 0xFF0E, 0xFF3D, 0xFF5D};
// Marks and small kana: ! ? ♪ 々 ぁぃぅぇぉっゃゅょゎ ァィゥェォッャュョヮヵヶ ー ！ ？
constexpr std::array<char16_t, 29> kNoStart = {
    0x0021, 0x003F, 0x266A, 0x3005, 0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308E,
    0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30F5, 0x30F6, 0x30FC, 0xFF01,
    0xFF1F};
// ( < [ { ‘ “ 〈 《 「 『 【 〔 （ ［ ｛
constexpr std::array<char16_t, 15> kOpening = {0x0028, 0x003C, 0x005B, 0x007B, 0x2018, 0x201C, 0x3008, 0x300A,
                                                0x300C, 0x300E, 0x3010, 0x3014, 0xFF08, 0xFF3B, 0xFF5B};

// A plain scan, so the tables need no sorting; N is deduced, which lets one function serve all
// three lengths.
template <size_t N>
constexpr bool In(const std::array<char16_t, N>& table, char16_t c) {
  return std::find(table.begin(), table.end(), c) != table.end();
}

}  // namespace

// Opening brackets are in neither table and come out as KinsokuNone, so a caller that treats them
// differently must ask IsOpeningBracket first. For example 」 gives KinsokuHang, っ gives
// KinsokuNoStart, and both 「 and あ give KinsokuNone.
KinsokuClass GetKinsokuClass(char16_t c) {
  if (In(kHang, c)) return KinsokuHang;
  if (In(kNoStart, c)) return KinsokuNoStart;
  return KinsokuNone;
}

// Independent of the classes above: it concerns the end of a line, they concern its start.
bool IsOpeningBracket(char16_t c) { return In(kOpening, c); }

}  // namespace velmora
