// The interpreter state: the 2,896-byte VmStateBlock (saved in every save slot and snapshot, so
// its layout is a file format), the live copy VmState, and the request and mode flags.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace velmora {

constexpr uint32_t kVmStateSize = 2896;
constexpr uint32_t kReturnStackDepth = 16;
constexpr uint32_t kMaxChoices = 8;
constexpr uint32_t kMaxQueuedVoices = 8;

// Stored record, little-endian. Reserved bytes are written as they stand (zero after a reset)
// and never read. The stage sub-records are byte arrays of their fixed sizes here; the code that
// owns each one may replace its array by a packed struct of the same size (alignment 1), keeping
// the offset asserts below. A loaded block is untrusted: depths, counts, PCs and slot numbers are
// checked where they are used.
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
  uint8_t QuakeScreen[56];          // QuakeScreenState
  uint8_t QuakeLayers[76];          // QuakeLayerState
  uint8_t MotionPaths[16];          // MotionPathState
  uint8_t AlphaFades[66];           // LayerAlphaFadeState
  uint8_t TintFades[165];           // LayerTintFadeState
  uint8_t LayerTints[5][4];         // default alpha, red, green, blue of stage layers 0-4
  uint8_t Particles[16];            // ParticleState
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
static_assert(sizeof(VmStateBlock::Snapshot) == 431 && sizeof(VmStateBlock::QuakeScreen) == 56 &&
              sizeof(VmStateBlock::QuakeLayers) == 76 && sizeof(VmStateBlock::MotionPaths) == 16 &&
              sizeof(VmStateBlock::AlphaFades) == 66 && sizeof(VmStateBlock::TintFades) == 165 &&
              sizeof(VmStateBlock::Particles) == 16);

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

// The message text origin: (74, 444) in the window, (48, 66) in full-screen text mode.
extern int32_t MessageOriginX;
extern int32_t MessageOriginY;

// Every flag above back to its value at program start (tests).
void ResetScriptFlags();

}  // namespace velmora
