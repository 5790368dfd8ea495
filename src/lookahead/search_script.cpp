// The look-ahead's statement loop, its text blocks, and the shadow handlers of flow, choices,
// variables, text, sound, particles and the scene title.
#include "lookahead/search_script.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "base/log.h"
#include "graphics/particles.h"
#include "graphics/renderer_batch.h"
#include "savedata/system_data.h"
#include "script/cells.h"
#include "script/flow.h"
#include "script/interpreter.h"
#include "script/opcode_table.h"
#include "script/script_file.h"
#include "script/script_host.h"
#include "script/sound_records.h"
#include "script/text_records.h"
#include "sound/sound_manager.h"
#include "stage/stage_layer_effects.h"
#include "stage/stage_particles.h"
#include "story/history.h"
#include "story/scene_list.h"
#include "story/story_stores.h"

namespace velmora {
namespace {

LookaheadHooks g_hooks;

SkippedPageStep PageStep(SkippedPageStep::Kind kind) {
  SkippedPageStep step;
  step.kind = kind;
  return step;
}

bool SearchLoad(void* context, uint16_t n, ScriptCursor& c) {
  auto* self = static_cast<CSearchScript*>(context);
  const bool ok = self->LoadScript(n) == 0;
  c.Code = self->Code;
  c.Size = self->Size;
  return ok;
}

}  // namespace

SkippedPage& TheSkippedPage() {
  static SkippedPage page;
  return page;
}

void SetLookaheadHooks(const LookaheadHooks& hooks) { g_hooks = hooks; }
const LookaheadHooks& GetLookaheadHooks() { return g_hooks; }

CSearchScript::CSearchScript() : table_(LookaheadTable()) {
  std::memset(&State, 0, sizeof State);
  static const uint8_t kEmpty[4] = {0, 0, 0, 0};
  Code = kEmpty;
}

CSearchScript::~CSearchScript() {
  // The worker reads the script copy and the state: it must be gone before they are.
  StopThread();
}

void CSearchScript::Setup(uint32_t mode, uint16_t target_script, uint32_t target_position) {
  copy_.assign(ScriptCode, ScriptCode + ScriptCodeSize);
  File.Close();
  Code = copy_.empty() ? Code : copy_.data();
  Size = static_cast<uint32_t>(copy_.size());
  Mode = mode;
  TargetScript = target_script;
  TargetPosition = target_position;
  KeepCharaFlag = 0;
  ContinueFlag = 0;
  RandomState = ScriptRandomState();
}

void CSearchScript::BeginRun() {
  std::memcpy(&System, &SystemData, sizeof System);
  if (StartGlobals) std::memcpy(System.Globals, StartGlobals, sizeof System.Globals);
}

void CSearchScript::CommitSystemData() const {
  // The run writes only read marks, gallery marks and globals; the options stay as the player set
  // them.
  for (size_t i = 0; i < sizeof System.ReadBits; ++i) SystemData.ReadBits[i] |= System.ReadBits[i];
  for (size_t i = 0; i < sizeof System.CgSeenBits; ++i) SystemData.CgSeenBits[i] |= System.CgSeenBits[i];
  std::memcpy(SystemData.Globals, System.Globals, sizeof SystemData.Globals);
}

int32_t CSearchScript::LoadScript(uint16_t n) {
  State.ScriptNo = n;
  CFile fresh;
  int32_t rc = fresh.Load(ScriptPath(n), SearchArchiveName);
  if (rc == 0 && fresh.Data == nullptr && fresh.Size != 0) rc = 4;
  if (rc != 0) {
    Log(u"CSearchScript::LoadScript >> %s を読み込めません (%d)", ScriptPath(n), rc);
    return rc;
  }
  // The old bytes stay until the new ones are complete; then the copy is released.
  File.CopyFrom(fresh);
  if (!keepCopy_) {
    copy_.clear();
    copy_.shrink_to_fit();
  }
  Code = File.Data;
  Size = File.Data ? File.Size : 0;
  return 0;
}

ScriptCursor& CSearchScript::Cur() { return cursor_; }
uint32_t CSearchScript::Operand() { return ReadOperand(cursor_); }
int16_t CSearchScript::Value() { return CellI16(ReadOperand(cursor_)); }
uint16_t CSearchScript::UValue() { return CellU16(ReadOperand(cursor_)); }
bool CSearchScript::HasValue() { return HasValueOperand(cursor_); }
bool CSearchScript::HasClause() { return HasClauseOperand(cursor_); }
void CSearchScript::Fail() { SetCursorFault(cursor_); }

void CSearchScript::SkipToNextStatement() {
  // Bounded by the script: a PC that runs off the end is a fault, not a scan past the bytes.
  uint32_t pc = State.Pc;
  while (pc < Size && Size - pc >= kCellSize && !IsStatementKind(Code[pc])) pc += kCellSize;
  State.Pc = pc;
}

void CSearchScript::Run() {
  RunPasses();
  // The copy-back waits for the join, so the flag is the last thing the worker writes.
  Running = 0;
}

bool CSearchScript::AtMenuStatement() const {
  const uint32_t at = State.RestartPc;
  return at < Size && Size - at >= kCellSize && Code[at] == InstructionCell && Code[at + 1] == 42;
}

void CSearchScript::RunHere() {
  // The calling thread's generator is left as it was, as a worker's run leaves it.
  const uint32_t own = ScriptRandomState();
  BeginRun();
  Running = 1;
  RunPasses();
  Running = 0;
  ResetScriptRandom(own);
}

// A skip stops at a choice menu or an unread message, and play resumes at RestartPc. In
// full-screen text that is the page's start (or a scene title in the page), not the stop's
// statement: play would show the page's texts from there again, and run its commands and its
// items again. A menu's page whose start the run passed is handed to the rebuild instead (Page),
// which lays it out and puts play at the menu. Any other stop in a page gets a second pass from
// the same start (the same state, system data, generator, script and stores) that stops where the
// page begins, and leaves the whole page to play, which shows it, records it and takes its
// snapshots as the player would have read it (a menu stop leaves the choice open there, as the
// return to a choice in a page does).
void CSearchScript::RunPasses() {
  stopAt_ = kNoStop;
  const uint8_t continue_once = TextContinueOnce;
  if (Mode != SkipAhead) {
    Loop();
  } else {
    struct PassStart {
      VmStateBlock state;
      SystemDataBlock system;
      uint32_t random;
      uint8_t continue_flag, page_start;
      uint32_t keep_chara;
      const uint8_t* code;
      uint32_t size;
      StoryStoresCopy stores;
    };
    auto start = std::make_unique<PassStart>();
    std::memcpy(&start->state, &State, sizeof State);
    std::memcpy(&start->system, &System, sizeof System);
    start->random = RandomState;
    start->continue_flag = ContinueFlag;
    start->page_start = NvlPageStart;
    start->keep_chara = KeepCharaFlag;
    // The first pass keeps the script it starts in (a script it loads replaces the file's bytes
    // and would release the copy).
    if (File.Data != nullptr && Code == File.Data) {
      copy_.assign(File.Data, File.Data + Size);
      Code = copy_.data();
    }
    start->code = Code;
    start->size = Size;
    start->stores = CopyStoryStores();
    keepCopy_ = true;
    Loop();
    keepCopy_ = false;
    const bool menu = menuOpened_;
    if (!page_.Pending && outcome_ == SearchOutcome::Reached && State.NvlMode && pageStatement_ + 1 < statements_) {
      stopAt_ = pageStatement_;
      std::memcpy(&State, &start->state, sizeof State);
      std::memcpy(&System, &start->system, sizeof System);
      RandomState = start->random;
      ContinueFlag = start->continue_flag;
      NvlPageStart = start->page_start;
      KeepCharaFlag = start->keep_chara;
      PutBackStoryStores(start->stores);
      Code = start->code;
      Size = start->size;
      Loop();
      if (outcome_ == SearchOutcome::Reached && menu) State.AtChoice = 1;
    }
  }
  TextContinueOnce = continue_once;
  if (ContinueFlag) TextContinueOnce = 1;
}

void CSearchScript::Loop() {
  cursor_ = ScriptCursor{&State, Code, Size, System.Globals, 0};
  ResetScriptRandom(RandomState);
  outcome_ = SearchOutcome::Stopped;
  statements_ = 0;
  pageStatement_ = 0;
  pageSteps_.clear();
  pageStart_ = FullScreenPageStart{};
  // A run that starts at the place play resumes at in full-screen text (a load's skip) starts at
  // the page's start, or, at a scene title inside the page, with the page as it stood there.
  pageSeen_ = State.NvlMode != 0 && State.Pc == State.RestartPc;
  if (StartPage && StartPage->Known && State.NvlMode) {
    pageStart_ = StartPage->Start;
    pageSteps_ = StartPage->Steps;
    pageSeen_ = true;
  }
  page_ = SkippedPage{};
  for (uint32_t& frames : pathFrames_) frames = kUnknownPathFrames;
  for (uint32_t& frames : hideFrames_) frames = 0;  // a fade-out that came with the state: not known
  for (RunningWipe& w : wipes_) w = RunningWipe{};  // nor a wipe
  for (uint32_t& w : wipeInFrames_) w = 0;
  // A path that came with the state goes on in live play to its end point; its points are not
  // known here.
  for (int slot = 1; slot <= 3; ++slot) {
    RunningPath& path = paths_[slot - 1];
    path = RunningPath{};
    if (State.MotionPaths.PointsLeft[slot - 1] == 0) continue;
    path.Runs = true;
    path.EndX = State.MotionPaths.LastX[slot - 1];
    path.EndY = State.MotionPaths.LastY[slot - 1];
  }
  // Animations that came with the state: their ends are in its records already, and a new
  // picture in time takes them as well.
  for (int layer = 0; layer < kAnimatedLayerCount; ++layer) {
    EndAnimations(layer);
    if (StartAnimations) animations_[layer] = StartAnimations[layer];
  }
  screenQuakeFrames_ = 0;
  for (uint32_t& frames : layerQuakeFrames_) frames = 0;
  StateQuakesAtMost();
  uint8_t after_name = 0;
  for (;;) {
    if (!Running) break;
    if (TitleReturnRequest == 1) {
      outcome_ = SearchOutcome::StoryEnded;
      break;
    }
    if (!FetchStatement(cursor_)) {
      outcome_ = SearchOutcome::Failed;
      break;
    }
    const uint32_t start = State.Pc;
    menuOpened_ = false;
    // RestartPc moves to each statement outside full-screen text, but for the one after a name.
    if (!State.NvlMode && after_name == 0) pageStatement_ = statements_;
    RecordStatementStart(State, start, after_name != 0);
    if (statements_ == stopAt_) {
      outcome_ = SearchOutcome::Reached;
      break;
    }
    if (Mode == ReplayToTarget && State.ScriptNo == TargetScript && State.RestartPc == TargetPosition) {
      outcome_ = SearchOutcome::Reached;
      break;
    }
    const uint8_t kind = Code[start];
    const uint16_t id = ReadU16(Code + start + 2);
    State.Pc = start + kCellSize;
    RecordStatementId(State, kind, id);
    ++statements_;
    if (kind == InstructionCell) {
      opcode_ = Code[start + 1];
      if (opcode_ < kOpcodeCount) {
        (this->*table_[opcode_])();
        KeepQuakeRests();
      } else {
        Log(u"CSearchScript >> unknown opcode %u at %u", opcode_, start);
        SkipToNextStatement();
      }
      after_name = 0;
      if (cursor_.Fault) {
        outcome_ = SearchOutcome::Failed;
        break;
      }
      if (Mode == SkipAhead && menuOpened_) {
        if (State.NvlMode && pageSeen_) {
          page_.Pending = true;
          page_.ScriptNo = State.ScriptNo;
          page_.RestartPc = State.RestartPc;
          page_.MenuPc = start;
          page_.Start = pageStart_;
          page_.Steps = pageSteps_;
        }
        outcome_ = SearchOutcome::Reached;
        break;
      }
    } else if (kind == NameBlockHead) {
      if (State.NvlMode) OnNvlText(0);
      else OnNameBlock();
      after_name = 1;
    } else {
      if (Mode == SkipAhead && !TestReadMark(System, id) && System.SkipReadOnly == 1) {
        outcome_ = SearchOutcome::Reached;
        break;
      }
      if (State.NvlMode) OnNvlText(1);
      else OnMessageBlock();
      after_name = 0;
    }
    if (cursor_.Fault) {
      outcome_ = SearchOutcome::Failed;
      break;
    }
  }
  // Every stop is a wait for the player (a message, a choice, a saved page): long enough for each
  // fade that ends by itself.
  if (outcome_ == SearchOutcome::Reached) {
    // The run stops before its place's own block, and a continuation there is ContinueFlag's
    // alone (TextContinueOnce below). The flag the last shown message left, also in a snapshot
    // taken after it at a scene title or a choice, must not tell the rebuild that the place
    // continues the page. An open menu keeps the flag as live play left it there.
    if (!menuOpened_ && !AtMenuStatement()) State.MessageContinued = 0;
    PathPointsPass(true, 0);
    SnapshotLayerColour colour(State);
    FinishFiniteFades(State, colour);
    QuakeFramesPass(~0u);
    // A drain asked for before the stop has ended there: how long it runs hangs on the
    // particles' random places, and a wait for the player outlasts it.
    EndDrainAtRead(State.Particles);
  }
  if (outcome_ == SearchOutcome::Failed) Log(u"CSearchScript >> the run ends at script %u, %u", State.ScriptNo, State.Pc);
  RandomState = ScriptRandomState();
}

int32_t CSearchScript::Search(VmStateBlock& state) {
  if (g_hooks.PrepareRun) g_hooks.PrepareRun();
  std::memcpy(&State, &state, sizeof State);
  BeginRun();
  state.Particles.Kind = 0;
  if (ParticleGeometry()) ClearParticleGeometry();
  if (Start() != 0) {
    Log(u"CSearchScript::Search >> the worker could not be started");
    outcome_ = SearchOutcome::Failed;
    std::memcpy(&state, &State, sizeof state);  // the particle kind back as it was
    return 0;
  }
  IScriptHost& host = ScriptHost();
  while (Running) {
    if (!host.FrameStep()) break;
  }
  // The worker is stopped (when the program ends) or already done; either way it is joined
  // before its state is read.
  StopThread();
  std::memcpy(&state, &State, sizeof state);
  if (state.Particles.Kind != 0) {
    if (!ParticleGeometry()) AllocParticleGeometry();
    else ClearParticleGeometry();
  }
  return 0;
}

// --- text blocks ---

void CSearchScript::OnNameBlock() {
  const bool continued = ContinueFlag != 0;
  std::u16string name;
  if (!ReadTextBlock(cursor_, NameBlockEnd, &name)) return;
  SpreadShortName(name);
  StartPageRecords(State, continued);
  if (RecordSpeakerName(State, name, continued))
    TheHistory.AddMessage(name.data(), static_cast<uint32_t>(name.size()), kHistoryAddName, nullptr, 0, State);
  MarkNameGiven(State);
}

void CSearchScript::RecordText(std::u16string_view text, bool continued) {
  if (continued) {
    TheHistory.AppendToLast(text.data(), static_cast<uint32_t>(text.size()), FirstQueuedVoice(State), State);
  } else {
    TheHistory.AddMessage(text.data(), static_cast<uint32_t>(text.size()), kHistoryAddMessage, State.QueuedVoices,
                          QueuedVoiceCountOf(State), State);
  }
  RecordPageVoices(State, continued);
}

void CSearchScript::EndText() {
  ReadOnRecords(State, System);
  ContinueFlag = 0;
  // Live play leaves the flag as the message set it, for a save during its wait. A replay stops
  // before its target's own block and carries a continuation in ContinueFlag alone: the state it
  // leaves must not say that the page continues, or the rebuild would take the target's message
  // for a continuation.
  State.MessageContinued = 0;
  FramesPass(true);
}

void CSearchScript::OnMessageBlock() {
  const bool continued = ContinueFlag != 0;
  BeginMessageRecords(State, continued, true);
  std::u16string text;
  if (!ReadTextBlock(cursor_, MessageBlockEnd, &text)) return;
  StartPageRecords(State, continued);
  RecordPageText(State, text, continued);
  RecordText(text, continued);
  MarkPageShown(State);
  EndText();
}

void CSearchScript::OnNvlText(int kind) {
  BeginMessageRecords(State, ContinueFlag != 0, false);
  std::u16string text;
  if (!ReadTextBlock(cursor_, kind == 0 ? NameBlockEnd : MessageBlockEnd, &text)) return;
  if (ContinueFlag && CentredTextBreaksContinuation(State)) ContinueFlag = 0;
  const bool continued = ContinueFlag != 0;
  // A page asked for (after a menu) hides the page's glyphs unless the text continues it.
  if (State.NewPagePending && !continued) pageSteps_.push_back(PageStep(SkippedPageStep::NewPage));
  StartPageRecords(State, continued);
  if (kind == 0) {
    MarkPendingFullScreenName();
    MarkNameGiven(State);
    return;
  }
  SkippedPageStep step = PageStep(SkippedPageStep::Text);
  step.text = text;
  step.continued = continued;
  step.centred = State.NvlCenter == 1;
  pageSteps_.push_back(std::move(step));
  RecordFullScreenPageText(State, text);
  RecordText(text, continued);
  StepFullScreenTextState(State);
  NvlPageStart = 0;
  EndText();
}

// --- skip, flow, choices, variables ---

void CSearchScript::BeginPage() {
  pageStart_ = FullScreenPageStart{};
  pageSteps_.clear();
  pageSeen_ = true;
}

void CSearchScript::OpSkip() {
  // A full-screen newline keeps nothing in the state; a skip's page keeps it for the rebuild.
  if (opcode_ == 107 && State.NvlMode) {
    ScriptCursor peek = cursor_;
    const uint16_t lines = HasValueOperand(peek) ? CellU16(ReadOperand(peek)) : 1;
    SkippedPageStep step = PageStep(SkippedPageStep::Newline);
    step.lines = lines;
    pageSteps_.push_back(step);
  }
  // The operands by the command's signature first, so a string operand's units never pass for
  // a statement head.
  SkipOpcodeOperands(cursor_, opcode_);
  SkipToNextStatement();
  if (opcode_ == 38 && !cursor_.Fault) FramesPass(false, 1);  // voice_wait: its first frame
}

void CSearchScript::OpIf() { RunIf(cursor_); }

void CSearchScript::OpElse() { SkipToMatchingBranch(cursor_, true); }
void CSearchScript::OpJump() { RunJump(cursor_, SearchLoad, this); }
// A full stack and an empty one end the run (the cores set the fault).
void CSearchScript::OpCall() { RunCall(cursor_, SearchLoad, this); }
void CSearchScript::OpReturn() { RunReturn(cursor_, SearchLoad, this); }
void CSearchScript::OpEnd() { velmora::OpEnd(); }

void CSearchScript::OpChoiceAdd() {
  const ChoiceAddOperands o = ReadChoiceAdd(cursor_);
  // Eight items; a ninth is dropped.
  if (o.Ok && o.HasText) AddChoiceRecord(State, o);
}

void CSearchScript::OpChoiceMenu() {
  // Its optional title is a string operand: stepped over whole.
  OpSkip();
  // A menu without items is passed, as live play passes it: no open choice, and the skip goes on.
  if (cursor_.Fault || ChoiceMenuItems(State) == 0) return;
  OpenChoiceRecords(State);
  menuOpened_ = true;
}

void CSearchScript::OpVariable() { RunVariableCommand(cursor_, opcode_); }

void CSearchScript::OpStateBytesSet() { RunStateBytesSet(cursor_); }

void CSearchScript::OpSaveCaptionSet() {
  std::u16string text;
  bool missing = false;
  if (ReadStringOperand(cursor_, &text, &missing)) SetSaveCaption(State, text);
}

// --- text ---

void CSearchScript::OpVoiceQueue() {
  const uint16_t voice = ReadVoiceQueue(cursor_);
  if (!cursor_.Fault) QueueVoice(State, voice);
}

void CSearchScript::OpTextContinue() { ContinueFlag = 1; }
void CSearchScript::OpTextClear() {
  ClearPageText(State);
  if (State.NvlMode) pageSteps_.push_back(PageStep(SkippedPageStep::ClearGlyphs));
}

void CSearchScript::OpNvlOn() {
  EnterFullScreenRecords(State, State.Pc - kCellSize);
  BeginPage();
  NvlPageStart = 1;
  ContinueFlag = 0;
  State.MessageContinued = 0;  // as at the end of a text (EndText)
}

void CSearchScript::OpNvlOff() {
  if (!LeaveFullScreenRecords(State)) return;
  pageSteps_.clear();
  pageSeen_ = false;
  NvlPageStart = 0;
  ContinueFlag = 0;
  State.MessageContinued = 0;
}

void CSearchScript::OpNvlNewpage() {
  if (!FullScreenNewPageRecords(State)) return;
  BeginPage();
  NvlPageStart = 1;
  pageStatement_ = statements_;  // the new page begins at the next statement
}

void CSearchScript::OpNvlWaitClick() {
  ReadFullScreenWaitIcon(cursor_);
  // The full-screen click wait is one for the player: a drain ends when it is over.
  if (State.NvlMode) EndDrainAtRead(State.Particles);
}
void CSearchScript::OpNvlCenterOn() { SetFullScreenCentre(State, true); }
void CSearchScript::OpNvlCenterOff() { SetFullScreenCentre(State, false); }

// --- sound ---

void CSearchScript::OpBgmPlay() {
  const BgmPlayOperands o = opcode_ == 112 ? ReadBgmPlayFade(cursor_) : ReadBgmPlay(cursor_);
  if (o.Ok) RecordBgmPlay(State, o);
}

void CSearchScript::OpBgmPlayVol() {
  const BgmPlayOperands o = ReadBgmPlayVolume(cursor_);
  if (o.Ok) RecordBgmPlay(State, o);
}

void CSearchScript::OpBgmStop() {
  if (ReadBgmStop(cursor_).Ok) RecordBgmStop(State);
}

void CSearchScript::SePlay(int32_t channel, bool fade, bool volume) {
  const EffectPlayOperands o =
      fade ? ReadEffectPlayFade(cursor_) : volume ? ReadEffectPlayVolume(cursor_) : ReadEffectPlay(cursor_);
  // The look-ahead does not skip: recorded as live play records it when it reads through.
  if (o.Ok) RecordEffectPlay(State, channel, o, false);
}

void CSearchScript::SeStop(int32_t channel) {
  bool fading = false;
  if (opcode_ == 13 || opcode_ == 114) {
    const EffectStopOperands o = ReadEffectStopFade(cursor_);
    if (!o.Ok) return;
    fading = o.FadeFrames != 0;
  }
  RecordEffectStop(State, channel, fading);
}

void CSearchScript::OpSeAPlay() { SePlay(kSeAChannel, false, false); }
void CSearchScript::OpSeAPlayFade() { SePlay(kSeAChannel, true, false); }
void CSearchScript::OpSeAPlayVol() { SePlay(kSeAChannel, false, true); }
void CSearchScript::OpSeBPlay() { SePlay(kSeBChannel, false, false); }
void CSearchScript::OpSeBPlayFade() { SePlay(kSeBChannel, true, false); }
void CSearchScript::OpSeBPlayVol() { SePlay(kSeBChannel, false, true); }

void CSearchScript::OpSeAPlayRepeat() {
  const int32_t channel = opcode_ == 152 || opcode_ == 154 ? kSeAChannel : kSeBChannel;
  const bool fade = opcode_ == 154 || opcode_ == 155;
  const EffectRepeatOperands o = fade ? ReadEffectRepeatFade(cursor_) : ReadEffectRepeat(cursor_);
  if (o.Ok) RecordEffectRepeat(State, channel, o, false);
}
void CSearchScript::OpSeBPlayRepeat() { OpSeAPlayRepeat(); }
void CSearchScript::OpSeAStop() { SeStop(kSeAChannel); }
void CSearchScript::OpSeBStop() { SeStop(kSeBChannel); }
void CSearchScript::OpSeStopAll() {
  SeStop(kSeAChannel);
  SeStop(kSeBChannel);
}
// The waits for both effects and for the voices step a frame before they look at the channels,
// so at least that frame passes, also with nothing playing (the voices' wait, which records
// nothing, passes it in OpSkip). How many more pass hangs on sounds the run does not play.
void CSearchScript::OpSeWaitAll() {
  OpSeStopAll();
  FramesPass(false, 1);
}

// --- particles ---

void CSearchScript::ParticleStart(uint8_t kind) {
  const ParticleStartOperands o = ReadParticleStart(cursor_);
  if (o.Ok) StartParticleRecord(State.Particles, kind, o, nullptr);
}

void CSearchScript::OpParticle1Start() { ParticleStart(1); }
void CSearchScript::OpParticle2Start() { ParticleStart(2); }
void CSearchScript::OpParticle3Start() { ParticleStart(3); }

void CSearchScript::OpParticleStop() {
  const ParticleStopOperands o = ReadParticleStop(cursor_);
  if (!o.Ok) return;
  ParticleState& s = State.Particles;
  // Mode 1 lets the particles leave while the story goes on: the kind stays until the drain ends,
  // and a start of another kind meanwhile ends it at once. Modes 2 and 3 wait for the drain's end.
  if (StopParticleRecord(s, static_cast<uint8_t>(opcode_ - 73), o.Mode, SystemData.EffectsOn != 0) ==
      ParticleStopAction::DrainAndWait)
    EndDrainAtRead(s);
}

// --- scene title ---

void CSearchScript::OpSceneTitle() {
  const uint32_t statement = State.Pc - kCellSize;
  std::u16string read;
  bool missing = false;
  if (!ReadStringOperand(cursor_, &read, &missing)) return;
  const std::u16string_view title = CutUnits(read, kSceneTitleUnits);
  SceneTitleRestartRecords(State, statement);
  // The snapshot takes the rest positions of every quake not idle from the parts, as live play's.
  KeepQuakeRests(true);
  if (Mode == SkipAhead && !(StartsRestored && statements_ == 1)) {
    SnapshotContext context = CaptureSnapshotContext(System.Globals);
    std::copy(std::begin(animations_), std::end(animations_), std::begin(context.Animations));
    if (State.NvlMode && pageSeen_) context.Page = FullScreenPageLog{true, pageStart_, pageSteps_};
    TheSceneList.Push(State, &context, ContinueFlag != 0, &PendingHistoryRecord, NvlPageStart != 0);
  }
  TheHistory.AddMessage(title.data(), static_cast<uint32_t>(title.size()), kHistoryAddSceneTitle, nullptr, 0, State);
}

// --- the table ---

struct SearchTable {
  using S = CSearchScript;
  CSearchScript::Handler entries[kOpcodeCount];
  SearchTable() {
    for (auto& e : entries) e = &S::OpSkip;
    auto set = [this](std::initializer_list<int> ops, CSearchScript::Handler h) {
      for (int op : ops) entries[op] = h;
    };
    set({2}, &S::OpChoiceAdd);
    set({3}, &S::OpBgShowKeepChara);
    set({4}, &S::OpBgShow);
    set({6}, &S::OpCall);
    set({7}, &S::OpEventCgShow);
    set({8}, &S::OpCharaHideAll);
    set({9, 31, 41, 80, 81, 82, 88, 89, 90, 91, 92, 93, 99, 100, 101, 102, 103, 104}, &S::OpCharaShow);
    set({10}, &S::OpSeBPlay);
    set({11, 13, 16}, &S::OpSeBStop);
    set({12}, &S::OpSeBPlayFade);
    set({14}, &S::OpSeStopAll);
    set({17}, &S::OpSeWaitAll);
    set({15, 65, 114}, &S::OpSeAStop);
    set({19}, &S::OpElse);
    set({24}, &S::OpScreenClear);
    set({25, 29, 69}, &S::OpWaitFrames);
    set({26}, &S::OpIf);
    set({27}, &S::OpQuakeScreen);
    set({18, 59, 60, 61, 62, 63}, &S::OpShake);
    set({28}, &S::OpJump);
    set({32}, &S::OpBgOverlayShow);
    set({35, 112}, &S::OpBgmPlay);
    set({36}, &S::OpSeAPlay);
    set({37}, &S::OpVoiceQueue);
    set({39}, &S::OpEnd);
    set({40}, &S::OpReturn);
    set({42}, &S::OpChoiceMenu);
    set({44}, &S::OpTextContinue);
    set({45}, &S::OpStateBytesSet);
    set({46, 47, 48, 53, 54, 55, 56, 57, 58}, &S::OpVariable);
    set({49}, &S::OpMotionPath);
    set({50}, &S::OpMotionWait);
    set({51}, &S::OpSaveCaptionSet);
    set({64}, &S::OpBgmStop);
    set({66}, &S::OpParticle1Start);
    set({67}, &S::OpParticle2Start);
    set({68}, &S::OpParticle3Start);
    set({72}, &S::OpTextClear);
    set({74, 75, 76}, &S::OpParticleStop);
    set({77, 78, 79, 85, 86, 87}, &S::OpCharaHide);
    set({83, 94}, &S::OpCharaShowThree);
    set({95, 96, 97, 98}, &S::OpFilter);
    set({105}, &S::OpNvlOn);
    set({106}, &S::OpNvlOff);
    set({108}, &S::OpNvlNewpage);
    set({109}, &S::OpNvlWaitClick);
    set({110}, &S::OpNvlCenterOn);
    set({111}, &S::OpNvlCenterOff);
    set({113}, &S::OpSeAPlayFade);
    set({115, 116, 117, 118}, &S::OpQuakeLayer);
    set({121}, &S::OpLayerAlphaFade);
    set({122}, &S::OpLayerAlphaWait);
    set({123}, &S::OpOverlayHide);
    set({124}, &S::OpOverlayShow);
    set({125}, &S::OpScreenWipe);
    set({129}, &S::OpLayerTintFade);
    set({130}, &S::OpLayerTintWait);
    set({131}, &S::OpLayerAlphaDefault);
    set({132}, &S::OpLayerTintDefault);
    set({133}, &S::OpLayerZoom);
    set({135}, &S::OpLayerRotate);
    set({137}, &S::OpLayerMove);
    set({134, 136, 138}, &S::OpLayerAnimationWait);
    set({139}, &S::OpCharaChange);
    set({140}, &S::OpCharaSlide);
    set({141}, &S::OpCharaExit);
    set({142}, &S::OpCharaSwap);
    set({143}, &S::OpSeAPlayVol);
    set({144}, &S::OpSeBPlayVol);
    set({145}, &S::OpBgmPlayVol);
    set({150}, &S::OpMaskTrans0);
    set({151}, &S::OpMaskTrans1);
    set({152, 154}, &S::OpSeAPlayRepeat);
    set({153, 155}, &S::OpSeBPlayRepeat);
    set({156}, &S::OpBgMovie);
    set({157}, &S::OpSceneTitle);
    set({158}, &S::OpOverlayShowAt);
  }
};

const CSearchScript::Handler* LookaheadTable() {
  static const SearchTable table;
  return table.entries;
}

bool LookaheadHandles(uint32_t opcode) {
  return opcode < kOpcodeCount && LookaheadTable()[opcode] != &CSearchScript::OpSkip;
}

}  // namespace velmora
