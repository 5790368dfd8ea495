// The button bar, the confirmations and the in-window message box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/parts_table.h"
#include "platform/key_codes.h"
#include "savedata/system_data.h"
#include "screens/confirm.h"
#include "screens/message_box.h"
#include "screens/system_bar.h"
#include "script/vm_state.h"
#include "support/log_capture.h"
#include "text/message_layout.h"
#include "text/text_fixture.h"

namespace velmora {
namespace {

// ---- Button bar ----

class SystemBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSystemBarState();
    ClearPartsTable();
    SystemBarState.Visible = 1;
  }
};

TEST_F(SystemBarTest, HitTestEdges) {
  struct Case {
    int32_t x, y, hit;
  } cases[] = {
      {68, 570, 0},  {105, 599, 0}, {67, 580, -1}, {106, 580, 1}, {181, 580, 1}, {182, 580, 2},
      {713, 580, 8}, {714, 580, -1}, {300, 569, -1}, {300, 600, -1}, {638, 570, 8},
  };
  for (const Case& c : cases) EXPECT_EQ(SystemBarHitTestAt(c.x, c.y), c.hit) << c.x << "," << c.y;
  // Hidden or switched off: every point answers -1, so a click there is a click on the text.
  SystemBarState.HitTestOn = 0;
  EXPECT_EQ(SystemBarHitTestAt(300, 580), -1);
  SystemBarState.HitTestOn = 1;
  SystemBarState.Visible = 0;
  EXPECT_EQ(SystemBarHitTestAt(300, 580), -1);
  // Without a cursor source nothing is hit.
  SystemBarState.Visible = 1;
  SetSystemBarCursor(nullptr);
  EXPECT_EQ(SystemBarHitTest(), -1);
}

TEST_F(SystemBarTest, DrawnButtonsWithModesHoverAndGreyedButtons) {
  SystemBarState.SkipOn = 1;
  SystemBarState.Enabled[0] = 0;
  SystemBarState.Enabled[5] = 0;
  DrawSystemBar(2);
  const PartRecord& small = PartsTable[1674];
  EXPECT_EQ(small.used, 1);
  EXPECT_EQ(small.srcY, 30);  // disabled small button: the row below
  EXPECT_EQ(small.R, 160);
  for (int n = 1; n <= 8; ++n) {
    const PartRecord& p = PartsTable[static_cast<size_t>(1674 + n)];
    EXPECT_EQ(p.x, 106 + 76 * (n - 1));
    EXPECT_EQ(p.y, 570);
    EXPECT_EQ(p.width, 76);
    EXPECT_EQ(p.srcX, 38 + 76 * (n - 1));
    EXPECT_EQ(p.slot, 9);
    EXPECT_EQ(p.R, n == 5 ? 160 : 255) << n;
    EXPECT_EQ(p.A, 255);
  }
  // Skip mode's active image wins over the hover image; the glow is still laid over it.
  EXPECT_EQ(PartsTable[1676].srcY, 60);
  EXPECT_EQ(PartsTable[1672].used, 1);
  EXPECT_EQ(PartsTable[1672].effect, 21);
  EXPECT_EQ(PartsTable[1672].A, 32);
  EXPECT_EQ(PartsTable[1672].x, PartsTable[1676].x);
  DrawSystemBar(4);
  EXPECT_EQ(PartsTable[1678].srcY, 30);
  EXPECT_EQ(PartsTable[1676].srcY, 60);
  DrawSystemBar(-1);
  EXPECT_EQ(PartsTable[1672].used, 0);
  // Hidden: the whole bar is cleared.
  SystemBarState.Visible = 0;
  DrawSystemBar(3);
  for (int i = 1672; i <= 1687; ++i) EXPECT_EQ(PartsTable[static_cast<size_t>(i)].used, 0) << i;
}

// ---- Confirmations ----

class ScriptedConfirmHost final : public IConfirmHost {
 public:
  bool cursor = false;
  int32_t answer = kBoxResultOk;
  std::vector<std::u16string> asked;
  bool CursorShown() override { return cursor; }
  void ShowCursor() override { cursor = true; }
  int32_t ShowMessageBox(const std::u16string& caption, const std::u16string& text, uint32_t type) override {
    EXPECT_EQ(caption, u"確認");
    EXPECT_EQ(type, kBoxOkCancel | kBoxIconInformation);
    EXPECT_TRUE(cursor) << "asked with the cursor shown";
    asked.push_back(text);
    return answer;
  }
};

class ConfirmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSystemDataDefaults(SystemData);
    SetConfirmHost(&host);
  }
  void TearDown() override { SetConfirmHost(nullptr); }
  ScriptedConfirmHost host;
};

TEST_F(ConfirmTest, TogglesDecideWhichQuestionsAreAsked) {
  // With every toggle off only the scene replay, the scene jump and the options reset ask.
  std::memset(SystemData.Confirm, 0, sizeof SystemData.Confirm);
  for (int32_t kind = 0; kind < kConfirmKinds; ++kind) {
    host.asked.clear();
    host.answer = kBoxResultCancel;
    const bool asks = kind == kConfirmSceneReplay || kind == kConfirmSceneJump || kind == kConfirmResetOptions;
    EXPECT_EQ(ConfirmAction(kind), !asks) << kind;
    EXPECT_EQ(host.asked.size(), asks ? 1u : 0u) << kind;
  }
  // The save toggle also covers overwriting; loading has its own.
  SystemData.Confirm[1] = 1;
  host.asked.clear();
  EXPECT_TRUE(ConfirmAction(kConfirmSave));
  EXPECT_TRUE(ConfirmAction(kConfirmOverwrite));
  EXPECT_FALSE(ConfirmAction(kConfirmLoad));
  ASSERT_EQ(host.asked.size(), 1u);
  EXPECT_EQ(host.asked[0], u"ロードします。よろしいですか？");
}

TEST_F(ConfirmTest, AnswersAndAFailedBox) {
  struct Case {
    int32_t answer;
    bool result;
    bool logged;
  } cases[] = {{kBoxResultOk, true, false}, {kBoxResultCancel, false, false}, {kBoxResultNone, false, true}};
  for (const Case& c : cases) {
    test::LogCapture log;
    host.answer = c.answer;
    host.cursor = false;
    EXPECT_EQ(ConfirmAction(kConfirmQuit), c.result) << c.answer;
    EXPECT_EQ(log.Contains(u"ConfirmAction >> "), c.logged) << c.answer;
    EXPECT_TRUE(host.cursor);
  }
  EXPECT_EQ(host.asked.back(), u"ゲームを終了します。よろしいですか？");
  // Without a host nothing can be asked: no.
  SetConfirmHost(nullptr);
  test::LogCapture log;
  EXPECT_FALSE(ConfirmAction(kConfirmTitle));
  EXPECT_TRUE(log.Contains(u"ConfirmAction >> "));
}

// ---- In-window message box ----

// Delivers scripted window messages, one list per pass of the box's loop.
class ScriptedDriver final : public IModalBoxDriver {
 public:
  test::FakeText text;
  std::unique_ptr<CTextManager> tm = text.MakeManager();
  std::deque<std::vector<WindowMessage>> passes;
  IWinMsgHook* hook = nullptr;
  bool can_draw = true;
  int32_t cursor_x = 0, cursor_y = 0;
  uint32_t redraws = 0, resyncs = 0, cursor_shows = 0;
  std::function<void()> on_redraw;

  bool CanDraw() override { return can_draw; }
  void Attach(IWinMsgHook* h) override { hook = h; }
  void Detach(IWinMsgHook* h) override {
    EXPECT_EQ(hook, h);
    hook = nullptr;
  }
  bool Pump() override {
    if (passes.empty()) return false;  // the program ends when the script runs out
    for (const WindowMessage& m : passes.front())
      if (hook) hook->OnMessage(m);
    passes.pop_front();
    return true;
  }
  bool Cursor(int32_t* x, int32_t* y) override {
    *x = cursor_x;
    *y = cursor_y;
    return true;
  }
  void Redraw() override {
    ++redraws;
    if (on_redraw) on_redraw();
  }
  void Idle() override {}
  void ShowCursor() override { ++cursor_shows; }
  void Resync() override { ++resyncs; }
  CTextManager* Text() override { return tm.get(); }
};

class FallbackBox final : public IMessageBoxProvider {
 public:
  int32_t calls = 0;
  int32_t Show(const std::u16string&, const std::u16string&, uint32_t, void*) override {
    ++calls;
    return kBoxResultOk;
  }
};

