// The music room (the 26 pieces of background music, played by choice from the title menu) and
// the music caption (a piece's title shown for two seconds in the top right corner when the
// story starts it), and the table of titles they share.
//
// The titles are game content: "STR\BGMTITLE.txt" (a loose file first, else that entry of the
// music archive "data0.pak"), UTF-8 text: first line "bgmtitles 1", then one line "N: TITLE" for
// each music number N from 1 to 26, each title beginning with "♪". Blank lines and lines starting
// with "#" are ignored. A broken file is logged with its line and leaves every title empty (no
// caption shows).
//
// Binding at start-up (main thread): LoadBgmTitles() once; the interpreter's ScriptMovieHooks
// ShowBgmCaption := ShowBgmCaption; InstallAppScreenHost() (screens/screen_host.h). The title
// screen calls RunMusicRoom.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

constexpr int32_t kMusicTracks = 26;
// List position i plays music number i + 1.
extern const std::array<int32_t, kMusicTracks> MusicTrackTable;

inline constexpr std::u16string_view kBgmTitlePath = u"STR\\BGMTITLE.txt";

class CBgmTitleTable {
 public:
  // 0 loaded; 1 the file does not open; 2 it breaks a rule (logged with the line).
  int32_t Load(std::u16string_view path = kBgmTitlePath, std::u16string_view archive = {});
  // The text of a title file: 0 or 2 as Load; `error` says what is wrong and where.
  int32_t Parse(std::string_view text, std::string* error = nullptr);
  void Clear();
  // The title of music number 1-26; empty for other numbers or when none is loaded.
  std::u16string_view Title(int32_t number) const;

 private:
  std::array<std::u16string, kMusicTracks> titles_;
};

// BgmTitleTable: the game's titles.
extern CBgmTitleTable BgmTitleTable;
int32_t LoadBgmTitles();

// The caption's glyph parts: system glyph parts 96-127 (glyphs 32-63 of the pool).
constexpr int32_t kBgmCaptionGlyphFirst = 32;
constexpr int32_t kBgmCaptionGlyphs = 32;

// Shows the title of music `number` (1-26) while the story runs and the option is on; the frame
// tick removes it 2,000 ms later. A title longer than its 32 glyph parts is cut there.
void ShowBgmCaption(uint16_t number);

// The list parts: entry i (1358 + i) shows its playing image when i is `playing`; the hovered
// entry (-1 none) is copied into the glow part 1357, drawn additively at alpha 48.
void SetMusicListParts(int32_t hovered, int32_t playing);

// The music room; returns when the player leaves it or the program ends.
void RunMusicRoom();

}  // namespace velmora
