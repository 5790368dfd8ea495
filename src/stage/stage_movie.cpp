// The event movie command.
#include "stage/stage_movie.h"

#include <cstdio>
#include <memory>

#include "app/engine_waits.h"
#include "base/log.h"
#include "files/cfile.h"
#include "graphics/effects_update.h"
#include "graphics/parts_links.h"
#include "graphics/parts_setters.h"
#include "graphics/parts_table.h"
#include "graphics/renderer_batch.h"
#include "graphics/visual_slots.h"
#include "savedata/cg_table.h"
#include "savedata/system_data.h"
#include "script/cells.h"
#include "script/opcode_table.h"
#include "script/operands.h"
#include "script/script_host.h"
#include "script/vm_state.h"
#include "stage/stage_layers.h"
#include "stage/stage_pictures.h"

namespace velmora {
namespace {

void ShowBackgroundPart() { SetUpMoviePart(PartsTable[BackgroundPart]); }

// While the background is in use, frame steps until its transition has ended.
bool WaitBackgroundIdle() {
  // The part is read again after each frame step. A missing or unused part counts as idle, while a
  // failed frame step returns false and makes OpBgMovie stop where it is.
  const PartRecord* p = GetPart(BackgroundPart);
  while (p && p->used && p->busy != 0)
    if (!ScriptHost().FrameStep()) return false;
  return true;
}

// The movie the background shows now: the pending picture while the part draws it, else slot 4.
std::shared_ptr<IMovieFrameSource> BackgroundMovie() {
  CVisualSlots* slots = CVisualSlots::Current();
  const PartRecord* p = GetPart(BackgroundPart);
  if (!slots || !p) return {};
  std::shared_ptr<CVisual> visual =
      slots->Get(p->drawPending ? kBackgroundSlot + kVisualPendingOffset : kBackgroundSlot);
  return visual ? AsMovieTexture(visual->GetTexture()) : nullptr;
}

// The wait of a negative movie number: until the movie has ended or the player cuts it short.
void WaitForBackgroundMovie() {
  // Holding the shared pointer keeps the movie alive through the loop even if its slot is given
  // another picture during a frame step. A still background yields null, so there is nothing to
  // wait for.
  std::shared_ptr<IMovieFrameSource> movie = BackgroundMovie();
  if (!movie) return;
  IScriptHost& host = ScriptHost();
  if (!host.FrameStep()) return;
  while (movie->IsPlaying()) {
    if (host.IsPressed(ActionDecide) || host.IsLeftClicked() || SkipMode.load() != 0 || host.IsDown(ActionSkipHold))
      return;
    if (!host.FrameStep()) return;
  }
}

void RemoveCharactersAndOverlay() {
  // A set flag keeps the characters and the overlay alike.
  if (KeepCharaFlag.load() != 0) return;
  ClearCharaSlots();
  TakeOverlay(VmState, PartsTable[OverlayPicturePart]);
  if (CVisualSlots* slots = CVisualSlots::Current()) {
    slots->Release(kOverlaySlot);
    slots->Release(kOverlaySlot + kVisualPendingOffset);
  }
}

}  // namespace


std::u16string EventMoviePath(int32_t number) {
  char ascii[32];
  // Padded to five digits: number 7 gives event\EMOV00007.mpg. The longest int still fits the
  // buffer, and the text is plain ASCII, so widening it char by char is enough.
  std::snprintf(ascii, sizeof ascii, "event\\EMOV%05d.mpg", static_cast<int>(number));
  std::u16string path;
  for (const char* p = ascii; *p; ++p) path.push_back(static_cast<char16_t>(*p));
  return path;
}

bool OpenBackgroundMovie(int32_t number, bool loop) {
  auto visual = std::make_shared<CVisual>();
  const bool ok = visual->OpenMovie(EventMoviePath(number), loop) == 0;
  if (!ok) Log(u"ムービー再生に失敗");
  // The visual goes into the pending slot even when the movie failed to open; callers that show it
  // without a transition must commit the slot themselves.
  if (CVisualSlots* slots = CVisualSlots::Current()) slots->Set(kBackgroundSlot + kVisualPendingOffset, visual);
  return ok;
}

void RebuildBackgroundFromState(uint32_t number, int32_t filter) {
  const int32_t movie = MovieFormNumber(number);
  // The recorded still stands in when movies are switched off, the entry names no movie or its
  // file is gone. The filter applies to that still only.
  if (SystemData.BackgroundMovies == 1 && movie != 0 && FileExists(EventMoviePath(movie))) {
    OpenBackgroundMovie(movie, MovieFormLoops(number));
  } else {
    vis_read_palchg(kBackgroundSlot, MovieFormStill(number), filter);
  }
  if (CVisualSlots* slots = CVisualSlots::Current()) slots->Commit(kBackgroundSlot);
}

bool ReadBgMovieOperands(ScriptCursor& c, BgMovieOperands& out) {
  out.Movie = CellI16(ReadOperand(c));
  // A mode can only follow a still number; operands left out keep the defaults of the struct.
  if (HasValueOperand(c) || PeekKind(c) == LiteralCell) {
    out.Still = CellU16(ReadOperand(c));
    if (HasClauseOperand(c)) out.Mode = CellU16(ReadOperand(c));
  }
  return !c.Fault;
}

bool BgMovieShowsAnew(const VmStateBlock& s, const BgMovieOperands& o, bool moviesOn) {
  const uint32_t entry = s.VisualImageNumbers[kBackgroundSlot];
  if (o.Movie == 0) return true;
  if (o.Movie < 0) return false;
  // With movies on, the same movie with another still is not shown again; with movies off only the
  // still counts. If movie 5 with still 30 is recorded, movie 5 with still 40 reloads only when
  // movies are off.
  return moviesOn ? MovieFormNumber(entry) != o.Movie : MovieFormStill(entry) != o.Still;
}

void RecordBgMovie(VmStateBlock& s, const BgMovieOperands& o, bool shownAnew) {
  // A negative number only waits, so the background's record stays as it was.
  if (o.Movie < 0) return;
  // Only mode 1 records the loop: a rebuild plays a mode-3 movie once. Number 0 shows picture 1,
  // and records it, so that a save or a rewind there shows what the player saw.
  const uint8_t filter = shownAnew ? uint8_t{ColorFilterNone} : s.VisualColorFilters[kBackgroundSlot];
  RecordPicture(s, kBackgroundSlot, o.Movie == 0 ? kBgMovieZeroPicture : MovieForm(o.Mode == 1, o.Movie, o.Still),
                filter);
}

void SetUpMoviePart(PartRecord& background) {
  SetPartRecord(background, 800, kStageFrameHeight, 0, 0, kBackgroundSlot, 0, 0);
}

// Looks at the number alone: OpBgMovie does not fade a positive number that BgMovieShowsAnew finds
// already showing.
bool BgMovieFadesIn(const BgMovieOperands& o) { return o.Movie > 0; }

void OpBgMovie() {
  // The message window's frame parts are cleared before the background changes under them.
  for (int i = kMessageFramePart; i <= kMessageFrameLast; ++i) ClearPart(i);
  ScriptCursor c = LiveCursor();
  BgMovieOperands o;
  ReadBgMovieOperands(c, o);
  // Committed before the fault check, so the script's position moves on even when the command
  // gives up.
  CommitLiveCursor(c);
  if (c.Fault) return;
  if (!WaitBackgroundIdle()) return;

  const bool moviesOn = SystemData.BackgroundMovies == 1;
  // Must be decided before RecordBgMovie overwrites the entry it compares with.
  const bool anew = BgMovieShowsAnew(VmState, o, moviesOn);
  if (anew) {
    if (o.Movie == 0) {
      vis_read_palchg(kBackgroundSlot, kBgMovieZeroPicture, ColorFilterNone);
      // Number 0 starts no fade, so its picture is committed at once.
      if (CVisualSlots* slots = CVisualSlots::Current()) slots->Commit(kBackgroundSlot);
      ShowBackgroundPart();
    } else if (moviesOn) {
      OpenBackgroundMovie(o.Movie, o.Mode != 2);
      // Stays set from before the fade starts until the half second has passed, and must be
      // cleared again afterwards.
      PageTurnFlag = 1;
      ShowBackgroundPart();
      StartPartFadeOutTinted(BackgroundPart, kBgMovieFadeMs);
      WaitHalfSecond();
      PageTurnFlag = 0;
    } else {
      vis_read_palchg(kBackgroundSlot, o.Still, ColorFilterNone);
      ShowBackgroundPart();
      StartPartFadeOutTinted(BackgroundPart, kBgMovieFadeMs);
    }
  }
  RecordBgMovie(VmState, o, anew);
  if (o.Movie < 0) WaitForBackgroundMovie();

  // The characters and the overlay stay until the fade has ended.
  if (!WaitBackgroundIdle()) return;
  RemoveCharactersAndOverlay();
  // The still is marked as seen whether the movie, the still or nothing new was shown.
  if (o.Movie > 0) MarkCgSeen(o.Still);
}

void InstallStageMovieCommands() { SetOpcodeHandler(156, OpBgMovie); }

}  // namespace velmora
