// The font dialog over a scripted driver: the list opened on the current face with its preview,
// every way of answering, keys, clicks and the wheel, and the cases where nothing can be shown.
#include "screens/font_dialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>

#include "graphics/parts_table.h"
#include "platform/key_codes.h"
#include "screens/message_box.h"
#include "script/vm_state.h"
#include "text/message_layout.h"
#include "text/text_fixture.h"

namespace velmora::test {
namespace {

// Plays the window for a modal dialog: Attach stores the dialog's message hook, each Pump feeds it
// one batch, and a spent queue makes Pump return false, which ends the loop.
class ScriptedDriver final : public IModalBoxDriver {
 public:
  explicit ScriptedDriver(CTextManager* tm) : tm_(tm) {}
  bool can_draw = true;
  // One batch of messages per pump; the pump reports the end once they run out.
  std::deque<std::vector<WindowMessage>> batches;
  std::function<void(const CFontDialog&)> after_batch;
  IWinMsgHook* hook = nullptr;
  int32_t redraws = 0, resyncs = 0;

  bool CanDraw() override { return can_draw; }
  void Attach(IWinMsgHook* h) override { hook = h; }
  void Detach(IWinMsgHook*) override { hook = nullptr; }
  bool Pump() override {
    // Tested before the hook is touched, so after_batch runs once per batch delivered and never
    // for the closing call.
    if (batches.empty()) return false;
    for (const WindowMessage& m : batches.front()) hook->OnMessage(m);
    batches.pop_front();
    // The cast is unchecked: it holds because the tests here attach no hook but a CFontDialog.
    if (after_batch) after_batch(*static_cast<CFontDialog*>(hook));
    return true;
  }
  bool Cursor(int32_t* x, int32_t* y) override {
    *x = *y = 0;
    return true;
  }
  void Redraw() override { ++redraws; }
  void Idle() override {}
  void ShowCursor() override {}
  void Resync() override { ++resyncs; }
  CTextManager* Text() override { return tm_; }

