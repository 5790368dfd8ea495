// The frame harness of the message tests: the shared host harness (support/host_harness.h) with
// the message host: the cursor given per frame, the renderer's glyph countdown, the button bar's
// frame tick, and the screens, saves and fades the messages open. With `render` set, the frame
// step runs the program's own frame (the renderer counts the glyphs down, the stage's effects
// step) in place of the countdown, and the harness is the parts' frame step and input too.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/ustring.h"
#include "asm/assembler.h"
#include "platform/system.h"
#include "graphics/parts_links.h"
#include "graphics/parts_table.h"
#include "graphics/renderer_draw.h"
#include "savedata/system_data.h"
#include "screens/confirm.h"
#include "story/history.h"
#include "screens/system_bar.h"
#include "script/interpreter.h"
#include "messages/message_display.h"
#include "messages/message_host.h"
#include "messages/message_install.h"
#include "script/opcode_table.h"
#include "script/script_file.h"
#include "script/script_host.h"
#include "script/vm_state.h"
#include "text/message_layout.h"
#include "support/host_harness.h"
#include "text/text_fixture.h"

namespace velmora::test {

struct MsgInput : HostInput {
  int32_t x = 400, y = 300;
};

class MessageHarness final : public HostHarness<MsgInput>, public IMessageHost, public IFrameStep, public IPartsInput {
 public:
  bool glyphs_hurry = false;  // the frame's click or key shows the appearing glyphs at once

  // Voices started and channels stopped.
  std::vector<std::vector<uint16_t>> played;
  std::vector<int32_t> stopped_channels;
  // Screens opened.
  uint32_t backlogs = 0, menus = 0, quick_saves = 0;
  int32_t menu_result = -1;
  int32_t quick_load_result = 1;
  // The save and load screen: what it answers, and each opening (1 load, 0 save).
  int32_t save_load_result = -1;
  std::vector<int32_t> save_load_screens;
  uint32_t back_to_choice = 0;
  // Automatic saves and stage snapshots taken.
  uint32_t auto_saves = 0, captures = 0;
  std::vector<std::vector<int32_t>> fades;
  // The program's frame, run inside each frame step in place of the glyph countdown (after the
  // frame count moved, so that the renderer sees the input of the frame it draws).
  std::function<void()> render;

  void Click(uint32_t f, int32_t x = 400, int32_t y = 300) {
    input[f].left = true;
    input[f].x = x;
    input[f].y = y;
  }

  bool FrameStep() override {
    if (!render) return HostHarness::FrameStep();
    if (frame >= end_at) return false;
    StepVoices();
    ++frame;
    render();
    AfterFrame();
    if (on_frame) on_frame(frame);
    return true;
  }
  // IFrameStep and IPartsInput (bound to the parts with `render`).
  bool Update() override { return FrameStep(); }
  bool IsDown(InputAction a) override { return HostHarness::IsDown(a); }
  bool IsPressed(InputAction a) override { return HostHarness::IsPressed(a); }
  bool IsLeftClicked() override { return HostHarness::IsLeftClicked(); }
  bool IsWheelBackward() override { return Now().wheel == 2; }

  // IMessageHost
  bool IsRightClicked() override { return Now().right; }
  bool IsMiddleClicked() override { return Now().middle; }
  bool Cursor(int32_t* x, int32_t* y) override {
    *x = Now().x;
    *y = Now().y;
    return true;
  }
  uint32_t FrameCounter() override { return frame; }
  CTextManager* Text() override { return TextManager(); }
  void PlayVoices(uint8_t count, const uint16_t* voices) override {
    played.emplace_back(voices, voices + count);
    StartVoices(count, voices);
  }
  bool IsVoicePlaying() override { return VoicesPlaying(); }
  void StopVoices() override { StopAllVoices(); }
  void StopChannel(int32_t channel) override { stopped_channels.push_back(channel); }
  void FadeScreen(int32_t from, int32_t to, int32_t frames) override { fades.push_back({from, to, frames}); }
  int32_t QuickSave() override {
    ++quick_saves;
    return 0;
  }
  int32_t RunBacklog() override {
    ++backlogs;
    if (on_backlog) on_backlog();
    return 0;
  }
  int32_t QuickLoad() override {
    if (on_quick_load) on_quick_load();
    return quick_load_result;
  }
  int32_t OpenSaveLoadScreen(int32_t load) override {
    save_load_screens.push_back(load);
    return on_save_load_screen ? on_save_load_screen(load) : save_load_result;
  }
  void BackToLastChoice() override {
    ++back_to_choice;
    if (on_back_to_choice) on_back_to_choice();
  }
  // What the save and load screen (its answer) and the return to the last choice do, when set.
  std::function<int32_t(int32_t load)> on_save_load_screen;
  std::function<void()> on_back_to_choice;
  // What the backlog screen (a jump back) and a quick load do to the state, when set.
  std::function<void()> on_backlog;
  std::function<void()> on_quick_load;
  int32_t AutoSave() override {
    ++auto_saves;
    return 0;
  }
  void CaptureStageSnapshot() override {
    ++captures;
    IMessageHost::CaptureStageSnapshot();
  }
  int32_t RunSystemMenu() override {
    ++menus;
    if (on_menu) on_menu();
    return menu_result;
  }
  // What the system menu does (a rewind to the last choice), when set.
  std::function<void()> on_menu;
  // What a rewind leaves when its look-ahead run is over: the bar hidden, the parts table empty,
  // the rebuild asked for.
  static void LeaveAsARewind() {
    SystemBarState.Visible = 0;
    ClearPartsTable();
    SceneRebuildRequest = 1;
  }
  // Any part of the button bar in use.
  static bool BarDrawn() {
    for (int i = kSystemBarFirst; i <= kSystemBarLast; ++i)
      if (PartsTable[static_cast<size_t>(i)].used) return true;
    return false;
  }

