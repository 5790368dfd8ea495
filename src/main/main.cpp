// The process entry: one running copy per session, the application object over the real
// platform services, and the exit code (0 after a normal end, 1 after a failed start-up or for a
// second copy).
#include <memory>

#include "app/app_core.h"
#include "base/os_version.h"
#include "main/program.h"
#include "platform/input.h"
#include "platform/system.h"
#include "platform/window.h"

using namespace velmora;

int main() {
  // Before any thread exists, so every later thread inherits the same handling.
  InstallTerminationSignals();
  std::shared_ptr<IWindowSystem> windows = CreateSdlWindowSystem();
  // Start the video system while this is the only thread: starting it may fork a helper (the
  // session bus lookup), and a fork while another thread holds an allocator lock can leave the
  // child stuck. A failure is remembered and reported by the start-up checks.
  windows->DesktopBitsPerPixel();
  // Made after the window system, so it goes first: its thread may call into the window system.
  std::shared_ptr<ISingleInstance> instance = CreateSingleInstance("__GAMESYSTEM__");
  instance->SetBringToFrontHandler([w = windows.get()] { w->RequestBringToFront(); });
  if (instance->Acquire() != 0) return 1;

  AppEnvironment env;
  env.Windows = windows;
  env.Input = CreateSdlInputSystem();
  env.MessageBoxes = CreateSdlMessageBoxProvider();
  env.ScreenSaver = CreateSdlScreenSaver();
  env.Devices = MakeProgramDevices();
  env.Parts = MakeProgramParts();
  env.OsCode = [] { return COSVersion::GetInstance()->OsCode; };

  int32_t result = 0;
  {
    CAppCore app(env);
    TheApp = &app;
    result = app.Run();
  }
  TheApp = nullptr;
  instance.reset();
  return result != 0 ? 1 : 0;
}
