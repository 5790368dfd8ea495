// The interpreter state: the 2,896-byte VmStateBlock (saved in every save slot and snapshot, so
// its layout is a file format), the live copy VmState, and the request and mode flags.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "graphics/particles.h"

namespace velmora {

constexpr uint32_t kVmStateSize = 2896;
constexpr uint32_t kReturnStackDepth = 16;
constexpr uint32_t kMaxChoices = 8;
constexpr uint32_t kMaxQueuedVoices = 8;

// The stage records inside VmStateBlock. Packed (alignment 1) so that each sits at its fixed
// offset whatever its size; the asserts after VmStateBlock pin every field. Index 0-3 of the
// quake layer arrays is the stage layer (0 background, 1-3 character slots); index 0-2 of the
// motion paths is character slot 1-3; index 0-4 of the fades is the stage layer.
#pragma pack(push, 1)
struct QuakeScreenState {
  uint8_t State;        // 0 idle, 1 running, 0xFF told to stop (the updater ends it)
  uint8_t Reserved;
  uint16_t Kind;        // 220-223
  uint16_t Count;       // shakes to do; 0xFFFF endless
  uint16_t Amplitude;   // pixels; for kind 221 the on and off time in ms
  int16_t BaseX[12];    // rest x of parts 1756-1767
  int16_t BaseY[12];
};
struct QuakeLayerState {
  uint8_t State[4];
  uint16_t Kind[4];     // 220, 222 or 223
  uint16_t Count[4];
  uint16_t Amplitude[4];
  int16_t BaseX[12];    // layer n uses entries 4(n - 1) to 4(n - 1) + 3
  int16_t BaseY[12];
};
struct MotionPathState {
  uint8_t PointsLeft[3];  // 0 = no path
  uint8_t Reserved;
  uint16_t LastX[3];      // the path's end point
  uint16_t LastY[3];
};
// Values are 8.8 fixed point; repeat counts of 0x8000 and above are endless.
struct LayerAlphaFadeState {
  int16_t Step[5];      // change per frame; 0 = no fade
  uint16_t Target[5];   // where the current leg heads
  uint16_t Current[5];  // high byte = the alpha written to the parts
  uint16_t Turn[5];     // where the next leg starts (mode 1) or heads (reversal)
  uint16_t Final[5];    // the commanded target
  uint16_t Repeat[5];   // legs still to repeat
  uint8_t Mode[5];      // 0 no repeat, 1 restart, 2 back and forth
  uint8_t Reserved;
};
struct LayerTintFadeState {
  int16_t Step[5][3];   // [layer][red, green, blue]
  uint16_t Target[5][3];
  uint16_t Current[5][3];
  uint16_t Turn[5][3];
  uint16_t Final[5][3];
  uint16_t Repeat[5];
  uint8_t Mode[5];
};
#pragma pack(pop)

// Stored record, little-endian. Reserved bytes are written as they stand (zero after a reset)
// and never read. The stage sub-records are packed structs (above; ParticleState in
// graphics/particles.h), each field's offset pinned below. A loaded block is untrusted: depths,
// counts, PCs and slot numbers are checked where they are used.
struct VmStateBlock {
  uint8_t ScriptByte0;              // first operand of state_bytes_set; saved, read by nothing
  uint8_t ScriptByte1;              // second operand of state_bytes_set
  char16_t SaveCaption[24];         // caption shown for saves of this state
  uint8_t NewPagePending;           // the next name or message block clears the page first
  uint8_t TextState;                // 0 page start, 1 after a name, 2 after a full-screen message
  uint8_t Reserved034;
  uint8_t AtChoice;                 // 1 while the choice menu is open
  uint8_t ChoiceCount;              // pending choice items, 0 to 8
  uint8_t Reserved037;
  char16_t ChoiceText[8][20];       // text of each pending choice item
  uint32_t ChoiceTarget[8];         // byte offset of each item's target in the current script
  uint16_t ChoiceId[8];             // id of each item (the InstructionCell id)
  uint32_t VisualImageNumbers[20];  // picture shown from each visual slot 0-19, 0 none
  uint8_t VisualColorFilters[20];   // ColorFilter each slot's picture was loaded with
  uint8_t CurrentColorFilter;       // ColorFilter for later picture loads
  uint8_t NvlMode;                  // full-screen text mode on
  uint8_t NvlCenter;                // centre full-screen text
  uint8_t Reserved20f;
  uint16_t ScriptNo;                // number of the current script
  uint8_t Reserved212[2];
  uint32_t Pc;                      // byte offset of the next cell in the current script
  uint16_t ReturnScript[16];        // return stack: script numbers
  uint32_t ReturnPc[16];            // return stack: byte offsets to resume at
  uint16_t ReturnDepth;             // return stack entries in use, 0 to 16
  uint8_t Reserved27a[2];
  int32_t Locals[256];              // local script variables (LocalVarCell)
  uint8_t ReplayMode;               // a scene replay is running
  uint8_t Reserved67d;
  uint16_t NameBlockId;             // id of the last NameBlock
  uint16_t QueuedVoices[8];         // voices queued for the next message
  uint8_t QueuedVoiceCount;         // 0 to 8
  uint8_t Reserved691;
  uint16_t MessageId;               // id of the last MessageBlock = its read-mark bit
  uint16_t MessageGlyphCount;       // glyph parts in use in MessageGlyphPool (parts 712 up)
  uint16_t SystemGlyphCount;        // glyph parts in use in SystemGlyphPool (parts 64 up)
  uint16_t TileCount;               // parts in use in TilePool (parts 1671 down)
  uint8_t SeALoop;                  // effect channel A was started looping (non-zero)
  uint8_t SeBLoop;                  // effect channel B was started looping (non-zero)
  uint16_t BgmNo;                   // music last started by the script, 0 none
  uint16_t SeANo;                   // effect on channel A, 0 when stopped
  uint16_t SeBNo;                   // effect on channel B, 0 when stopped
  uint8_t Reserved6a2[2];
  uint32_t RestartPc;               // start of the statement a restored state resumes at
  char16_t SpeakerName[16];         // current speaker name
  char16_t MessageText[128];        // current message or full-screen page text
  uint8_t Reserved7c8;
  uint8_t Snapshot[431];            // StageSnapshot
  uint8_t MessageContinued;         // the current message continues the page
  uint8_t PageVoiceCount;           // entries in use in PageVoices, 0 to 8
  uint16_t PageVoices[8];           // voices of the current page
  QuakeScreenState QuakeScreen;     // the screen quake
  QuakeLayerState QuakeLayers;      // the per-layer quakes
  MotionPathState MotionPaths;      // motion paths of character slots 1-3
  LayerAlphaFadeState AlphaFades;   // alpha fades of stage layers 0-4
  LayerTintFadeState TintFades;     // tint fades of stage layers 0-4
  uint8_t LayerTints[5][4];         // default alpha, red, green, blue of stage layers 0-4
  ParticleState Particles;          // the particle effect (kind, count, speed, colour)
  uint8_t SceneBgmVolume;           // music volume percent set by the script
  uint8_t SceneSeAVolume;           // effect channel A volume percent
  uint8_t SceneSeBVolume;           // effect channel B volume percent
  char16_t EscapeName1[8];          // text of the message escape backslash 1
  char16_t EscapeName2[8];          // text of the message escape backslash 2
  uint32_t PlayTime;                // play time in ms, capped at 359,940,000
};

static_assert(sizeof(VmStateBlock) == kVmStateSize);
static_assert(offsetof(VmStateBlock, ScriptByte0) == 0x000);
static_assert(offsetof(VmStateBlock, ScriptByte1) == 0x001);
static_assert(offsetof(VmStateBlock, SaveCaption) == 0x002);
static_assert(offsetof(VmStateBlock, NewPagePending) == 0x032);
static_assert(offsetof(VmStateBlock, TextState) == 0x033);
static_assert(offsetof(VmStateBlock, Reserved034) == 0x034);
static_assert(offsetof(VmStateBlock, AtChoice) == 0x035);
static_assert(offsetof(VmStateBlock, ChoiceCount) == 0x036);
static_assert(offsetof(VmStateBlock, Reserved037) == 0x037);
static_assert(offsetof(VmStateBlock, ChoiceText) == 0x038);
static_assert(offsetof(VmStateBlock, ChoiceTarget) == 0x178);
static_assert(offsetof(VmStateBlock, ChoiceId) == 0x198);
static_assert(offsetof(VmStateBlock, VisualImageNumbers) == 0x1a8);
static_assert(offsetof(VmStateBlock, VisualColorFilters) == 0x1f8);
static_assert(offsetof(VmStateBlock, CurrentColorFilter) == 0x20c);
static_assert(offsetof(VmStateBlock, NvlMode) == 0x20d);
static_assert(offsetof(VmStateBlock, NvlCenter) == 0x20e);
static_assert(offsetof(VmStateBlock, Reserved20f) == 0x20f);
static_assert(offsetof(VmStateBlock, ScriptNo) == 0x210);
static_assert(offsetof(VmStateBlock, Reserved212) == 0x212);
static_assert(offsetof(VmStateBlock, Pc) == 0x214);
static_assert(offsetof(VmStateBlock, ReturnScript) == 0x218);
static_assert(offsetof(VmStateBlock, ReturnPc) == 0x238);
static_assert(offsetof(VmStateBlock, ReturnDepth) == 0x278);
static_assert(offsetof(VmStateBlock, Reserved27a) == 0x27a);
static_assert(offsetof(VmStateBlock, Locals) == 0x27c);
static_assert(offsetof(VmStateBlock, ReplayMode) == 0x67c);
static_assert(offsetof(VmStateBlock, Reserved67d) == 0x67d);
static_assert(offsetof(VmStateBlock, NameBlockId) == 0x67e);
static_assert(offsetof(VmStateBlock, QueuedVoices) == 0x680);
static_assert(offsetof(VmStateBlock, QueuedVoiceCount) == 0x690);
static_assert(offsetof(VmStateBlock, Reserved691) == 0x691);
static_assert(offsetof(VmStateBlock, MessageId) == 0x692);
static_assert(offsetof(VmStateBlock, MessageGlyphCount) == 0x694);
static_assert(offsetof(VmStateBlock, SystemGlyphCount) == 0x696);
static_assert(offsetof(VmStateBlock, TileCount) == 0x698);
static_assert(offsetof(VmStateBlock, SeALoop) == 0x69a);
static_assert(offsetof(VmStateBlock, SeBLoop) == 0x69b);
static_assert(offsetof(VmStateBlock, BgmNo) == 0x69c);
static_assert(offsetof(VmStateBlock, SeANo) == 0x69e);
static_assert(offsetof(VmStateBlock, SeBNo) == 0x6a0);
static_assert(offsetof(VmStateBlock, Reserved6a2) == 0x6a2);
static_assert(offsetof(VmStateBlock, RestartPc) == 0x6a4);
static_assert(offsetof(VmStateBlock, SpeakerName) == 0x6a8);
static_assert(offsetof(VmStateBlock, MessageText) == 0x6c8);
static_assert(offsetof(VmStateBlock, Reserved7c8) == 0x7c8);
static_assert(offsetof(VmStateBlock, Snapshot) == 0x7c9);
static_assert(offsetof(VmStateBlock, MessageContinued) == 0x978);
static_assert(offsetof(VmStateBlock, PageVoiceCount) == 0x979);
static_assert(offsetof(VmStateBlock, PageVoices) == 0x97a);
static_assert(offsetof(VmStateBlock, QuakeScreen) == 0x98a);
static_assert(offsetof(VmStateBlock, QuakeLayers) == 0x9c2);
static_assert(offsetof(VmStateBlock, MotionPaths) == 0xa0e);
static_assert(offsetof(VmStateBlock, AlphaFades) == 0xa1e);
static_assert(offsetof(VmStateBlock, TintFades) == 0xa60);
static_assert(offsetof(VmStateBlock, LayerTints) == 0xb05);
static_assert(offsetof(VmStateBlock, Particles) == 0xb19);
static_assert(offsetof(VmStateBlock, SceneBgmVolume) == 0xb29);
static_assert(offsetof(VmStateBlock, SceneSeAVolume) == 0xb2a);
static_assert(offsetof(VmStateBlock, SceneSeBVolume) == 0xb2b);
static_assert(offsetof(VmStateBlock, EscapeName1) == 0xb2c);
static_assert(offsetof(VmStateBlock, EscapeName2) == 0xb3c);
static_assert(offsetof(VmStateBlock, PlayTime) == 0xb4c);
#define VELMORA_STAGE_FIELD(member, type, field, offset) \
  static_assert(offsetof(VmStateBlock, member) + offsetof(type, field) == (offset))
VELMORA_STAGE_FIELD(QuakeScreen, QuakeScreenState, State, 0x98a);
VELMORA_STAGE_FIELD(QuakeScreen, QuakeScreenState, Reserved, 0x98b);
VELMORA_STAGE_FIELD(QuakeScreen, QuakeScreenState, Kind, 0x98c);
VELMORA_STAGE_FIELD(QuakeScreen, QuakeScreenState, Count, 0x98e);
VELMORA_STAGE_FIELD(QuakeScreen, QuakeScreenState, Amplitude, 0x990);
VELMORA_STAGE_FIELD(QuakeScreen, QuakeScreenState, BaseX, 0x992);
VELMORA_STAGE_FIELD(QuakeScreen, QuakeScreenState, BaseY, 0x9aa);
VELMORA_STAGE_FIELD(QuakeLayers, QuakeLayerState, State, 0x9c2);
VELMORA_STAGE_FIELD(QuakeLayers, QuakeLayerState, Kind, 0x9c6);
VELMORA_STAGE_FIELD(QuakeLayers, QuakeLayerState, Count, 0x9ce);
VELMORA_STAGE_FIELD(QuakeLayers, QuakeLayerState, Amplitude, 0x9d6);
VELMORA_STAGE_FIELD(QuakeLayers, QuakeLayerState, BaseX, 0x9de);
VELMORA_STAGE_FIELD(QuakeLayers, QuakeLayerState, BaseY, 0x9f6);
VELMORA_STAGE_FIELD(MotionPaths, MotionPathState, PointsLeft, 0xa0e);
VELMORA_STAGE_FIELD(MotionPaths, MotionPathState, Reserved, 0xa11);
VELMORA_STAGE_FIELD(MotionPaths, MotionPathState, LastX, 0xa12);
VELMORA_STAGE_FIELD(MotionPaths, MotionPathState, LastY, 0xa18);
VELMORA_STAGE_FIELD(AlphaFades, LayerAlphaFadeState, Step, 0xa1e);
VELMORA_STAGE_FIELD(AlphaFades, LayerAlphaFadeState, Target, 0xa28);
VELMORA_STAGE_FIELD(AlphaFades, LayerAlphaFadeState, Current, 0xa32);
VELMORA_STAGE_FIELD(AlphaFades, LayerAlphaFadeState, Turn, 0xa3c);
VELMORA_STAGE_FIELD(AlphaFades, LayerAlphaFadeState, Final, 0xa46);
VELMORA_STAGE_FIELD(AlphaFades, LayerAlphaFadeState, Repeat, 0xa50);
VELMORA_STAGE_FIELD(AlphaFades, LayerAlphaFadeState, Mode, 0xa5a);
VELMORA_STAGE_FIELD(AlphaFades, LayerAlphaFadeState, Reserved, 0xa5f);
VELMORA_STAGE_FIELD(TintFades, LayerTintFadeState, Step, 0xa60);
VELMORA_STAGE_FIELD(TintFades, LayerTintFadeState, Target, 0xa7e);
VELMORA_STAGE_FIELD(TintFades, LayerTintFadeState, Current, 0xa9c);
VELMORA_STAGE_FIELD(TintFades, LayerTintFadeState, Turn, 0xaba);
VELMORA_STAGE_FIELD(TintFades, LayerTintFadeState, Final, 0xad8);
VELMORA_STAGE_FIELD(TintFades, LayerTintFadeState, Repeat, 0xaf6);
VELMORA_STAGE_FIELD(TintFades, LayerTintFadeState, Mode, 0xb00);
#undef VELMORA_STAGE_FIELD
static_assert(alignof(QuakeScreenState) == 1 && alignof(QuakeLayerState) == 1 && alignof(MotionPathState) == 1 &&
              alignof(LayerAlphaFadeState) == 1 && alignof(LayerTintFadeState) == 1);
static_assert(sizeof(VmStateBlock::Snapshot) == 431 && sizeof(VmStateBlock::QuakeScreen) == 56 &&
              sizeof(VmStateBlock::QuakeLayers) == 76 && sizeof(VmStateBlock::MotionPaths) == 16 &&
              sizeof(VmStateBlock::AlphaFades) == 66 && sizeof(VmStateBlock::TintFades) == 165 &&
              sizeof(VmStateBlock::Particles) == 16);
static_assert(offsetof(VmStateBlock, Particles.Kind) == 0xb19);
static_assert(offsetof(VmStateBlock, Particles.DrainRequest) == 0xb1a);
static_assert(offsetof(VmStateBlock, Particles.Reserved02) == 0xb1b);
static_assert(offsetof(VmStateBlock, Particles.Count) == 0xb1c);
static_assert(offsetof(VmStateBlock, Particles.BackPart) == 0xb1e);
static_assert(offsetof(VmStateBlock, Particles.FrontPart) == 0xb20);
static_assert(offsetof(VmStateBlock, Particles.Speed) == 0xb22);
static_assert(offsetof(VmStateBlock, Particles.Intensity) == 0xb24);
static_assert(offsetof(VmStateBlock, Particles.Color) == 0xb26);

// The live state of the main interpreter. Only the main thread touches it, except that a
// look-ahead run works on its private copy while the main thread only runs the frame step.
extern VmStateBlock VmState;

// Request and mode flags: not saved, 0 at start unless stated. Atomic because the look-ahead
// worker sets some of them (TitleReturnRequest, TextContinueOnce, NvlPageStart) while the main
// thread runs the frame step.
extern std::atomic<uint8_t> SceneRebuildRequest;  // rebuild the stage before the next statement
extern std::atomic<uint8_t> TitleReturnRequest;   // return to the title
extern std::atomic<uint8_t> SkipToChoiceRequest;  // run the look-ahead to the next choice
extern std::atomic<uint8_t> AutoMode;             // automatic reading on
extern std::atomic<uint8_t> SkipMode;             // skip mode on
extern std::atomic<uint8_t> JustRestored;         // the state was just rebuilt
extern std::atomic<uint8_t> TextNoWaitOnce;       // the next message does not wait
extern std::atomic<uint8_t> TextContinueOnce;     // the next name or message continues the page
extern std::atomic<uint8_t> InGame;               // a story is running
extern std::atomic<uint8_t> KeepCharaFlag;        // keep slots and overlay when the background changes
extern std::atomic<uint8_t> MessageWindowShown;   // the message window is shown; 1 at start
extern std::atomic<uint8_t> NvlPageStart;         // the next full-screen message starts a page
extern std::atomic<uint8_t> NvlTextWasRead;       // the current full-screen message was read already
extern std::atomic<uint32_t> VmFrameCounter;      // frames since a wait began (+1 per frame tick)
extern std::atomic<uint32_t> SplashShown;         // the start-up splash was shown in this run
extern std::atomic<uint32_t> PlayTimeBase;        // clock (ms) when the story started or the last save/load

// The one request to rebuild the stage from VmState (a load, a rewind, a skip to the next choice
// put a new state in place): SceneRebuildRequest := 1, which the main loop answers before the
// next statement and clears.
inline void RequestSceneRebuild() { SceneRebuildRequest = 1; }

// The message text origin: (74, 444) in the window, (48, 66) in full-screen text mode.
extern int32_t MessageOriginX;
extern int32_t MessageOriginY;

// Every flag above back to its value at program start (tests).
void ResetScriptFlags();

}  // namespace velmora
