// What the interpreter needs from the rest of the program, bound at start-up.
//
// - IScriptHost: the frame step and the input queries of the waits. The application binds an
//   adapter over CAppCore::Update, CInputManager and CMouse; tests bind a scripted frame harness.
//   Without a host the frame step reports the end of the program, so every wait returns at once.
// - ScriptBlockHandlers: the message display that name and message blocks are handed to.
//   Without one a block is stepped over whole.
// - ScriptResetHooks: the calls of ResetScriptState into the backlog, the scene list and the
//   button bar, above the interpreter (bound in src/main/program.cpp). Missing hooks are skipped.
// - The text manager that the reset gives the player's font and text style (SetScriptTextManager).
#pragma once
#include <cstdint>
#include <string_view>

#include "app/input_manager.h"

namespace velmora {

class CTextManager;

// Action 0 in a query of the waits: any bound action (IsPressed and IsDown only).
constexpr InputAction ActionAny = ActionNone;

class IScriptHost {
 public:
  virtual ~IScriptHost() = default;
  // One frame (CAppCore::Update): false when the program must end; every wait then returns.
  virtual bool FrameStep() = 0;
  // CInputManager::IsPressed / IsDown for this frame; action 0 asks for any bound action.
  virtual bool IsPressed(InputAction action) = 0;
  virtual bool IsDown(InputAction action) = 0;
  // CMouse::IsLeftClicked (down in this frame, not in the previous one).
  virtual bool IsLeftClicked() = 0;
  // CMouse::IsAnyButtonDown (left, right or middle down in this frame).
  virtual bool IsAnyButtonDown() = 0;
  // CMouse.Wheel: 0 none, 1 forward, 2 backward.
  virtual int32_t Wheel() = 0;
  // This frame's input edges are used up: until the next frame step, no action reads pressed, no
  // mouse button clicked and the wheel still; what is held stays down (IsDown, IsAnyButtonDown).
  // A wait for the player calls it when an edge reads on, so that the one click or key press
  // does not also cut short a wait that follows in the same frame.
  virtual void ConsumeInputEdges() = 0;
  // The full-screen movie "MOV\MOV%05d.mpg" until it ends or is cut short (the application's
  // PlayMovie). A host without a screen plays nothing.
  virtual void PlayMovie(uint16_t number) { (void)number; }
};

// Binds the host (not owned; nullptr unbinds). Main thread only.
void SetScriptHost(IScriptHost* host);
// The bound host, or a null host whose frame step returns false and whose queries are false.
IScriptHost& ScriptHost();

// The message display (PC on the first text unit, the head cell already passed). Each handler
// reads its text and leaves the PC after the end cell.
struct ScriptBlockHandlers {
  void (*ShowSpeakerName)() = nullptr;    // a NameBlock outside full-screen text mode
  void (*ShowMessageText)() = nullptr;    // a MessageBlock outside full-screen text mode
  void (*ShowNvlText)(int kind) = nullptr;  // either block in full-screen text mode: 0 name, 1 message
};
void SetScriptBlockHandlers(const ScriptBlockHandlers& handlers);
const ScriptBlockHandlers& GetScriptBlockHandlers();

struct ScriptResetHooks {
  void (*ClearHistory)() = nullptr;         // CHistory::Clear
  void (*ClearSceneList)() = nullptr;       // empty the CSceneList
  void (*ClearSystemBarModes)() = nullptr;  // SystemBarState.AutoOn, SystemBarState.SkipOn := 0
};
void SetScriptResetHooks(const ScriptResetHooks& hooks);
const ScriptResetHooks& GetScriptResetHooks();

// The text manager of the message font (not owned; null: the reset sets no font).
void SetScriptTextManager(CTextManager* manager);
CTextManager* ScriptTextManager();

// Puts the machine into the state of a new game: VmState zeroed, script 1 loaded (PC 0), the
// backlog and scene list emptied, skip and automatic mode off, the particle geometry freed,
// LayerTints 255, the scene volumes 100, local 99 := SystemDataBlock.BackgroundMovies, the
// message font (the face, size 24, weight 600 bold or 400) and the text style from the system
// data into the text manager, the text origin (74, 444), InGame := 0.
void ResetScriptState();

}  // namespace velmora
