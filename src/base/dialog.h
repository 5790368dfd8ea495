// The modal dialog base, and the dialog service it runs over (the window layer provides the real
// one; dialog_double.h holds a scripted one for tests).
#pragma once
#include <cstdint>
#include <memory>

namespace velmora {

using WindowHandle = uint64_t;  // 0: none

// The dialog messages the base handles; services define the rest from kDialogUser up.
enum DialogMessageKind : uint32_t {
  kDialogInit = 1,     // the dialog window exists and is about to be shown
  kDialogDestroy = 2,  // the dialog window is being destroyed
  kDialogCommand = 3,  // a control was used: wparam the control id
  kDialogClose = 4,    // the close box
  kDialogUser = 0x100,
};

struct DialogMessage {
  WindowHandle Window = 0;
  uint32_t Message = 0;
  uint64_t WParam = 0;
  int64_t LParam = 0;
};

struct DialogRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
};

class CDialog;

class IDialogService {
 public:
  virtual ~IDialogService() = default;
  // Creates the modeless dialog of `template_id` owned by `owner` (0: none). Every message of the
  // dialog, from kDialogInit (sent before this returns) to kDialogDestroy, goes to
  // CDialog::StaticDlgProc with `dialog`. 0 when it cannot be created.
  virtual WindowHandle CreateDialog(uint32_t template_id, WindowHandle owner, CDialog* dialog) = 0;
  virtual void ShowAndFocus(WindowHandle dialog) = 0;
  virtual void EnableWindow(WindowHandle window, bool enable) = 0;
  virtual void ActivateWindow(WindowHandle window) = 0;
  // Sends kDialogDestroy to the dialog, then the window is gone.
  virtual void DestroyWindow(WindowHandle dialog) = 0;
  // The next message of the thread; false for the quit message or when getting one fails.
  virtual bool GetMessage(DialogMessage& message) = 0;
  // True when the dialog handled the message as a dialog message (keyboard navigation).
  virtual bool IsDialogMessage(WindowHandle dialog, const DialogMessage& message) = 0;
  virtual void DispatchMessage(const DialogMessage& message) = 0;
  virtual void PostQuit() = 0;
  // The instance handle and the owner the dialog window reports.
  virtual uint64_t GetWindowInstance(WindowHandle dialog) = 0;
  virtual WindowHandle GetOwner(WindowHandle dialog) = 0;
  virtual DialogRect GetWindowRect(WindowHandle window) = 0;
  // The window's client area in screen coordinates.
  virtual DialogRect GetClientRectOnScreen(WindowHandle window) = 0;
  virtual DialogRect GetScreenRect() = 0;
  // Moves the window's top-left corner; size and Z order unchanged.
  virtual void MoveWindow(WindowHandle window, int32_t x, int32_t y) = 0;
};

class CDialog {
 public:
  CDialog() = default;
  // Ends the dialog with result 0 when its window still exists.
  virtual ~CDialog();
  CDialog(const CDialog&) = delete;
  CDialog& operator=(const CDialog&) = delete;

  // The dialog's messages; true when handled. The base handles kDialogDestroy: it posts the quit
  // message that ends the modal loop and clears Hwnd.
  virtual bool OnMessage(uint32_t message, uint64_t wparam, int64_t lparam);

  // Runs the dialog modally over Instance; the dialog's Result, 0 when nothing was shown.
  int32_t DoModal(WindowHandle owner, uint32_t template_id);
  // Centres the dialog on the owner's client area, or on the screen without an owner.
  void CenterWindow();
  // Sets Result, gives the owner back its input when the modal loop runs, destroys the window.
  void EndDialog(int32_t result);

  // Where the service delivers the dialog's messages.
  static int64_t StaticDlgProc(CDialog* dialog, WindowHandle window, uint32_t message, uint64_t wparam,
                               int64_t lparam);

  WindowHandle Hwnd = 0;
  std::shared_ptr<IDialogService> Instance;  // holds the dialog templates; nothing is shown without it
  WindowHandle Owner = 0;
  uint64_t DialogInstance = 0;
  int32_t Result = 0;
  uint8_t Running = 0;
};

}  // namespace velmora
