// Waits that spend frames on the frame step, and the full-screen movie call. All run on the main
// thread and return at once when the frame step reports the end of the program.
#pragma once
#include <cstdint>

namespace velmora {

// Up to 1.5 s; decide, the held skip key, skip mode, a left click or the wheel turned backward
// ends it earlier.
void WaitClickOrTimeout();
// Half a second.
void WaitHalfSecond();
// Plays "MOV\MOV%05d.mpg" full screen until it ends, decide is pressed or the left button
// clicked. Not shown while the window is in the background.
void PlayMovie(uint16_t number);

}  // namespace velmora
