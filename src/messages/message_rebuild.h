// The message window's part of the stage rebuild (StageRebuildHooks.RebuildMessageWindow, bound
// in the composition root).
#pragma once

namespace velmora {

// The window of a rebuilt state: box and name plate at the window opacity, the name (two
// characters spread by U+3000) and the message laid out with every glyph shown at once, the
// page's continuation and its voices; in full-screen text mode only the empty backdrop.
void RebuildMessageWindow();

}  // namespace velmora
