// The main window object.
#include "app/window.h"

#include <algorithm>

#include "base/log.h"
#include "base/ustring.h"
#include "platform/key_codes.h"

namespace velmora {

// Keeps the state of one main window and runs its messages through a chain of hooks, while the
// window system does the native work. Messages enter at WindowProc, go to Hooks in list order, and
// reach DefaultProc when no hook has returned a nonzero result. Create puts the window in its own
// list, so its OnMessage can keep Hwnd, Minimized and Active current. Hwnd is the test for a live
// window: Show, Move, Destroy and similar calls do nothing while it is null.
CWindow::CWindow(std::shared_ptr<IWindowSystem> system) : system_(std::move(system)) {}

CWindow::~CWindow() { Hooks.clear(); }

int32_t CWindow::Create(const WindowCreateParam& param) {
  CreateParams = param;
  // Cleared first because WindowProc takes the native handle only while Hwnd is null, and it may
  // run inside CreateMainWindow.
  Hwnd = nullptr;
  Style = param.Style;
  ExStyle = param.ExStyle;
  WindowDesc desc;
  desc.Title = Utf16ToUtf8(param.Title);
  desc.ClientWidth = param.Width;
  desc.ClientHeight = param.Height;
  desc.Style = param.Style;
  desc.ExStyle = param.ExStyle;
  int32_t r = system_->CreateMainWindow(desc, this);
  if (r == 1) {
    Log(u"CWindow::Create >> RegisterClassExで失敗");
    return 1;
  }
  if (r != 0) {
    Log(u"CWindow::Create >> ウィンドウが作成できません");
    return 2;
  }
  // Covers a window system that delivered no creation message during the call.
  if (!Hwnd) Hwnd = system_->NativeHandle();
  Menu = param.Menu;
  // Joined only on success and after creation, so hooks added before Create see each message ahead
  // of the window's own OnMessage.
  AddHook(this);
  return 0;
}

void CWindow::GetWindowRect(int32_t* left, int32_t* top) {
  ScreenRect r;
  if (!GetWindowRect(&r)) {
    *left = *top = 0;
    return;
  }
  *left = r.Left;
  *top = r.Top;
}

bool CWindow::GetWindowRect(ScreenRect* out) { return Exists() && system_->GetOuterRect(out); }

void CWindow::ModifyStyle(uint32_t remove, uint32_t add) {
  // Removal comes first, so a bit named in both masks ends up set: style 6 with remove 2 and add
  // 10 gives 14.
  Style = (Style & ~remove) | add;
  if (Exists()) system_->SetStyle(Style, ExStyle);
}

void CWindow::SetExStyle(uint32_t ex_style) {
  ExStyle = ex_style;
  if (Exists()) system_->SetStyle(Style, ExStyle);
}

intptr_t CWindow::WindowProc(const WindowMessage& message) {
  // The creation message arrives before Create has returned: the window exists from here on.
  if (message.Kind == MsgKind::Create && !Hwnd) Hwnd = system_->NativeHandle();
  return DispatchHooks(message);
}

intptr_t CWindow::DispatchHooks(const WindowMessage& message) {
  // By index: a hook may add or remove hooks while it runs.
  for (size_t i = 0; i < Hooks.size(); ++i) {
    intptr_t r = Hooks[i]->OnMessage(message);
    // The first nonzero result ends the chain: later hooks and DefaultProc do not see the message.
    // A hook can veto a close request this way.
    if (r != 0) return r;
  }
  return DefaultProc(message);
}

intptr_t CWindow::DefaultProc(const WindowMessage& message) {
  switch (message.Kind) {
    case MsgKind::Close:
      // Unhandled close requests close the window.
      Destroy();
      return 0;
    case MsgKind::SysKeyDown:
      // Alt+F4, when the window manager has not taken it, is a close request.
      if (message.Param == kKeyF4) PostMessage({MsgKind::Close});
      return 0;
    default:
      return 0;
  }
}

intptr_t CWindow::OnMessage(const WindowMessage& message) {
  switch (message.Kind) {
    case MsgKind::Destroy:
      system_->Hide();
      break;
    case MsgKind::Size:
      // Other size kinds leave the flag as it was.
      if (message.Param == kSizeMinimized) Minimized = 1;
      else if (message.Param == kSizeRestored) Minimized = 0;
      break;
    case MsgKind::ActivateApp:
      if (message.Param) {
        Minimized = 0;
        Active = 1;
      } else {
        Active = 0;
      }
      break;
    case MsgKind::NcDestroy:
      // From here Exists is false, so later calls no longer reach the native window.
      Hwnd = nullptr;
      break;
    default:
      break;
  }
  return 0;
}

void CWindow::AddHook(IWinMsgHook* hook) {
  if (hook) Hooks.push_back(hook);
}

void CWindow::RemoveHook(IWinMsgHook* hook) { Hooks.erase(std::remove(Hooks.begin(), Hooks.end(), hook), Hooks.end()); }

void CWindow::Destroy() {
  if (Exists()) system_->DestroyMainWindow();
}

void CWindow::Show() {
  if (Exists()) system_->Show();
}
void CWindow::Minimize() {
  if (Exists()) system_->Minimize();
}
void CWindow::Restore() {
  if (Exists()) system_->Restore();
}
void CWindow::Move(int32_t x, int32_t y) {
  if (Exists()) system_->SetPosition(x, y);
}
void CWindow::SetClientSize(int32_t width, int32_t height) {
  if (Exists()) system_->SetClientSize(width, height);
}
void CWindow::PostMessage(const WindowMessage& message) { system_->PostMessage(message); }

// The system is told only when the count crosses between -1 and 0. Hiding from 0 gives -1 and
// hides the cursor; going from -1 to -2 would send nothing.
void CWindow::ChangeCursorCount(int32_t delta) {
  bool was = CursorCount >= 0;
  CursorCount += delta;
  bool now = CursorCount >= 0;
  if (was != now) system_->SetCursorVisible(now);
}

void CWindow::ShowCursor() {
  if (CursorShown) return;
  CursorShown = 1;
  ChangeCursorCount(1);
}

void CWindow::HideCursor() {
  if (!CursorShown) return;
  CursorShown = 0;
  ChangeCursorCount(-1);
}

}  // namespace velmora
