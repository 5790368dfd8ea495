// The host harness shared by the message and screen tests: one object stands in for the frame
// step, the input manager and mouse buttons, the voices, the text engine and the confirmation
// box. Input is given per frame number: what frame n holds is what the code sees after the n-th
// frame step. Each test folder's harness derives from it and adds its own hosts.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "screens/confirm.h"
#include "script/script_host.h"
#include "text/text_fixture.h"

namespace velmora::test {

// What one frame holds; a harness's own input derives from it.
struct HostInput {
  std::set<uint8_t> pressed;  // actions pressed in this frame
  std::set<uint8_t> down;     // actions held (pressed ones count as down too)
  bool left = false, right = false, middle = false;  // went down in this frame
  int32_t wheel = 0;
};

template <typename Input>
class HostHarness : public IScriptHost, public IConfirmHost {
 public:
  HostHarness() : tm_(text_.MakeManager()) {}

  // Frames and input.
  uint32_t frame = 0;
  uint32_t end_at = 100000;  // the frame step reports the end from here on
  std::map<uint32_t, Input> input;
  // Actions held over a range of frames [from, to].
  struct Held {
    uint8_t action;
    uint32_t from, to;
  };
  std::vector<Held> held;
  // Runs inside each frame step, after the frame count moved.
  std::function<void(uint32_t)> on_frame;

  // Voices: how long each plays (frames; 60 unless given) and how often all were stopped.
  std::map<uint16_t, uint32_t> voice_frames;
  uint32_t voice_stops = 0;
  // Confirmation boxes: answers in order (kBoxResultOk when the list runs out), what was asked,
  // and what runs when a box is shown (it draws over the screen).
  std::vector<int32_t> box_answers;
  std::vector<std::u16string> asked;
  std::function<void()> on_ask;
  bool cursor_shown = true;

  Input& At(uint32_t f) { return input[f]; }
  void Press(uint32_t f, uint8_t action) { input[f].pressed.insert(action); }
  bool Speaking(uint16_t voice) const { return playing_.count(voice) != 0; }

  // IScriptHost
  bool FrameStep() override {
    if (frame >= end_at) return false;
    BeforeFrame();
    StepVoices();
    ++frame;
    NewFrameInput();
    AfterFrame();
    if (on_frame) on_frame(frame);
    return true;
  }
  bool IsPressed(InputAction a) override {
    const Input& n = Now();
    if (EdgesUsed()) return false;
    return a == 0 ? !n.pressed.empty() : n.pressed.count(a) != 0;
  }
  bool IsDown(InputAction a) override {
    const Input& n = Now();
    if (a == 0) return !n.pressed.empty() || !n.down.empty() || HeldNow(0);
    return n.pressed.count(a) || n.down.count(a) || HeldNow(a);
  }
  bool IsLeftClicked() override { return Now().left && !EdgesUsed(); }
  // A button that went down stays down when its click is used up.
  bool IsAnyButtonDown() override { return Now().left || Now().right || Now().middle; }
  int32_t Wheel() override { return EdgesUsed() ? 0 : Now().wheel; }
  // Until the next frame step the frame's presses read as held, its clicks as buttons held.
  void ConsumeInputEdges() override {
    edges_used_ = true;
    edges_used_at_ = frame;
  }

  // IConfirmHost
  bool CursorShown() override { return cursor_shown; }
  void ShowCursor() override { cursor_shown = true; }
  int32_t ShowMessageBox(const std::u16string&, const std::u16string& text, uint32_t) override {
    asked.push_back(text);
    if (on_ask) on_ask();
    if (box_answers.empty()) return kBoxResultOk;
    const int32_t a = box_answers.front();
    box_answers.erase(box_answers.begin());
    return a;
  }

 protected:
  // What a harness's frame step does before the voices count down, and after the frame count
  // moved (before on_frame).
  virtual void BeforeFrame() {}
  virtual void AfterFrame() {}

  const Input& Now() const {
    static const Input none;
    auto it = input.find(frame);
    return it == input.end() ? none : it->second;
  }
  // A wait used this frame's edges up (ConsumeInputEdges); a frame step brings fresh ones.
  bool EdgesUsed() const { return edges_used_ && edges_used_at_ == frame; }
  void NewFrameInput() { edges_used_ = false; }
  bool HeldNow(uint8_t a) const {
    for (const Held& h : held)
      if ((a == 0 || h.action == a) && frame >= h.from && frame <= h.to) return true;
    return false;
  }
  // The voices' side of PlayVoices, IsVoicePlaying and StopVoices.
  void StartVoices(uint8_t count, const uint16_t* list) {
    for (uint8_t i = 0; i < count; ++i) {
      auto it = voice_frames.find(list[i]);
      playing_[list[i]] = it == voice_frames.end() ? 60 : it->second;
    }
  }
  // One frame of the voices: each counts down and ends at zero.
  void StepVoices() {
    for (auto it = playing_.begin(); it != playing_.end();) {
      if (--it->second == 0) it = playing_.erase(it);
      else ++it;
    }
  }
  bool VoicesPlaying() const { return !playing_.empty(); }
  void StopAllVoices() {
    ++voice_stops;
    playing_.clear();
  }
  CTextManager* TextManager() { return tm_.get(); }

 private:
  FakeText text_;
  std::unique_ptr<CTextManager> tm_;
  std::map<uint16_t, uint32_t> playing_;  // voice -> frames left
  bool edges_used_ = false;
  uint32_t edges_used_at_ = 0;
};

}  // namespace velmora::test
