// The engine waits and the full-screen movie call.
#include "app/engine_waits.h"

#include <cstdio>
#include <string>

#include "app/app_core.h"
#include "app/input_manager.h"
#include "app/timer.h"
#include "savedata/system_data.h"

namespace velmora {
namespace {

// Every "clock past start + n" test is a difference in 32 bits, so the wrap of the millisecond
// clock never stretches a wait.
bool Elapsed(uint32_t start, uint32_t ms) { return CTimer::GetTime() - start >= ms; }

}  // namespace

// Blocks the caller while frames go on. Both waits note a start time, run one frame step before
// any test, then alternate tests with further frame steps; the movie call loops on the app's own
// update in a similar way. A false result from the step ends each loop. Time is looked at only
// between frames, so a wait can overrun its length by part of a frame.
void WaitClickOrTimeout() {
  uint32_t start = CTimer::GetTime();
  if (!UpdateFrame()) return;
  for (;;) {
    if (Elapsed(start, 1500)) return;
    CInputManager* input = TheApp ? TheApp->Input : nullptr;
    if (input) {
      if (input->IsPressed(ActionDecide) || input->IsDown(ActionSkipHold)) return;
      if (input->Mouse.IsLeftClicked() || input->Mouse.Wheel == 2) return;
    }
    if (TheApp && TheApp->Parts().SkipModeOn()) return;
    if (!UpdateFrame()) return;
  }
}

void WaitHalfSecond() {
  uint32_t start = CTimer::GetTime();
  if (!UpdateFrame()) return;
  for (;;) {
    if (Elapsed(start, 500)) return;
    if (!UpdateFrame()) return;
  }
}

void PlayMovie(uint16_t number) {
  if (!TheApp || !TheApp->Window.Active) return;
  CAppCore& app = *TheApp;
  if (app.Window.CursorShown) app.Window.HideCursor();
  char16_t name[32];
  char ascii[32];
  // Number 7 gives MOV\MOV00007.mpg. A uint16_t has at most five digits, so the name is 16
  // characters and fits both 32-element arrays with its terminator.
  std::snprintf(ascii, sizeof ascii, "MOV\\MOV%05u.mpg", static_cast<unsigned>(number));
  size_t i = 0;
  for (; ascii[i]; ++i) name[i] = static_cast<char16_t>(ascii[i]);
  name[i] = 0;
  IAppParts& parts = app.Parts();
  parts.MoviePlay(name);
  parts.MovieSetVolume(static_cast<int32_t>(CheckedVolume(SystemData.BgmVolume)));
  while (parts.MovieIsPlaying()) {
    if (!app.Update()) break;
    if (app.Input && (app.Input->IsPressed(ActionDecide) || app.Input->Mouse.IsLeftClicked())) break;
  }
  // Reached from the movie's own end, a key or click and a failed update alike, so playback is
  // stopped and the cursor shown on each of these paths.
  parts.MovieStop();
  if (!app.Window.CursorShown) app.Window.ShowCursor();
}

}  // namespace velmora
