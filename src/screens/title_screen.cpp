// The title screen and the title menu's dispatcher.
#include "screens/title_screen.h"

#include "graphics/effects_tables.h"
#include "graphics/fades_screen.h"
#include "graphics/parts_table.h"
#include "savedata/system_data.h"
#include "screens/confirm.h"
#include "screens/music_room.h"
#include "screens/screen_host.h"
#include "screens/screen_services.h"
#include "script/script_host.h"
#include "script/vm_state.h"

namespace velmora {
namespace {

constexpr int32_t kItemX = 560;
constexpr int32_t kItemY = 238;
constexpr int32_t kItemW = 200;
constexpr int32_t kItemH = 40;
constexpr int32_t kItemStep = 50;
constexpr int32_t kMusicChannel = 0;
constexpr int32_t kTitleMusic = 1;

// What each item of a page is: its sheet row and the system voice spoken when it is chosen.
enum class Item { Start, Load, Options, Extras, Quit, Gallery, Replay, MusicRoom, Back };
struct ItemInfo {
  Item item;
  int32_t row;
  int32_t voice;  // -1 none
};
constexpr ItemInfo kPage0[] = {
    {Item::Start, 0, 2}, {Item::Load, 1, 3}, {Item::Options, 2, 5}, {Item::Extras, 3, 4}, {Item::Quit, 4, 9}};
constexpr ItemInfo kPage1[] = {
    {Item::Gallery, 5, 10}, {Item::Replay, 6, 11}, {Item::MusicRoom, 7, 12}, {Item::Back, 8, -1}};

const ItemInfo& InfoOf(int32_t page, int32_t position) { return page == 0 ? kPage0[position] : kPage1[position]; }

// Channel 0 loops music 1 at the player's music volume times the scene's; BgmNo 1 tells a later
// title that it still plays.
void StartTitleMusic(bool unless_playing) {
  if (unless_playing && VmState.BgmNo == kTitleMusic) return;
  if (SystemData.BgmOn) {
    ShowBgmCaption(kTitleMusic);  // shows nothing outside the story
    ScreenServices().PlaySound(kMusicChannel, kTitleMusic, SystemData.BgmVolume * VmState.SceneBgmVolume / 100, -1);
  }
  VmState.BgmNo = kTitleMusic;
}

int32_t ItemUnderCursor(int32_t page) {
  int32_t x = -1, y = -1;
  ScreenHost().Cursor(&x, &y);
  for (int32_t i = 0; i < TitleItemCount(page); ++i)
    if (x >= kItemX && x < kItemX + kItemW && y >= kItemY + kItemStep * i && y < kItemY + kItemStep * i + kItemH)
      return i;
  return -1;
}

}  // namespace

bool TitleVariantTest(const SystemDataBlock& data) {
  int64_t sum = 0;
  for (int i : {1, 3, 5, 7, 9, 11}) sum += data.Globals[i];
  return sum != 0;
}

int32_t TitleItemCount(int32_t page) { return page == 0 ? 5 : 4; }

int32_t TitleItemFlyX(int32_t t) {
  const int32_t a = 20 + 70 * t / 16;
  return 380 + SineTable[static_cast<size_t>(a)] * 100 / 65536 * 180 / 100;
}

void LayoutTitle(bool second_form) {
  SetPart(BackgroundPart, 800, 600, 0, 0, kTitleBackgroundSlot, 0, 0);
  if (second_form) SetPart(kTitleLogoPart, 428, 96, 369, 90, kTitleSheetSlot, 0, 400);
  else SetPart(kTitleLogoPart, 728, 152, 46, 50, kTitleSheetSlot, 0, 496);
}

void DrawTitleMenu(int32_t page, int32_t highlight) {
  for (int32_t i = 0; i < kTitleItems; ++i) {
    if (i >= TitleItemCount(page)) {
      ClearPart(kTitleItemFirst + i);
      continue;
    }
    SetPart(kTitleItemFirst + i, kItemW, kItemH, kItemX, static_cast<int16_t>(kItemY + kItemStep * i),
            kTitleSheetSlot, i == highlight ? 200 : 0, static_cast<int16_t>(kItemH * InfoOf(page, i).row));
  }
}

void SwitchTitleMenuPage(int32_t page, int32_t highlight) {
  for (int32_t i = 0; i < kTitleItems; ++i)
    PartsTable[static_cast<size_t>(kTitleItemCopyFirst + i)] = PartsTable[static_cast<size_t>(kTitleItemFirst + i)];
  DrawTitleMenu(page, highlight);
  for (int32_t s = 0; s <= 2295; s += 255) {
    const uint8_t a = static_cast<uint8_t>(s / 10);
    for (int32_t i = 0; i < kTitleItems; ++i) {
      PartsTable[static_cast<size_t>(kTitleItemFirst + i)].A = a;
      PartsTable[static_cast<size_t>(kTitleItemCopyFirst + i)].A = static_cast<uint8_t>(255 - a);
    }
    ScriptHost().FrameStep();
  }
  DrawTitleMenu(page, highlight);
  for (int32_t i = 0; i < kTitleItems; ++i) ClearPart(kTitleItemCopyFirst + i);
}

int32_t RunTitleScreen(int32_t previous) {
  IScriptHost& in = ScriptHost();
  IScreenHost& host = ScreenHost();
  IScreenServices& s = ScreenServices();
  const ScreenHooks& hooks = GetScreenHooks();

  int32_t page = previous == kTitleGallery || previous == kTitleReplay || previous == kTitleMusicRoom ? 1 : 0;
  const bool second = TitleVariantTest(SystemData);
  s.LoadPicture(kTitleBackgroundSlot, second ? kTitleBackgroundSecond : kTitleBackground);
  s.LoadPicture(kTitleSheetSlot, kTitleSheet);
  StartTitleMusic(true);
  LayoutTitle(second);
  DrawTitleMenu(page, -1);

  bool ended = false;
  if (previous == -1) {
    PartsTable[kTitleLogoPart].A = 0;
    for (int32_t i = 0; i < kTitleItems; ++i) PartsTable[static_cast<size_t>(kTitleItemFirst + i)].A = 0;
    SetBlackFader(255);
    for (int32_t k = 0; k < 30 && !ended; ++k) {
      if (!in.FrameStep()) ended = true;
      else PartsTable[ScreenFaderPart].A = static_cast<uint8_t>(255 - 255 * k / 30);
    }
    ClearPart(ScreenFaderPart);
    if (!ended) {
      s.PlaySystemVoice(0);
      s.WaitClickOrTimeout();
    }
    for (int32_t k = 0; k <= 45 && !ended; ++k) {
      if (!in.FrameStep()) ended = true;
      else PartsTable[kTitleLogoPart].A = static_cast<uint8_t>(255 * k / 45);
    }
    int32_t t[kTitleItems];
    for (int32_t i = 0; i < kTitleItems; ++i) t[i] = -4 * i;
    while (!ended && t[kTitleItems - 1] < 16) {
      if (!in.FrameStep()) {
        ended = true;
        break;
      }
      for (int32_t i = 0; i < kTitleItems; ++i) {
        if (t[i] >= 0 && t[i] <= 16) {
          PartRecord& p = PartsTable[static_cast<size_t>(kTitleItemFirst + i)];
          p.x = static_cast<int16_t>(TitleItemFlyX(t[i]));
          p.A = static_cast<uint8_t>(t[i] <= 10 ? 255 * t[i] / 10 : 255);
        }
        ++t[i];
      }
    }
    if (!ended) DrawTitleMenu(0, -1);
  } else {
    s.FadeScreen(255, 0, 30);
    ClearPart(ScreenFaderPart);
  }

  int32_t highlight[2] = {-1, -1};
  int32_t result = kTitleEnded;
  bool keyboard = false, timed_out = false, stop_music = false;
  uint32_t idle = 0;
  while (!ended) {
    if (!in.FrameStep()) break;
    const bool input_seen = in.IsDown(ActionAny) || MouseActive();
    bool leave = false;
    if (UpdateScreenInputMode(keyboard, true)) {
      int32_t& hl = highlight[page];
      const int32_t count = TitleItemCount(page);
      int32_t chosen = -1;
      bool cancel = false;
      if (keyboard) {
        if (in.IsPressed(ActionCancel)) {
          cancel = true;
        } else if (in.IsPressed(ActionDecide)) {
          chosen = hl;
        } else if (in.IsPressed(ActionUp)) {
          hl = hl <= 0 ? count - 1 : hl - 1;
          PlayScreenSe(kSeCursor);
        } else if (in.IsPressed(ActionDown)) {
          hl = hl < 0 || hl >= count - 1 ? 0 : hl + 1;
          PlayScreenSe(kSeCursor);
        }
      } else {
        const int32_t hovered = ItemUnderCursor(page);
        if (hovered >= 0 && hovered != hl) PlayScreenSe(kSeCursor);
        hl = hovered;
        if (host.IsRightClicked()) cancel = true;
        else if (in.IsLeftClicked() && hl >= 0) chosen = hl;
      }
      if (cancel && page == 1) {
        page = 0;
        SwitchTitleMenuPage(0, highlight[0]);
      }
      if (chosen >= 0) {
        const ItemInfo& info = InfoOf(page, chosen);
        if (info.voice >= 0) SpeakMenuVoice(info.voice);
        switch (info.item) {
          case Item::Start:
            result = kTitleStart;
            stop_music = leave = true;
            break;
          case Item::Load: {
            const int32_t r = hooks.RunSaveLoadScreen ? hooks.RunSaveLoadScreen(1, 0) : -1;
            if (r == -3) return kTitleQuit;
            if (r >= 0) {
              SceneRebuildRequest = 1;
              result = kTitleLoaded;
              leave = true;
            } else {
              // Back, or a load that failed: the screen has faded to black on leaving; the title
              // comes back as when it is shown again.
              LayoutTitle(second);
              DrawTitleMenu(page, highlight[page]);
              s.FadeScreen(255, 0, 30);
              ClearPart(ScreenFaderPart);
            }
            break;
          }
          case Item::Options:
            if (hooks.RunOptionScreen) hooks.RunOptionScreen(0);
            TitleReturnRequest = 0;
            break;
          case Item::Extras:
            page = 1;
            SwitchTitleMenuPage(1, highlight[1]);
            break;
          case Item::Quit:
            if (ConfirmAction(9)) {
              result = kTitleQuit;
              leave = true;
            }
            break;
          case Item::Gallery:
            result = kTitleGallery;
            leave = true;
            break;
          case Item::Replay:
            result = kTitleReplay;
            leave = true;
            break;
          case Item::MusicRoom:
            result = kTitleMusicRoom;
            stop_music = leave = true;
            break;
          case Item::Back:
            page = 0;
            SwitchTitleMenuPage(0, highlight[0]);
            break;
        }
      }
    }
    LayoutTitle(second);
    DrawTitleMenu(page, highlight[page]);
    if (leave) break;
    if (input_seen) {
      idle = 0;
    } else if (++idle >= kTitleIdleFrames) {
      timed_out = stop_music = true;
      break;
    }
  }

  if (stop_music) {
    s.StopChannel(kMusicChannel);
    VmState.BgmNo = 0;
  }
  s.FadeScreen(0, 255, 30);
  ClearPartsTable();
  s.ReleaseSlot(kTitleBackgroundSlot);
  s.ReleaseSlot(kTitleSheetSlot);
  return timed_out ? kTitleMovie : result;
}

int32_t RunTitleMenu() {
  IScreenServices& s = ScreenServices();
  const ScreenHooks& hooks = GetScreenHooks();
  int32_t previous = -1;
  int32_t result = 0;
  for (;;) {
    int32_t choice;
    if (ReplayModeOn()) {
      StartTitleMusic(false);
      choice = kTitleReplay;
    } else {
      choice = RunTitleScreen(previous);
    }
    bool done = false;
    switch (choice) {
      case kTitleAgain:
        break;
      case kTitleQuit:
        QuitFromScreen();
        result = 1;
        done = true;
        break;
      case kTitleGallery:
        if (hooks.RunCgGallery) hooks.RunCgGallery();
        break;
      case kTitleReplay:
        if (hooks.RunSceneReplay) hooks.RunSceneReplay();
        done = ReplayModeOn();
        break;
      case kTitleMusicRoom:
        RunMusicRoom();
        break;
      case kTitleMovie:
        s.PlayMovie(1);
        choice = -1;
        break;
      default:  // start, loaded, or the program is ending
        done = true;
        break;
    }
    previous = choice;
    if (done || !ScriptHost().FrameStep()) break;
  }
  if (result == 0) {
    ClearPartsTable();
    s.StopChannel(kMusicChannel);
  }
  return result;
}

}  // namespace velmora
