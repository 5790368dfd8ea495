// The look-ahead interpreter: a second interpreter that runs the compiled script on a private copy
// of the interpreter state in a worker thread, applying each command's end state at once (no
// picture, sound, wait or click), to skip to the next choice or to replay from a snapshot to a
// given statement. Its 159 shadow handlers are members of CSearchScript (search_script.cpp for
// flow, text, sound and particles; search_stage.cpp for the stage).
//
// The run writes the story's stores (the backlog and the snapshot list) as live play does; the
// screen's preparation for a run lies above this folder and is reached through LookaheadHooks,
// which the composition root binds (a missing hook is skipped).
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/thread.h"
#include "files/cfile.h"
#include "savedata/system_data.h"
#include "script/operands.h"
#include "script/vm_state.h"

namespace velmora {

struct TransitionClause;
struct TransitionSpec;

// The one chore of a run that lies above the look-ahead: the screen made ready for it.
struct LookaheadHooks {
  // Main thread, before the worker starts: the button bar hidden and its parts cleared, the
  // 30-frame fade to black, the whole parts table cleared, channels 5-12, 2, 3 and 0 stopped.
  void (*PrepareRun)() = nullptr;
};

void SetLookaheadHooks(const LookaheadHooks& hooks);
const LookaheadHooks& GetLookaheadHooks();

// A full-screen page as a skip passed it, from the page's start to the choice menu the skip
// stopped at: what the window showed at that menu. Play resumes at a page's start (RestartPc),
// which would run the page again; the rebuild after the skip lays these texts out instead and
// puts play at the menu's statement. A rewind to a scene title inside a page leaves the page as
// it stood at the title the same way (MenuPc the title's statement, which play runs again).
using SkippedPageStep = FullScreenPageStep;
struct SkippedPage {
  bool Pending = false;
  uint16_t ScriptNo = 0;
  uint32_t RestartPc = 0;  // the page's start
  uint32_t MenuPc = 0;     // the menu's statement (a scene title's, for a page restored there)
  FullScreenPageStart Start;
  std::vector<SkippedPageStep> Steps;
};
// The page the last skip left for the rebuild that follows it (main thread).
SkippedPage& TheSkippedPage();

// How a run ended.
enum class SearchOutcome : uint8_t {
  Reached,     // the mode's stop: a choice menu or an unread message (mode 1), the target (mode 0)
  StoryEnded,  // TitleReturnRequest became 1 (opcode 39 or a title return asked elsewhere)
  Failed,      // an unusable PC, a script that cannot be loaded, a bad return or call
  Stopped,     // Running was cleared from outside (the program is ending)
};

class CSearchScript : public CThread {
 public:
  enum : uint32_t { ReplayToTarget = 0, SkipAhead = 1 };
  using Handler = void (CSearchScript::*)();

  CSearchScript();
  // Stops and joins the worker before the script copy goes away.
  ~CSearchScript() override;

  // Copies the current script (ScriptCode, ScriptCodeSize) and sets mode and target; the flags
  // are cleared.
  void Setup(uint32_t mode, uint16_t target_script = 0, uint32_t target_position = 0);
  // One run over `state` (the live VmState): the run's chores, the worker, the frame step until
  // the worker ends, then the state copied back after the join. Returns 0.
  int32_t Search(VmStateBlock& state);
  // The body without a thread, on the calling thread (tests and benchmarks of the statement loop).
  void RunHere();
  SearchOutcome Outcome() const { return outcome_; }
  // A skip's stop at a menu in a full-screen page whose start it passed: that page.
  const SkippedPage& Page() const { return page_; }
  uint32_t StatementsRun() const { return statements_; }

  uint32_t KeepCharaFlag = 0;
  uint8_t ContinueFlag = 0;
  uint32_t Mode = SkipAhead;
  uint16_t TargetScript = 0;
  uint32_t TargetPosition = 0;
  CFile File;
  const uint8_t* Code = nullptr;
  uint32_t Size = 0;
  VmStateBlock State{};
  // The generator state the run starts from (Setup: the calling thread's, the interpreter's),
  // and after the run the state it ended in.
  uint32_t RandomState = 1;
  // Globals the run starts from instead of the live ones (kGlobalCount entries; a replay from a
  // snapshot whose context is known). Read when the run starts.
  const int32_t* StartGlobals = nullptr;
  // The zoom, rotation and move that ran on the stage layers' parts where the state was taken
  // (kAnimatedLayerCount entries; a replay from a snapshot whose context is known, a skip from the
  // shown stage), which a picture the run sets up on such a part in time ends with too. None when
  // null. Read when the run starts.
  const LayerAnimationsLeft* StartAnimations = nullptr;
  // The state was just restored from the scene list's last snapshot (a skip after a return or a
  // load): a scene title at the run's first statement is the one that snapshot was taken at, and
  // takes none again, as play just restored takes none there (its backlog record is made again).
  bool StartsRestored = false;
  // The full-screen page as it stood where the state was taken (a state restored at a scene title
  // inside a page): the run's page goes on from it. Read when the run starts.
  const FullScreenPageLog* StartPage = nullptr;
  // The run's own system data: SystemData when the run starts, with StartGlobals over its
  // globals. The run reads and writes only this copy (globals, read marks, the skip-read-only
  // option), so a replay never writes SystemData twice; CommitSystemData hands the run's writes
  // to live play (a skip that really passes the statements).
  SystemDataBlock System{};
  void CommitSystemData() const;

