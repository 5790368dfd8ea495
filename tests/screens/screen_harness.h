// The frame harness of the screen tests: one object stands in for the frame step, the input
// manager and mouse, the window, the sound, the picture slots and the confirmation box. Input is
// given per frame number: what frame n holds is what the screen sees after the n-th frame step.
// The cursor stays where the last move put it.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "graphics/parts_links.h"
#include "graphics/parts_table.h"
#include "platform/system.h"
#include "story/stage_snapshot.h"
#include "savedata/config.h"
#include "savedata/system_data.h"
#include "screens/confirm.h"
#include "story/history.h"
#include "screens/screen_host.h"
#include "screens/scene_replay.h"
#include "screens/screen_services.h"
#include "screens/system_bar.h"
#include "script/script_host.h"
#include "script/vm_state.h"
#include "text/text_fixture.h"

namespace velmora::test {

struct ScreenInput {
  std::set<uint8_t> pressed;  // actions pressed in this frame
  std::set<uint8_t> down;     // actions held (pressed ones count as down too)
  bool left = false, right = false, middle = false;  // went down in this frame
  bool left_held = false;
  bool double_click = false;
  int32_t wheel = 0;
};

struct SoundCall {
  int32_t channel, number, percent, loops;
  bool operator==(const SoundCall&) const = default;
};

class ScreenHarness final : public IScriptHost, public IScreenHost, public IScreenServices, public IConfirmHost {
 public:
  ScreenHarness() : tm_(text_.MakeManager()) {}

  uint32_t frame = 0;
  uint32_t end_at = 100000;  // the frame step reports the end from here on
  std::map<uint32_t, ScreenInput> input;
  std::map<uint32_t, std::pair<int32_t, int32_t>> moves;  // cursor moves by frame
  struct Held {
    uint8_t action;
    uint32_t from, to;
  };
  std::vector<Held> held;
  std::vector<std::pair<uint32_t, uint32_t>> left_held;  // left button held over [from, to]
  std::function<void(uint32_t)> on_frame;

  // What the screens did.
  std::vector<SoundCall> sounds;
  std::vector<int32_t> stopped;
  uint32_t voice_stops = 0;
  std::vector<std::vector<uint16_t>> voices;
  std::map<uint16_t, uint32_t> voice_frames;  // how long each voice plays (60 unless given)
  std::vector<int32_t> system_voices;
  std::vector<std::pair<int32_t, int32_t>> pictures;  // slot, number
  std::vector<int32_t> released;
  std::vector<std::vector<int32_t>> fades;
  std::vector<uint16_t> movies;
  uint32_t waits = 0;
  bool double_clicks = false;
  bool window = true;
  int32_t window_x = 120, window_y = 80;
  bool window_readable = true;
  uint32_t closes = 0;
  Config config{};
  bool cursor_shown = true;
  std::vector<int32_t> box_answers;  // kBoxResultOk once the list runs out
  std::vector<std::u16string> asked;
  std::function<void()> on_ask;  // run when a box is shown (it draws over the screen)

  ScreenInput& At(uint32_t f) { return input[f]; }
  void Press(uint32_t f, uint8_t action) { input[f].pressed.insert(action); }
  void Move(uint32_t f, int32_t x, int32_t y) { moves[f] = {x, y}; }
  void Click(uint32_t f, int32_t x, int32_t y) {
    Move(f, x, y);
    input[f].left = true;
  }
  size_t Count(int32_t channel, int32_t number) const {
    size_t n = 0;
    for (const SoundCall& c : sounds) n += c.channel == channel && c.number == number;
    return n;
  }
  bool Released(int32_t slot) const {
    for (int32_t s : released)
      if (s == slot) return true;
    return false;
  }

  // IScriptHost
  bool FrameStep() override {
    if (frame >= end_at) return false;
    for (auto it = playing_.begin(); it != playing_.end();) {
      if (--it->second == 0) it = playing_.erase(it);
      else ++it;
    }
    ++frame;
    if (on_frame) on_frame(frame);
    return true;
  }
  bool IsPressed(InputAction a) override {
    const ScreenInput& n = Now();
    return a == 0 ? !n.pressed.empty() : n.pressed.count(a) != 0;
  }
  bool IsDown(InputAction a) override {
    const ScreenInput& n = Now();
    if (a == 0) return !n.pressed.empty() || !n.down.empty() || HeldNow(0);
    return n.pressed.count(a) || n.down.count(a) || HeldNow(a);
  }
  bool IsLeftClicked() override { return Now().left; }
  bool IsAnyButtonDown() override { return Now().left || Now().right || Now().middle || IsLeftDown(); }
  int32_t Wheel() override { return Now().wheel; }

