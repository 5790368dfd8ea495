// The start-up splash, shown once a run before the first title screen: picture 30010 uncovered
// from white, the title call, a hold that decide or a click ends, and the fade to black.
#pragma once

namespace velmora {

void PlayStartupSplash();

}  // namespace velmora
