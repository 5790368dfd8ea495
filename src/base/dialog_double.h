// A scripted dialog service for tests: messages are queued by the test, windows are numbers, and
// every call is recorded.
#pragma once
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "base/dialog.h"

namespace velmora {

// Stands in for the window layer so that CDialog can run without real windows. A test queues
// messages, then calls DoModal: CreateDialog registers the dialog under a new number, GetMessage
// hands out the queue, and DispatchMessage routes each entry to the registered dialog.
// DestroyWindow and PostQuit close the circle by raising quit_, which ends the loop. Calls keeps
// the order of the recorded operations for the test to compare.
class CScriptedDialogService : public IDialogService {
 public:
  // Queued for the modal loop. Window 0 stands for the dialog created last.
  void Queue(DialogMessage message) { queue_.push_back(message); }
  // When set, CreateDialog still records its call but returns 0, which exercises the failure path
  // of DoModal.
  bool FailCreate = false;
  DialogRect ScreenRect{0, 0, 1920, 1080};
  // A window without an entry reads as an empty rectangle at 0, 0, because the lookup inserts a
  // default one.
  std::map<WindowHandle, DialogRect> Rects;        // windows' outer rectangles
  std::map<WindowHandle, DialogRect> ClientRects;  // windows' client areas on the screen
  std::map<WindowHandle, bool> Enabled;
  std::vector<std::string> Calls;                  // "create 123", "enable 5 0", ...
  WindowHandle LastDialog = 0;

  WindowHandle CreateDialog(uint32_t template_id, WindowHandle owner, CDialog* dialog) override {
    Calls.push_back("create " + std::to_string(template_id));
    if (FailCreate) return 0;
    const WindowHandle w = next_++;
    dialogs_[w] = dialog;
    owners_[w] = owner;
    LastDialog = w;
    // Sent last, once the maps are filled: handling kDialogInit asks GetOwner for this same
    // window.
    CDialog::StaticDlgProc(dialog, w, kDialogInit, 0, 0);
    return w;
  }
  void ShowAndFocus(WindowHandle dialog) override { Calls.push_back("show " + std::to_string(dialog)); }
  void EnableWindow(WindowHandle window, bool enable) override {
    Enabled[window] = enable;
    Calls.push_back("enable " + std::to_string(window) + (enable ? " 1" : " 0"));
  }
  void ActivateWindow(WindowHandle window) override { Calls.push_back("activate " + std::to_string(window)); }
  void DestroyWindow(WindowHandle dialog) override {
    Calls.push_back("destroy " + std::to_string(dialog));
    auto it = dialogs_.find(dialog);
    if (it == dialogs_.end()) return;
    CDialog* d = it->second;
    // Unregistered before the message goes out, so a nested or repeated destroy finds nothing and
    // kDialogDestroy arrives once.
    dialogs_.erase(it);
    CDialog::StaticDlgProc(d, dialog, kDialogDestroy, 0, 0);
  }
  bool GetMessage(DialogMessage& message) override {
    // An empty queue counts as quit, so a script that never ends its dialog cannot hang the test.
    // A pending quit wins over queued messages, which stay for the next loop.
    if (quit_ || queue_.empty()) {
      quit_ = false;
      return false;
    }
    message = queue_.front();
    queue_.pop_front();
    if (message.Window == 0) message.Window = LastDialog;
    return true;
  }
  // Nothing is taken as keyboard navigation, so each queued message goes on to DispatchMessage.
  bool IsDialogMessage(WindowHandle, const DialogMessage&) override { return false; }
  void DispatchMessage(const DialogMessage& message) override {
    auto it = dialogs_.find(message.Window);
    // A message for a window already destroyed is dropped.
    if (it != dialogs_.end())
      CDialog::StaticDlgProc(it->second, message.Window, message.Message, message.WParam, message.LParam);
  }
  void PostQuit() override {
    quit_ = true;
    Calls.push_back("quit");
  }
  uint64_t GetWindowInstance(WindowHandle dialog) override { return 0x1000 + dialog; }
  WindowHandle GetOwner(WindowHandle dialog) override { return owners_[dialog]; }
  DialogRect GetWindowRect(WindowHandle window) override { return Rects[window]; }
  DialogRect GetClientRectOnScreen(WindowHandle window) override { return ClientRects[window]; }
  DialogRect GetScreenRect() override { return ScreenRect; }
  void MoveWindow(WindowHandle window, int32_t x, int32_t y) override {
    DialogRect& r = Rects[window];
    // The size is read before the rectangle is overwritten: {10, 20, 110, 70} moved to 200, 300
    // becomes {200, 300, 300, 350}.
    const int32_t w = r.Width(), h = r.Height();
    r = {x, y, x + w, y + h};
    Calls.push_back("move " + std::to_string(window) + " " + std::to_string(x) + " " + std::to_string(y));
  }

 private:
  std::deque<DialogMessage> queue_;
  std::map<WindowHandle, CDialog*> dialogs_;
  std::map<WindowHandle, WindowHandle> owners_;
  // Dialog numbers count up from 100, so a test can use lower numbers for owner windows without a
  // clash.
  WindowHandle next_ = 100;
  bool quit_ = false;
};

}  // namespace velmora
