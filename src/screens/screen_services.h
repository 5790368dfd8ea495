// What the title screen, the system menu and the backlog screen need besides the interpreter's
// host (frame step, actions) and the screen host (cursor, right and middle clicks): sound and
// voices, picture slots, the left button held, double clicks, the window and the movie call;
// where they go (the other screens and the rewinds); and the helpers they share (the keyboard
// and mouse modes, the system sounds, the menu character's voice, the quit).
#pragma once
#include <cstdint>

#include "graphics/parts_table.h"

namespace velmora {

struct Config;

class IScreenServices {
 public:
  virtual ~IScreenServices() = default;
  // CSoundManager::Play (loops -1 endless), CSound::Stop.
  virtual void PlaySound(int32_t channel, int32_t number, int32_t percent, int32_t loops) = 0;
  virtual void StopChannel(int32_t channel) = 0;
  // PlayVoiceList; any voice channel 5-12 playing; stop channels 5-12.
  virtual void PlayVoices(uint8_t count, const uint16_t* voices) = 0;
  virtual bool IsVoicePlaying() = 0;
  virtual void StopVoices() = 0;
  // PlaySystemVoice: the menu character's system voice `kind` (voices stopped first, spoken
  // even while voices are off; character 6 picks one of its sets, 7 says nothing).
  virtual void PlaySystemVoice(int32_t kind) = 0;
  // vis_read into slot n (its pending twin n + 32 receives the picture); slot n and n + 32 emptied.
  virtual void LoadPicture(int32_t slot, int32_t number) = 0;
  virtual void ReleaseSlot(int32_t slot) = 0;
  // CMouse: the left button held; double clicks enabled and seen in this frame.
  virtual bool IsLeftDown() = 0;
  virtual void SetDoubleClicks(bool on) = 0;
  virtual bool DoubleClicked() = 0;
  // The window's left and top (false when there is no window or it cannot be read), whether it
  // exists, and CAppCore::Close without a second question.
  virtual bool WindowPosition(int32_t* left, int32_t* top) = 0;
  virtual bool WindowExists() = 0;
  virtual void CloseApplication() = 0;
  // The application's window settings (null when none).
  virtual Config* AppConfig() = 0;
  // FadeScreen through the fader part 704 (it runs the frame step itself).
  virtual void FadeScreen(int32_t from, int32_t to, int32_t frames) = 0;
  // PlayMovie, WaitClickOrTimeout.
  virtual void PlayMovie(uint16_t number) = 0;
  virtual void WaitClickOrTimeout() = 0;
};

// Not owned; null unbinds (a null service: silence, no pictures, no window).
void SetScreenServices(IScreenServices* services);
IScreenServices& ScreenServices();
// Binds the adapter over TheApp (sound manager, visual slots, mouse, window, movie).
void InstallAppScreenServices();

// Where the title, the system menu and the backlog go: the other screens and the rewinds, all on
// this floor or below, called through this table so that a screen's test can give its own and
// see what was asked for (ProgramScreenDestinations is the program's, the default everywhere).
// An entry left null does what its screen would do when there is nothing to do.
struct ScreenDestinations {
  // The save and load screen: load 1 load mode, 0 save mode; from_game 1 opened during play.
  // 0 or more: a slot was used; -3: quit chosen there; other negative values: back. Null: -1.
  int32_t (*SaveLoadScreen)(int32_t load, int32_t from_game) = nullptr;
  // The option screen (from_game 1 during play).
  void (*OptionScreen)(int32_t from_game) = nullptr;
  // The extras of the title: CG gallery, scene replay (sets ReplayModeFlag when it armed a
  // replay).
  void (*CgGallery)() = nullptr;
  void (*SceneReplay)() = nullptr;
  // The rewinds: to a backlog record (JumpBackFromScreen), to the last choice (both raise
  // SceneRebuildRequest when they found their target).
  void (*JumpBackToRecord)(int32_t record, const PartsTableArray* shown) = nullptr;
  void (*BackToLastChoice)() = nullptr;
};
// RunSaveLoadScreen, RunOptionScreen, RunCgGallery, RunSceneReplay, JumpBackFromScreen and the
// look-ahead's BackToLastChoice.
const ScreenDestinations& ProgramScreenDestinations();
// A scene replay runs (SceneReplayArmed).
bool ReplayModeOn();

// The jump back to backlog record `record` from a screen: `shown` is the picture of the screen
// the jump leaves, which the rewind fades out (the parts table holds the scene by then, for the
// rewind to keep); null: the parts table is that picture.
void JumpBackFromScreen(int32_t record, const PartsTableArray* shown);
// The picture that the running jump back leaves, handed over once (then null): the look-ahead's
// screen chore (LookaheadHooks.PrepareRun) fades it out.
const PartsTableArray* TakeRewindLeavesPicture();

// System sounds of the screens on channel 4 at the effect volume, once, while effects are on.
constexpr int32_t kScreenSeChannel = 4;
constexpr int32_t kSeLeave = 10002;
constexpr int32_t kSeCursor = 10003;
void PlayScreenSe(int32_t number);

// The menu character's voice `kind` for a chosen item: nothing for characters 6 and 7; else
// PlaySystemVoice (voice 30001 + kind + 100 c).
void SpeakMenuVoice(int32_t kind);

// The keyboard and mouse modes of a screen, once per pass. In mouse mode a pressed action
// switches to keyboard mode (hiding the cursor when `cursor_follows`); in keyboard mode a mouse
// movement, button or wheel turn switches back (showing the cursor). Either way the pass goes on
// in the new mode, so the click that brought the mouse back acts where it lands. True: the pass
// goes on (always; kept for the callers' shape).
bool UpdateScreenInputMode(bool& keyboard, bool cursor_follows);
// Any mouse activity in this frame (movement, a button down, the wheel).
bool MouseActive();

// A confirmed quit: the window's left and top into Config (negative values 0, both 0 when the
// rectangle cannot be read), then the application closes when the window exists.
void QuitFromScreen();

}  // namespace velmora
