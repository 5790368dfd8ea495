// The frame harness of the screen tests: the shared host harness (support/host_harness.h) with
// the screen host and services: cursor moves, the held left button and double clicks, the window,
// the sound, the picture slots and the movies. The cursor stays where the last move put it.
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
#include "support/host_harness.h"
#include "text/text_fixture.h"

namespace velmora::test {

// Input scripted for a single frame. left_held keeps the button down for that frame without
// marking a click; for longer holds use the ranges in ScreenHarness::left_held.
struct ScreenInput : HostInput {
  bool left_held = false;
  bool double_click = false;
};

// The defaulted equality compares all four values, so whole lists of recorded calls can be
// compared in one expectation.
struct SoundCall {
  int32_t channel, number, percent, loops;
  bool operator==(const SoundCall&) const = default;
};

// One object stands behind several interfaces, so a screen's input queries and output calls all
// refer to the same frame counter. Most outputs are only recorded; FadeScreen also runs frames.
class ScreenHarness final : public HostHarness<ScreenInput>, public IScreenHost, public IScreenServices {
 public:
  // Cursor() relies on the ascending key order. A second move for the same frame replaces the
  // first.
  std::map<uint32_t, std::pair<int32_t, int32_t>> moves;  // cursor moves by frame
  // Both ends are inclusive: {20, 22} holds the button in frames 20, 21 and 22.
  std::vector<std::pair<uint32_t, uint32_t>> left_held;  // left button held over [from, to]

  // What the screens did.
  std::vector<SoundCall> sounds;
  std::vector<int32_t> stopped;
  std::vector<std::vector<uint16_t>> voices;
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

  void Move(uint32_t f, int32_t x, int32_t y) { moves[f] = {x, y}; }
  void Click(uint32_t f, int32_t x, int32_t y) {
    Move(f, x, y);
    input[f].left = true;
  }
  // Matches on channel and number only; percent and loops are ignored.
  size_t Count(int32_t channel, int32_t number) const {
    size_t n = 0;
    for (const SoundCall& c : sounds) n += c.channel == channel && c.number == number;
    return n;
  }
  // True once the slot has ever been released, even if a picture was loaded into it again
  // afterwards.
  bool Released(int32_t slot) const {
    for (int32_t s : released)
      if (s == slot) return true;
    return false;
  }

  // IScriptHost: a held left button counts too.
  bool IsAnyButtonDown() override { return HostHarness::IsAnyButtonDown() || IsLeftDown(); }

  // IScreenHost
  void Cursor(int32_t* x, int32_t* y) override {
    *x = 400;
    *y = 10;
    // The last entry not later than the current frame wins. With moves at frames 18 and 21, frame
    // 20 still reports the one from 18; before 18 the cursor rests at (400, 10).
    for (const auto& [f, p] : moves) {
      if (f > frame) break;
      *x = p.first;
      *y = p.second;
    }
  }
  // True only in a frame with an entry of its own, even if that entry repeats the old position.
  bool MouseMoved() override { return moves.count(frame) != 0; }
  // Once EdgesUsed() holds, right and middle clicks read as not pressed; IsLeftDown has no such
  // check.
  bool IsRightClicked() override { return Now().right && !EdgesUsed(); }
  bool IsMiddleClicked() override { return Now().middle && !EdgesUsed(); }
  bool CursorShown() override { return cursor_shown; }
  void SetCursorShown(bool shown) override { cursor_shown = shown; }
  CTextManager* Text() override { return TextManager(); }

  // IScreenServices
  void PlaySound(int32_t channel, int32_t number, int32_t percent, int32_t loops) override {
    sounds.push_back({channel, number, percent, loops});
  }
  void StopChannel(int32_t channel) override { stopped.push_back(channel); }
  void PlayVoices(uint8_t count, const uint16_t* list) override {
    // Copies the numbers, so the record doesn't depend on the caller's buffer.
    voices.emplace_back(list, list + count);
    StartVoices(count, list);
  }
  bool IsVoicePlaying() override { return VoicesPlaying(); }
  void StopVoices() override { StopAllVoices(); }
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
  // On failure neither output is written.
  bool WindowPosition(int32_t* left, int32_t* top) override {
    if (!window || !window_readable) return false;
    *left = window_x;
    *top = window_y;
    return true;
  }
  bool WindowExists() override { return window; }
  // Only counted: the test goes on running, so the screen has to return by itself.
  void CloseApplication() override { ++closes; }
  Config* AppConfig() override { return &config; }
  // A fade uses up scripted time: 30 frames mean 30 FrameStep calls, so input meant for after the
  // fade must be placed that much later.
  void FadeScreen(int32_t from, int32_t to, int32_t frames) override {
    fades.push_back({from, to, frames});
    for (int32_t i = 0; i < frames; ++i) FrameStep();
  }
  void PlayMovie(uint16_t number) override { movies.push_back(number); }
  // Returns at once without stepping a frame.
  void WaitClickOrTimeout() override { ++waits; }
};

// A clean program state with the harness bound everywhere.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScriptFlags();
    std::memset(&VmState, 0, sizeof VmState);
    // Must follow the memset, which would set these volumes back to zero.
    VmState.SceneBgmVolume = VmState.SceneSeAVolume = VmState.SceneSeBVolume = 100;
    SetSystemDataDefaults(SystemData);
    ClearPartsTable();
    ClearPartsSnapshots();
    PartsLinks().TileCount = &VmState.TileCount;
    ResetSystemBarState();
    TheHistory.Clear();
    TheHistory.BacklogOpen = 0;
    // Tests that loop over cases call SetUp again; this then frees the previous harness, and the
    // setters below bind the new one.
    h = std::make_unique<ScreenHarness>();
    SetScriptHost(h.get());
    SetScreenHost(h.get());
    SetScreenServices(h.get());
    SetConfirmHost(h.get());
    ReplayModeFlag = 0;
  }
  // The hosts are unbound before the harness is destroyed, so no global keeps a dangling pointer.
  // A second call, as after a looping test, finds h already empty and does no harm.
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
