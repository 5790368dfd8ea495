// Message layout and markup, and the measure that shares its rules.
#include "text/message_layout.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/log.h"
#include "text/markup_scanner.h"
#include "text/text_manager.h"

namespace velmora {

// Turns a message into positioned glyph parts, or measures it by the same line-breaking rules.
// Escapes are first expanded into a fixed buffer; a LayoutRun then walks it, handles breaks and
// tags itself, and passes other characters through a look-ahead to Place, which emits the glyph,
// moves the pen and wraps. The layout reads and updates the state behind env.State, which carries
// the hanging indent and the end position from one call to the next. A measuring run writes no
// parts and leaves the font alone.
MessageLayoutState TextLayoutState;

namespace {

constexpr char16_t kStressMark = u'\u30FB';
constexpr size_t kWorkUnits = kLayoutTextUnits + 1;

// A null name counts as empty, and a name without a zero in its first 8 units is cut there.
size_t NameLength(const char16_t* name) {
  size_t n = 0;
  if (name)
    while (n < 8 && name[n] != 0) ++n;
  return n;
}

// Expands the escapes into `out` (kWorkUnits units, always zero-terminated); returns the length.
size_t ExpandInto(const char16_t* text, int32_t length, const char16_t* name1, const char16_t* name2,
                  char16_t* out) {
  size_t n = 0;
  auto put = [&](char16_t c) {
    if (n < kLayoutTextUnits) out[n++] = c;
  };
  if (text) {
    // A length of zero or less means the text is read up to its terminating zero.
    const size_t limit = length > 0 ? static_cast<size_t>(length) : SIZE_MAX;
    for (size_t i = 0; i < limit && text[i] != 0 && n < kLayoutTextUnits; ++i) {
      if (text[i] != u'\\') {
        put(text[i]);
        continue;
      }
      // A backslash at the very end has no character to take with it: it is dropped alone.
      if (i + 1 >= limit || text[i + 1] == 0) break;
      // Takes the escaped character along with the backslash. Escapes other than 1, 2 and s vanish
      // whole, so "a\nb" becomes "ab" and a doubled backslash leaves nothing.
      const char16_t e = text[++i];
      if (e == u'1' || e == u'2') {
        const char16_t* name = e == u'1' ? name1 : name2;
        for (size_t k = 0, m = NameLength(name); k < m; ++k) put(name[k]);
      } else if (e == u's') {
        put(u' ');
      }
    }
  }
  out[n] = 0;
  return n;
}

int32_t ClampDelay(double d) {
  // Written as a negation so that NaN gives 0 too. The upper limit is what the 16-bit delay of a
  // part can hold; fractions are cut, so 1.5 becomes 1.
  if (!(d > 0)) return 0;
  if (d >= 65535.0) return 65535;
  return static_cast<int32_t>(d);
}

// One call of the layout or the measure: the per-call state and the rules they share.
class LayoutRun {
 public:
  // The cursor points into `buffer`, which must outlive the run.
  LayoutRun(bool measuring, const char16_t* buffer) : measuring_(measuring), cur_(MakeMarkupCursor(buffer)) {}

  // Shared set-up.
  bool measuring_;
  MarkupCursor cur_;
  int32_t size_ = 24;
  int32_t baseSize_ = 24;     // measure: the size its cell width belongs to
  int32_t baseCellWidth_ = 24;
  int32_t penX_ = 0, penY_ = 0, startY_ = 0, bottom_ = 0;
  int32_t leftMargin_ = 0, indent_ = 0, boxWidth_ = 0;
  // half_ is half the size the line began with and lineHeight_ one and a half times it; a size tag
  // may raise lineHeight_ for the current line.
  int32_t half_ = 12, lineHeight_ = 36;
  int32_t placed_ = 0;
  int32_t textState_ = 0;
  int32_t breakState_ = 0;  // 0 normal, 1 just wrapped, 2 just broken by "||"
  // Set by a closed size tag and cleared by the next placed character, ruby group or line break;
  // while set, no mark is allowed to hang.
  bool afterSizeClose_ = false;
  bool hang_ = false;       // the look-ahead let the character just placed pass the margin
  bool stress_ = false;
  bool centre_ = false;
  bool stopped_ = false;    // the box's bottom was reached
  // Layout only.
  const MessageLayoutEnv* env_ = nullptr;
  CTextManager* tm_ = nullptr;
  PartRecord* parts_ = nullptr;
  uint16_t* count_ = nullptr;
  int32_t poolFirst_ = 0;
  // Counted from poolFirst_, like the glyph count, not from the start of the parts array.
  int32_t lineStart_ = 0;
  int32_t face_ = 0;
  // step_ is the delay added per character, acc_ the delay reached so far, and entryStep_ what a
  // closed speed tag restores.
  double step_ = 0, entryStep_ = 0, acc_ = 0;
  uint32_t colour_ = 0, baseColour_ = 0;
  bool nvl_ = false;        // full-screen text bookkeeping (message pool in full-screen mode)
  // Measure only.
  int32_t furthest_ = 0;

