// The option screen: a frame (three page tabs, back to the title, quit, back, initialise) around
// one of the three option pages, run as its own loop on the frame step until the player leaves.
// Settings change at once in SystemDataBlock and Config; they reach save000.sav with the next
// write of the system data.
//
// Binding at start-up (main thread): InstallAppOptionServices(); SetOptionScreenHooks({restore
// message glyphs}) from the message code. The title and the system menu reach RunOptionScreen
// through ScreenDestinations (screens/screen_services.h).
#pragma once
#include <cstdint>
#include <memory>

namespace velmora {

// What the option screen and its pages need besides the screens' services: the display mode,
// the music channel's volume, voices on a character's slot, the font dialog and the background
// rebuild. The program binds the application's (InstallAppOptionServices); tests bind a double.
class IOptionServices {
 public:
  virtual ~IOptionServices() = default;
  // CAppCore::ToFullscreen, CAppCore::ToWindowed.
  virtual void ToFullscreen() = 0;
  virtual void ToWindowed() = 0;
  // The music channel to its percentage from the settings and the scene (CSound::SetVolume);
  // false and no change while a fade runs on it.
  virtual bool ApplyMusicVolume() = 0;
  // CSoundManager::PlayVoice with the voice switch forced on: slot 0-7 a character's channel,
  // below 0 the first free voice channel.
  virtual void PlayVoice(int32_t slot, int32_t number) = 0;
  // The font dialog opened on face `current`: the chosen index in FontFaceList, or -1.
  virtual int32_t ChooseFontFace(int32_t current) = 0;
  // The background on visual slot 4 rebuilt from the state's entry 4 and its filter, the way
  // the event-movie command shows it under the current BackgroundMovies setting.
  virtual void RebuildBackground() = 0;
};
// Not owned; null unbinds (nothing happens, the font dialog answers -1).
void SetOptionServices(IOptionServices* services);
IOptionServices& OptionServices();
void InstallAppOptionServices();

// The message code's part of leaving: the current message's glyphs and, at an open choice, the
// visible choice rows' glyphs fully shown again, in their own colours. Unbound: nothing.
struct OptionScreenHooks {
  void (*RestoreMessageGlyphs)() = nullptr;
};
void SetOptionScreenHooks(const OptionScreenHooks& hooks);
const OptionScreenHooks& GetOptionScreenHooks();

struct OptionScreenState;

// One page of the screen (COptionPage1-3 in option_pages.h).
class COptionPageBase {
 public:
  explicit COptionPageBase(OptionScreenState* owner) : Owner(owner) {}
  virtual ~COptionPageBase() = default;
  virtual int32_t Init() = 0;
  // 1 when an item was activated in this frame.
  virtual int32_t Input() = 0;
  virtual void Draw() = 0;

  OptionScreenState* Owner;
  int32_t Hovered = -1;
  uint8_t Dragging = 0;
};

struct OptionScreenState {
  std::shared_ptr<COptionPageBase> Page;
  int32_t PageIndex = -1;
  uint8_t KeyboardMode = 0;
  int32_t RepeatDelay = 0;
};
extern OptionScreenState OptionScreen;

// Parts of the frame.
constexpr int kOptionTabFirst = 1690;     // 1690-1692
constexpr int kOptionButtonFirst = 1693;  // 1693-1695: title, quit, back
constexpr int kOptionResetPart = 1696;
constexpr int kOptionHoverPart = 1708;
constexpr int kOptionItemFirst = 1709;    // 1709-1744
constexpr int kOptionItemLast = 1744;
constexpr int kOptionBackgroundPart = 1748;
constexpr int32_t kOptionSlot = 15;

// from_game 1 from the system menu, 0 from the title.
void RunOptionScreen(int32_t from_game);
void SelectOptionPage(int32_t page);
// The frame item under a point: 0-2 tabs, 3-5 the bottom buttons, 6 initialise, -1 none.
int32_t OptionFrameItemAt(int32_t x, int32_t y);
void DrawOptionFrame(int32_t hovered);
void ResetOptionDefaults();

}  // namespace velmora
