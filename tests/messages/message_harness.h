// The frame harness of the message tests: one object stands in for the frame step, the input
// manager and mouse, the renderer's glyph countdown, the voices and the screens. Input is given
// per frame number: what frame n holds is what the code sees after the n-th frame step. With
// `render` set, the frame step runs the program's own frame (the renderer counts the glyphs
// down, the stage's effects step) in place of the countdown, and the harness is the parts'
// frame step and input too.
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
#include "text/text_fixture.h"

namespace velmora::test {

struct MsgInput {
  std::set<uint8_t> pressed;  // actions pressed in this frame
  std::set<uint8_t> down;     // actions held (pressed ones count as down too)
  bool left = false, right = false, middle = false;
  int32_t wheel = 0;
  int32_t x = 400, y = 300;
};

class MessageHarness final : public IScriptHost, public IMessageHost, public IConfirmHost, public IFrameStep,
                             public IPartsInput {
 public:
  MessageHarness() : text_(), tm_(text_.MakeManager()) {}

  // Frames and input.
  uint32_t frame = 0;
  uint32_t end_at = 100000;  // the frame step reports the end from here on
  std::map<uint32_t, MsgInput> input;
  bool glyphs_hurry = false;  // the frame's click or key shows the appearing glyphs at once
  // Actions held over a range of frames [from, to].
  struct Held {
    uint8_t action;
    uint32_t from, to;
  };
  std::vector<Held> held;

  // Voices: how long each plays (frames; 60 unless given) and what was started.
  std::map<uint16_t, uint32_t> voice_frames;
  std::vector<std::vector<uint16_t>> played;
  std::vector<int32_t> stopped_channels;
  uint32_t voice_stops = 0;
  // Confirmation boxes: answers in order (kBoxResultOk when the list runs out), and what was asked.
  std::vector<int32_t> box_answers;
  std::vector<std::u16string> asked;
  bool cursor_shown = true;
  // Screens opened.
  uint32_t backlogs = 0, menus = 0, quick_saves = 0;
  int32_t menu_result = -1;
  int32_t quick_load_result = 1;
  // Automatic saves and stage snapshots taken.
  uint32_t auto_saves = 0, captures = 0;
  // Runs inside each frame step, after the frame count moved.
  std::function<void(uint32_t)> on_frame;
  // The program's frame, run inside each frame step in place of the glyph countdown (after the
  // frame count moved, so that the renderer sees the input of the frame it draws).
  std::function<void()> render;
  std::vector<std::vector<int32_t>> fades;

  MsgInput& At(uint32_t f) { return input[f]; }
  void Press(uint32_t f, uint8_t action) { input[f].pressed.insert(action); }
  void Click(uint32_t f, int32_t x = 400, int32_t y = 300) {
    input[f].left = true;
    input[f].x = x;
    input[f].y = y;
  }

  // IScriptHost
  bool FrameStep() override {
    if (frame >= end_at) return false;
    if (render) {
      StepVoices();
      ++frame;
      render();
      TakeAutoButtonClick();
      DrawSystemBar(SystemBarHitTest());
      if (on_frame) on_frame(frame);
      return true;
    }
    // The renderer: a glyph with delay d shows in the (d + 1)-th frame; with `glyphs_hurry` a
    // click, decide or down key of the frame shows every glyph at once, as the real one does.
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
    StepVoices();
    ++frame;
    // What the program's frame tick does with the bar.
    TakeAutoButtonClick();
    DrawSystemBar(SystemBarHitTest());
    if (on_frame) on_frame(frame);
    return true;
  }
  bool IsPressed(InputAction a) override {
    const MsgInput& n = Now();
    return a == 0 ? !n.pressed.empty() : n.pressed.count(a) != 0;
  }
  bool IsDown(InputAction a) override {
    const MsgInput& n = Now();
    if (a == 0) return !n.pressed.empty() || !n.down.empty() || HeldNow(0);
    return n.pressed.count(a) || n.down.count(a) || HeldNow(a);
  }
  bool IsLeftClicked() override { return Now().left; }
  // IFrameStep and IPartsInput (bound to the parts with `render`).
  bool Update() override { return FrameStep(); }
  bool IsWheelBackward() override { return Now().wheel == 2; }
  bool IsAnyButtonDown() override { return Now().left || Now().right || Now().middle; }
  int32_t Wheel() override { return Now().wheel; }

  // IMessageHost
  bool IsRightClicked() override { return Now().right; }
  bool IsMiddleClicked() override { return Now().middle; }
  bool Cursor(int32_t* x, int32_t* y) override {
    *x = Now().x;
    *y = Now().y;
    return true;
  }
  uint32_t FrameCounter() override { return frame; }
  CTextManager* Text() override { return tm_.get(); }
  void PlayVoices(uint8_t count, const uint16_t* voices) override {
    played.emplace_back(voices, voices + count);
    for (uint8_t i = 0; i < count; ++i) {
      auto it = voice_frames.find(voices[i]);
      playing_[voices[i]] = it == voice_frames.end() ? 60 : it->second;
    }
  }
  bool IsVoicePlaying() override { return !playing_.empty(); }
  void StopVoices() override {
    ++voice_stops;
    playing_.clear();
  }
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

  // IConfirmHost
  bool CursorShown() override { return cursor_shown; }
  void ShowCursor() override { cursor_shown = true; }
  int32_t ShowMessageBox(const std::u16string&, const std::u16string& text, uint32_t) override {
    asked.push_back(text);
    if (box_answers.empty()) return kBoxResultOk;
    int32_t a = box_answers.front();
    box_answers.erase(box_answers.begin());
    return a;
  }

  // The largest glyph delay the renderer has counted down so far.
  uint32_t max_glyph_delay = 0;

  bool Speaking(uint16_t voice) const { return playing_.count(voice) != 0; }

 private:
  void StepVoices() {
    for (auto it = playing_.begin(); it != playing_.end();) {
      if (--it->second == 0) it = playing_.erase(it);
      else ++it;
    }
  }
  const MsgInput& Now() {
    static const MsgInput none;
    auto it = input.find(frame);
    return it == input.end() ? none : it->second;
  }
  bool HeldNow(uint8_t a) const {
    for (const Held& h : held)
      if ((a == 0 || h.action == a) && frame >= h.from && frame <= h.to) return true;
    return false;
  }

  FakeText text_;
  std::unique_ptr<CTextManager> tm_;
  std::map<uint16_t, uint32_t> playing_;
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