  int32_t Right() const { return leftMargin_ + boxWidth_; }
  int32_t Width(char16_t c) const { return c <= 0x007F ? size_ / 2 : size_; }
  // The layout asks the font, which SetSize keeps current. The measure scales instead: a cell of
  // 26 at size 24 becomes 26 * 32 / 24 = 34 at size 32.
  int32_t MaxCharWidth() const {
    if (!measuring_) return tm_ ? tm_->Font().MaxCharWidth() : size_;
    return baseSize_ > 0 ? static_cast<int32_t>(static_cast<int64_t>(baseCellWidth_) * size_ / baseSize_) : size_;
  }
  // An offset outside the text reads as 0, the same as its end. During placement the cursor
  // already stands past the current character, so Peek(0) is the next one.
  char16_t Peek(int64_t offset) const {
    char16_t c = 0;
    ScanPeek(cur_, offset, &c);
    return c;
  }
  // Tells whether p may pass the margin with q after it: 。 before あ may, 。 before 」 may not,
  // because 」 would then start a line.
  bool HangTest(char16_t p, char16_t q) const {
    return !afterSizeClose_ && GetKinsokuClass(p) == KinsokuHang && GetKinsokuClass(q) == KinsokuNone;
  }

  void SetSize(int32_t size) {
    size_ = size;
    if (!measuring_ && tm_) {
      tm_->SetFontSize(size);
      // The face is read back after the change, so the following glyph records carry the current
      // index.
      face_ = tm_->FaceIndex();
    }
  }

  int32_t Count() const { return count_ ? *count_ : 0; }

  // One glyph into the pool; a full pool places nothing (the pen goes on regardless).
  void PutGlyph(char16_t c, int32_t x, int32_t y, int32_t delay, bool reportFull) {
    if (measuring_ || !count_ || !parts_) return;
    // The count comes from saved state, so anything at or past the end counts as full.
    if (*count_ >= kGlyphPoolSize) {
      if (reportFull) Log(u"MOJI OVER!!");
      return;
    }
    // The glyph takes the colour, size and face in force now; later tags do not alter it.
    SetGlyphPart(parts_, poolFirst_ + *count_, c, colour_, x, y, delay, size_, face_);
    *count_ = static_cast<uint16_t>(*count_ + 1);
    if (*count_ == kGlyphPoolSize && reportFull) Log(u"MOJI OVER!!");
  }

  void CenterLine() {
    if (measuring_ || !count_ || !parts_) return;
    const int32_t end = std::min<int32_t>(*count_, kGlyphPoolSize);
    // A line without glyphs has nothing to move.
    if (end <= lineStart_) return;
    // Half the free space. With the first glyph at 74, the pen at 274 and a box of 648 the shift
    // is (74 - 274 + 648) / 2 = 224, which leaves 224 on both sides.
    const int32_t shift = (parts_[poolFirst_ + lineStart_].x - penX_ + boxWidth_) / 2;
    for (int32_t i = lineStart_; i < end; ++i) {
      PartRecord& p = parts_[poolFirst_ + i];
      // Added as unsigned 16-bit values, so a negative shift works by wrapping.
      p.x = static_cast<int16_t>(static_cast<uint16_t>(p.x) + static_cast<uint16_t>(shift));
    }
    if (nvl_) env_->State->NvlRunEnd.x += shift;
  }

  void LineBreak() {
    // Must come first: centring needs the old pen position and line start.
    if (centre_) CenterLine();
    // Uses the height the finished line grew to; the values below then start afresh from the
    // current size.
    penY_ += lineHeight_;
    penX_ = leftMargin_ + indent_;
    lineStart_ = Count();
    half_ = size_ / 2;
    lineHeight_ = size_ + size_ / 2;
    afterSizeClose_ = false;
  }