class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearPartsTable();
    std::memset(&VmState, 0, sizeof VmState);
    driver = std::make_shared<ScriptedDriver>();
    fallback = std::make_shared<FallbackBox>();
    box = std::make_unique<CGameMessageBox>(driver, fallback);
  }
  int32_t Ask(uint32_t type, std::vector<std::vector<WindowMessage>> passes) {
    driver->passes.assign(passes.begin(), passes.end());
    return box->Show(u"確認", u"ゲームを終了します。\nよろしいですか？", type, &owner);
  }
  static WindowMessage Key(uint8_t code) { return {MsgKind::KeyDown, code}; }
  static WindowMessage Mouse(MsgKind kind, int32_t x, int32_t y) {
    WindowMessage m{kind};
    m.X = x;
    m.Y = y;
    return m;
  }

  int owner = 0;
  std::shared_ptr<ScriptedDriver> driver;
  std::shared_ptr<FallbackBox> fallback;
  std::unique_ptr<CGameMessageBox> box;
};

TEST_F(MessageBoxTest, KeysAndCloseRequestAnswer) {
  struct Case {
    const char* what;
    uint32_t type;
    WindowMessage message;
    int32_t answer;
  } cases[] = {
      {"enter", kBoxOkCancel, Key(kKeyReturn), kBoxResultOk},
      {"keypad enter", kBoxOkCancel, Key(kKeyNumPadEnter), kBoxResultOk},
      {"space", kBoxOkCancel, Key(kKeySpace), kBoxResultOk},
      {"escape", kBoxOkCancel, Key(kKeyEscape), kBoxResultCancel},
      {"close request", kBoxOkCancel, {MsgKind::Close}, kBoxResultCancel},
      {"escape on an OK box", kBoxOk, Key(kKeyEscape), kBoxResultOk},
  };
  for (const Case& c : cases) {
    SetUp();
    EXPECT_EQ(Ask(c.type, {{Key(kKeyA)}, {}, {c.message}}), c.answer) << c.what;
    EXPECT_EQ(driver->resyncs, 1u) << c.what;
    EXPECT_EQ(driver->cursor_shows, 1u) << c.what;
    EXPECT_EQ(fallback->calls, 0) << c.what;
  }
}

TEST_F(MessageBoxTest, ButtonsTakeClicksAndThePartsComeBack) {
  // A scene part the box borrows, and a caption glyph it must not overwrite.
  SetPart(709, 750, 170, 16, 400, 9, 0, 156);
  SetPart(704, 800, 600, 0, 0, 0, 0, 0);
  PartsTable[704].A = 255;
  VmState.SystemGlyphCount = 3;
  SetGlyphPart(PartsTable.data(), SystemGlyphPool + 0, u'A', 0xFFFFFFFF, 10, 10, 0, 24, 0);
  const auto before = PartsTable;

  bool drawn = false;
  driver->on_redraw = [&] {
    // While open: the panel, both buttons and the text in the system glyphs after the caption.
    drawn = PartsTable[709].effect == 1 && PartsTable[707].used && PartsTable[706].used &&
            PartsTable[SystemGlyphPool + 3].used && PartsTable[711].A == 255;
  };
  // A press on OK released on Cancel answers nothing; a click on Cancel answers Cancel.
  int32_t ok_x = 0, ok_y = 0, cancel_x = 0, cancel_y = 0;
  driver->passes.clear();
  // The rectangles are known once the box is built: ask once to learn them.
  EXPECT_EQ(Ask(kBoxOkCancel, {{}, {Key(kKeyReturn)}}), kBoxResultOk);
  ok_x = box->OkButton.X + 5;
  ok_y = box->OkButton.Y + 5;
  cancel_x = box->CancelButton.X + 5;
  cancel_y = box->CancelButton.Y + 5;
  EXPECT_TRUE(drawn);
  EXPECT_EQ(std::memcmp(before.data(), PartsTable.data(), sizeof(PartRecord) * kPartCount), 0)
      << "every borrowed part is put back";
  EXPECT_EQ(VmState.SystemGlyphCount, 3);

  EXPECT_EQ(Ask(kBoxOkCancel, {{Mouse(MsgKind::LButtonDown, ok_x, ok_y)},
                               {Mouse(MsgKind::LButtonUp, cancel_x, cancel_y)},
                               {Mouse(MsgKind::LButtonDown, cancel_x, cancel_y)},
                               {Mouse(MsgKind::LButtonUp, cancel_x, cancel_y)}}),
            kBoxResultCancel);
  EXPECT_EQ(Ask(kBoxOkCancel, {{Mouse(MsgKind::LButtonDown, ok_x, ok_y)}, {Mouse(MsgKind::LButtonUp, ok_x, ok_y)}}),
            kBoxResultOk);
  // Hovering lights the button under the cursor.
  driver->cursor_x = cancel_x;
  driver->cursor_y = cancel_y;
  uint8_t cancel_red = 0, ok_red = 0;
  driver->on_redraw = [&] {
    cancel_red = PartsTable[706].R;
    ok_red = PartsTable[707].R;
  };
  EXPECT_EQ(Ask(kBoxOkCancel, {{}, {Key(kKeyEscape)}}), kBoxResultCancel);
  EXPECT_GT(cancel_red, ok_red);
  // The program's end while the box is open: no.
  EXPECT_EQ(Ask(kBoxOkCancel, {{}}), kBoxResultCancel);
  EXPECT_EQ(std::memcmp(before.data(), PartsTable.data(), sizeof(PartRecord) * kPartCount), 0);
}

