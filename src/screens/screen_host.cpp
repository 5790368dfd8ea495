// The screens' host: the binding, the null host and the adapter over the application.
#include "screens/screen_host.h"

#include "app/app_core.h"
#include "app/input_manager.h"
#include "app/mouse.h"

namespace velmora {
namespace {

// Gives the screens one way to reach the cursor, the mouse clicks and the text manager, with or
// without an application. ScreenHost returns the bound host or else the null host with its fixed
// answers, so callers need no null test. The application adapter keeps no pointers: it looks up
// TheApp and its mouse at each call, so it can be bound before they exist.
class NullScreenHost final : public IScreenHost {
 public:
  void Cursor(int32_t* x, int32_t* y) override {
    *x = -1;
    *y = -1;
  }
  bool MouseMoved() override { return false; }
  bool IsRightClicked() override { return false; }
  bool IsMiddleClicked() override { return false; }
  bool CursorShown() override { return true; }
  void SetCursorShown(bool) override {}
  CTextManager* Text() override { return nullptr; }
};

class AppScreenHost final : public IScreenHost {
 public:
  void Cursor(int32_t* x, int32_t* y) override {
    const CMouse* m = Mouse();
    *x = m ? m->X : -1;
    *y = m ? m->Y : -1;
  }
  bool MouseMoved() override { return Mouse() && Mouse()->Moved != 0; }
  bool IsRightClicked() override { return Mouse() && Mouse()->IsRightClicked(); }
  bool IsMiddleClicked() override { return Mouse() && Mouse()->IsMiddleClicked(); }
  bool CursorShown() override { return !TheApp || TheApp->Window.CursorShown != 0; }
  void SetCursorShown(bool shown) override {
    // Only a change of state reaches the window, so repeating the same request does nothing.
    if (!TheApp || (TheApp->Window.CursorShown != 0) == shown) return;
    if (shown) TheApp->Window.ShowCursor();
    else TheApp->Window.HideCursor();
  }
  CTextManager* Text() override { return TheApp ? TheApp->TextManager : nullptr; }

 private:
  static CMouse* Mouse() { return TheApp && TheApp->Input ? &TheApp->Input->Mouse : nullptr; }
};

NullScreenHost g_null_host;
IScreenHost* g_host = nullptr;

}  // namespace

void SetScreenHost(IScreenHost* host) { g_host = host; }
IScreenHost& ScreenHost() { return g_host ? *g_host : g_null_host; }

void InstallAppScreenHost() {
  // A static object, because SetScreenHost keeps only the pointer.
  static AppScreenHost host;
  SetScreenHost(&host);
}

}  // namespace velmora
