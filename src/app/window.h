// The main window object: its creation description, the cursor, minimised and active flags, and
// the list of message hooks its procedure hands every message to.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/msg_hook.h"
#include "platform/window.h"

namespace velmora {

struct WindowCreateParam {
  std::u16string ClassName = u"Corvane Window";
  std::u16string Title = u"default Window";
  int32_t Width = 640;   // client area
  int32_t Height = 480;
  uint32_t Style = kStyleCaption | kStyleSysMenu | kStyleMinimizeBox;
  uint32_t ExStyle = 0;
  const char16_t* Icon = nullptr;  // icon resource name; null: the system's application icon
  uint32_t Menu = 0;               // 0: none
};

class CWindow final : public IWinMsgHook, public IWindowTarget {
 public:
  explicit CWindow(std::shared_ptr<IWindowSystem> system);
  // Empties the hook list; the system window has been destroyed by the close path before.
  ~CWindow();
  CWindow(const CWindow&) = delete;
  CWindow& operator=(const CWindow&) = delete;

  // 0 made (hidden); 1 the window system is not available ("RegisterClassExで失敗"); 2 the window
  // could not be made ("ウィンドウが作成できません").
  int32_t Create(const WindowCreateParam& param);
  // The window's screen position; 0, 0 without a window.
  void GetWindowRect(int32_t* left, int32_t* top);
  // The whole rectangle; false without a window.
  bool GetWindowRect(ScreenRect* out);
  // style := (style AND NOT remove) OR add, and the frame follows.
  void ModifyStyle(uint32_t remove, uint32_t add);
  void SetExStyle(uint32_t ex_style);

  intptr_t WindowProc(const WindowMessage& message) override;
  intptr_t DispatchHooks(const WindowMessage& message);
  intptr_t OnMessage(const WindowMessage& message) override;

  void AddHook(IWinMsgHook* hook);
  void RemoveHook(IWinMsgHook* hook);

  bool Exists() const { return Hwnd != nullptr; }
  void Destroy();
  void Show();
  void Minimize();
  void Restore();
  void Move(int32_t x, int32_t y);
  void SetClientSize(int32_t width, int32_t height);
  void PostMessage(const WindowMessage& message);

  // The cursor: CursorShown with the system's display count (the cursor shows while the count is
  // 0 or more). Show and hide change the count only when the flag changes.
  void ShowCursor();
  void HideCursor();

  IWindowSystem& System() { return *system_; }
  const std::shared_ptr<IWindowSystem>& SystemPtr() const { return system_; }

  void* Hwnd = nullptr;  // the native window; null before creation and after NcDestroy
  uint32_t Menu = 0;
  WindowCreateParam CreateParams;
  uint8_t CursorShown = 1;
  uint8_t Minimized = 0;
  uint8_t Active = 0;
  std::vector<IWinMsgHook*> Hooks;
  uint32_t Style = 0;
  uint32_t ExStyle = 0;
  int32_t CursorCount = 0;

 private:
  intptr_t DefaultProc(const WindowMessage& message);
  void ChangeCursorCount(int32_t delta);

  std::shared_ptr<IWindowSystem> system_;
};

}  // namespace velmora