  // A break the rules chose (not "||").
  void WrapLine() {
    LineBreak();
    // A line the rules broke counts as full width for the measure, even when it ended short of the
    // margin.
    furthest_ = Right();
  }

  // Places a character (every ordinary character ends here).
  void Place(char16_t c) {
    // A wrapped line does not start with an ideographic space.
    if (breakState_ == 1 && c == u'\u3000') return;
    // Reached only when a character is taken, so a run of ideographic spaces after a wrap is
    // dropped whole.
    breakState_ = 0;
    // Only the top of the line is tested. From 444 with a height of 160 and lines of 36, five
    // lines fit (the last at 588) and the sixth, at 624, stops the run.
    if (penY_ >= bottom_) {
      stopped_ = true;
      return;
    }
    const int32_t x = penX_, y = penY_;
    const int32_t delay = ClampDelay(acc_);
    if (!measuring_) {
      PutGlyph(c, x, y, delay, true);
      // Added after the glyph, so the first character has delay 0. With the pause on, 、 and 。 put
      // seven steps in all before the next character.
      acc_ += step_;
      if (step_ > 0 && env_->PunctuationPause && (c == u'\u3001' || c == u'\u3002')) acc_ += 6 * step_;
    }
    penX_ += Width(c);
    // Recorded before a possible wrap, so it stays at the end of the last character, not at the
    // start of a new line.
    if (nvl_) env_->State->NvlRunEnd = TextPoint{penX_, penY_};
    afterSizeClose_ = false;
    // A text that opens with one of these brackets has its later lines indented by the bracket's
    // width.
    if (placed_ == 0 && textState_ != 0 && (c == u'\u300C' || c == u'\u300E' || c == u'\uFF08')) {
      indent_ = Width(c);
      if (!measuring_) env_->State->HangingIndentActive = 1;
    }
    ++placed_;
    // The stress mark goes in right after its character, so it stays with that line.
    if (stress_) {
      // At size 24 the mark sits 20 above its character and shares its delay. A full pool is not
      // logged a second time for it.
      PutGlyph(kStressMark, x, y - size_ / 2 - 8, delay, false);
      ++placed_;
    }
    // Wraps as soon as the line is full: with a margin of 722, a character ending exactly there
    // breaks the line. If "||" follows, breaking here as well would leave an empty line.
    if (penX_ >= Right()) {
      if (Peek(0) == u'|' && Peek(1) == u'|') {
        // The explicit break follows.
      } else if (hang_) {
        // The permission is used up by the first character to reach the margin; the mark after it
        // then lies outside and causes the wrap.
        hang_ = false;
      } else {
        WrapLine();
        // PlaceOrBreak does not set this, because the character that forced its break starts the
        // new line itself.
        breakState_ = 1;
      }
    }
  }

  // With a hang allowed the character stays and the closing mark goes past the margin; without it
  // the character moves to the next line, and the mark follows it there.
  void PlaceOrBreak(char16_t c, bool hangs) {
    if (hangs) {
      hang_ = true;
    } else {
      WrapLine();
    }
    Place(c);
  }

  void OpeningBracket(char16_t b) {
    const int32_t right = Right();
    // Less than one full cell would remain, or just one, so the bracket risks ending the line.
    if (penX_ >= right - MaxCharWidth()) {
      PlaceOrBreak(b, HangTest(Peek(0), Peek(1)));
      return;
    }
    int32_t w = Width(b);
    for (int64_t off = 0;; ++off) {
      const char16_t d = Peek(off);
      // Consecutive opening brackets are treated as a block: their widths add up until the first
      // other character is found.
      if (IsOpeningBracket(d)) {
        if (penX_ + w >= right - Width(d)) {
          PlaceOrBreak(b, HangTest(Peek(off + 1), Peek(off + 2)));
          return;
        }
        w += Width(d);
        continue;
      }
      // Strictly less, so the line still has room after d and nothing needs deciding yet.
      if (penX_ + w < right - Width(d)) {
        Place(b);
        return;
      }
      // Here d would end the line, so the character after it decides. At size 24 with the pen at
      // 674 and the margin at 722, bracket and d fill the line exactly: a following あ starts the
      // next line, while っ may not, so the bracket wraps first.
      const char16_t n = Peek(off + 1);
      if (!afterSizeClose_ && GetKinsokuClass(n) == KinsokuHang) {
        PlaceOrBreak(b, HangTest(n, Peek(off + 2)));
      } else if (GetKinsokuClass(n) == KinsokuNone) {
        Place(b);
      } else {
        WrapLine();
        Place(b);
      }
      return;
    }
  }

