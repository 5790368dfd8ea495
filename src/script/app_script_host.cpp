// The interpreter's host over the application: its frame step and this frame's input.
#include "app/engine_waits.h"
#include "app/frame_step.h"
#include "script/main_loop.h"
#include "script/script_host.h"

namespace velmora {
namespace {

// Adapts the application's frame step, input and movie functions to IScriptHost, and installs the
// one adapter object through which the script commands reach them.
class AppScriptHost final : public IScriptHost {
 public:
  bool FrameStep() override { return UpdateFrame(); }
  bool IsPressed(InputAction action) override { return AppIsPressed(action); }
  bool IsDown(InputAction action) override { return AppIsDown(action); }
  bool IsLeftClicked() override { return AppIsLeftClicked(); }
  bool IsAnyButtonDown() override { return AppIsAnyButtonDown(); }
  int32_t Wheel() override { return AppWheel(); }
  void ConsumeInputEdges() override { AppConsumeInputEdges(); }
  // Unqualified, the name would find this member, which would call itself without end.
  void PlayMovie(uint16_t number) override { velmora::PlayMovie(number); }
};

}  // namespace

void InstallAppScriptHost() {
  // Static, since SetScriptHost gets its address and the object must outlive this call.
  static AppScriptHost host;
  SetScriptHost(&host);
}

}  // namespace velmora
