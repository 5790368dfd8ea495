// System services for tests: a clock that only moves when told (a sleep moves it), scripted
// message boxes that record what they were asked, and a screen saver switch in a field.
#pragma once
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/system.h"

namespace velmora {

class FakeClock : public IClock {
 public:
  explicit FakeClock(uint32_t start = 0) : now_(start) {}
  std::atomic<uint32_t> SleptMs{0};
  std::atomic<uint32_t> SleepCount{0};
  // Called before a sleep advances the clock (tests drive events from here).
  std::function<void(uint32_t ms)> OnSleep;

  void Set(uint32_t ms) { now_.store(ms); }
  void Advance(uint32_t ms) { now_.fetch_add(ms); }  // wraps at 2^32 like the real clock
  uint32_t NowMs() override { return now_.load(); }
  void Sleep(uint32_t ms) override {
    if (OnSleep) OnSleep(ms);
    SleptMs += ms;
    ++SleepCount;
    now_.fetch_add(ms);
  }

 private:
  std::atomic<uint32_t> now_;
};

struct ShownBox {
  std::u16string Caption;
  std::u16string Text;
  uint32_t Type = 0;
  bool HadOwner = false;
};

class ScriptedMessageBoxes : public IMessageBoxProvider {
 public:
  // Answers of the next boxes in order; OK when none is left.
  std::deque<int32_t> Answers;
  std::vector<ShownBox> Shown;
  // Called while a box is up (a real box runs the window's messages meanwhile).
  std::function<void(const ShownBox&)> WhileShown;

  int32_t Show(const std::u16string& caption, const std::u16string& text, uint32_t type, void* owner) override {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Shown.push_back({caption, text, type, owner != nullptr});
    if (WhileShown) WhileShown(Shown.back());
    if (Answers.empty()) return kBoxResultOk;
    int32_t a = Answers.front();
    Answers.pop_front();
    return a;
  }

 private:
  std::recursive_mutex mutex_;
};

class FakeScreenSaver : public IScreenSaver {
 public:
  bool Enabled = true;
  int32_t Changes = 0;
  bool IsEnabled() override { return Enabled; }
  void SetEnabled(bool on) override {
    Enabled = on;
    ++Changes;
  }
};

}  // namespace velmora