  // Checks that the marks following `a` which may not start a line still fit behind it. With the
  // pen at 698, the margin at 722 and size 24, `a` fills the line: before 。 and an ordinary
  // character it stays and 。 hangs, but before 。」 it moves down with them.
  void BreakableCharacter(char16_t a) {
    const int32_t right = Right();
    int32_t w = Width(a);
    for (int64_t off = 0;; ++off) {
      const char16_t d = Peek(off);
      // The end of the text has no class either, so the loop ends there.
      if (d == 0 || GetKinsokuClass(d) == KinsokuNone) {
        Place(a);
        return;
      }
      // Equality is allowed, since a mark may fill the line exactly.
      if (penX_ + w <= right - Width(d)) {
        w += Width(d);
        continue;
      }
      PlaceOrBreak(a, HangTest(d, Peek(off + 1)));
      return;
    }
  }

  void Ordinary(char16_t c) {
    // No look-ahead right after "||": a wrap at this point would only add an empty line.
    if (breakState_ == 2) {
      Place(c);
    } else if (IsOpeningBracket(c)) {
      OpeningBracket(c);
    } else if (GetKinsokuClass(c) == KinsokuNone) {
      BreakableCharacter(c);
    } else {
      // Closing marks and small kana are placed directly, because the look-ahead of the character
      // before them has already chosen the line.
      Place(c);
    }
  }

  // Centres the narrower of the two texts on the wider. At size 24, two kanji take 48 and three
  // kana at half size 36, so the ruby starts 6 further right. No margin is tested here, so the
  // group is not split.
  void Ruby(const char16_t* ruby, size_t rubyLen, const char16_t* base, size_t baseLen) {
    int32_t baseWidth = 0, rubyWidth = 0;
    for (size_t i = 0; i < baseLen; ++i) baseWidth += Width(base[i]);
    for (size_t i = 0; i < rubyLen; ++i) rubyWidth += Width(ruby[i]) / 2;
    int32_t bx = penX_, rx = penX_;
    if (baseWidth < rubyWidth) bx += (rubyWidth - baseWidth) / 2;
    else rx += (baseWidth - rubyWidth) / 2;
    const int32_t size = size_;
    if (measuring_) {
      bx += baseWidth;
      rx += rubyWidth;
    } else {
      // The base glyphs share one delay and the ruby glyphs the next; step_ is added once for the
      // whole group.
      const int32_t baseDelay = ClampDelay(acc_);
      for (size_t i = 0; i < baseLen; ++i) {
        PutGlyph(base[i], bx, penY_, baseDelay, true);
        bx += Width(base[i]);
      }
      acc_ += step_;
      const int32_t rubyDelay = ClampDelay(acc_);
      SetSize(size / 2);
      for (size_t i = 0; i < rubyLen; ++i) {
        // Uses the saved size, since SetSize has already halved size_.
        PutGlyph(ruby[i], rx, penY_ - size / 2, rubyDelay, true);
        rx += Width(ruby[i]);
      }
      SetSize(size);
    }
    penX_ = std::max(bx, rx);
    placed_ += static_cast<int32_t>(baseLen + rubyLen);
    breakState_ = 0;
    afterSizeClose_ = false;
  }

  // Reads "=" after a tag's name. False (after the log line) when it is missing.
  bool Equals(const char16_t* message) {
    char16_t c = 0;
    ScanChar(cur_, &c);
    if (c == u'=') return true;
    Log(message);
    return false;
  }
  // Passes one character without checking that it is ">".
  void SkipClose() {
    char16_t c = 0;
    ScanChar(cur_, &c);
  }