  // The largest glyph delay the renderer has counted down so far.
  uint32_t max_glyph_delay = 0;

 private:
  // The renderer: a glyph with delay d shows in the (d + 1)-th frame; with `glyphs_hurry` a
  // click, decide or down key of the frame shows every glyph at once, as the real one does.
  void BeforeFrame() override {
    TextAppearingFlag = 0;
    TextCutShortFlag = 0;
    const auto next = input.find(frame + 1);
    const bool hurry = glyphs_hurry && next != input.end() &&
                       (next->second.left || next->second.pressed.count(9) || next->second.pressed.count(2));
    for (int i = kMessageGlyphPoolFirst; i <= kMessageGlyphPoolLast; ++i) {
      PartRecord& p = PartsTable[static_cast<size_t>(i)];
      if (hurry && p.used && p.delay > 0) {
        p.delay = 0;
        TextCutShortFlag = 1;
      }
      if (p.used && p.delay > 0) {
        if (p.delay > max_glyph_delay) max_glyph_delay = p.delay;
        --p.delay;
        TextAppearingFlag = 1;
      }
    }
  }
  // What the program's frame tick does with the bar.
  void AfterFrame() override {
    TakeAutoButtonClick();
    DrawSystemBar(SystemBarHitTest());
  }
};

// The message display's own state as a story starts: the layout, the bar, the backlog, the page's
// origin.
inline void ResetMessagePlayState() {
  TextLayoutState = MessageLayoutState{};
  ResetSystemBarState();
  ResetMessageDisplayState();
  TheHistory.Clear();
  PendingHistoryRecord = HistoryRecord{};
  TextAppearingFlag = 0;
  TextCutShortFlag = 0;
  MessageOriginX = 74;
  MessageOriginY = 444;
}

// A clean interpreter with the message display installed and the harness bound everywhere.
class MessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScriptFlags();
    ResetOpcodeTable();
    SetScriptBlockHandlers({});
    SetScriptResetHooks({});
    std::memset(&VmState, 0, sizeof VmState);
    SetSystemDataDefaults(SystemData);
    ClearPartsTable();
    ResetMessagePlayState();
    h = std::make_unique<MessageHarness>();
    SetScriptHost(h.get());
    SetMessageHost(h.get());
    SetConfirmHost(h.get());
    SetSystemBarCursor(nullptr);
    InstallMessageCommands();
  }
  void TearDown() override {
    SetScriptHost(nullptr);
    SetMessageHost(nullptr);
    SetConfirmHost(nullptr);
    SetHistoryMeasure(nullptr);
    CloseScriptFile();
    ResetOpcodeTable();
    SetScriptBlockHandlers({});
    SetScriptResetHooks({});
    h.reset();
  }

  void Load(const std::string& text) {
    auto r = assembler::AssembleText(text, 1);
    ASSERT_TRUE(r.Ok) << r.ErrorText() << "\n" << text;
    code_ = r.Scripts[0].Bytes;
    UseScriptBuffer(code_.data(), static_cast<uint32_t>(code_.size()));
    VmState.ScriptNo = 1;
    VmState.Pc = 0;
  }
  // Runs `n` statements (or fewer when a request flag stops the run).
  void Run(uint32_t n) {
    uint8_t after_name = 0;
    for (uint32_t i = 0; i < n; ++i) {
      if (TitleReturnRequest || SceneRebuildRequest || SkipToChoiceRequest) break;
      if (VmState.Pc >= code_.size()) break;
      ScriptRunStatement(after_name);
    }
  }
  // The frame at which the next statement's block finished (frames stepped by it).
  uint32_t RunOne() {
    const uint32_t before = h->frame;
    Run(1);
    return h->frame - before;
  }
  std::u16string Page() const { return std::u16string(VmState.MessageText, BoundedLength(VmState.MessageText, 128)); }
  std::u16string Speaker() const {
    return std::u16string(VmState.SpeakerName, BoundedLength(VmState.SpeakerName, 16));
  }
  // The characters of the used message glyph parts, in order.
  std::u16string Glyphs() const {
    std::u16string s;
    for (uint32_t i = 0; i < VmState.MessageGlyphCount; ++i) {
      const PartRecord& p = PartsTable[MessageGlyphPool + i];
      if (p.used) s += static_cast<char16_t>(p.glyphChar);
    }
    return s;
  }
  std::vector<uint16_t> Delays() const {
    std::vector<uint16_t> d;
    for (uint32_t i = 0; i < VmState.MessageGlyphCount; ++i) d.push_back(PartsTable[MessageGlyphPool + i].delay);
    return d;
  }

  std::unique_ptr<MessageHarness> h;
  std::vector<uint8_t> code_;
};

}  // namespace velmora::test