// The information icon: two blue fills in the box's borrowed parts 704 and 705 with a white "i"
// among the system glyphs, left of the text, only for a box whose type asks for it; the scene's
// parts and glyphs come back afterwards.
TEST_F(MessageBoxTest, InformationIconOnlyWhenTheTypeAsksForIt) {
  struct Case {
    const char* what;
    uint32_t type;
    bool icon;
  } cases[] = {
      {"confirmation", kBoxOkCancel | kBoxIconInformation, true},
      {"information with OK only", kBoxOk | kBoxIconInformation, true},
      {"plain question", kBoxOkCancel, false},
      {"error", kBoxOk | kBoxIconError, false},
  };
  for (const Case& c : cases) {
    SetUp();
    // Scene parts in the two icon parts, and a caption glyph before the box's glyphs.
    SetPart(704, 800, 600, 0, 0, 0, 0, 0);
    PartsTable[704].A = 40;
    SetPart(705, 40, 40, 716, 516, 9, 208, 90);
    VmState.SystemGlyphCount = 1;
    SetGlyphPart(PartsTable.data(), SystemGlyphPool, u'A', 0xFFFFFFFF, 10, 10, 0, 24, 0);
    const auto before = PartsTable;

    bool seen = false;
    std::vector<PartRecord> icon_parts;
    std::vector<PartRecord> i_glyphs;
    int32_t text_left = 10000;
    driver->on_redraw = [&] {
      if (seen) return;
      seen = true;
      icon_parts = {PartsTable[704], PartsTable[705]};
      for (int g = SystemGlyphPool + 1; g < SystemGlyphPool + kGlyphPoolSize; ++g) {
        const PartRecord& p = PartsTable[static_cast<size_t>(g)];
        if (!p.used) continue;
        if (p.glyphChar == u'i') i_glyphs.push_back(p);
        // The first line of the question.
        if (p.glyphChar == u'ゲ') text_left = std::min<int32_t>(text_left, p.x);
      }
    };
    EXPECT_EQ(Ask(c.type, {{}, {Key(kKeyReturn)}}), kBoxResultOk) << c.what;
    ASSERT_TRUE(seen) << c.what;
    const CGameMessageBox::Rect icon = box->Icon;
    if (c.icon) {
      ASSERT_GT(icon.W, 0) << c.what;
      for (const PartRecord& p : icon_parts) {
        EXPECT_EQ(p.used, 1) << c.what;
        EXPECT_EQ(p.effect, 1) << c.what;  // a fill
        EXPECT_EQ((std::vector<int>{p.A, p.R, p.G, p.B}), (std::vector<int>{255, 0x2F, 0x6F, 0xD0})) << c.what;
        // Inside the icon's square and inside the panel.
        EXPECT_GE(p.x, icon.X) << c.what;
        EXPECT_GE(p.y, icon.Y) << c.what;
        EXPECT_LE(p.x + p.width, icon.X + icon.W) << c.what;
        EXPECT_LE(p.y + p.height, icon.Y + icon.H) << c.what;
        EXPECT_TRUE(box->Panel.Contains(p.x, p.y)) << c.what;
      }
      // One wide and one tall crossing: together the square without its corners.
      EXPECT_EQ((std::vector<int>{icon_parts[0].width, icon_parts[0].height, icon_parts[1].width, icon_parts[1].height}),
                (std::vector<int>{32, 24, 24, 32}))
          << c.what;
      ASSERT_EQ(i_glyphs.size(), 1u) << c.what;
      EXPECT_EQ(i_glyphs[0].R, 255) << c.what;
      EXPECT_TRUE(icon.Contains(i_glyphs[0].x, i_glyphs[0].y)) << c.what;
      EXPECT_TRUE(icon.Contains(i_glyphs[0].x + 11, i_glyphs[0].y + 23)) << c.what;
      // The text stands right of the icon.
      EXPECT_GT(text_left, icon.X + icon.W) << c.what;
    } else {
      EXPECT_EQ(icon.W, 0) << c.what;
      for (const PartRecord& p : icon_parts) EXPECT_EQ(p.used, 0) << c.what;
      EXPECT_TRUE(i_glyphs.empty()) << c.what;
    }
    EXPECT_EQ(std::memcmp(before.data(), PartsTable.data(), sizeof(PartRecord) * kPartCount), 0)
        << c.what << ": every borrowed part and glyph is put back";
    EXPECT_EQ(VmState.SystemGlyphCount, 1) << c.what;

    // The icon widens the panel instead of narrowing the text: a line of 18 still fits.
    int32_t first_line = 0;
    driver->on_redraw = [&] {
      first_line = 0;
      int32_t y = -1;
      for (int g = SystemGlyphPool + 1; g < SystemGlyphPool + kGlyphPoolSize; ++g) {
        const PartRecord& p = PartsTable[static_cast<size_t>(g)];
        if (p.used && p.glyphChar == u'ゲ') y = p.y;
        if (p.used && y >= 0 && p.y == y) ++first_line;
      }
    };
    driver->passes.assign({{}, {Key(kKeyReturn)}});
    box->Show(u"確認", u"ゲームを終了します。よろしいですか？", c.type, &owner);
    EXPECT_EQ(first_line, 18) << c.what;
  }
}