  // At "<": the tags in their order. `handled` is false when none starts here (the cursor is
  // then where it was and "<" is an ordinary character).
  LayoutResult Tag(bool& handled) {
    handled = true;
    if (ScanMatch(cur_, u"ruby")) {
      if (!Equals(u"\"ruby\"の後に'='が無い")) return 1;
      // One unit more than the token limit, for the zero; longer tokens are cut by ScanToken.
      std::array<char16_t, kMarkupTokenUnits + 1> ruby{}, base{};
      size_t rubyLen = 0, baseLen = 0;
      if (ScanToken(cur_, ruby.data(), ruby.size(), &rubyLen) != 0) {
        Log(u"\"ruby\"の引数が取得できません");
        return 2;
      }
      if (ScanToken(cur_, base.data(), base.size(), &baseLen) != 0) {
        Log(u"\"ruby\"の引数が取得できません2");
        return 3;
      }
      // The closing tag must follow the base directly. In <ruby=かな>漢字</ruby> the first token stops
      // at ">", the second skips it and stops at "<", where this match begins.
      if (!ScanMatch(cur_, u"</ruby")) {
        Log(u"\"ruby\"の閉じタグが見つかりません");
        return 4;
      }
      SkipClose();
      Ruby(ruby.data(), rubyLen, base.data(), baseLen);
      return 0;
    }
    if (ScanMatch(cur_, u"stress")) {
      SkipClose();
      stress_ = true;
      return 0;
    }
    if (ScanMatch(cur_, u"/stress")) {
      SkipClose();
      stress_ = false;
      return 0;
    }
    if (ScanMatch(cur_, u"color")) {
      if (!Equals(u"\"color\"の後に'='が無い")) return 1;
      uint32_t v = 0;
      if (ScanHexNumber(cur_, &v) != 0) {
        Log(u"文字色が取得できません");
        return 2;
      }
      SkipClose();
      // The alpha is forced to opaque, so FF8040 becomes 0xFFFF8040.
      colour_ = v | 0xFF000000u;
      return 0;
    }
    if (ScanMatch(cur_, u"/color")) {
      SkipClose();
      colour_ = baseColour_;
      return 0;
    }
    if (ScanMatch(cur_, u"speed")) {
      if (!Equals(u"\"speed\"の後に'='が無い")) return 1;
      int64_t v;
      uint32_t hex = 0;
      // The words are tried before the number because "fast" begins with hexadecimal digits and
      // would be read as FA. Numbers are thousandths in hexadecimal: 1F4 is 500, a step of 0.5.
      if (ScanMatch(cur_, u"slow")) v = 2000;
      else if (ScanMatch(cur_, u"normal")) v = 1000;
      else if (ScanMatch(cur_, u"fast")) v = 500;
      else if (ScanMatch(cur_, u"instant")) v = 0;
      else if (ScanHexNumber(cur_, &hex) == 0) v = static_cast<int32_t>(hex);
      else {
        Log(u"\"speed\"の引数が取得できない");
        return 2;
      }
      SkipClose();
      step_ = static_cast<double>(v) / 1000.0;
      return 0;
    }
    if (ScanMatch(cur_, u"/speed")) {
      SkipClose();
      step_ = entryStep_;
      return 0;
    }
    if (ScanMatch(cur_, u"size")) {
      if (!Equals(u"\"size\"の後に'='が無い")) return 1;
      int64_t n;
      uint32_t hex = 0;
      if (ScanMatch(cur_, u"xsmall")) n = -2;
      else if (ScanMatch(cur_, u"small")) n = -1;
      else if (ScanMatch(cur_, u"normal")) n = 0;
      else if (ScanMatch(cur_, u"large")) n = 1;
      else if (ScanMatch(cur_, u"xlarge")) n = 2;
      else if (ScanHexNumber(cur_, &hex) == 0) n = static_cast<int32_t>(hex);
      else n = INT64_MIN;
      // The words give 8, 16, 24, 32 and 40, and the number 3 gives 48. The 64-bit type keeps 8 *
      // n from overflowing; INT64_MIN marks a missing argument.
      const int64_t size = n == INT64_MIN ? 0 : 24 + 8 * n;
      // A size below 1 or too large for the atlas is no size.
      if (size < 1 || size > kMaxMarkupSize) {
        Log(u"\"size\"の引数が取得できない");
        return 2;
      }
      SkipClose();
      SetSize(static_cast<int32_t>(size));
      // The line can only grow: at a line start of size 24, a change to 40 raises the height from
      // 36 to 12 + 40 = 52, and a smaller size leaves it.
      if (half_ + size_ > lineHeight_) lineHeight_ = half_ + size_;
      return 0;
    }
    if (ScanMatch(cur_, u"/size")) {
      SkipClose();
      // Goes back to 24, the "normal" size, whatever size the run began with.
      SetSize(24);
      afterSizeClose_ = true;
      return 0;
    }
    handled = false;
    return 0;
  }