 private:
  CTextManager* tm_;
};

WindowMessage Key(uint8_t key) { return {MsgKind::KeyDown, key}; }
WindowMessage Mouse(MsgKind kind, int32_t x, int32_t y) { return {kind, 0, x, y}; }
WindowMessage Wheel(int32_t delta) {
  WindowMessage m{MsgKind::MouseWheel};
  m.WheelDelta = delta;
  return m;
}
std::vector<WindowMessage> Click(const CFontDialog::Rect& r) {
  // Two pixels in from the corner puts both messages inside the rectangle, and one batch carries
  // the press and its release.
  return {Mouse(MsgKind::LButtonDown, r.X + 2, r.Y + 2), Mouse(MsgKind::LButtonUp, r.X + 2, r.Y + 2)};
}

class FontDialogTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, text, tm, driver, since each needs the one before.
  // Destruction runs in reverse, so the driver goes before the manager it holds by raw pointer.
  FontDialogTest() : text(Config()), tm(text.MakeManager()), driver(std::make_shared<ScriptedDriver>(tm.get())) {}
  static FakeFontConfig Config() {
    FakeFontConfig c;
    c.Faces.clear();
    c.Substitutes = {{u"SimHei", u"FaceA"}};
    // Index i gets the letter 'A' + i, so 3 is FaceD, 4 is FaceE and the last, 13, is FaceN.
    for (int i = 0; i < 14; ++i) c.Faces.push_back(u"Face" + std::u16string(1, static_cast<char16_t>(u'A' + i)));
    return c;
  }
  void SetUp() override {
    // The parts table and VmState are globals and would carry over between tests. A count of 5
    // marks the first five pool glyphs as taken.
    ClearPartsTable();
    std::memset(&VmState, 0, sizeof VmState);
    VmState.SystemGlyphCount = 5;
  }
  // Each call builds a new dialog, so selection and scroll start afresh, but the driver is shared:
  // unread batches and its counters carry over to the next call.
  int32_t Run(int32_t current) {
    CFontDialog dialog(driver);
    return dialog.DoModal(current);
  }
  FakeText text;
  std::unique_ptr<CTextManager> tm;
  std::shared_ptr<ScriptedDriver> driver;
};

TEST_F(FontDialogTest, OpensOnTheCurrentFaceWithItsPreview) {
  SetPart(707, 4, 4, 1, 1, 9, 0, 0);  // a part the dialog borrows
  const PartRecord before = PartsTable[707];
  // One empty batch lets after_batch inspect the dialog as opened, before any input; the second
  // Pump then returns false.
  driver->batches = {{}};
  driver->after_batch = [&](const CFontDialog& d) {
    EXPECT_EQ(d.Selection(), 3);
    EXPECT_EQ(d.PreviewFace(), 3);
    // The caption, the rows, the button labels and the preview, all after the glyphs in use.
    int32_t preview = 0, caption = 0;
    // SetUp cleared these five parts though it counts them as in use, so a set flag here would
    // mean the dialog wrote over them.
    for (int i = SystemGlyphPool; i < SystemGlyphPool + 5; ++i) EXPECT_EQ(PartsTable[static_cast<size_t>(i)].used, 0);
    for (int i = SystemGlyphPool + 5; i < SystemGlyphPool + kGlyphPoolSize; ++i) {
      const PartRecord& p = PartsTable[static_cast<size_t>(i)];
      if (!p.used) continue;
      if (p.glyphChar == u'亜') {
        ++preview;
        EXPECT_EQ(p.glyphFace, 3);
        EXPECT_EQ(p.glyphSize, 16);
        EXPECT_TRUE(CFontDialog::PreviewBox.Contains(p.x, p.y));
      }
      caption += p.glyphChar == u'選';
    }
    EXPECT_EQ(preview, 1);
    EXPECT_EQ(caption, 1);
    EXPECT_EQ(PartsTable[706].y, CFontDialog::List.Y + 3 * CFontDialog::kRowHeight);  // the selection bar
  };
  EXPECT_EQ(Run(3), -1);  // the pump reported the end
  // What the dialog borrowed is back, and the text manager is as before.
  EXPECT_EQ(std::memcmp(&PartsTable[707], &before, sizeof before), 0);
  EXPECT_EQ(PartsTable[SystemGlyphPool + 5].used, 0);
  EXPECT_EQ(tm->FontSize(), 24);
  EXPECT_EQ(driver->resyncs, 1);
}

TEST_F(FontDialogTest, Answers) {
  struct Case {
    const char* name;
    std::deque<std::vector<WindowMessage>> batches;
    int32_t result;
  };
  // Run starts each case on row 3 of 14. Page down gives 12, a move of 9, one less than the ten
  // rows shown.
  const Case cases[] = {
      {"enter", {{Key(kKeyReturn)}}, 3},
      {"ok button", {Click(CFontDialog::OkButton)}, 3},
      {"escape", {{Key(kKeyEscape)}}, -1},
      {"close box", {{WindowMessage{MsgKind::Close}}}, -1},
      {"cancel button", {Click(CFontDialog::CancelButton)}, -1},
      {"down then enter", {{Key(kKeyDown)}, {Key(kKeyReturn)}}, 4},
      {"up from the top stays", {{Key(kKeyHome), Key(kKeyUp), Key(kKeyReturn)}}, 0},
      {"end", {{Key(kKeyEnd), Key(kKeyReturn)}}, 13},
      {"page down", {{Key(kKeyPageDown), Key(kKeyReturn)}}, 12},
      {"a click on a row selects it", {{Mouse(MsgKind::LButtonDown, 300, CFontDialog::List.Y + 5 * 22 + 4)}, {Key(kKeyReturn)}}, 5},
      {"press on ok, release elsewhere", {{Mouse(MsgKind::LButtonDown, 360, 430), Mouse(MsgKind::LButtonUp, 10, 10)}, {Key(kKeyEscape)}}, -1},
      {"the end of the program", {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    driver->batches = c.batches;
    EXPECT_EQ(Run(3), c.result);
  }
}

TEST_F(FontDialogTest, TheWheelScrollsTheListAndKeysKeepTheSelectionInView) {
  std::vector<int32_t> tops;
  // A delta of 120 moves three rows: -120 gives top 3, -240 would give 9 but stops at 4, and 360
  // would give -5 but stops at 0.
  driver->batches = {{Wheel(-120)}, {Wheel(-240)}, {Wheel(360)}, {Key(kKeyEnd)}, {Key(kKeyHome)}};
  driver->after_batch = [&](const CFontDialog& d) { tops.push_back(d.TopRow()); };
  EXPECT_EQ(Run(0), -1);
  EXPECT_EQ(tops, (std::vector<int32_t>{3, 4, 0, 4, 0}));  // 14 faces, 10 rows: at most 4
}

TEST_F(FontDialogTest, NothingShownAnswersMinusOne) {
  EXPECT_EQ(CFontDialog(nullptr).DoModal(0), -1);
  driver->can_draw = false;
  // The queued Enter would be consumed if the dialog ever pumped, so a queue still holding one
  // batch shows it left before its loop.
  driver->batches = {{Key(kKeyReturn)}};
  EXPECT_EQ(Run(0), -1);
  EXPECT_EQ(driver->batches.size(), 1u);  // never pumped
  driver->can_draw = true;
  ClearFontFaceList();
  EXPECT_EQ(Run(0), -1);
  EXPECT_EQ(driver->batches.size(), 1u);
}

TEST_F(FontDialogTest, AnOutOfRangeCurrentFaceSelectsNothing) {
  driver->batches = {{Key(kKeyReturn)}};
  EXPECT_EQ(Run(99), -1);  // OK with no selection answers none
  // With nothing selected, Down lands on row 0 instead of counting on from -5.
  driver->batches = {{Key(kKeyDown), Key(kKeyReturn)}};
  EXPECT_EQ(Run(-5), 0);
}

TEST_F(FontDialogTest, AFaceThatCannotBeMadeKeepsThePreviousPreview) {
  // FaceE is index 4, the row Down reaches from 3, so the first recorded preview is taken just
  // after the failed change.
  text.fonts->Config().BrokenFaces = {u"FaceE"};
  std::vector<int32_t> previews;
  driver->batches = {{Key(kKeyDown)}, {Key(kKeyEscape)}};
  driver->after_batch = [&](const CFontDialog& d) { previews.push_back(d.PreviewFace()); };
  EXPECT_EQ(Run(3), -1);
  // Stops the test here if nothing was recorded, because front() on an empty vector is undefined.
  ASSERT_FALSE(previews.empty());
  EXPECT_EQ(previews.front(), 3);
}

}  // namespace
}  // namespace velmora::test
