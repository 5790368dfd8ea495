// The frame step with nothing to draw over the real window layer (SDL offscreen video), and the
// message pump taking a burst of 1,000 queued events. The frame timer runs on a clock that only
// its sleeps move, so the numbers are the frame's CPU, not its pacing.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <memory>

#include "app/app_core.h"
#include "app/timer.h"
#include "base/ustring.h"
#include "files/paths.h"
#include "platform/input.h"
#include "platform/registry.h"
#include "platform/system_fake.h"
#include "platform/window.h"
#include "savedata/system_data.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

class HeadlessApp {
 public:
  HeadlessApp() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SetRegistryFilePath((dir_.path() / "registry").string());
    CTimer::SetClock(clock_);
    SetSystemDataDefaults(SystemData);
    SystemData.RunInBackground = 1;  // the pump never waits for activation
    AppEnvironment env;
    env.Windows = CreateSdlWindowSystem();
    env.Input = CreateSdlInputSystem();
    env.MessageBoxes = std::make_shared<ScriptedMessageBoxes>();
    env.ScreenSaver = std::make_shared<FakeScreenSaver>();
    std::u16string program = Utf8ToUtf16((dir_.path() / "velmora").string());
    env.ProgramPath = [program] { return program; };
    env.ChangeWorkingDirectory = false;
    app_ = std::make_unique<CAppCore>(env);
    TheApp = app_.get();
    ok_ = app_->Initialize() == 0;
    window_id_ = SDL_GetWindowID(static_cast<SDL_Window*>(app_->Window.Hwnd));
  }
  ~HeadlessApp() {
    app_->Finalize();
    app_.reset();
    CTimer::SetClock(nullptr);
    SetRegistryFilePath({});
  }
  bool Ok() const { return ok_; }
  CAppCore& App() { return *app_; }
  uint32_t WindowId() const { return window_id_; }

 private:
  test::TempDir dir_;
  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>(1000);
  std::unique_ptr<CAppCore> app_;
  bool ok_ = false;
  uint32_t window_id_ = 0;
};

HeadlessApp& App() {
  static HeadlessApp app;
  return app;
}

void BM_FrameStepNothingToDraw(benchmark::State& state) {
  if (!App().Ok()) {
    state.SkipWithError("start-up failed");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(App().App().Update());
}
BENCHMARK(BM_FrameStepNothingToDraw);

void BM_PumpBurstOf1000Events(benchmark::State& state) {
  if (!App().Ok()) {
    state.SkipWithError("start-up failed");
    return;
  }
  SDL_Event e;
  SDL_zero(e);
  e.key.windowID = App().WindowId();
  e.key.keysym.scancode = SDL_SCANCODE_A;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 1000; ++i) {
      e.type = (i & 1) ? SDL_KEYUP : SDL_KEYDOWN;
      SDL_PushEvent(&e);
    }
    state.ResumeTiming();
    benchmark::DoNotOptimize(App().App().PumpMessages());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_PumpBurstOf1000Events);

}  // namespace
}  // namespace velmora

BENCHMARK_MAIN();
