// Frame step and input queries through TheApp.
#include "app/frame_step.h"

#include "app/app_core.h"
#include "app/input_manager.h"

namespace velmora {

// Forwards each input query to the input manager of TheApp, testing the app pointer and then its
// Input pointer first, so a call made without them yields false or 0 instead of a null
// dereference.
bool AppIsPressed(InputAction action) { return TheApp && TheApp->Input && TheApp->Input->IsPressed(action); }
bool AppIsDown(InputAction action) { return TheApp && TheApp->Input && TheApp->Input->IsDown(action); }
bool AppIsReleased(InputAction action) { return TheApp && TheApp->Input && TheApp->Input->IsReleased(action); }
bool AppIsLeftClicked() { return TheApp && TheApp->Input && TheApp->Input->Mouse.IsLeftClicked(); }
bool AppIsAnyButtonDown() { return TheApp && TheApp->Input && TheApp->Input->Mouse.IsAnyButtonDown(); }
int32_t AppWheel() { return TheApp && TheApp->Input ? TheApp->Input->Mouse.Wheel : 0; }
void AppConsumeInputEdges() {
  if (TheApp && TheApp->Input) TheApp->Input->ConsumeEdges();
}
// A missing app counts as destroyed, so a loop that tests this ends instead of running on.
bool AppDestroyed() { return !TheApp || TheApp->Destroyed; }

}  // namespace velmora
