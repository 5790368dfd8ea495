// The layout environment of the live interpreter, shared by the choice menu and the scene
// caption: the bound host's text manager over the parts table, VmState and the system data.
#pragma once
#include "text/message_layout.h"

namespace velmora {

// TextManager is null when the host has none (nothing is laid out then).
MessageLayoutEnv LiveLayoutEnv();

}  // namespace velmora