  // 0 loaded (Code and Size point at it), else the load result; the run then ends.
  int32_t LoadScript(uint16_t n);
  void SkipToNextStatement();
  void OnNameBlock();
  void OnMessageBlock();
  void OnNvlText(int kind);
  // A text's backlog call and page voices; the end of a text the player reads on from.
  void RecordText(std::u16string_view text, bool continued);
  void EndText();

 protected:
  void Run() override;

 private:
  friend struct SearchTable;
  friend bool LookaheadHandles(uint32_t opcode);
  void BeginRun();
  // The run's passes (one, or two for a skip that stops in a full-screen page), then the
  // interpreter's continue request.
  void RunPasses();
  void Loop();
  ScriptCursor& Cur();
  uint32_t Operand();
  int16_t Value();
  uint16_t UValue();
  bool HasValue();
  bool HasClause();
  void Fail();

  // Skip family and the table's other entries (search_script.cpp).
  void OpSkip();
  void OpIf();
  void OpElse();
  void OpJump();
  void OpCall();
  void OpReturn();
  void OpEnd();
  void OpChoiceAdd();
  void OpChoiceMenu();
  void OpVariable();
  void OpStateBytesSet();
  void OpSaveCaptionSet();
  void OpVoiceQueue();
  void OpTextContinue();
  void OpTextClear();
  void OpNvlOn();
  void OpNvlOff();
  void OpNvlNewpage();
  void OpNvlWaitClick();
  void OpNvlCenterOn();
  void OpNvlCenterOff();
  void OpBgmPlay();
  void OpBgmPlayVol();
  void OpBgmStop();
  void OpSeAPlay();
  void OpSeAPlayFade();
  void OpSeAPlayVol();
  void OpSeAPlayRepeat();
  void OpSeAStop();
  void OpSeBPlay();
  void OpSeBPlayFade();
  void OpSeBPlayVol();
  void OpSeBPlayRepeat();
  void OpSeBStop();
  void OpSeStopAll();
  void OpSeWaitAll();
  void OpParticle1Start();
  void OpParticle2Start();
  void OpParticle3Start();
  void OpParticleStop();
  void OpSceneTitle();
  void SePlay(int32_t channel, bool fade, bool volume);
  void SeStop(int32_t channel);
  void ParticleStart(uint8_t kind);

  // The stage (search_stage.cpp).
  void OpBgShowKeepChara();
  void OpBgShow();
  void OpEventCgShow();
  // The picture number read, or -1 on a fault.
  int32_t SetBackground(uint8_t filter);
  void OpCharaShow();
  void OpCharaShowThree();
  void OpCharaHide();
  void OpCharaHideAll();
  void OpScreenClear();
  void OpBgOverlayShow();
  void OpOverlayShow();
  void OpOverlayShowAt();
  void OpOverlayHide();
  void OpBgMovie();
  void OpFilter();
  void OpMaskTrans0();
  void OpMaskTrans1();
  void SetMaskLayer(int32_t set);
  void OpScreenWipe();
  void OpCharaChange();
  void OpCharaSlide();
  void OpCharaExit();
  void OpCharaSwap();
  void OpQuakeScreen();
  void EmptyRulePart();
  void EndStoppingFlash();
  // The rest positions of the running quakes follow the character records after every
  // statement, as live play keeps them on the parts' own places. Live play's updater takes them
  // in the frames a flash runs, and a flash's start takes none: one that no frame has passed yet
  // keeps the rests as they were, unless `always` (a snapshot takes them whatever has run).
  void KeepQuakeRests(bool always = false);
  // A flash this run started, no frame passed since.
  bool flashUnseen_ = false;
  // The blocking shakes change no record; a quake told to stop is over for them.
  void OpShake();
  void OpQuakeLayer();
  void OpMotionPath();
  void OpMotionWait();
  void OpLayerAlphaFade();
  void OpLayerAlphaWait();
  void OpLayerTintFade();
  void OpLayerTintWait();
  void OpLayerAlphaDefault();
  void OpLayerTintDefault();
  void OpLayerZoom();
  void OpLayerRotate();
  void OpLayerMove();
  void OpLayerAnimationWait();
  // `whole`: the command zeroes the slot's parts whether it shows a picture or not (an exit and a
  // swap); otherwise an empty slot's free part is left as it stands.
  void ClearChara(int slot, bool whole = false);
  // The waits of opcodes 25, 29 and 69: frames pass there in live play.
  void OpWaitFrames();
  // What the frame step settles live once a frame has passed: a quake told to stop has ended,
  // a path whose slot has emptied is dropped; after a wait for the player (`player`) a particle
  // drain has finished too. `frames` is how many frames pass when the wait says so (a plain
  // wait), 0 when that is not known; a path that has had its frames has reached its end.
  void FramesPass(bool player, uint32_t frames = 0);

