// The background and the overlay picture: the background routine that bg_show, bg_show_keep_chara
// and event_cg_show share, and the overlay commands. Each waits for its own transition before it
// returns, so the keep and overlay-change flags cover the whole transition.
#pragma once
#include <cstdint>

namespace velmora {

// Reads the picture number and the transition clause, changes the background with `filter` and
// returns the number read. Unless KeepCharaFlag is 1 the characters and the overlay go with the
// old background.
uint16_t ChangeBackground(uint8_t filter);

void OpBgOverlayShow();  // 32
void OpOverlayHide();    // 123
void OpOverlayShow();    // 124
void OpOverlayShowAt();  // 158

// Visual slot n and its pending twin n + 32 emptied (n 0-31).
void ReleaseVisualPair(int32_t n);
// The overlay gone at once: its records 0, part 1753 zeroed, visual slots 6 and 38 emptied.
void RemoveOverlayAtOnce();

}  // namespace velmora
