// The count of live movie objects (full-screen players and movie textures): the first one made
// starts the movie service for the program, the last one gone ends it.
#pragma once
#include <cstdint>

namespace velmora {

extern uint32_t MovieComCount;

// Main thread only.
void MovieComAddRef();
void MovieComRelease();

}  // namespace velmora
