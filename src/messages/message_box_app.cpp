// The message box's driver over the application object: its window, input and renderer.
#include <algorithm>
#include <chrono>
#include <thread>

#include "app/app_core.h"
#include "app/direct3d.h"
#include "app/input_manager.h"
#include "screens/message_box.h"

namespace velmora {
namespace {

// Lets a modal message box run on the application's window, message pump, renderer and text
// manager. TheApp is looked up again on every call and no state is kept here, so the driver may
// outlive the application: without one, calls do nothing or return false or null, except Idle,
// which still sleeps.
class AppModalBoxDriver : public IModalBoxDriver {
 public:
  bool CanDraw() override {
    return TheApp && !TheApp->Destroyed && TheApp->Window.Exists() && TheApp->TextManager &&
           CDirect3D::GetInstance()->Device() != nullptr;
  }
  void Attach(IWinMsgHook* hook) override {
    if (!TheApp) return;
    auto& hooks = TheApp->Window.Hooks;
    // Placed at the front, ahead of the hooks already installed.
    hooks.insert(hooks.begin(), hook);
  }
  void Detach(IWinMsgHook* hook) override {
    if (!TheApp) return;
    auto& hooks = TheApp->Window.Hooks;
    // Removes every entry equal to this hook; one that was never attached changes nothing.
    hooks.erase(std::remove(hooks.begin(), hooks.end(), hook), hooks.end());
  }
  bool Pump() override { return TheApp && TheApp->PumpMessages(); }
  bool Cursor(int32_t* x, int32_t* y) override {
    // On false, x and y are left unwritten.
    if (!TheApp || !TheApp->Window.Exists()) return false;
    TheApp->Window.System().GetCursorPosition(x, y);
    return true;
  }
  void Redraw() override {
    if (TheApp) TheApp->Parts().RedrawFrame();
  }
  // Limits a waiting loop to about 60 passes a second.
  void Idle() override { std::this_thread::sleep_for(std::chrono::milliseconds(16)); }
  void ShowCursor() override {
    if (TheApp && !TheApp->Window.CursorShown) TheApp->Window.ShowCursor();
  }
  void Resync() override {
    if (!TheApp || !TheApp->Input) return;
    // Twice: this frame's and the previous frame's state both become what is held now.
    TheApp->Input->Poll();
    TheApp->Input->Poll();
  }
  CTextManager* Text() override { return TheApp ? TheApp->TextManager : nullptr; }
};

}  // namespace

// The class is local to this file, so other code gets the driver through this function.
std::shared_ptr<IModalBoxDriver> CreateAppModalBoxDriver() { return std::make_shared<AppModalBoxDriver>(); }

}  // namespace velmora
