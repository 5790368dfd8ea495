// The look-ahead's hooks bound to the program's backlog, snapshot list, stage capture, button bar,
// fades, parts table and sound channels.
#pragma once

namespace velmora {

// Call once at start-up (the program) or in a test that runs rewinds over the real stores.
void InstallLookaheadHooks();

}  // namespace velmora