  // The zoom, rotation and move of a layer's picture run on its part over frames, and a new
  // picture set up on the part while one runs ends where the animation ends (setting up a part
  // leaves its animations). The run writes each animation's end at once and keeps here how many
  // frames it still runs and where it ends, so that a new picture in time takes that end too.
  enum AnimationKind {
    AnimZoom = LayerAnimationsLeft::Zoom,
    AnimRotate = LayerAnimationsLeft::Rotate,
    AnimMove = LayerAnimationsLeft::Move
  };
  using RunningAnimation = LayerAnimationsLeft;
  RunningAnimation animations_[kAnimatedLayerCount];
  // Frames until a finite screen or layer quake that the run started has run out (0: none, or an
  // endless one). Until then it runs for every command that asks whether a quake runs, as live.
  uint32_t screenQuakeFrames_ = 0;
  uint32_t layerQuakeFrames_[4] = {};
  // A finite quake that came with the state has run for a time not known here, but never for
  // longer than its whole length: once that many frames have passed it is over, as live. 0: none.
  uint32_t screenQuakeAtMost_ = 0;
  uint32_t layerQuakeAtMost_[4] = {};
  // A wait for the player, or frames passing: the finite quakes that have had their frames end.
  void QuakeFramesPass(uint32_t frames);
  // The bounds above for the finite quakes running in the state the run starts from.
  void StateQuakesAtMost();
  void StartAnimation(int layer, AnimationKind kind, uint32_t ms);
  // `frames` pass for every layer's animations; ~0u: long enough for each.
  void AnimationFramesPass(uint32_t frames);
  // Layer `layer` was given a new picture (its record just written): the animations still running
  // there put their ends on it. `waited`: the command waited a frame for the layer first.
  void CarryAnimations(int layer, bool waited);
  void EndAnimations(int layer);
  // A scroll transition on the layer's new picture while a carried move runs: the scroll's end
  // on its axis when it outlasts the move.
  void ScrollOverMove(int layer, const TransitionSpec& spec, int32_t ms);
  void GroupGlide(uint32_t extra);
  // The slots whose path goes on past the group's last glide (GroupGlide).
  bool pathPastGlide_[4] = {};
  // A move of `moveFrames` frames starts on the slot's picture: true when its path runs on past
  // the move's last frame (its end places the picture); a path that ends under the move is ended
  // there, the picture where the move set out from.
  bool PathOutlastsMove(int slot, uint32_t moveFrames);
  void PicturesSettle();
  // The slot's path has frames left to run (a new picture set up there follows it on).
  bool PathRuns(int slot) const;

