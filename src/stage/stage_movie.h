// The event movie command (bg_movie, 156): an event movie decoded into the background layer's
// picture, its still picture when background movies are off, the wait for a running event
// movie, and the movie form of VmStateBlock.VisualImageNumbers entry 4 that the stage rebuild
// reads back.
//
// The command marks the still seen in the gallery (an event picture's mark). Binding at start-up
// (main thread): InstallStageMovieCommands() puts the handler into OpcodeTable. The movie itself
// comes from CVisual::OpenMovie, whose opener the program binds.
#pragma once
#include <cstdint>
#include <string>

#include "graphics/parts_table.h"
#include "script/operands.h"
#include "script/vm_state.h"

namespace velmora {

// "event\EMOV%05d.mpg" for a movie number.
std::u16string EventMoviePath(int32_t number);

// The movie form of entry 4: bit 31 loops, bits 16-30 the movie number, bits 0-15 the still.
constexpr uint32_t kMovieFormLoop = 0x80000000u;
// The picture that bg_movie with movie number 0 puts on the background in place of a movie.
constexpr uint16_t kBgMovieZeroPicture = 1;
// A movie or its still fades into the background over this long, and bg_movie waits for the fade.
constexpr int32_t kBgMovieFadeMs = 500;
constexpr uint32_t MovieForm(bool loop, int32_t movie, uint16_t still) {
  return (loop ? kMovieFormLoop : 0u) | (static_cast<uint32_t>(movie) & 0x7FFFu) << 16 | still;
}
constexpr int32_t MovieFormNumber(uint32_t form) { return static_cast<int32_t>((form >> 16) & 0x7FFFu); }
constexpr bool MovieFormLoops(uint32_t form) { return (form & kMovieFormLoop) != 0; }
constexpr uint16_t MovieFormStill(uint32_t form) { return static_cast<uint16_t>(form & 0xFFFFu); }

// A new visual opened on event movie `number` goes into visual slot 36 (4 + 32), also when the
// open failed ("ムービー再生に失敗"). False when it failed.
bool OpenBackgroundMovie(int32_t number, bool loop);

// The background of a rebuilt stage from entry 4 (not 0) and its filter: with background movies
// on and a movie number whose file exists, that movie (looping as recorded) in slot 36; otherwise
// the still or plain picture (low 16 bits) through vis_read_palchg. Slot 4 is committed after.
// Movie number 0 is no movie: a plain picture never looks for "event\EMOV00000.mpg".
void RebuildBackgroundFromState(uint32_t number, int32_t filter);

// bg_movie: movie [still [mode]]. A still given as a literal is read too; mode 1 loops and is
// recorded so, 2 plays once, 3 loops unrecorded (a rebuild plays it once).
struct BgMovieOperands {
  int16_t Movie = 0;  // negative: wait for the running movie; 0: no movie
  uint16_t Still = 1;
  uint16_t Mode = 1;
};
// Reads them at the cursor; false on a fault.
bool ReadBgMovieOperands(ScriptCursor& c, BgMovieOperands& out);
// Whether the background's part takes a new picture: movie 0 its blank picture always; a movie
// the one recorded is not (background movies on, `moviesOn`) or its still the recorded one is
// not (off). Never for the wait.
bool BgMovieShowsAnew(const VmStateBlock& s, const BgMovieOperands& o, bool moviesOn);
// Entry 4 and its filter as the command leaves them: the movie form for a movie, 0 for movie
// 0; the wait leaves them. A picture loaded anew (`shownAnew`, BgMovieShowsAnew) has no filter;
// a still already shown stays in the filter it was loaded in, and so does its record, so that a
// rebuild loads it as the player sees it.
void RecordBgMovie(VmStateBlock& s, const BgMovieOperands& o, bool shownAnew);
// The background part set up for the new picture (BgMovieShowsAnew), in SetPart's colour.
void SetUpMoviePart(PartRecord& background);
// A movie's still fades into the background's default tint; movie 0 is shown at once, as set up.
bool BgMovieFadesIn(const BgMovieOperands& o);

void OpBgMovie();  // 156
void InstallStageMovieCommands();

}  // namespace velmora