  // IScreenHost
  void Cursor(int32_t* x, int32_t* y) override {
    *x = 400;
    *y = 10;
    for (const auto& [f, p] : moves) {
      if (f > frame) break;
      *x = p.first;
      *y = p.second;
    }
  }
  bool MouseMoved() override { return moves.count(frame) != 0; }
  bool IsRightClicked() override { return Now().right; }
  bool IsMiddleClicked() override { return Now().middle; }
  bool CursorShown() override { return cursor_shown; }
  void SetCursorShown(bool shown) override { cursor_shown = shown; }
  CTextManager* Text() override { return tm_.get(); }

  // IScreenServices
  void PlaySound(int32_t channel, int32_t number, int32_t percent, int32_t loops) override {
    sounds.push_back({channel, number, percent, loops});
  }
  void StopChannel(int32_t channel) override { stopped.push_back(channel); }
  void PlayVoices(uint8_t count, const uint16_t* list) override {
    voices.emplace_back(list, list + count);
    for (uint8_t i = 0; i < count; ++i) {
      auto it = voice_frames.find(list[i]);
      playing_[list[i]] = it == voice_frames.end() ? 60 : it->second;
    }
  }
  bool IsVoicePlaying() override { return !playing_.empty(); }
  void StopVoices() override {
    ++voice_stops;
    playing_.clear();
  }
  void PlaySystemVoice(int32_t kind) override { system_voices.push_back(kind); }
  void LoadPicture(int32_t slot, int32_t number) override { pictures.push_back({slot, number}); }
  void ReleaseSlot(int32_t slot) override { released.push_back(slot); }
  bool IsLeftDown() override {
    if (Now().left || Now().left_held) return true;
    for (const auto& [from, to] : left_held)
      if (frame >= from && frame <= to) return true;
    return false;
  }
  void SetDoubleClicks(bool on) override { double_clicks = on; }
  bool DoubleClicked() override { return double_clicks && Now().double_click; }
  bool WindowPosition(int32_t* left, int32_t* top) override {
    if (!window || !window_readable) return false;
    *left = window_x;
    *top = window_y;
    return true;
  }
  bool WindowExists() override { return window; }
  void CloseApplication() override { ++closes; }
  Config* AppConfig() override { return &config; }
  void FadeScreen(int32_t from, int32_t to, int32_t frames) override {
    fades.push_back({from, to, frames});
    for (int32_t i = 0; i < frames; ++i) FrameStep();
  }
  void PlayMovie(uint16_t number) override { movies.push_back(number); }
  void WaitClickOrTimeout() override { ++waits; }

  // IConfirmHost
  void ShowCursor() override { cursor_shown = true; }
  int32_t ShowMessageBox(const std::u16string&, const std::u16string& text, uint32_t) override {
    asked.push_back(text);
    if (on_ask) on_ask();
    if (box_answers.empty()) return kBoxResultOk;
    const int32_t a = box_answers.front();
    box_answers.erase(box_answers.begin());
    return a;
  }

 private:
  const ScreenInput& Now() const {
    static const ScreenInput none;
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

// A clean program state with the harness bound everywhere.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScriptFlags();
    std::memset(&VmState, 0, sizeof VmState);
    VmState.SceneBgmVolume = VmState.SceneSeAVolume = VmState.SceneSeBVolume = 100;
    SetSystemDataDefaults(SystemData);
    ClearPartsTable();
    ClearPartsSnapshots();
    PartsLinks().TileCount = &VmState.TileCount;
    ResetSystemBarState();
    TheHistory.Clear();
    TheHistory.BacklogOpen = 0;
    h = std::make_unique<ScreenHarness>();
    SetScriptHost(h.get());
    SetScreenHost(h.get());
    SetScreenServices(h.get());
    SetConfirmHost(h.get());
    ReplayModeFlag = 0;
  }
  void TearDown() override {
    SetScriptHost(nullptr);
    SetScreenHost(nullptr);
    SetScreenServices(nullptr);
    SetConfirmHost(nullptr);
    ReplayModeFlag = 0;
    ClearPartsSnapshots();
    ResetPartsLinks();
    TheHistory.Clear();
    h.reset();
  }

  std::unique_ptr<ScreenHarness> h;
};

}  // namespace velmora::test
