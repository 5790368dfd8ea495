// The live interpreter state, its flags, the bound host and hooks, and the state reset.
#include <cstring>

#include "graphics/particles.h"
#include "savedata/system_data.h"
#include "script/operands.h"
#include "script/script_file.h"
#include "script/script_host.h"
#include "script/vm_state.h"
#include "text/text_manager.h"

namespace velmora {

// Holds the interpreter's live state, the request and mode flags beside it, and the bindings
// through which it reaches the host, the message display, the reset hooks and the text manager. An
// unbound host falls back to a null host, and an unbound block handler to one that steps over its
// block. ResetScriptState draws on most of this: it zeroes the state, loads script 1, calls the
// hooks and then writes the defaults that are not zero. Hooks and text manager must be bound
// before that call, or their part of the reset is left out.
VmStateBlock VmState{};

std::atomic<uint8_t> SceneRebuildRequest{0};
std::atomic<uint8_t> TitleReturnRequest{0};
std::atomic<uint8_t> SkipToChoiceRequest{0};
std::atomic<uint8_t> AutoMode{0};
std::atomic<uint8_t> SkipMode{0};
std::atomic<uint8_t> JustRestored{0};
std::atomic<uint8_t> TextNoWaitOnce{0};
std::atomic<uint8_t> TextContinueOnce{0};
std::atomic<uint8_t> InGame{0};
std::atomic<uint8_t> KeepCharaFlag{0};
std::atomic<uint8_t> MessageWindowShown{1};
std::atomic<uint8_t> NvlPageStart{0};
std::atomic<uint8_t> NvlTextWasRead{0};
std::atomic<uint32_t> VmFrameCounter{0};
std::atomic<uint32_t> SplashShown{0};
std::atomic<uint32_t> PlayTimeBase{0};

int32_t MessageOriginX = 74;
int32_t MessageOriginY = 444;

// Repeats the initial values above, so a changed default has to be changed here too.
// MessageWindowShown is the one flag that goes back to 1. VmState and the bindings stay as they
// are.
void ResetScriptFlags() {
  SceneRebuildRequest = 0;
  TitleReturnRequest = 0;
  SkipToChoiceRequest = 0;
  AutoMode = 0;
  SkipMode = 0;
  JustRestored = 0;
  TextNoWaitOnce = 0;
  TextContinueOnce = 0;
  InGame = 0;
  KeepCharaFlag = 0;
  MessageWindowShown = 1;
  NvlPageStart = 0;
  NvlTextWasRead = 0;
  VmFrameCounter = 0;
  SplashShown = 0;
  PlayTimeBase = 0;
  MessageOriginX = 74;
  MessageOriginY = 444;
}

namespace {

class NullHost final : public IScriptHost {
 public:
  bool FrameStep() override { return false; }
  bool IsPressed(InputAction) override { return false; }
  bool IsDown(InputAction) override { return false; }
  bool IsLeftClicked() override { return false; }
  bool IsAnyButtonDown() override { return false; }
  int32_t Wheel() override { return 0; }
  void ConsumeInputEdges() override {}
};

NullHost null_host;
IScriptHost* bound_host = nullptr;

// Without a message display a block is stepped over whole.
void SkipBlock(uint8_t end_kind) {
  // Works on a copy of the live cursor. The text is read only to move that copy past the block and
  // is then dropped; the live position changes at the commit.
  ScriptCursor c = LiveCursor();
  TextOperand text;
  ReadTextBody(c, end_kind, text);
  CommitLiveCursor(c);
}
void SkipName() { SkipBlock(NameBlockEnd); }
void SkipMessage() { SkipBlock(MessageBlockEnd); }
void SkipNvl(int kind) { SkipBlock(kind == 0 ? NameBlockEnd : MessageBlockEnd); }

ScriptBlockHandlers block_handlers{SkipName, SkipMessage, SkipNvl};
ScriptResetHooks reset_hooks;
CTextManager* text_manager = nullptr;

}  // namespace

void SetScriptHost(IScriptHost* host) { bound_host = host; }
IScriptHost& ScriptHost() { return bound_host ? *bound_host : null_host; }

void SetScriptBlockHandlers(const ScriptBlockHandlers& handlers) {
  // Each missing member is replaced on its own, so callers can call through all three without a
  // null check. Passing an empty struct brings back the skipping handlers.
  block_handlers.ShowSpeakerName = handlers.ShowSpeakerName ? handlers.ShowSpeakerName : SkipName;
  block_handlers.ShowMessageText = handlers.ShowMessageText ? handlers.ShowMessageText : SkipMessage;
  block_handlers.ShowNvlText = handlers.ShowNvlText ? handlers.ShowNvlText : SkipNvl;
}
const ScriptBlockHandlers& GetScriptBlockHandlers() { return block_handlers; }

void SetScriptResetHooks(const ScriptResetHooks& hooks) { reset_hooks = hooks; }
const ScriptResetHooks& GetScriptResetHooks() { return reset_hooks; }

void SetScriptTextManager(CTextManager* manager) { text_manager = manager; }
CTextManager* ScriptTextManager() { return text_manager; }

void ResetScriptState() {
  // Must come before LoadScriptFile, which stores the script number in VmState; the other way
  // round the number would be wiped to 0.
  std::memset(&VmState, 0, sizeof VmState);
  LoadScriptFile(1);
  VmState.Pc = 0;
  if (reset_hooks.ClearHistory) reset_hooks.ClearHistory();
  if (reset_hooks.ClearSceneList) reset_hooks.ClearSceneList();
  SkipMode = 0;
  AutoMode = 0;
  if (reset_hooks.ClearSystemBarModes) reset_hooks.ClearSystemBarModes();
  FreeParticleGeometry();
  // The memset above left these at 0, so the defaults that are not zero can only be written after
  // it.
  std::memset(VmState.LayerTints, 255, sizeof VmState.LayerTints);
  VmState.SceneBgmVolume = 100;
  VmState.SceneSeAVolume = 100;
  VmState.SceneSeBVolume = 100;
  std::memset(VmState.EscapeName1, 0, sizeof VmState.EscapeName1);
  std::memset(VmState.EscapeName2, 0, sizeof VmState.EscapeName2);
  VmState.Locals[99] = SystemData.BackgroundMovies;
  // Only a stored BoldText of exactly 1 gives weight 600; any other value gives 400.
  if (text_manager) text_manager->SetFont(CheckedFontFace(SystemData), 24, 0, SystemData.BoldText == 1 ? 600 : 400);
  MessageOriginX = 74;
  MessageOriginY = 444;
  if (text_manager) text_manager->SetTextStyle(CheckedTextStyle(SystemData));
  InGame = 0;
}

}  // namespace velmora
