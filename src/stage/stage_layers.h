// The stage model shared by every stage command and its look-ahead shadow: the five layers with
// their parts and visual slots, the character frames, the transition kinds of an EffectClause and
// the part effect each one starts per target, the transition clause reader, the layer wait, the
// same-picture test, the colour kept across SetPart, the quake rest refresh and ClearCharaSlots.
#pragma once
#include <cstdint>

#include "graphics/parts_setters.h"
#include "script/operands.h"
#include "script/vm_state.h"

namespace velmora {

// The number that the layer commands and the stage records use.
enum StageLayer : int32_t {
  StageBackground = 0,
  StageCharaCenter = 1,  // CharaSlot 1
  StageCharaLeft = 2,    // CharaSlot 2
  StageCharaRight = 3,   // CharaSlot 3
  StageOverlay = 4,
};
constexpr int32_t kStageLayerCount = 5;
constexpr int32_t kCharaSlotCount = 3;

// The visual slots of the background and the overlay (the character slots 1-3 use slots 1-3),
// and of the screen cover's picture (part 1755).
constexpr int32_t kBackgroundSlot = 4;
constexpr int32_t kOverlaySlot = 6;
constexpr int32_t kCoverSlot = 13;

struct StageLayerInfo {
  int32_t FirstPart;    // lowest part index of the layer
  int32_t PartCount;    // 1, or 4 for a character slot
  int32_t PicturePart;  // the part that holds the picture
  int32_t VisualSlot;   // also the VmStateBlock.VisualImageNumbers entry; pending picture in slot + 32
};

// The layer, or nullptr for a number outside 0-4 (negative numbers included).
const StageLayerInfo* GetStageLayer(int32_t layer);
// The picture part of character slot 1-3 (1759, 1763, 1767), or -1 for any other slot.
int32_t CharaPicturePart(int32_t slot);
// The first of the four parts of character slot 1-3 (1756, 1760, 1764), or -1.
int32_t CharaFirstPart(int32_t slot);

// Character frames: every stage picture is 600 high.
struct CharaFrame {
  int16_t Width;
  int16_t X[3];  // centre, left, right
};
constexpr CharaFrame kCharaFrameStandard{800, {0, -225, 225}};
constexpr CharaFrame kCharaFrameWide{800, {0, -180, 180}};
constexpr CharaFrame kCharaFrameNarrow{512, {64, -116, 244}};
constexpr int16_t kStageFrameHeight = 600;
// The x of group member `index` (0-based) in a group of `count` (1-3) characters; 0 otherwise.
int16_t GroupLayoutX(int32_t count, int32_t index);

// The u16 of an EffectClause as the stage commands read it.
enum EffectKind : uint16_t {
  EffectKindNone = 0,
  EffectKindQuakeWait = 2,  // quake commands: wait for the running quake, or stop it
  EffectKindFade = 200,
  EffectKindWhiteCover = 201,
  EffectKindWipeLeft = 203,
  EffectKindWipeRight = 204,
  EffectKindWipeTop = 205,
  EffectKindWipeBottom = 206,
  EffectKindCurtainRight = 207,
  EffectKindCurtainLeft = 208,
  EffectKindCurtainDown = 209,
  EffectKindCurtainUp = 210,
  EffectKindRiseAndSwitch = 214,
  EffectKindShakeHorizontal = 220,
  EffectKindShakeFlash = 221,
  EffectKindShakeVertical = 222,
  EffectKindShakeBoth = 223,
  EffectKindBlinds16V = 230,
  EffectKindBlinds16H = 231,
  EffectKindBlinds32V = 232,
  EffectKindBlinds32H = 233,
  EffectKindBlindsRight = 234,
  EffectKindBlindsLeft = 235,
  EffectKindBlindsDown = 236,
  EffectKindBlindsUp = 237,
  EffectKindScrollLeft = 238,
  EffectKindScrollRight = 239,
  EffectKindScrollTop = 240,
  EffectKindScrollBottom = 241,
};

// What a transition is shown on; each names the kinds it offers.
enum class StageTarget : uint8_t {
  Background,             // the background routine
  BackgroundWithOverlay,  // the background of bg_overlay_show: fade and rise only
  CharaShow,
  CharaHide,
  OverlayShow,
  OverlayHide,
  ScreenClear,
  Quake,                  // the shake and quake commands
};

enum class TransitionFamily : uint8_t {
  AtOnce,         // shown or removed at once (the layer's LayerTints colour for a show)
  Fade,           // cross-fade in (7), fade out and free (6), overlay dissolve (18)
  CoverFade,      // the screen clear's cover fill (8): white for 201, else black
  Wipe,           // uncovered (13) or covered (14) from an edge
  Curtain,        // mask wipe (4)
  RiseAndSwitch,  // rises to its alpha, then replaces the old picture (17; overlay 15)
  Blinds,         // bands (11; overlay hide 19)
  SideBlinds,     // directional mask bands (12; overlay hide 20)
  Scroll,         // moves in from a side, pushing the old picture out (16)
  Shake,          // a shake preset of the quake commands
};

struct TransitionSpec {
  TransitionFamily Family = TransitionFamily::AtOnce;
  PartEffect Effect = EffectPlain;  // the part effect that carries it; EffectPlain at once
  int8_t Direction = 0;      // 0-3 within the kind's group (left, right, top, bottom / right, left, down, up)
  int8_t Orientation = 0;    // blinds: 0 vertical bands, 1 horizontal
  int16_t BandWidth = 0;     // blinds: 16 or 32
  int16_t StartX = 0;        // scroll: offset the incoming picture starts from
  int16_t StartY = 0;
  int8_t ScrollAxis = 0;     // scroll: 0 horizontal, 1 vertical
  const char16_t* Mask = nullptr;  // the mask picture of a curtain or side blinds, if any
};

// The transition that `kind` gives on `target`; kinds a target does not name are AtOnce.
TransitionSpec DescribeTransition(uint16_t kind, StageTarget target);

// The optional [EffectClause kind [duration ms]] of a picture command.
struct TransitionClause {
  uint16_t Kind = EffectKindNone;
  int32_t Ms = 300;
  bool Present = false;  // an EffectClause cell was read
};
constexpr int32_t kStageDefaultMs = 300;
constexpr int32_t kMaskDefaultMs = 500;
constexpr int32_t kStageShortestMs = 17;  // one frame
// Reads the clause at the cursor: without an EffectClause cell nothing is read (kind 0, the
// default duration); a duration follows only a clause, is read unsigned and is raised to 17 ms.
TransitionClause ReadTransitionClause(ScriptCursor& c, int32_t defaultMs = kStageDefaultMs);

// Waits for the layer's parts one after the other in index order, each while it is in use until
// its busy word is 0 (at least kPartWaitLeastFrames for a used part). Nothing for a layer outside
// 0-4.
void WaitStageLayer(int32_t layer);
// The frames a wait for a used part lasts at the least, however idle the part is.
constexpr uint32_t kPartWaitLeastFrames = 1;

// The requested number (16 bits) and the current filter equal the slot's records.
bool IsSamePicture(int32_t visualSlot, uint16_t number);
// The same over any state (the look-ahead's run).
bool IsSamePicture(const VmStateBlock& state, int32_t visualSlot, uint16_t number);

// A part's colour kept across SetPart, so a transition starts from the old picture's colour.
struct PartColour {
  uint8_t A = 255, R = 255, G = 255, B = 255;
};
PartColour TakePartColour(int32_t index);
void GivePartColour(int32_t index, const PartColour& colour);
void GiveColour(PartRecord& part, const PartColour& colour);
// The colour a picture shown at once on stage layer `layer` takes: the layer's default alpha and
// tint in `state`.
PartColour LayerDefaultColour(const VmStateBlock& state, int32_t layer);

// A new picture on stage layer `layer`'s picture part, as the shows set the part up: SetPart's
// defaults, at (x, y), `width` by the stage frame's height, in the layer's visual slot. Over any
// record: a live part, or the look-ahead's copy of a layer record's part.
void SetLayerPicturePart(PartRecord& part, int32_t layer, int16_t x, int16_t y, int16_t width = 800);

// The rest positions of character slot 1-3 := the places of its four parts (`parts`, in index
// order), in the screen quake's records while it is not idle and in the slot's layer quake's
// while that is not idle. The one rule behind a quake's start, each frame it shakes and a
// character command's refresh, over the live parts or the look-ahead's.
void RecordQuakeRests(VmStateBlock& state, int32_t slot, const PartRecord* parts);
// After a character command placed slot 1-3's parts: RecordQuakeRests over the live parts.
void RefreshQuakeRestPositions(int32_t slot);

// Removes every character at once (slots whose recorded number is not 0): records, parts, slots.
void ClearCharaSlots();

// The state a picture command records for visual slot `visualSlot`: its picture, in the current
// filter.
void RecordSlotPicture(VmStateBlock& state, int32_t visualSlot, uint32_t number);
// What taking character slot 1-3's picture away writes into the state: its layer's fades ended,
// its picture and filter emptied.
void ClearSlotRecords(VmStateBlock& state, int32_t slot);
// The parts read the play state's stage records (pictures, filters, tints, tiles), the frame
// counter, skip mode, the keep-characters flag and the effects option.
void LinkPartsToPlayState();

// The shared end condition of the stage waits, as the frame step left the input: decide pressed
// in this frame (or held, `decideHeld`), the skip-while-held action down, a left click, the wheel
// turned backward, and skip mode when `withSkipMode`.
bool StageWaitInterrupted(bool withSkipMode, bool decideHeld = false);

// Skipping: skip mode on or the skip-while-held action down.
bool StageSkipping();

}  // namespace velmora
