// The frame step and this frame's input through TheApp, as plain functions for code that has no
// CAppCore at hand (the interpreter's host adapter, the waits of later parts). Without TheApp the
// frame step reports the end and every query is false.
#pragma once
#include <cstdint>

#include "app/input_manager.h"

namespace velmora {

bool UpdateFrame();
// CInputManager::IsPressed / IsDown / IsReleased of TheApp's input manager (action 0: any).
bool AppIsPressed(InputAction action);
bool AppIsDown(InputAction action);
bool AppIsReleased(InputAction action);
// TheApp's mouse: a left click in this frame, any button down in this frame, the wheel (0 none,
// 1 forward, 2 backward).
bool AppIsLeftClicked();
bool AppIsAnyButtonDown();
int32_t AppWheel();
// CInputManager::ConsumeEdges of TheApp's input manager.
void AppConsumeInputEdges();
// The window has been destroyed (the program is ending).
bool AppDestroyed();

}  // namespace velmora
