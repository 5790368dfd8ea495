// The option screen's frame, its loop, the initialise button and the services it runs on.
#include "screens/option_screen.h"

#include <algorithm>
#include <cstring>

#include "graphics/parts_table.h"
#include "story/stage_snapshot.h"
#include "savedata/config.h"
#include "savedata/system_data.h"
#include "screens/confirm.h"
#include "screens/option_pages.h"
#include "screens/screen_host.h"
#include "screens/screen_services.h"
#include "screens/system_bar.h"
#include "script/script_host.h"
#include "script/vm_state.h"
#include "sound/voices.h"
#include "text/message_layout.h"
#include "text/text_manager.h"

namespace velmora {

OptionScreenState OptionScreen;

namespace {

class NullOptionServices final : public IOptionServices {
 public:
  void ToFullscreen() override {}
  void ToWindowed() override {}
  bool ApplyMusicVolume() override { return false; }
  void PlayVoice(int32_t, int32_t) override {}
  int32_t ChooseFontFace(int32_t) override { return -1; }
  void RebuildBackground() override {}
};

NullOptionServices g_null_services;
IOptionServices* g_services = nullptr;
OptionScreenHooks g_hooks;

constexpr int32_t kSeAChannel = 2;
constexpr int32_t kSeBChannel = 3;

// The menu character's voice `kind` on the first free voice channel; none for characters 6, 7.
void OptionVoice(int32_t kind) {
  const int32_t c = CheckedSystemVoiceCharacter(SystemData);
  if (c >= 6) return;
  OptionServices().PlayVoice(-1, SystemVoice(kind, c));
}

// The message glyphs and the tiles hidden, both counts 0.
void HideGlyphsAndTiles() {
  const uint32_t glyphs = std::min<uint32_t>(VmState.MessageGlyphCount, kGlyphPoolSize);
  for (uint32_t i = 0; i < glyphs; ++i) ClearPart(kMessageGlyphPoolFirst + static_cast<int>(i));
  VmState.MessageGlyphCount = 0;
  const uint32_t tiles = std::min<uint32_t>(VmState.TileCount, kTilePoolSize);
  for (uint32_t i = 0; i < tiles; ++i) ClearPart(kTilePoolLast - static_cast<int>(i));
  VmState.TileCount = 0;
}

bool Inside(int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t w, int32_t h) {
  return x >= rx && x < rx + w && y >= ry && y < ry + h;
}

// The frame item's effect; true when the screen is to be left.
bool ActivateFrameItem(int32_t item) {
  switch (item) {
    case 0:
    case 1:
    case 2:
      SelectOptionPage(item);
      return false;
    case 3:
      if (!ConfirmAction(kConfirmTitle)) return false;
      TitleReturnRequest = 1;
      return true;
    case 4:
      OptionVoice(9);
      if (!ConfirmAction(kConfirmQuit)) return false;
      QuitFromScreen();
      return true;
    case 5:
      PlayScreenSe(kSeLeave);
      return true;
    case 6:
      if (ConfirmAction(kConfirmResetOptions)) ResetOptionDefaults();
      return false;
    default:
      return false;
  }
}

// A looping effect that opening stopped, started again (or its channel stopped).
void RestartLoopedEffect(int32_t channel, uint8_t loop, uint16_t number, uint8_t scene_volume) {
  IScreenServices& s = ScreenServices();
  if (loop != 0 && number != 0) {
    if (SystemData.SeOn)
      s.PlaySound(channel, number, static_cast<int32_t>(CheckedVolume(SystemData.SeVolume) * scene_volume / 100), -1);
  } else {
    s.StopChannel(channel);
  }
}

}  // namespace

void SetOptionServices(IOptionServices* services) { g_services = services; }
IOptionServices& OptionServices() { return g_services ? *g_services : g_null_services; }
void SetOptionScreenHooks(const OptionScreenHooks& hooks) { g_hooks = hooks; }
const OptionScreenHooks& GetOptionScreenHooks() { return g_hooks; }

void SelectOptionPage(int32_t page) {
  if (page < 0 || page > 2 || page == OptionScreen.PageIndex) return;
  const bool first = OptionScreen.PageIndex < 0;
  OptionScreen.Page = MakeOptionPage(page, &OptionScreen);
  OptionScreen.PageIndex = page;
  OptionScreen.Page->Init();
  static constexpr int32_t kPageVoices[3] = {7, 6, 8};
  if (!first) OptionVoice(kPageVoices[page]);
}

int32_t OptionFrameItemAt(int32_t x, int32_t y) {
  for (int32_t i = 0; i < 3; ++i)
    if (Inside(x, y, 320 + 140 * i, 24, 140, 50)) return i;
  for (int32_t i = 0; i < 3; ++i)
    if (Inside(x, y, 216 + 184 * i, 540, 184, 60)) return 3 + i;
  if (Inside(x, y, 16, 560, 88, 26)) return 6;
  return -1;
}

void DrawOptionFrame(int32_t hovered) {
  for (int32_t i = 0; i < 3; ++i)
    SetPart(kOptionTabFirst + i, 140, 50, static_cast<int16_t>(320 + 140 * i), 24, kOptionSlot,
            static_cast<int16_t>(140 * i), hovered == i ? 792 : 842);
  for (int32_t i = 0; i < 3; ++i)
    SetPart(kOptionButtonFirst + i, 184, 60, static_cast<int16_t>(216 + 184 * i), 540, kOptionSlot,
            static_cast<int16_t>(184 * i), hovered == 3 + i ? 672 : 732);
  SetPart(kOptionResetPart, 88, 26, 16, 560, kOptionSlot, 420, hovered == 6 ? 792 : 818);
}

void ResetOptionDefaults() {
  SystemDataBlock& d = SystemData;
  std::memset(d.FontFace, 0, sizeof d.FontFace);
  std::copy(kDefaultFontFace.begin(), kDefaultFontFace.end(), d.FontFace);
  d.TextStyle = 2;
  d.BoldText = 0;
  d.TextGradient = 0;
  d.TextSpeed = 1000;
  d.AutoWait = 60;
  d.SkipReadOnly = 1;
  d.PunctuationPause = 0;
  d.ShowReadTextAtOnce = 1;
  d.SkipAfterMessage = 0;
  d.StopAutoAtChoice = 1;
  d.WindowOpacity = 180;
  if (CTextManager* tm = ScreenHost().Text()) {
    tm->SetFont(kDefaultFontFace, 24, 0, 400);
    tm->SetTextStyle(2);
  }
  if (Config* c = ScreenServices().AppConfig(); c && c->Fullscreen != 0) {
    OptionServices().ToWindowed();
    c->Fullscreen = 0;
  }
  std::fill(std::begin(d.Confirm), std::end(d.Confirm), uint8_t{1});
  d.BgmVolume = d.SeVolume = d.VoiceVolume = 50;
  d.EffectsOn = 1;
  d.ShowBgmTitle = d.ShowSceneTitle = d.RunInBackground = d.SoundInBackground = 0;
  d.DuckBgm = d.DuckSe = 1;
  d.KeepVoiceAfterMessage = 0;
  d.SystemVoiceCharacter = 0;
  std::fill(std::begin(d.CharacterVoiceOn), std::end(d.CharacterVoiceOn), uint8_t{1});
  std::fill(std::begin(d.CharacterVoiceVolume), std::end(d.CharacterVoiceVolume), uint16_t{100});
  d.RightClickAction = 0;
  d.Reserved2305 = 0;
  d.Reserved2253[0] = d.Reserved2253[1] = 1;
  d.BgmOn = d.SeOn = d.VoiceOn = 1;
  d.Reserved2306 = 1;
  d.BackgroundMovies = 1;
  // The music that plays takes the restored volume at once, not only on page 3.
  OptionServices().ApplyMusicVolume();
}

namespace {

// The option screen's state between passes, and what opening it put aside.
struct OptionVisit {
  int32_t from_game = 0;
  uint8_t bar_visible = 0;
  uint8_t movies = 0;      // the background movie setting on entry
  int32_t hovered = -1;    // the frame item lit
};

// What the player asked of the frame in a pass: the lit item activated, or the screen left.
struct OptionCommand {
  bool activate = false;
  bool cancel = false;
};

// From the game the voices and the effects stop and the menu character greets; the scene's
// parts are put aside, the message texts and the button bar hidden, and page 1 opens.
OptionVisit OpenOptionScreen(int32_t from_game) {
  IScreenServices& s = ScreenServices();
  if (from_game) {
    s.StopVoices();
    s.StopChannel(kSeAChannel);
    s.StopChannel(kSeBChannel);
    OptionVoice(5);
  }
  PushPartsSnapshot();
  HideGlyphsAndTiles();
  for (int i = 1688; i <= 1751; ++i) ClearPart(i);
  for (int i = kSystemBarFirst; i <= kSystemBarLast; ++i) ClearPart(i);
  OptionVisit v;
  v.from_game = from_game;
  v.bar_visible = SystemBarState.Visible;
  SystemBarState.Visible = 0;
  v.movies = SystemData.BackgroundMovies;
  OptionScreen.Page.reset();
  OptionScreen.PageIndex = -1;
  SelectOptionPage(0);
  OptionScreen.KeyboardMode = 0;
  OptionScreen.RepeatDelay = 0;
  return v;
}

// The mouse takes over when it is used, a key press gives the keyboard (the page's repeat
// starting afresh); the cursor shows with the mouse only.
void UpdateOptionInputMode() {
  IScreenHost& host = ScreenHost();
  if (MouseActive()) {
    if (OptionScreen.KeyboardMode) {
      OptionScreen.KeyboardMode = 0;
      host.SetCursorShown(true);
    }
  } else if (ScriptHost().IsPressed(ActionAny) && !OptionScreen.KeyboardMode) {
    OptionScreen.KeyboardMode = 1;
    OptionScreen.RepeatDelay = 0;
    host.SetCursorShown(false);
  }
}

// The page reads its input first; an item it took lights no frame item. The mouse lights the
// item under it (a left click activates it, a right click leaves); the keys' decide activates
// the lit item, cancel leaves.
OptionCommand ReadOptionCommand(OptionVisit& v) {
  IScriptHost& in = ScriptHost();
  IScreenHost& host = ScreenHost();
  const bool page_took = OptionScreen.Page->Input() == 1;
  OptionCommand c;
  if (!OptionScreen.KeyboardMode) {
    int32_t x = -1, y = -1;
    host.Cursor(&x, &y);
    const int32_t now = page_took ? -1 : OptionFrameItemAt(x, y);
    if (now >= 0 && now != v.hovered) PlayScreenSe(kSeCursor);
    v.hovered = now;
    if (in.IsLeftClicked()) c.activate = true;
    else if (host.IsRightClicked()) c.cancel = true;
  } else {
    if (page_took) v.hovered = -1;
    if (in.IsPressed(ActionDecide)) c.activate = true;
    else if (in.IsPressed(ActionCancel)) c.cancel = true;
  }
  return c;
}

// True when the screen is to be left.
bool ApplyOptionCommand(const OptionVisit& v, const OptionCommand& c) {
  if (c.activate) return ActivateFrameItem(v.hovered);
  if (!c.cancel) return false;
  PlayScreenSe(kSeLeave);
  return true;
}

void DrawOptionScreen(const OptionVisit& v) {
  HideGlyphsAndTiles();
  DrawOptionFrame(v.hovered);
  OptionScreen.Page->Draw();
}

// The scene's parts back with the window at the chosen opacity and the message texts shown
// again; the background rebuilt when its movie setting changed, the looping effects started
// again, and the button bar as it was.
void LeaveOptionScreen(const OptionVisit& v) {
  ScreenServices().ReleaseSlot(kOptionSlot);
  PopPartsSnapshot();
  const uint8_t alpha = CheckedWindowOpacity(SystemData);
  if (VmState.NvlMode == 1) {
    PartRecord& p = PartsTable[kNvlBackdropPart];
    p.A = alpha;
    p.R = p.G = p.B = 0;
  } else {
    PartsTable[kNamePlatePart].A = alpha;
    PartsTable[kMessageBoxPart].A = alpha;
  }
  if (g_hooks.RestoreMessageGlyphs) g_hooks.RestoreMessageGlyphs();
  if (SystemData.BackgroundMovies != v.movies && VmState.VisualImageNumbers[4] != 0) OptionServices().RebuildBackground();
  if (v.from_game) {
    RestartLoopedEffect(kSeAChannel, VmState.SeALoop, VmState.SeANo, VmState.SceneSeAVolume);
    RestartLoopedEffect(kSeBChannel, VmState.SeBLoop, VmState.SeBNo, VmState.SceneSeBVolume);
  }
  SystemBarState.Visible = v.bar_visible;
  if (v.bar_visible == 0)
    for (int i = kSystemBarFirst; i <= kSystemBarLast; ++i) ClearPart(i);
}

}  // namespace

void RunOptionScreen(int32_t from_game) {
  OptionVisit visit = OpenOptionScreen(from_game);
  while (ScriptHost().FrameStep()) {
    UpdateOptionInputMode();
    if (ApplyOptionCommand(visit, ReadOptionCommand(visit))) break;
    DrawOptionScreen(visit);
  }
  LeaveOptionScreen(visit);
}

}  // namespace velmora
