// The title screen and the title menu's dispatcher.
#include "screens/title_screen.h"

#include "graphics/effects_tables.h"
#include "graphics/fades_screen.h"
#include "graphics/parts_table.h"
#include "savedata/system_data.h"
#include "screens/confirm.h"
#include "screens/menu_input.h"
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

namespace {

// The title screen's state between passes.
struct Title {
  int32_t page = 0;
  bool second = false;  // the second background and logo
  int32_t highlight[2] = {-1, -1};  // per page
  bool keyboard = false;
  uint32_t idle = 0;
  int32_t result = kTitleEnded;
  bool stop_music = false;
  bool timed_out = false;
  const ScreenDestinations* to = nullptr;  // where the load and option items go
};

// After a pass: the title stays, leaves (music, fade, clearing), or ends at once (a quit chosen
// on the load screen: nothing faded or cleared).
enum class TitleStep { Stay, Leave, EndAtOnce };

// The pictures, the music (unless it still plays) and the menu, on page 1 when coming back from
// an extra.
Title OpenTitle(int32_t previous) {
  IScreenServices& s = ScreenServices();
  Title t;
  t.page = previous == kTitleGallery || previous == kTitleReplay || previous == kTitleMusicRoom ? 1 : 0;
  t.second = TitleVariantTest(SystemData);
  s.LoadPicture(kTitleBackgroundSlot, t.second ? kTitleBackgroundSecond : kTitleBackground);
  s.LoadPicture(kTitleSheetSlot, kTitleSheet);
  StartTitleMusic(true);
  LayoutTitle(t.second);
  DrawTitleMenu(t.page, -1);
  return t;
}

// Thirty frames from black; false when the program ended meanwhile.
bool FadeInFromBlack() {
  SetBlackFader(255);
  for (int32_t k = 0; k < 30; ++k) {
    if (!ScriptHost().FrameStep()) return false;
    PartsTable[ScreenFaderPart].A = static_cast<uint8_t>(255 - 255 * k / 30);
  }
  return true;
}

// The logo over 46 frames; false when the program ended meanwhile.
bool FadeInLogo() {
  for (int32_t k = 0; k <= 45; ++k) {
    if (!ScriptHost().FrameStep()) return false;
    PartsTable[kTitleLogoPart].A = static_cast<uint8_t>(255 * k / 45);
  }
  return true;
}

// The items fly in from the left one after another, four frames apart, each over 16 frames and
// fully shown after ten; false when the program ended meanwhile.
bool FlyItemsIn() {
  int32_t t[kTitleItems];
  for (int32_t i = 0; i < kTitleItems; ++i) t[i] = -4 * i;
  while (t[kTitleItems - 1] < 16) {
    if (!ScriptHost().FrameStep()) return false;
    for (int32_t i = 0; i < kTitleItems; ++i) {
      if (t[i] >= 0 && t[i] <= 16) {
        PartRecord& p = PartsTable[static_cast<size_t>(kTitleItemFirst + i)];
        p.x = static_cast<int16_t>(TitleItemFlyX(t[i]));
        p.A = static_cast<uint8_t>(t[i] <= 10 ? 255 * t[i] / 10 : 255);
      }
      ++t[i];
    }
  }
  return true;
}

// The first showing: from black, the menu character calls the title, then the logo and the
// items come in. False when the program ended meanwhile.
bool PlayFirstShowing() {
  IScreenServices& s = ScreenServices();
  PartsTable[kTitleLogoPart].A = 0;
  for (int32_t i = 0; i < kTitleItems; ++i) PartsTable[static_cast<size_t>(kTitleItemFirst + i)].A = 0;
  const bool faded = FadeInFromBlack();
  ClearPart(ScreenFaderPart);
  if (!faded) return false;
  s.PlaySystemVoice(0);
  s.WaitClickOrTimeout();
  if (!FadeInLogo() || !FlyItemsIn()) return false;
  DrawTitleMenu(0, -1);
  return true;
}

// The first showing, or the fade in of a title shown again. False when the program ended.
bool BringInTitle(int32_t previous) {
  if (previous == -1) return PlayFirstShowing();
  ScreenServices().FadeScreen(255, 0, 30);
  ClearPart(ScreenFaderPart);
  return true;
}

// The keys: cancel before decide, then up and down. The mouse: a right click cancels, a left
// click chooses the item under the cursor.
MenuCommand ReadTitleCommand(Title& t) {
  IScriptHost& in = ScriptHost();
  UpdateScreenInputMode(t.keyboard, true);
  int32_t& hl = t.highlight[t.page];
  MenuCommand c;
  if (t.keyboard) {
    if (in.IsPressed(ActionCancel)) c.cancel = true;
    else if (in.IsPressed(ActionDecide)) c.chosen = hl;
    else MoveMenuHighlight(hl, TitleItemCount(t.page));
  } else {
    HoverMenuHighlight(hl, ItemUnderCursor(t.page));
    if (ScreenHost().IsRightClicked()) c.cancel = true;
    else if (in.IsLeftClicked() && hl >= 0) c.chosen = hl;
  }
  return c;
}

void ShowPage(Title& t, int32_t page) {
  t.page = page;
  SwitchTitleMenuPage(page, t.highlight[page]);
}

TitleStep LeaveWith(Title& t, int32_t result, bool stop_music) {
  t.result = result;
  if (stop_music) t.stop_music = true;
  return TitleStep::Leave;
}

// A slot loaded leaves; back, or a load that failed, gives the title back (the screen has faded
// to black on leaving) as when it is shown again.
TitleStep LoadFromTitle(Title& t) {
  const int32_t r = t.to->SaveLoadScreen ? t.to->SaveLoadScreen(1, 0) : -1;
  if (r == -3) return TitleStep::EndAtOnce;
  if (r >= 0) {
    RequestSceneRebuild();
    return LeaveWith(t, kTitleLoaded, false);
  }
  LayoutTitle(t.second);
  DrawTitleMenu(t.page, t.highlight[t.page]);
  ScreenServices().FadeScreen(255, 0, 30);
  ClearPart(ScreenFaderPart);
  return TitleStep::Stay;
}

TitleStep ChooseItem(Title& t, Item item) {
  switch (item) {
    case Item::Start: return LeaveWith(t, kTitleStart, true);
    case Item::Load: return LoadFromTitle(t);
    case Item::Options:
      if (t.to->OptionScreen) t.to->OptionScreen(0);
      TitleReturnRequest = 0;
      return TitleStep::Stay;
    case Item::Extras: ShowPage(t, 1); return TitleStep::Stay;
    case Item::Quit: return ConfirmAction(kConfirmQuit) ? LeaveWith(t, kTitleQuit, false) : TitleStep::Stay;
    case Item::Gallery: return LeaveWith(t, kTitleGallery, false);
    case Item::Replay: return LeaveWith(t, kTitleReplay, false);
    case Item::MusicRoom: return LeaveWith(t, kTitleMusicRoom, true);
    case Item::Back: ShowPage(t, 0); return TitleStep::Stay;
  }
  return TitleStep::Stay;
}

// A cancel turns page 1 back to page 0; a chosen item speaks its voice and acts.
TitleStep ApplyTitleCommand(Title& t, const MenuCommand& c) {
  if (c.cancel && t.page == 1) ShowPage(t, 0);
  if (c.chosen < 0) return TitleStep::Stay;
  const ItemInfo& info = InfoOf(t.page, c.chosen);
  if (info.voice >= 0) SpeakMenuVoice(info.voice);
  return ChooseItem(t, info.item);
}

// Thirty seconds without a key or the mouse time the title out, the music stopped.
bool IdleTimedOut(Title& t, bool input_seen) {
  if (input_seen) {
    t.idle = 0;
    return false;
  }
  if (++t.idle < kTitleIdleFrames) return false;
  t.timed_out = t.stop_music = true;
  return true;
}

void LeaveTitle(const Title& t) {
  IScreenServices& s = ScreenServices();
  if (t.stop_music) {
    s.StopChannel(kMusicChannel);
    VmState.BgmNo = 0;
  }
  s.FadeScreen(0, 255, 30);
  ClearPartsTable();
  s.ReleaseSlot(kTitleBackgroundSlot);
  s.ReleaseSlot(kTitleSheetSlot);
}

}  // namespace