  const Handler* table_ = nullptr;  // LookaheadTable: 159 entries in opcode order
  std::vector<uint8_t> copy_;       // the caller's script bytes
  ScriptCursor cursor_{};
  uint8_t opcode_ = 0;              // the statement being run
  bool menuOpened_ = false;         // the statement opened a choice menu (one with items)
  // Where the page play resumes at begins, as the run last moved it: the number of statements run
  // before its first statement (each statement outside full-screen text but for the one after a
  // name, and the statement after a new page). A scene title inside a page moves the place a
  // save resumes at, not the page's start.
  uint32_t pageStatement_ = 0;
  // A skip's second pass stops before statement `stopAt_` (kNoStop: no such stop).
  static constexpr uint32_t kNoStop = 0xFFFFFFFFu;
  uint32_t stopAt_ = kNoStop;
  bool keepCopy_ = false;  // a script loaded does not release the caller's script copy
  // The current full-screen page's layout at its start and its steps since; `pageSeen_`: the run
  // passed that start (or began with the page known).
  FullScreenPageStart pageStart_;
  std::vector<SkippedPageStep> pageSteps_;
  bool pageSeen_ = false;
  void BeginPage();
  SkippedPage page_;
  // The run stands at a choice menu's statement (a replay to a choice's record).
  bool AtMenuStatement() const;
  SearchOutcome outcome_ = SearchOutcome::Stopped;
  uint32_t statements_ = 0;
  // Frames until each character slot's path reaches its end; kUnknownPathFrames for a path whose
  // start the run did not see (it came with the state).
  static constexpr uint32_t kUnknownPathFrames = 0xFFFFFFFFu;
  uint32_t pathFrames_[3] = {kUnknownPathFrames, kUnknownPathFrames, kUnknownPathFrames};
  // Each slot's path as live play's updater steps it, for the points it writes into the slot's
  // locals: kept apart from the path record, which the run ends early where a command changes the
  // slot (live play's path goes on there). Points in the script's order; Next the one to reach,
  // Countdown the frames until it. A path that came with the state has no points here, only its
  // end point.
  struct RunningPath {
    bool Runs = false;
    int32_t Count = 0;
    int32_t Next = 0;
    uint16_t StepFrames = 1;
    uint32_t Countdown = 0;
    uint16_t EndX = 0, EndY = 0;
    uint16_t X[200];
    uint16_t Y[200];
  };
  RunningPath paths_[3];
  // Frames until a slot's fade-out frees it in live play (0: none known). The run empties the slot
  // at the hide; live play keeps the picture, and a path on it runs, until the fade's last frame.
  uint32_t hideFrames_[3] = {};
  // The slot is empty here but its picture still fades out in live play.
  bool SlotFadesOut(int slot) const;
  // A wipe that uncovers a new picture from its right or bottom edge places the part on that axis
  // in each of its frames, and at the picture's own place in its last: a path's points or a move's
  // steps on that axis made until then do not stay. Per slot: the frames until that last one (0:
  // none known), the axis and the place.
  struct RunningWipe {
    uint32_t Frames = 0;
    bool Vertical = false;
    int16_t Home = 0;
  };
  RunningWipe wipes_[3];
  // Frames until a wipe that brings in the slot's new picture, from any edge, has ended (0: none
  // known): a later command on the slot waits for it in live play, and a path runs meanwhile.
  uint32_t wipeInFrames_[3] = {};
  // The frames a command on the slot waits for its picture part, one at least.
  uint32_t SlotWaitFrames(int slot) const;
  // The slot's picture part, just set up at the command's frame (`frameX`, `frameY`), `width`
  // wide, or `kept` where it stood, comes in by `clause` over that frame.
  void StartWipeIn(int slot, const TransitionClause& clause, int16_t frameX, int16_t frameY, int16_t width,
                   bool kept);
  // The slot's path and its wipe both run: a path that reaches its last point no later than the
  // wipe's last frame leaves the picture at its end across the axis and at the wipe's place along
  // it, and its record is over.
  void WipeOutlastsPath(int slot);
  // A wait for the slot's part lasts until its wipe has ended.
  void EndWipe(int slot);
  // Live play's path updater puts the slot's picture at its path's end point in the next frame,
  // and a wipe that still runs there puts it back on its axis.
  void EndPathShort(int slot);
  // The updater ends every path in the first frame the characters quake; a quake that starts
  // takes where the picture then stands as its rest position.
  void EndPathsForAQuake();
  // Takes the slot's picture away as a hide with `clause` does, noting a fade-out's frames.
  // A wipe runs over `width` and `height` (-1: the picture's own).
  void HideChara(int slot, const TransitionClause& clause, int32_t width = -1, int32_t height = -1);
  // Frames pass for the paths' points, as the updater counts them. In the first, it ends every
  // path while the characters quake (a quake told to stop has ended before it looks) or with the
  // effects option off, and drops the path of a slot without a picture; a path ended so leaves the
  // locals at the last point it reached. `player`: a wait for the player, which every path that
  // goes on outlasts: its locals at its end point.
  void PathPointsPass(bool player, uint32_t frames);
  // The slot's path reaches every point it has left (its wait returned with it at its end).
  void PathPointsToEnd(int slot);
  // The path updater ends every path short of its points while the characters quake or with the
  // effects option off.
  bool PathsEndUnreached() const;
};

// The look-ahead's table (159 member handlers in opcode order).
const CSearchScript::Handler* LookaheadTable();
// Whether the look-ahead has a handler of its own for `opcode` (not only the skip to the next
// statement).
bool LookaheadHandles(uint32_t opcode);

}  // namespace velmora
