// The message window of a rebuilt stage: a page shown live, the parts wiped, the window rebuilt
// from the state alone and compared with the live one; two-character names, the continued page
// and its voices (a damaged voice count refused), and the full-screen backdrop.
#include "messages/message_rebuild.h"

#include "graphics/parts_setters.h"
#include "message_harness.h"
#include "support/log_capture.h"

namespace velmora::test {
namespace {

// Exercises RebuildMessageWindow against the shared globals it reads and writes: VmState, the
// parts table, the message origin, the text layout state and the history. A test brings these into
// a known state, either by running script statements through the base fixture or by writing the
// fields directly, then calls the rebuild and inspects what it left. Where a live page comes
// first, its results must be copied before Wipe, because the rebuild reuses the same parts.
// Table-driven tests call SetUp and TearDown for each case, so no case inherits state from the one
// before it.
class MessageRebuildTest : public MessageTest {
 protected:
  LogCapture log_;
  struct Glyph {
    char16_t c;
    int16_t x, y;
    bool operator==(const Glyph&) const = default;
  };
  // Walks the pool only up to VmState.MessageGlyphCount and skips unused parts, so the result is
  // empty once Wipe has zeroed that count.
  std::vector<Glyph> GlyphPlaces() const {
    std::vector<Glyph> out;
    for (uint32_t i = 0; i < VmState.MessageGlyphCount; ++i) {
      const PartRecord& p = PartsTable[MessageGlyphPool + i];
      if (p.used) out.push_back({static_cast<char16_t>(p.glyphChar), p.x, p.y});
    }
    return out;
  }
  // The start of a rebuild: the parts and the glyph counters gone.
  static void Wipe() {
    ClearPartsTable();
    // The counters live in VmState, outside the parts table, so they have to be zeroed separately.
    VmState.MessageGlyphCount = 0;
    VmState.TileCount = 0;
  }
  // Covers slot, placement, source, size, alpha and pivot only; other fields of the record may
  // differ unnoticed. The index in each message tells the name plate from the box.
  static void ExpectSameWindowPart(const PartRecord& a, const PartRecord& b, int index) {
    EXPECT_EQ(a.used, b.used) << index;
    EXPECT_EQ(a.slot, b.slot) << index;
    EXPECT_EQ(a.x, b.x) << index;
    EXPECT_EQ(a.y, b.y) << index;
    EXPECT_EQ(a.srcX, b.srcX) << index;
    EXPECT_EQ(a.srcY, b.srcY) << index;
    EXPECT_EQ(a.width, b.width) << index;
    EXPECT_EQ(a.height, b.height) << index;
    EXPECT_EQ(a.A, b.A) << index;
    EXPECT_EQ(a.pivotX, b.pivotX) << index;
    EXPECT_EQ(a.pivotY, b.pivotY) << index;
  }
};

TEST_F(MessageRebuildTest, TheWindowComesBackAsItWasShownWithEveryGlyphAtOnce) {
  SystemData.WindowOpacity = 0x01C0;  // only the low byte counts
  Load("name \"ミナ\"\nmsg \"こんにちは、また会えたね\"");
  // The harness leaves glyphs_hurry false, so this click does not cut the glyph delays short; they
  // count down by one each frame.
  h->Click(300);
  Run(2);
  const std::vector<Glyph> live = GlyphPlaces();
  ASSERT_FALSE(live.empty());
  // Copies, not references, since Wipe clears the table entries themselves.
  const PartRecord plate = PartsTable[kNamePlatePart], box = PartsTable[kMessageBoxPart];
  ASSERT_EQ(box.A, 0xC0);
  const int32_t originX = MessageOriginX, originY = MessageOriginY;
  const uint32_t first = MessageGlyphFirst, end = MessageGlyphEnd;
  // Cleared so that the equality checks below cannot pass on values left over from the live page.
  MessageOriginX = MessageOriginY = 0;
  MessageGlyphFirst = MessageGlyphEnd = 0;

  Wipe();
  RebuildMessageWindow();
  EXPECT_EQ(GlyphPlaces(), live);
  for (uint32_t i = 0; i < VmState.MessageGlyphCount; ++i) EXPECT_EQ(PartsTable[MessageGlyphPool + i].delay, 0) << i;
  ExpectSameWindowPart(PartsTable[kNamePlatePart], plate, kNamePlatePart);
  ExpectSameWindowPart(PartsTable[kMessageBoxPart], box, kMessageBoxPart);
  EXPECT_EQ(MessageOriginX, originX);
  EXPECT_EQ(MessageOriginY, originY);
  EXPECT_EQ(MessageGlyphFirst, first);
  EXPECT_EQ(MessageGlyphEnd, end);
  EXPECT_EQ(TextContinueOnce.load(), 0);
}

TEST_F(MessageRebuildTest, NamesOfTwoCharactersAreSpreadAndNoNameLeavesNoPlate) {
  struct Case {
    const char16_t* name;
    const char16_t* glyphs;  // the name's glyphs, then the message's
    bool plate;
  };
  // The name's glyphs come before the message's in the pool. For "AB" an ideographic space is put
  // between the letters, giving four glyphs with the "x"; "ABC" is already long enough and gets
  // none.
  const Case cases[] = {
      {u"AB", u"A\u3000Bx", true},
      {u"ABC", u"ABCx", true},
      {u"", u"x", false},
  };
  for (const Case& c : cases) {
    SetUp();
    CopyTruncated(VmState.SpeakerName, 16, c.name);
    CopyTruncated(VmState.MessageText, 128, u"x");
    RebuildMessageWindow();
    std::u16string shown;
    for (const Glyph& g : GlyphPlaces()) shown += g.c;
    EXPECT_EQ(shown, c.glyphs) << Utf16ToUtf8(c.name);
    EXPECT_EQ(PartsTable[kNamePlatePart].used, c.plate ? 1 : 0) << Utf16ToUtf8(c.name);
    EXPECT_EQ(PartsTable[kMessageBoxPart].used, 1);
    TearDown();
  }
  // A name that fills its field without an end is read to the field's end only.
  SetUp();
  for (char16_t& u : VmState.SpeakerName) u = u'名';
  for (char16_t& u : VmState.MessageText) u = u'文';
  RebuildMessageWindow();
  // The name field supplies at most 16 characters, so a higher count shows that the message was
  // laid out too.
  EXPECT_GT(VmState.MessageGlyphCount, 16);
}

TEST_F(MessageRebuildTest, AContinuedPageGivesItsVoicesToItsRecordAndGoesOn) {
  struct Case {
    const char* what;
    uint8_t atChoice, continued, voices;
    uint8_t recordCount;      // 0xFF: the record is left as it was
    uint8_t voicesAfter;
    uint8_t continueOnce, textState;
  };
  // With two voices the record must end at 3 and the page count at 1; with eight, at 8 and 7. A
  // count of 0 or 200 leaves the record alone and zeroes the page count, yet the page still
  // continues. At a choice, or when not continued, nothing changes.
  const Case cases[] = {
      {"two voices", 0, 1, 2, 3, 1, 1, 1},
      {"no voices", 0, 1, 0, 0xFF, 0, 1, 0},
      {"eight voices: the record holds eight", 0, 1, 8, 8, 7, 1, 1},
      {"damaged count", 0, 1, 200, 0xFF, 0, 1, 0},
      {"at a choice", 1, 1, 2, 0xFF, 2, 0, 0},
      {"not continued", 0, 0, 2, 0xFF, 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Load("msg \"一文目\"");
    h->Click(200);
    Run(1);
    ASSERT_EQ(TheHistory.Records.size(), 1u);
    TheHistory.Records[0].VoiceCount = 1;
    // 99 lies outside the page's voices 10 to 17, so an overwritten record can be told from an
    // untouched one.
    TheHistory.Records[0].Voices[0] = 99;
    VmState.AtChoice = c.atChoice;
    VmState.MessageContinued = c.continued;
    VmState.PageVoiceCount = c.voices;
    // All eight slots are filled whatever the count, because the check below compares all eight.
    for (uint16_t i = 0; i < 8; ++i) VmState.PageVoices[i] = static_cast<uint16_t>(10 + i);
    VmState.TextState = 0;
    TextContinueOnce = 0;
    Wipe();
    // The capture belongs to the fixture object and SetUp does not clear it, so an earlier case's
    // message would otherwise still be found.
    log_.Clear();
    RebuildMessageWindow();
    const HistoryRecord& r = TheHistory.Records[0];
    if (c.recordCount == 0xFF) {
      EXPECT_EQ(r.VoiceCount, 1);
      EXPECT_EQ(r.Voices[0], 99);
    } else {
      EXPECT_EQ(r.VoiceCount, c.recordCount);
      for (uint16_t i = 0; i < 8; ++i) EXPECT_EQ(r.Voices[i], 10 + i) << i;
    }
    EXPECT_EQ(VmState.PageVoiceCount, c.voicesAfter);
    EXPECT_EQ(TextContinueOnce.load(), c.continueOnce);
    EXPECT_EQ(VmState.TextState, c.textState);
    // Eight is the largest accepted count, so only the case with 200 logs.
    EXPECT_EQ(log_.Contains(u"ページの声の数"), c.voices > 8);
    TearDown();
  }
}

TEST_F(MessageRebuildTest, FullScreenTextShowsOnlyTheEmptyBackdrop) {
  SystemData.WindowOpacity = 0x0290;
  VmState.NvlMode = 1;
  CopyTruncated(VmState.MessageText, 128, u"ページの文");
  CopyTruncated(VmState.SpeakerName, 16, u"ミナ");
  // Non-zero values make the reset to zero visible.
  TextLayoutState.NvlTextHeight = 120;
  TextLayoutState.NvlRunEnd = {300, 200};
  // Differs from the 74, 444 set by SetUp, so the final checks show that the rebuild leaves the
  // origin alone in this mode.
  MessageOriginX = 48;
  MessageOriginY = 99;
  RebuildMessageWindow();
  const PartRecord& p = PartsTable[kNvlBackdropPart];
  EXPECT_EQ(p.used, 1);
  EXPECT_EQ(p.effect, EffectFill);
  EXPECT_EQ((std::array<int16_t, 4>{p.x, p.y, p.width, p.height}), (std::array<int16_t, 4>{0, 0, 800, 600}));
  // The alpha is the low byte of 0x0290, which is 0x90, over black.
  EXPECT_EQ((std::array<uint8_t, 4>{p.A, p.R, p.G, p.B}), (std::array<uint8_t, 4>{0x90, 0, 0, 0}));
  EXPECT_EQ(p.pivotX, 400);
  EXPECT_EQ(p.pivotY, 300);
  EXPECT_EQ(TextLayoutState.NvlTextHeight, 0);
  EXPECT_EQ(TextLayoutState.NvlRunEnd, (TextPoint{0, 0}));
  EXPECT_EQ(VmState.MessageGlyphCount, 0);
  EXPECT_EQ(PartsTable[kNamePlatePart].used, 0);
  EXPECT_EQ(PartsTable[kMessageBoxPart].used, 0);
  EXPECT_EQ(MessageOriginX, 48);
  EXPECT_EQ(MessageOriginY, 99);
}

}  // namespace
}  // namespace velmora::test
