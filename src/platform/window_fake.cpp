// The test window system.
#include "platform/window_fake.h"

#include <algorithm>

namespace velmora {

// Compares the whole recorded string, arguments included: after SetPosition(10, 20), "SetPosition
// 10 20" is found but "SetPosition" is not.
bool FakeWindowSystem::Called(const std::string& call) const {
  return std::find(Calls.begin(), Calls.end(), call) != Calls.end();
}

int32_t FakeWindowSystem::CreateMainWindow(const WindowDesc& desc, IWindowTarget* target) {
  Calls.push_back("CreateMainWindow");
  // The attempt is already recorded when a failure switch applies; with both switches set,
  // FailVideo wins and no state changes.
  if (FailVideo) return 1;
  if (FailCreate) return 2;
  Alive = true;
  Visible = (desc.Style & kStyleVisible) != 0;
  Title = desc.Title;
  Style = desc.Style;
  ExStyle = desc.ExStyle;
  Rect = {0, 0, desc.ClientWidth, desc.ClientHeight};
  target_ = target;
  // Sent last, so a target that queries the window while handling Create finds it alive with its
  // rectangle and styles set.
  if (target_) target_->WindowProc({MsgKind::Create});
  return 0;
}

void FakeWindowSystem::DestroyMainWindow() {
  if (!Alive) return;
  Calls.push_back("DestroyMainWindow");
  Visible = false;
  IWindowTarget* target = target_;
  if (target) target->WindowProc({MsgKind::Destroy});
  if (target) target->WindowProc({MsgKind::NcDestroy});
  // Cleared only after both messages, so HasWindow() is still true while the target handles
  // Destroy and NcDestroy.
  Alive = false;
  target_ = nullptr;
}

bool FakeWindowSystem::GetOuterRect(ScreenRect* out) {
  if (!Alive) return false;
  *out = Rect;
  return true;
}

void FakeWindowSystem::SetPosition(int32_t x, int32_t y) {
  Calls.push_back("SetPosition " + std::to_string(x) + " " + std::to_string(y));
  // The size is read before Rect is overwritten: {0, 0, 800, 600} moved to 10, 20 becomes {10, 20,
  // 810, 620}.
  int32_t w = Rect.Right - Rect.Left, h = Rect.Bottom - Rect.Top;
  Rect = {x, y, x + w, y + h};
}

void FakeWindowSystem::SetClientSize(int32_t width, int32_t height) {
  Calls.push_back("SetClientSize " + std::to_string(width) + " " + std::to_string(height));
  Rect.Right = Rect.Left + width;
  Rect.Bottom = Rect.Top + height;
}

void FakeWindowSystem::SetStyle(uint32_t style, uint32_t ex_style) {
  Calls.push_back("SetStyle " + std::to_string(style) + " " + std::to_string(ex_style));
  Style = style;
  ExStyle = ex_style;
}

void FakeWindowSystem::Show() {
  Calls.push_back("Show");
  if (!Alive) return;
  Visible = true;
  // A Show without a window returns above and does not use up this one activation.
  if (!shown_once_) {
    shown_once_ = true;
    if (ActivateOnShow) PostMessage({MsgKind::ActivateApp, 1});
  }
}

void FakeWindowSystem::Hide() {
  Calls.push_back("Hide");
  Visible = false;
}

void FakeWindowSystem::Minimize() {
  Calls.push_back("Minimize");
  // A repeated Minimize is recorded but queues nothing, so the target sees one Size and one
  // deactivation per change.
  if (!Alive || Minimized) return;
  Minimized = true;
  if (StateMessages) {
    PostMessage({MsgKind::Size, kSizeMinimized});
    PostMessage({MsgKind::ActivateApp, 0});
  }
}

void FakeWindowSystem::Restore() {
  Calls.push_back("Restore");
  if (!Alive || !Minimized) return;
  Minimized = false;
  if (StateMessages) {
    PostMessage({MsgKind::Size, kSizeRestored, Rect.Right - Rect.Left, Rect.Bottom - Rect.Top});
    PostMessage({MsgKind::ActivateApp, 1});
  }
}

// Goes through Show and Restore, so both appear in Calls, and a minimised window also queues its
// Size and activation messages.
void FakeWindowSystem::BringToFront() {
  ++BringToFrontCount;
  Show();
  Restore();
}

int32_t FakeWindowSystem::SetFullscreen(bool on) {
  Calls.push_back(std::string("SetFullscreen ") + (on ? "1" : "0"));
  // A refusal leaves Fullscreen as it was, though the call is still recorded.
  if (!Alive || FailFullscreen) return 1;
  Fullscreen = on;
  return 0;
}

void FakeWindowSystem::PostMessage(const WindowMessage& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.push_back(message);
}

void FakeWindowSystem::RequestBringToFront() {
  std::lock_guard<std::mutex> lock(mutex_);
  raise_requested_ = true;
}

bool FakeWindowSystem::PeekMessage(WindowMessage* out) {
  // The request is taken under the lock but carried out after releasing it: BringToFront can reach
  // PostMessage, which locks the same non-recursive mutex and would deadlock. Messages it queues
  // can be returned by this very call.
  bool raise = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    raise = raise_requested_;
    raise_requested_ = false;
  }
  if (raise) BringToFront();
  std::lock_guard<std::mutex> lock(mutex_);
  if (queue_.empty()) return false;
  *out = queue_.front();
  queue_.pop_front();
  return true;
}

void FakeWindowSystem::WaitMessage() {
  ++Waits;
  if (Pending() > 0) return;
  if (OnWait) OnWait();
  // Counted again because OnWait may have queued something; only a queue that is still empty makes
  // the wait a stuck one.
  if (Pending() == 0) {
    ++StuckWaits;
    PostMessage({MsgKind::ActivateApp, 1});
  }
}

void FakeWindowSystem::SetCursorVisible(bool visible) {
  Calls.push_back(std::string("SetCursorVisible ") + (visible ? "1" : "0"));
  CursorVisible = visible;
}

void FakeWindowSystem::SetTextInput(bool on) {
  Calls.push_back(std::string("SetTextInput ") + (on ? "1" : "0"));
  TextInput = on;
}

}  // namespace velmora