  // The main loop over the expanded text.
  LayoutResult Run() {
    for (;;) {
      // env_ is null in a measure, so measuring_ must be tested first. An open backlog overrides
      // speed tags, and the characters share the delay already reached.
      if (!measuring_ && env_->BacklogOpen) step_ = 0;
      const char16_t c = cur_.Text[cur_.Pos];
      if (c == 0) return 0;
      if (c == u'|') {
        // The cursor still stands on the first bar here, hence offset 1. A single bar is dropped.
        if (Peek(1) == u'|') {
          cur_.Pos += 2;
          // Taken before LineBreak moves the pen back to the margin.
          furthest_ = std::max(furthest_, penX_);
          LineBreak();
          breakState_ = 2;
        } else {
          cur_.Pos += 1;
        }
        continue;
      }
      // Advanced before the calls below, whose look-ahead counts from the next character.
      ++cur_.Pos;
      if (c == u'<') {
        bool handled = false;
        // A malformed tag ends the run with its code. A "<" that begins no tag falls through and
        // is laid out as an opening bracket.
        if (LayoutResult r = Tag(handled); r != 0) return r;
        if (handled) continue;
      }
      Ordinary(c);
      if (stopped_) return 0;
    }
  }
};

}  // namespace

std::u16string ExpandMessageEscapes(const char16_t* text, int32_t length, const char16_t* name1,
                                    const char16_t* name2) {
  std::array<char16_t, kWorkUnits> work;
  const size_t n = ExpandInto(text, length, name1, name2, work.data());
  return std::u16string(work.data(), n);
}

PartRecord* SetGlyphPart(PartRecord* parts, int32_t index, char16_t c, uint32_t argb, int32_t x, int32_t y,
                         int32_t delay, int32_t size, int32_t face) {
  if (!parts || index < 0 || index >= kPartCount) return nullptr;
  PartRecord& p = parts[index];
  // Clears fields not set below, so nothing of the part's previous use remains.
  std::memset(&p, 0, sizeof p);
  p.used = 1;
  p.effect = 0;
  p.delay = static_cast<uint16_t>(std::clamp(delay, 0, 65535));
  p.x = static_cast<int16_t>(x);
  p.y = static_cast<int16_t>(y);
  p.width = static_cast<int16_t>(size);
  p.height = static_cast<int16_t>(size);
  p.A = static_cast<uint8_t>(argb >> 24);
  p.R = static_cast<uint8_t>(argb >> 16);
  p.G = static_cast<uint8_t>(argb >> 8);
  p.B = static_cast<uint8_t>(argb);
  p.glyphChar = c;
  p.glyphSize = size;
  p.glyphFace = face;
  return &p;
}

void HideSystemGlyphParts(PartRecord* parts, int32_t start, int32_t end) {
  if (!parts) return;
  // The indexes count from the start of the system pool, with `end` excluded; values outside the
  // pool are clipped.
  for (int32_t i = std::max(start, 0); i < end && i < kGlyphPoolSize; ++i) parts[SystemGlyphPool + i].used = 0;
}

LayoutResult LayoutMessageText(const MessageLayoutEnv& env, int32_t mode, const char16_t* text, int32_t length,
                               int32_t x, int32_t y, int32_t width, int32_t height, uint32_t argb, int32_t speed,
                               int32_t centre) {
  std::array<char16_t, kWorkUnits> work;
  ExpandInto(text, length, env.EscapeName1, env.EscapeName2, work.data());
  LayoutRun run(false, work.data());
  run.env_ = &env;
  run.tm_ = env.TextManager;
  run.parts_ = env.Parts;
  run.size_ = env.TextManager ? env.TextManager->FontSize() : 24;
  run.face_ = env.TextManager ? env.TextManager->FaceIndex() : 0;
  run.entryStep_ = run.step_ = static_cast<double>(speed) / 1000.0;
  run.colour_ = run.baseColour_ = argb;
  run.half_ = run.size_ / 2;
  run.lineHeight_ = run.size_ + run.size_ / 2;
  run.poolFirst_ = mode == 0 ? MessageGlyphPool : SystemGlyphPool;
  run.count_ = mode == 0 ? env.MessageGlyphCount : env.SystemGlyphCount;
  // Needs count_ to be set. Starting at the current count keeps centring away from glyphs of
  // earlier calls.
  run.lineStart_ = run.Count();
  run.penX_ = x;
  run.penY_ = run.startY_ = y;
  run.bottom_ = y + height;
  run.leftMargin_ = x;
  run.boxWidth_ = width;
  run.centre_ = centre != 0;
  run.textState_ = env.TextState;
  // The full-screen page's bookkeeping belongs to the message pool: a caption laid out in the
  // system pool meanwhile leaves it alone.
  run.nvl_ = env.NvlMode == 1 && mode == 0;
  MessageLayoutState& state = *env.State;
  // A continued text starts at x, but its later lines return to the page margin, and the right
  // edge is counted from that margin too.
  if (mode == 0 && env.TextContinueOnce) {
    run.leftMargin_ = env.NvlMode == 1 ? 48 : 74;
    // The indent of the earlier text carries on only while its flag is still set; otherwise the
    // flag is cleared.
    if (env.TextState != 0 && state.HangingIndentActive) run.indent_ = run.size_;
    else state.HangingIndentActive = 0;
  } else {
    state.HangingIndentActive = 0;
  }
  const LayoutResult r = run.Run();
  // After an error the end position is not updated, while glyphs already placed stay in the pool.
  if (r != 0) return r;
  if (run.stopped_) {
    if (run.nvl_) {
      // A pen still on the line of the last glyph has not counted that line's height; after a
      // break it has.
      if (run.penY_ == state.NvlRunEnd.y) run.penY_ += run.lineHeight_;
      state.NvlTextHeight += run.penY_ - run.startY_;
    }
    return 0;
  }
  // Breaks centre the lines before them, so the last line is left for here. This precedes the copy
  // of NvlRunEnd, which centring shifts.
  if (run.centre_) run.CenterLine();
  if (run.nvl_) {
    if (run.penY_ == state.NvlRunEnd.y) run.penY_ += run.lineHeight_;
    state.TextEndPos = state.NvlRunEnd;
    state.NvlTextHeight += run.penY_ - run.startY_;
  } else {
    state.TextEndPos = TextPoint{run.penX_, run.penY_};
  }
  return 0;
}

MeasureEnv MeasureEnvOf(const CTextManager& text) {
  MeasureEnv env;
  env.FontSize = text.FontSize();
  // Font size and cell width belong together: the measure scales the width from this size.
  env.MaxCharWidth = text.Font().MaxCharWidth();
  return env;
}

LayoutResult MeasureMessageText(const MeasureEnv& env, int32_t out[4], const char16_t* text, int32_t length) {
  // Left, top, right and bottom. An error returns with this empty rectangle.
  out[0] = 74;
  out[1] = 444;
  out[2] = 74;
  out[3] = 444;
  std::array<char16_t, kWorkUnits> work;
  ExpandInto(text, length, env.EscapeName1, env.EscapeName2, work.data());
  LayoutRun run(true, work.data());
  run.size_ = run.baseSize_ = env.FontSize;
  run.baseCellWidth_ = env.MaxCharWidth;
  run.half_ = run.size_ / 2;
  run.lineHeight_ = run.size_ + run.size_ / 2;
  run.penX_ = 74;
  run.penY_ = run.startY_ = 444;
  run.bottom_ = 444 + 160;
  run.leftMargin_ = env.NvlMode == 1 ? 48 : 74;
  run.boxWidth_ = 648;
  run.textState_ = env.TextState;
  const LayoutResult r = run.Run();
  if (r != 0) return r;
  // The last line has no break after it, so its pen position is compared separately.
  out[2] = std::max(run.furthest_, run.penX_);
  // A text that ended on a break has already moved to a new, empty line, which is not counted: at
  // size 24 both "ab" and "ab||" end at 480.
  out[3] = run.breakState_ == 0 ? run.penY_ + run.lineHeight_ : run.penY_;
  return 0;
}

}  // namespace velmora
