// The program's bindings of the application object to every subsystem of the game.
#pragma once
#include <memory>

#include "app/app_parts.h"

namespace velmora {

// The drawing and sound devices (CDirect3D, CDirectSound).
std::shared_ptr<IAppDevices> MakeProgramDevices();
// The sound manager, visual slots, text manager, renderer, interpreter and main loop.
std::shared_ptr<IAppParts> MakeProgramParts();
// The renderer's and the interpreter's links to the application (frame step, input, pictures,
// glyphs, state fields); called once the owned objects exist.
void BindProgramLinks();

}  // namespace velmora