// The panel sizes itself to the question, as a system box does: each confirmation stands on one
// line, however long, and only a text wider than the window breaks, where the line-breaking
// rules allow (never before a closing mark), inside a panel that stays on the screen.
TEST_F(MessageBoxTest, ThePanelSizesItselfToTheText) {
  struct Case {
    const char* what;
    std::u16string text;
    bool one_line;
  };
  const Case cases[] = {
      {"quit (18)", kConfirmTexts[kConfirmQuit], true},
      {"quick save (19)", kConfirmTexts[kConfirmQuickSave], true},
      {"quick load (19)", kConfirmTexts[kConfirmQuickLoad], true},
      {"previous choice (19)", kConfirmTexts[kConfirmPreviousChoice], true},
      {"next choice (23)", kConfirmTexts[kConfirmNextChoice], true},
      {"scene jump (19)", kConfirmTexts[kConfirmSceneJump], true},
      {"wider than the window",
       u"とても長い質問です。画面の幅に収まらないので、規則の許すところで折り返します。よろしいですか？", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    std::vector<PartRecord> glyphs;
    driver->on_redraw = [&] {
      if (!glyphs.empty()) return;
      for (int g = SystemGlyphPool; g < SystemGlyphPool + kGlyphPoolSize; ++g) {
        const PartRecord& p = PartsTable[static_cast<size_t>(g)];
        if (p.used && p.glyphChar != u'i' && p.y >= box->Panel.Y + 30 && p.y + p.height <= box->OkButton.Y)
          glyphs.push_back(p);
      }
    };
    driver->passes.assign({{}, {Key(kKeyReturn)}});
    EXPECT_EQ(box->Show(u"確認", c.text, kBoxOkCancel | kBoxIconInformation, &owner), kBoxResultOk);
    ASSERT_EQ(glyphs.size(), c.text.size());
    EXPECT_GE(box->Panel.X, 20);
    EXPECT_LE(box->Panel.X + box->Panel.W, 780);
    std::vector<int16_t> rows;
    for (size_t i = 0; i < glyphs.size(); ++i) {
      const PartRecord& p = glyphs[i];
      EXPECT_GE(p.x, box->Panel.X);
      EXPECT_LE(p.x + p.width, box->Panel.X + box->Panel.W);
      if (rows.empty() || p.y != rows.back()) {
        rows.push_back(p.y);
        EXPECT_EQ(std::u16string(u"。、？").find(p.glyphChar), std::u16string::npos) << "a line starts with a closing mark";
      }
    }
    if (c.one_line) EXPECT_EQ(rows.size(), 1u);
    else EXPECT_GE(rows.size(), 2u);
    TearDown();
  }
}

TEST_F(MessageBoxTest, PlainBoxBeforeTheWindowOrWithoutDrawing) {
  EXPECT_EQ(box->Show(u"エラー", u"起動できません", kBoxOk, nullptr), kBoxResultOk);
  EXPECT_EQ(fallback->calls, 1);
  driver->can_draw = false;
  EXPECT_EQ(box->Show(u"エラー", u"起動できません", kBoxOk, &owner), kBoxResultOk);
  EXPECT_EQ(fallback->calls, 2);
  EXPECT_EQ(driver->redraws, 0u);
}

}  // namespace
}  // namespace velmora