int32_t RunTitleScreen(int32_t previous, const ScreenDestinations& to) {
  IScriptHost& in = ScriptHost();
  Title title = OpenTitle(previous);
  title.to = &to;
  if (BringInTitle(previous)) {
    while (in.FrameStep()) {
      const bool input_seen = in.IsDown(ActionAny) || MouseActive();
      const TitleStep step = ApplyTitleCommand(title, ReadTitleCommand(title));
      if (step == TitleStep::EndAtOnce) return kTitleQuit;
      LayoutTitle(title.second);
      DrawTitleMenu(title.page, title.highlight[title.page]);
      if (step == TitleStep::Leave || IdleTimedOut(title, input_seen)) break;
    }
  }
  LeaveTitle(title);
  return title.timed_out ? kTitleMovie : title.result;
}

int32_t RunTitleMenu() { return RunTitleMenu(ProgramScreenDestinations()); }

int32_t RunTitleMenu(const ScreenDestinations& to) {
  IScreenServices& s = ScreenServices();
  int32_t previous = -1;
  int32_t result = 0;
  for (;;) {
    int32_t choice;
    if (ReplayModeOn()) {
      StartTitleMusic(false);
      choice = kTitleReplay;
    } else {
      choice = RunTitleScreen(previous, to);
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
        if (to.CgGallery) to.CgGallery();
        break;
      case kTitleReplay:
        if (to.SceneReplay) to.SceneReplay();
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
