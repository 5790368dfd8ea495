// The program's bindings of the application object to every subsystem of the game.
#pragma once
#include <memory>

#include "app/app_parts.h"

namespace velmora {

// The drawing and sound devices (CDirect3D, CDirectSound).
std::shared_ptr<IAppDevices> MakeProgramDevices();
// The sound manager, visual slots, text manager, renderer, interpreter and main loop.
std::shared_ptr<IAppParts> MakeProgramParts();
// Every hook and host of the renderer, the interpreter, the messages, the sound commands and
// the main loop; called once the application's owned objects exist (the main loop calls it
// first).
void InstallProgramBindings();
// The look-ahead's screen chore (the screen made ready for a run) and the main loop's hooks (the
// title screen, the stage rebuild, the skip to the next choice, the title return's work above the
// interpreter, the button bar of the frame tick, the ring positions); InstallProgramBindings calls
// it.
void InstallStoryLoopBindings();
// Checks every archive of the game's data (data0.pak to data5.pak, system.pak) and logs each one
// that is missing or damaged, once, at start-up (InstallProgramBindings calls it).
void CheckGameArchives();

}  // namespace velmora
