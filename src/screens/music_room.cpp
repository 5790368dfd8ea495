// The music room, the music caption and the title table.
#include "screens/music_room.h"

#include <algorithm>
#include <cstring>

#include "app/timer.h"
#include "base/log.h"
#include "base/ustring.h"
#include "files/cfile.h"
#include "graphics/fades_screen.h"
#include "graphics/parts_links.h"
#include "graphics/parts_setters.h"
#include "graphics/parts_table.h"
#include "graphics/visual_slots.h"
#include "savedata/system_data.h"
#include "screens/list_scrolling.h"
#include "screens/screen_host.h"
#include "script/main_loop.h"
#include "script/script_host.h"
#include "script/sound_commands.h"
#include "script/vm_state.h"
#include "sound/sound_manager.h"
#include "text/message_layout.h"
#include "text/text_manager.h"

namespace velmora {

// Loads the titles of the music tracks, shows one as a caption and runs the list from which the
// player picks music. BgmTitleTable is filled by a successful Parse; until then its titles are
// empty and ShowBgmCaption shows nothing. RunMusicRoom loops over frames: Room::Pass turns
// keyboard or mouse input into a highlight, a playing position or a wish to leave, and SetParts
// then rebuilds the drawn parts from that state.
const std::array<int32_t, kMusicTracks> MusicTrackTable = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                                           14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26};
CBgmTitleTable BgmTitleTable;

namespace {

constexpr char16_t kNote = u'\u266A';  // "♪"

// Checks that `s` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<uint8_t>(s[i]);
    size_t n = 0;
    uint32_t v = 0;
    if (c < 0x80) {
      ++i;
      continue;
    }
    // n is the number of continuation bytes. Leads C0 and C1 are refused here, which is why the
    // range test below has no case for two-byte overlong forms.
    if (c >= 0xC2 && c <= 0xDF) n = 1, v = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) n = 2, v = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) n = 3, v = c & 0x07;
    else return false;
    // Lead and continuation bytes must all fit, or the loop would read past the end: with n = 2
    // and 2 bytes left, the sequence is refused.
    if (s.size() - i <= n) return false;
    for (size_t k = 1; k <= n; ++k) {
      const auto d = static_cast<uint8_t>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      // Each byte adds six bits: E2 99 AA goes 0x2, 0x99, 0x266A, the note sign.
      v = (v << 6) | (d & 0x3F);
    }
    if ((n == 2 && (v < 0x800 || (v >= 0xD800 && v <= 0xDFFF))) || (n == 3 && (v < 0x10000 || v > 0x10FFFF)))
      return false;
    i += n + 1;
  }
  return true;
}

// Lines are cut at the line feed, so counting the carriage return as blank lets files with either
// line ending parse alike.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

void CBgmTitleTable::Clear() {
  for (auto& t : titles_) t.clear();
}

// Numbers count from 1. The view points into the table, so it must not be kept across Clear or
// Parse.
std::u16string_view CBgmTitleTable::Title(int32_t number) const {
  if (number < 1 || number > kMusicTracks) return {};
  return titles_[static_cast<size_t>(number - 1)];
}

// Titles gather in a local array and move into titles_ only after every check has passed, so a
// failure leaves the table empty, not half filled. Returns 0, or 2 with the reason in `error`
// unless that is null.
int32_t CBgmTitleTable::Parse(std::string_view text, std::string* error) {
  Clear();
  std::array<std::u16string, kMusicTracks> titles;
  size_t line_no = 0;
  auto fail = [&](const std::string& what) {
    if (error) *error = "line " + std::to_string(line_no) + ": " + what;
    return 2;
  };
  // A byte order mark left in place would make the header comparison fail.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  bool header = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    // Counted before blank and comment lines are skipped, so an error names the line as the file
    // has it.
    ++line_no;
    while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
    while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
    if (line.empty() || line.front() == '#') continue;
    if (!header) {
      if (line != "bgmtitles 1") return fail("expected \"bgmtitles 1\"");
      header = true;
      continue;
    }
    size_t i = 0;
    uint32_t number = 0;
    // Stopping once the number exceeds 26 keeps long digit runs from overflowing: "1234" stops at
    // 123 and is refused.
    while (i < line.size() && line[i] >= '0' && line[i] <= '9' && number <= kMusicTracks)
      number = number * 10 + static_cast<uint32_t>(line[i++] - '0');
    if (i == 0 || number < 1 || number > static_cast<uint32_t>(kMusicTracks))
      return fail("expected a music number 1 to 26");
    if (i >= line.size() || line[i] != ':') return fail("expected ':' after the music number");
    ++i;
    while (i < line.size() && IsBlank(line[i])) ++i;
    const std::string_view title = line.substr(i);
    if (!IsUtf8(title)) return fail("the title is not UTF-8");
    std::u16string wide = Utf8ToUtf16(title);
    if (wide.empty() || wide.front() != kNote) return fail("the title does not begin with \"\xE2\x99\xAA\"");
    std::u16string& slot = titles[number - 1];
    // A stored title holds at least its note sign, so an empty slot means that no line has given
    // this number yet. The final check for missing titles relies on the same rule.
    if (!slot.empty()) return fail("music " + std::to_string(number) + " has a title already");
    slot = std::move(wide);
  }
  if (!header) {
    line_no = 1;
    return fail("expected \"bgmtitles 1\"");
  }
  for (int32_t n = 1; n <= kMusicTracks; ++n)
    if (titles[static_cast<size_t>(n - 1)].empty()) return fail("no title for music " + std::to_string(n));
  titles_ = std::move(titles);
  return 0;
}

