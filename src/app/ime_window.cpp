// The input method switch.
#include "app/ime_window.h"

namespace velmora {

// Remembers one window and switches its text input only when State changes. The starting -1
// matches neither test, so the first switch either way goes through.
void CIMEWindow::SetWindow(IWindowSystem* window) {
  if (!Window) Window = window;
}

void CIMEWindow::DisableIME() {
  if (!Window || State == 0) return;
  Window->SetTextInput(false);
  State = 0;
}

void CIMEWindow::EnableIME() {
  if (!Window || State == 1) return;
  Window->SetTextInput(true);
  State = 1;
}

void CIMEWindow::Reset() {
  Window = nullptr;
  State = -1;
}

}  // namespace velmora
