// The background and the overlay picture: the background routine that bg_show, bg_show_keep_chara
// and event_cg_show share, and the overlay commands. Each waits for its own transition before it
// returns, so the keep and overlay-change flags cover the whole transition.
#pragma once
#include <cstdint>

#include "graphics/parts_table.h"
#include "script/operands.h"
#include "script/vm_state.h"
#include "stage/stage_layers.h"

namespace velmora {

// Reads the picture number and the transition clause, changes the background with `filter` and
// returns the number read. Unless KeepCharaFlag is 1 the characters and the overlay go with the
// old background.
uint16_t ChangeBackground(uint8_t filter);

void OpBgOverlayShow();  // 32
void OpOverlayHide();    // 123
void OpOverlayShow();    // 124
void OpOverlayShowAt();  // 158

// --- the state effects of the background and overlay commands ---
// Live play and the look-ahead read the operands, decide and write the records through these;
// the live commands add the transitions and the picture loads around them.

constexpr uint8_t kDefaultOverlayAlpha = 128;

// A scroll brings even the picture already shown in anew.
bool IsScrollKind(uint16_t kind);

// bg_show, bg_show_keep_chara and event_cg_show: the picture number and the transition clause.
struct BackgroundOperands {
  uint16_t Number = 0;
  TransitionClause Clause;
};
// overlay_show: number [alpha [clause]]; overlay_show_at: number [alpha [x [y] [clause]]]. The
// alpha is read unsigned and cut to 255.
struct OverlayOperands {
  uint16_t Number = 0;
  uint8_t Alpha = kDefaultOverlayAlpha;
  int16_t X = 0, Y = 0;
  TransitionClause Clause;
};
// bg_overlay_show: background, overlay [alpha [clause]]; a number 0 leaves its layer alone.
struct BgOverlayOperands {
  uint16_t Background = 0;
  uint16_t Overlay = 0;
  uint8_t Alpha = kDefaultOverlayAlpha;
  TransitionClause Clause;
};
// Each reads its command's operands at the cursor; false on a fault.
bool ReadBackgroundOperands(ScriptCursor& c, BackgroundOperands& out);
bool ReadOverlayShowOperands(ScriptCursor& c, bool placed, OverlayOperands& out);
bool ReadBgOverlayOperands(ScriptCursor& c, BgOverlayOperands& out);

// Whether the background routine loads `number` in `filter`: another picture or filter than the
// one recorded, or a scroll.
bool BackgroundChanges(const VmStateBlock& s, uint16_t number, uint8_t filter, uint16_t kind);
// Whether overlay_show loads `number`: another picture or filter than the one recorded, or a
// scroll.
bool OverlayChanges(const VmStateBlock& s, uint16_t number, uint16_t kind);
// Whether bg_overlay_show loads `number` on `layer` (background or overlay): not 0 and not the
// picture recorded in the current filter.
bool BgOverlayChanges(const VmStateBlock& s, int32_t layer, uint16_t number);
// bg_overlay_show takes the characters away when the background's number changes, and when a
// background loaded anew only for its filter fades or rises in: the end of that transition takes
// the old scene's characters with it. Shown at once in another filter, it keeps them.
bool BgOverlayTakesCharacters(const VmStateBlock& s, const BgOverlayOperands& o);

// A new picture on stage layer `layer` (background or overlay): its part full-screen at (x, y)
// on the layer's visual slot, in SetPart's colour and place defaults, and the slot's number and
// filter recorded.
void ShowLayerPicture(VmStateBlock& s, PartRecord& part, int32_t layer, uint32_t number, uint8_t filter, int16_t x,
                      int16_t y);
// A visual slot's number and filter.
void RecordPicture(VmStateBlock& s, int32_t visualSlot, uint32_t number, uint8_t filter);

// The layer's default colour and a part painted in a colour: LayerDefaultColour and GiveColour
// (stage_layers.h) under the names the look-ahead's stage calls them by.
inline PartColour LayerTintColour(const VmStateBlock& s, int32_t layer) { return LayerDefaultColour(s, layer); }
inline void PaintPart(PartRecord& part, const PartColour& colour) { GiveColour(part, colour); }
// The colour a new background ends its transition in: the layer's default tint; through blinds
// it ends opaque, whatever the layer's default alpha.
PartColour BackgroundEndColour(const VmStateBlock& s, const TransitionSpec& spec);
// The colour a new overlay ends in, and the overlay brought to a new alpha through a fade: the
// layer's default tint at the alpha given.
PartColour OverlayEndColour(const VmStateBlock& s, uint8_t alpha);
// bg_overlay_show's overlay, neither loaded nor faded: only its alpha is set, at once, whether or
// not a picture is shown.
void SetOverlayAlpha(PartRecord& overlay, uint8_t alpha);
// Whether bg_overlay_show's overlay passes through a fade or rise (the background's clause does
// the same for the background); other kinds show it at once.
bool BgOverlayRises(const TransitionClause& clause);

// Where a picture that scrolled in stands: its moving coordinate at 0, where the part's scroll
// ends.
void EndScrollPlace(const TransitionSpec& spec, int16_t& x, int16_t& y);
// A scroll transition of `ms`: the frames from its start to the one that ends it (StartPartScroll's
// stepping). 0 for another family.
int32_t ScrollTransitionFrames(const TransitionSpec& spec, int32_t ms);
// The frames from the start of a background transition of the curtain, blinds or scroll families
// to the one that ends it; 0 for the other kinds.
int32_t BackgroundTransitionFrames(const TransitionSpec& spec, int32_t ms);

// The overlay taken away at once: its records 0 and its part cleared.
void TakeOverlay(VmStateBlock& s, PartRecord& overlay);

// Visual slot n and its pending twin n + 32 emptied (n 0-31).
void ReleaseVisualPair(int32_t n);
// The overlay gone at once: its records 0, part 1753 zeroed, visual slots 6 and 38 emptied.
void RemoveOverlayAtOnce();

}  // namespace velmora