// Returns 1 when the file cannot be read, else the result of Parse. Clearing first means that a
// failed read drops the earlier titles too.
int32_t CBgmTitleTable::Load(std::u16string_view path, std::u16string_view archive) {
  Clear();
  CFile file;
  if (file.Load(path, archive.empty() ? CSoundManager::SoundArchiveName(kBgmChannel) : archive) != 0) {
    Log(u"CBgmTitleTable::Load >> ファイルが読み込めない %s", path);
    return 1;
  }
  std::string error;
  const int32_t r = Parse(std::string_view(reinterpret_cast<const char*>(file.Data), file.Size), &error);
  if (r != 0) Log(u"CBgmTitleTable::Load >> %s: %s", path, error);
  return r;
}

int32_t LoadBgmTitles() { return BgmTitleTable.Load(); }

// Each early return comes before the font size, the caption parts or the caption state is touched.
void ShowBgmCaption(uint16_t number) {
  if (InGame.load() == 0 || number < 1 || number > kMusicTracks || SystemData.ShowBgmTitle != 1) return;
  const std::u16string_view title = BgmTitleTable.Title(number);
  CTextManager* tm = ScreenHost().Text();
  if (title.empty() || !tm) return;
  BgmCaptionText.assign(title);
  // The text manager is shared, so its font size is kept here and put back at the end.
  const int32_t size = tm->FontSize();
  tm->SetFontSize(24);
  // The width is worked out beforehand to align the caption's right edge at 788: the note sign and
  // four Latin letters make 24 + 48 = 72, so the text starts at 716.
  int32_t width = 0;
  for (char16_t c : title) width += c < 0xFF ? 12 : 24;
  HideSystemGlyphParts(PartsTable.data(), kBgmCaptionGlyphFirst, kBgmCaptionGlyphFirst + kBgmCaptionGlyphs);
  // Laid out into a scratch table and copied back part by part, so a title with more glyphs than
  // the caption's 32 parts (a long title, ruby, an escape) never writes past part 127.
  static PartsTableArray scratch;
  // Starting the count at the caption's first glyph makes the layout write to the same indices in
  // the scratch table as the copy below reads.
  uint16_t glyphs = kBgmCaptionGlyphFirst;
  uint16_t message_glyphs = 0;
  MessageLayoutState state;
  MessageLayoutEnv env;
  env.TextManager = tm;
  env.Parts = scratch.data();
  env.MessageGlyphCount = &message_glyphs;
  env.SystemGlyphCount = &glyphs;
  env.EscapeName1 = VmState.EscapeName1;
  env.EscapeName2 = VmState.EscapeName2;
  env.State = &state;
  LayoutMessageText(env, 1, title, 788 - width, 28, width, 26, 0xFFFFFF00u, 0, 0);
  const int32_t laid =
      std::min<int32_t>(glyphs, kBgmCaptionGlyphFirst + kBgmCaptionGlyphs) - kBgmCaptionGlyphFirst;
  const size_t first = static_cast<size_t>(SystemGlyphPool + kBgmCaptionGlyphFirst);
  for (int32_t k = 0; k < laid; ++k) PartsTable[first + static_cast<size_t>(k)] = scratch[first + static_cast<size_t>(k)];
  // The whole caption range is reserved however few glyphs were laid out, so a message box, which
  // borrows glyphs from this count on, starts after it.
  VmState.SystemGlyphCount = kBgmCaptionGlyphFirst + kBgmCaptionGlyphs;
  BgmCaptionGlyphsShown = 1;
  BgmCaptionStart = CTimer::GetTime();
  tm->SetFontSize(size);
}

