// The layout environment over the game's own records: the parts table and the glyph counts and
// escape names of VmState. The message display adds the live flags to it; the backlog and the
// scene index panel lay their pages out in it whole at once.
#pragma once
#include "text/message_layout.h"

namespace velmora {

class CTextManager;

// The parts table, VmState's glyph counts and escape names; every flag left at its default.
MessageLayoutEnv GameLayoutEnv(CTextManager* tm);
// The same for a page that shows whole at once, as the backlog shows its records.
MessageLayoutEnv ShownAtOnceLayoutEnv(CTextManager* tm);

}  // namespace velmora
