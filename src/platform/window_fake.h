// A window system for tests: no display; messages are queued by the test, every operation is
// recorded, and the window's state (position, size, visibility, full screen) is kept in fields.
#pragma once
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window.h"

namespace velmora {

class FakeWindowSystem : public IWindowSystem {
 public:
  // Set up by the test.
  uint32_t BitsPerPixel = 32;
  std::vector<ScreenRect> ScreenList{{0, 0, 1920, 1080}};
  bool FailVideo = false;        // CreateMainWindow gives 1, the desktop reports 0 bits
  bool FailCreate = false;       // CreateMainWindow gives 2
  bool FailFullscreen = false;   // SetFullscreen gives 1
  bool ActivateOnShow = true;    // the first Show queues an activation
  bool StateMessages = true;     // Minimize and Restore queue Size and ActivateApp as a desktop would
  int32_t CursorX = 0;
  int32_t CursorY = 0;
  bool CursorInWindow = true;
  uint32_t ButtonsNow = 0;
  // Called when the pump blocks; it may queue messages. When the queue is still empty afterwards
  // the fake queues an activation (so a test never hangs) and counts a stuck wait.
  std::function<void()> OnWait;

  // Observed by the test.
  bool Alive = false;
  bool Visible = false;
  bool Minimized = false;
  bool Fullscreen = false;
  ScreenRect Rect{};  // outer rectangle
  uint32_t Style = 0;
  uint32_t ExStyle = 0;
  std::string Title;
  bool CursorVisible = true;
  bool TextInput = true;
  int32_t Waits = 0;
  int32_t StuckWaits = 0;
  int32_t BringToFrontCount = 0;
  std::vector<std::string> Calls;  // "Show", "SetPosition 10 20", "SetFullscreen 1", ...

  // Queues a message as the desktop would (same as PostMessage).
  void Queue(const WindowMessage& m) { PostMessage(m); }
  size_t Pending() {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
  }
  bool Called(const std::string& call) const;

  uint32_t DesktopBitsPerPixel() override { return FailVideo ? 0 : BitsPerPixel; }
  ScreenRect PrimaryScreen() override { return ScreenList.empty() ? ScreenRect{} : ScreenList.front(); }
  std::vector<ScreenRect> Screens() override { return ScreenList; }
  int32_t CreateMainWindow(const WindowDesc& desc, IWindowTarget* target) override;
  bool HasWindow() const override { return Alive; }
  void DestroyMainWindow() override;
  // Not an SDL window: only a marker that a window exists (message boxes record an owner).
  void* NativeHandle() const override { return Alive ? const_cast<bool*>(&Alive) : nullptr; }
  bool GetOuterRect(ScreenRect* out) override;
  void SetPosition(int32_t x, int32_t y) override;
  void SetClientSize(int32_t width, int32_t height) override;
  void SetStyle(uint32_t style, uint32_t ex_style) override;
  void SetTitle(const std::string& title) override { Title = title; }
  void Show() override;
  void Hide() override;
  void Minimize() override;
  void Restore() override;
  void BringToFront() override;
  int32_t SetFullscreen(bool on) override;
  void PostMessage(const WindowMessage& message) override;
  void RequestBringToFront() override;
  bool PeekMessage(WindowMessage* out) override;
  void WaitMessage() override;
  void SetCursorVisible(bool visible) override;
  void GetCursorPosition(int32_t* x, int32_t* y) override {
    *x = CursorX;
    *y = CursorY;
  }
  bool IsCursorInWindow() override { return CursorInWindow; }
  uint32_t MouseButtonsNow() override { return ButtonsNow; }
  void SetTextInput(bool on) override;

 private:
  IWindowTarget* target_ = nullptr;
  bool shown_once_ = false;
  bool raise_requested_ = false;
  std::mutex mutex_;
  std::deque<WindowMessage> queue_;
};

}  // namespace velmora