namespace {

constexpr int kBackdropPart = 1769;
constexpr int kReturnPart = 1352;
constexpr int kGlowPart = 1357;
constexpr int kListFirstPart = 1358;
constexpr int32_t kBackdropSlot = 1;
constexpr int32_t kSheetSlot = 2;
constexpr int32_t kBackdropPicture = 30020;
constexpr int32_t kSheetPicture = 30021;
constexpr int32_t kRows = 13;
constexpr int32_t kRepeatStep = 11;  // a held arrow moves at once, then every 11th frame
constexpr int32_t kFadeFrames = 30;

void SetBackdrop() { SetPart(kBackdropPart, 800, 600, 0, 0, kBackdropSlot, 0, 0); }
// The 26 list rows of 32 take up the sheet's first 832 pixels; the lit button follows at 832 and
// the plain one at 892.
void SetReturnButton(bool hot) { SetPart(kReturnPart, 184, 60, 584, 540, kSheetSlot, 0, hot ? 832 : 892); }

void PlaySystemSe(int32_t number) {
  CSoundManager* m = ScriptSoundManager();
  if (m && SystemData.SeOn == 1) m->Play(kSystemSeChannel, number, static_cast<int32_t>(CheckedVolume(SystemData.SeVolume)), 1);
}

void StopMusic() {
  if (CSoundManager* m = ScriptSoundManager()) m->Stop(kBgmChannel);
}

// Stopping first means that choosing the track already playing starts it again. The position is
// marked as playing even with music turned off.
void PlayPosition(int32_t i, int32_t& playing) {
  StopMusic();
  if (SystemData.BgmOn != 0) {
    const int32_t number = MusicTrackTable[static_cast<size_t>(i)];
    ShowBgmCaption(static_cast<uint16_t>(number));
    // The scene volume scales the player's as a percentage: 80 with a scene volume of 50 plays at
    // 40.
    if (CSoundManager* m = ScriptSoundManager())
      m->Play(kBgmChannel, number,
              static_cast<int32_t>(CheckedVolume(SystemData.BgmVolume) * VmState.SceneBgmVolume / 100), -1);
  }
  playing = i;
}

// The entry under the cursor: two columns of 13 cells of 360 x 32 at x 30 and 410 from y 100.
int32_t EntryAt(int32_t x, int32_t y) {
  if (y < 100 || y >= 100 + 32 * kRows) return -1;
  // y 164 is row 2, so it gives entry 2 in the left column and 15 in the right. The gap between
  // the columns belongs to no entry.
  const int32_t row = (y - 100) / 32;
  if (x >= 30 && x < 390) return row;
  if (x >= 410 && x < 770) return kRows + row;
  return -1;
}

// The inclusive bounds match the drawn button, 184 x 60 at 584, 540.
bool OnReturnButton(int32_t x, int32_t y) { return x >= 584 && x <= 767 && y >= 540 && y <= 599; }

enum class Leave { Stay, Back };

// The state kept between passes. `highlight` and `playing` are list positions from 0, not music
// numbers, and `highlight` is -1 whenever `on_return` is set.
struct Room {
  int32_t highlight = -1;  // list position, -1 none
  bool on_return = false;  // the return button is highlighted
  int32_t playing = -1;
  bool keyboard = false;
  // With false, switching straight from one arrow to another does not move at once; the new arrow
  // waits for the count begun by the first.
  HeldKeyRepeat arrows{kRepeatStep, false};

  void Move(InputAction arrow) {
    // Leaving the return button by an arrow clears its highlight and goes on from none.
    const int32_t from = on_return ? -1 : highlight;
    on_return = false;
    switch (arrow) {
      case ActionUp:
        // The return button sits between the first and last entries: up from 0 lands on it, and up
        // again, now from none, goes to 25. Down runs the same circle the other way.
        if (from == 0) on_return = true;
        highlight = from < 0 ? kMusicTracks - 1 : from == 0 ? -1 : from - 1;
        break;
      case ActionDown:
        if (from == kMusicTracks - 1) on_return = true;
        highlight = from < 0 ? 0 : from == kMusicTracks - 1 ? -1 : from + 1;
        break;
      case ActionLeft:
        // Moves one column over in the same row: 3 goes to 16, and 16 to 29 % 26 = 3. With two
        // equal columns, left and right differ only when starting from none.
        highlight = from < 0 ? kRows : (from + kMusicTracks - kRows) % kMusicTracks;
        break;
      default:
        highlight = from < 0 ? 0 : (from + kRows) % kMusicTracks;
        break;
    }
    PlaySystemSe(kSystemSeCursor);
  }

  // Cancel is tested first, then stop, then decide; arrows are read only in a pass with none of
  // these pressed.
  Leave Keyboard(IScriptHost& host) {
    if (host.IsPressed(ActionCancel)) return Leave::Back;
    if (host.IsPressed(ActionBacklog)) {
      StopMusic();
      playing = -1;
    } else if (host.IsPressed(ActionDecide)) {
      if (on_return) return Leave::Back;
      if (highlight >= 0) PlayPosition(highlight, playing);
    } else {
      InputAction held = ActionNone;
      for (InputAction a : {ActionUp, ActionDown, ActionLeft, ActionRight})
        if (host.IsDown(a)) {
          held = a;
          break;
        }
      // Tick is called with ActionNone too, since that is what ends a hold and lets the next press
      // act at once.
      if (arrows.Tick(held)) Move(held);
    }
    return Leave::Stay;
  }

