// The modal dialog base.
#include "base/dialog.h"

namespace velmora {

// Runs a dialog modally on top of a modeless one. DoModal disables the owner, creates the dialog
// and pumps messages, which come back through StaticDlgProc to the virtual OnMessage. EndDialog
// stores the result and destroys the window; the resulting kDialogDestroy posts the quit message
// that makes GetMessage return false and lets DoModal return Result.
CDialog::~CDialog() {
  if (Hwnd && Instance) EndDialog(0);
}

// An override must pass kDialogDestroy on to this version, or no quit is posted and Hwnd keeps a
// dead handle.
bool CDialog::OnMessage(uint32_t message, uint64_t, int64_t) {
  if (message == kDialogDestroy) {
    if (Instance) Instance->PostQuit();
    Hwnd = 0;
    return true;
  }
  return false;
}

int32_t CDialog::DoModal(WindowHandle owner, uint32_t template_id) {
  if (!Instance) return 0;
  // Keep the service alive for the whole loop, whatever the dialog does with Instance.
  std::shared_ptr<IDialogService> service = Instance;
  Running = 1;
  if (owner) service->EnableWindow(owner, false);
  const WindowHandle dialog = service->CreateDialog(template_id, owner, this);
  if (!dialog) {
    if (owner) service->EnableWindow(owner, true);
    Running = 0;
    return 0;
  }
  Hwnd = dialog;
  service->ShowAndFocus(dialog);
  DialogMessage message;
  while (service->GetMessage(message)) {
    // The dialog gets the first look, so a key used for navigation is not dispatched a second
    // time.
    if (!service->IsDialogMessage(dialog, message)) service->DispatchMessage(message);
  }
  Running = 0;
  return Result;
}

void CDialog::CenterWindow() {
  if (!Instance || !Hwnd) return;
  const DialogRect area = Owner ? Instance->GetClientRectOnScreen(Owner) : Instance->GetScreenRect();
  const DialogRect self = Instance->GetWindowRect(Hwnd);
  // A 400 by 300 dialog on a 1920 by 1080 screen lands at 760, 390.
  const int32_t x = area.Left + (area.Width() - self.Width()) / 2;
  const int32_t y = area.Top + (area.Height() - self.Height()) / 2;
  Instance->MoveWindow(Hwnd, x, y);
}

void CDialog::EndDialog(int32_t result) {
  Result = result;
  if (!Instance) return;
  if (Running && Owner) {
    // The owner is enabled before the dialog goes, since a disabled window cannot take the
    // activation.
    Instance->EnableWindow(Owner, true);
    Instance->ActivateWindow(Owner);
  }
  if (Hwnd) Instance->DestroyWindow(Hwnd);
}

int64_t CDialog::StaticDlgProc(CDialog* dialog, WindowHandle window, uint32_t message, uint64_t wparam,
                               int64_t lparam) {
  if (!dialog) return 0;
  // Handles are stored before OnMessage runs, so an override can already call CenterWindow on
  // kDialogInit.
  if (message == kDialogInit && dialog->Instance) {
    dialog->Hwnd = window;
    dialog->DialogInstance = dialog->Instance->GetWindowInstance(window);
    dialog->Owner = dialog->Instance->GetOwner(window);
  }
  return dialog->OnMessage(message, wparam, lparam) ? 1 : 0;
}

}  // namespace velmora