  Leave Mouse(IScriptHost& host, IScreenHost& screen) {
    // If Cursor writes no position, -1 falls outside both the list and the button.
    int32_t x = -1, y = -1;
    screen.Cursor(&x, &y);
    const int32_t entry = EntryAt(x, y);
    // Compared before the highlight is overwritten, so the sound plays once on entering an entry,
    // not on every frame over it.
    if (entry >= 0 && entry != highlight) PlaySystemSe(kSystemSeCursor);
    highlight = entry;
    const bool hot = OnReturnButton(x, y);
    if (hot && !on_return) PlaySystemSe(kSystemSeCursor);
    on_return = hot;
    if (screen.IsRightClicked()) return Leave::Back;
    if (screen.IsMiddleClicked()) {
      StopMusic();
      playing = -1;
    } else if (host.IsLeftClicked()) {
      if (on_return) return Leave::Back;
      if (highlight >= 0) PlayPosition(highlight, playing);
    }
    return Leave::Stay;
  }

  // The Overview's input modes; then the pass's actions.
  Leave Pass(IScriptHost& host, IScreenHost& screen) {
    if (!keyboard) {
      if (host.IsPressed(ActionNone)) {
        // The same pass goes on to Keyboard, so the press that switched modes also acts.
        keyboard = true;
        screen.SetCursorShown(false);
        return Keyboard(host);
      }
      return Mouse(host, screen);
    }
    if (screen.MouseMoved() || host.IsAnyButtonDown() || host.Wheel() != 0) {
      // Back to the mouse, and this pass is a mouse pass: the click that came with it acts.
      keyboard = false;
      screen.SetCursorShown(true);
      return Mouse(host, screen);
    }
    return Keyboard(host);
  }

  void SetParts() const {
    SetBackdrop();
    SetReturnButton(on_return);
    SetMusicListParts(highlight, playing);
  }
};

}  // namespace

void SetMusicListParts(int32_t hovered, int32_t playing) {
  ClearPart(kGlowPart);
  // Position 15 is column 1, row 2: drawn at 410, 164 from sheet row 480. The playing entry takes
  // its picture 360 pixels further right.
  for (int32_t i = 0; i < kMusicTracks; ++i)
    SetPart(kListFirstPart + i, 360, 32, static_cast<int16_t>(30 + 380 * (i / kRows)),
            static_cast<int16_t>(100 + 32 * (i % kRows)), kSheetSlot, static_cast<int16_t>(i == playing ? 360 : 0),
            static_cast<int16_t>(32 * i));
  if (hovered < 0 || hovered >= kMusicTracks) return;
  PartRecord& glow = PartsTable[kGlowPart];
  // Copied after the loop has placed the entry, so the glow has its position and its plain or
  // playing picture.
  glow = PartsTable[static_cast<size_t>(kListFirstPart + hovered)];
  glow.effect = EffectHighlight;
  glow.A = 48;
}

void RunMusicRoom() {
  IScriptHost& host = ScriptHost();
  IScreenHost& screen = ScreenHost();
  Room room;
  if (!screen.CursorShown()) room.highlight = 0;
  vis_read(kBackdropSlot, kBackdropPicture);
  vis_read(kSheetSlot, kSheetPicture);
  const auto& pictures = GetPartsServices().pictures;
  if (pictures) {
    pictures->Commit(kBackdropSlot);
    pictures->Commit(kSheetSlot);
  }
  // The parts must stand before the fade, which uncovers them.
  room.SetParts();
  FadeScreen(255, 0, kFadeFrames);
  ClearPart(ScreenFaderPart);
  for (;;) {
    // When FrameStep returns false the room returns at once, without the closing sound, fade or
    // releases below.
    if (!host.FrameStep()) return;
    if (room.Pass(host, screen) == Leave::Back) break;
    room.SetParts();
  }
  PlaySystemSe(kSystemSeCancel);
  StopMusic();
  FadeScreen(0, 255, kFadeFrames);
  // The parts are cleared before the pictures are released, so none still refers to a released
  // slot.
  ClearPartsTable();
  if (pictures) {
    for (int32_t slot : {kBackdropSlot, kBackdropSlot + kVisualPendingOffset, kSheetSlot,
                         kSheetSlot + kVisualPendingOffset})
      pictures->Release(slot);
  }
}

}  // namespace velmora
